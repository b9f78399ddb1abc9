#pragma once
// Configuration files held in memory as lines, so that options edited from
// the help viewer rewrite the line where they were last set, with a
// process-wide history of those edits (undo and redo).

struct KovMode;
struct ConfigFile;
class KovWidget;

// After every change of a configuration file: regenerates the manual and,
// with show_config_file set, shows the file at the changed line.
void config_file_changed(ConfigFile* file, int line);

// One edit of a configuration file, linked from newer to older.
struct ConfigChange {
  ConfigChange* next;    // the older record
  ConfigFile* file;      // the edited file
  KovMode* mode;         // the edited mode; null for a global option
  int option;            // global option row, or mode option code
  char* value;           // value text re-applied by undo or redo; points into line_text
  char* line_text;       // lines swapped back into the file by undo or redo, joined by
                         // newlines; "" for an append
  int line;              // 1-based line in the file
  char* previous;        // value before an append (owned), re-applied when the append is undone
  int span;              // lines of the file the record covers: a continued value takes several
  char* name;            // the option's name as written (owned)
};

struct ConfigFile {
  unsigned char missing = 0;     // the file could not be read; the object is discarded
  unsigned char up_to_date = 1;  // the lines equal the file on disk
  const char* path;              // the file's path; the caller keeps it alive
  char** lines = nullptr;        // the lines without their newlines; owned
  int n = 0;                     // number of lines
  int capacity = 0;              // room in lines
  int index = -1;                // position in cf_files; -1 until registered

  static const int MAX_FILES = 8;
  static ConfigFile* cf_files[MAX_FILES];  // the files edited in this process
  static KovWidget* cf_kov[MAX_FILES];     // each file's view in the configuration window, or null
  static int n_cf_files;
  static ConfigChange* history;            // newest change
  static ConfigChange* undoptr;            // change the next undo reverts; null: nothing to undo
  // Called after every change with the file and line (regenerates the
  // manual, shows the file); null in tests.
  static void (*on_change)(ConfigFile* file, int line);

  explicit ConfigFile(const char* path);
  ~ConfigFile();
  ConfigFile(const ConfigFile&) = delete;
  ConfigFile& operator=(const ConfigFile&) = delete;

  // Index of the file in cf_files, loading and registering it when absent
  // and create is set; -1 when absent, unreadable or when the table is full.
  static int name2conf(const char* path, bool create);
  // text is a whole statement "name = value" (or "name: value"). With line
  // > 0 (1-based) only the value of `name` on that line is replaced: what
  // stands before it (indentation, "if (...)", "} else", "defmode X {", the
  // separator) stays, and a value continued over further lines is replaced
  // whole, its continuation lines left empty so that later lines keep their
  // numbers. With line 0 text is appended. Records the change. previous is
  // the option's value text before an append (may be null). False when the
  // line does not exist or does not set `name`.
  bool replace_line(int line, const char* text, KovMode* mode, int option, const char* previous = nullptr);
  // The same for the file at path, loaded on first use; then on_change.
  static bool replace_line(const char* path, int line, const char* text, KovMode* mode, int option,
                           const char* previous = nullptr);
  // With show_config_file set: the file's read-only view in the
  // configuration window, made (with the window) when missing; else null.
  KovWidget* config_view();
  // Writes back the changed files and shows this file in its view at line
  // (1-based); nothing unless show_config_file is set.
  void display_config_file(int line);
  // Writes back the file when changed: a temporary file renamed over it.
  bool write_back();
  // Writes every changed file (nothing when the built-in configuration is used).
  static void update();
  static bool undo();
  static bool redo();
  // Forgets every file and the history (tests).
  static void reset();
  // The value part of an option line: after the first '=' or ':' and the
  // blanks that follow it; the end of the line when there is none.
  static char* value_part(char* line);
  // Where the value that `name` is set to starts in text (lines joined by
  // newlines): after the first assignment of name (name, blanks, then ':'
  // or a '=' that is not "=="), past blanks and newlines as the lexer reads
  // a value. Null when text assigns no such name.
  static char* value_of(char* text, const char* name);
};

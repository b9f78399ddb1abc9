#pragma once
// One editing mode. The text store reads only its word delimiters and the
// widget its display settings; the rest of the mode's options are added by the
// mode definitions.
#include <cstdint>
#include <cstdio>
#include <vector>

struct GOptionRec;
struct KovMap;
struct ModeInfo;
struct ParDelimiter;

struct KovMode {
  // Word delimiters of a view without a mode.
  static const char* const default_delimiters;

  char name[64] = "";                        // "Fundamental", "C", ...
  const char* delimiters = default_delimiters;  // bytes that end a word
  unsigned char display_line_number = 0;     // views start with the line-number gutter
  unsigned char ascii_quote = 0;             // pasted U+2019 becomes an ASCII quote
  int tab_size = 4;                          // tab width in blanks
  int line_spacing_offset = 0;               // pixels added to the font height per row
  KovMap* keymap = nullptr;                  // key bindings; null: the built-in map of the widget
  unsigned char indent_with_tabs = 0;        // indentation is made with tabs
  unsigned char quote_in_attr = 0;           // a style's delimiters hold a quote: bracket matching skips strings
  unsigned char jump_type = 127;             // underline kinds that next-underlined-word visits (bit k: kind k)

  // --- read by the editing commands; the mode definitions fill them (src/modes/mode_patterns_match.cpp) ---
  ParDelimiter* par_delimiters = nullptr;    // paragraph delimiters, ended by a null pattern
  unsigned char stop_on_comment = 0;         // a line comment ends a paragraph
  int wrap_column = 0;                       // column of automatic wrapping; 0: none
  char* open_att[32] = {};                   // opening delimiter pattern of each style's attribute
  char* close_att[32] = {};                  // closing delimiter pattern
  static int line_comment_idx, block_comment_idx;  // style codes of comments; -1 unknown
  static bool stop_filtering;                // the colouriser pauses while many edits run
  // Anchored match of one pattern (no '|'): bytes consumed, 0 for none.
  static int re_match(const char* pattern, const unsigned char* text);
  // The same over the '|' alternatives of a pattern, reading before `end`:
  // the first non-zero result.
  static int re_match_alt(const char* pattern, const unsigned char* text, const unsigned char* end);
  // The line before next_line ends with a coloured closing delimiter.
  bool end_of_closing_att(unsigned char* next_line);

  // --- configuration language (src/modes/config_*.cpp, global_options.cpp) ---
  static const char* config_file;            // file being read, for messages; null for the built-in text
  static bool exit_on_syntax;                // a configuration error ends the program (start-up only)
  static bool syntax_error;                  // an error was reported while errors were not fatal
  static const int MAX_INCLUDE = 64;         // include depth and number of configuration files
  static const char* cf_stack[MAX_INCLUDE];  // file names of the including files
  static int ln_stack[MAX_INCLUDE];          // their line numbers
  static int fi_stack[MAX_INCLUDE];          // their indexes in included_files
  static int cf_sp;                          // include stack pointer, moves down from MAX_INCLUDE
  static char* included_files[MAX_INCLUDE];  // every configuration file opened; 0 is the main one
  static int n_included_files;
  static int current_file_index;             // index in included_files of the file being read
  static ModeInfo* _cmi;                     // the "defmode" being parsed, null outside one
  static std::vector<ModeInfo*> mode_definitions;  // parsed "defmode"s, in order, for mode building
  static GOptionRec g_options[];             // global options, sorted by name after the first parse
  static const int n_g_options;
  static bool show_config_file;              // option show_config_file
  static char* linecomment_name;             // option linecomment_name
  static char* blockcomment_name;            // option blockcomment_name
  static char* styles_value;                 // last value of the option styles, decoded with the modes

  static void anasyn(char* text);
  static void anasyn(FILE* f);
  static void parse_inst(char*& p, bool execute, bool inside_mode);
  static bool push_config_file(const char* name);
  static void pop_config_file();
  static void subst_vars(char* s, int size);
  static void dump_variables();
  static void dump_options();
  static char* mod2str(int mask, char* out);
  static char* pop_modifier2str(int key, char* out);
  static int get_global_option_index(const char* name);
  static int get_global_option_ln(const char* name, char*& file);
};

// The two modes every process has before any configuration is read: "MonoLine"
// for single-line inputs and "Fundamental", the root of all others. Built on
// first use; never freed.
KovMode* builtin_mono_mode();
KovMode* builtin_fundamental_mode();

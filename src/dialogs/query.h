#pragma once
// The prompt line of a window: a label and a single-line editor input, with a
// completion list above it for file names and choices. Questions are modal:
// Query::show runs the event loop until the answer is confirmed or cancelled.
#include <FL/Fl_Box.H>
#include <FL/Fl_Pack.H>

#include <cstddef>
#include <cstdint>

class KovEdit;
class KovWidget;
class FileList;
class Fl_Image;

// The kind of question.
enum QueryType {
  QUERY_INTEGER = 0,    // digits, '-' first
  QUERY_TEXT = 1,
  QUERY_ISEARCH = 2,    // every change goes to change_cb
  QUERY_INDEX = 3,      // input hidden; nothing asks it
  QUERY_FILE = 4,       // path with completion; the absolute path
  QUERY_ITEM = 5,       // choice from strings
  QUERY_IMAGE = 6,      // choice from images; the index
};

constexpr int QUERY_ANSWER_SIZE = 1024;
constexpr int QUERY_MAX_ENTRIES = 512;
constexpr int QUERY_ENTRY_TEXT = 64;         // entry texts are cut here for drawing
constexpr int QUERY_ENTRY_BLOCK = 32768;     // the prompt's block of entry texts
constexpr int QUERY_GATHER_LIMIT = 16384;    // entry text gathered by one listing

struct ListFont {
  int font, size, ascent, descent, height;
};

class Query : public Fl_Pack {
 public:
  Query(int x, int y, int w, int h, KovEdit* owner);
  ~Query() override;

  Fl_Box* label_box = nullptr;       // the label at the left
  char* dir = nullptr;               // folder of a file-name question (null: current)
  void** items = nullptr;            // null-ended char* (type 5) or Fl_Image* (type 6), caller's
  void* entries[QUERY_MAX_ENTRIES] = {};  // entries now listed: kind byte + text, or images
  char answer[QUERY_ANSWER_SIZE] = "";    // the answer text
  int selected = 255;                // index of the chosen entry, 255 for none
  const char* suffixes = nullptr;    // blank-separated patterns colouring and filtering entries
  int n_entries = 0, visible_rows = 0, total_rows = 0, columns = 0, column_width = 0,
      row_height = 0;                // the list's layout
  ListFont list_font = {1, 12, 0, 0, 0};  // bold sans at list_font_size
  int list_width = 0, list_height = 0;    // the list's wanted size
  bool active = false;               // a question is being asked
  bool fresh = false;                // no key typed since the question began
  bool hidden = false;               // hid since the window last looked
  bool substring = false;            // items match anywhere (type 5)
  FileList* list = nullptr;          // completion list, or null
  KovWidget* input = nullptr;        // the one-line input
  QueryType type = QUERY_TEXT;
  bool auto_confirm = false;         // a unique completion confirms
  bool literal = false;              // exact matching; file name kept unselected
  bool dirs_only = false;            // file questions list only folders
  bool return_index = false;         // the result is the chosen index
  bool cancelled = false;
  int first_row = 0;                 // first list row shown
  KovEdit* owner = nullptr;          // the window holding the prompt
  KovWidget* const* asker = nullptr;  // the window's view that commands act on (set by the window)
  void (*change_cb)(Query*, char*) = nullptr;  // every change (type 2); null text on cancel
  void (*key_cb)(KovWidget*, int) = nullptr;   // steering keys, or list clicks with an index

  static int list_font_size;         // option list_fontsize
  static unsigned fsel_text_colours[5];  // by entry kind; 0 unused
  static bool fsel_case_sensitive;   // option fsel_case_sensitive
  static const char dir_sep = '/';
  // The window's current editor view, which list clicks act on (set by the
  // windows; without it, the input).
  static KovWidget* (*current_view_hook)(KovEdit*);
  static KovWidget* current_view(Query* q);

  intptr_t show(const char* label, QueryType type, const char* suffixes, const char* initial,
                bool auto_confirm, bool literal, char* dir, char** items, bool return_index);
  void show() override;
  void hide() override;
  void confirm();
  void cancel();
  // Whether any prompt is asking (or still returning from) a question.
  static bool asking_anywhere();
  // Cancels every question being asked.
  static void cancel_all();

  static char* abspath(const char* dir, const char* name);
  static bool filename_match(const char* pattern, const char* name);
  static bool match_suffixes(const char* patterns, const char* name);
  static int list_files(const char* dir, char** out, char* buffer, int* inodes);
  int list_files(const char* dir, char* prefix, bool keep_dots);
  int list_items(char* prefix);
  void make_list(int item_width, int row_height);
  void add_char();

  void on_modified(bool inserted, int key);    // the input's modify hook
  void on_keystroke(int key);                  // the input's keystroke hook

 private:
  struct Gather;
  void store_entries(const Gather& g);
  char* entry_block_ = nullptr;      // QUERY_ENTRY_BLOCK bytes while the type is 4 or 5
  QueryType previous_type_ = QUERY_TEXT;
  // From the start of show() until it returns: a key handled after the
  // answer but before show() returns must not begin a question that would
  // replace the answer, the folder and the state still to be read.
  bool asking_ = false;
  void set_answer(const char* text);
  void input_text(char* out, int size);
  void show_list(bool visible);
  // What completion added past the typed text, which keys typed next move
  // through instead of entering twice: the completed answer and where the
  // text not yet typed begins in it (-1: nothing to type through).
  char through_[QUERY_ANSWER_SIZE] = "";
  int through_from_ = -1;
  void remember_completion(size_t typed_end);
  bool type_through(int key);
  void drop_typed_ahead(const char* rest);
  void confirm_completed(size_t typed_end);   // keys already queued that repeat rest
};

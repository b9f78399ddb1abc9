#pragma once
// The editor widget: one editing view, owning its text store (KovBuffer).
// Member functions are defined in the folder of the subsystem that owns them;
// the groups below follow the same split.
#include <FL/Fl_Widget.H>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/command_types.h"
#include "core/kov_buffer.h"
#include "core/popup_menu.h"

class Fl_Image;
class KovEdit;
class PDFPage;
struct KovMode;
struct Alias;

// One text style: the font slot it draws with and its entry in `colours`.
struct StyleEntry {
  unsigned char font;
  unsigned char colour;
};

// Width and drawing functions for the current font slot (the symbol slot
// re-encodes its text first).
using StringWidthFn = double (*)(const char* s, int n);
using DrawStringFn = void (*)(const char* s, int n, float x, float y);

using ScrollCallback = void (*)(class KovWidget* w, void* data, int new_top_line);

constexpr int FONT_SLOTS = 21;
constexpr int SYMBOL_SLOT = 12;

class KovWidget : public Fl_Widget, public KovBuffer {
 public:
  // --- construction, fonts and columns (src/core/widget_*.cpp) ---
  KovWidget(int x, int y, int w, int h, bool monoline = false, KovWidget* twin = nullptr);
  ~KovWidget() override;
  void resize(int x, int y, int w, int h) override;
  void set_tab_equiv(int n);
  void take_look_of(const KovWidget& from);  // a second pane's fonts, styles and colours
  void set_fl_font(int slot);
  int char_disp(unsigned char& c, unsigned char* out);
  float char_width(unsigned char& c, unsigned char* p);
  int get_column(unsigned char* from, unsigned char* to);
  int to_curcol(int px, unsigned char* line, unsigned char* attr, bool inside);
  int blank_width();                           // one blank of slot 0, at least 1
  // Pixel columns remembered along long lines, so that measuring near a
  // place far into a line starts from a nearby mark instead of the line's
  // start (src/core/column_index.cpp).
  struct ColumnIndex;
  ColumnIndex* column_index = nullptr;
  void text_changed(int64_t offset, int64_t delta) override;
  void restyled(int64_t from, int64_t to) override;
  void mark_long_line(unsigned char* line);    // a long line gets its marks in idle time
  static void column_idle(void* data);

  int gutter_width = -10;                      // line-number text width, -10 without the gutter
  int columns = 0;                             // blank widths across the text area
  int font_size = 14;                          // base point size of the text
  int char_height = 1;                         // font height of slot 0
  int line_height = 1;                         // row height: char_height + the mode's spacing
  int ascent = 0;                              // baseline's distance from a row's top
  int descent = 0;                             // font descent of slot 0
  int font_id[FONT_SLOTS] = {};                // FLTK font of each slot
  int font_delta[FONT_SLOTS] = {};             // size offset of each slot
  int font_attr[FONT_SLOTS] = {};              // bold/italic flags of each slot
  unsigned background = 0;                     // widget background
  unsigned colours[37] = {};                   // 0-31 style colours, 33-36 underline kinds 1-4
  unsigned char underline_look[5] = {};        // per underline kind: line style | width << 4
  unsigned selection_colour = 0, selection_border_colour = 0;
  unsigned highlight_colour = 0, highlight_border_colour = 0;
  StyleEntry styles[32] = {};                  // per style code: font slot and colour index
  int hscroll = 0;                             // horizontal scroll, pixels
  int last_top_line = 0;                       // top_line at the previous draw
  int tab_px = 1;                              // pixel width of one tab stop
  int tab_equiv = 4;                           // tab width in blanks, at most 32
  KovMode* base_mode = nullptr;                // the mode the buffer's mode derives from
  int current_slot = -1;                       // font slot made current last

  static int default_tab_equiv;                // tab width of a new widget
  static int default_font_size;                // option fontsize
  static int default_monoline_font_size;       // option query_fontsize
  static int mono_font, mono_bold_font, mono_italic_font, mono_bold_italic_font;
  static int sans_font, sans_italic_font, sans_bold_font, sans_bold_italic_font;
  static int serif_font, serif_italic_font, serif_bold_font, serif_bold_italic_font;
  static int symbol_font;
  static unsigned default_foreground_colour, default_background_colour;
  static unsigned default_fold_mark_colour, default_dummy_mark_colour;
  static unsigned misspell_colour, mult_spell_colour, accented_colour, alt_lang_colour;
  static unsigned default_selection_colour, default_selection_border_colour;
  static unsigned default_highlight_colour, default_highlight_border_colour;
  static unsigned mono_foreground_colour, mono_background_colour;
  static unsigned mono_selection_colour, mono_selection_border_colour;
  static StringWidthFn string_width;           // measuring in the current slot
  static DrawStringFn draw_string;             // drawing in the current slot
  static KovWidget* selection_owner;           // the widget whose selection is the X selection
  static KovMode* fundamental_mode;            // the built-in root mode
  static KovMode* mono_mode;                   // the mode of single-line inputs

  // Width added by the character at p drawn at pixel column x (a tab reaches
  // its next stop); bytes is its length (a raw UTF-8 sequence is one glyph).
  double measure_char(unsigned char* p, double x, int& bytes);

  // --- soft line folding (src/core/folding.cpp) ---
  int fold_line(int width);
  // Folds from `from`, the first byte of a row, to the end of its logical
  // line; once more than FOLD_FAR bytes are behind, it stops at the first
  // row boundary after max_rows rows. The point ends where it stopped.
  // Folds from `from` on; it may stop max_rows rows past stop_after when
  // given (far into a long line), else past max_rows only far from `from`.
  int fold_rows(unsigned char* from, int width, int max_rows, const unsigned char* stop_after = nullptr);
  void fold_page();
  // A page that refresh folded is not folded again by the draw right after
  // it, unless an edit, a move or another folding came between.
  struct FoldStamp {
    unsigned pass = 0;
    int edits = 0, twin_edits = 0, top = 0, rows = 0, width = 0;
    int64_t length = 0, point = 0;
    bool valid = true;
    bool operator==(const FoldStamp& o) const {
      return pass == o.pass && edits == o.edits && twin_edits == o.twin_edits && top == o.top && rows == o.rows &&
             width == o.width && length == o.length && point == o.point;
    }
  };
  FoldStamp fold_handoff{0, 0, 0, 0, 0, 0, 0, 0, false};
  FoldStamp drawn_layout{0, 0, 0, 0, 0, 0, 0, 0, false};  // the page as the last whole draw laid it out
  unsigned rows_refolds = 0;  // foldings by this view that changed rows
  FoldStamp fold_stamp();
  void fold_page_for_draw();
  // The rows of the page as the draw lays them out: folded, the top line
  // following the point; the point's row. page_rows() is the page's height.
  int settle_page(int rows);
  int page_rows();
  void lay_out_for_command();                  // both panes laid out as the draw would
  void lay_out_page();                         // this pane's page laid out as the draw would
  void unfold_buffer();
  void unfold_at(unsigned char* p);          // a soft break there is a blank again (the next draw refolds)
  int fold_width();                            // pixels a row may take before it folds, in both panes
  int own_fold_width();                        // the same for this pane's own text area
  int line_number_width();                     // the width of the line numbers' text

  // --- drawing (src/core/draw*.cpp) ---
  void draw() override;
  void mono_draw();
  void multi_draw();
  void display_line(int x, int y, int line);
  void octal_display_line(int x, int y, int line);
  void passwd_display_line(int x, int y, int line);
  void display_cursor(int x, int y);
  void display_pixel(int x, int y, int line);
  void underline(float x, float y, float w, unsigned char& attr);
  bool get_selection_pix(int& x1, int& y1, int& x2, int& y2, bool& clipped,
                         unsigned char* from, unsigned char* to);
  void highlight_string(unsigned char* s);
  void draw_rect(float x, float y, float w, float h);
  static void shape_handler(void* data);
  int right_limit();                           // x where text stops: the edge or the lift
  void draw_range(unsigned char* from, unsigned char* to, unsigned fill, unsigned border);
  void draw_lift();
  void draw_overview();
  int point_line();                            // line of the point in a clean index

  int vshift = 0;                              // vertical pixel offset of the rows
  int last_y = 0;                              // the widget's y at the previous draw
  int last_cur_line = 0;                       // the point's line at the previous draw
  int cursor_y = 0;                            // y of the cursor's row at the last draw
  int16_t draw_passes = 0;                     // passes left in this draw
  bool suppress_scroll_cb = false;             // the next draw does not notify a scroll
  ScrollCallback scroll_cb = nullptr;          // told when top_line changed
  void* scroll_cb_data = nullptr;
  unsigned char* highlight_start = nullptr;    // a second range drawn outlined
  unsigned char* highlight_end = nullptr;
  char key_prompt[64] = "";                    // text of the "Type a key" overlay
  int text_left = 0;                           // x of the text's first column at the last draw
  int text_width = 0;                          // pixels of text area at the last draw
  int rows_y = 0;                              // y of the first row at the last draw

  static unsigned linenum_colour[8];           // line numbers, by ten-thousands
  static Fl_Image* emojis_resized[32];         // images of the emoji codes 0x80-0x9F
  static int lift_width;                       // width of the scroll lift
  static bool lift_always_visible;             // lift shown even away from the edge
  static unsigned lift_background, lift_colour, active_lift_colour, lift_motion_colour;
  static unsigned long_line_colour;            // mark of lines past the right edge
  static bool scroll_full_screen;              // follow the point by whole screens

  // --- keyboard and mouse input (src/core/input*.cpp) ---
  int handle(int event) override;
  void key_pressed(int keysym, int ch);
  // The whole of the character the key being handled typed, in the internal
  // code, when it takes more than one byte (a letter kept as raw UTF-8): its
  // key code carries only the first byte, and the dispatcher types the rest
  // with it.
  unsigned char key_letter[8] = {};
  int key_letter_len = 0;
  // That letter while the command of its key runs (a search that starts its
  // pattern with the key takes it whole); empty otherwise.
  static std::string command_letter;
  unsigned char* coords2pos(int x, int y);
  void button_pressed(int button, int x, int y);
  void mouse_drag(int button, int x, int y);
  void button_released(int button);
  void double_click(int button);
  void triple_click(int button);
  void select_line(unsigned char* p);
  int select_word(unsigned char* p);
  void paste(char* text, int len);
  void copy_to_clipboard(unsigned char* from, int len);
  void copy_to_clipboard(const char* text, int n) override;
  void clear_selection();
  // Moves the pointer to the middle of the window, once the window is on
  // the screen: until then it tries again from the event loop.
  void warp_pointer();
  static void warp_retry(void* data);
  int warp_tries = 0;                          // retries left to wait for the window's mapping
  // Whether ^G was typed while a long repetition runs (the key is taken out
  // of the queue; other events wait). Looks at most every 50 ms.
  static bool interrupted();
  void repetition_stopped();                   // says that ^G stopped a repetition
  void show_macro_indicator(bool on);          // the window's sign of a recording
  void redraw_view() override;
  bool interrupt_requested() override;
  // After a command: repaints only the rows whose text or styles changed and
  // the old and new cursor rows, or the whole widget when anything else
  // (scrolling, geometry, selection, looks) may have changed
  // (src/core/draw_damage.cpp).
  void refresh();
  struct DrawnState;                           // what the last full or partial draw showed
  DrawnState* drawn = nullptr;
  void forget_drawn();                         // frees what the last draw showed
  int64_t painted_px = 0;                      // pixels painted by draws so far (benchmarks)
  void remember_drawn(int point_row);
  bool row_in_clip(int y) const;               // a row at y is inside what this draw repaints
  static void partial_fallback(void* data);
  // The other pane refolded rows shown here while folding its own page: they
  // repaint once that fold is over, from the event loop.
  void rows_refolded_in_view() override;
  void text_moved_by_twin() override;          // drops the selection and the outlined range, shown or not
  static void refresh_later(void* data);
  bool move_rows();                            // moves the rows by a pending scroll before a draw
  void end_move_rows();                        // gives the draw's clip back after that
  void colouring_pending() override;           // colours the rest in idle time
  static void colour_idle(void* data);
  static constexpr int64_t COLOUR_IDLE_STEP = 64 << 10;  // bytes an idle slice colours between looks at input
  static constexpr int64_t COLOUR_AHEAD = 256 << 10;     // bytes past the rows shown coloured in idle time
  // What colour_view last coloured while the text is coloured afresh:
  // edit count, first byte, end, learned words, pass.
  int64_t relearn_view_done[5] = {-1, -1, -1, -1, -1};
  void colour_view();                          // the rows shown are coloured before they are drawn
  bool scroll_view(int lines);                 // moves the view and the point; false: nothing moved
  void open_dropped_files(const char* text, int len);
  void copy_selection_if_asked();
  void lift_geometry(int& top, int& length);   // the lift's top and length inside h - 8
  void move_to_line(int line);                 // point to that line at the goal column
  int handle_paste();

  unsigned event_state = 0;                    // Shift, Ctrl and Meta bits of the current event
  int last_event = 0;                          // the last FLTK event handled
  bool has_focus = false;
  bool paste_to_buffer = false;                // the next paste fills clipboard_buffer
  bool drop_pending = false;                   // the next paste carries dropped file names
  bool single_line_paste = false;              // pasted text with a newline is refused
  bool in_lift_zone = false, last_in_lift_zone = false;
  int lift_state = 0;                          // 0 idle, 1 active, 2 moving
  int lift_fade = 0;                           // 0-150: how visible the fading lift is
  bool show_overview = false;                  // the miniature is shown while the wheel turns
  bool follow_point = true;                    // the next draw scrolls to the point
  bool awaiting_key = false;                   // a command waits for a key ("Type a key")
  int pan_x = 0, pan_y = 0;                    // where a right-button pan started
  bool panning = false;                        // the right-button press started a pan
  void (*keystroke_cb)(KovWidget*, int) = nullptr;  // a prompt's handler of the dialog keys
  PopupMenu* menu = nullptr;                   // the open in-text pop-up menu, or null
  void close_menu();

  static bool multiple_click, word_select, line_select;
  static uint64_t press_time;                  // previous press, microseconds
  static int press_count;                      // presses counted as one multi-click
  static int press_button;
  static int64_t position_when_pressed;        // press or drag position minus the point
  static int lift_offset;
  static bool in_sbar, in_lift;                // the press landed in the lift column, on the lift
  static int pan_top_line, pan_hscroll;
  static char* clipboard_buffer;               // raw clipboard contents asked for by a command
  static int clipboard_buffer_len;
  static int click_interval;                   // multi-click interval, ms
  static bool select_do_copy;                  // selecting copies to the selection and clipboard
  static int wheel_normal, wheel_accel;        // lines per wheel step without and with Ctrl
  static int shape_timeout;                    // ms the overview stays after the wheel
  static bool us_keyboard;                     // the keyboard layout is a US one
  static int pop_symbol, pop_emoji;            // keys that open the symbol and emoji choosers

  // --- files: loading, saving, character code (src/core/file_*.cpp) ---

  // --- command table and dispatcher (src/commands/command_table.cpp, dispatcher.cpp) ---
  static KeyCommand all_cmd[169];            // every command, in manual order, then an empty row
  static KeyCommand* hashtable[512];         // rows by name
  static KeyCommand* ht_func[512];           // rows by function
  static const char* const cmd_args[5];      // named string arguments commands recognise
  static KovMap* default_trans_table;        // keymap of the Fundamental mode
  static KovMap* diff_trans_table;           // keymap of the panes of a diff window
  static KovMap* mono_trans_table;           // keymap of single-line inputs
  static const char* const key_name[KEY_CODES];       // key names for listings and echo
  static const char* const key_name_html[KEY_CODES];  // key names for the manual
  static void init_command_table();
  static int hash(const char* name, int len);
  static KeyCommand** intern(const char* name, int len, bool lookup_only);
  static KeyCommand* find_command(KovCmd cmd);        // the row of a function, or null
  static const char* command_name(KovCmd cmd);        // its name, or null
  static char* get_arg(char* arg);
  // The step being replayed or repeated when its string is a typed answer:
  // get_arg leaves it as it is, and a search runs it as its question did.
  static const CommandStep* answering;
  static bool typed_answer(const void* arg, unsigned char kind = ANSWER_TYPED);

  // Keymaps: arrays of KEY_CODES slots; a prefix slot owns its nested map.
  static KovMap* make_keymap(const char* text, bool full);
  static KovMap* override_keymap(const char* text, KovMap* map);
  static KovMap* find_keymap_entry(KovMap* map, const char* keys);
  static int next_key(const char*& text);             // -1: not a key in the notation
  static KovMap* duplicate_keymap(const KovMap* map);
  static void delete_keymap(KovMap* map);
  static void keymap_to_string(const KovMap* map, std::string& out);
  static const char* function_to_key(const KovMap* map, KovCmd cmd, const char* text);

  // The dispatcher: one call per key press.
  void key_to_command(int key);
  // Its steps, in the order a key goes through them.
  std::string take_key_letter(int key);        // the raw UTF-8 letter the key typed, if any
  void finish_twin_edits();                    // the other pane's yank and completion become final
  bool continue_pending_input(int key, const std::string& letter);  // false: a multi-key input took the key
  void clear_key_echo();                       // the status line and prefix echo the key ends
  KovCmd look_up_key(int key, const std::string& letter, void** arg);  // the command bound to the key
  std::string* prompt_kill_journal();          // where a question's kills are noted for the macro, or null
  bool run_key_command(int key, KovCmd cmd, void* arg, const std::string& letter, bool is_recordable);
  bool record_key_command(KovCmd cmd, bool ok, bool is_recordable, bool alias_inserted);  // true: a step went in
  void end_numeric_argument(KovCmd cmd);       // the argument is used up unless the key leads in
  void record_key_state(KovCmd cmd, int state_before, int state_ready, bool stepped, int first_step);
  void cancel_key_state();                     // a mouse press or the wheel ends a key sequence
  void forget_typed_keys();                    // also drops a numeric argument: keys start afresh
  bool prefix(int numarg, void* arg);
  bool multiplier_aux(int key);
  KovMap* mode_keymap() const;               // the keymap that state 0 starts from
  bool repeat_command(int numarg, void* arg);
  int repeat_runs = 0;                       // runs the last repeat-command made that succeeded
  bool multiplier(int numarg, void* arg);
  bool unbound_command(int numarg, void* arg);
  int pending_state = 0;                     // 0, or one of these while a multi-key input runs:
  static constexpr int PENDING_QUERY_REPLACE = 24;  // an answer to query-replace
  static constexpr int PENDING_OCTAL = 25;          // a digit of insert-octal
  static constexpr int PENDING_NUMBER = 26;         // a digit of a numeric argument
  static constexpr int PENDING_PREFIX = 27;         // the key after a prefix key
  int numarg = 1;                            // the numeric argument; 1 when none was typed
  KovMap* cur_keymap = nullptr;              // where the next key is looked up
  char echo_text[32] = "";                   // name of the last prefix key, for the status area
  bool explain_key_mode = false;             // the next key is explained, not run
  bool explain_redraw = false;               // an explanation was shown; the echo timer clears it
  CommandStep repeat_step;                   // last recordable command, for repeat-command
  KovCmd last_cmd = nullptr;                 // command run by the previous key
  void* last_arg = nullptr;                  // argument of the previous key's command
  bool number_typed = false;                 // a numeric argument was typed for this command
  bool kill_append = false;                  // the previous command was a kill that may be extended
  bool keep_selection = false;               // the command asks to keep the selection shown
  bool recording_macro = false;              // commands are appended to the macro
  int highlight_age = 0;                     // commands left before a search highlight ends
  int keys_since_clear = 0;                  // keys since the status message was cleared
  int autosave_base = 0;                     // edit_count at the last auto-save
  int recheck_base = 0;                      // edit_count at the last language re-check
  static constexpr int MACRO_SLOTS = 256;
  static CommandStep macro_buffer[MACRO_SLOTS];  // the keyboard macro
  static int macro_length;                   // steps in the macro
  static void clear_macro();                 // empties the macro, freeing its texts
  static bool command_started;               // a key started a command
  static bool do_save_state;                 // the command asked for the state file to be written
  static bool _goodbye_;                     // the command destroyed its own widget
  static KovWidget* dispatching;             // the view whose key command runs now
  static int checkpoint_interval;            // auto-save every so many changes; 0 or less: never
  static bool highlight_all_found;           // searches highlight every match
  std::string prompt_kills;                  // what keys in a question of the running command did to the kill stack
  bool replay_kills(int, void* noted);       // a macro step: does again what such keys did
  void stop_macro_recording(const char* why);
  void append_macro_step(const CommandStep& step);
  void insert_macro_step(int at, const CommandStep& step);
  void close_pending_yank();                 // log the text of a final yank-previous
  void before_command(KovCmd cmd, bool continues_alias);  // submode, yank and completion before a command
  void after_command(KovCmd cmd);            // kill chain, selection and highlight after a command
  bool run_step(const CommandStep& step);    // a recorded or repeated step, its answer as typed
  int key_state() const;                     // what later keys read of the state, as bits
  void note_key_state(int before);           // a key that left no step leaves what it changed of it
  bool replay_key_state(int state, void*);   // a macro step: puts back what such a key left
  void open_undo_group();                    // a Command record, unless they are suppressed
  void mark_replay_step(int at);             // a group begins here inside a replay that undoes
  bool step_due = false;                     // a replayed step has not begun its undo group yet
  int after_changes();                       // auto-save and language re-check; what ran (bits)
  bool recheck_language(bool announce);      // language inference of the spelling checker

  // --- motion, mark and scrolling commands (src/commands/motion.cpp) ---
  bool forward_char(int numarg, void* arg);
  bool backward_char(int numarg, void* arg);
  bool forward_word(int numarg, void* arg);
  bool end_word(int numarg, void* arg);
  bool backward_word(int numarg, void* arg);
  bool end_of_line(int numarg, void* arg);
  bool beginning_of_line(int numarg, void* arg);
  bool end_of_folded_line(int numarg, void* arg);
  bool beginning_of_folded_line(int numarg, void* arg);
  bool next_empty_line(int numarg, void* arg);
  bool prev_empty_line(int numarg, void* arg);
  bool next_line(int numarg, void* arg);
  bool prev_line(int numarg, void* arg);
  bool goto_line(int numarg, void* arg);
  bool prev_page(int numarg, void* arg);
  bool next_page(int numarg, void* arg);
  bool end_of_buffer(int numarg, void* arg);
  bool beginning_of_buffer(int numarg, void* arg);
  bool scroll_up(int numarg, void* arg);
  bool scroll_down(int numarg, void* arg);
  bool set_the_mark(int numarg, void* arg);
  bool swap_point_mark(int numarg, void* arg);
  bool set_a_mark(int numarg, void* arg);
  bool goto_next_mark(int numarg, void* arg);
  bool find_closing_par(int numarg, void* arg);
  bool find_opening_par(int numarg, void* arg);
  bool find_closing_brace(int numarg, void* arg);
  bool find_opening_brace(int numarg, void* arg);
  bool find_closing_bracket(int numarg, void* arg);
  bool find_opening_bracket(int numarg, void* arg);
  bool next_underlined_word(int numarg, void* arg);
  bool prev_underlined_word(int numarg, void* arg);
  bool center_curline(int numarg, void* arg);
  // The motions that depend on the view (src/core/motion_view.cpp).
  int beginning_of_buffer();
  int end_of_buffer();
  int beginning_of_line();
  int end_of_line();
  int next_line(int n);
  int prev_line(int n);
  int next_page(int n);
  int prev_page(int n);
  int get_indent(bool smart, bool* use_tabs = nullptr, unsigned char* pos = nullptr);
  void refresh_goal_column();                // the goal column from the point, when an edit or move asked
  bool move_to_goal(unsigned char* line);    // point to the goal column of the line starting there
  enum SelectionStep { SELECT_FORWARD, SELECT_BACKWARD, SELECT_DOWN, SELECT_UP };
  bool extend_selection(SelectionStep step);  // a motion with the argument "selection"
  bool match_bracket(int open, int close, bool forward);
  unsigned char underline_mask() const;      // kinds the underlined-word commands visit
  static bool named_arg(void* arg, const char* name);  // a string argument equal to name (after get_arg)
  using KovBuffer::forward_char;
  using KovBuffer::backward_char;
  using KovBuffer::forward_word;
  using KovBuffer::end_word;
  using KovBuffer::backward_word;
  using KovBuffer::swap_point_mark;
  using KovBuffer::beginning_of_line;
  using KovBuffer::end_of_line;

  // --- editing and insertion commands (src/commands/editing.cpp) ---
  bool insert_string(int numarg, void* arg);
  bool insert_numarg(int numarg, void* arg);
  bool insert_line_number(int numarg, void* arg);
  bool delete_char(int numarg, void* arg);
  bool rubout_char(int numarg, void* arg);
  bool delete_word(int numarg, void* arg);
  bool remove_word(int numarg, void* arg);
  bool rubout_word(int numarg, void* arg);
  bool capitalise_word(int numarg, void* arg);
  bool lower_case_word(int numarg, void* arg);
  bool upper_case_word(int numarg, void* arg);
  bool new_line(int numarg, void* arg);
  bool twiddle_chars(int numarg, void* arg);
  bool adjust_paragraph(int numarg, void* arg);
  bool flatten_paragraph(int numarg, void* arg);
  bool flasher_parenthesis(int numarg, void* arg);
  bool new_line_indent(int numarg, void* arg);
  bool indent_line(int numarg, void* arg);
  bool open_line(int numarg, void* arg);
  bool self_replace(int numarg, void* arg);
  bool self_insert(int numarg, void* arg);
  // Types the letter of the string argument (one character of several bytes)
  // count times, as self-insert types a byte: the step a typed raw UTF-8
  // letter leaves in the repeat record and the macro. Not a named command.
  bool type_letter(int numarg, void* arg);
  bool tabulation(int numarg, void* arg);
  bool insert_octal(int numarg, void* arg);
  bool replace_char(int numarg, void* arg);
  bool replace_string(int numarg, void* arg);
  bool insert_fontname(int numarg, void* arg);
  bool insert_colour(int numarg, void* arg);
  bool re_indent(int numarg, void* arg);
  bool insert_octal_code(int key);           // one key of an octal character code
  static bool has_byte(int key);             // a key code that is a character, not a special key
  bool edit_refused() const;                 // read-only buffer, or the point on a filler line
  bool replace_mode = false;                 // typed characters overwrite
  bool word_replace_mode = false;            // typed characters overwrite the current word
  void insert_emoji();                       // the choosers of the pop_emoji and pop_symbol keys
  void insert_symbol();
  void put_char(unsigned char c, int count); // self-insert's insertion or overwrite, count times
  void put_chars(const unsigned char* s, int n, int count);  // the same for a character of n bytes
  void overwrite_char(unsigned char c);      // the character at the point, all its bytes, becomes c
  void overwrite_chars(const unsigned char* s, int n);  // ... becomes the n bytes of one character
  bool type_chars(const unsigned char* s, int n, int count);  // self-insert of a character of n bytes
  void insert_indent(int cols, bool tabs);   // indentation text of cols columns
  void paragraph_newline(unsigned char* at, bool with_indent, int indent_cols, bool tabs);
  bool fill_paragraph(int width, int indent_cols, bool tabs);
  void finish_paragraph(int blanks_before);
  bool paragraph_refused();
  bool case_word(bool upper);
  bool delete_chars(int count, bool forward);
  bool replace_before_point(int n, const unsigned char* s, int len);
  bool octal_insert(unsigned char c);
  bool choose_from_list(bool symbols);
  bool begin_typed_insert();
  // [from, to) becomes text in one deletion and one insertion; the point and
  // the marks go where `moved` maps their old offsets.
  void replace_region(unsigned char* from, unsigned char* to, const std::string& text,
                      const std::string& text_styles, const std::function<int64_t(int64_t)>& moved);                 // refusal, undo group, selection deleted
  std::string repeat_text;                   // the text of a repeat record made by a command
  CommandStep macro_step;                    // the step a macro records for the command, when not its repeat record
  std::string search_moves;                  // the text of such a step: an incremental search's searches
  static std::string search_answer_of(const char* moves);  // the answer such a step searched for
  static bool in_macro_replay;               // exec-macro is running its steps
  int octal_code = 0;                        // octal character code typed so far
  int octal_digits = 0;                      // digits still expected, 0 before the first
  unsigned char spell_on = 0;                // spelling is checked in this buffer
  // A file just opened is checked after its first screen is shown: loading
  // the dictionaries and checking wait until then (src/commands/file_commands.cpp).
  bool spelling_waits = false;
  int64_t painted_when_opened = 0;             // painted_px when it was opened
  int spelling_tries = 0;                      // waits for the first paint
  static void spelling_after_paint(void* data);
  void finish_opening_spelling();              // the opened file's spelling, at once if it still waits
  // A word that typo correction replaced before the word was finished: its
  // original text goes back when the user types on.
  struct SavedWord {
    bool pending = false;
    int64_t offset = 0;                      // where the replacement starts
    int edit_count = 0;                      // the buffer's edit counter right after it
    unsigned char original[64] = {};
    unsigned char replacement[64] = {};
    int length = 0;                          // both have this length
  } saved_word;
  void save_typo_word(int64_t offset, const unsigned char* original,
                      const unsigned char* replacement, int length);
  bool write_back_saved_word();
  // Spelling's hook after an edit; with keep_letters (after a deletion) it
  // only underlines, never rewriting the letters left.
  void correct_typo(int separator, bool no_correction, bool keep_letters = false);
  int spell_language() const;                // index of the dictionary language in use, -1 none
  void complete_word_hook();                 // completion's hook after a typed character
  // The colour chooser on one or two colours: the new "#rrggbb" text, or
  // null when cancelled or unchanged. Null until the chooser is built.
  static const char* (*edit_rgb_option)(const char* title, unsigned* colour, unsigned* second);
  // Paragraph and sentence boundaries (src/core/paragraph_bounds.cpp).
  bool at_beginning_of_paragraph(unsigned char* p);
  int at_beginning_of_paragraph(unsigned char* p, int& kind);
  bool at_end_of_paragraph(unsigned char* p);
  bool at_beginning_of_sentence(unsigned char* p);
  int goto_beginning_of_paragraph();
  int paragraph_start_at(unsigned char* line, int len, int kind);
  KovMode* par_mode() const;                 // the mode in force, else the buffer's
  const char* line_comment_pattern() const;  // opening pattern of the line-comment style
  const char* block_comment_open() const;
  const char* block_comment_close() const;
  int pattern_at(const char* pattern, unsigned char* p) const;  // '^' only at a line start
  bool line_has_comment(unsigned char* line, const char* pattern);
  using KovBuffer::insert_string;
  using KovBuffer::delete_char;
  using KovBuffer::delete_word;
  using KovBuffer::rubout_word;
  using KovBuffer::replace_string;

  // --- kill, copy, paste and undo commands (src/commands/kill.cpp) ---
  bool clear_buffer(int numarg, void* arg);
  bool wipe_point_mark(int numarg, void* arg);
  bool emacs_kill_line(int numarg, void* arg);
  bool kill_end_of_line(int numarg, void* arg);
  bool delete_lines(int numarg, void* arg);
  bool delete_begline(int numarg, void* arg);
  bool yank(int numarg, void* arg);
  bool yank_previous(int numarg, void* arg);
  bool copy(int numarg, void* arg);
  bool paste(int numarg, void* arg);
  bool copy_buffer(int numarg, void* arg);
  bool undo(int numarg, void* arg);
  bool redo(int numarg, void* arg);
  bool diff_undo(int numarg, void* arg);
  bool diff_redo(int numarg, void* arg);
  bool undo_history(int numarg, void* arg);
  bool copy_top_kill_stack(int numarg, void* arg);
  bool copy_line(int numarg, void* arg);
  bool copy_point_mark(int numarg, void* arg);
  bool pop_kill_stack(int numarg, void* arg);
  using KovBuffer::wipe_point_mark;
  using KovBuffer::clear_buffer;
  using KovBuffer::copy_line;
  using KovBuffer::copy_point_mark;
  using KovBuffer::yank;
  using KovBuffer::undo_history;
  int kill_removed(int n);                   // "%d char%s removed"; n as kill_line gives it
  bool kill_line_press(int count, bool whole_line);  // kill-end-of-line and emacs-kill-line
  bool append_kill(int how);                 // a second kill press joins the first one's text
  bool undo_redo(int count, bool redo);
  bool chain_refused(int count);             // a second kill press that cannot join the first
  bool append_reinserts = false;             // the chained kill's text is on top of the kill stack
  bool yank_chain_from(int64_t end, bool walk);  // yank the kill-stack item ending at end
  int yank_chain_len = 0;                    // text a yank put before the point; 0: no yank to replace
  int64_t yank_chain_below = 0;              // kill-stack end of the item below the one shown
  int64_t yank_chain_at = 0;                 // the point's offset after it
  int yank_chain_edits = 0;                  // the edit counter after it

  // --- file, window, help and external-program commands (src/commands/*.cpp) ---
  // Ends the server (or restarts it); returns only when the user declines.
  static bool quit_orvnd(bool restart, KovEdit* window, bool signalled);
  // The display is gone: backups as at SIGTERM, then the process ends.
  [[noreturn]] static void quit_without_display(const char* why);
  // An X call failed while that runs: the step it was in is given up.
  static void x_call_failed();
  // Memory the program cannot do without is not to be had: the modified
  // buffers are kept in backups as at SIGTERM, then the program ends.
  [[noreturn]] static void out_of_memory_exit();
  bool expand_alias(int numarg, void* arg);
  bool load_file(int numarg, void* arg);
  bool load_same_file(int numarg, void* arg);
  bool open_file(int numarg, void* arg);
  bool read_file(int numarg, void* arg);
  bool insert_file(int numarg, void* arg);
  bool grep_file(int numarg, void* arg);
  bool write_file(int numarg, void* arg);
  bool save_same_file(int numarg, void* arg);
  // Helpers of the file commands (src/commands/file_*.cpp, src/app/load_and_go.cpp).
  static bool load_and_go(KovWidget* w, const char* name, int64_t position, int vshift, bool as_tab);
  // Whether load-file and read-file hand a file to load_and_go, which shows
  // a large one's first screen before its whole load.
  static bool shows_start_first(KovWidget* w, const char* name);
  int load_named_file(int numarg, const char* name);  // load-file's work: a LOAD_* result
  // The file name of a command: its string argument, or asked with the
  // patterns (the mode's suffixes when null) and a default answer.
  std::string file_name_arg(void* arg, const char* prompt, const char* title, bool writing,
                            const char* patterns = nullptr, const char* initial = nullptr);
  bool save_buffer_as(const char* path, bool new_name);  // false (with a message) when not saved
  const char* set_curdir(const char* name);   // cur_dir from a file name; its last component
  static void tilde(char* path);              // a home-folder prefix becomes "~", in place
  KovWidget* already_edited(const char* name);  // another tab's view showing that file, or null
  static int decode_umask(const char* path);  // the dir_umask entry of path's folder, or -1
  enum { LOAD_FAILED = 0, LOAD_OK = 1, LOAD_TAB_CLOSED = 2 };
  char cur_dir[256] = "";                     // the buffer's folder, home as "~", ending in '/'
  bool save_macro(int numarg, void* arg);
  bool load_macro(int numarg, void* arg);
  bool export_to_PDF(int numarg, void* arg);
  bool view_PDF(int numarg, void* arg);
  bool forward_search(int numarg, void* arg);
  bool backward_search(int numarg, void* arg);
  bool forward_regexp_search(int numarg, void* arg);
  bool backward_regexp_search(int numarg, void* arg);
  bool forward_search_emoji(int numarg, void* arg);
  bool backward_search_emoji(int numarg, void* arg);
  bool query_replace(int numarg, void* arg);
  bool default_search(int numarg, void* arg);
  bool close_window(int numarg, void* arg);
  bool unclose_window(int numarg, void* arg);
  bool new_window(int numarg, void* arg);
  bool toggle_zoom_window(int numarg, void* arg);
  bool adjust_window_size(int numarg, void* arg);
  bool toggle_split_window(int numarg, void* arg);
  bool toggle_pane(int numarg, void* arg);
  bool tab_to_window(int numarg, void* arg);
  bool window_to_tab(int numarg, void* arg);
  bool new_tab(int numarg, void* arg);
  bool select_next_tab(int numarg, void* arg);
  bool select_prev_tab(int numarg, void* arg);
  bool select_window(int numarg, void* arg);
  bool quit_the_editor(int numarg, void* arg);
  bool restart_the_editor(int numarg, void* arg);
  bool project_file_list(int numarg, void* arg);
  bool create_repository(int numarg, void* arg);
  bool add_to_project(int numarg, void* arg);
  bool remove_from_project(int numarg, void* arg);
  bool commit_project(int numarg, void* arg);
  bool update_project(int numarg, void* arg);
  bool check_in(int numarg, void* arg);
  bool get_project_version(int numarg, void* arg);
  bool show_diff_window(int numarg, void* arg);
  bool next_diff(int numarg, void* arg);
  bool prev_diff(int numarg, void* arg);
  bool apply_line_change(int numarg, void* arg);
  bool make_diff(int numarg, void* arg);
  bool focus_other_pane(int numarg, void* arg);
  bool change_tab_equivalent(int numarg, void* arg);
  bool set_crypt_key(int numarg, void* arg);
  bool infer_mode(int numarg, void* arg);
  bool process_buffer(int numarg, void* arg);
  bool line_counter(int numarg, void* arg);
  bool word_counter(int numarg, void* arg);
  bool start_macro_learn(int numarg, void* arg);
  bool stop_macro_learn(int numarg, void* arg);
  bool exec_macro(int numarg, void* arg);
  bool exec_user_cmd(int numarg, void* arg);
  bool debug(int numarg, void* arg);
  bool key_stroke(int numarg, void* arg);
  bool select_mode(int numarg, void* arg);
  bool unmodify_buffer(int numarg, void* arg);
  bool binary_display(int numarg, void* arg);
  bool show_help(int numarg, void* arg);
  bool apropos(int numarg, void* arg);
  bool explain_key(int numarg, void* arg);
  bool fix_spelling(int numarg, void* arg);
  bool check_spelling(int numarg, void* arg);
  bool toggle_check_spelling(int numarg, void* arg);
  bool cycle_check_spelling(int numarg, void* arg);
  bool add_word_to_dict(int numarg, void* arg);
  bool toggle_line_numbers(int numarg, void* arg);
  bool change_fontsize(int numarg, void* arg);
  bool toggle_auto_mode(int numarg, void* arg);
  bool toggle_word_replace_mode(int numarg, void* arg);
  bool toggle_replace_mode(int numarg, void* arg);
  bool toggle_read_only(int numarg, void* arg);
  bool toggle_iso_utf8(int numarg, void* arg);
  bool toggle_wrap_mode(int numarg, void* arg);
  bool cycle_gzip_encrypt(int numarg, void* arg);
  void key_to_keycommand(int key);           // explain-key: describe the command of a key
  // The explanation of a command, or of the unbound keys typed when row is
  // null or unbound-command, as a page of the viewer.
  std::string explain_key_html(const KeyCommand* row, const char* keys_typed) const;
  void explain_key_display(const KeyCommand* row, const char* keys_typed);  // in its window
  static void explain_echo_timeout(void* data);  // the echo timer of explain-key
  static int explain_window_height();         // 0 when the window is not shown
  static int explain_page_height();           // height of the explanation's laid-out page
  bool auto_save_file();                     // write the buffer beside its file, name + "#"
  // Rewrites the state file (backups of modified buffers first); false when
  // a backup could not be written.
  static bool save_state(bool backups);
  static void store_info(KovWidget* w);     // write or update w's file-history record
  bool tab_modified();                       // some tab of this editing window is modified

  // --- PDF export (src/pdf/*.cpp) ---
  // Exports this pane to path: 1 on success, 0 when the document could not
  // be made, the library reported an error or the file was not written.
  // Without follow_links a link at path is replaced, never written through.
  int export_to_PDF(const char* path, bool follow_links = true);
  bool render_pdf(PDFPage& pdf);             // everything up to the finished document
  void print(PDFPage* pdf);                  // the page loop
  void print_line(PDFPage* pdf, float x0, float y, unsigned char* line, float size, int tab_points);
  void pdf_style(PDFPage* pdf, int style, int colour_style, float size);  // face and colour of a style
  int pdf_face(int style) const;             // face number (FLTK font) of a style on paper
  unsigned pdf_colour(int style) const;      // colour of a style on paper
  static const unsigned char* mem_emojis[32];  // PNG images of the emoji codes, null when absent
  static unsigned mem_emojis_size[32];
  static void load_pdf_emojis();             // mem_emojis from the program's images, once
  static const char* pdf_preview_path;       // the file view-PDF shows

  // --- search and query-replace (src/commands/search_commands.cpp, src/commands/query_replace.cpp) ---
  using KovBuffer::forward_search;
  using KovBuffer::backward_search;
  bool do_forward_search(unsigned char* pat);  // with direction compensation and the highlight
  bool do_backward_search(unsigned char* pat);
  void set_highlight(unsigned char* from, unsigned char* to);  // the found range, shown for a while
  void clear_highlight();
  void mark_all_found(unsigned char* pat);   // every occurrence too, with highlight_all_found
  bool search_command(int numarg, void* arg, bool forward, bool by_default);
  bool regexp_search_command(int numarg, void* arg, bool forward);
  bool search_emoji(bool forward);
  bool qrepl_start(void* arg);
  // Starts with the pattern and the replacement given, asking nothing.
  bool qrepl_begin(const std::string& pat, const std::string& repl);
  // The steps a query-replace leaves in a recorded macro: the start with its
  // pattern and replacement as answered, and each answer key that acted, so
  // that a replay asks nothing and answers as the recording did. Not named
  // commands.
  bool query_replace_answered(int numarg, void* arg);
  bool query_replace_key(int key, void* arg);
  bool qrepl_key(int key);
  bool qrepl_answer(int key, bool undo_key);  // a key's action on the match offered
  bool qrepl_next();                         // offer the next match, or state 2
  bool qrepl_replace();                      // replace the match offered
  void qrepl_end(const char* why = nullptr);  // why: the replace-all gave up part-way
  KovWidget* already_loaded(long inode);     // a tab's view of the file with that inode (grep-file)
  int highlight_edits = 0;                   // edit_count when the highlight was set
  bool found_marked = false;                 // occurrences carry the found-text underline
  int qrepl_state = 0;                       // 0 idle, 1 a match is offered, 2 no more matches
  int qrepl_count = 0;                       // replacements made
  bool qrepl_regexp = false;                 // the pattern is a regular expression
  bool qrepl_combined = false;               // pattern and replacement came in one answer
  int qrepl_match_len = 0;                   // length of the match offered
  std::string qrepl_result;                  // what replaces the match offered
  std::string qrepl_offered;                 // the bytes of the match offered
  // The store's edit counts (this pane's, the other pane's) when query-replace
  // last acted: another count means the other pane edited in between.
  int qrepl_edits = 0, qrepl_twin_edits = 0;
  const KovBuffer* qrepl_twin = nullptr;
  bool qrepl_still_offered();                // the match offered is there, unchanged, and the point at its end
  void qrepl_stamp();

  // --- mode choice, applying a mode and submodes (src/modes/mode_choice*.cpp) ---
  // Chooses the mode of a file by name and content and applies it; f is the
  // opened file (null when none), with `loaded` the text is the sample.
  void set_mode(FILE* f, const char* name, bool loaded);
  void set_mode(KovMode* m, bool update_window);   // takes the mode's display settings
  void show_submode(int style_byte);         // the style under the cursor changed
  int submode_style = -1;                    // style byte show_submode saw last
  void (*style_change_cb)(KovWidget*, int) = nullptr;  // told the new style code
  // Counts the words of the buffer and the unknown ones under its mode (the
  // spelling checker's silent count); when null, mode choice scores every
  // candidate 100.
  static bool (*count_unknown_words)(KovWidget* w, int& words, int& unknown);
  // Words in a mode's main dictionary, loading it; when null no mode is
  // taken for having a dictionary.
  static int (*dictionary_words)(KovMode* m);

  // --- spelling, language inference and word completion (src/spelling/*.cpp) ---
  // One word that is not plainly correct. result: 0 unknown, 1 known only in
  // the other language, 2-19 the number of accent variants + 1, else the
  // single variant's text.
  struct CheckRecord {
    char* word;
    intptr_t result;
    uint16_t length;
    unsigned char capitalised;               // found only with its first letter lowered
  };
  static unsigned char underline_kind(intptr_t result);  // the underline of a check record's result
  void check_word_spelling(unsigned char* word, Alias*& first, int& first_count, Alias*& second,
                           int& second_count, CheckRecord*& out);
  bool search_alt(Alias*& found, Alias*& table, CheckRecord*& out, char*& word, int& length);
  std::vector<CheckRecord> check_word_list();  // the records of the word list's words
  void buffer2dict(bool identifiers);
  int infer_language();                      // 1 when the first dictionary changed
  int infer_language_inner();
  KovMode* dict_mode();                      // the mode whose dictionaries serve this buffer, or null
  bool first_dictionaries(Alias*& first, int& first_count, Alias*& second, int& second_count);
  bool spell_style(unsigned char* p);        // the byte's style is checked for spelling
  void clear_underlines(unsigned char* from, unsigned char* to);
  bool add_to_perso_dict(unsigned char* word, int length);
  bool add_to_dict(int numarg, void* arg);   // add-word-to-dict's work
  bool elision(unsigned char* start, int length);
  void replace_word(unsigned char* at, int length, const unsigned char* with, int with_length);
  bool try_expand(bool restore, unsigned char key);
  // Alternative spellings (src/spelling/alternatives.cpp).
  static void mw_callback(int selected, struct MenuKov* menu);
  bool alternate_spelling(char* word, Alias* table, int count);
  int dict_search(unsigned char* word, int length, Alias**& out, Alias** start, Alias*& table, int& count);
  bool one_to_replace(unsigned char*& position, int& length, Alias* entry);
  void close_completion(bool raise_count);   // a pending completion is accepted
  bool check_pending = false;                // a check-spelling with n 0 has work to do
  Alias* word_list = nullptr;                // the buffer's words (null-ended), see buffer2dict
  int word_count = 0;
  bool list_for_spelling = false;            // word_list holds the spelling list, not identifiers
  bool spelling_list_fresh = false;          // word_list was just built from this very text: the next check takes it
  bool alt_lang = false;                     // the alternate dictionary is the first one
  int lang_changes = 0;                      // switches made by language inference
  int words_checked = 0, words_wrong = 0;    // counts of the last silent check
  std::string word_text;                     // the words that word_list points into
  void release_spelling();                   // frees the word list and the candidates
  // Completion state.
  bool completion_pending = false;
  bool not_completing = false;               // a source ran out: the next press of the key starts the next one
  int completion_key = -1;                   // the key that started the pending completion
  int completion_source = 0;                 // 0 alias table, 1 buffer, 2 personal, 3 main or alternate
  Alias* completion_current = nullptr;
  Alias** completion_candidates = nullptr;   // source 3's candidates, null-ended (owned)
  int completion_count = 0, completion_cursor = 0;
  int completion_offset = -1;                // cursor position inside the expansion, -1 none
  int64_t prefix_at = 0;                     // offset where the typed prefix begins
  unsigned char completion_prefix[263] = {};
  int prefix_length = 0;
  unsigned char saved_capital = 0;           // first letter lowered for a dictionary search
  unsigned char expansion[256] = {};
  int expansion_length = 0;                  // bytes now standing in place of the prefix
  int match_start = 0, match_end = 0;        // pattern key's match inside the prefix
  bool from_alias_only = false;              // the pending completion is restricted to the alias table
  int completion_edits = 0;                  // edit_count right after the candidate was put in

  // --- options and start-up facts read by the configuration (src/modes/global_options.cpp) ---
  // facts probed at start-up, read as built-in variables
  static const char* os_type;        // operating-system name
  static const char* user_name;      // $USER
  static const char* user_charset;   // character set derived from $LANG
  static const char* user_lang;      // two-letter language from $LANG
  static char kbd_layout[128];       // X keyboard layout name
  static bool user_admin;            // effective user id is 0

  static bool use_native_fsel;       // the platform file chooser instead of the prompt line
  static bool case_sensitive;        // search and replace are case sensitive
  static bool alias_prefix;          // an alias expands from a matching prefix
  static bool pdf_frame;             // frame around each PDF page
  static bool pdf_page_number;       // page number at the foot of each PDF page
  static int pdf_font_size, pdf_hmargin, pdf_vmargin;
  static char* pdf_viewer_cmd;       // command that shows a PDF file
  static bool accented_variants_only, strict_accent_check;
  static bool multiple_edit;         // a file may be open in several tabs
  static bool auto_update, auto_commit;  // project synchronisation at load and exit
  static char* master_host;          // host of the master repository
  static char* scp_cmd;              // copy command to and from it

  // --- project version repository (src/repository/*.cpp) ---
  bool commit(class Project* p);     // commits one project; reports, returns false
  void commit_all();                 // every project used in this run
  bool auto_check_in(int numarg, void* arg);  // update-project; silent with numarg 0
  int check_repo_change();           // after a background check-in: files reloaded, -1 running
};

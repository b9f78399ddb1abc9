#pragma once
// The editor widget: one editing view, owning its text store (KovBuffer).
// Member functions are defined in the folder of the subsystem that owns them;
// the groups below follow the same split.
#include <FL/Fl_Widget.H>

#include "commands/command_types.h"
#include "core/kov_buffer.h"

class KovWidget : public Fl_Widget, public KovBuffer {
 public:
  // --- construction, fonts and columns (src/core/widget_*.cpp) ---

  // --- drawing (src/core/draw*.cpp) ---

  // --- keyboard and mouse input (src/core/input*.cpp) ---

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

  // Keymaps: arrays of KEY_CODES slots; a prefix slot owns its nested map.
  static KovMap* make_keymap(const char* text, bool full);
  static KovMap* override_keymap(const char* text, KovMap* map);
  static KovMap* find_keymap_entry(KovMap* map, const char* keys);
  static int next_key(const char*& text);             // -1: invalid specification
  static KovMap* duplicate_keymap(const KovMap* map);
  static void delete_keymap(KovMap* map);
  static void keymap_to_string(const KovMap* map, std::string& out);
  static const char* function_to_key(const KovMap* map, KovCmd cmd, const char* text);

  // The dispatcher: one call per key press.
  void key_to_command(int key);
  void cancel_key_state();                     // a mouse press or the wheel ends a key sequence
  bool prefix(int numarg, void* arg);
  bool multiplier_aux(int key);
  KovMap* mode_keymap() const;               // the keymap that state 0 starts from
  bool repeat_command(int numarg, void* arg);
  bool multiplier(int numarg, void* arg);
  bool unbound_command(int numarg, void* arg);
  int pending_state = 0;                     // 0, or 24..27 while a multi-key input runs
  int numarg = 1;                            // the numeric argument; 1 when none was typed
  KovMap* cur_keymap = nullptr;              // where the next key is looked up
  char echo_text[32] = "";                   // name of the last prefix key, for the status area
  bool explain_key_mode = false;             // the next key is explained, not run
  bool explain_redraw = false;               // explain-key overlay needs a redraw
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
  static bool command_started;               // a key started a command
  static bool do_save_state;                 // the command asked for the state file to be written
  static bool _goodbye_;                     // the command destroyed its own widget
  static int checkpoint_interval;            // auto-save every so many changes; 0 or less: never
  static bool highlight_all_found;           // searches highlight every match
  void stop_macro_recording(const char* why);
  void append_macro_step(const CommandStep& step);
  void open_undo_group();                    // a Command record, unless they are suppressed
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
  bool tabulation(int numarg, void* arg);
  bool insert_octal(int numarg, void* arg);
  bool replace_char(int numarg, void* arg);
  bool replace_string(int numarg, void* arg);
  bool insert_fontname(int numarg, void* arg);
  bool insert_colour(int numarg, void* arg);
  bool re_indent(int numarg, void* arg);
  bool insert_octal_code(int key);           // one key of an octal character code
  bool edit_refused() const;                 // read-only buffer, or the point on a filler line
  bool replace_mode = false;                 // typed characters overwrite
  bool word_replace_mode = false;            // typed characters overwrite the current word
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

  // --- file, window, help and external-program commands (src/commands/*.cpp) ---
  bool expand_alias(int numarg, void* arg);
  bool load_file(int numarg, void* arg);
  bool load_same_file(int numarg, void* arg);
  bool open_file(int numarg, void* arg);
  bool read_file(int numarg, void* arg);
  bool insert_file(int numarg, void* arg);
  bool grep_file(int numarg, void* arg);
  bool write_file(int numarg, void* arg);
  bool save_same_file(int numarg, void* arg);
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
  bool not_yet_available(const char* name);  // the failure of a command whose code has not landed
  void key_to_keycommand(int key);           // explain-key: describe the command of a key
  bool auto_save_file();                     // write the buffer beside its file, name + "#"
  void save_state(bool backups);             // rewrite the state file
};

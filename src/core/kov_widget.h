#pragma once
// The editor widget: one editing view, owning its text store (KovBuffer).
// Member functions are defined in the folder of the subsystem that owns them;
// the groups below follow the same split.
#include <FL/Fl_Widget.H>

#include <cstdint>

#include "core/kov_buffer.h"

class Fl_Image;
struct KovMode;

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
  void set_fl_font(int slot);
  int char_disp(unsigned char& c, unsigned char* out);
  float char_width(unsigned char& c, unsigned char* p);
  int get_column(unsigned char* from, unsigned char* to);
  int to_curcol(int px, unsigned char* line, unsigned char* attr, bool inside);
  int blank_width();                           // one blank of slot 0, at least 1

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
  void warp_pointer();
  void redraw_view() override;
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
  void key_to_command(int key);
  void cancel_key_state();                     // a mouse press or the wheel ends a key sequence

  // --- motion, mark and scrolling commands (src/commands/motion.cpp) ---

  // --- editing and insertion commands (src/commands/editing.cpp) ---

  // --- kill, copy, paste and undo commands (src/commands/kill.cpp) ---

  // --- file, window, help and external-program commands (src/commands/*.cpp) ---
};

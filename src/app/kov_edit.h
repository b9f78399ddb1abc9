#pragma once
// Editing windows: a tab bar, the prompt line with its completion list, the
// editor view of the current tab (split in two panes on demand), and a status
// bar of toggles. Every window is in KovEdit::the_windows, newest first.
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>

#include "app/packs.h"
#include "app/region_window.h"
#include "core/window_host.h"
#include "modes/kov_settings.h"

class KovWidget;
class Query;
class FileList;
class KovEdit;
class KovBuffer;
struct KovMode;
class Fl_Image;

// Parts every window kind has (editing and diff windows).
class KovBase : public WindowHost {
 public:
  virtual ~KovBase() = default;
  int kind = 1;                        // 1 editing window, 0 diff window
  Fl_Double_Window* window = nullptr;  // the top-level window
  OK_Pack* outer = nullptr;            // column of tab bar, prompt, list, views, status
  OK_Pack* status = nullptr;           // the status bar
  Fl_Box* version_box = nullptr;       // the program's name and version
  Query* query = nullptr;              // the prompt line
  Fl_Button* modified_btn = nullptr;
  Fl_Button* charset_btn = nullptr;
  Fl_Button* eol_btn = nullptr;
  KovWidget* focus_view = nullptr;     // the view that commands act on
  char message_text[256] = "";         // the status box's label while a message shows

  // The message takes the version box's place in the status bar.
  void show_message(const char* text) override;
  bool forces_fundamental(KovBuffer* v) override;
  void mode_changed(KovBuffer* v) override;
  void submode_changed(KovBuffer* v) override;
  bool ask_yes_no(const char* question, bool yes_by_default) override {
    return query_yes_no(question, yes_by_default);
  }
  // Makes v a view of this window: its messages show here.
  void attach(KovBuffer* v, KovEdit* as_owner);

  // Asks in the prompt line; true when the answer begins with 'Y' or 'y'.
  bool query_yes_no(const char* question, bool yes_by_default);
};

// One tab: a label button and a close button over one editor view.
class TabBtn : public My_Pack {
 public:
  TabBtn(int x, int y, int w, int h, const char* label, KovEdit* owner, KovWidget* view);
  void draw() override;
  void set_current();
  void set_active(bool on);
  void set_label(const char* text);    // resizes the label to its text
  Fl_Button* label_btn = nullptr;
  Fl_Button* close_btn = nullptr;
  bool active = false;
  KovEdit* owner = nullptr;
  KovWidget* view = nullptr;           // the tab's editor view (pane 1)
  bool fundamental = false;            // the first file loaded takes the Fundamental mode (-f)
};

// The tab bar: tab buttons, then the "+" button. Tabs are dragged to reorder
// them, onto another window, or out to a window of their own.
class My_TabGroup : public OK_Pack {
 public:
  My_TabGroup(int x, int y, int w, int h);
  void draw() override;
  int handle(int event) override;
  void resize(int x, int y, int w, int h) override;
  KovEdit* owner = nullptr;
  Fl_Window* drag_icon = nullptr;      // follows the pointer during a drag
  Fl_Box* drag_label = nullptr;
  TabBtn* pushed = nullptr;            // tab under the push
  int push_x = 0, push_y = 0;          // root position of the push
  bool dragged = false;

 private:
  bool past_click(int rx, int ry) const;
  void move_pushed_to(int ex, int ey);
};

// The divider between two panes of a split window.
class My_Box : public Fl_Box {
 public:
  My_Box(int x, int y, int w, int h, bool vertical, KovEdit* owner);
  int handle(int event) override;
  bool vertical;                       // panes side by side
  KovEdit* owner;
  int push_pos = 0, first_size = 0, second_pos = 0, second_size = 0;
};

class KovEdit : public KovBase, public KovSettings {
 public:
  KovEdit(int ncol, int nlin, int requester, int x, int y, KovWidget* adopt);
  ~KovEdit();

  Fl_Button* spell_btn = nullptr;
  Fl_Button* replace_btn = nullptr;
  Fl_Button* gzcrypt_btn = nullptr;
  Fl_Box* icon_box = nullptr;
  Fl_Button* wrap_btn = nullptr;
  Fl_Button* mode_btn = nullptr;
  My_TabGroup* tabs = nullptr;
  Fl_Button* plus_btn = nullptr;
  TabBtn* current_tab = nullptr;
  My_Box* divider = nullptr;           // between the panes, or null
  KovWidget* view = nullptr;           // current view (pane 1 of the current tab)
  Fl_Group* view_area = nullptr;       // holds the current tab's panes
  FileList* list = nullptr;            // completion list of the prompt
  char mode_label[160] = "";
  int requester = -1;                  // client connection waiting for this window, or -1
  bool wall_chart = false;             // the window shows a wall chart
  int orig_id = 0;                     // creation number
  KovEdit* next = nullptr;             // list link

  static KovEdit* the_windows;
  static Fl_Image* emoji_images[32];        // the emoji codes' images as they are
  static int window_counter;
  static bool& at_startup;             // the state file is being restored (KovBuffer::at_startup)

  static KovEdit* new_window(int x, int y, KovWidget* adopt);
  static bool parse_geometry(const char* text, int& w, int& h, int& x, int& y);
  TabBtn* add_tab(Fl_Widget* before, KovWidget* adopt);
  void remove_tab(TabBtn* tab);
  bool select_tab(bool forward);
  int tab_count() const;
  TabBtn* tab_of(KovWidget* v) const;
  void set_modified(bool modified);
  void reset_modified();
  void set_icons();
  void change_gui_fontsize();          // labels of tabs, status bar and prompt take gui_font_size
  void change_gui_foreground();        // and gui_foreground
  void show_check_spelling();
  void toggle_utf8_mode();
  void toggle_unix_mode();
  void set_title(const char* title);
  bool close(int how, bool ask);       // close-window: false when kept
  void split(bool vertical);           // the current tab in two panes
  void join();                         // back to one pane
  KovWidget* second_pane() const;      // the split pane of the current tab, or null
  void unlink();                       // leaves the_windows
  void make_wall_chart(KovMode* mode);
  void layout_views();                 // places the panes inside view_area
  static void make_icons();
  static Fl_Image* icon(const char* name);
  static void modif_callback(KovBuffer* widget, int modified);
  static void title_callback(KovBuffer* widget, const char* title);
  static KovEdit* owner_of(KovWidget* w);
  static KovEdit* editing_window(KovWidget* w);  // owner_of, when it is an editing window

  // --- server, state file and file history (src/app/server.cpp, state_file.cpp, file_history.cpp) ---
  void store_info();                   // the history record of every tab
  // Whether e is an editing window still open: after anything that may run
  // the event loop (a key prompt), a window in hand may have been closed.
  static bool is_open(const KovEdit* e);
  void release_requester();            // "goo" to a waiting client when no other window has it
  int cur_columns() const;             // columns and lines the window was made for
  int cur_lines() const;
  int frame_width() const;             // pixels beside the text, across and down
  int frame_height() const;
  // History records sorted by time (oldest first or newest first). Without
  // count they are printed to standard error and null is returned; with it
  // the caller gets count records and releases them with delete[].
  static struct FileInfo* show_file_info(bool oldest_first, int* count);
  static KovWidget* being_edited(const char* name);  // the tab showing that file, or null
  int cell_w = 8, cell_h = 16;         // character cell of the window's font
  int lines = 0, columns_wanted = 0;   // size asked for, in cells
};

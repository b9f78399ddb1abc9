#pragma once
// Variables set by global options, and facts probed at start-up, whose
// classes do not hold them yet. Each keeps the name it will have there:
// KovWidgetVars::x is to become KovWidget::x, KovEditVars::x KovEdit::x.

struct KovWidgetVars {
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
};

struct KovEditVars {
  // facts probed at start-up, read as built-in variables
  static char hostname[128];
  static bool alt_display;           // switch -alt-display
  static int screen_res[8];          // dots per inch of the first screens
  static int screen_num;             // screen in use
  static int n_screens;
  static int scr_w, scr_h;           // size of the screen in use, pixels

  static bool always_show_tab;       // the tab bar even with one tab
  static bool nw_warp_pointer, nw_near_pointer;  // placing windows opened by a client
  static bool aes_crypt;             // encipher with AES-256, else the rotor cipher
  static bool save_search_pattern;   // the last pattern is the next search's default
  static int help_font_size;
  static int def_ncol, def_nlin, alt_ncol, alt_nlin;  // window sizes in cells
  static int wm_x_offset, wm_y_offset, adjust_offset, info_delay;
  static bool show_launch_icon;
  static char* launch_icon_geometry; // WxH+X+Y
  static char* dir_umask;            // "dir(umask):..." list
  static char* info_path;            // "dir(days):..." list
};

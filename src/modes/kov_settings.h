#pragma once
// What the configuration sets and reads beside the modes: the options of the
// windows, the facts probed at start-up and the mode registry. The editing
// window derives from it, so the options keep their names (KovSettings::def_nlin),
// while the configuration language sets them without knowing any window.
struct KovMode;

class KovSettings {
 public:
  // options of the windows (set by the configuration)
  static unsigned gui_background;           // frame of the window holding the focus
  static unsigned inactive_gui_background;  // frame while the window lacks focus
  static unsigned active_tab_colour;        // background of the active tab
  static bool follow_mouse;                 // the point follows the pointer...
  static int follow_mouse_modifiers;        // ...while these modifiers are held
  static int drag_tab_modifiers;            // with button 1: drag a tab to another window
  static unsigned gui_foreground;           // text of buttons, tabs, labels
  static unsigned yes_no_colour;            // question text of yes/no prompts
  static int gui_font_size;                 // tab labels, status bar and prompt label
  static int def_ncol, def_nlin;            // options num_columns, num_lines
  static int alt_ncol, alt_nlin;            // alternate window size
  static int wm_x_offset, wm_y_offset;      // window-manager decoration offsets
  static bool always_show_tab;              // the tab bar shows a single tab too
  static bool warp_pointer_option;          // option warp_pointer
  static bool no_orvnrc;                    // switch -no-orvnrc
  static const char* version_text;          // the status bar's version label
  static int scr_w, scr_h;                  // size of the screen in use

  // --- mode registry (src/modes/mode_registry.cpp) ---
  static KovMode* the_modes[64];       // slot 0: "Fundamental", then the defined modes
  static int n_modes;
  static bool add_mode(KovMode* mode); // false when refused (registry full)
  static KovMode* name2mode(const char* name);  // null when no mode has that name
  static KovMode* next_mode(KovMode* mode);     // the next slot, cyclically

  // options and start-up facts read by the configuration
  // facts probed at start-up, read as built-in variables
  static char hostname[128];
  static bool alt_display;           // switch -alt-display
  static int screen_res[8];          // dots per inch of the first screens
  static int screen_num;             // screen in use
  static int n_screens;

  static bool nw_near_pointer;       // a window opened by a client comes up near the pointer
  static bool aes_crypt;             // encipher with AES-256, else the rotor cipher
  static bool save_search_pattern;   // the last pattern is the next search's default
  static int help_font_size;
  static int adjust_offset, info_delay;
  static bool show_launch_icon;
  static char* launch_icon_geometry; // WxH+X+Y
  static char* dir_umask;            // "dir(umask):..." list
  static char* info_path;            // "dir(days):..." list
};

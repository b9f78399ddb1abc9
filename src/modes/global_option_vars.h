#pragma once
// Variables set by global options and facts probed at start-up that do not
// yet live in their own classes (the editing window, the prompt line, the
// widget's start-up state). Each keeps the name it will have there.
#include <cstdint>

struct KovWidgetVars {
  // facts probed at start-up, read as built-in variables
  static const char* os_type;        // operating-system name
  static const char* user_name;      // $USER
  static const char* user_charset;   // character set derived from $LANG
  static const char* user_lang;      // two-letter language from $LANG
  static char kbd_layout[128];       // X keyboard layout name
  static bool user_admin;            // effective user id is 0

  // colours (0xRRGGBB00; underline colours keep width << 4 | style in the low byte)
  static uint32_t default_highlight_colour, default_highlight_border_colour;
  static uint32_t default_background_colour, default_foreground_colour;
  static uint32_t mono_background_colour, mono_foreground_colour;
  static uint32_t long_line_colour;  // 0xFFFFFFFF: unset
  static uint32_t default_fold_mark_colour, default_dummy_mark_colour;
  static uint32_t accented_colour, alt_lang_colour, misspell_colour, mult_spell_colour;
  static uint32_t lift_background, lift_colour, lift_motion_colour, active_lift_colour;
  static uint32_t default_selection_colour, default_selection_border_colour;
  static uint32_t mono_selection_colour, mono_selection_border_colour;

  static int lift_width;
  static bool lift_always_visible, use_native_fsel, case_sensitive, highlight_all_found;
  static bool alias_prefix, pdf_frame, pdf_page_number;
  static int pdf_font_size, pdf_hmargin, pdf_vmargin;
  static char* pdf_viewer_cmd;
  static bool scroll_full_screen, accented_variants_only, strict_accent_check;
  static bool multiple_edit, select_do_copy, auto_update, auto_commit;
  static char* master_host;
  static char* scp_cmd;
  static int default_font_size, default_monoline_font_size;
  static int click_interval, checkpoint_interval, shape_timeout;
  static int wheel_normal, wheel_accel;
  static int pop_emoji, pop_symbol;  // pop-up keys: modifier bits | key symbol
};

struct KovEditVars {
  // facts probed at start-up, read as built-in variables
  static char hostname[128];
  static bool alt_display;           // switch -alt-display
  static int screen_res[8];          // dots per inch of the first screens
  static int screen_num;             // screen in use
  static int n_screens;
  static int scr_w, scr_h;           // size of the screen in use, pixels

  static uint32_t gui_background, gui_foreground, inactive_gui_background;
  static uint32_t yes_no_colour, active_tab_colour;
  static bool fsel_case_sensitive, always_show_tab, follow_mouse;
  static int follow_mouse_modifiers, drag_tab_modifiers;  // FLTK event-state masks
  static bool nw_warp_pointer, nw_near_pointer, aes_crypt, save_search_pattern;
  static int help_font_size, gui_font_size;
  static int def_ncol, def_nlin, alt_ncol, alt_nlin;
  static int wm_x_offset, wm_y_offset, adjust_offset, info_delay;
  static bool show_launch_icon;
  static char* launch_icon_geometry;
  static char* dir_umask;            // "dir(umask):..." list
  static char* info_path;            // "dir(days):..." list
};

struct QueryVars {
  static uint32_t fsel_text_colours[5];  // completion list: 1 exec, 2 dir, 3 file, 4 other
  static int list_font_size;
};

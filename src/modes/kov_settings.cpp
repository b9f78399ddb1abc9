// Initial values of the window options, before any configuration is read.
#include "modes/kov_settings.h"

// These values hold only until the configuration runs, and the configuration may assign any of
// them before a window reads it.
unsigned KovSettings::gui_background = 0xAA976D00;
unsigned KovSettings::inactive_gui_background = 0xDBE8F300;
unsigned KovSettings::active_tab_colour = 0xF0F0A000;
bool KovSettings::follow_mouse = false;
int KovSettings::follow_mouse_modifiers = 0;
// drag_tab_modifiers is the only modifier option that starts non-zero, so dragging a tab with
// button 1 needs that modifier from the start, while follow_mouse is off and needs no modifier.
int KovSettings::drag_tab_modifiers = 0x400000;
unsigned KovSettings::gui_foreground = 0xFFFFFF00;
unsigned KovSettings::yes_no_colour = 0xFFFF0000;
int KovSettings::gui_font_size = 14;
int KovSettings::def_ncol = 90, KovSettings::def_nlin = 38;
int KovSettings::alt_ncol = 80, KovSettings::alt_nlin = 24;
// Both offsets start at zero, so window positions go uncorrected until the configuration gives
// decoration offsets.
int KovSettings::wm_x_offset = 0, KovSettings::wm_y_offset = 0;
bool KovSettings::always_show_tab = false;
bool KovSettings::warp_pointer_option = true;
bool KovSettings::no_orvnrc = false;
const char* KovSettings::version_text = "Orvane V.2505.31";
int KovSettings::scr_w = 1280, KovSettings::scr_h = 1024;

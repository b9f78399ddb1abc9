// Initial values of the window options, before any configuration is read.
#include "app/kov_edit.h"

unsigned KovEdit::gui_background = 0xAA976D00;
unsigned KovEdit::inactive_gui_background = 0xDBE8F300;
unsigned KovEdit::active_tab_colour = 0xF0F0A000;
bool KovEdit::follow_mouse = false;
int KovEdit::follow_mouse_modifiers = 0;
int KovEdit::drag_tab_modifiers = 0x400000;
unsigned KovEdit::gui_foreground = 0xFFFFFF00;
unsigned KovEdit::yes_no_colour = 0xFFFF0000;
int KovEdit::gui_font_size = 14;

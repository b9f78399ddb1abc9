#pragma once
// An editing window. For now only the process-wide options the editor widget
// reads; the window itself is built on top of them.

struct KovMode;

class KovEdit {
 public:
  static unsigned gui_background;           // frame of the window holding the focus
  static unsigned inactive_gui_background;  // frame while the window lacks focus
  static unsigned active_tab_colour;        // background of the active tab
  static bool follow_mouse;                 // the point follows the pointer...
  static int follow_mouse_modifiers;        // ...while these modifiers are held
  static int drag_tab_modifiers;            // with button 1: drag a tab to another window
  static unsigned gui_foreground;           // text of buttons, tabs, labels
  static unsigned yes_no_colour;            // question text of yes/no prompts
  static int gui_font_size;                 // tab labels, status bar and prompt label

  // --- mode registry (src/modes/mode_registry.cpp) ---
  static KovMode* the_modes[64];            // slot 0: "Fundamental", then the defined modes
  static int n_modes;
  static bool add_mode(KovMode* mode);      // false when refused (registry full)
  static KovMode* name2mode(const char* name);  // null when no mode has that name
  static KovMode* next_mode(KovMode* mode); // the next slot, cyclically
};

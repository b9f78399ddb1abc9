#pragma once
// The editor widget: one editing view, owning its text store (KovBuffer).
// Member functions are defined in the folder of the subsystem that owns them;
// the groups below follow the same split.
#include <FL/Fl_Widget.H>

#include "core/kov_buffer.h"

class KovWidget : public Fl_Widget, public KovBuffer {
 public:
  // --- construction, fonts and columns (src/core/widget_*.cpp) ---

  // --- drawing (src/core/draw*.cpp) ---

  // --- keyboard and mouse input (src/core/input*.cpp) ---

  // --- files: loading, saving, character code (src/core/file_*.cpp) ---

  // --- command table and dispatcher (src/commands/command_table.cpp, dispatcher.cpp) ---

  // --- motion, mark and scrolling commands (src/commands/motion.cpp) ---

  // --- editing and insertion commands (src/commands/editing.cpp) ---

  // --- kill, copy, paste and undo commands (src/commands/kill.cpp) ---

  // --- file, window, help and external-program commands (src/commands/*.cpp) ---
};

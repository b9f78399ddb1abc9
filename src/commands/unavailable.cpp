// Commands whose code has not landed yet. Each keeps its row in the command
// table (name, keys and help are real) and fails with a clear message, so a
// binding, a macro or a user command that reaches one stops cleanly. A
// command leaves this file when its subsystem arrives.
#include "core/kov_widget.h"

bool KovWidget::not_yet_available(const char* name) {
  message("Not yet available: %s", name);
  return false;
}


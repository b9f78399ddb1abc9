#include <cstdio>

#include "modes/kov_mode.h"

// Blank, tab and newline, then the 25 punctuation characters of the built-ins.
static const char builtin_delimiters[] = " \t\n\\!\";:.,~}*()[]=+-|@$%&?<>";

static void init_builtin(KovMode& m, const char* name, bool line_numbers) {
  snprintf(m.name, sizeof m.name, "%s", name);
  m.delimiters = builtin_delimiters;
  m.display_line_number = line_numbers;
  m.tab_size = 4;
}

KovMode* builtin_mono_mode() {
  static KovMode* mode = nullptr;
  if (!mode) {
    mode = new KovMode;
    init_builtin(*mode, "MonoLine", true);
  }
  return mode;
}

KovMode* builtin_fundamental_mode() {
  static KovMode* mode = nullptr;
  if (!mode) {
    mode = new KovMode;
    init_builtin(*mode, "Fundamental", false);
  }
  return mode;
}

// The modes that exist before any configuration is read: "MonoLine" for
// single-line inputs and "Fundamental", the root of all others.
#include "core/kov_widget.h"
#include "modes/kov_mode.h"
#include "modes/kov_settings.h"

// The 25 punctuation characters of the built-ins (blank, tab and newline
// come first in every delimiter set).
static const char builtin_delimiters[] = "\\!\";:.,~}*()[]=+-|@$%&?<>";

static KovMode* make_builtin(const char* name) {
  KovMode* m = new KovMode(name, builtin_delimiters, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, 0, -1, 0, 0, nullptr, nullptr, 1, 4, 1);
  return m;
}

KovMode* builtin_mono_mode() {
  static KovMode* mode = nullptr;
  if (!mode) {
    mode = make_builtin("MonoLine");
    if (!KovWidget::mono_trans_table) KovWidget::init_command_table();
    mode->keymap = KovWidget::mono_trans_table;
  }
  return mode;
}

KovMode* builtin_fundamental_mode() {
  static KovMode* mode = nullptr;
  if (!mode) {
    mode = make_builtin("Fundamental");
    mode->colour[0] = 0xffeedd00;
    mode->colour[1] = 0x00ffff00;
    mode->display_line_number = 0;
  }
  return mode;
}

void init_builtin_modes() {
  builtin_mono_mode();
  KovMode* fundamental = builtin_fundamental_mode();
  if (KovSettings::n_modes == 0) KovSettings::add_mode(fundamental);
}

// The process-wide list of modes: "Fundamental" in slot 0, then every mode
// the configuration defines, in order of definition.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/kov_widget.h"
#include "modes/config_lexer.h"
#include "modes/kov_settings.h"
#include "modes/mode_info.h"

KovMode* KovSettings::the_modes[KovMode::MAX_MODES];
int KovSettings::n_modes = 0;

// Counter of the suffixes given to duplicate names.
static int duplicate_count = 0;
// Replaced "Fundamental" modes stay allocated: modes built before the
// replacement still point at them and at their keymaps.
static std::vector<KovMode*> replaced_modes;
// The default keymap before any "Fundamental" replaced it.
static KovMap* builtin_default_keymap = nullptr;

KovMode* KovSettings::name2mode(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < n_modes; i++)
    if (the_modes[i] && strcmp(the_modes[i]->name, name) == 0) return the_modes[i];
  return nullptr;
}

KovMode* KovSettings::next_mode(KovMode* mode) {
  if (n_modes == 0) return nullptr;
  for (int i = 0; i < n_modes; i++)
    if (the_modes[i] == mode) return the_modes[(i + 1) % n_modes];
  return the_modes[0];
}

bool mode_slot_available(const char* name) {
  init_builtin_modes();  // slot 0 is taken before the first definition
  return strcmp(name, "Fundamental") == 0 || KovSettings::n_modes < KovMode::MAX_MODES;
}

bool KovSettings::add_mode(KovMode* mode) {
  if (strcmp(mode->name, "Fundamental") == 0) {
    if (n_modes > 0 && the_modes[0] && the_modes[0] != builtin_fundamental_mode())
      replaced_modes.push_back(the_modes[0]);
    the_modes[0] = mode;
    if (n_modes == 0) n_modes = 1;
    KovWidget::fundamental_mode = mode;
    if (mode->keymap && mode->keymap != KovWidget::default_trans_table) {
      // The previous default stays: modes built before still use it.
      if (!builtin_default_keymap) builtin_default_keymap = KovWidget::default_trans_table;
      KovWidget::default_trans_table = mode->keymap;
    }
    return true;
  }
  if (n_modes >= KovMode::MAX_MODES) {
    syntax("Too much modes defined (max = %d)", KovMode::MAX_MODES);
    return false;
  }
  for (int i = 1; i < n_modes; i++) {
    if (strcmp(the_modes[i]->name, mode->name) != 0) continue;
    char renamed[sizeof mode->name];
    snprintf(renamed, sizeof renamed, "%.50s-%d", mode->name, ++duplicate_count);
    memcpy(mode->name, renamed, sizeof renamed);
    break;
  }
  if (n_modes == 0) n_modes = 1;  // slot 0 is kept for "Fundamental"
  the_modes[n_modes++] = mode;
  return true;
}

void finish_modes() {
  finish_mode_options();
  KovMode::check_comment_style(true);
  KovMode::trim_md_line_num();
  for (int i = 0; i < KovSettings::n_modes; i++) {
    KovMode* m = KovSettings::the_modes[i];
    if (!m) continue;
    for (int k = 0; k < MODE_STYLES; k++) m->submodes[k] = KovSettings::name2mode(m->submode_names[k]);
  }
}

void reset_modes() {
  KovMode* builtin = builtin_fundamental_mode();
  for (int i = 0; i < KovSettings::n_modes; i++) {
    if (KovSettings::the_modes[i] != builtin) delete KovSettings::the_modes[i];
    KovSettings::the_modes[i] = nullptr;
  }
  for (KovMode* m : replaced_modes)
    if (m != builtin) delete m;
  replaced_modes.clear();
  KovSettings::n_modes = 0;
  if (builtin_default_keymap) KovWidget::default_trans_table = builtin_default_keymap;
  builtin_default_keymap = nullptr;
  KovWidget::fundamental_mode = builtin;
  duplicate_count = 0;
  reset_mode_options();
}

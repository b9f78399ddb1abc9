// Which of the mode's two dictionaries comes first for a buffer: the one
// that leaves fewer of its words unknown.
#include <vector>

#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "modes/kov_mode.h"
#include "spelling/alias.h"

int KovWidget::infer_language_inner() {
  bool saved = alt_lang;
  alt_lang = false;
  Alias *first, *second;
  int first_count, second_count;
  KovMode* m = dict_mode();
  if (m) buffer2dict(false);
  if (!m || !word_list || !first_dictionaries(first, first_count, second, second_count)) {
    alt_lang = saved;
    spell_on = 0;
    return 0;
  }
  int main_wrong = static_cast<int>(check_word_list().size());
  words_checked = word_count;
  words_wrong = main_wrong;
  bool flag = false;
  if (m->dict_count[KovMode::DICT_ALT] > 0) {
    // The list just built holds the same words: only the order of the
    // dictionaries changes, so it is counted again without a second pass.
    alt_lang = true;
    words_wrong = static_cast<int>(check_word_list().size());
    flag = words_wrong < main_wrong;
  }
  alt_lang = flag;
  KovEdit* e = KovEdit::owner_of(this);
  if (e && e->kind == 1 && e->view == this) e->show_check_spelling();
  if (flag == saved) return 0;
  lang_changes++;
  return 1;
}

int KovWidget::infer_language() {
  if (!spell_on || lang_changes > 1) return 0;
  return infer_language_inner();
}

bool KovWidget::recheck_language(bool announce) {
  KovEdit* e = KovEdit::owner_of(this);
  KovMode* m = mode_in_force ? mode_in_force : mode;
  if (!e || e->kind != 1 || !m || !m->language_recheck || !spell_on || lang_changes > 1 || completion_pending)
    return false;
  if (!infer_language_inner()) return false;
  int lang = spell_language();
  if (announce && lang >= 0) message("Main language switched to %s", KovMode::lang_name[lang]);
  return true;
}

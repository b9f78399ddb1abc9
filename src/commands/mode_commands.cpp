// The commands that change a buffer's mode: select-mode asks for a mode by
// name, infer-mode chooses it again from the buffer's text.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "dialogs/query.h"
#include "modes/kov_mode.h"

// The mode named by an answer: the whole name, else the first name it
// begins, letter case aside; "Diff" is not offered. Null for none.
static KovMode* mode_by_answer(const char* answer) {
  size_t n = strlen(answer);
  for (int pass = 0; pass < 2; pass++)
    for (int i = 0; i < KovEdit::n_modes; i++) {
      const char* name = KovEdit::the_modes[i]->name;
      if (strcmp(name, "Diff") == 0) continue;
      if (pass == 0 ? strcasecmp(name, answer) == 0 : strncasecmp(name, answer, n) == 0)
        return KovEdit::the_modes[i];
    }
  return nullptr;
}

// After a mode change: the twin pane follows and the text is coloured
// again; with clear_underlines and spelling off, the old underlines go.
static void refresh_after_mode(KovWidget* w, bool clear_underlines) {
  if (KovWidget* t = dynamic_cast<KovWidget*>(w->twin)) t->set_mode(w->mode, false);
  w->mode->filter_buffer(w, w->text_start, w->style_start, w->text_end);
  if (clear_underlines && !w->spell_on)
    for (unsigned char* s = w->style_start; s < w->style_end; s++) *s &= 0x1F;
  w->redraw();
}

bool KovWidget::select_mode(int, void*) {
  KovEdit* e = KovEdit::owner_of(this);
  if (!e || e->kind != 1 || !e->query || KovEdit::n_modes == 0) return false;
  std::vector<std::string> names;
  for (int i = 0; i < KovEdit::n_modes; i++) {
    const char* name = KovEdit::the_modes[i]->name;
    names.push_back(strcmp(name, "Diff") == 0 ? "" : name);
  }
  std::vector<char*> items;
  for (std::string& s : names) items.push_back(&s[0]);
  items.push_back(nullptr);
  intptr_t r = e->query->show("Select Mode:", QUERY_ITEM, nullptr, nullptr, false, false, nullptr, items.data(),
                              false);
  const char* answer = reinterpret_cast<const char*>(r);
  if (!answer || !*answer) return false;
  KovMode* m = mode_by_answer(answer);
  set_mode(m ? m : KovEdit::the_modes[0], true);
  refresh_after_mode(this, false);
  return true;
}

bool KovWidget::infer_mode(int, void*) {
  if (length() <= 64) return false;
  set_mode(nullptr, file_name, true);
  refresh_after_mode(this, true);
  return true;
}

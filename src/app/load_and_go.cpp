// Opening a file in a window at a remembered place.
#include <cstring>

#include "app/kov_edit.h"
#include "app/startup.h"
#include "core/kov_widget.h"

bool load_and_go(KovWidget* view, const char* name, int64_t position, int vshift, bool as_tab) {
  KovEdit* e = KovEdit::owner_of(view);
  if (!e) return false;
  KovWidget* target = view;
  if (as_tab) {
    e->add_tab(e->plus_btn, nullptr);
    target = e->view;
  }
  target->push_undo_off();
  bool ok = target->KovBuffer::load_file(name) != 0;
  target->pop_undo_off();
  if (!ok) {
    // An unreadable file leaves an empty buffer under that name, so that a
    // save creates it.
    target->set_file_name(name);
    if (as_tab && target->length() == 0) {
      target->message("New file: %s", name);
    }
  }
  if (position > 0 && position <= target->length()) target->set_point(target->text_start + position);
  target->make_lines(false);
  if (vshift < target->line_count) target->top_line = vshift;
  e->set_title(target->short_name);
  if (TabBtn* t = e->tab_of(target)) {
    const char* b = target->file_name ? strrchr(target->file_name, '/') : nullptr;
    t->set_label(b ? b + 1 : target->file_name);
  }
  e->set_icons();
  e->set_modified(target->modified);
  target->redraw();
  return ok;
}

// Opening a file in a window at a remembered place, and turning a restored
// backup file back into the buffer it saves.
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <string>

#include "app/kov_edit.h"
#include "app/startup.h"
#include "core/kov_widget.h"

bool KovEdit::is_open(const KovEdit* e) {
  for (KovEdit* w = the_windows; w; w = w->next)
    if (w == e) return true;
  return false;
}

bool KovWidget::load_and_go(KovWidget* w, const char* name, int64_t position, int vshift,
                            bool as_tab) {
  KovEdit* e = KovEdit::owner_of(w);
  if (!e || !name) return false;
  // The command may edit its string argument: it gets a copy.
  std::string arg = name;
  w->push_undo_off();
  bool ok = as_tab ? w->read_file(0, &arg[0]) : w->load_file(0, &arg[0]);
  // Loading into w itself may close it (the file is shown in another
  // window); a new tab leaves w in place.
  bool w_closed = !as_tab && _goodbye_;
  _goodbye_ = false;  // no dispatcher runs here to read it
  if (w_closed || !KovEdit::is_open(e)) return false;
  w->pop_undo_off();
  if (!ok) return false;
  KovWidget* v = e->view;
  int64_t at = position < 0 ? 0 : position > v->length() ? v->length() : position;
  v->set_point(v->text_start + at);
  v->set_cur_line();
  v->make_lines(false);
  if (vshift >= 0 && vshift < v->line_count) v->top_line = vshift;
  v->redraw();
  return true;
}

void fix_name(KovEdit* e, const char* name, const char* original) {
  if (!e || !e->view || !name) return;
  const char* slash = strrchr(name, '/');
  const char* base = slash ? slash + 1 : name;
  if (strncmp(base, "._#", 3) != 0) return;
  KovWidget* v = e->view;
  // The copy stays until the buffer is saved or closed: a crash before
  // then still finds the edits there.
  v->backup_file = name;
  std::string label;
  // The file the copy saves, as the state file recorded it; older state
  // files name only copies beside their files, which tell it themselves.
  bool recorded = original && *original;
  if (recorded || !isdigit(static_cast<unsigned char>(base[3]))) {
    std::string real = recorded ? std::string(original) : std::string(name, base) + (base + 3);
    const char* real_base = real.c_str() + real.rfind('/') + 1;
    v->set_file_name(real.c_str());
    v->set_curdir(real.c_str());
    // The real file's own time: saving over it is not a change by another program.
    struct stat st;
    v->take_file_time(stat(real.c_str(), &st) == 0 ? &st : nullptr);
    e->set_title(v->short_name);
    label = std::string("*") + real_base;
  } else {
    v->set_file_name(nullptr);
    e->set_title(nullptr);
    label = "*Untitled";
  }
  v->modify_buffer(true);
  if (TabBtn* t = e->tab_of(v)) t->set_label(label.c_str());
}

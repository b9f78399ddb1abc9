// open-file: a file of the file history reopens where it was left, in the
// window's place and size of that time.
#include <cstring>
#include <string>
#include <vector>

#include "app/file_history.h"
#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "core/paths.h"
#include "dialogs/query.h"

// Needs an editing window with a query dialog and exactly one tab; the chosen history record is
// opened through load_and_go, and e->view is read again afterwards for the mark.
bool KovWidget::open_file(int, void*) {
  KovEdit* e = KovEdit::owner_of(this);
  if (!e || e->kind != 1 || !e->query) return false;
  int tabs = e->tab_count();
  if (tabs != 1) {
    message("more than one tab (%d)", tabs);
    return false;
  }
  int count = 0;
  // recs is owned here and freed with delete[] on every path below.
  FileInfo* recs = KovEdit::show_file_info(false, &count);
  if (count == 0) {
    delete[] recs;
    message("History empty");
    return false;
  }
  std::vector<std::string> names;
  for (int i = 0; i < count; i++) {
    // A null shortname falls back to the full path; the result is copied before it is freed.
    char* s = shortname(recs[i].path);
    names.push_back(s ? s : recs[i].path);
    delete[] s;
  }
  std::vector<char*> items;
  for (auto& n : names) items.push_back(&n[0]);
  items.push_back(nullptr);
  intptr_t r = e->query->show("History", QUERY_ITEM, nullptr, nullptr, true, false, nullptr,
                              items.data(), true);
  if (r < 0 || r >= count) {
    delete[] recs;
    return false;
  }
  // The record is copied out because recs is freed next.
  FileInfo rec = recs[r];
  delete[] recs;
  KovWidget* v = e->view;
  // A saved size of 1 to 999 columns and lines resizes by the difference: 80 saved columns against
  // 72 now, with 8-pixel blanks, widens the window by 64.
  if (rec.ncol > 0 && rec.nlin > 0 && rec.ncol < 1000 && rec.nlin < 1000) {
    int dw = (rec.ncol - e->cur_columns()) * v->blank_width();
    int dh = (rec.nlin - e->cur_lines()) * v->line_height;
    e->window->resize(rec.win_x, rec.win_y, e->window->w() + dw, e->window->h() + dh);
  } else {
    e->window->position(rec.win_x, rec.win_y);
  }
  if (!load_and_go(v, rec.path, rec.point, rec.vshift, false)) return false;
  KovWidget* now = e->view;
  // The mark is clamped to 0..length, so a shrunk file still gets it inside its text.
  int64_t m = rec.mark < 0 ? 0 : rec.mark > now->length() ? now->length() : rec.mark;
  now->mark[0] = now->text_start + m;
  return true;
}

// The diff window's commands: opening one, moving from difference to
// difference, copying a line across, aligning again, switching panes, and
// undo and redo over both panes.
#include <FL/Fl.H>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/kov_diff.h"
#include "core/kov_widget.h"

bool KovWidget::show_diff_window(int, void* arg) {
  if (!file_name) {
    message("The buffer has no file to compare");
    return false;
  }
  std::string left = file_name;
  std::string name = file_name_arg(arg, "Diff with File:", "Diff with File", false);
  if (name.empty()) return false;
  struct stat st;
  if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    message("%s: no such file...", name.c_str());
    return false;
  }
  new KovDiff(left.c_str(), name.c_str(), 140, 45);
  return true;
}

// The diff window of a pane; elsewhere the command refuses.
static KovDiff* diff_window(KovWidget* w) {
  KovDiff* d = KovDiff::of(w);
  if (!d) w->message("Not in a diff window");
  return d;
}

// A row differs when either pane marks it (filler, changed, one side only,
// similar).
static bool row_differs(KovDiff* d, int i) {
  for (KovWidget* p : {d->left, d->right}) {
    if (i >= p->line_count) return true;
    unsigned char* at = p->lines[i];
    if (p->style_start[at - p->text_start] != 0) return true;
  }
  return false;
}

static int rows_of(KovDiff* d) {
  d->left->make_lines(false);
  d->right->make_lines(false);
  return std::max(d->left->line_count, d->right->line_count);
}

static void show_row(KovDiff* d, int row) {
  for (KovWidget* p : {d->left, d->right}) {
    int r = std::min(row, p->line_count - 1);
    p->set_point(p->lines[r]);
    p->goal_reset = 1;
    p->follow_point = true;
    p->redraw();
  }
}

static int point_row(KovWidget* w) {
  w->make_lines(false);
  int r = w->line_bsearch(w->point, 0, w->line_count);
  return r < 0 ? w->line_count - 1 : r;
}

bool KovWidget::next_diff(int, void*) {
  KovDiff* d = diff_window(this);
  if (!d) return false;
  int n = rows_of(d), i = point_row(this);
  while (i < n && row_differs(d, i)) i++;  // out of the current difference
  while (i < n && !row_differs(d, i)) i++;
  if (i >= n) {
    message("No next difference");
    return false;
  }
  show_row(d, i);
  int j = i;
  while (j < n && row_differs(d, j)) j++;
  while (j < n && !row_differs(d, j)) j++;
  if (j >= n) message("Last difference");
  return true;
}

bool KovWidget::prev_diff(int, void*) {
  KovDiff* d = diff_window(this);
  if (!d) return false;
  rows_of(d);
  int i = point_row(this);
  while (i > 0 && row_differs(d, i) && row_differs(d, i - 1)) i--;  // start of the current one
  int j = i - 1;
  while (j >= 0 && !row_differs(d, j)) j--;
  if (j < 0) {
    message("No previous difference");
    return false;
  }
  while (j > 0 && row_differs(d, j - 1)) j--;
  show_row(d, j);
  int k = j - 1;
  while (k >= 0 && !row_differs(d, k)) k--;
  if (k < 0) message("First difference");
  return true;
}

// The bytes of a line and whether it has a newline.
struct LineSpan {
  unsigned char* start;
  unsigned char* end;   // its newline, or the text end
  bool has_newline;
};

static LineSpan line_span(KovWidget* p, int row) {
  unsigned char* s = p->lines[row];
  unsigned char* e = s;
  while (e < p->text_end && *e != '\n') e++;
  return {s, e, e < p->text_end};
}

bool KovWidget::apply_line_change(int, void*) {
  KovDiff* d = diff_window(this);
  if (!d) return false;
  KovWidget* o = d->other(this);
  if (o->read_only) return false;
  int row = point_row(this);
  o->make_lines(false);
  if (row >= o->line_count) return false;
  LineSpan mine = line_span(this, row), theirs = line_span(o, row);
  bool filler = mine.has_newline && mine.start == mine.end &&
                style_start[mine.end - text_start] == FILLER_LINE;
  // The other pane's line becomes this one: its text, or a filler line when
  // this side has none. One deletion and one insertion, both undoable.
  std::string text(reinterpret_cast<char*>(mine.start), size_t(mine.end - mine.start));
  if (mine.has_newline) text += '\n';
  std::string styles(text.size(), '\0');
  if (filler) styles[0] = static_cast<char>(FILLER_LINE);
  // Unless this line is a filler, it loses its kind too (the two lines now
  // agree): that is an edit of this pane as well, in the same undo group, so
  // that undo gives both lines back their text and kinds. Odd group numbers
  // make diff-undo and diff-redo take both panes together.
  const bool both = !filler && !read_only;
  group_bit = o->group_bit = both ? 1 : 0;
  int64_t at = theirs.start - o->text_start;
  int64_t old_len = (theirs.end - theirs.start) + (theirs.has_newline ? 1 : 0);
  o->open_undo_group();
  o->set_point(theirs.start);
  bool ok = old_len == 0 || o->KovBuffer::delete_char(static_cast<int>(old_len));
  if (ok)
    o->insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()),
                     reinterpret_cast<const unsigned char*>(styles.data()));
  o->set_point(o->text_start + at);
  if (ok && both) {
    int64_t here = mine.start - text_start;
    std::string plain(text.size(), '\0');
    open_undo_group();
    set_point(mine.start);
    if (!text.empty() && KovBuffer::delete_char(static_cast<int>(text.size())))
      insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()),
                    reinterpret_cast<const unsigned char*>(plain.data()));
    set_point(text_start + here);
  }
  group_bit = o->group_bit = 0;
  if (!ok) return false;
  o->make_lines(true);
  make_lines(true);
  o->redraw();
  redraw();
  return true;
}

bool KovWidget::make_diff(int, void*) {
  KovDiff* d = diff_window(this);
  if (!d) return false;
  d->left->clear_diff();
  d->right->clear_diff();
  d->left->diff(d->right);
  if (this != d->left) message("%s", d->left->last_message.c_str());
  return true;
}

bool KovWidget::focus_other_pane(int, void*) {
  KovDiff* d = diff_window(this);
  if (!d) return false;
  KovWidget* to = d->other(this);
  to->take_focus();
  d->focus_view = to;
  return true;
}

// The panes share one sequence of group numbers: the most recent group is
// the one with the larger number, and an odd number marks a group that
// changed both panes.
bool KovWidget::diff_undo(int, void*) {
  KovDiff* d = diff_window(this);
  if (!d) return false;
  uint32_t nl = d->left->get_undo_block_num(true), nr = d->right->get_undo_block_num(true);
  if (nl == 0 && nr == 0) {
    message("Bottom of Undo Stack");
    return false;
  }
  KovWidget* first = nl > nr ? d->left : d->right;
  uint32_t num = std::max(nl, nr);
  bool any = false;
  if (!first->read_only) any = first->undo_redo(1, false);
  KovWidget* second = d->other(first);
  if ((num & 1) && !second->read_only) any = second->undo_redo(1, false) || any;
  return any;
}

bool KovWidget::diff_redo(int count, void*) {
  KovDiff* d = diff_window(this);
  if (!d) return false;
  bool any = false;
  for (int i = 0; i < std::max(1, count); i++) {
    // 0: nothing left to redo in that pane.
    uint32_t nl = d->left->get_undo_block_num(false), nr = d->right->get_undo_block_num(false);
    if (nl == 0 && nr == 0) {
      if (!any) message("Top of Undo Stack");
      break;
    }
    KovWidget* first = nr == 0 || (nl != 0 && nl < nr) ? d->left : d->right;
    uint32_t num = first == d->left ? nl : nr;
    bool did = !first->read_only && first->undo_redo(1, true);
    KovWidget* second = d->other(first);
    if ((num & 1) && !second->read_only) did = second->undo_redo(1, true) || did;
    if (!did) break;
    any = true;
  }
  return any;
}

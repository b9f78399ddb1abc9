// Soft folding of long lines: a blank where a row must end becomes a newline
// whose style byte is 2. Everything leaving the editor (saving, copying, the
// undo and kill records) turns it back into a blank; only the rows that reach
// the visible page are refolded, at every draw.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "core/kov_widget.h"

static bool soft(const KovBuffer* b, const unsigned char* p) {
  return *p == '\n' && b->style_start[p - b->text_start] == SOFT_BREAK;
}

// A logical line starts after a newline that is not a soft break.
static unsigned char* logical_start(KovBuffer* b, unsigned char* p) {
  while (p > b->text_start && !(p[-1] == '\n' && !soft(b, p - 1))) p--;
  return p;
}

int KovWidget::line_number_width() {
  set_fl_font(0);
  return static_cast<int>(string_width("1234", 4));
}

// Measured here rather than taken from the last draw: the draw folds before
// it lays out the gutter, and a toggle of the line numbers must fold the
// first draw after it as every later one.
int KovWidget::own_fold_width() {
  return w() - 4 - (line_numbers ? line_number_width() + 14 : 4) - (lift_always_visible ? lift_width : 0);
}

// The soft breaks are in the text that both panes show: it folds for the
// narrower of them, or each pane would fold it again for itself after the
// other, for ever.
int KovWidget::fold_width() {
  int w0 = own_fold_width();
  if (twin && twin->folded && twin->visible_lines > 0)
    w0 = std::min(w0, static_cast<KovWidget*>(twin)->own_fold_width());
  return std::max(w0, 60);
}

// A logical line longer than this is folded only where it is shown: the
// rows of the page and those around the point. Folding the whole of a line
// of megabytes at every draw would cost a walk over all of it at each key.
constexpr int64_t FOLD_FAR = 256 << 10;

int KovWidget::fold_line(int width) {
  unsigned char* p = point;
  if (*p == '\n' && !soft(this, p) && (p == text_start || (p[-1] == '\n' && !soft(this, p - 1))))
    return 1;
  return fold_rows(logical_start(this, p), width, INT_MAX);
}

int KovWidget::fold_rows(unsigned char* from, int width, int max_rows, const unsigned char* stop_after) {
  unsigned char* p = from;
  bool changed = false;
  unsigned char* row = p;   // the first byte of the current row: never a break
  unsigned char* cand = nullptr;
  const char* comment = line_comment_pattern();
  double x = 0;
  int rows = 1;
  int rows_before_stop = stop_after && from > stop_after ? 0 : -1;  // rows when stop_after was passed
  // Far into a long line, the rows past those asked for wait until shown.
  auto enough = [&]() {
    if (!stop_after) return rows > max_rows && p - from > FOLD_FAR;
    if (rows_before_stop < 0 && p > stop_after) rows_before_stop = rows - 1;
    return rows_before_stop >= 0 && rows - rows_before_stop > max_rows;
  };
  // A break taken out on the way and put back at the same blank is no
  // change: refolding a line as it was folded changes no row. Several old
  // breaks may be taken out before the first is put back (a run of blanks
  // holding breaks), so all of them wait, in order, for their blank; a
  // change missed here is one a refold would report for ever, and each
  // pane's report makes the other refold.
  std::vector<unsigned char*> undone;
  size_t undone_next = 0;  // the first of them not put back or passed
  auto break_at = [&](unsigned char* c) {
    *c = '\n';
    style_start[c - text_start] = SOFT_BREAK;
    rows++;
    while (undone_next < undone.size() && undone[undone_next] < c) undone_next++, changed = true;
    if (undone_next < undone.size() && undone[undone_next] == c)
      undone_next++;
    else
      changed = true;
    if (undone_next == undone.size()) undone.clear(), undone_next = 0;  // a long line keeps no list
    soft_breaks_changed(c, 1);
    unsigned char* next = c + 1;
    if (next < text_end && soft(this, next)) {  // never two breaks in a row
      *next = ' ';
      style_start[next - text_start] = 0;
      changed = true;
      soft_breaks_changed(next, -1);
    }
    x = 0;
    cand = nullptr;
    row = next;
    return next;
  };
  while (p < text_end) {
    // The width is looked at before every byte, the line's end included: a
    // last row as wide as the width is broken like any other.
    if (x >= width && cand) {
      p = break_at(cand);
      if (enough()) break;
      continue;
    }
    if (*p == '\n' && !soft(this, p)) break;
    // A row that cannot break (no blank) is not walked to its end.
    if (!cand && x >= width && p - row > FOLD_FAR) break;
    if (*p == '\n') {  // an old soft break inside the logical line
      if (x < width || !cand) {
        *p = ' ';
        style_start[p - text_start] = p > text_start ? style_start[p - 1 - text_start] : 0;
        undone.push_back(p);
        soft_breaks_changed(p, -1);
      } else {
        p = break_at(cand);
        if (enough()) break;
        continue;
      }
    }
    if (*p == ' ' && p != row) {
      // A run of blanks breaks at its first blank; a line comment does not
      // start a row when an earlier break is possible.
      bool run = p > text_start && p[-1] == ' ' && cand;
      bool before_comment = cand && comment && pattern_at(comment, p + 1) > 0;
      if (!run && !before_comment) cand = p;
    }
    int bytes = 1;
    x += measure_char(p, x, bytes);
    p += bytes;
  }
  if (undone_next < undone.size()) changed = true;  // breaks taken out for good
  point = p < text_end ? p : text_end;
  style_point = style_start + (point - text_start);
  // Only this line's rows change in the index: no pass over the whole text.
  if (changed) {
    rows_refolds++;
    rows_refolded(from, point);
  }
  return rows;
}

// Bumped by every folding of a page, in any pane (panes share the text).
static unsigned fold_passes = 0;

KovWidget::FoldStamp KovWidget::fold_stamp() {
  return FoldStamp{fold_passes, edit_count, twin ? twin->edit_count : -1, top_line, visible_lines, fold_width(),
                   length(), point - text_start};
}

void KovWidget::fold_page_for_draw() {
  bool done = fold_handoff.valid && fold_handoff == fold_stamp();
  fold_handoff.valid = false;
  if (!done) fold_page();
}

void KovWidget::fold_page() {
  if (monoline || !folded) return;
  fold_passes++;
  int64_t keep = point - text_start;
  make_lines(false);
  int t = std::max(0, std::min(top_line, line_count - 1));
  // The logical line's first row, from the index; far up a long line, the
  // page's own first row.
  int first = t;
  while (first > 0 && style_start[lines[first] - 1 - text_start] == SOFT_BREAK && lines[t] - lines[first] <= FOLD_FAR)
    first--;
  // The page starts far into a long line: its rows are folded, not the
  // stretch below them.
  bool far = first > 0 && style_start[lines[first] - 1 - text_start] == SOFT_BREAK;
  if (far) first = t;
  unsigned char* start = lines[first];
  // The page's rows and the one below them, partly shown.
  int wanted = visible_lines + 1 + top_line - first;
  int width = fold_width();
  point = start;
  int rows = 0;
  while (rows < wanted && point < text_end) {
    bool empty = *point == '\n' && !soft(this, point) &&
                 (point == text_start || (point[-1] == '\n' && !soft(this, point - 1)));
    rows += empty ? 1 : fold_rows(point, width, wanted - rows, far && rows == 0 ? point : nullptr);
    if (point >= text_end || !(*point == '\n' && !soft(this, point))) break;  // the end, or stopped in a line
    point++;  // over the newline that ends the logical line
  }
  point = text_start + keep;
  style_point = style_start + keep;
  make_lines(false);
  set_cur_line();
  // The point's row, when it is a long stretch not yet folded off the page:
  // its rows start near the point, at a blank a little before it.
  int pl = std::max(cur_line, 0);
  if ((pl < top_line || pl >= top_line + visible_lines) && lines[pl + 1] - lines[pl] > FOLD_FAR) {
    unsigned char* from = lines[pl];
    if (point - from > FOLD_FAR) {
      unsigned char* q = point - FOLD_FAR / 16;
      unsigned char* b = static_cast<unsigned char*>(memchr(q, ' ', point - q));
      if (b && b > from) {
        *b = '\n';
        style_start[b - text_start] = SOFT_BREAK;
        soft_breaks_changed(b, 1);
        rows_refolds++;
        rows_refolded(b, b + 1);
        from = b + 1;
      }
    }
    fold_rows(from, width, 2 * visible_lines, text_start + keep);
    point = text_start + keep;
    style_point = style_start + keep;
    make_lines(false);
    set_cur_line();
  }
  if (get_column(lines[std::max(cur_line, 0)], point) < width) hscroll = 0;
}

// The draw lays out a page: it folds its rows and moves it to show the
// point. Commands read that layout (a row motion, a line's start and end, a
// page motion from the top row), so before a command both panes are laid
// out as the draw after the last key lays them out, whether that draw came
// yet or not: keys typed faster than the draws, and a replay, which draws
// nothing between its steps, meet the rows and pages that typing the keys
// one by one met.
void KovWidget::lay_out_for_command() {
  if (monoline) return;
  // In the order the window draws them.
  KovWidget* other = static_cast<KovWidget*>(twin);
  KovWidget* panes[2] = {made_as_twin ? other : this, made_as_twin ? this : other};
  for (KovWidget* w : panes)
    if (w) w->lay_out_page();
}

void KovWidget::lay_out_page() {
  if (monoline) return;
  // The page as the last draw laid it out, when nothing moved or changed it
  // since and no repaint is asked (a recolouring asks one), needs no second
  // folding. Only the draw leaves that mark, and the first command after it
  // takes it: a command may take soft breaks out without an edit (a
  // paragraph flattened), which the stamp would miss.
  bool as_drawn = drawn_layout.valid && !damage() && drawn_layout == fold_stamp();
  drawn_layout.valid = false;
  if (!as_drawn) settle_page(page_rows());
}

// Commands that refill text work on the text itself, in which a soft
// break is a blank: one that meets a soft break makes it a blank again.
void KovWidget::unfold_at(unsigned char* p) {
  if (p < text_start || p >= text_end || *p != '\n' || style_start[p - text_start] != SOFT_BREAK) return;
  *p = ' ';
  style_start[p - text_start] = 0;
  soft_breaks_changed(p, -1);
  rows_refolded(p, p + 1);
}

void KovWidget::unfold_buffer() {
  // Both views keep the text at their top: its row is counted again.
  make_lines(false);
  KovBuffer* views[2] = {this, twin};
  int64_t tops[2] = {-1, -1};
  for (int v = 0; v < 2; v++)
    if (views[v] && views[v]->lines == lines && line_count > 0)
      tops[v] = lines[std::max(0, std::min(views[v]->top_line, line_count - 1))] - text_start;
  bool any = false;
  for (unsigned char* p = text_start; p < text_end; p++)
    if (soft(this, p)) {
      *p = ' ';
      style_start[p - text_start] = 0;
      any = true;
    }
  if (!any) return;
  note_change(0, 0);
  lines_dirty = 1;
  make_lines(false);
  set_cur_line();
  for (int v = 0; v < 2; v++)
    if (tops[v] >= 0) {
      // A top row that began after a soft break is inside a line now.
      int t = line_bsearch(text_start + tops[v], 0, line_count);
      views[v]->top_line = t < 0 ? 0 : t;
    }
  redraw();
  if (twin) {
    twin->lines_dirty = 0;
    twin->line_count = line_count;
    twin->set_cur_line();
    twin->redraw_view();
  }
}

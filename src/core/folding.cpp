// Soft folding of long lines: a blank where a row must end becomes a newline
// whose style byte is 2. Everything leaving the editor (saving, copying, the
// undo and kill records) turns it back into a blank; only the rows that reach
// the visible page are refolded, at every draw.
#include <algorithm>

#include "core/kov_widget.h"

static bool soft(const KovBuffer* b, const unsigned char* p) {
  return *p == '\n' && b->style_start[p - b->text_start] == SOFT_BREAK;
}

// A logical line starts after a newline that is not a soft break.
static unsigned char* logical_start(KovBuffer* b, unsigned char* p) {
  while (p > b->text_start && !(p[-1] == '\n' && !soft(b, p - 1))) p--;
  return p;
}

int KovWidget::fold_width() {
  int w0 = w() - 4 - (line_numbers ? gutter_width + 14 : 4) - (lift_always_visible ? lift_width : 0);
  return std::max(w0, 60);
}

int KovWidget::fold_line(int width) {
  unsigned char* p = point;
  if (*p == '\n' && !soft(this, p) && (p == text_start || (p[-1] == '\n' && !soft(this, p - 1))))
    return 1;
  p = logical_start(this, p);
  unsigned char* from = p;
  bool changed = false;
  unsigned char* row = p;   // the first byte of the current row: never a break
  unsigned char* cand = nullptr;
  const char* comment = line_comment_pattern();
  double x = 0;
  int rows = 1;
  auto break_at = [&](unsigned char* c) {
    *c = '\n';
    style_start[c - text_start] = SOFT_BREAK;
    rows++;
    changed = true;
    soft_breaks_changed(c, 1);
    unsigned char* next = c + 1;
    if (next < text_end && soft(this, next)) {  // never two breaks in a row
      *next = ' ';
      style_start[next - text_start] = 0;
      soft_breaks_changed(next, -1);
    }
    x = 0;
    cand = nullptr;
    row = next;
    return next;
  };
  while (p < text_end) {
    if (*p == '\n' && !soft(this, p)) break;
    if (x >= width && cand) {
      p = break_at(cand);
      continue;
    }
    if (*p == '\n') {  // an old soft break inside the logical line
      if (x < width || !cand) {
        *p = ' ';
        style_start[p - text_start] = p > text_start ? style_start[p - 1 - text_start] : 0;
        changed = true;
        soft_breaks_changed(p, -1);
      } else {
        p = break_at(cand);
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
  point = p < text_end ? p : text_end;
  style_point = style_start + (point - text_start);
  // Only this line's rows change in the index: no pass over the whole text.
  if (changed) rows_refolded(from, point);
  return rows;
}

void KovWidget::fold_page() {
  if (monoline || !folded) return;
  int64_t keep = point - text_start;
  make_lines(false);
  int t = std::max(0, std::min(top_line, line_count - 1));
  unsigned char* start = logical_start(this, lines[t]);
  int first = line_bsearch(start, 0, line_count);
  if (first < 0) first = t;
  int wanted = visible_lines + top_line - first;
  int width = fold_width();
  point = start;
  int rows = 0;
  while (rows < wanted && point < text_end) {
    rows += fold_line(width);
    if (point >= text_end) break;
    point++;  // over the newline that ends the logical line
  }
  point = text_start + keep;
  style_point = style_start + keep;
  make_lines(false);
  set_cur_line();
  if (get_column(lines[std::max(cur_line, 0)], point) < width) hscroll = 0;
}

void KovWidget::unfold_buffer() {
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
  redraw();
  if (twin) {
    twin->lines_dirty = 0;
    twin->line_count = line_count;
    twin->set_cur_line();
    twin->redraw_view();
  }
}

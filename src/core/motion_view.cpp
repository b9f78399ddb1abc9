// The motions that depend on the view: vertical motion at the goal column
// (a pixel column, measured with the widget's fonts), pages, the ends of the
// buffer and of the line (which also reset the horizontal scroll), and the
// indentation column, which counts in the view's tab width.
#include <algorithm>
#include <cstring>

#include "core/kov_widget.h"
#include "modes/kov_mode.h"

static unsigned char* physical_line_start(unsigned char* p, unsigned char* text_start) {
  while (p > text_start && p[-1] != '\n') p--;
  return p;
}

// The start of the point's line: from the index when it is clean, so that a
// point far into a long line costs no walk back over it.
static unsigned char* point_line_start(KovWidget* w) {
  if (!w->lines_dirty) {
    int l = w->line_bsearch(w->point, 0, w->line_count);
    if (l >= 0) return w->lines[l];
  }
  return physical_line_start(w->point, w->text_start);
}

// A vertical motion takes the goal column from the point where it starts,
// never from where a draw showed the cursor: a point moved after a draw
// (a search that fails goes back to where it began) or a replay, which draws
// nothing between its steps, would aim elsewhere than typed keys.
void KovWidget::refresh_goal_column() {
  if (!goal_reset) return;
  goal_col_px = get_column(point_line_start(this), point);
  goal_reset = 0;
}

bool KovWidget::move_to_goal(unsigned char* line) {
  if (line < text_start || line > text_end) return false;
  int goal = goal_col_px;
  int off = to_curcol(goal, line, style_start + (line - text_start), true);
  set_point(off <= text_end - line ? line + off : line);
  goal_col_px = goal;
  goal_reset = 0;
  return true;
}

int KovWidget::beginning_of_buffer() {
  set_point(text_start);
  cur_line = 0;
  goal_col_px = 0;
  goal_reset = 0;
  top_line = 0;
  hscroll = 0;
  return 1;
}

int KovWidget::end_of_buffer() {
  set_point(text_end);
  make_lines(false);
  cur_line = line_count - 1;
  goal_reset = 1;
  return 1;
}

int KovWidget::beginning_of_line() {
  set_point(point_line_start(this));
  goal_col_px = 0;
  goal_reset = 0;
  hscroll = 0;
  return 1;
}

int KovWidget::end_of_line() {
  if (!lines_dirty) {
    int l = line_bsearch(point, 0, line_count);
    if (l >= 0) {
      set_point(lines[l + 1] - 1);
      goal_reset = 1;
      return 1;
    }
  }
  unsigned char* p = static_cast<unsigned char*>(memchr(point, '\n', text_end - point));
  set_point(p ? p : text_end);
  goal_reset = 1;
  return 1;
}

int KovWidget::next_line(int n) {
  if (n < 1) return 0;
  unsigned char* p = point;
  int l = lines_dirty ? -1 : line_bsearch(point, 0, line_count);
  if (l >= 0) {
    // From the index: no scan to the end of a long line.
    if (l + int64_t(n) >= line_count) return 0;
    p = lines[l + n];
  } else {
    for (int i = 0; i < n; i++) {
      p = static_cast<unsigned char*>(memchr(p, '\n', text_end - p));
      if (!p) return 0;
      p++;
    }
  }
  refresh_goal_column();
  return move_to_goal(p);
}

int KovWidget::prev_line(int n) {
  if (n < 1) return 0;
  unsigned char* line;
  int l = lines_dirty ? -1 : line_bsearch(point, 0, line_count);
  if (l >= 0) {
    if (l < n) return 0;
    line = lines[l - n];
  } else {
    line = physical_line_start(point, text_start);
    for (int i = 0; i < n; i++) {
      if (line <= text_start) return 0;
      line = physical_line_start(line - 1, text_start);
    }
  }
  refresh_goal_column();
  return move_to_goal(line);
}

// One page is the visible rows less one, so that a line of context stays.
static int64_t page_step(int n, int visible) { return int64_t(n) * std::max(1, visible - 1); }

int KovWidget::next_page(int n) {
  if (n < 1) return 0;
  make_lines(false);
  int64_t step = page_step(n, visible_lines);
  int lines_in = line_count;
  if (top_line + step >= lines_in - 1) return 0;
  int cl = point_line();
  if (cl + step >= lines_in) step = lines_in - cl - 1;
  top_line += static_cast<int>(step);
  if (step <= 0) return 1;
  refresh_goal_column();
  return move_to_goal(lines[cl + step]);
}

int KovWidget::prev_page(int n) {
  if (n < 1 || top_line <= 0) return 0;
  make_lines(false);
  int64_t step = std::min<int64_t>(page_step(n, visible_lines), top_line);
  top_line -= static_cast<int>(step);
  int cl = point_line();
  if (cl - step < 0) return 0;
  refresh_goal_column();
  return move_to_goal(lines[cl - step]);
}

// Keywords that indent the line after them when no brace is open on theirs.
static bool opens_statement(const unsigned char* p, const unsigned char* end) {
  static const char* const starts[] = {"if (", "else", "while (", "case ", "default:", "for ("};
  for (const char* s : starts) {
    size_t n = strlen(s);
    if (static_cast<size_t>(end - p) >= n && memcmp(p, s, n) == 0) return true;
  }
  return end - p >= 3 && p[0] == 'd' && p[1] == 'o' && (p[2] == ' ' || p[2] == '\t' || p[2] == '\n');
}

int KovWidget::get_indent(bool smart, bool* use_tabs, unsigned char* pos) {
  if (!pos || pos < text_start || pos > text_end) pos = point;
  unsigned char* line = physical_line_start(pos, text_start);
  // Braces the line opens before pos and does not close again; a closing
  // brace with none open on the line belongs to an earlier line.
  int braces = 0;
  for (unsigned char* p = line; smart && p < pos; p++) {
    if (*p == '{') braces++;
    else if (*p == '}' && braces > 0) braces--;
  }
  int tab = std::max(1, tab_equiv);
  int col = 0;
  bool tab_seen = false;
  unsigned char* p = line;
  for (; p < text_end && (*p == ' ' || *p == '\t'); p++) {
    if (*p == ' ') {
      col++;
    } else {
      col = (col / tab + 1) * tab;
      tab_seen = true;
    }
  }
  bool mode_tabs = mode && mode->indent_with_tabs;
  if (col == 0) tab_seen = mode_tabs;
  if (smart) {
    col += tab * braces;
    if (braces == 0 && opens_statement(p, text_end + 1)) col += tab;
  }
  if (use_tabs) *use_tabs = mode_tabs && tab_seen;
  return col;
}

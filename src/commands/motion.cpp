// Motion, mark and scrolling commands: thin wrappers around the motion
// primitives that pass the numeric argument as a count, report the edge of
// the buffer, and ask the display to bring the point into view.
#include <algorithm>
#include <cstring>

#include "core/kov_widget.h"
#include "modes/kov_mode.h"

bool KovWidget::named_arg(void* arg, const char* name) {
  return is_string_arg(arg) && strcmp(get_arg(static_cast<char*>(arg)), name) == 0;
}

// The named argument "selection": the motion extends the selection.
static bool selection_arg(void* arg) { return KovWidget::named_arg(arg, "selection"); }

static bool shown(KovWidget* w, bool ok) {
  if (ok) w->follow_point = true;
  return ok;
}

static bool failed(KovWidget* w, const char* why) {
  w->message("%s", why);
  return false;
}

// A motion that reports the edge of the buffer when it cannot move.
static bool moved(KovWidget* w, int ok, const char* why) { return ok ? shown(w, true) : failed(w, why); }

// One character or line from the point; the anchor stays where the first
// extension started, and the range goes to the display's selection.
bool KovWidget::extend_selection(SelectionStep step) {
  if (!sel_active || !sel_start || !sel_end || sel_start == sel_end) sel_start = sel_end = point;
  bool ok = false;
  const char* why = "";
  switch (step) {
    case SELECT_FORWARD: {
      int n = chars_forward(1);
      ok = n >= 0 && forward_char(n);
      why = "End of Buffer";
      break;
    }
    case SELECT_BACKWARD: {
      int n = chars_backward(1);
      ok = n >= 0 && backward_char(n);
      why = "Beginning of Buffer";
      break;
    }
    case SELECT_DOWN:
      ok = next_line(1);
      why = "Bottom of Buffer";
      break;
    case SELECT_UP:
      ok = prev_line(1);
      why = "Top of Buffer";
      break;
  }
  if (step == SELECT_FORWARD || step == SELECT_BACKWARD) goal_reset = 1;
  if (!ok) return failed(this, why);
  sel_end = point;
  unsigned char* lo = std::min(sel_start, sel_end);
  unsigned char* hi = std::max(sel_start, sel_end);
  if (hi > lo) copy_to_clipboard(lo, static_cast<int>(hi - lo));
  sel_active = 1;
  keep_selection = true;
  follow_point = true;
  redraw();
  return true;
}

bool KovWidget::forward_char(int n, void* arg) {
  if (selection_arg(arg)) return extend_selection(SELECT_FORWARD);
  int bytes = chars_forward(n);
  if (bytes < 0 || !forward_char(bytes)) return failed(this, "End of Buffer");
  goal_reset = 1;
  return shown(this, true);
}

bool KovWidget::backward_char(int n, void* arg) {
  if (selection_arg(arg)) return extend_selection(SELECT_BACKWARD);
  int bytes = chars_backward(n);
  if (bytes < 0 || !backward_char(bytes)) return failed(this, "Beginning of Buffer");
  goal_reset = 1;
  return shown(this, true);
}

bool KovWidget::next_line(int n, void* arg) {
  if (selection_arg(arg)) return extend_selection(SELECT_DOWN);
  return moved(this, next_line(n), "Bottom of Buffer");
}

bool KovWidget::prev_line(int n, void* arg) {
  if (selection_arg(arg)) return extend_selection(SELECT_UP);
  return moved(this, prev_line(n), "Top of Buffer");
}

bool KovWidget::forward_word(int n, void*) { return moved(this, forward_word(n), "End of Buffer"); }

bool KovWidget::end_word(int n, void*) { return moved(this, end_word(n), "End of Buffer"); }

bool KovWidget::backward_word(int n, void*) { return moved(this, backward_word(n), "Beginning of Buffer"); }

bool KovWidget::end_of_line(int, void*) { return shown(this, end_of_line()); }

bool KovWidget::beginning_of_line(int, void*) { return shown(this, beginning_of_line()); }

bool KovWidget::end_of_folded_line(int, void*) {
  set_point(end_of_line(point));
  goal_reset = 1;
  return shown(this, true);
}

bool KovWidget::beginning_of_folded_line(int, void*) {
  set_point(beginning_of_line(point));
  goal_col_px = 0;
  goal_reset = 0;
  hscroll = 0;
  return shown(this, true);
}

// An empty line is a newline right after another (or at the text start);
// without one the point goes to the end or the start of the buffer.
bool KovWidget::next_empty_line(int n, void*) {
  unsigned char* p = point;
  for (int i = 0; i < std::max(1, n) && p < text_end; i++) {
    unsigned char* q = p;
    while (q < text_end && !(q[0] == '\n' && q[1] == '\n')) q++;
    p = q < text_end ? q + 1 : text_end;
  }
  set_point(p);
  goal_reset = 1;
  return shown(this, true);
}

bool KovWidget::prev_empty_line(int n, void*) {
  unsigned char* p = point;
  for (int i = 0; i < std::max(1, n) && p > text_start; i++) {
    unsigned char* q = p - 1;
    while (q >= text_start && !(q[-1] == '\n' && q[0] == '\n')) q--;
    p = q >= text_start ? q : text_start;
  }
  set_point(p);
  goal_reset = 1;
  return shown(this, true);
}

// Lines are the file's lines: soft breaks of a folded text do not count.
bool KovWidget::goto_line(int n, void*) {
  if ((n == 1 && !number_typed) || n < 1) return false;
  unsigned char* target = nullptr;
  if (folded) {
    int line = 1;
    unsigned char* p = text_start;
    for (; line < n && p < text_end; p++)
      if (*p == '\n' && style_start[p - text_start] != SOFT_BREAK) line++;
    if (line < n) return false;
    target = p;
  } else {
    make_lines(false);
    if (n > line_count) return false;
    target = lines[n - 1];
  }
  set_point(target);
  goal_col_px = 0;
  goal_reset = 0;
  return shown(this, true);
}

bool KovWidget::next_page(int n, void*) { return moved(this, next_page(n), "Last Page"); }

bool KovWidget::prev_page(int n, void*) { return moved(this, prev_page(n), "First Page"); }

bool KovWidget::end_of_buffer(int, void*) { return shown(this, end_of_buffer()); }

bool KovWidget::beginning_of_buffer(int, void*) { return shown(this, beginning_of_buffer()); }

static void leave_word_replace(KovWidget* w) {
  if (!w->word_replace_mode) return;
  w->word_replace_mode = false;
  if (w->owner) w->message("Leaving word replace submode");
}

bool KovWidget::scroll_up(int n, void*) {
  if (n < 1) return false;
  make_lines(false);
  if (top_line >= line_count) return false;
  int cl = point_line();
  int down = n >= line_count - cl ? line_count - cl - 1 : n;
  if (down < 1 || !next_line(down)) return false;
  top_line = static_cast<int>(std::min<int64_t>(int64_t(top_line) + n, line_count - 1));
  leave_word_replace(this);
  return shown(this, true);
}

bool KovWidget::scroll_down(int n, void*) {
  if (n < 1 || top_line <= 0) return false;
  int up = std::min(n, top_line);
  top_line -= up;
  prev_line(up);
  leave_word_replace(this);
  return shown(this, true);
}

bool KovWidget::center_curline(int n, void*) {
  make_lines(false);
  int rows = visible_lines;
  int at = n == 1 ? rows / 2 : n == 4 ? 0 : n == 16 ? rows - 1 : n;
  top_line = std::max(0, point_line() - std::max(0, at));
  follow_point = true;
  redraw();
  return true;
}

// --- marks ---

bool KovWidget::set_the_mark(int, void*) {
  mark[0] = point;
  message("Mark Set");
  return true;
}

bool KovWidget::swap_point_mark(int, void*) { return shown(this, swap_point_mark()); }

// Marks 1 to 7 form a ring: once all seven are set, the next one written is
// the oldest.
bool KovWidget::set_a_mark(int, void*) {
  for (int i = 1; i <= marks_in_use; i++) {
    if (mark[i] == point) {
      message("Already marked (#%d)", i);
      return false;
    }
  }
  if (marks_in_use < 7) marks_in_use++;
  int next = last_mark + 1;
  if (next > marks_in_use) next = 1;
  mark[next] = point;
  last_mark = next;
  message("Mark #%d Set", next);
  return true;
}

bool KovWidget::goto_next_mark(int, void*) {
  mark_cycle = marks_in_use > 0 ? (mark_cycle + 1) % (marks_in_use + 1) : 0;
  unsigned char* m = mark[mark_cycle];
  if (m && m >= text_start && m <= text_end) set_point(m);
  goal_reset = 1;
  message("Mark #%d", mark_cycle);
  return shown(this, true);
}

// --- brackets ---

bool KovWidget::match_bracket(int open, int close, bool forward) {
  bool skip = mode_in_force && mode_in_force->quote_in_attributes;
  return shown(this, forward ? find_close(open, close, skip) : find_open(open, close, skip));
}

bool KovWidget::find_closing_par(int, void*) { return match_bracket('(', ')', true); }
bool KovWidget::find_opening_par(int, void*) { return match_bracket('(', ')', false); }
bool KovWidget::find_closing_brace(int, void*) { return match_bracket('{', '}', true); }
bool KovWidget::find_opening_brace(int, void*) { return match_bracket('{', '}', false); }
bool KovWidget::find_closing_bracket(int, void*) { return match_bracket('[', ']', true); }
bool KovWidget::find_opening_bracket(int, void*) { return match_bracket('[', ']', false); }

// --- underlined words ---

// While a search highlight is shown the presses visit its matches (underline
// kind 7); otherwise the spelling kinds the mode names.
unsigned char KovWidget::underline_mask() const {
  if (highlight_age > 0) return 128;
  return mode_in_force ? mode_in_force->jump_type : 127;
}

bool KovWidget::next_underlined_word(int, void*) {
  if (!_next_underlined_word(underline_mask())) return failed(this, "Navigation Fails");
  hscroll = 0;
  return shown(this, true);
}

bool KovWidget::prev_underlined_word(int, void*) {
  if (!_prev_underlined_word(underline_mask())) return failed(this, "Navigation Fails");
  hscroll = 0;
  return shown(this, true);
}

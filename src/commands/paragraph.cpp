// Paragraph filling: adjust-paragraph breaks the paragraph's lines at the
// wrap width, measured in pixels so that proportional fonts fill evenly;
// flatten-paragraph joins them into one line. Comments keep lines of their
// own, and the whole refill is one undo group.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "core/kov_widget.h"
#include "modes/kov_mode.h"

static bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; }
static bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

bool KovWidget::paragraph_refused() {
  if (read_only) return true;
  KovMode* m = par_mode();
  if (m && mode && m != mode && m->wrap_column <= 0 && !m->par_delimiters) return true;
  if (*point != '\n') return false;
  unsigned char s = *style_point;
  if (s == FILLER_LINE) return true;
  if (s == SOFT_BREAK) return false;
  if (point == text_start) return true;
  return point[-1] == '\n' && style_point[-1] != SOFT_BREAK;
}

// A line comment starts at q unless its first character is escaped.
static bool line_comment_at(KovWidget* w, const char* lc, unsigned char* q) {
  if (!lc || w->pattern_at(lc, q) <= 0) return false;
  return q == w->text_start || q[-1] != '\\' || (q - 1 > w->text_start && q[-2] == '\\');
}

// The style a newline written by the filling takes: its predecessor's, but
// never one of the values that mark special newlines.
static unsigned char newline_style(KovWidget* w, unsigned char* nl) {
  KovMode* m = w->par_mode();
  if (nl <= w->text_start || (m && m->end_of_closing_att(nl + 1))) return 0;
  unsigned char s = w->style_start[nl - 1 - w->text_start];
  return s == FILLER_LINE || s == SOFT_BREAK ? 0 : s;
}

// `at` (a blank) becomes a newline followed by the indentation. Offsets,
// not pointers, are kept across the edits: the indentation may grow the
// store, which moves the text.
void KovWidget::paragraph_newline(unsigned char* at, bool with_indent, int indent_cols, bool tabs) {
  unsigned char nl = '\n';
  const int64_t at_offset = at - text_start;
  set_point(at);
  replace_string(&nl, 1);
  unsigned char s = newline_style(this, text_start + at_offset);
  style_start[at_offset] = s;
  if (!with_indent) return;
  const int64_t from = point - text_start;
  insert_indent(indent_cols, tabs);
  for (int64_t q = from; q < point - text_start; q++) style_start[q] = s;
}

bool KovWidget::fill_paragraph(int width, int indent_cols, bool tabs) {
  KovMode* m = par_mode();
  const char* lc = line_comment_pattern();
  const char* bo = block_comment_open();
  const char* bc = block_comment_close();
  bool stop_on_comment = m && m->stop_on_comment;
  int colw = std::max(1, tab_px / std::max(1, tab_equiv));
  double x = 0;
  unsigned char* p = point;
  unsigned char* cand = nullptr;

  // The end of a skipped line p: the paragraph may end there; else the next
  // line starts anew at the indentation.
  auto next_after_skipped = [&](unsigned char* nl) -> bool {
    if (at_end_of_paragraph(nl)) return false;
    unsigned char* q = nl + 1;
    unsigned char* n = q;
    while (n < text_end && is_blank(*n)) n++;
    set_point(q);
    if (n > q) delete_char(static_cast<int>(n - q));
    insert_indent(indent_cols, tabs);
    p = point;
    x = indent_cols * colw;
    cand = nullptr;
    return true;
  };
  // Past a block comment opening at q: to the end of the line holding its
  // closing; false at the text end.
  auto skip_block = [&](unsigned char* q) -> unsigned char* {
    q += std::max(1, pattern_at(bo, q));
    while (q < text_end) {
      int k = bc ? pattern_at(bc, q) : 0;
      if (k > 0) return end_of_line(q + k - 1 < text_end ? q + k - 1 : text_end);
      q++;
    }
    return nullptr;
  };

  for (;;) {
    if (p >= text_end) return true;
    // Asked to end (a signal): the caller takes the refill back whole.
    if (stop_now()) return false;
    if (x >= width && cand) {
      *cand = '\n';
      bool ends = at_end_of_paragraph(cand);
      *cand = ' ';
      paragraph_newline(cand, !ends, indent_cols, tabs);
      if (ends) return true;
      p = point;
      x = indent_cols * colw;
      cand = nullptr;
      continue;
    }
    unsigned char c = *p;
    if (c == '\n' && style_start[p - text_start] == SOFT_BREAK) {
      unfold_at(p);  // a blank inside the line, whose next row's blanks are the line's own
      c = ' ';
    }
    if (c == '\n') {
      if (at_end_of_paragraph(p)) return true;
      unsigned char* n = p + 1;
      while (n < text_end && is_blank(*n)) n++;
      if (line_comment_at(this, lc, n)) {
        if (stop_on_comment) return true;
        if (!next_after_skipped(end_of_line(n))) return true;
        continue;
      }
      if (bo && pattern_at(bo, n) > 0) {
        unsigned char* e = skip_block(n);
        if (!e || !next_after_skipped(e)) return true;
        continue;
      }
      unsigned char blank = ' ';
      set_point(p);
      delete_char(static_cast<int>(n - p));
      insert_string(&blank, 1, nullptr);
      p = point - 1;
      c = ' ';
    }
    if (c == ' ') {
      if (!(cand && line_comment_at(this, lc, p + 1))) cand = p;
    } else if (c == '\t') {
      // Never a candidate; measured below as the next tab stop.
    } else if (bo && pattern_at(bo, p) > 0) {
      unsigned char* e = skip_block(p);
      if (!e || !next_after_skipped(e)) return true;
      continue;
    } else if (line_comment_at(this, lc, p)) {
      if (stop_on_comment || !next_after_skipped(end_of_line(p))) return true;
      continue;
    }
    // Measured as the display measures: a raw UTF-8 letter is one glyph,
    // and the font is checked at every character, since the edits above
    // may have let the window measure its own labels in another one.
    int bytes = 1;
    x += measure_char(p, x, bytes);
    p += bytes;
  }
}

void KovWidget::finish_paragraph(int b) {
  set_point(mark[0] ? mark[0] : point);
  if (b == 1) {
    unsigned char* q = point;
    while (q > text_start && is_space(q[-1])) q--;
    set_point(q);
  } else if (b >= 2) {
    int kind = 2;
    bool starts = at_beginning_of_paragraph(point) ||
                  (at_beginning_of_paragraph(point, kind) > 0 && kind <= 1);
    if (point < text_end && !starts) {
      set_point(point - 1);
    } else {
      unsigned char* q = point;
      while (q > text_start && is_space(q[-1])) q--;
      // Never past where the point already is.
      set_point(std::min(point, q + b));
    }
  }
}

// Soft breaks are blanks folding turned into newlines in the text both
// panes share, and the other pane refolds at the repaint of every edit: a
// refill holds folding in both panes until it is done, or a blank it has
// just put could become a soft break under it.
class FoldingHeld {
 public:
  explicit FoldingHeld(KovBuffer* b) : panes_{b, b->twin} {
    for (int i = 0; i < 2; i++)
      if (panes_[i]) {
        was_[i] = panes_[i]->folded;
        panes_[i]->folded = 0;
      }
  }
  // The other pane folds its page again at once; this one at its redraw.
  void release() {
    for (int i = 0; i < 2; i++)
      if (panes_[i]) panes_[i]->folded = was_[i];
    if (panes_[1] && was_[1]) panes_[1]->redraw_view();
  }

 private:
  KovBuffer* panes_[2];
  unsigned char was_[2] = {0, 0};
};

bool KovWidget::adjust_paragraph(int, void*) {
  if (paragraph_refused()) return false;
  KovMode* m = par_mode();
  // A column far beyond any line (users unfill paragraphs so) is as wide
  // as an int goes, never a product that overflows.
  long long columns_px = m && m->wrap_column > 0
                             ? static_cast<long long>(m->wrap_column) * tab_px / std::max(1, tab_equiv)
                             : w() - 60;
  int width = static_cast<int>(std::min<long long>(columns_px, INT_MAX));
  FoldingHeld folding(this);
  int64_t before = undo_pointer();
  int was_modified = modified;
  open_undo_group();
  unsigned char saved_no_cmd = no_cmd_records;
  no_cmd_records = 1;
  KovMode::stop_filtering = true;
  mark[8] = mark[0];

  int b = 0;
  if (is_space(*point)) {
    b = 1;
    for (unsigned char* q = point; q > text_start && is_space(q[-1]); q--) b++;
    unsigned char* r = point;
    while (r < text_end && is_space(*r)) r++;
    mark[0] = r;
  } else {
    mark[0] = point;
  }

  bool result = false;
  int r = goto_beginning_of_paragraph();
  if (*point != '\n') {
    bool tabs = m && m->indent_with_tabs;
    int indent;
    if (r < 0) {
      indent = -r;
      insert_indent(indent, tabs);
      set_point(beginning_of_line(point));
    } else {
      int g = get_indent(false, nullptr, point);
      indent = r == 0 ? g : (r - g > tab_equiv ? g + tab_equiv : r);
    }
    result = fill_paragraph(width, indent, tabs);
  }

  no_cmd_records = saved_no_cmd;
  if (stop_now() && before >= 0) {
    // A refill cut short is no text the user had: the text is put back as
    // the command found it, in one pass however far the refill went.
    begin_replay_run();
    take_back_groups(1, true, before, was_modified);
    end_replay_run();
    result = false;
  }
  finish_paragraph(b);
  mark[0] = mark[8];
  mark[8] = nullptr;
  KovMode::stop_filtering = false;
  goal_reset = 1;
  folding.release();
  hscroll = 0;
  redraw();
  return result;
}

// The joined text of a paragraph is built apart and put in at once, so that
// flattening a long paragraph costs time in proportion to its length.
bool KovWidget::flatten_paragraph(int, void*) {
  if (paragraph_refused()) return false;
  KovMode* m = par_mode();
  const char* lc = line_comment_pattern();
  bool anchored = lc && *lc == '^';
  bool stop_on_comment = m && m->stop_on_comment;
  FoldingHeld folding(this);
  open_undo_group();
  unsigned char saved_no_cmd = no_cmd_records;
  no_cmd_records = 1;
  mark[8] = mark[0];
  mark[0] = point;
  goto_beginning_of_paragraph();

  unsigned char* start = point;
  std::string text, text_styles;
  int64_t old_mark = offset(mark[0]);
  int64_t new_mark = -1;
  // Copies [from, to) of the text as it is.
  auto copy = [&](unsigned char* from, unsigned char* to) {
    if (new_mark < 0 && old_mark >= offset(from) && old_mark < offset(to))
      new_mark = offset(start) + static_cast<int64_t>(text.size()) + old_mark - offset(from);
    text.append(reinterpret_cast<char*>(from), to - from);
    text_styles.append(reinterpret_cast<char*>(style_start + (from - text_start)), to - from);
  };
  unsigned char* q = start;  // a line start
  unsigned char* stop = text_end;
  for (;;) {
    // A logical line: its soft breaks are blanks inside it, and the blanks
    // after them its own.
    unsigned char* row_end = end_of_line(q);
    for (unsigned char* b = q; b < row_end; b++) unfold_at(b);
    bool comment = false;
    if (lc) {
      if (anchored) {
        comment = pattern_at(lc, q) > 0;
      } else {
        unsigned char* e = end_of_line(q);
        for (unsigned char* c = q; c < e && !comment; c++) comment = pattern_at(lc, c) > 0;
      }
    }
    if (comment) {
      // The comment line stands alone and is never joined to the next.
      if ((anchored || stop_on_comment) && !text.empty() && text.back() == ' ') {
        text.back() = '\n';
        text_styles.back() = 0;
      }
      row_end = end_of_line(q);
    }
    if (at_end_of_paragraph(row_end) || row_end >= text_end) {
      copy(q, row_end);
      stop = row_end;
      break;
    }
    if (comment) {
      copy(q, row_end + 1);
      q = row_end + 1;
      continue;
    }
    copy(q, row_end);
    unsigned char s = style_start[row_end - text_start];
    text += ' ';
    text_styles += static_cast<char>(s == FILLER_LINE || s == SOFT_BREAK ? 0 : s);
    unsigned char* n = row_end + 1;
    while (n < text_end && is_blank(*n)) n++;
    if (new_mark < 0 && old_mark >= offset(row_end) && old_mark < offset(n))
      new_mark = offset(start) + static_cast<int64_t>(text.size()) - (old_mark == offset(row_end) ? 1 : 0);
    q = n;
  }
  if (new_mark < 0) new_mark = old_mark >= offset(stop) ? old_mark - (offset(stop) - offset(start)) + static_cast<int64_t>(text.size()) : old_mark;

  int64_t from = offset(start), to = offset(stop);
  int64_t grown = static_cast<int64_t>(text.size()) - (to - from);
  auto moved = [&](int64_t o) { return o < from ? o : o >= to ? o + grown : std::min(o, from + static_cast<int64_t>(text.size())); };
  bool changed = text.size() != static_cast<size_t>(to - from) || memcmp(text.data(), start, text.size()) != 0;
  if (changed) replace_region(start, stop, text, text_styles, moved);
  no_cmd_records = saved_no_cmd;
  folding.release();
  set_point(text_start + std::min<int64_t>(new_mark, length()));
  mark[0] = mark[8];
  mark[8] = nullptr;
  goal_reset = 1;
  redraw();
  return true;
}

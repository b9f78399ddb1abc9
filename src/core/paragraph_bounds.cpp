// Where paragraphs and sentences begin and end. A paragraph is bounded by
// empty lines and by the mode's paragraph delimiters: patterns of kind 0
// (starts a paragraph whose other lines hang indented), 1 (starts one without)
// and 2 (looks like a delimiter but is not one).
#include "core/kov_widget.h"
#include "modes/global_options.h"
#include "modes/kov_mode.h"

KovMode* KovWidget::par_mode() const { return mode_in_force ? mode_in_force : mode; }

static const char* style_pattern(const KovMode* m, int idx, bool open) {
  if (!m || idx < 0 || idx >= 32) return nullptr;
  const char* p = open ? m->open_att[idx] : m->close_att[idx];
  return p && *p ? p : nullptr;
}

const char* KovWidget::line_comment_pattern() const {
  return style_pattern(par_mode(), KovMode::line_comment_idx, true);
}
const char* KovWidget::block_comment_open() const {
  return style_pattern(par_mode(), KovMode::block_comment_idx, true);
}
const char* KovWidget::block_comment_close() const {
  return style_pattern(par_mode(), KovMode::block_comment_idx, false);
}

// A pattern anchored with '^' applies only at a line start.
int KovWidget::pattern_at(const char* pattern, unsigned char* p) const {
  if (!pattern || p < text_start || p > text_end) return 0;
  if (*pattern == '^' && p > text_start && p[-1] != '\n') return 0;
  return KovMode::re_match_alt(pattern, p, text_end + 1);  // the end sentinel matches '$'
}

int KovWidget::at_beginning_of_paragraph(unsigned char* p, int& kind) {
  kind = 2;
  KovMode* m = par_mode();
  if (!m || !m->par_delimiters) return 0;
  int best = 0;
  for (const ParDelimiter* d = m->par_delimiters; d->pattern; d++) {
    int n = pattern_at(d->pattern, p);
    if (n > best) {
      best = n;
      kind = d->kind;
    }
  }
  return best;
}

bool KovWidget::at_beginning_of_paragraph(unsigned char* p) {
  if (p < text_start) return true;
  unsigned char* q = p;
  while (q > text_start && (q[-1] == ' ' || q[-1] == '\t')) q--;
  if (q == text_start) return true;       // only blanks before: the sentinel is reached
  // q - 2 is at worst the leading sentinel, whose style byte is 0. A soft
  // break is a blank: the row it ends is not an empty line.
  auto hard = [&](unsigned char* n) { return *n == '\n' && style_start[n - text_start] != SOFT_BREAK; };
  return hard(q - 1) && hard(q - 2);
}

bool KovWidget::at_end_of_paragraph(unsigned char* p) {
  if (p >= text_end) return true;
  if (p < text_start) p = text_start;
  unsigned char* s = style_start + (p - text_start);
  if (*p == '\n' && *s != SOFT_BREAK && p[1] == '\n' && s[1] != SOFT_BREAK) return true;
  KovMode* m = par_mode();
  if (!m || !m->par_delimiters) return false;
  int kind;
  return at_beginning_of_paragraph(p + 1, kind) > 0 && kind != 2;
}

bool KovWidget::at_beginning_of_sentence(unsigned char* p) {
  unsigned char* q = p - 1;
  while (q >= text_start && (*q == ' ' || *q == '\t' || *q == '\n')) q--;
  return q < text_start || *q == '.';
}

// A line comment anywhere in the logical line starting at `line`.
bool KovWidget::line_has_comment(unsigned char* line, const char* pattern) {
  unsigned char* end = end_of_line(line);
  for (unsigned char* q = line; q < end; q++)
    if (pattern_at(pattern, q) > 0) return true;
  return false;
}

int KovWidget::goto_beginning_of_paragraph() {
  KovMode* m = par_mode();
  bool rules = m && (m->par_delimiters || m->stop_on_comment);
  const char* comment = m && m->stop_on_comment ? line_comment_pattern() : nullptr;
  unsigned char* line = beginning_of_line(point);
  for (;;) {
    if (*line == '\n' && (line == text_end || style_start[line - text_start] != SOFT_BREAK)) {
      if (point > line) set_point(line + 1);
      return 0;
    }
    int kind = 2;
    int len = rules ? at_beginning_of_paragraph(line, kind) : 0;
    if (len > 0 && kind <= 1) return paragraph_start_at(line, len, kind);
    if (len == 0 || kind > 1) {
      if (line == text_start) {
        // Without rules the first line still starts the paragraph: the
        // commands that refill it begin there.
        set_point(text_start);
        return 0;
      }
      if (len == 0 && comment && line_has_comment(beginning_of_line(line - 1), comment)) {
        set_point(line);
        return 0;
      }
    }
    line = beginning_of_line(line - 1);
  }
}

// The paragraph starts with the delimiter of `len` bytes at `line`.
int KovWidget::paragraph_start_at(unsigned char* line, int len, int kind) {
  unsigned char* after = line + len;
  unsigned char* text = after;
  while (text < text_end && (*text == ' ' || *text == '\t')) text++;
  bool alone = text >= text_end || *text == '\n';
  if (!alone) {
    set_point(line);
    if (kind == 1) return 0;
    int col_px = get_column(line, text);
    return tab_px > 0 ? col_px * tab_equiv / tab_px : 0;
  }
  int indent = get_indent(false, nullptr, line);
  unsigned char* next = end_of_line(line);
  if (next >= text_end) return 0;
  next++;
  int other;
  if (at_beginning_of_paragraph(next, other) > 0) return 0;
  set_point(next);
  unsigned char* q = next;
  while (q < text_end && (*q == ' ' || *q == '\t')) q++;
  if (q > next) delete_char(static_cast<int>(q - next));
  return kind == 1 ? -indent : -(tab_equiv + indent);
}

// Moving the point by characters and words, logical lines, underlined words,
// and the scans that measure brace depth and match brackets. Every motion
// goes through set_point, which keeps the style pointer and the current line
// in step.
#include <cstring>

#include "core/char_code.h"
#include "core/kov_buffer.h"

int KovBuffer::forward_char(int n) {
  if (n < 0 || text_end - point < n) return 0;
  set_point(point + n);
  goal_reset = 1;
  return 1;
}

int KovBuffer::backward_char(int n) {
  if (n < 0 || point - text_start < n) return 0;
  set_point(point - n);
  goal_reset = 1;
  return 1;
}

// The display draws a raw UTF-8 sequence as one glyph, so the point steps
// over it whole; shown as octal codes, every byte is a character.
int KovBuffer::chars_forward(int n) const {
  const unsigned char* p = point;
  for (int i = 0; i < n; i++) {
    if (p >= text_end) return -1;
    p += code_display ? 1 : utf8_char_at(p, text_end);
  }
  return static_cast<int>(p - point);
}

int KovBuffer::chars_backward(int n) const {
  const unsigned char* p = point;
  for (int i = 0; i < n; i++) {
    if (p <= text_start) return -1;
    p -= code_display ? 1 : utf8_char_before(text_start, p, text_end);
  }
  return static_cast<int>(point - p);
}

int KovBuffer::forward_word(int n) {
  unsigned char* p = point;
  for (int i = 0; i < n && p < text_end; i++) {
    while (p < text_end && is_delimiter(*p)) p++;
    while (p < text_end && !is_delimiter(*p)) p++;
    while (p < text_end && is_delimiter(*p)) p++;
  }
  if (p == point) return 0;
  set_point(p);
  goal_reset = 1;
  return 1;
}

int KovBuffer::end_word(int n) {
  unsigned char* p = point;
  for (int i = 0; i < n && p < text_end; i++) {
    while (p < text_end && is_delimiter(*p)) p++;
    while (p < text_end && !is_delimiter(*p)) p++;
  }
  if (p == point) return 0;
  set_point(p);
  goal_reset = 1;
  return 1;
}

int KovBuffer::backward_word(int n) {
  if (point <= text_start) return 0;
  unsigned char* p = point - 1;
  for (int i = 0; i < n && p >= text_start; i++) {
    while (p >= text_start && is_delimiter(*p)) p--;
    while (p >= text_start && !is_delimiter(*p)) p--;
  }
  set_point(p + 1 > text_start ? p + 1 : text_start);
  goal_reset = 1;
  return 1;
}

int KovBuffer::goto_location(unsigned char* p) {
  if (p == point || p < text_start || p > text_end) return 0;
  set_point(p);
  goal_reset = 1;
  return 1;
}

int KovBuffer::swap_point_mark() {
  unsigned char* m = mark[0];
  if (!m || m == point || m < text_start || m > text_end) return 0;
  mark[0] = point;
  set_point(m);
  goal_reset = 1;
  return 1;
}

unsigned char* KovBuffer::beginning_of_line(unsigned char* p) const {
  if (p < text_start) return text_start;
  if (p > text_end) p = text_end;
  while (p > text_start && !(p[-1] == '\n' && style_start[p - 1 - text_start] != SOFT_BREAK)) p--;
  return p;
}

unsigned char* KovBuffer::end_of_line(unsigned char* p) const {
  if (p < text_start) p = text_start;
  while (p < text_end && !(*p == '\n' && style_start[p - text_start] != SOFT_BREAK)) p++;
  return p < text_end ? p : text_end;
}

// --- underlined words: the high 3 bits of a style byte are the underline kind ---

static inline bool kind_in(unsigned char style, unsigned char mask) {
  int k = style >> 5;
  return k != 0 && (mask >> k & 1);
}

int KovBuffer::_next_underlined_word(unsigned char mask) {
  unsigned char* s = style_point;
  while (s < style_end && *s >= 32) s++;
  while (s < style_end && !kind_in(*s, mask)) s++;
  if (s >= style_end) return 0;
  while (s < style_end && *s >= 32) s++;
  set_point(text_start + (s - style_start));
  goal_reset = 1;
  return 1;
}

int KovBuffer::_prev_underlined_word(unsigned char mask) {
  unsigned char* s = style_point - 1;
  while (s >= style_start && *s >= 32) s--;
  while (s >= style_start && !kind_in(*s, mask)) s--;
  if (s < style_start) return 0;
  set_point(text_start + (s + 1 - style_start));
  goal_reset = 1;
  return 1;
}

// --- brace depth and bracket matching over C-like text ---

namespace {
enum Lex { CODE, STRING, CHARACTER, BLOCK_COMMENT, LINE_COMMENT };

// One forward step of the lexical state at p; returns how many bytes the
// step consumed (2 for an escape or a two-byte comment delimiter).
int lex_forward(Lex& state, const unsigned char* p) {
  unsigned char c = *p;
  switch (state) {
    case CODE:
      if (c == '\\') return 2;
      if (c == '"') state = STRING;
      else if (c == '\'') state = CHARACTER;
      else if (c == '/' && p[1] == '*') { state = BLOCK_COMMENT; return 2; }
      else if (c == '/' && p[1] == '/') { state = LINE_COMMENT; return 2; }
      return 1;
    case STRING:
    case CHARACTER:
      if (c == '\\') return 2;
      if (c == (state == STRING ? '"' : '\'')) state = CODE;
      return 1;
    case BLOCK_COMMENT:
      if (c == '*' && p[1] == '/') { state = CODE; return 2; }
      return 1;
    case LINE_COMMENT:
      if (c == '\n') state = CODE;
      return 1;
  }
  return 1;
}

bool starts_with_word(const unsigned char* p, const unsigned char* end, const char* w) {
  size_t n = strlen(w);
  return static_cast<size_t>(end - p) >= n && memcmp(p, w, n) == 0;
}
}  // namespace

int KovBuffer::block_level(unsigned char** first_open) {
  if (point <= text_start) return 0;
  int level = 0;
  Lex state = CODE;
  for (unsigned char* p = text_start; p < point;) {
    if (state == CODE && (*p == '{' || *p == '}')) {
      if (*p == '{') {
        if (level == 0 && first_open) *first_open = p;
        level++;
      } else if (level > 0) {
        level--;   // a stray closing brace does not make the depth negative
      }
      p++;
      continue;
    }
    p += lex_forward(state, p);
  }
  // The line before the point's line decides whether an unbraced statement
  // (if, for, while, do) indents the next line.
  unsigned char* line = point;
  while (line > text_start && line[-1] != '\n') line--;
  if (line <= text_start) return level;
  unsigned char* prev = line - 1;
  while (prev > text_start && prev[-1] != '\n') prev--;
  if (memchr(prev, '{', line - 1 - prev)) return level;
  while (prev < line && (*prev == ' ' || *prev == '\t')) prev++;
  for (const char* w : {"if", "for", "while", "do"})
    if (starts_with_word(prev, line, w)) return level + 1;
  return level;
}

int KovBuffer::find_close(int open, int close, bool skip) {
  unsigned char* p = point;
  while (p < text_end && *p != open) p++;
  if (p >= text_end) return 0;
  int depth = 1;
  Lex state = CODE;
  for (p++; p < text_end;) {
    if (!skip || state == CODE) {
      if (*p == close) {
        if (--depth == 0) {
          set_point(p + 1);
          goal_reset = 1;
          return 1;
        }
        p++;
        continue;
      }
      if (*p == open) {
        depth++;
        p++;
        continue;
      }
      if (!skip) {
        p++;
        continue;
      }
    }
    p += lex_forward(state, p);
  }
  return 0;
}

// Backward scan: quotes toggle strings unless a single backslash escapes
// them; "*/" opens a block comment and "/*" ends it; on reaching the end of
// a line, a "//" on that line moves the scan to the comment's start.
unsigned char* KovBuffer::matching_open(int open, int close, unsigned char* pos, bool skip) const {
  if (pos > text_end) pos = text_end;
  unsigned char* p = pos - 1;
  while (p >= text_start && *p != close) p--;
  if (p < text_start) return nullptr;
  auto escaped = [&](const unsigned char* q) {
    return q - 1 >= text_start && q[-1] == '\\' && !(q - 2 >= text_start && q[-2] == '\\');
  };
  int depth = 1;
  Lex state = CODE;
  for (unsigned char* q = p - 1; q >= text_start; q--) {
    unsigned char c = *q;
    if (!skip) {
      if (c == close) depth++;
      else if (c == open && --depth == 0) return q;
      continue;
    }
    switch (state) {
      case CODE:
        if (c == '\n') {
          unsigned char* ls = q;
          while (ls > text_start && ls[-1] != '\n') ls--;
          for (unsigned char* r = ls; r + 1 < q; r++) {
            if (r[0] == '/' && r[1] == '/') {
              q = r;   // the loop steps to the byte before the comment
              break;
            }
          }
        } else if ((c == '"' || c == '\'') && !escaped(q)) {
          state = c == '"' ? STRING : CHARACTER;
        } else if (c == '/' && q > text_start && q[-1] == '*') {
          state = BLOCK_COMMENT;
          q--;
        } else if (c == close) {
          depth++;
        } else if (c == open && --depth == 0) {
          return q;
        }
        break;
      case STRING:
      case CHARACTER:
        if (c == (state == STRING ? '"' : '\'') && !escaped(q)) state = CODE;
        break;
      case BLOCK_COMMENT:
        if (c == '*' && q > text_start && q[-1] == '/') {
          state = CODE;
          q--;
        }
        break;
      case LINE_COMMENT:
        break;
    }
  }
  return nullptr;
}

int KovBuffer::find_open(int open, int close, bool skip) {
  unsigned char* q = matching_open(open, close, point, skip);
  if (!q) return 0;
  set_point(q);
  goal_reset = 1;
  return 1;
}

int KovBuffer::find_open_(int open, int close, unsigned char* pos, bool skip) {
  unsigned char* q = matching_open(open, close, pos, skip);
  return q ? static_cast<int>(point - q) : -1;
}

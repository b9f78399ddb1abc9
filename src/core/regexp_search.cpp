// Regular expressions applied to the text store. The text is read in place:
// lines end at hard newlines, a soft break reads as the blank it stands for,
// "^" matches only at a line start and "$" only at a line end, wherever the
// search starts. A long search stops when the window reports ^G.
#include <cstring>

#include "core/kov_buffer.h"
#include "core/regexp.h"

// The engine reads the store's style bytes: both must mean the same soft break.
static_assert(RE_SOFT_BREAK == SOFT_BREAK, "the regexp engine and the store disagree on soft breaks");

char KovBuffer::regexp_pattern[256] = "";

static const char* const NOT_FOUND = "Regular expression not found";

static void remember_regexp(const char* re) {
  if (!re || !*re) return;
  size_t n = strnlen(re, sizeof KovBuffer::regexp_pattern - 1);
  memcpy(KovBuffer::regexp_pattern, re, n);
  KovBuffer::regexp_pattern[n] = 0;
}

static bool ask_interrupt(void* data) { return static_cast<KovBuffer*>(data)->interrupt_requested(); }

ReText KovBuffer::regexp_text() {
  ReText t;
  t.begin = text_start;
  t.end = text_end;
  t.style = style_start;
  t.interrupted = ask_interrupt;
  t.data = this;
  return t;
}

// The next match from the point: its start and end, or false.
static bool next_match(KovBuffer* b, unsigned char*& start, unsigned char*& end) {
  const unsigned char *s, *e;
  if (!re_search(b->regexp_text(), b->point, b->text_end, s, e)) return false;
  start = const_cast<unsigned char*>(s);
  end = const_cast<unsigned char*>(e);
  return true;
}

static const char* not_found() { return re_failure() ? re_failure() : NOT_FOUND; }

const char* KovBuffer::forward_re_search(const char* re, unsigned char*& start) {
  if (const char* err = my_re_comp(re, chars_utf8())) return err;
  remember_regexp(re);
  unsigned char *s, *e;
  if (!next_match(this, s, e)) return not_found();
  start = s;
  goto_location(e);
  return nullptr;
}

// The line holding the point up to the point, then each earlier line whole,
// nearest first; in a line the leftmost match is taken.
const char* KovBuffer::backward_re_search(const char* re, unsigned char*& end) {
  if (const char* err = my_re_comp(re, chars_utf8())) return err;
  remember_regexp(re);
  ReText t = regexp_text();
  unsigned char* stop = point;
  for (;;) {
    unsigned char* bol = stop;
    while (bol > text_start && !(bol[-1] == '\n' && style_start[bol - 1 - text_start] != SOFT_BREAK)) bol--;
    const unsigned char *s, *e;
    if (re_search(t, bol, stop, s, e)) {
      end = const_cast<unsigned char*>(e);
      set_point(const_cast<unsigned char*>(s));
      goal_reset = 1;
      return nullptr;
    }
    if (re_failure()) return re_failure();
    if (bol == text_start) return NOT_FOUND;
    stop = bol - 1;  // the previous line, whole
  }
}

bool KovBuffer::forw_re_sub(const unsigned char* re, const unsigned char* repl,
                            unsigned char*& result, int& match_len, int& result_len) {
  if (_compsub(reinterpret_cast<const char*>(re), reinterpret_cast<const char*>(repl), chars_utf8())) return false;
  unsigned char *s, *e;
  if (!next_match(this, s, e)) return false;
  // Expanded now: the group bounds point into the text.
  result = reinterpret_cast<unsigned char*>(
      _dosub(reinterpret_cast<char*>(s), reinterpret_cast<char*>(e), &result_len));
  if (!result) return false;  // the expansion does not fit: re_failure says so
  match_len = static_cast<int>(e - s);
  set_point(e);
  goal_reset = 1;
  return true;
}

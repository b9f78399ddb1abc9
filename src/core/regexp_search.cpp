// Regular expressions applied to the text store, line by line. The byte that
// ends the piece matched (a newline, or the byte at the point) is replaced by
// a string end during the match and put back afterwards, so "^" matches at
// the point and at every line start and "$" at every line end.
#include <cstring>

#include "core/kov_buffer.h"
#include "core/regexp.h"

char KovBuffer::regexp_pattern[256] = "";

static const char* const NOT_FOUND = "Regular expression not found";

static void remember_regexp(const char* re) {
  if (!re || !*re) return;
  size_t n = strnlen(re, sizeof KovBuffer::regexp_pattern - 1);
  memcpy(KovBuffer::regexp_pattern, re, n);
  KovBuffer::regexp_pattern[n] = 0;
}

// The first match in [from, stop), stop's byte standing in as the string end.
static char* match_piece(unsigned char* from, unsigned char* stop, char*& start) {
  unsigned char saved = *stop;
  *stop = 0;
  char* r = my_re_exec(reinterpret_cast<char*>(from), start);
  *stop = saved;
  return r;
}

// The next match from the point: its start and end, or false.
static bool next_match(KovBuffer* b, unsigned char*& start, unsigned char*& end) {
  for (unsigned char* p = b->point; p <= b->text_end;) {
    unsigned char* eol = static_cast<unsigned char*>(memchr(p, '\n', b->text_end - p + 1));
    char* s = nullptr;
    if (char* r = match_piece(p, eol, s)) {
      start = reinterpret_cast<unsigned char*>(s);
      end = reinterpret_cast<unsigned char*>(r);
      return true;
    }
    p = eol + 1;
  }
  return false;
}

const char* KovBuffer::forward_re_search(const char* re, unsigned char*& start) {
  if (const char* err = my_re_comp(re)) return err;
  remember_regexp(re);
  unsigned char *s, *e;
  if (!next_match(this, s, e)) return NOT_FOUND;
  start = s;
  goto_location(e);
  return nullptr;
}

const char* KovBuffer::backward_re_search(const char* re, unsigned char*& end) {
  if (const char* err = my_re_comp(re)) return err;
  remember_regexp(re);
  unsigned char* stop = point;
  for (;;) {
    unsigned char* bol = stop;
    while (bol > text_start && bol[-1] != '\n') bol--;
    char* s = nullptr;
    if (char* r = match_piece(bol, stop, s)) {
      end = reinterpret_cast<unsigned char*>(r);
      set_point(reinterpret_cast<unsigned char*>(s));
      goal_reset = 1;
      return nullptr;
    }
    if (bol == text_start) return NOT_FOUND;
    stop = bol - 1;  // the previous line, whole
  }
}

bool KovBuffer::forw_re_sub(const unsigned char* re, const unsigned char* repl,
                            unsigned char*& result, int& match_len, int& result_len) {
  if (_compsub(reinterpret_cast<const char*>(re), reinterpret_cast<const char*>(repl))) return false;
  unsigned char *s, *e;
  if (!next_match(this, s, e)) return false;
  // Expanded now: the group bounds point into the text.
  result = reinterpret_cast<unsigned char*>(
      _dosub(reinterpret_cast<char*>(s), reinterpret_cast<char*>(e), &result_len));
  match_len = static_cast<int>(e - s);
  set_point(e);
  goal_reset = 1;
  return true;
}

// Literal search in the text store: a Boyer-Moore-Horspool scan in either
// direction, folding case and Latin-1 accents unless the search is exact.
// The pattern is compared in place; nothing is copied.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/kov_buffer.h"

char KovBuffer::search_pattern[257] = "";
bool KovBuffer::prev_was_forward = true;

namespace {

constexpr int MAX_PATTERN = 256;
constexpr uint16_t ABSENT = 0xFFFF;
constexpr unsigned char ANY_HIGH = 0xF8;   // the lone pattern byte that finds any byte >= 0x80

// One skip table per direction. A new pattern resets only the entries its
// predecessor set, so a search costs the pattern's length, not 256.
struct SkipTable {
  uint16_t skip[256];
  unsigned char keys[MAX_PATTERN];   // folded bytes of the pattern it was built from
  int n_keys = 0;
  SkipTable() { std::fill(skip, skip + 256, ABSENT); }
  void reset() {
    for (int i = 0; i < n_keys; i++) skip[keys[i]] = ABSENT;
    n_keys = 0;
  }
  void set(unsigned char key, int value) {
    if (skip[key] == ABSENT) keys[n_keys++] = key;
    skip[key] = static_cast<uint16_t>(value);
  }
};

SkipTable forward_table, backward_table;

inline unsigned char fold(unsigned char c, bool exact) { return exact ? c : KovBuffer::_iso2ascii[c]; }
// A text byte as the user sees it: a soft break is the blank it stands for.
inline unsigned char seen(const KovBuffer* b, const unsigned char* p) {
  unsigned char c = *p;
  return c == '\n' && b->style_start[p - b->text_start] == SOFT_BREAK ? ' ' : c;
}
inline bool same(unsigned char a, unsigned char b, bool exact) {
  return a == b || (!exact && KovBuffer::_iso2ascii[a] == KovBuffer::_iso2ascii[b]);
}

void remember_pattern(const unsigned char* pat) {
  size_t n = strnlen(reinterpret_cast<const char*>(pat), MAX_PATTERN);
  memcpy(KovBuffer::search_pattern, pat, n);
  KovBuffer::search_pattern[n] = 0;
}

// The pattern's length; 0 when it cannot be searched (none, empty, too long).
int searchable_length(const unsigned char* pat) {
  size_t len = pat ? strnlen(reinterpret_cast<const char*>(pat), MAX_PATTERN + 1) : 0;
  return len > MAX_PATTERN ? 0 : static_cast<int>(len);
}

bool is_any_high(const unsigned char* pat) { return pat[0] == ANY_HIGH && pat[1] == 0; }

}  // namespace

unsigned char* KovBuffer::forward_search(const unsigned char* pat, unsigned char* from,
                                         unsigned char* to) {
  int n = searchable_length(pat);
  if (n == 0 || !from || !to || to - from < n) return nullptr;
  bool exact = exact_case;
  SkipTable& t = forward_table;
  t.reset();
  for (int i = 0; i < n; i++) t.set(fold(pat[i], exact), n - 1 - i);  // later bytes win

  // pos is the text byte under the pattern's last byte; the match must end before `to`.
  unsigned char* pos = from + n - 1;
  while (pos < to) {
    int m = 0;
    while (m < n && same(seen(this, pos - m), pat[n - 1 - m], exact)) m++;
    if (m == n) return pos + 1;
    unsigned char* miss = pos - m;
    uint16_t s = t.skip[fold(seen(this, miss), exact)];
    pos = miss + (s == ABSENT ? n : std::max<int>(s, m + 1));
  }
  return nullptr;
}

unsigned char* KovBuffer::backward_search(const unsigned char* pat, unsigned char* at,
                                          unsigned char* start) {
  int n = searchable_length(pat);
  if (n == 0 || !at || !start) return nullptr;
  bool exact = exact_case;
  SkipTable& t = backward_table;
  t.reset();
  for (int i = n - 1; i >= 0; i--) t.set(fold(pat[i], exact), i);  // the leftmost wins

  // A match starting at `at` itself is the one already found: step over it
  // (folded as the search folds, or a one-byte pattern would find itself again).
  bool on_match = at + n <= text_end;
  for (int i = 0; on_match && i < n; i++) on_match = same(seen(this, at + i), pat[i], exact);
  unsigned char* ws = on_match ? at - n : at - n + 1;   // window start
  if (ws + n > text_end) ws = text_end - n;
  while (ws >= start) {
    int m = 0;
    while (m < n && same(seen(this, ws + m), pat[m], exact)) m++;
    if (m == n) return ws;
    unsigned char* miss = ws + m;
    uint16_t s = t.skip[fold(seen(this, miss), exact)];
    ws = miss - (s == ABSENT ? n : std::max<int>(s, m + 1));
  }
  return nullptr;
}

bool KovBuffer::forward_search(const unsigned char* pat, bool remember) {
  if (!pat || !*pat) return false;
  if (is_any_high(pat)) {
    remember_pattern(pat);
    unsigned char* p = point;
    while (p < text_end && *p < 0x80) p++;
    if (p == text_end) return false;
    goto_location(p + 1);
    return true;
  }
  if (remember) remember_pattern(pat);
  unsigned char* p = forward_search(pat, point, text_end);
  if (!p) return false;
  goto_location(p);
  return true;
}

bool KovBuffer::backward_search(const unsigned char* pat) {
  if (!pat || !*pat) return false;
  remember_pattern(pat);
  if (is_any_high(pat)) {
    unsigned char* p = point;
    while (p > text_start && p[-1] < 0x80) p--;
    if (p == text_start) return false;
    goto_location(p - 1);
    return true;
  }
  unsigned char* p = backward_search(pat, point, text_start);
  if (!p) return false;
  goto_location(p);
  return true;
}

int KovBuffer::getpos(const char* s) const {
  size_t n = s ? strlen(s) : 0;
  if (n == 0) return -1;
  const void* hit = memmem(text_start, text_end - text_start, s, n);
  if (!hit) return -1;
  return static_cast<int>(static_cast<const unsigned char*>(hit) - text_start + n);
}

// Literal search in the text store: a Boyer-Moore-Horspool scan in either
// direction, folding case and Latin-1 accents unless the search is exact.
// The pattern is compared in place; nothing is copied. In a UTF-8 buffer a
// match is made of whole characters, compared by code point: one character
// may be held as its one-byte code or as its raw UTF-8, and a byte of one
// never starts or ends a match inside another.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/char_bounds.h"
#include "core/char_code.h"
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

// --- whole characters, for UTF-8 buffers ---

inline uint32_t fold_cp(uint32_t cp, bool exact) {
  if (exact) return cp;
  return cp < 0x100 ? KovBuffer::_iso2ascii[cp] : lower_case(cp);
}

// The first byte of cp's UTF-8.
unsigned char utf8_lead(uint32_t cp) {
  return static_cast<unsigned char>(cp < 0x80 ? cp : cp < 0x800 ? 0xC0 | (cp >> 6)
                                                 : cp < 0x10000 ? 0xE0 | (cp >> 12) : 0xF0 | (cp >> 18));
}

// A pattern as the characters it is made of, folded as the search folds.
struct CharPattern {
  uint32_t cp[MAX_PATTERN];
  int n = 0;
  bool exact = true;
  bool starts[256];   // bytes a character matching the first one can start with
  int only = -1;      // the one such byte, when there is one
  // For the scan sixteen bytes at a time: the ASCII bytes among them, when
  // at most two, and whether any byte 0x80 and above is among them.
  unsigned char ascii[2] = {0, 0};
  bool few_ascii = true, high = false;

  void build(const unsigned char* pat, int len, bool exact_case) {
    exact = exact_case;
    n = 0;
    only = -1;
    ascii[0] = ascii[1] = 0;
    few_ascii = true;
    high = false;
    const unsigned char* end = pat + len;
    for (const unsigned char* p = pat; p < end;) {
      CharAt c = char_at(p, end, true);
      cp[n++] = fold_cp(c.cp, exact);
      p += c.len;
    }
    uint32_t first = cp[0];
    int count = 0;
    for (int b = 0; b < 256; b++) {
      bool one_byte = fold_cp(code_point(static_cast<unsigned char>(b)), exact) == first;
      // A raw sequence: folded, any may fold to the first character; exact,
      // only those led by its own first byte.
      bool lead = b >= 0xC2 && b <= 0xF4 && (!exact || (first >= 0x80 && b == utf8_lead(first)));
      starts[b] = one_byte || lead;
    }
    starts['\n'] = starts['\n'] || fold_cp(' ', exact) == first;  // a soft break reads as a blank
    for (int b = 0; b < 256; b++)
      if (starts[b]) {
        count++;
        only = b;
      }
    if (count != 1) only = -1;
    int n_ascii = 0;
    for (int b = 0; b < 256; b++) {
      if (!starts[b]) continue;
      if (b >= 0x80) high = true;
      else if (n_ascii < 2) ascii[n_ascii++] = static_cast<unsigned char>(b);
      else few_ascii = false;
    }
    if (n_ascii == 1) ascii[1] = ascii[0];
    // With none, the byte 0 stands in: it is not among them either.
  }
};

// The pattern as characters, built again only when it changes: a
// replace-all, or the highlighting of every match, searches one pattern
// many times.
const CharPattern& char_pattern(const unsigned char* pat, int len, bool exact) {
  static CharPattern built;
  static std::string built_from;
  static bool built_exact = true;
  if (built.n == 0 || built_exact != exact || built_from.compare(0, std::string::npos,
                                                                 reinterpret_cast<const char*>(pat), len) != 0) {
    built.build(pat, len, exact);
    built_from.assign(reinterpret_cast<const char*>(pat), len);
    built_exact = exact;
  }
  return built;
}

#ifdef __SSE2__
// The bytes of the sixteen at p that may start the first character, as bits.
inline int candidates16(const CharPattern& cp, const unsigned char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(cp.ascii[0]))),
                                         _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(cp.ascii[1])))));
  return cp.high ? m | _mm_movemask_epi8(v) : m;
}
#endif

// The first byte in [p, to) that may start the first character, or to. Text
// is mostly ASCII: sixteen bytes at a time go by when none of them may.
const unsigned char* next_candidate(const CharPattern& cp, const unsigned char* p, const unsigned char* to) {
#ifdef __SSE2__
  if (cp.few_ascii)
    for (; to - p >= 16; p += 16)
      for (int m = candidates16(cp, p); m; m &= m - 1) {
        int i = __builtin_ctz(static_cast<unsigned>(m));
        if (cp.starts[p[i]]) return p + i;
      }
#endif
  while (p < to && !cp.starts[*p]) p++;
  return p;
}

// The last byte in [start, q) that may start the first character, or null.
const unsigned char* prev_candidate(const CharPattern& cp, const unsigned char* q, const unsigned char* start) {
#ifdef __SSE2__
  if (cp.few_ascii)
    for (; q - start >= 16; q -= 16)
      for (int m = candidates16(cp, q - 16); m;) {
        int i = 31 - __builtin_clz(static_cast<unsigned>(m));
        if (cp.starts[q[i - 16]]) return q - 16 + i;
        m &= ~(1 << i);
      }
#endif
  while (q > start)
    if (cp.starts[*--q]) return q;
  return nullptr;
}

// The character at p as the user sees it: a soft break is a blank.
inline CharAt seen_char(const KovBuffer* b, const unsigned char* p) {
  if (*p == '\n' && b->style_start[p - b->text_start] == SOFT_BREAK) return {' ', 1};
  return char_at(p, b->text_end, true);
}

// The end of the pattern's match that starts at p and ends by limit, or null.
const unsigned char* match_chars(const KovBuffer* b, const CharPattern& pat, const unsigned char* p,
                                 const unsigned char* limit) {
  for (int i = 0; i < pat.n; i++) {
    if (p >= limit) return nullptr;
    CharAt c = seen_char(b, p);
    if (c.cp != pat.cp[i] && fold_cp(c.cp, pat.exact) != pat.cp[i]) return nullptr;
    p += c.len;
  }
  return p <= limit ? p : nullptr;
}

// Exact ASCII is matched byte for byte: an ASCII byte is always a whole character.
bool plain_ascii(const unsigned char* pat, int n, bool exact) {
  if (!exact) return false;
  for (int i = 0; i < n; i++)
    if (pat[i] >= 0x80) return false;
  return true;
}

}  // namespace

bool KovBuffer::chars_utf8() const { return utf8_charset && !code_display; }

unsigned char* KovBuffer::forward_chars(const unsigned char* pat, int n, unsigned char* from, unsigned char* to) {
  const CharPattern& cp = char_pattern(pat, n, exact_case);
  const unsigned char* p = from;
  if (p < to && !char_boundary(text_start, p, text_end, true)) {
    const unsigned char* s = char_start(text_start, p, text_end, true);
    p = s + char_len(s, text_end, true);
  }
  while (p < to) {
    if (cp.only >= 0) {
      p = static_cast<const unsigned char*>(memchr(p, cp.only, to - p));
      if (!p) return nullptr;
    } else {
      p = next_candidate(cp, p, to);
      if (p >= to) return nullptr;
    }
    if (*p < 0x80 || *p >= 0xC0 || char_boundary(text_start, p, text_end, true)) {
      if (const unsigned char* e = match_chars(this, cp, p, to)) {
        found_start = const_cast<unsigned char*>(p);
        found_end = const_cast<unsigned char*>(e);
        return found_end;
      }
    }
    p++;
  }
  return nullptr;
}

unsigned char* KovBuffer::backward_chars(const unsigned char* pat, int n, unsigned char* at, unsigned char* start) {
  const CharPattern& cp = char_pattern(pat, n, exact_case);
  unsigned char* at_char = char_boundary(text_start, at, text_end, true)
                               ? at : const_cast<unsigned char*>(char_start(text_start, at, text_end, true));
  // The match found last starts at the point: the one before it ends there
  // at the latest; otherwise a match may take the character at the point.
  const unsigned char* limit = at_char;
  if (at_char < text_end && !match_chars(this, cp, at_char, text_end))
    limit = at_char + char_len(at_char, text_end, true);
  for (const unsigned char *q = at_char, *p; (p = prev_candidate(cp, q, start)); q = p) {
    if (*p >= 0x80 && *p < 0xC0 && !char_boundary(text_start, p, text_end, true)) continue;
    if (const unsigned char* e = match_chars(this, cp, p, limit)) {
      found_start = const_cast<unsigned char*>(p);
      found_end = const_cast<unsigned char*>(e);
      return found_start;
    }
  }
  return nullptr;
}

unsigned char* KovBuffer::forward_search(const unsigned char* pat, unsigned char* from,
                                         unsigned char* to) {
  int n = searchable_length(pat);
  if (n == 0 || !from || !to || from >= to) return nullptr;
  if (chars_utf8() && !plain_ascii(pat, n, exact_case)) return forward_chars(pat, n, from, to);
  if (to - from < n) return nullptr;
  bool exact = exact_case;
  SkipTable& t = forward_table;
  t.reset();
  for (int i = 0; i < n; i++) t.set(fold(pat[i], exact), n - 1 - i);  // later bytes win

  // pos is the text byte under the pattern's last byte; the match must end before `to`.
  unsigned char* pos = from + n - 1;
  while (pos < to) {
    int m = 0;
    while (m < n && same(seen(this, pos - m), pat[n - 1 - m], exact)) m++;
    if (m == n) {
      found_start = pos + 1 - n;
      return found_end = pos + 1;
    }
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
  if (chars_utf8() && !plain_ascii(pat, n, exact_case)) return backward_chars(pat, n, at, start);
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
    if (m == n) {
      found_end = ws + n;
      return found_start = ws;
    }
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
    found_start = p;
    found_end = p + char_len(p, text_end, chars_utf8());
    goto_location(found_end);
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
    found_end = p;
    found_start = const_cast<unsigned char*>(char_start(text_start, p - 1, text_end, chars_utf8()));
    goto_location(found_start);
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

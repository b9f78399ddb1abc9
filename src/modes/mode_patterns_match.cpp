// The modes' own pattern matcher: anchored, lazy repetition, one optional
// group. Paragraph delimiters, comment delimiters and the colouriser use it.
//
// Elements: '$' a newline, '.' any byte, '\(' and '\)' mark the group, '\x'
// the byte x, '[set]' and '[^set]' with ranges ('$' inside is the newline),
// any other byte itself. '*' after an element: zero or more, '+': one or
// more; repetition stops as soon as the rest of the pattern matches.
#include <algorithm>
#include <cstring>
#include <string>

#include "modes/kov_mode.h"

bool KovMode::stop_filtering = false;
const unsigned char* KovMode::the_match = nullptr;
int KovMode::whole_match = 0;

namespace {

// At most this many alternatives are tried; a further '|' ends the last one.
constexpr int MAX_ALTERNATIVES = 32;
// Texts are matched up to this many bytes: patterns never need more, and a
// caller's text without a terminator stays bounded.
constexpr int MAX_MATCH = 1 << 20;
// Steps one match may take: a fixed allowance plus a few per byte it has
// reached, so a long line comment still matches whole while nested
// repetitions (a*a*a*b), which try every split of the text between them, are
// taken not to match: a pattern in a configuration never stalls colouring.
constexpr long STEP_BASE = 100000;
constexpr long STEPS_PER_BYTE = 8;
constexpr long STEP_CAP = 4000000;
long steps = 0;
bool gave_up = false;
const unsigned char* origin = nullptr;    // where the match started
const unsigned char* furthest = nullptr;  // the furthest byte it reached

bool out_of_steps(const unsigned char* t) {
  if (t > furthest) furthest = t;
  if (++steps > std::min(STEP_CAP, STEP_BASE + STEPS_PER_BYTE * (furthest - origin))) gave_up = true;
  return gave_up;
}

struct MatchState {
  const unsigned char* end;          // first byte not to read
  const unsigned char* group_start;  // where '\(' was met, or null
  const unsigned char* group_end;    // where '\)' was met, or null
};

const char* element_end(const char* p) {
  if (p[0] == '\\' && p[1]) return p + 2;
  if (p[0] != '[') return p + 1;
  const char* q = p + 1;
  if (*q == '^') q++;
  while (*q && *q != ']') q += (q[0] == '\\' && q[1]) ? 2 : 1;
  return *q ? q + 1 : q;
}

unsigned char set_byte(const char*& q) {
  if (q[0] == '\\' && q[1]) {
    q += 2;
    return static_cast<unsigned char>(q[-1]);
  }
  unsigned char c = static_cast<unsigned char>(*q++);
  return c == '$' ? '\n' : c;
}

bool element_matches(const char* p, const char* e, unsigned char c) {
  if (p[0] == '\\') return static_cast<unsigned char>(p[1]) == c;
  if (p[0] == '$') return c == '\n';
  if (p[0] == '.') return true;
  if (p[0] != '[') return static_cast<unsigned char>(p[0]) == c;
  const char* q = p + 1;
  bool negate = *q == '^';
  if (negate) q++;
  const char* stop = e[-1] == ']' ? e - 1 : e;
  bool in = false;
  while (q < stop) {
    unsigned char lo = set_byte(q);
    unsigned char hi = lo;
    if (q[0] == '-' && q + 1 < stop) {
      q++;
      hi = set_byte(q);
    }
    if (c >= lo && c <= hi) in = true;
  }
  return in != negate;
}

bool is_group_mark(const char* p, char which) { return p[0] == '\\' && p[1] == which; }

const unsigned char* match_here(const char* p, const unsigned char* t, MatchState& st) {
  for (;;) {
    if (out_of_steps(t)) return nullptr;
    if (!*p) return t;
    if (is_group_mark(p, '(')) {
      st.group_start = t;
      p += 2;
      continue;
    }
    if (is_group_mark(p, ')')) {
      st.group_end = t;
      p += 2;
      continue;
    }
    const char* e = element_end(p);
    if (*e == '*' || *e == '+') {
      const char* rest = e + 1;
      if (*e == '+') {
        if (t >= st.end || !element_matches(p, e, *t)) return nullptr;
        t++;
      }
      for (;;) {
        if (t >= st.end) {
          if (!*rest) return t;
          if (strcmp(rest, "\\)") == 0) {
            st.group_end = t;
            return t;
          }
          return nullptr;
        }
        if (!element_matches(p, e, *t)) break;
        MatchState saved = st;
        if (const unsigned char* r = match_here(rest, t, st)) return r;
        if (gave_up || out_of_steps(t)) return nullptr;
        st = saved;
        t++;
      }
      p = rest;
      continue;
    }
    if (t >= st.end || !element_matches(p, e, *t)) return nullptr;
    t++;
    p = e;
  }
}

int match_one(const char* pattern, const unsigned char* text, const unsigned char* end) {
  KovMode::the_match = nullptr;
  if (!pattern || !text) return 0;
  if (*pattern == '^') pattern++;
  MatchState st = {end, nullptr, nullptr};
  steps = 0;
  gave_up = false;
  origin = furthest = text;
  const unsigned char* r = match_here(pattern, text, st);
  KovMode::whole_match = r ? static_cast<int>(r - text) : 0;
  if (!r) return 0;
  if (st.group_start && st.group_end && st.group_end >= st.group_start) {
    KovMode::the_match = st.group_start;
    return static_cast<int>(st.group_end - st.group_start);
  }
  return static_cast<int>(r - text);
}

}  // namespace

int KovMode::re_match(const char* pattern, const unsigned char* text) {
  // The text is read up to its terminating zero, or a bounded length.
  const unsigned char* end = text;
  while (end && *end && end - text < MAX_MATCH) end++;
  return match_one(pattern, text, end);
}

const char* KovMode::next_alternative(const char* p, std::string& alt) {
  // An escaped pair is one element: "\\|" is a literal bar, "\\\\|" a
  // backslash and then the next alternative.
  const char* q = p;
  while (*q && *q != '|') q += (q[0] == '\\' && q[1]) ? 2 : 1;
  alt.assign(p, static_cast<size_t>(q - p));
  return *q ? q + 1 : nullptr;
}

int KovMode::re_match_alt(const char* pattern, const unsigned char* text, const unsigned char* end, bool line_start) {
  if (!pattern || !text || end <= text) return 0;
  if (!strchr(pattern, '|')) {  // no copy for a single pattern
    if (*pattern == '^' && !line_start) return 0;
    return match_one(pattern, text, end);
  }
  // One work copy, kept: this runs at many bytes of a text.
  thread_local std::string alt;
  const char* p = pattern;
  for (int k = 0; k < MAX_ALTERNATIVES && p; k++) {
    if (*p == '^' && !line_start) {  // skipped without a copy
      while (*p && *p != '|') p += (p[0] == '\\' && p[1]) ? 2 : 1;
      p = *p ? p + 1 : nullptr;
      continue;
    }
    const char* next = next_alternative(p, alt);
    int n = match_one(alt.c_str(), text, end);
    if (n > 0) return n;
    p = next;
  }
  return 0;
}

int KovMode::match_alternatives(const std::vector<PatternAlternative>& alts, const unsigned char* text,
                                const unsigned char* end, bool line_start) {
  if (!text || end <= text) return 0;
  unsigned char c = *text;
  for (const PatternAlternative& a : alts) {
    if (a.anchored && !line_start) continue;
    if (!(a.starts[c >> 3] & (1 << (c & 7)))) continue;
    int n = match_one(a.text.c_str(), text, end);
    if (n > 0) return n;
  }
  return 0;
}

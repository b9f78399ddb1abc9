// The regular-expression engine. A compiled program is a sequence of
// opcodes, each followed by its operands; a starred item has its opcode + 1:
//   1 group start (group number)    12 group end (group number)
//   2 literal byte (the byte)        4 any byte but the line end
//   6 set, 8 complement (count including the count byte, then the members)
//  10 end of line                   11 end of program
//  18 back reference (group number)
// Compiled for a UTF-8 text, where an item takes one whole character:
//  14 literal character (its code point, 3 bytes, high first)
//  16 any character but the line end
//  20 character in a set, 22 not in it (number of ranges, then each range's
//     first and last code point, 3 bytes each)
// A literal ASCII byte and a set of ASCII bytes keep their byte opcodes: an
// ASCII byte is always a whole character.
#include "core/regexp.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/char_bounds.h"
#include "core/regexp_automaton.h"

namespace {

enum : unsigned char {
  CBRA = 1, CCHR = 2, CDOT = 4, CCL = 6, NCCL = 8, CDOL = 10, CEOF = 11, CKET = 12, CBACK = 18,
  UCHR = 14, UDOT = 16, UCL = 20, NUCL = 22,
  STAR = 1,
};

constexpr int PROGRAM_SIZE = 512;
constexpr int MAX_GROUPS = 9;
constexpr int REPL_SIZE = 255;
constexpr int GENBUF_SIZE = 256;

unsigned char expbuf[PROGRAM_SIZE];
bool circf = false;          // anchored: matches only at a line start
int numbra = 0;              // groups of the program
bool compiled = false;       // expbuf holds a program
bool automaton_ready = false;  // expbuf is matched by the automata
bool program_utf8 = false;     // expbuf was compiled for a UTF-8 text: items take whole characters
// The expression expbuf was compiled from: compiled again, it gives the same
// program, and the automata built for it so far stay (search after search
// with one expression costs no compilation).
std::string compiled_from;
char* braslist[MAX_GROUPS];  // group bounds of the last match
char* braelist[MAX_GROUPS];

unsigned char replace_buf[REPL_SIZE + 1];
unsigned char replace_att[REPL_SIZE + 1];   // 1 where the byte was escaped
int replace_len = 0;
char genbuf[GENBUF_SIZE + 1];

const char* fail(const char* why) {
  compiled = false;
  compiled_from.clear();
  automaton_ready = false;
  program_utf8 = false;
  expbuf[0] = CEOF;
  circf = false;
  numbra = 0;
  return why;
}

void clear_groups() {
  for (int i = 0; i < MAX_GROUPS; i++) braslist[i] = braelist[i] = nullptr;
}

}  // namespace

const char* re_program() { return reinterpret_cast<const char*>(expbuf); }
int re_groups() { return numbra; }

bool re_group(int n, char*& start, char*& end) {
  if (n < 0 || n >= MAX_GROUPS || !braslist[n] || !braelist[n]) return false;
  start = braslist[n];
  end = braelist[n];
  return true;
}

namespace {

void put_cp(unsigned char*& ep, uint32_t cp) {
  *ep++ = static_cast<unsigned char>(cp >> 16);
  *ep++ = static_cast<unsigned char>(cp >> 8);
  *ep++ = static_cast<unsigned char>(cp);
}

uint32_t get_cp(const unsigned char* p) { return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]; }

// A set of a UTF-8 expression, from just past "[" (or "[^"): its members as
// code points, ranges compared by code point; one whose end is not above its
// start gives its two ends. Null with the error, or the position past "]".
const unsigned char* utf8_set(const unsigned char* sp, const unsigned char* re_end, std::string& ranges_out,
                              const char*& err) {
  std::basic_string<uint32_t> members;
  std::string ranges;
  auto add = [&ranges](uint32_t lo, uint32_t hi) {
    unsigned char b[6];
    unsigned char* p = b;
    put_cp(p, lo);
    put_cp(p, hi);
    ranges.append(reinterpret_cast<char*>(b), 6);
  };
  bool first = true;
  for (;;) {
    if (sp >= re_end) {
      err = "missing ]";
      return nullptr;
    }
    if (*sp == ']' && !first) break;
    CharAt c = char_at(sp, re_end, true);
    sp += c.len;
    if (c.cp == '-' && !first && sp < re_end && *sp != ']' && !members.empty()) {
      CharAt h = char_at(sp, re_end, true);
      sp += h.len;
      uint32_t lo = members.back();
      members.pop_back();
      if (h.cp > lo) add(lo, h.cp);
      else {
        add(lo, lo);
        add(h.cp, h.cp);
      }
    } else {
      members.push_back(c.cp);
    }
    first = false;
  }
  for (uint32_t m : members) add(m, m);
  ranges_out = ranges;
  return sp + 1;
}

}  // namespace

const char* my_re_comp(const char* re, bool utf8) {
  if (!re || !*re) return compiled ? nullptr : "No previous regular expression";
  if (compiled && program_utf8 == utf8 && compiled_from == re) return nullptr;
  const unsigned char* sp = reinterpret_cast<const unsigned char*>(re);
  const unsigned char* const re_end = sp + strlen(re);
  unsigned char* ep = expbuf;
  unsigned char* const end = expbuf + PROGRAM_SIZE;
  unsigned char* lastep = nullptr;
  int open[MAX_GROUPS];
  int depth = 0, groups = 0;
  circf = false;
  if (*sp == '^') {
    circf = true;
    sp++;
  }
  const char* too_long = "Regular expression too long";
  for (;;) {
    if (ep + (utf8 ? 4 : 2) >= end) return fail(too_long);  // room for an item and the end mark
    unsigned char c = *sp++;
    if (c == 0) {
      if (depth > 0) return fail("unmatched \\(");
      *ep++ = CEOF;
      numbra = groups;
      compiled = true;
      compiled_from = re;
      program_utf8 = utf8;
      automaton_ready = re_engine::automaton_prepare(expbuf, circf, numbra);
      return nullptr;
    }
    if (c != '*') lastep = ep;
    switch (c) {
      case '.':
        *ep++ = utf8 ? UDOT : CDOT;
        continue;
      case '*':
        if (!lastep || *lastep == CBRA || *lastep == CKET) break;  // a literal star
        *lastep |= STAR;
        continue;
      case '$':
        if (*sp != 0) break;
        *ep++ = CDOL;
        continue;
      case '[': {
        if (utf8) {
          // A set of ASCII members keeps the byte form (and the automata);
          // any other takes whole characters.
          bool negated = *sp == '^';
          const unsigned char* body = negated ? sp + 1 : sp;
          std::string ranges;
          const char* err = nullptr;
          const unsigned char* after = utf8_set(body, re_end, ranges, err);
          if (!after) return fail(err);
          bool ascii = !negated;
          for (size_t i = 0; ascii && i < ranges.size(); i += 6)
            ascii = get_cp(reinterpret_cast<const unsigned char*>(ranges.data()) + i + 3) < 0x80;
          if (!ascii) {
            size_t n = ranges.size() / 6;
            if (n > 255 || ep + 2 + ranges.size() >= end - 2) return fail(too_long);
            *ep++ = negated ? NUCL : UCL;
            *ep++ = static_cast<unsigned char>(n);
            memcpy(ep, ranges.data(), ranges.size());
            ep += ranges.size();
            sp = after;
            continue;
          }
        }
        unsigned char* set = ep;
        *ep++ = CCL;
        unsigned char* count = ep++;
        c = *sp++;
        if (c == '^') {
          *set = NCCL;
          c = *sp++;
        }
        bool first = true;
        do {
          if (c == 0) return fail("missing ]");
          if (c == '-' && !first && *sp != ']' && *sp != 0) {
            // A range: expanded now, bytes compared as signed values; one
            // whose end is not above its start gives its two ends only.
            signed char lo = static_cast<signed char>(ep[-1]);
            signed char hi = static_cast<signed char>(*sp++);
            if (hi > lo) {
              for (int v = lo + 1; v <= hi; v++) {
                if (ep >= end - 2) return fail(too_long);
                *ep++ = static_cast<unsigned char>(v);
              }
            } else {
              if (ep >= end - 2) return fail(too_long);
              *ep++ = static_cast<unsigned char>(hi);
            }
          } else {
            if (ep >= end - 2) return fail(too_long);
            *ep++ = c;
          }
          first = false;
        } while ((c = *sp++) != ']');
        if (ep - count > 255) return fail(too_long);  // the count is one byte
        *count = static_cast<unsigned char>(ep - count);
        continue;
      }
      case '\\':
        c = *sp++;
        if (c == '(') {
          if (groups >= MAX_GROUPS) return fail("too many \\(\\) pairs");
          *ep++ = CBRA;
          *ep++ = static_cast<unsigned char>(groups);
          open[depth++] = groups++;
          continue;
        }
        if (c == ')') {
          if (depth == 0) return fail("unmatched \\)");
          *ep++ = CKET;
          *ep++ = static_cast<unsigned char>(open[--depth]);
          continue;
        }
        if (c >= '1' && c <= '9') {
          *ep++ = CBACK;
          *ep++ = static_cast<unsigned char>(c - '1');
          continue;
        }
        if (c == 0) {  // a trailing backslash stands for itself
          c = '\\';
          sp--;
        }
        break;
      default:
        break;
    }
    if (utf8 && c >= 0x80) {
      // The whole character, however many bytes the pattern holds it in.
      CharAt ch = char_at(sp - 1, re_end, true);
      sp += ch.len - 1;
      *ep++ = UCHR;
      put_cp(ep, ch.cp);
      continue;
    }
    *ep++ = CCHR;
    *ep++ = c;
  }
}

// --- backtracking, for programs with back references ---

namespace {

// Steps one start position may take before the match gives up.
constexpr long STEP_BUDGET = 2000000;
constexpr long POLL_STEPS = 1 << 22;

using re_engine::Subject;

struct Backtrack {
  const Subject* s;
  const unsigned char* limit;   // no byte at or past it is read
  long budget;
  long since_poll;
  const char* failure;          // set when the match gave up
  const unsigned char* bra[MAX_GROUPS];
  const unsigned char* ket[MAX_GROUPS];
};

Backtrack bt;

bool bt_step() {
  if (--bt.budget < 0) {
    bt.failure = RE_TOO_COSTLY;
    return false;
  }
  if (++bt.since_poll >= POLL_STEPS) {
    bt.since_poll = 0;
    if (bt.s->interrupted && bt.s->interrupted(bt.s->data)) {
      bt.failure = RE_INTERRUPTED;
      return false;
    }
  }
  return true;
}

// The byte at p when it can be read (inside the line and before the limit), or -1.
inline int bt_byte(const unsigned char* p) {
  if (p >= bt.limit || bt.s->hard_newline(p)) return -1;
  return bt.s->byte(p);
}

bool bt_in_set(const unsigned char* set, int c, bool member) {
  if (c < 0) return false;
  int n = set[0];
  for (int i = 1; i < n; i++)
    if (set[i] == c) return member;
  return !member;
}

// The character at p when it can be read whole (inside the line and before
// the limit): its code point and length; len 0 when it cannot.
inline CharAt bt_char(const unsigned char* p) {
  if (p >= bt.limit || bt.s->hard_newline(p)) return {0, 0};
  if (*p == '\n') return {' ', 1};  // a soft break
  CharAt c = char_at(p, bt.s->end, true);
  if (c.len > bt.limit - p) return {0, 0};
  return c;
}

// Whether cp is in the ranges of a UTF-8 set (count, then the ranges).
bool bt_in_ranges(const unsigned char* set, uint32_t cp) {
  int n = set[0];
  for (int i = 0; i < n; i++) {
    const unsigned char* r = set + 1 + 6 * i;
    if (cp >= get_cp(r) && cp <= get_cp(r + 3)) return true;
  }
  return false;
}

// The text of group n matches again at lp: the length it takes there, or
// -1. Compiled for a UTF-8 text, the same characters must follow, compared
// by code point: the store may hold one character in more than one form
// (é as one byte or as its raw UTF-8), and a byte inside a character never
// matches.
long bt_same_as_group(int n, const unsigned char* lp) {
  const unsigned char* g = bt.bra[n];
  const unsigned char* const ge = bt.ket[n];
  if (!program_utf8) {
    long len = ge - g;
    for (long i = 0; i < len; i++)
      if (bt_byte(lp + i) != bt.s->byte(g + i)) return -1;
    return len;
  }
  const unsigned char* p = lp;
  while (g < ge) {
    CharAt want = *g == '\n' ? CharAt{' ', 1} : char_at(g, bt.s->end, true);  // a soft break
    CharAt got = bt_char(p);
    if (got.len == 0 || got.cp != want.cp) return -1;
    g += want.len;
    p += got.len;
  }
  return p - lp;
}

const unsigned char* bt_advance(const unsigned char* lp, const unsigned char* ep);

// Gives a starred item back one copy (of `step` bytes) at a time, from lp
// (past the longest run) down to curlp, trying the rest after each.
const unsigned char* bt_star(const unsigned char* lp, const unsigned char* curlp, const unsigned char* ep,
                             long step) {
  for (;;) {
    if (const unsigned char* r = bt_advance(lp, ep)) return r;
    if (bt.failure || step == 0 || lp - step < curlp) return nullptr;
    lp -= step;
  }
}

// The same for an item of whole characters: one character back at a time.
const unsigned char* bt_star_chars(const unsigned char* lp, const unsigned char* curlp, const unsigned char* ep) {
  for (;;) {
    if (const unsigned char* r = bt_advance(lp, ep)) return r;
    if (bt.failure || lp <= curlp) return nullptr;
    lp = char_before(bt.s->begin, lp, bt.s->end, true);
  }
}

// Whether the character c (len > 0) answers the UTF-8 item at ep (its
// opcode, starred or not, before ep).
bool bt_char_item(unsigned char op, const unsigned char* ep, CharAt c) {
  if (c.len == 0) return false;
  switch (op & ~STAR) {
    case UCHR: return get_cp(ep) == c.cp;
    case UDOT: return true;
    case UCL: return bt_in_ranges(ep, c.cp);
    default: return !bt_in_ranges(ep, c.cp);  // NUCL
  }
}

// Bytes of the operands of a UTF-8 item.
int bt_char_operands(unsigned char op, const unsigned char* ep) {
  switch (op & ~STAR) {
    case UCHR: return 3;
    case UDOT: return 0;
    default: return 1 + 6 * ep[0];
  }
}

const unsigned char* bt_advance(const unsigned char* lp, const unsigned char* ep) {
  for (;;) {
    if (!bt_step()) return nullptr;
    switch (*ep++) {
      case UCHR:
      case UDOT:
      case UCL:
      case NUCL: {
        unsigned char op = ep[-1];
        CharAt c = bt_char(lp);
        if (!bt_char_item(op, ep, c)) return nullptr;
        lp += c.len;
        ep += bt_char_operands(op, ep);
        continue;
      }
      case UCHR | STAR:
      case UDOT | STAR:
      case UCL | STAR:
      case NUCL | STAR: {
        unsigned char op = ep[-1];
        const unsigned char* curlp = lp;
        for (CharAt c; bt_char_item(op, ep, c = bt_char(lp));) lp += c.len;
        ep += bt_char_operands(op, ep);
        return bt_star_chars(lp, curlp, ep);
      }
      case CCHR:
        if (bt_byte(lp) == *ep++) {
          lp++;
          continue;
        }
        return nullptr;
      case CDOT:
        if (bt_byte(lp) >= 0) {
          lp++;
          continue;
        }
        return nullptr;
      case CDOL:
        if (bt.s->line_end(lp)) continue;
        return nullptr;
      case CEOF:
        return lp;
      case CCL:
      case NCCL:
        if (bt_in_set(ep, bt_byte(lp), ep[-1] == CCL)) {
          lp++;
          ep += *ep;
          continue;
        }
        return nullptr;
      case CBRA:
        bt.bra[*ep++] = lp;
        continue;
      case CKET:
        bt.ket[*ep++] = lp;
        continue;
      case CBACK: {
        int n = *ep++;
        if (!bt.bra[n] || !bt.ket[n]) return nullptr;
        long len = bt_same_as_group(n, lp);
        if (len < 0) return nullptr;
        lp += len;
        continue;
      }
      case CBACK | STAR: {
        int n = *ep++;
        if (!bt.bra[n] || !bt.ket[n]) return nullptr;
        // Copies of the group's own length are given back by that step;
        // copies that differ (a character held in another form) keep each
        // end, given back one at a time.
        const long group_len = bt.ket[n] - bt.bra[n];
        const unsigned char* curlp = lp;
        std::vector<const unsigned char*> ends;
        long copies = 0, len;
        while ((len = bt_same_as_group(n, lp)) > 0) {
          if (len != group_len && ends.empty())
            for (long i = 0; i <= copies; i++) ends.push_back(curlp + i * group_len);
          lp += len;
          copies++;
          if (!ends.empty()) ends.push_back(lp);
          if (!bt_step()) return nullptr;
        }
        if (ends.empty()) return bt_star(lp, curlp, ep, group_len);
        for (size_t i = ends.size(); i-- > 0;) {
          if (const unsigned char* r = bt_advance(ends[i], ep)) return r;
          if (bt.failure) return nullptr;
        }
        return nullptr;
      }
      case CDOT | STAR: {
        const unsigned char* curlp = lp;
        while (bt_byte(lp) >= 0) lp++;
        return bt_star(lp, curlp, ep, 1);
      }
      case CCHR | STAR: {
        const unsigned char* curlp = lp;
        int c = *ep++;
        while (bt_byte(lp) == c) lp++;
        return bt_star(lp, curlp, ep, 1);
      }
      case CCL | STAR:
      case NCCL | STAR: {
        bool member = ep[-1] == (CCL | STAR);
        const unsigned char* curlp = lp;
        while (bt_in_set(ep, bt_byte(lp), member)) lp++;
        ep += *ep;
        return bt_star(lp, curlp, ep, 1);
      }
      default:
        return nullptr;  // an empty (failed) program matches nothing
    }
  }
}

// One anchored attempt at p; on success the match's end, the groups in bt.
const unsigned char* bt_try(const unsigned char* p, const unsigned char* program) {
  for (int i = 0; i < MAX_GROUPS; i++) bt.bra[i] = bt.ket[i] = nullptr;
  bt.budget = STEP_BUDGET;
  return bt_advance(p, program);
}

re_engine::SearchResult bt_search(const Subject& s, const unsigned char* from, const unsigned char* limit,
                                  const unsigned char** slots) {
  bt.s = &s;
  bt.limit = limit;
  bt.failure = nullptr;
  const unsigned char* program = expbuf;
  // Without the anchor, only positions holding the program's first literal
  // byte are tried (a blank may also be a soft break: no jumping then).
  int first = !circf && expbuf[0] == CCHR ? expbuf[1] : -1;
  bool jump = first >= 0 && first != ' ' && first != '\n';
  for (const unsigned char* p = from; p <= limit; p++) {
    // A match of whole characters starts on one.
    if (program_utf8 && p < limit && !char_boundary(s.begin, p, s.end, true)) continue;
    if (circf && !s.line_start(p)) {
      p = s.end_of_line(p);  // the loop steps over the newline to the next line start
      continue;
    }
    if (first >= 0) {
      if (jump && p < limit) {
        const void* hit = memchr(p, first, limit - p);
        if (!hit) return re_engine::NO_MATCH;
        p = static_cast<const unsigned char*>(hit);
      }
      if (p >= limit || s.byte(p) != first) continue;
    }
    if (const unsigned char* r = bt_try(p, program)) {
      slots[0] = p;
      slots[1] = r;
      for (int i = 0; i < MAX_GROUPS; i++) {
        slots[2 + 2 * i] = bt.bra[i];
        slots[3 + 2 * i] = bt.ket[i];
      }
      return re_engine::MATCHED;
    }
    if (bt.failure) return bt.failure == RE_INTERRUPTED ? re_engine::INTERRUPTED : re_engine::NO_MATCH;
  }
  return re_engine::NO_MATCH;
}

const char* last_failure = nullptr;
int64_t unpolled = 0;   // bytes searched since ^G was last looked for
ReText searched = {};   // the text of the last search, for the soft breaks of its groups

void keep_groups(const unsigned char* const* slots) {
  for (int i = 0; i < MAX_GROUPS; i++) {
    const unsigned char* b = slots[2 + 2 * i];
    const unsigned char* e = slots[3 + 2 * i];
    bool both = b && e && i < numbra;
    braslist[i] = both ? const_cast<char*>(reinterpret_cast<const char*>(b)) : nullptr;
    braelist[i] = both ? const_cast<char*>(reinterpret_cast<const char*>(e)) : nullptr;
  }
}

}  // namespace

const char* const RE_TOO_COSTLY = "Regular expression too costly to match";
const char* const RE_INTERRUPTED = "Search Aborted";
const char* const RE_REPL_TOO_LONG = "re too long.";

const char* re_failure() { return last_failure; }

bool re_search(const ReText& text, const unsigned char* from, const unsigned char* limit,
               const unsigned char*& start, const unsigned char*& end) {
  last_failure = nullptr;
  clear_groups();
  if (!compiled || !text.begin || !from || !limit || from > limit) return false;
  searched = text;
  // Many short searches (backward search runs one per line) add up: ^G is
  // looked for between them too.
  if (unpolled > (1 << 20) && text.interrupted) {
    unpolled = 0;
    if (text.interrupted(text.data)) {
      last_failure = RE_INTERRUPTED;
      return false;
    }
  }
  Subject s{text.begin, text.end, text.style, text.interrupted, text.data};
  if (text.from_starts_line >= 0) {
    s.told_at = from;
    s.told_line_start = text.from_starts_line != 0;
  }
  const unsigned char* slots[re_engine::GROUP_SLOTS] = {};
  re_engine::SearchResult r = automaton_ready ? re_engine::automaton_search(s, from, limit, slots)
                                              : bt_search(s, from, limit, slots);
  if (r == re_engine::INTERRUPTED) last_failure = RE_INTERRUPTED;
  if (r == re_engine::NO_MATCH && !automaton_ready && bt.failure) last_failure = bt.failure;
  unpolled += (r == re_engine::MATCHED ? slots[1] : limit) - from;
  if (r != re_engine::MATCHED) return false;
  keep_groups(slots);
  start = slots[0];
  end = slots[1];
  return true;
}

char* advance(char* s, const char* program) {
  last_failure = nullptr;
  if (!s || !program) return nullptr;
  const unsigned char* t = reinterpret_cast<const unsigned char*>(s);
  Subject subject{t, t + strlen(s), nullptr, nullptr, nullptr};
  bt.s = &subject;
  bt.limit = subject.end;
  bt.failure = nullptr;
  bt.since_poll = 0;
  const unsigned char* r = bt_try(t, reinterpret_cast<const unsigned char*>(program));
  last_failure = bt.failure;
  if (!r) return nullptr;
  for (int i = 0; i < MAX_GROUPS; i++) {
    braslist[i] = const_cast<char*>(reinterpret_cast<const char*>(bt.bra[i]));
    braelist[i] = const_cast<char*>(reinterpret_cast<const char*>(bt.ket[i]));
  }
  return const_cast<char*>(reinterpret_cast<const char*>(r));
}

char* my_re_exec(char* s, char*& start) {
  if (!s) return nullptr;
  const unsigned char* t = reinterpret_cast<const unsigned char*>(s);
  ReText text;
  text.begin = t;
  text.end = t + strlen(s);
  const unsigned char *b, *e;
  if (!re_search(text, t, text.end, b, e)) return nullptr;
  start = const_cast<char*>(reinterpret_cast<const char*>(b));
  return const_cast<char*>(reinterpret_cast<const char*>(e));
}

const char* _compsub(const char* re, const char* repl, bool utf8) {
  if (const char* err = my_re_comp(re, utf8)) return err;
  int n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(repl ? repl : ""); *p; p++) {
    if (n >= REPL_SIZE) {
      replace_len = 0;
      return RE_REPL_TOO_LONG;
    }
    unsigned char escaped = 0;
    if (*p == '\\' && p[1]) {
      escaped = 1;
      p++;
    }
    replace_buf[n] = *p;
    replace_att[n++] = escaped;
  }
  replace_len = n;
  replace_buf[n] = 0;
  return nullptr;
}

char* _dosub(char* start, char* end, int* len) {
  int n = 0;
  bool cut = false;
  // Text taken from the searched text gives its soft breaks as blanks.
  auto put = [&n, &cut](const char* from, const char* to) {
    if (to - from > GENBUF_SIZE - n) cut = true;
    for (; from < to && n < GENBUF_SIZE; from++) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(from);
      bool soft = *p == '\n' && searched.style && p >= searched.begin && p < searched.end &&
                  searched.style[p - searched.begin] == RE_SOFT_BREAK;
      genbuf[n++] = soft ? ' ' : *from;
    }
  };
  for (int i = 0; i < replace_len && !cut; i++) {
    unsigned char c = replace_buf[i];
    if (c == '&') {
      put(start, end);
    } else if (replace_att[i] && c >= '1' && c < '1' + numbra) {
      char *gs, *ge;
      if (re_group(c - '1', gs, ge)) put(gs, ge);
    } else if (n < GENBUF_SIZE) {
      genbuf[n++] = static_cast<char>(c);
    } else {
      cut = true;
    }
  }
  // A cut replacement would put in other text than the one asked for.
  if (cut) {
    last_failure = RE_REPL_TOO_LONG;
    genbuf[0] = 0;
    if (len) *len = 0;
    return nullptr;
  }
  genbuf[n] = 0;
  if (len) *len = n;
  return genbuf;
}

// The regular-expression engine. A compiled program is a sequence of
// opcodes, each followed by its operands; a starred item has its opcode + 1:
//   1 group start (group number)    12 group end (group number)
//   2 literal byte (the byte)        4 any byte but the string end
//   6 set, 8 complement (count including the count byte, then the members)
//  10 end of string                 11 end of program
//  18 back reference (group number)
#include "core/regexp.h"

#include <cstring>

namespace {

enum : unsigned char {
  CBRA = 1, CCHR = 2, CDOT = 4, CCL = 6, NCCL = 8, CDOL = 10, CEOF = 11, CKET = 12, CBACK = 18,
  STAR = 1,
};

constexpr int PROGRAM_SIZE = 512;
constexpr int MAX_GROUPS = 9;
constexpr int REPL_SIZE = 255;
constexpr int GENBUF_SIZE = 256;

unsigned char expbuf[PROGRAM_SIZE];
bool circf = false;          // anchored at the string's start
int numbra = 0;              // groups of the program
bool compiled = false;       // expbuf holds a program
char* braslist[MAX_GROUPS];  // group bounds of the last match
char* braelist[MAX_GROUPS];

unsigned char replace_buf[REPL_SIZE + 1];
unsigned char replace_att[REPL_SIZE + 1];   // 1 where the byte was escaped
int replace_len = 0;
char genbuf[GENBUF_SIZE + 1];

const char* fail(const char* why) {
  compiled = false;
  expbuf[0] = CEOF;
  circf = false;
  numbra = 0;
  return why;
}

bool in_set(const unsigned char* set, unsigned char c, bool member) {
  if (c == 0) return false;  // the string end is in no set and no complement
  int n = set[0];
  for (int i = 1; i < n; i++)
    if (set[i] == c) return member;
  return !member;
}

void clear_groups() {
  for (int i = 0; i < MAX_GROUPS; i++) braslist[i] = braelist[i] = nullptr;
}

// Backtracks over a starred item: lp stands just past the longest run, which
// is given back one item (of `step` bytes) at a time down to curlp.
char* star(char* lp, char* curlp, const unsigned char* ep, int step) {
  for (;;) {
    if (char* r = advance(lp, reinterpret_cast<const char*>(ep))) return r;
    if (lp - step < curlp || step == 0) return nullptr;
    lp -= step;
  }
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

const char* my_re_comp(const char* re) {
  if (!re || !*re) return compiled ? nullptr : "No previous regular expression";
  const unsigned char* sp = reinterpret_cast<const unsigned char*>(re);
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
    if (ep + 2 >= end) return fail(too_long);  // room for an item and the end mark
    unsigned char c = *sp++;
    if (c == 0) {
      if (depth > 0) return fail("unmatched \\(");
      *ep++ = CEOF;
      numbra = groups;
      compiled = true;
      return nullptr;
    }
    if (c != '*') lastep = ep;
    switch (c) {
      case '.':
        *ep++ = CDOT;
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
    *ep++ = CCHR;
    *ep++ = c;
  }
}

char* advance(char* s, const char* program) {
  char* lp = s;
  const unsigned char* ep = reinterpret_cast<const unsigned char*>(program);
  for (;;) {
    switch (*ep++) {
      case CCHR:
        if (static_cast<unsigned char>(*lp++) == *ep++) continue;
        return nullptr;
      case CDOT:
        if (*lp++) continue;
        return nullptr;
      case CDOL:
        if (*lp == 0) continue;
        return nullptr;
      case CEOF:
        return lp;
      case CCL:
        if (in_set(ep, static_cast<unsigned char>(*lp++), true)) {
          ep += *ep;
          continue;
        }
        return nullptr;
      case NCCL:
        if (in_set(ep, static_cast<unsigned char>(*lp++), false)) {
          ep += *ep;
          continue;
        }
        return nullptr;
      case CBRA:
        braslist[*ep++] = lp;
        continue;
      case CKET:
        braelist[*ep++] = lp;
        continue;
      case CBACK: {
        int n = *ep++;
        if (!braslist[n] || !braelist[n]) return nullptr;
        size_t len = braelist[n] - braslist[n];
        if (strncmp(braslist[n], lp, len) != 0) return nullptr;
        lp += len;
        continue;
      }
      case CBACK | STAR: {
        int n = *ep++;
        if (!braslist[n] || !braelist[n]) return nullptr;
        int len = static_cast<int>(braelist[n] - braslist[n]);
        char* curlp = lp;
        while (len > 0 && strncmp(braslist[n], lp, len) == 0) lp += len;
        return star(lp, curlp, ep, len);
      }
      case CDOT | STAR: {
        char* curlp = lp;
        while (*lp) lp++;
        return star(lp, curlp, ep, 1);
      }
      case CCHR | STAR: {
        char* curlp = lp;
        unsigned char c = *ep++;
        while (*lp && static_cast<unsigned char>(*lp) == c) lp++;
        return star(lp, curlp, ep, 1);
      }
      case CCL | STAR:
      case NCCL | STAR: {
        bool member = ep[-1] == (CCL | STAR);
        char* curlp = lp;
        while (in_set(ep, static_cast<unsigned char>(*lp), member)) lp++;
        ep += *ep;
        return star(lp, curlp, ep, 1);
      }
      default:
        return nullptr;  // an empty (failed) program matches nothing
    }
  }
}

char* my_re_exec(char* s, char*& start) {
  if (!compiled || !s) return nullptr;
  const char* program = re_program();
  if (circf) {
    clear_groups();
    char* r = advance(s, program);
    if (r) start = s;
    return r;
  }
  if (expbuf[0] == CCHR) {  // only positions holding the first literal byte
    char c = static_cast<char>(expbuf[1]);
    for (char* p = s; *p; p++) {
      if (*p != c) continue;
      clear_groups();
      if (char* r = advance(p, program)) {
        start = p;
        return r;
      }
    }
    return nullptr;
  }
  for (char* p = s;; p++) {
    clear_groups();
    if (char* r = advance(p, program)) {
      start = p;
      return r;
    }
    if (!*p) return nullptr;
  }
}

const char* _compsub(const char* re, const char* repl) {
  if (const char* err = my_re_comp(re)) return err;
  int n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(repl ? repl : ""); *p; p++) {
    if (n >= REPL_SIZE) {
      replace_len = 0;
      return "re too long.";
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
  auto put = [&n](const char* from, const char* to) {
    while (from < to && n < GENBUF_SIZE) genbuf[n++] = *from++;
  };
  for (int i = 0; i < replace_len && n < GENBUF_SIZE; i++) {
    unsigned char c = replace_buf[i];
    if (c == '&') {
      put(start, end);
    } else if (replace_att[i] && c >= '1' && c < '1' + numbra) {
      char *gs, *ge;
      if (re_group(c - '1', gs, ge)) put(gs, ge);
    } else {
      genbuf[n++] = static_cast<char>(c);
    }
  }
  genbuf[n] = 0;
  if (len) *len = n;
  return genbuf;
}

// The syntax colouriser: writes the style code of every byte of a buffer
// from its mode's attributes (comments, strings, ... opened and closed by
// patterns, possibly nested), its keyword table and the words it learns from
// second-style rules. The underline bits of every style byte are kept, and
// a soft line break keeps its whole byte.
//
// Between calls the colouring state lives in the style code of each
// newline, and inside long lines in the store's colouring marks; an edit
// recolours from its line (or the mark before it) on until a line ends, or
// a mark is reached, in the state it had before.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/kov_buffer.h"
#include "modes/kov_mode.h"

namespace {

constexpr int MAX_NESTING = COLOUR_NESTING;  // deeper openings inside nested attributes are ignored
constexpr int64_t RESTYLED_BEFORE = 256;     // a word before a colouring's start may take its style at once

// A style byte is written only when it changes: the styles of a text that
// stays in the standard style are never written, and their pages stay
// unallocated (a plain text costs no memory for them).
inline void set_style(unsigned char* s, const unsigned char* p, int x) {
  if (*p == '\n' && *s == SOFT_BREAK) return;
  unsigned char v = static_cast<unsigned char>((*s & 0xE0) | x);
  if (*s != v) *s = v;
}

inline void set_styles(unsigned char* s, const unsigned char* p, int64_t n, int x) {
  for (int64_t i = 0; i < n; i++) set_style(s + i, p + i, x);
}

inline bool in_list(const unsigned char* list, int k) {
  for (; *list; list++)
    if (*list == k) return true;
  return false;
}

inline bool blank(unsigned char c) { return c == ' ' || c == '\t'; }

inline const char* as_chars(const unsigned char* p) { return reinterpret_cast<const char*>(p); }

// A newline that a match consumed carries the state after it, where the
// next line's recolouring resumes (newlines are not drawn: no colour shows).
inline void newline_takes_state(const unsigned char* p, unsigned char* s, int state) {
  if (p[-1] == '\n') set_style(s - 1, p - 1, state);
}

// Past the newline (not a soft break) that ends the line of p, or end. No
// match reaches over a line's end into the next line: an edit recolours
// from its line's start, in the state the newline before it keeps, and the
// match would begin before that.
unsigned char* line_bound(unsigned char* p, const unsigned char* s, unsigned char* end) {
  for (unsigned char* q = p; q < end; q++) {
    q = static_cast<unsigned char*>(memchr(q, '\n', end - q));
    if (!q) return end;
    if (s[q - p] != SOFT_BREAK) return q + 1;
  }
  return end;
}

bool has_attribute(const KovMode* m, int k) {
  return k >= 3 && k < MODE_STYLES && m->open_att[k] && *m->open_att[k];
}

// A newline keeps only the innermost attribute, not the ones around it:
// in a mode where attributes nest, only a line that ends outside all of
// them tells the whole colouring state.
bool has_nesting(const KovMode* m) {
  for (int k = 3; k < MODE_STYLES; k++)
    if (((m->att_flags[k] & 8) || !m->reopen_alts[k].empty()) && has_attribute(m, k)) return true;
  return false;
}

// What a colouring does with the marks inside long lines: it compares its
// state with theirs at the old marks past the edit, and lays new ones.
struct MarkRun {
  ColourMarks* marks;
  const unsigned char* base;  // the text's first byte: marks are offsets from it
  size_t next_old = 0;        // the first old mark not yet passed
  std::vector<ColourMark> fresh;
  int missed = 0;             // old marks past the edit whose state differed

  MarkRun(ColourMarks* m, const unsigned char* text_start, const unsigned char* from) : marks(m), base(text_start) {
    if (!m) return;
    const auto& old = m->all();
    next_old = std::lower_bound(old.begin(), old.end(), from - base,
                                [](const ColourMark& k, int64_t v) { return k.offset < v; }) -
               old.begin();
  }
  // Where the run next has to look at marks: an old one, or where a new one
  // is due after `anchor`. Most bytes only compare with this.
  const unsigned char* next_look(const unsigned char* anchor) const {
    const unsigned char* due = anchor + COLOUR_MARK_SPACING;
    const std::vector<ColourMark>& old = marks->all();
    return next_old < old.size() ? std::min(due, base + old[next_old].offset) : due;
  }
  // The run went from `from` to `stop`: its marks take the place of the old
  // ones between. An old mark at the stop found its state again and stays;
  // a mark laid there is the new one.
  void lay(const unsigned char* from, const unsigned char* stop) {
    int64_t end = stop - base;
    if (!fresh.empty() && fresh.back().offset == end) end++;
    marks->replace(from - base + 1, end, fresh);
  }
};

// The bytes a match of a keyword pattern can start with, one bit each,
// kept by the pattern's text: the patterns are tried at most bytes of a
// text, and most bytes start none of them.
const unsigned char* pattern_starts(const char* pattern) {
  thread_local std::unordered_map<std::string, std::array<unsigned char, 32>> known;
  auto it = known.find(pattern);
  if (it == known.end()) {
    std::array<unsigned char, 32> bits{};
    std::vector<PatternAlternative> alts;
    KovMode::split_alternatives(pattern, alts);
    for (const PatternAlternative& a : alts)
      for (int i = 0; i < 32; i++) bits[i] |= a.starts[i];
    it = known.emplace(pattern, bits).first;
  }
  return it->second.data();
}

// Pattern slot k's start bits, looked up again only when the slot's text
// changed (learning a word may move the table, not the patterns' texts).
struct PatternStartCache {
  const char* word[KW_PATTERN_SLOTS] = {};
  const unsigned char* bits[KW_PATTERN_SLOTS] = {};
  bool may_start(int k, const char* pattern, unsigned char c) {
    if (word[k] != pattern) {
      word[k] = pattern;
      bits[k] = pattern_starts(pattern);
    }
    return bits[k][c >> 3] & (1 << (c & 7));
  }
};

ColourState state_of(int state, int depth, const int* stack) {
  ColourState c;
  c.state = state;
  c.depth = depth;
  memcpy(c.stack, stack, sizeof(int) * depth);
  return c;
}

// Marks a nesting level that an opening bracket pushed (see inner_bracket).
constexpr int BRACKET_LEVEL = 0x100;

// An opening bracket that nests inside attribute k (see inner_bracket).
bool inner_bracket_of(const KovMode* m, int k, unsigned char c) {
  int bit = c == '(' ? 1 : c == '[' ? 2 : c == '{' ? 4 : 0;
  return (m->inner_bracket[k] & bit) != 0;
}

// The pattern with each "\1" replaced by `word`.
std::string with_name(const char* pattern, const std::string& word) {
  std::string c;
  for (const char* q = pattern; *q; q++) {
    if (q[0] == '\\' && q[1] == '1') {
      c += word;
      q++;
    } else {
      if (q[0] == '\\' && q[1]) c += *q++;
      c += *q;
    }
  }
  return c;
}

// The text a pattern's "\1" stands for: the group's bytes, escaped.
std::string escaped(const unsigned char* group, int len) {
  if (!group || len <= 0) return "[^ \t$]+";  // no name found: any word
  std::string word;
  for (int i = 0; i < len; i++) {
    if (!isalnum(group[i])) word += '\\';
    word += static_cast<char>(group[i]);
  }
  return word;
}

// The texts that closing patterns with "\1" name: the group of their
// attribute's opening, per style code, kept for one colouring. An opening
// alternative that names "\1" opens the attribute again inside itself
// (an #if inside an #if 0 group), with the name of its own group for its
// closing, up to where that closes.
using Alternatives = std::vector<PatternAlternative>;

struct OpeningNames {
  bool known[MODE_STYLES] = {};
  std::string word[MODE_STYLES];     // the outermost opening's name
  Alternatives closing[MODE_STYLES];  // the closing pattern with that name put in
  std::vector<std::string> reopening[MODE_STYLES];  // the reopening alternatives, named
  std::vector<std::pair<int, Alternatives>> inner;  // reopened levels: code, their closing
  std::deque<std::pair<std::string, Alternatives>> made;  // the closings split so far, by pattern

  // The alternatives of a closing, split once per colouring.
  const Alternatives& split(const std::string& pattern) {
    auto it = std::find_if(made.begin(), made.end(), [&](const auto& c) { return c.first == pattern; });
    if (it != made.end()) return it->second;
    made.push_back({pattern, {}});
    KovMode::split_alternatives(pattern.c_str(), made.back().second);
    return made.back().second;
  }
  void name(const KovMode* m, int k, const unsigned char* group, int len) {
    std::string w = escaped(group, len);
    // Most openings repeat the last name ("/" of every comment): nothing to do.
    if (known[k] && w == word[k]) return;
    // The made closings are few (one per name): a run over a text of
    // generated names keeps only the latest.
    if (made.size() > 64) made.clear();
    known[k] = true;
    word[k] = w;
    closing[k] = split(with_name(m->close_att[k], word[k]));
    reopening[k].clear();
    for (const std::string& alt : m->reopen_alts[k]) reopening[k].push_back(with_name(alt.c_str(), word[k]));
  }
  // The closing alternatives of the innermost level of k.
  const Alternatives& closing_of(int k) const {
    return !inner.empty() && inner.back().first == k ? inner.back().second : closing[k];
  }
  void closed(int k) {
    if (!inner.empty() && inner.back().first == k) inner.pop_back();
  }
  // The length of a reopening of k at p, its level pushed; 0 for none.
  int reopen(const KovMode* m, int k, const unsigned char* p, const unsigned char* end, bool line_start) {
    for (const std::string& alt : reopening[k]) {
      int n = KovMode::re_match_alt(alt.c_str(), p, end, line_start);
      if (n <= 0) continue;
      inner.emplace_back(k, split(with_name(m->close_att[k], escaped(KovMode::the_match, KovMode::the_match ? n : 0))));
      return KovMode::the_match ? KovMode::whole_match : n;
    }
    return 0;
  }
};

// The opening of attribute k that the line start p is inside of: the last
// match of its opening pattern on the line where the attribute began (found
// back from p over the lines that start inside k, no further than floor).
void find_opening_name(const KovMode* m, int k, const unsigned char* p, const unsigned char* s,
                       const unsigned char* floor, OpeningNames& names) {
  constexpr int64_t LOOK_BACK = 1 << 20;
  auto line_start_of = [floor](const unsigned char* q) {
    while (q > floor && q[-1] != '\n') q--;
    return q;
  };
  const unsigned char* ls = line_start_of(p);
  for (;;) {
    if (ls <= floor || p - ls > LOOK_BACK) {
      names.name(m, k, nullptr, 0);
      return;
    }
    const unsigned char snl = s[(ls - 1) - p];  // the newline before ls
    if (snl != SOFT_BREAK && (snl & 31) != k) break;
    ls = line_start_of(ls - 1);
  }
  const unsigned char* group = nullptr;
  int len = 0;
  const unsigned char* le = ls;
  while (le < p && *le != '\n') le++;
  if (le < p) le++;
  for (const unsigned char* q = ls; *q != '\n' && q < p; q++) {
    int n = KovMode::match_alternatives(m->open_alts[k], q, le, q[-1] == '\n');
    if (n > 0 && KovMode::the_match) {
      group = KovMode::the_match;
      len = n;
    }
  }
  names.name(m, k, group, len);
}

}  // namespace

// Learns a word for good: counts it when it was not known yet.
static void learn(KovMode* m, const unsigned char* w, int len, int style) {
  if (len <= 0) return;
  bool known = m->intern(as_chars(w), -1, len, 0) >= 0;
  if (m->intern(as_chars(w), style, len, -1) < 0) {
    fprintf(stderr, "keyword table overflow...\n");
    return;
  }
  if (!known) KovMode::learned_words++;
}

// The rules that look at the line's last ';' would search the rest of the
// line at every keyword: on a line of megabytes that is a pass over the
// line per keyword. The text does not change during one colouring, so the
// line's end, its last ';' and the next '[' are found once and reused.
namespace {

unsigned colouring_run = 0;  // a new one for every colouring: what was found before no longer holds

struct LineTail {
  unsigned run = 0;
  const unsigned char* from = nullptr;  // the line's end and last ';' hold for places in [from, end)
  const unsigned char* end = nullptr;
  const unsigned char* semi = nullptr;  // the last ';' in [from, end), or null
  const unsigned char* bracket_from = nullptr;
  const unsigned char* bracket = nullptr;  // the first '[' at or after bracket_from, before semi
} tail;

void new_colouring() { colouring_run++; }

}  // namespace

int KovMode::last_style_code() const { return n_style_code - 1 < MODE_STYLES ? n_style_code - 1 : MODE_STYLES - 1; }

void KovMode::color_next(unsigned char* after, int slot, bool lookahead) {
  if (!keyword_table || slot < 0) return;
  int r = keyword_table[slot].style2;
  if (r == KW_NO_RULE || r <= 0) return;
  const unsigned char* cd = is_cdelim;
  if (r <= 99) {
    unsigned char* w = after;
    while (blank(*w)) w++;
    unsigned char* e = w;
    while (!cd[*e]) e++;
    int len = static_cast<int>(e - w);
    if (len <= 0) return;
    bool known = intern(as_chars(w), -1, len, 0) >= 0;
    int found = intern(as_chars(w), r, len, -1);
    if (found < 0) {
      fprintf(stderr, "keyword table overflow...\n");
      return;
    }
    KeywordRec& k = keyword_table[found];
    if (k.style2 == KW_NO_RULE) return;
    if (!known) learned_words++;
    k.style = r;
    if (lookahead) return;
    // The prefixes learned while the word was typed go again; keywords of
    // the mode's own text stay whatever their style.
    // Looking up is enough: a prefix not in the table has nothing to undo.
    for (int n = len - 1; n >= 1; n--) {
      int p = intern(as_chars(w), -1, n, -1);
      if (p >= 0 && p != found && keyword_table[p].style == r && keyword_table[p].origin == -1) {
        // It may also stand elsewhere, learned there: that is for the whole
        // text to tell again.
        empty_keyword_slot(p);
        learned_words++;
      }
    }
    return;
  }
  if (*after == '\n') return;
  if (tail.run != colouring_run || after < tail.from || after >= tail.end) {
    // The text ends with a newline: the search stops there.
    const unsigned char* e = static_cast<const unsigned char*>(rawmemchr(after, '\n'));
    tail = {colouring_run, after, e, static_cast<const unsigned char*>(memrchr(after, ';', e - after)), nullptr,
            nullptr};
  }
  // The last ';' of the line, when it lies past `after`.
  unsigned char* semi = tail.semi && tail.semi > after ? after + (tail.semi - after) : nullptr;
  if (!semi) return;
  unsigned char* we = semi;
  while (we > after && blank(we[-1])) we--;
  if (we > after && we[-1] == ']') {
    if (!tail.bracket_from || after < tail.bracket_from || (tail.bracket && tail.bracket < after)) {
      tail.bracket_from = after;
      tail.bracket = static_cast<const unsigned char*>(memchr(after, '[', semi - after));
    }
    unsigned char* b = tail.bracket && tail.bracket < we ? after + (tail.bracket - after) : we;
    we = b;
    while (we > after && blank(we[-1])) we--;
  }
  unsigned char* ws = we;
  while (!cd[ws[-1]]) ws--;
  learn(this, ws, static_cast<int>(we - ws), r - 100);
}

// The word before p (blanks, tabs and newlines skipped) takes `style`; its
// bytes are coloured at once when its first byte has no style yet.
static void learn_previous_word(KovMode* m, unsigned char* p, unsigned char* s, int style,
                                const unsigned char* floor) {
  unsigned char* e = p;
  unsigned char* se = s;
  while (e > floor && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\n')) {
    e--;
    se--;
  }
  unsigned char* b = e;
  while (b > floor && !m->is_cdelim[b[-1]]) b--;
  if (b == e) return;
  learn(m, b, static_cast<int>(e - b), style);
  unsigned char* sb = se - (e - b);
  if (*sb == 0) set_styles(sb, b, e - b, style);
}

namespace {

// One run of the colouring state machine: the place it has reached, the
// state there, and what it needs to know where to stop.
struct ColourRun {
  KovMode* m;
  unsigned char* p;    // the next byte to colour
  unsigned char* s;    // its style byte
  unsigned char* end;
  int state;
  const bool lookahead;
  const unsigned char* const resync_after;
  const unsigned char* const floor;  // nothing before it is read
  const unsigned char* const limit;
  bool* const at_limit;
  ColourState* const resume;
  MarkRun* const marks;
  const unsigned char* cd;
  // The attributes and brackets open around the state, and the names of
  // openings: kept outside the run, which then lives in registers.
  int* const stack;
  int depth = 0;
  OpeningNames& names;
  const unsigned char* nl_at = nullptr;  // the last newline passed, and the state it kept before
  int nl_old = -1;
  // Inside an attribute whose closing names its opening, the state at a
  // line start does not tell which opening it was (``` or ~~~): the old
  // colouring is found again there only when neither it nor this one left
  // the attribute the run started in.
  int first_state = 0;
  bool left_first = false;
  bool nesting = false;
  const unsigned char* anchor;  // the line start or mark the next mark is counted from
  const unsigned char* look;    // where marks are next looked at
  unsigned char* lend;          // where matches from p end at the latest
  // Bytes that, outside attributes and in a mode without keywords, only
  // take style 0: no opening starts with them, no escape, no line end.
  bool quiet[256];
  PatternStartCache starts;

  ColourRun(KovMode* mode, unsigned char* p0, unsigned char* s0, unsigned char* e, int state0, bool la,
            const unsigned char* resync, const unsigned char* fl, const unsigned char* lim, bool* at_lim,
            ColourState* res, MarkRun* mk, int* open_stack, OpeningNames& opening_names)
      : m(mode), p(p0), s(s0), end(e), state(state0), lookahead(la), resync_after(resync), floor(fl), limit(lim),
        at_limit(at_lim), resume(res), marks(mk), cd(mode->is_cdelim), stack(open_stack), names(opening_names) {
    if (resume && resume->depth >= 0 && resume->depth <= MAX_NESTING) {
      state = resume->state;
      depth = resume->depth;
      memcpy(stack, resume->stack, sizeof(int) * depth);
    }
    // A state kept from another mode's colouring may name codes this one lacks.
    for (int i = 0; i < depth; i++)
      if (stack[i] != 0 && !has_attribute(m, stack[i] & ~BRACKET_LEVEL)) depth = 0;
    if (!has_attribute(m, state)) state = 0, depth = 0;
    first_state = state;
    nesting = resync_after && has_nesting(m);
    anchor = p;
    look = marks ? marks->next_look(anchor) : nullptr;
    lend = p;
    for (int b = 0; b < 256; b++) quiet[b] = !m->open_list[b][0] && !m->open_list_mid[b][0];
    quiet['\n'] = quiet['\\'] = false;
  }

  void advance(int64_t n) {
    p += n;
    s += n;
  }

  // The length an attribute's opening takes, its group kept when the
  // attribute's closing names it.
  int opening(int k, int n) {
    if (!m->close_names_opening[k]) return n;
    if (!KovMode::the_match) {
      names.name(m, k, nullptr, 0);
      return n;
    }
    names.name(m, k, KovMode::the_match, n);
    return KovMode::whole_match;
  }

  // At the start of a line: whether the old colouring is found again here,
  // or the limit is reached.
  bool stops_at_line_start() {
    anchor = p;
    if (marks) look = marks->next_look(anchor);
    if (nl_old != first_state) left_first = true;
    if (resync_after && p > resync_after && depth == 0 && (s[-1] & 31) == state && (state == 0 || !nesting) &&
        state == nl_old && (!m->close_names_opening[state] || !left_first))
      return true;
    if (limit && p >= limit && resume) {
      *resume = state_of(state, depth, stack);
      *at_limit = true;
      return true;
    }
    return false;
  }

  // Inside a long line: the old marks passed are compared, a new one is laid
  // when due; whether an old one found its state again or the limit is reached.
  bool stops_at_mark() {
    int64_t off = p - marks->base;
    const std::vector<ColourMark>& old = marks->marks->all();
    while (marks->next_old < old.size() && old[marks->next_old].offset < off) marks->next_old++;
    if (resync_after && p > resync_after && marks->next_old < old.size() && old[marks->next_old].offset == off) {
      if (same_colour_state(old[marks->next_old].state, state_of(state, depth, stack)) &&
          !m->close_names_opening[state])
        return true;
      marks->missed++;
    }
    if (marks->next_old < old.size() && old[marks->next_old].offset == off) marks->next_old++;
    if (p - anchor >= COLOUR_MARK_SPACING) {
      anchor = p;
      marks->fresh.push_back({off, state_of(state, depth, stack)});
      if (limit && p >= limit && resume) {
        *resume = marks->fresh.back().state;
        *at_limit = true;
        return true;
      }
    }
    look = marks->next_look(anchor);
    return false;
  }

  // Inside an attribute: whether its closing (or a closing bracket) is at p.
  bool closes_attribute(unsigned char c, bool at_line_start) {
    int n;
    if (m->close_names_opening[state]) {
      if (!names.known[state]) find_opening_name(m, state, p, s, floor, names);
      n = KovMode::match_alternatives(names.closing_of(state), p, lend, at_line_start);
      if (n > 0) names.closed(state);
    } else {
      n = KovMode::match_alternatives(m->close_alts[state], p, lend, at_line_start);
    }
    if (n <= 0) return false;
    int fl = m->att_flags[state];
    set_styles(s, p, n, (fl & 2) ? state : 0);
    int adv = (fl & 1) && !(fl & 2) ? n - 1 : n;
    // A closing bracket ends the bracket it matches; any other
    // closing ends the attribute with the brackets still open in it.
    bool bracket = n == 1 && depth > 0 && (stack[depth - 1] & BRACKET_LEVEL) && strchr(")]}", c);
    if (!bracket)
      while (depth > 0 && (stack[depth - 1] & BRACKET_LEVEL)) depth--;
    advance(adv);
    state = depth ? stack[--depth] & ~BRACKET_LEVEL : 0;
    left_first = true;
    if (adv == n) newline_takes_state(p, s, state);
    return true;
  }

  // Inside an attribute that its opening may open again: whether it does at p.
  bool reopens_attribute(bool at_line_start) {
    if (!names.known[state]) find_opening_name(m, state, p, s, floor, names);
    int n = names.reopen(m, state, p, lend, at_line_start);
    if (n <= 0) return false;
    set_styles(s, p, n, state);
    advance(n);
    stack[depth++] = state;
    newline_takes_state(p, s, state);
    return true;
  }

  // Whether an attribute opens at p. Inside one that others nest in, the
  // outer one waits on the stack for the new one's closing.
  bool opens_attribute(unsigned char c, bool at_line_start, bool nested) {
    for (const unsigned char* ol = (at_line_start ? m->open_list : m->open_list_mid)[c]; *ol; ol++) {
      int k = *ol;
      int n = KovMode::match_alternatives(m->open_alts[k], p, lend, at_line_start);
      if (n <= 0) continue;
      n = opening(k, n);
      set_styles(s, p, n, (m->att_flags[k] & 1) ? k : 0);
      advance(n);
      if (nested) stack[depth++] = state;
      state = k;
      left_first = true;
      newline_takes_state(p, s, state);
      return true;
    }
    return false;
  }

  void step_inside_attribute(unsigned char c) {
    if (c == '\n' && *s == SOFT_BREAK) {
      advance(1);
      return;
    }
    set_style(s, p, state);
    const bool at_line_start = p[-1] == '\n';
    if (in_list((at_line_start ? m->close_list : m->close_list_mid)[c], state) && closes_attribute(c, at_line_start))
      return;
    if (c == '\\') {
      int n = end - p >= 2 ? 2 : 1;
      set_styles(s, p, n, state);
      advance(n);
      return;
    }
    if (!m->reopen_alts[state].empty() && depth < MAX_NESTING && reopens_attribute(at_line_start)) return;
    if (inner_bracket_of(m, state, c) && depth < MAX_NESTING) {
      // The bracket is the attribute's again, up to the matching closing one.
      advance(1);
      stack[depth++] = state | BRACKET_LEVEL;
      return;
    }
    if ((m->att_flags[state] & 8) && depth < MAX_NESTING && opens_attribute(c, at_line_start, true)) return;
    advance(1);
  }

  // The word [p, q) when the keyword table knows it; a word before a word
  // whose rule styles the one before it is learned first.
  bool colours_keyword(unsigned char* q) {
    KeywordRec* t = m->keyword_table;
    if (q < end && blank(*q)) {
      unsigned char* nw = q;
      while (nw < end && blank(*nw)) nw++;
      unsigned char* ne = nw;
      while (ne < end && !cd[*ne]) ne++;
      if (ne > nw) {
        int ns = m->intern(as_chars(nw), -1, static_cast<int>(ne - nw), 0);
        if (ns >= 0 && t[ns].style2 < 0) learn(m, p, static_cast<int>(q - p), -t[ns].style2);
        t = m->keyword_table;
      }
    }
    int slot = m->intern(as_chars(p), -1, static_cast<int>(q - p), 0);
    if (slot < 0) return false;
    set_styles(s, p, q - p, t[slot].style);
    s += q - p;
    p = q;
    m->color_next(q, slot, lookahead);
    return true;
  }

  // The mode's keyword patterns at p: fixed texts, then regexps; *considered
  // tells that a regexp was tried.
  bool colours_pattern(bool* considered) {
    // Learning a word may grow the table: it is read afresh after each step.
    KeywordRec* t;
    bool matched = false;
    for (int k = 0; !matched && m->kw_patterns()[k].len >= 1; k++) {
      t = m->keyword_table;
      const KeywordRec& r = m->kw_patterns()[k];
      if (!r.word) {
        int len = r.len;
        if (lend - p < len) continue;
        int slot = m->intern(as_chars(p), -1, len, 0);
        if (slot < 0 || t[slot].origin != 1) continue;
        if (t[slot].style2 < 0) {
          learn_previous_word(m, p, s, -t[slot].style2, floor);
          t = m->keyword_table;
          slot = m->intern(as_chars(p), -1, len, 0);
        }
        set_styles(s, p, len, t[slot].style);
        advance(len);
        newline_takes_state(p, s, 0);
        m->color_next(p, slot, lookahead);
        matched = true;
        continue;
      }
      *considered = true;
      if (!starts.may_start(k, r.word, *p)) continue;
      int n = KovMode::re_match_alt(r.word, p, lend, p[-1] == '\n');
      if (n <= 0) continue;
      if (n > lend - p) n = static_cast<int>(lend - p);
      set_styles(s, p, n, r.style);
      advance(n);
      newline_takes_state(p, s, 0);
      m->color_next(p, m->kw_hash_slots + k, lookahead);
      matched = true;
    }
    return matched;
  }

  // The word [p, q) when a whole-word regexp of the mode matches it.
  bool colours_word_pattern(unsigned char* q) {
    for (int k = 0; m->kw_patterns()[k].len != -2; k++) {
      const KeywordRec& r = m->kw_patterns()[k];
      if (r.len != -1 || !r.word || !starts.may_start(k, r.word, *p)) continue;
      if (KovMode::re_match_alt(r.word, p, lend, p[-1] == '\n') != q - p) continue;
      set_styles(s, p, q - p, r.style);
      s += q - p;
      p = q;
      m->color_next(p, m->kw_hash_slots + k, lookahead);
      return true;
    }
    return false;
  }

  void step_outside_attributes(unsigned char c) {
    // Most of a plain text is a run of quiet bytes, styled in one pass up to
    // the next byte that needs a look (or a mark).
    if (quiet[c] && !m->keyword_table) {
      const unsigned char* stop = marks && look > p && look < end ? look : end;
      unsigned char* q = p + 1;
      if (!marks || look > p)
        while (q < stop && quiet[*q]) q++;
      for (int64_t i = 0, n = q - p; i < n; i++)
        if (s[i] & 31) s[i] &= 0xE0;
      s += q - p;
      p = q;
      return;
    }
    // An opening that begins with the backslash itself (TeX's \[ and \(
    // open maths) comes before the backslash's escape.
    if (c == '\\' && p + 1 < end && cd[p[1]] && !*(p[-1] == '\n' ? m->open_list : m->open_list_mid)[c]) {
      set_styles(s, p, 2, 0);
      advance(2);
      return;
    }
    const bool at_line_start = p[-1] == '\n' && s[-1] != SOFT_BREAK;
    if (opens_attribute(c, at_line_start, false)) return;
    if (c == '\\' && p + 1 < end && cd[p[1]]) {
      set_styles(s, p, 2, 0);
      advance(2);
      return;
    }
    if (!m->keyword_table) {
      set_style(s, p, 0);
      advance(1);
      return;
    }
    unsigned char* q = p;
    while (q < end && !cd[*q]) q++;
    bool word_case = p < q && cd[p[-1]];
    if (word_case && colours_keyword(q)) return;
    if (c == '\\') {
      int n = end - p >= 2 ? 2 : 1;
      set_styles(s, p, n, 0);
      advance(n);
      return;
    }
    bool considered = false;
    if (colours_pattern(&considered)) return;
    if (word_case && colours_word_pattern(q)) return;
    int one = m->get_one_char_keyword(static_cast<char>(c));
    if (one >= 0) {
      set_style(s, p, !considered && cd[c] ? m->keyword_table[one].style : 0);
      advance(1);
      return;
    }
    if (!considered && p < q) {
      set_styles(s, p, q - p, 0);
      s += q - p;
      p = q;
    } else {
      set_style(s, p, 0);
      advance(1);
    }
  }

  unsigned char* run() {
    while (p < end) {
      if (p >= lend) lend = line_bound(p, s, end);
      if (nl_at && p == nl_at + 1 && stops_at_line_start()) return p;
      if (marks && p >= look && stops_at_mark()) return p;
      unsigned char c = *p;
      if (c == '\n' && p != nl_at && *s != SOFT_BREAK) {
        nl_at = p;
        nl_old = *s & 31;
      }
      if (state != 0) step_inside_attribute(c);
      else step_outside_attributes(c);
    }
    return end;
  }
};

}  // namespace

// The colouring state machine over [p, end), from `state`, or from the
// whole state *resume when it is known. With resync_after set, stops at the
// first line start after it whose newline kept its old state (inside an
// attribute whose closing names its opening, only while both colourings
// stayed in the attribute the run started in), or at the first line start
// at or past `limit` (*at_limit set, the whole state there in *resume, so
// that colouring can resume there later); the position where colouring
// stopped. Nothing before floor is read. With marks, inside long
// lines an old mark past resync_after that finds its state again stops it
// too, and a new mark at or past the limit.
static unsigned char* colour_run(KovMode* m, unsigned char* p, unsigned char* s, unsigned char* end, int state,
                                 bool lookahead, const unsigned char* resync_after, const unsigned char* floor,
                                 const unsigned char* limit = nullptr, bool* at_limit = nullptr,
                                 ColourState* resume = nullptr, MarkRun* marks = nullptr) {
  new_colouring();
  int stack[MAX_NESTING];
  OpeningNames names;
  ColourRun run(m, p, s, end, state, lookahead, resync_after, floor, limit, at_limit, resume, marks, stack, names);
  return run.run();
}

bool KovMode::recoloured_beyond = false;

bool KovMode::teaches_words() const {
  if (!keyword_table) return false;
  for (int i = 0; i < kw_hash_slots; i++) {
    const KeywordRec& r = keyword_table[i];
    if (r.word && r.origin != -1 && r.style2 != KW_NO_RULE && r.style2 != 0) return true;
  }
  for (const KeywordRec* r = kw_patterns(); r->len != -2; r++)
    if (r->style2 != KW_NO_RULE && r->style2 != 0) return true;
  return false;
}

bool KovMode::teaches_before_semicolon() const {
  if (!keyword_table) return false;
  auto rule = [](int r) { return r >= 100 && r != KW_NO_RULE; };
  for (int i = 0; i < kw_hash_slots; i++)
    if (keyword_table[i].word && rule(keyword_table[i].style2)) return true;
  for (const KeywordRec* r = kw_patterns(); r->len != -2; r++)
    if (rule(r->style2)) return true;
  return false;
}

bool KovMode::may_teach(const unsigned char* p, const unsigned char* end) const {
  if (!keyword_table || p >= end) return false;
  for (const KeywordRec* r = kw_patterns(); r->len != -2; r++)
    if (r->word && r->style2 != KW_NO_RULE && r->style2 != 0) return true;
  for (int i = 0; i < kw_hash_slots; i++) {
    const KeywordRec& r = keyword_table[i];
    if (r.word && r.origin != -1 && r.style2 != KW_NO_RULE && r.style2 != 0 && r.len > 0 &&
        memmem(p, end - p, r.word, r.len))
      return true;
  }
  return false;
}

void KovMode::colorise_buffer(unsigned char* p, unsigned char* s, unsigned char* end, int state, bool lookahead) {
  colour_run(this, p, s, end, state, lookahead, nullptr, p);
}

// A word is learned where the text teaches it but coloured wherever it
// stands, also above that place: when the first pass learned anything, a
// second one colours with everything the text teaches.
void KovMode::colour_whole(unsigned char* text_start, unsigned char* style_start, unsigned char* text_end) {
  unsigned learned = learned_words;
  for (int pass = 0; pass < 2 && (pass == 0 || learned != learned_words); pass++) {
    if (!colour_marks) {
      colorise_buffer(text_start, style_start, text_end, 0, true);
      continue;
    }
    MarkRun marks(colour_marks, text_start, text_start);
    colour_run(this, text_start, style_start, text_end, 0, true, nullptr, text_start, nullptr, nullptr, nullptr,
               &marks);
    marks.lay(text_start - 1, text_end + 1);
    colour_marks->clean();
    if (colouring_buffer) colouring_buffer->note_restyled(0, text_end - text_start);
  }
}

// After the last newline before p that is not a soft break, or floor.
static unsigned char* line_start(unsigned char* p, const unsigned char* s, const unsigned char* floor) {
  while (p > floor && !(p[-1] == '\n' && s[-1] != SOFT_BREAK)) {
    p--;
    s--;
  }
  return p;
}

// The first newline at or after p that is not a soft break, or ceiling.
static unsigned char* line_end(unsigned char* p, const unsigned char* s, const unsigned char* ceiling) {
  while (p < ceiling && !(*p == '\n' && *s != SOFT_BREAK)) {
    p++;
    s++;
  }
  return p;
}

// Colours from the line of `from` on, in the state its previous line ended
// in (or, at a line start, in the whole state *resume when it is known),
// until the lines after the one of `upto`, and past resync_floor, keep
// their old states. Stopped at the limit, the state there goes to *resume.
// Far into a long line the colouring starts instead at the last mark before
// the edits and may stop at the first old mark after them that keeps its
// state; a known *resume at `from` starts there.
static void recolour_lines(KovMode* m, unsigned char* from, unsigned char* upto, unsigned char* text_start,
                           unsigned char* style_start, unsigned char* text_end, bool lookahead,
                           const unsigned char* limit = nullptr, bool resync = true,
                           ColourState* resume = nullptr, const unsigned char* resync_floor = nullptr) {
  ColourMarks* marks = KovMode::colour_marks;
  // Edits not yet recoloured lie in the span too.
  unsigned char* edit_from = from;
  unsigned char* edit_to = upto;
  if (marks && marks->dirty_from >= 0) {
    edit_from = std::min(edit_from, text_start + std::min(marks->dirty_from, text_end - text_start));
    edit_to = std::max(edit_to, text_start + std::min(marks->dirty_to, text_end - text_start));
  }
  ColourState scratch;
  ColourState* state_in = resume ? resume : &scratch;  // the whole state at ls, when known
  unsigned char* ls;
  bool known = resume && resume->depth >= 0 && edit_from >= from;
  if (known) {
    ls = from;
  } else {
    const ColourMark* mk = marks ? marks->at_or_before(edit_from - text_start - COLOUR_MARK_MARGIN) : nullptr;
    unsigned char* floor = mk ? text_start + mk->offset : text_start;
    ls = line_start(edit_from, style_start + (edit_from - text_start), floor);
    known = mk && ls == floor;
    if (known) *state_in = mk->state;
    else state_in->depth = -1;
  }
  unsigned char* sl = style_start + (ls - text_start);
  // Inside nested attributes the newline does not tell what encloses it:
  // start instead after the last line that ended outside all of them.
  if (!known && has_nesting(m))
    while (ls > text_start && (sl[-1] & 31) != 0) {
      ls = line_start(ls - 1, sl - 1, text_start);
      sl = style_start + (ls - text_start);
    }
  int state = sl[-1] & 31;
  // The lines of the edits end here; in a long line, a little past the edits.
  unsigned char* ceiling =
      marks && text_end - edit_to > 2 * COLOUR_MARK_SPACING ? edit_to + 2 * COLOUR_MARK_SPACING : text_end;
  unsigned char* le = line_end(edit_to, style_start + (edit_to - text_start), ceiling);
  const bool long_line = le == ceiling && ceiling < text_end;
  if (long_line) le = edit_to + COLOUR_MARK_MARGIN;
  bool at_limit = false;
  if (limit && limit <= le) limit = le + 1;
  const unsigned char* resync_after = resync ? std::max<const unsigned char*>(le, resync_floor) : nullptr;
  MarkRun run(marks, text_start, ls);
  unsigned char* stop = colour_run(m, ls, sl, text_end, state, lookahead, resync_after, text_start, limit, &at_limit,
                                   state_in, marks ? &run : nullptr);
  if (marks) {
    run.lay(ls, stop);
    if (ls <= edit_from && stop >= edit_to) marks->clean();
  }
  if (KovMode::colouring_buffer)
    KovMode::colouring_buffer->note_restyled(std::max<int64_t>(0, ls - text_start - RESTYLED_BEFORE), stop - text_start);
  // The colouring changed past the edited lines: text that taught words
  // may now be a comment or a string, or the other way round.
  if (long_line ? run.missed > 0 : stop > le + 1) KovMode::recoloured_beyond = true;
  if (stop == text_end && le < text_end) KovMode::recoloured_beyond = true;
  KovMode::colour_stopped = at_limit ? stop : nullptr;
  KovMode::colour_ran_from = ls;
  KovMode::colour_ran_to = stop;
}

const unsigned char* KovMode::colour_limit = nullptr;
unsigned char* KovMode::colour_stopped = nullptr;
ColourState KovMode::colour_stopped_state;
ColourMarks* KovMode::colour_marks = nullptr;
KovBuffer* KovMode::colouring_buffer = nullptr;

ColouringMarks::ColouringMarks(KovBuffer* w) : was(KovMode::colour_marks), was_buffer(KovMode::colouring_buffer) {
  KovMode::colour_marks = w->colour_marks.get();
  KovMode::colouring_buffer = w;
}

ColouringMarks::~ColouringMarks() {
  KovMode::colour_marks = was;
  KovMode::colouring_buffer = was_buffer;
}
const unsigned char* KovMode::colour_ran_from = nullptr;
const unsigned char* KovMode::colour_ran_to = nullptr;

unsigned char* KovMode::continue_colouring(KovBuffer* w, unsigned char* from, const unsigned char* limit,
                                           bool resync, ColourState* resume,
                                           const unsigned char* resync_floor) {
  ColouringMarks using_marks(w);
  colour_stopped = nullptr;
  ColourState scratch;
  recolour_lines(this, from, from, w->text_start, w->style_start, w->text_end, true, limit, resync,
                 resume ? resume : &scratch, resync_floor);
  return colour_stopped;
}

void KovMode::filter_curline(unsigned char*& point, unsigned char*& style_at_point, unsigned char*& text_end,
                             unsigned char*& text_start) {
  if (stop_filtering || !has_attributes) return;
  unsigned char* style_start = style_at_point - (point - text_start);
  colour_stopped_state.depth = -1;
  recolour_lines(this, point, point, text_start, style_start, text_end, false, colour_limit, true,
                 colour_limit ? &colour_stopped_state : nullptr);
}

void KovMode::filter_lines(KovBuffer* w, unsigned char* from, unsigned char* upto) {
  if (stop_filtering) return;
  if (!has_attributes || w->colour_id != KovBuffer::coloured_id || this != KovBuffer::coloured_mode) {
    filter_buffer(w, w->text_start, w->style_start, w->text_end);
    return;
  }
  ColouringMarks using_marks(w);
  colour_stopped_state.depth = -1;
  recolour_lines(this, from, upto, w->text_start, w->style_start, w->text_end, false, colour_limit, true,
                 colour_limit ? &colour_stopped_state : nullptr);
}

void KovMode::colorise_included(unsigned char* p, unsigned char* end) {
  // The same reading as colouring, writing nothing: only the words the
  // file teaches stay.
  new_colouring();
  const unsigned char* cd = is_cdelim;
  int last = last_style_code();
  int state = 0;
  OpeningNames names;
  while (p < end) {
    unsigned char c = *p;
    if (state) {
      int n = match_alternatives(close_names_opening[state] ? names.closing[state] : close_alts[state], p, end,
                                 p[-1] == '\n');
      if (n > 0) {
        p += n;
        state = 0;
      } else {
        p += c == '\\' && p + 1 < end ? 2 : 1;
      }
      continue;
    }
    if (c == '\\') {
      p += p + 1 < end ? 2 : 1;
      continue;
    }
    bool opened = false;
    // The opening list of a byte holds, in increasing order, the codes whose
    // pattern can start there.
    for (const unsigned char* ol = open_list[c]; *ol && !opened; ol++) {
      int k = *ol;
      if (k > last) break;
      int n = match_alternatives(open_alts[k], p, end, p[-1] == '\n');
      if (n <= 0) continue;
      if (close_names_opening[k]) {
        names.name(this, k, the_match, the_match ? n : 0);
        if (the_match) n = whole_match;
      }
      p += n;
      state = k;
      opened = true;
    }
    if (opened || !keyword_table) {
      if (!opened) p++;
      continue;
    }
    unsigned char* q = p;
    while (q < end && !cd[*q]) q++;
    if (p < q && cd[p[-1]]) {
      int slot = intern(as_chars(p), -1, static_cast<int>(q - p), 0);
      if (slot >= 0) {
        color_next(q, slot, true);
        p = q;
        continue;
      }
    }
    bool matched = false;
    for (int k = 0; !matched && kw_patterns()[k].len >= 1; k++) {
      const KeywordRec& r = kw_patterns()[k];
      if (!r.word) continue;
      int n = re_match_alt(r.word, p, end, p[-1] == '\n');
      if (n <= 0) continue;
      p += n < end - p ? n : end - p;
      color_next(p, kw_hash_slots + k, true);
      matched = true;
    }
    if (matched) continue;
    p = p < q ? q : p + 1;
  }
}

// Linear-time matching of programs without back references. Such a program is
// a sequence of items, each one symbol from a set, once or starred, with group
// marks between them. A symbol is a byte, or, for a program compiled for a
// UTF-8 text, a whole character (one byte or a raw sequence, as char_bounds.h
// reads it) named by its code point. Symbols that every item treats alike
// share a class, and the automata read classes. Three lazily built DFAs find
// a match: an unanchored one scans for the first position where some match
// ends (E), remembering the last position Q before which no partial match
// survives; a reversed one runs back from E to Q to find the leftmost start;
// an anchored one runs forward from that start for the end. For this dialect
// (no alternation, a star only on one symbol) the greedy, leftmost match of
// backtracking is the leftmost match with the longest end, so the automata
// give the same answer. Group bounds, when asked, come from a Pike VM run
// over the match alone.
#include "core/regexp_automaton.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/char_bounds.h"

namespace re_engine {

const unsigned char* Subject::end_of_line(const unsigned char* p) const {
  while (p < end) {
    const void* nl = memchr(p, '\n', end - p);
    if (!nl) return end;
    p = static_cast<const unsigned char*>(nl);
    if (!soft(p)) return p;
    p++;
  }
  return end;
}

namespace {

// Program opcodes (see regexp.cpp).
enum : unsigned char {
  CBRA = 1, CCHR = 2, CDOT = 4, CCL = 6, NCCL = 8, CDOL = 10, CEOF = 11, CKET = 12, CBACK = 18,
  UCHR = 14, UDOT = 16, UCL = 20, NUCL = 22,
};

constexpr int MAX_DFA_STATES = 4096;   // a DFA that grows past this starts afresh
constexpr int64_t POLL_BYTES = 1 << 20;   // bytes scanned between two looks for ^G
constexpr uint32_t LAST_CODE_POINT = 0x10FFFF;

// The program as items.
struct Items {
  int m = 0;                                   // number of items; state m is the match
  std::vector<unsigned char> star;             // per item
  std::vector<std::vector<unsigned char>> marks;  // per boundary 0..m: slots set on crossing it
  bool dollar = false, anchored = false;
  int groups = 0;
  bool chars = false;                          // items take whole characters of a UTF-8 text
  uint16_t cls[256];                           // byte -> class (chars: of the byte read alone)
  // Where each interval of symbols begins, ascending from 0, and its class:
  // the classes of raw sequences are looked up here while matching.
  std::vector<uint32_t> interval_from;
  std::vector<uint16_t> interval_cls;
  int ncls = 0;
  int newline_cls = 0;                         // the hard newline's class: ends a line
  int space_cls = 0;                           // a soft break reads as this
  int first_byte = -1;                         // the only byte a match can start with, if one
  std::vector<unsigned char> member;           // item x class
  bool in(int item, int c) const { return member[item * ncls + c]; }
  int class_of(uint32_t cp) const {
    size_t i = std::upper_bound(interval_from.begin(), interval_from.end(), cp) - interval_from.begin();
    return interval_cls[i - 1];
  }
};

Items items;

// The class of the symbol at p (p < s.end) and its length in bytes. A
// newline gives its own class, hard or soft: the caller tells them apart.
template <bool CHARS>
inline int class_at(const Subject& s, const unsigned char* p, int& len) {
  len = 1;
  if (!CHARS || *p < 0xC2) return items.cls[*p];
  CharAt c = char_at(p, s.end, true);
  len = c.len;
  return c.len == 1 ? items.cls[*p] : items.class_of(c.cp);
}

// The same as a match reads it: a soft break is a blank, a hard newline -1.
inline int read_class(const Subject& s, const unsigned char* p, int& len) {
  if (*p == '\n') {
    len = 1;
    return s.soft(p) ? items.space_cls : -1;
  }
  return items.chars ? class_at<true>(s, p, len) : class_at<false>(s, p, len);
}

// A lazily built DFA over sets of item positions.
class Dfa {
 public:
  static constexpr int32_t UNKNOWN = -1, NEWLINE = -2;

  // Set up for a new program; the states are made when first needed.
  void init(bool reverse, bool unanchored) {
    reverse_ = reverse;
    unanchored_ = unanchored;
    ready_ = false;
  }
  void ensure() {
    if (!ready_) reset();
    ready_ = true;
  }
  // States are named by the offset of their row in the table. A transition
  // is (row << 2) | (accepting << 1) | (no earlier item alive).
  int32_t next(int row, int c) {
    int32_t v = trans_[row + c];
    return v != UNKNOWN ? v : compute(row, c);
  }
  // The transition row of every state, for the scanning loop (moves when the DFA grows).
  const int32_t* table() const { return trans_.data(); }
  int start() const { return start_ * items.ncls; }
  bool start_accepts() const { return start_accepts_; }

 private:
  bool reverse_ = false, unanchored_ = false, ready_ = false;
  std::vector<std::vector<int16_t>> sets_;
  std::vector<int32_t> trans_;
  std::unordered_map<std::string, int> ids_;
  std::vector<int16_t> start_set_;
  int start_ = 0;
  bool start_accepts_ = false;

  // Item i in the direction this DFA reads.
  int item(int i) const { return reverse_ ? items.m - 1 - i : i; }
  bool star(int i) const { return items.star[item(i)]; }

  // State s and those reached from it by skipping starred items.
  void chain(int s, std::vector<int16_t>& out) const {
    for (;;) {
      out.push_back(static_cast<int16_t>(s));
      if (s == items.m || !star(s)) return;
      s++;
    }
  }

  int intern(std::vector<int16_t>& set) {
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    std::string key(reinterpret_cast<const char*>(set.data()), set.size() * sizeof(int16_t));
    auto it = ids_.find(key);
    if (it != ids_.end()) return it->second;
    int id = static_cast<int>(sets_.size());
    ids_.emplace(std::move(key), id);
    sets_.push_back(set);
    trans_.resize(trans_.size() + items.ncls, UNKNOWN);
    trans_[id * items.ncls + items.newline_cls] = NEWLINE;
    return id;
  }

  void reset() {
    sets_.clear();
    trans_.clear();
    ids_.clear();
    start_set_.clear();
    chain(0, start_set_);
    std::vector<int16_t> s = start_set_;
    start_ = intern(s);
    start_set_ = sets_[start_];
    start_accepts_ = start_set_.back() == items.m;
  }

  int32_t compute(int row, int c) {
    std::vector<int16_t> from = sets_[row / items.ncls], to;
    for (int16_t s : from)
      if (s < items.m && items.in(item(s), c)) chain(star(s) ? s : s + 1, to);
    bool none_alive = to.empty();
    if (unanchored_) to.insert(to.end(), start_set_.begin(), start_set_.end());
    bool grown = static_cast<int>(sets_.size()) >= MAX_DFA_STATES;
    if (grown) reset();  // the caller's state id is stale: this transition is not stored
    int id = intern(to);
    bool accepts = sets_[id].size() > 0 && sets_[id].back() == items.m;
    int32_t v = ((id * items.ncls) << 2) | (accepts ? 2 : 0) | (none_alive ? 1 : 0);
    if (!grown) trans_[row + c] = v;
    return v;
  }
};

Dfa scanner, backward, forward;   // unanchored forward; anchored reversed; anchored forward

// Leftmost-first matching with group bounds, anchored at one position.
class Pike {
 public:
  bool run(const Subject& s, const unsigned char* at, const unsigned char* limit, const unsigned char** out);

 private:
  struct List {
    std::vector<int> order;
    std::vector<const unsigned char*> slots;   // (m + 1) x GROUP_SLOTS
    std::vector<uint32_t> seen;
    uint32_t gen = 0;
    void clear() {
      order.clear();
      if (++gen == 0) {
        std::fill(seen.begin(), seen.end(), 0);
        gen = 1;
      }
    }
  };
  List a_, b_;
  const Subject* s_ = nullptr;
  void add(List& l, int st, const unsigned char* pos, const unsigned char* const* from, bool entering);
};

void Pike::add(List& l, int st, const unsigned char* pos, const unsigned char* const* from, bool entering) {
  const unsigned char* slots[GROUP_SLOTS];
  memcpy(slots, from, sizeof slots);
  for (;;) {
    if (entering)
      for (unsigned char k : items.marks[st]) slots[k] = pos;
    if (l.seen[st] == l.gen) return;
    if (st == items.m && items.dollar && !s_->line_end(pos)) return;
    l.seen[st] = l.gen;
    l.order.push_back(st);
    memcpy(&l.slots[st * GROUP_SLOTS], slots, sizeof slots);
    if (st == items.m || !items.star[st]) return;
    st++;
    entering = true;
  }
}

bool Pike::run(const Subject& s, const unsigned char* at, const unsigned char* limit,
               const unsigned char** out) {
  s_ = &s;
  size_t states = items.m + 1;
  for (List* l : {&a_, &b_}) {
    if (l->seen.size() < states) {
      l->seen.assign(states, 0);
      l->gen = 0;
    }
    l->slots.resize(states * GROUP_SLOTS);
  }
  List* cur = &a_;
  List* nxt = &b_;
  cur->clear();
  const unsigned char* init[GROUP_SLOTS] = {};
  init[0] = at;
  add(*cur, 0, at, init, true);
  bool matched = false;
  for (const unsigned char* pos = at; !cur->order.empty();) {
    int len = 1;
    int c = pos >= limit ? -1 : read_class(s, pos, len);
    bool at_end = c < 0;
    nxt->clear();
    for (int st : cur->order) {
      const unsigned char* const* slots = &cur->slots[st * GROUP_SLOTS];
      if (st == items.m) {  // the best match so far; lower priorities are dropped
        matched = true;
        memcpy(out, slots, sizeof(const unsigned char*) * GROUP_SLOTS);
        out[1] = pos;
        break;
      }
      if (c >= 0 && items.in(st, c)) {
        if (items.star[st]) add(*nxt, st, pos + len, slots, false);
        else add(*nxt, st + 1, pos + len, slots, true);
      }
    }
    if (at_end) break;
    pos += len;
    std::swap(cur, nxt);
  }
  return matched;
}

Pike pike;

// The longest anchored match from `at` within the line, or null.
const unsigned char* longest_from(const Subject& s, const unsigned char* at, const unsigned char* limit) {
  forward.ensure();
  const unsigned char* best = forward.start_accepts() && (!items.dollar || s.line_end(at)) ? at : nullptr;
  int state = forward.start();
  for (const unsigned char* p = at; p < limit;) {
    int len = 1;
    int c = read_class(s, p, len);
    if (c < 0) break;  // the line ends
    int32_t v = forward.next(state, c);
    if (v & 1) break;  // nothing alive
    state = v >> 2;
    p += len;
    if ((v & 2) && (!items.dollar || s.line_end(p))) best = p;
  }
  return best;
}

// The leftmost start of a match ending at e, no earlier than q (both
// between symbols: a character ending at e starts at or after q).
const unsigned char* leftmost_start(const Subject& s, const unsigned char* q, const unsigned char* e) {
  backward.ensure();
  const unsigned char* best = backward.start_accepts() ? e : nullptr;
  int state = backward.start();
  for (const unsigned char* p = e; p > q;) {
    p = items.chars ? char_before(s.begin, p, s.end, true) : p - 1;
    int len;
    int c = read_class(s, p, len);
    if (c < 0) break;  // cannot happen: the scan starts afresh after a line end
    int32_t v = backward.next(state, c);
    if (v & 1) break;
    state = v >> 2;
    if (v & 2) best = p;
  }
  return best;
}

// Fills the slots for the match starting at `at` (known to exist).
bool settle(const Subject& s, const unsigned char* at, const unsigned char* end_hint,
            const unsigned char* limit, const unsigned char** slots) {
  if (items.groups > 0) return pike.run(s, at, limit, slots);
  const unsigned char* e = end_hint ? end_hint : longest_from(s, at, limit);
  if (!e) return false;
  for (int i = 0; i < GROUP_SLOTS; i++) slots[i] = nullptr;
  slots[0] = at;
  slots[1] = e;
  return true;
}

bool poll(const Subject& s) { return s.interrupted && s.interrupted(s.data); }

SearchResult search_anchored(const Subject& s, const unsigned char* from, const unsigned char* limit,
                             const unsigned char** slots) {
  const unsigned char* p = from;
  const unsigned char* polled = from;
  if (!s.line_start(p)) {
    p = s.end_of_line(p);
    if (p >= limit) return NO_MATCH;
    p++;
  }
  for (;;) {
    if (p - polled > POLL_BYTES) {
      if (poll(s)) return INTERRUPTED;
      polled = p;
    }
    const unsigned char* e = longest_from(s, p, limit);
    if (e) return settle(s, p, e, limit, slots) ? MATCHED : NO_MATCH;
    p = s.end_of_line(p);
    if (p >= limit) return NO_MATCH;
    p++;
  }
}

SearchResult found_at(const Subject& s, const unsigned char* q, const unsigned char* e,
                      const unsigned char* limit, const unsigned char** slots) {
  const unsigned char* start = leftmost_start(s, q, e);
  if (!start) return NO_MATCH;  // cannot happen: a match ends at e
  return settle(s, start, items.dollar ? e : nullptr, limit, slots) ? MATCHED : NO_MATCH;
}

// SKIP: the pattern has a single first byte, found with memchr between
// matches. CHARS: the symbols are whole characters.
template <bool SKIP, bool CHARS>
SearchResult search_unanchored(const Subject& s, const unsigned char* from, const unsigned char* limit,
                               const unsigned char** slots) {
  scanner.ensure();
  if (scanner.start_accepts() && (!items.dollar || s.line_end(from)))
    return found_at(s, from, from, limit, slots);
  const unsigned char* q = from;   // no partial match began before q
  const unsigned char* p = from;
  int state = scanner.start();
  bool accepting = scanner.start_accepts();
  const bool dollar = items.dollar;
  const int32_t* table = scanner.table();
  const int first = items.first_byte;
  while (p < limit) {
    const unsigned char* stop = limit - p > POLL_BYTES ? p + POLL_BYTES : limit;
    if (CHARS) stop = char_start(s.begin, stop, s.end, true);  // a jump may land there
    while (p < stop) {
      int len;
      int c = class_at<CHARS>(s, p, len);
      int32_t v = table[state + c];
      if (v < 0) {
        if (v == Dfa::UNKNOWN) {
          v = scanner.next(state, c);
        } else if (s.soft(p)) {
          v = scanner.next(state, items.space_cls);
        } else {  // a line ends: a "$" match ends here, or everything starts afresh
          if (dollar && accepting) return found_at(s, q, p, limit, slots);
          state = scanner.start();
          accepting = scanner.start_accepts();
          q = ++p;
          if (accepting && (!dollar || s.line_end(p))) return found_at(s, q, p, limit, slots);
          continue;
        }
        table = scanner.table();
      }
      if (!SKIP) {
        q = (v & 1) ? p + len : q;
      } else if (v & 1) {
        // Nothing under way: jump to where a match can start. The first
        // byte is never one inside a character, so memchr lands on a start.
        const void* hit = memchr(p + 1, first, stop - p - 1);
        p = hit ? static_cast<const unsigned char*>(hit) : stop;
        q = p;
        state = scanner.start();
        accepting = false;
        continue;
      }
      state = v >> 2;
      accepting = v & 2;
      p += len;
      if (accepting && !dollar) return found_at(s, q, p, limit, slots);
    }
    if (p < limit && poll(s)) return INTERRUPTED;
  }
  if (dollar && accepting && s.line_end(limit)) return found_at(s, q, limit, limit, slots);
  return NO_MATCH;
}

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;   // ascending, apart

Ranges complement(const Ranges& r, uint32_t top) {
  Ranges out;
  uint32_t next = 0;
  for (const auto& x : r) {
    if (x.first > next) out.emplace_back(next, x.first - 1);
    next = x.second + 1;
  }
  if (next <= top) out.emplace_back(next, top);
  return out;
}

// Sorts and joins the members of a set into apart ranges.
Ranges normalised(Ranges r) {
  std::sort(r.begin(), r.end());
  Ranges out;
  for (const auto& x : r) {
    if (!out.empty() && x.first <= out.back().second + 1) out.back().second = std::max(out.back().second, x.second);
    else out.push_back(x);
  }
  return out;
}

bool contains(const Ranges& r, uint32_t v) {
  auto it = std::upper_bound(r.begin(), r.end(), std::make_pair(v, UINT32_MAX));
  return it != r.begin() && std::prev(it)->second >= v;
}

uint32_t code_at(const unsigned char* p) { return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]; }

// The code points whose UTF-8 begins with the lead byte b (0xC2..0xF4);
// the shortest form only, so none is ASCII.
std::pair<uint32_t, uint32_t> lead_span(unsigned char b) {
  if (b < 0xE0) return {uint32_t(b & 0x1F) << 6, (uint32_t(b & 0x1F) << 6) + 0x3F};
  if (b < 0xF0) return {std::max<uint32_t>(uint32_t(b & 0x0F) << 12, 0x800), (uint32_t(b & 0x0F) << 12) + 0xFFF};
  return {std::max<uint32_t>(uint32_t(b & 0x07) << 18, 0x10000), (uint32_t(b & 0x07) << 18) + 0x3FFFF};
}

// The program's items, as sets of symbols: bytes, or code points when an
// item of whole characters is among them (the others then hold ASCII bytes
// only, each a whole character). False for a program with back references.
bool read_items(const unsigned char* program, Items& it, std::vector<Ranges>& sets) {
  it.marks.emplace_back();
  for (const unsigned char* ep = program;;) {
    unsigned char op = *ep++;
    if (op == CBRA || op == CKET) {
      it.marks.back().push_back(static_cast<unsigned char>((op == CBRA ? 2 : 3) + 2 * *ep++));
      continue;
    }
    if (op == CDOL) {
      it.dollar = true;
      continue;
    }
    if (op == CEOF) break;
    Ranges set;
    bool negated = false;
    uint32_t top = LAST_CODE_POINT;
    switch (op & ~1) {
      case CCHR:
        set.emplace_back(*ep, *ep);
        ep++;
        break;
      case UCHR:
        set.emplace_back(code_at(ep), code_at(ep));
        ep += 3;
        break;
      case CDOT:
        set.emplace_back(0, 255);
        break;
      case UDOT:
        set.emplace_back(0, LAST_CODE_POINT);
        break;
      case CCL:
      case NCCL: {
        int n = *ep;
        for (int i = 1; i < n; i++) set.emplace_back(ep[i], ep[i]);
        ep += n;
        negated = (op & ~1) == NCCL;
        top = 255;
        break;
      }
      case UCL:
      case NUCL: {
        int n = *ep++;
        for (int i = 0; i < n; i++, ep += 6) set.emplace_back(code_at(ep), code_at(ep + 3));
        negated = (op & ~1) == NUCL;
        break;
      }
      default:
        return false;  // a back reference, or no program
    }
    unsigned char kind = op & ~1;
    if (kind == UCHR || kind == UDOT || kind == UCL || kind == NUCL) it.chars = true;
    set = normalised(set);
    if (negated) set = complement(set, top);
    // A hard newline ends the line; a soft one reads as a blank.
    Ranges without;
    for (const auto& x : set) {
      if (x.first < '\n' ) without.emplace_back(x.first, std::min<uint32_t>(x.second, '\n' - 1));
      if (x.second > '\n') without.emplace_back(std::max<uint32_t>(x.first, '\n' + 1), x.second);
    }
    sets.push_back(without);
    it.star.push_back((op & 1) != 0);
    it.marks.emplace_back();
    it.m++;
  }
  return true;
}

// Classes: the symbols are cut into intervals at every set's bounds, and
// intervals that every item treats alike share a class. The newline is
// apart.
void make_classes(Items& it, const std::vector<Ranges>& sets) {
  const uint32_t top = it.chars ? LAST_CODE_POINT : 255;
  std::vector<uint32_t> cuts = {0, '\n', '\n' + 1};
  for (const Ranges& r : sets)
    for (const auto& x : r) {
      cuts.push_back(x.first);
      if (x.second < top) cuts.push_back(x.second + 1);
    }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::unordered_map<std::string, int> ids;
  std::vector<std::string> rows;   // membership of each class, one byte per item
  it.interval_from = cuts;
  it.interval_cls.clear();
  for (uint32_t from : cuts) {
    std::string key(it.m + 1, '\0');
    for (int i = 0; i < it.m; i++) key[i] = contains(sets[i], from) ? 1 : 0;
    key[it.m] = from == '\n';
    auto found = ids.emplace(key, static_cast<int>(rows.size()));
    if (found.second) rows.push_back(key);
    it.interval_cls.push_back(static_cast<uint16_t>(found.first->second));
  }
  it.ncls = static_cast<int>(rows.size());
  for (int b = 0; b < 256; b++)
    it.cls[b] = static_cast<uint16_t>(it.class_of(it.chars ? code_point(static_cast<unsigned char>(b)) : b));
  it.newline_cls = it.cls['\n'];
  it.space_cls = it.cls[' '];
  it.member.assign(it.m * it.ncls, 0);
  for (int c = 0; c < it.ncls; c++)
    for (int i = 0; i < it.m; i++) it.member[i * it.ncls + c] = static_cast<unsigned char>(rows[c][i]);
}

// The only byte a match can start with, when the pattern cannot match
// empty and there is one.
int only_first_byte(const Items& it) {
  std::vector<char> first(it.ncls, 0);
  int i = 0;
  for (; i < it.m; i++) {
    for (int c = 0; c < it.ncls; c++) first[c] |= it.in(i, c);
    if (!it.star[i]) break;
  }
  if (i == it.m) return -1;
  int only = -1, count = 0;
  for (int b = 0; b < 256; b++) {
    bool can = b != '\n' && first[it.cls[b]];
    if (it.chars && !can && b >= 0xC2 && b <= 0xF4) {
      // A raw sequence led by b may hold a character of the first set.
      std::pair<uint32_t, uint32_t> span = lead_span(static_cast<unsigned char>(b));
      for (size_t k = 0; k < it.interval_from.size() && !can; k++) {
        uint32_t lo = it.interval_from[k];
        uint32_t hi = k + 1 < it.interval_from.size() ? it.interval_from[k + 1] - 1 : LAST_CODE_POINT;
        can = lo <= span.second && hi >= span.first && first[it.interval_cls[k]];
      }
    }
    if (can) {
      count++;
      only = b;
    }
  }
  if (count != 1) return -1;
  // A blank may also be a soft break, which memchr would not see; a byte
  // 0x80..0xBF may lie inside a character.
  if (only == ' ' || (it.chars && only >= 0x80 && only < 0xC0)) return -1;
  return only;
}

}  // namespace

bool automaton_prepare(const unsigned char* program, bool anchored, int groups) {
  Items it;
  it.anchored = anchored;
  it.groups = groups;
  std::vector<Ranges> sets;
  if (!read_items(program, it, sets)) return false;
  make_classes(it, sets);
  it.first_byte = only_first_byte(it);
  items = std::move(it);
  scanner.init(false, true);
  backward.init(true, false);
  forward.init(false, false);
  return true;
}

SearchResult automaton_search(const Subject& s, const unsigned char* from, const unsigned char* limit,
                              const unsigned char** slots) {
  if (items.chars) {
    // Whole characters: a match starts and ends between two of them.
    if (!char_boundary(s.begin, from, s.end, true)) {
      const unsigned char* st = char_start(s.begin, from, s.end, true);
      from = st + char_len(st, s.end, true);
    }
    limit = char_start(s.begin, limit, s.end, true);
  }
  if (from > limit) return NO_MATCH;
  if (items.anchored) return search_anchored(s, from, limit, slots);
  if (items.chars)
    return items.first_byte >= 0 ? search_unanchored<true, true>(s, from, limit, slots)
                                 : search_unanchored<false, true>(s, from, limit, slots);
  return items.first_byte >= 0 ? search_unanchored<true, false>(s, from, limit, slots)
                               : search_unanchored<false, false>(s, from, limit, slots);
}

}  // namespace re_engine

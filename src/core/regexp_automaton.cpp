// Linear-time matching of programs without back references. Such a program is
// a sequence of items, each one byte from a set, once or starred, with group
// marks between them. Three lazily built DFAs find a match: an unanchored one
// scans for the first position where some match ends (E), remembering the
// last position Q before which no partial match survives; a reversed one
// runs back from E to Q to find the leftmost start; an anchored one runs
// forward from that start for the end. For this dialect (no alternation, a
// star only on one byte) the greedy, leftmost match of backtracking is the
// leftmost match with the longest end, so the automata give the same answer.
// Group bounds, when asked, come from a Pike VM run over the match alone.
#include "core/regexp_automaton.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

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
};

constexpr int MAX_DFA_STATES = 4096;   // a DFA that grows past this starts afresh
constexpr int64_t POLL_BYTES = 1 << 20;   // bytes scanned between two looks for ^G

// The program as items.
struct Items {
  int m = 0;                                   // number of items; state m is the match
  std::vector<unsigned char> star;             // per item
  std::vector<std::bitset<256>> set;           // per item
  std::vector<std::vector<unsigned char>> marks;  // per boundary 0..m: slots set on crossing it
  bool dollar = false, anchored = false;
  int groups = 0;
  unsigned char cls[256];                      // byte -> class
  int ncls = 0;
  int newline_cls = 0;                         // the hard newline's class: ends a line
  int space_cls = 0;                           // a soft break reads as this
  int first_byte = -1;                         // the only byte a match can start with, if one
  std::vector<unsigned char> member;           // item x class
  bool in(int item, int c) const { return member[item * ncls + c]; }
};

Items items;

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
  for (const unsigned char* pos = at; !cur->order.empty(); pos++) {
    bool at_end = pos >= limit || s.hard_newline(pos);
    int c = at_end ? -1 : items.cls[s.byte(pos)];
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
        if (items.star[st]) add(*nxt, st, pos + 1, slots, false);
        else add(*nxt, st + 1, pos + 1, slots, true);
      }
    }
    if (at_end) break;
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
    int32_t v = forward.next(state, items.cls[*p]);
    if (v == Dfa::NEWLINE) {
      if (!s.soft(p)) break;
      v = forward.next(state, items.space_cls);
    }
    if (v & 1) break;  // nothing alive
    state = v >> 2;
    p++;
    if ((v & 2) && (!items.dollar || s.line_end(p))) best = p;
  }
  return best;
}

// The leftmost start of a match ending at e, no earlier than q.
const unsigned char* leftmost_start(const Subject& s, const unsigned char* q, const unsigned char* e) {
  backward.ensure();
  const unsigned char* best = backward.start_accepts() ? e : nullptr;
  int state = backward.start();
  for (const unsigned char* p = e; p > q;) {
    p--;
    int32_t v = backward.next(state, items.cls[s.byte(p)]);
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

// SKIP: the pattern has a single first byte, found with memchr between matches.
template <bool SKIP>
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
  const unsigned char* cls = items.cls;
  const int32_t* table = scanner.table();
  const int first = items.first_byte;
  while (p < limit) {
    const unsigned char* stop = limit - p > POLL_BYTES ? p + POLL_BYTES : limit;
    while (p < stop) {
      int32_t v = table[state + cls[*p]];
      if (v < 0) {
        if (v == Dfa::UNKNOWN) {
          v = scanner.next(state, cls[*p]);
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
        q = (v & 1) ? p + 1 : q;
      } else if (v & 1) {  // nothing under way: jump to where a match can start
        const void* hit = memchr(p + 1, first, stop - p - 1);
        p = hit ? static_cast<const unsigned char*>(hit) : stop;
        q = p;
        state = scanner.start();
        accepting = false;
        continue;
      }
      state = v >> 2;
      accepting = v & 2;
      p++;
      if (accepting && !dollar) return found_at(s, q, p, limit, slots);
    }
    if (p < limit && poll(s)) return INTERRUPTED;
  }
  if (dollar && accepting && s.line_end(limit)) return found_at(s, q, limit, limit, slots);
  return NO_MATCH;
}

}  // namespace

bool automaton_prepare(const unsigned char* program, bool anchored, int groups) {
  Items it;
  it.anchored = anchored;
  it.groups = groups;
  it.marks.emplace_back();
  for (const unsigned char* ep = program;;) {
    unsigned char op = *ep++;
    bool starred = (op & 1) && op != CBRA && op != CEOF;
    std::bitset<256> set;
    if (op == CBRA) {
      it.marks.back().push_back(static_cast<unsigned char>(2 + 2 * *ep++));
      continue;
    }
    if (op == CKET) {
      it.marks.back().push_back(static_cast<unsigned char>(3 + 2 * *ep++));
      continue;
    }
    if (op == CDOL) {
      it.dollar = true;
      continue;
    }
    if (op == CEOF) break;
    switch (op & ~1) {
      case CCHR:
        set.set(*ep++);
        break;
      case CDOT:
        set.set();
        break;
      case CCL:
      case NCCL: {
        int n = *ep;
        for (int i = 1; i < n; i++) set.set(ep[i]);
        ep += n;
        if ((op & ~1) == NCCL) set.flip();
        break;
      }
      default:
        return false;  // a back reference, or no program
    }
    set.reset('\n');  // a hard newline ends the line; a soft one reads as a blank
    it.set.push_back(set);
    it.star.push_back(starred);
    it.marks.emplace_back();
    it.m++;
  }
  // Byte classes: bytes that every item treats alike share a class. Each
  // item splits the classes so far by membership; the newline is apart.
  int cls[256];
  for (int b = 0; b < 256; b++) cls[b] = b == '\n' ? 1 : 0;
  int ncls = 2;
  for (int i = 0; i < it.m; i++) {
    int split[2 * 257];
    std::fill(split, split + 2 * ncls, -1);
    int n = 0;
    for (int b = 0; b < 256; b++) {
      int& to = split[2 * cls[b] + (it.set[i][b] ? 1 : 0)];
      if (to < 0) to = n++;
      cls[b] = to;
    }
    ncls = n;
  }
  it.ncls = ncls;
  for (int b = 0; b < 256; b++) it.cls[b] = static_cast<unsigned char>(cls[b]);
  it.newline_cls = it.cls['\n'];
  it.space_cls = it.cls[' '];
  // The bytes a match can start with, when the pattern cannot match empty.
  std::bitset<256> first;
  int i = 0;
  for (; i < it.m; i++) {
    first |= it.set[i];
    if (!it.star[i]) break;
  }
  // A blank may also be a soft break, which memchr would not see.
  if (i < it.m && first.count() == 1 && !first[' ']) {
    for (int b = 0; b < 256; b++)
      if (first[b]) it.first_byte = b;
  }
  it.member.assign(it.m * it.ncls, 0);
  for (int i = 0; i < it.m; i++)
    for (int b = 0; b < 256; b++)
      if (it.set[i][b]) it.member[i * it.ncls + it.cls[b]] = 1;
  items = std::move(it);
  scanner.init(false, true);
  backward.init(true, false);
  forward.init(false, false);
  return true;
}

SearchResult automaton_search(const Subject& s, const unsigned char* from, const unsigned char* limit,
                              const unsigned char** slots) {
  if (from > limit) return NO_MATCH;
  if (items.anchored) return search_anchored(s, from, limit, slots);
  return items.first_byte >= 0 ? search_unanchored<true>(s, from, limit, slots)
                               : search_unanchored<false>(s, from, limit, slots);
}

}  // namespace re_engine

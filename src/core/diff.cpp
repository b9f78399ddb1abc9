// Myers' O(ND) difference algorithm in linear space over line hashes, the
// fuzzy line matching of the diff window, and the tidying of the command list.
#include "core/diff.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/kov_buffer.h"

static bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

bool lookalike(const unsigned char* a, int la, const unsigned char* b, int lb) {
  if (la < 8 && lb < 8) return false;
  // Where each line ends: its newline (or a 0), never past its length.
  auto line_end = [](const unsigned char* s, int n) {
    int i = 0;
    while (i < n && s[i] != '\n' && s[i] != 0) i++;
    return i;
  };
  int enda = line_end(a, la), endb = line_end(b, lb);
  int i = 0, j = 0;
  for (;;) {
    while (i < enda && is_blank(a[i])) i++;
    while (j < endb && is_blank(b[j])) j++;
    if (i >= enda || j >= endb || a[i] != b[j]) break;
    i++;
    j++;
  }
  const float limit = 0.87f;
  bool a_done = i >= enda, b_done = j >= endb;
  if (a_done && b_done) return i > 0 && float(j) / float(i) >= limit;
  if (b_done) return enda > 0 && float(j) / float(enda) >= limit;
  if (a_done) return endb > 0 && float(i) / float(endb) >= limit;
  int prefix = std::min(i, j);
  // The common tail, walked back from the last bytes while it stays clear
  // of the common head.
  int ra = enda - 1, rb = endb - 1;
  while (ra > i && rb > j) {
    if (is_blank(a[ra])) { ra--; continue; }
    if (is_blank(b[rb])) { rb--; continue; }
    if (a[ra] != b[rb]) break;
    ra--;
    rb--;
  }
  int suffix = la - (ra + 1);
  return float(prefix + suffix) / float(std::max(la, lb)) >= limit;
}

int Myers::line_bytes_a(int i) const {
  const unsigned char* end = i + 1 < na ? lines_a[i + 1] : end_a + 1;
  return static_cast<int>(end - lines_a[i]);
}

int Myers::line_bytes_b(int j) const {
  const unsigned char* end = j + 1 < nb ? lines_b[j + 1] : end_b + 1;
  return static_cast<int>(end - lines_b[j]);
}

bool Myers::same(int i, int j) {
  // A last line has no newline: it equals only the other last line, or a
  // script would gain or lose the final newline.
  // Equal hashes are confirmed on the bytes when the lines are at hand: the
  // hash is weak, and a false match would corrupt a stored version.
  if (hash_a[i] == hash_b[j] && (i == na - 1) == (j == nb - 1)) {
    if (!lines_a || !lines_b) return true;
    int la = line_bytes_a(i);
    if (la == line_bytes_b(j) && memcmp(lines_a[i], lines_b[j], size_t(la)) == 0) return true;
  }
  if (!fuzzy || memo_keys.empty()) return false;
  const uint64_t key = uint64_t(uint32_t(i)) << 32 | uint32_t(j);
  uint64_t slot = memo_slot(key);
  if (memo_keys[slot] != key) {
    // A new pair: past the budget, or with the memo full, the rest of the
    // run matches exactly.
    if (++fuzzy_count > 55 * int64_t(na) || (memo_used + 1 > memo_keys.size() / 2 && (grow_memo(), memo_used + 1 > memo_keys.size() / 2))) {
      fuzzy = 0;
      return false;
    }
    slot = memo_slot(key);
    memo_keys[slot] = key;
    memo_vals[slot] = 255;
    memo_used++;
  }
  if (memo_vals[slot] != 255) return memo_vals[slot] == 1;
  bool similar = (nb_hash_a && nb_hash_b && nb_hash_a[i] == nb_hash_b[j]) ||
                 (lines_a && lines_b &&
                  lookalike(lines_a[i], line_bytes_a(i), lines_b[j], line_bytes_b(j)));
  memo_vals[slot] = similar ? 1 : 0;
  return similar;
}

static constexpr uint64_t MEMO_EMPTY = ~uint64_t(0);

// The slot of a key, or the empty slot where it goes: a 64-bit mix of both
// line numbers, probed in steps of 13 (the table size is a power of two).
uint64_t Myers::memo_slot(uint64_t key) const {
  uint64_t x = key;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  x ^= x >> 31;
  const uint64_t mask = memo_keys.size() - 1;
  uint64_t slot = x & mask;
  while (memo_keys[slot] != key && memo_keys[slot] != MEMO_EMPTY) slot = (slot + 13) & mask;
  return slot;
}

void Myers::grow_memo() {
  if (memo_keys.size() * 2 > memo_limit) return;
  std::vector<uint64_t> keys(memo_keys.size() * 2, MEMO_EMPTY);
  std::vector<unsigned char> vals(keys.size(), 255);
  keys.swap(memo_keys);
  vals.swap(memo_vals);
  for (size_t k = 0; k < keys.size(); k++)
    if (keys[k] != MEMO_EMPTY) {
      uint64_t slot = memo_slot(keys[k]);
      memo_keys[slot] = keys[k];
      memo_vals[slot] = vals[k];
    }
}

void Myers::start_fuzzy(uint64_t limit) {
  uint64_t size = 1;
  while (size * 2 <= limit && size < 4096) size *= 2;
  memo_limit = limit;
  memo_keys.assign(size_t(size), MEMO_EMPTY);
  memo_vals.assign(size_t(size), 255);
  memo_used = 0;
  fuzzy_count = 0;
  fuzzy = 1;
}

// Ranges of more lines than this (both sides together) are split at an
// anchor first; smaller ones, and so every small text, go straight to the
// middle-snake search.
static constexpr int ANCHOR_MIN = 4096;

void Myers::find_anchors() {
  anchor_of.clear();
  if (na + nb <= ANCHOR_MIN || !lines_a || !lines_b) return;
  // Occurrences of each exact hash on both sides, in an open-addressed
  // table holding the hash beside the first line seen on each side, so that
  // a probe reads one place: -1 none yet, -2 seen more than once.
  struct Seen {
    uint64_t h;
    int a, b;
  };
  size_t size = 1;
  while (size < 2 * size_t(na + nb)) size *= 2;
  std::vector<Seen> table(size, Seen{0, -1, -1});
  auto find = [&](uint64_t h) -> Seen& {
    size_t k = size_t(h ^ (h >> 29)) & (size - 1);
    for (;; k = (k + 1) & (size - 1)) {
      Seen& e = table[k];
      if (e.a == -1 && e.b == -1) {
        e.h = h;
        return e;
      }
      if (e.h == h) return e;
    }
  };
  for (int i = 0; i < na; i++) {
    Seen& e = find(hash_a[i]);
    e.a = e.a == -1 ? i : -2;
  }
  for (int j = 0; j < nb; j++) {
    Seen& e = find(hash_b[j]);
    e.b = e.b == -1 ? j : -2;
  }
  // The pairs in a's order, then the longest chain whose b lines ascend.
  std::vector<int> pair_b(size_t(na), -1);
  for (const Seen& e : table)
    if (e.a >= 0 && e.b >= 0) pair_b[size_t(e.a)] = e.b;
  std::vector<int> tails, tail_at, prev(size_t(na), -1);  // patience sorting
  for (int i = 0; i < na; i++) {
    int j = pair_b[size_t(i)];
    if (j < 0) continue;
    // The pair must be equal in the exact sense: bytes, and a last line
    // only against a last line.
    int la = line_bytes_a(i);
    if ((i == na - 1) != (j == nb - 1) || la != line_bytes_b(j) ||
        memcmp(lines_a[i], lines_b[j], size_t(la)) != 0)
      continue;
    size_t k = size_t(std::lower_bound(tails.begin(), tails.end(), j) - tails.begin());
    if (k > 0) prev[size_t(i)] = tail_at[k - 1];
    if (k == tails.size()) {
      tails.push_back(j);
      tail_at.push_back(i);
    } else {
      tails[k] = j;
      tail_at[k] = i;
    }
  }
  if (tails.empty()) return;
  anchor_of.assign(size_t(na), -1);
  for (int i = tail_at.back(); i >= 0; i = prev[size_t(i)]) anchor_of[size_t(i)] = pair_b[size_t(i)];
}

// An anchor inside the range, nearest its middle; -1 when there is none.
int Myers::anchor_in(int a_offset, int n, int b_offset, int m) const {
  const int mid = a_offset + n / 2;
  for (int d = 0; d <= n / 2 + 1; d++)
    for (int i : {mid - d, mid + d}) {
      if (i < a_offset || i >= a_offset + n) continue;
      int j = anchor_of[size_t(i)];
      if (j >= b_offset && j < b_offset + m) return i;
    }
  return -1;
}

void Myers::append(int32_t type, int a, int b, int count) {
  // Empty commands carry nothing; every other one covers lines of its own,
  // so na + nb + 1 entries always suffice.
  if (count <= 0 || ncmds >= na + nb + 1) return;
  cmds[ncmds++] = {type, a, b, count};
}

// Edit steps the middle-snake search takes before it settles for a good
// split instead of the best one.
static constexpr int MAX_COST = 512;

void Myers::diff(const uint64_t* ha, int n, const uint64_t* hb, int m, int a_offset, int b_offset) {
  (void)ha;
  (void)hb;  // equality goes through same(), on absolute line numbers
  std::vector<int> g, p;
  bool anchors = !anchor_of.empty();
  for (;;) {
    if (n == 0 || m == 0) {
      if (n > 0) append(DIFF_DELETE, a_offset, b_offset, n);
      else append(DIFF_INSERT, a_offset, b_offset, m);
      return;
    }
    if (stop && stop()) {
      append(DIFF_DELETE, a_offset, b_offset, n);
      append(DIFF_INSERT, a_offset + n, b_offset, m);
      return;
    }
    if (anchors && n + m > ANCHOR_MIN) {
      // A long range splits at a line both texts hold once: the search
      // below costs the square of the differences it spans, the split
      // keeps each piece's differences few.
      int i = anchor_in(a_offset, n, b_offset, m);
      if (i >= 0) {
        int j = anchor_of[size_t(i)];
        diff(ha, i - a_offset, hb, j - b_offset, a_offset, b_offset);
        n -= i + 1 - a_offset;
        m -= j + 1 - b_offset;
        a_offset = i + 1;
        b_offset = j + 1;
        continue;
      }
      anchors = false;  // none in this range, so none in its parts
    }
    const int N = n, M = m, L = N + M, w = N - M, Z = 2 * std::min(N, M) + 2;
    g.assign(Z, 0);
    p.assign(Z, 0);
    auto mod = [Z](int k) { return ((k % Z) + Z) % Z; };
    bool split = false;
    int next_a = 0, next_b = 0, next_n = 0, next_m = 0;
    for (int h = 0; h <= L / 2 + (L % 2 != 0) && !split; h++) {
      if (h > MAX_COST) {
        // Too many differences to find the middle cheaply: split at the
        // furthest point the forward search reached. The result stays a
        // correct diff, if not the shortest, and the work stays linear.
        const int hh = h - 1;
        int best = -1, bx = 0, by = 0;
        for (int k = -(hh - 2 * std::max(0, hh - M)); k <= hh - 2 * std::max(0, hh - N); k += 2) {
          int x = g[mod(k)], y = x - k;
          if (x < 0 || y < 0 || x > N || y > M) continue;
          if (x + y > best) best = x + y, bx = x, by = y;
        }
        if (best <= 0 || (bx >= N && by >= M)) break;
        diff(ha, bx, hb, by, a_offset, b_offset);
        next_a = a_offset + bx, next_b = b_offset + by, next_n = N - bx, next_m = M - by;
        split = true;
        break;
      }
      for (int r = 0; r < 2 && !split; r++) {
        std::vector<int>& c = r == 0 ? g : p;
        std::vector<int>& d = r == 0 ? p : g;
        const int o = r == 0 ? 1 : 0;
        for (int k = -(h - 2 * std::max(0, h - M)); k <= h - 2 * std::max(0, h - N); k += 2) {
          int x = (k == -h || (k != h && c[mod(k - 1)] < c[mod(k + 1)])) ? c[mod(k + 1)]
                                                                         : c[mod(k - 1)] + 1;
          int y = x - k;
          const int s = x, t = y;
          if (o == 1)
            while (x < N && y < M && same(a_offset + x, b_offset + y)) x++, y++;
          else
            while (x < N && y < M && same(a_offset + N - x - 1, b_offset + M - y - 1)) x++, y++;
          c[mod(k)] = x;
          const int z = -(k - w);
          if (L % 2 == o && z >= -(h - o) && z <= h - o && c[mod(k)] + d[mod(z)] >= N) {
            int D, x0, y0, u, v;
            if (o == 1) {
              D = 2 * h - 1, x0 = s, y0 = t, u = x, v = y;
            } else {
              D = 2 * h, x0 = N - x, y0 = M - y, u = N - s, v = M - t;
            }
            if (D > 1 || (x0 != u && y0 != v)) {
              diff(ha, x0, hb, y0, a_offset, b_offset);
              next_a = a_offset + u, next_b = b_offset + v, next_n = N - u, next_m = M - v;
            } else if (M > N) {
              next_a = a_offset + N, next_b = b_offset + N, next_n = 0, next_m = M - N;
            } else if (M < N) {
              next_a = a_offset + M, next_b = b_offset + M, next_n = N - M, next_m = 0;
            } else {
              return;
            }
            split = true;
            break;
          }
        }
      }
    }
    if (!split) {
      // No split found (the fuzzy budget ran out mid-search, or the costly
      // search found no point to split at): the whole range, plainly.
      append(DIFF_DELETE, a_offset, b_offset, n);
      append(DIFF_INSERT, a_offset + n, b_offset, m);
      return;
    }
    a_offset = next_a, b_offset = next_b, n = next_n, m = next_m;
  }
}

void Myers::compsame() {
  int out = 0;
  for (int i = 0; i < ncmds; i++) {
    DiffCmd c = cmds[i];
    if (out > 0) {
      DiffCmd& prev = cmds[out - 1];
      if (c.type == DIFF_DELETE && prev.type == DIFF_DELETE && prev.a + prev.count == c.a) {
        prev.count += c.count;
        continue;
      }
      if (c.type == DIFF_INSERT && prev.type == DIFF_INSERT && prev.a == c.a) {
        prev.count += c.count;
        continue;
      }
    }
    cmds[out++] = c;
  }
  ncmds = out;
}

// A delete and an insert at one place of a become a change of the lines they
// share, plus what is left of the longer one. Works on the ascending list.
void Myers::compress() {
  std::vector<DiffCmd> res;
  res.reserve(ncmds + 2);
  for (int i = 0; i < ncmds; i++) {
    DiffCmd c = cmds[i];
    if (i + 1 < ncmds) {
      DiffCmd n = cmds[i + 1];
      if (c.type == DIFF_DELETE && n.type == DIFF_INSERT && n.a == c.a + c.count) {
        int k = c.count, m = n.count, both = std::min(k, m);
        if (k > m) res.push_back({DIFF_DELETE, c.a, n.b, k - m});
        res.push_back({DIFF_CHANGE, c.a + k - both, n.b, both});
        if (m > k) res.push_back({DIFF_INSERT, c.a + k, n.b + both, m - k});
        i++;
        continue;
      }
      if (c.type == DIFF_INSERT && n.type == DIFF_DELETE && n.a == c.a) {
        int m = c.count, k = n.count, both = std::min(k, m);
        res.push_back({DIFF_CHANGE, c.a, c.b, both});
        if (k > m) res.push_back({DIFF_DELETE, c.a + both, c.b + m, k - m});
        if (m > k) res.push_back({DIFF_INSERT, c.a + both, c.b + both, m - k});
        i++;
        continue;
      }
    }
    res.push_back(c);
  }
  ncmds = static_cast<int>(std::min<size_t>(res.size(), size_t(na + nb + 1)));
  std::copy(res.begin(), res.begin() + ncmds, cmds);
}

void Myers::process(bool changes) {
  ncmds = 0;
  find_anchors();
  diff(hash_a, na, hash_b, nb, 0, 0);
  compsame();
  if (changes) compress();
  // Descending positions, so that a caller editing line by line keeps the
  // earlier line numbers valid. At one line of a, a delete or change comes
  // before an insert: the deleted lines are marked before the filler lines
  // go in above them.
  std::stable_sort(cmds, cmds + ncmds, [](const DiffCmd& x, const DiffCmd& y) {
    if (x.a != y.a) return x.a > y.a;
    return x.type != DIFF_INSERT && y.type == DIFF_INSERT;
  });
}

// ---- TextDiff ----

TextDiff::TextDiff(const unsigned char* a, int la, const unsigned char* b, int lb, bool fuzzy)
    : left(a, la), right(b, lb) {
  m.hash_a = left.hashes;
  m.hash_b = right.hashes;
  m.na = left.line_count;
  m.nb = right.line_count;
  m.lines_a = left.starts;
  m.lines_b = right.starts;
  m.end_a = left.text + left.length;
  m.end_b = right.text + right.length;
  m.cmds = static_cast<DiffCmd*>(calloc(size_t(m.na + m.nb + 1), sizeof(DiffCmd)));
  if (fuzzy) {
    nb_a = static_cast<uint64_t*>(calloc(size_t(m.na) + 1, sizeof(uint64_t)));
    nb_b = static_cast<uint64_t*>(calloc(size_t(m.nb) + 1, sizeof(uint64_t)));
    for (int i = 0; i < m.na; i++) nb_a[i] = line_hash_no_blanks(left.starts[i], m.end_a);
    for (int j = 0; j < m.nb; j++) nb_b[j] = line_hash_no_blanks(right.starts[j], m.end_b);
    m.nb_hash_a = nb_a;
    m.nb_hash_b = nb_b;
    m.start_fuzzy(uint64_t(m.na + m.nb) * 100u);
  }
}

TextDiff::~TextDiff() {
  free(m.cmds);
  free(nb_a);
  free(nb_b);
}

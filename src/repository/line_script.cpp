// Line diff scripts: a greedy O(ND) difference search over whole lines after
// the common head and tail are set aside, and the reader that applies one.
#include "repository/line_script.h"

#include <cstdint>
#include <cstring>

namespace {

struct Line {
  const unsigned char* p;
  size_t len;  // with its newline; the last line has none
};

// Lines as the store counts them: one more than the newlines, so a text that
// ends with a newline has an empty last line.
std::vector<Line> split_lines(const unsigned char* t, size_t n) {
  std::vector<Line> lines;
  size_t start = 0;
  for (size_t i = 0; i < n; i++)
    if (t[i] == '\n') {
      lines.push_back({t + start, i + 1 - start});
      start = i + 1;
    }
  lines.push_back({t + start, n - start});
  return lines;
}

bool same(const Line& x, const Line& y) { return x.len == y.len && (x.len == 0 || memcmp(x.p, y.p, x.len) == 0); }

struct Hunk {
  size_t a, na, b, nb;  // a's lines [a, a + na) become b's lines [b, b + nb)
};

// Past this edit distance the middle is replaced whole: the script stays
// right, only larger, and the search keeps a bounded cost.
constexpr long MAX_DISTANCE = 1000;

// Matched line pairs of a[0..n) and b[0..m), in order.
bool middle_matches(const Line* a, long n, const Line* b, long m,
                    std::vector<std::pair<long, long>>& out) {
  long max = n + m;
  if (max > 2 * MAX_DISTANCE + 2) max = 2 * MAX_DISTANCE + 2;
  long off = max + 1;
  std::vector<long> v(2 * off + 1, 0);
  // trace[d] keeps v's diagonals -(d + 1)..d + 1 as they were before edit d.
  std::vector<std::vector<long>> trace;
  long found = -1;
  for (long d = 0; d <= max && d <= MAX_DISTANCE; d++) {
    trace.emplace_back(v.begin() + (off - d - 1), v.begin() + (off + d + 2));
    for (long k = -d; k <= d; k += 2) {
      long x = (k == -d || (k != d && v[off + k - 1] < v[off + k + 1])) ? v[off + k + 1]
                                                                      : v[off + k - 1] + 1;
      long y = x - k;
      while (x < n && y < m && same(a[x], b[y])) x++, y++;
      v[off + k] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
    if (found >= 0) break;
  }
  if (found < 0) return false;
  // Walk back from the end, collecting the diagonal moves.
  long x = n, y = m;
  std::vector<std::pair<long, long>> rev;
  for (long d = found; d > 0; d--) {
    const std::vector<long>& vd = trace[d];  // the furthest reaches after d - 1 edits
    long k = x - y;
    long o = d + 1;
    long pk = (k == -d || (k != d && vd[o + k - 1] < vd[o + k + 1])) ? k + 1 : k - 1;
    long px = vd[o + pk], py = px - pk;
    while (x > px && y > py) rev.push_back({--x, --y});
    x = px;
    y = py;
  }
  while (x > 0 && y > 0) rev.push_back({--x, --y});
  out.assign(rev.rbegin(), rev.rend());
  return true;
}

void append_command(std::string& s, char c, size_t line, size_t count, size_t bytes) {
  char head[96];
  snprintf(head, sizeof head, "%c %zu (%zu) (%zu)\n", c, line, count, bytes);
  s += head;
}

}  // namespace

std::string make_line_script(const unsigned char* at, size_t na, const unsigned char* bt, size_t nb) {
  std::vector<Line> a = split_lines(at, na), b = split_lines(bt, nb);
  size_t head = 0;
  while (head < a.size() && head < b.size() && same(a[head], b[head])) head++;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         same(a[a.size() - 1 - tail], b[b.size() - 1 - tail]))
    tail++;
  long n = static_cast<long>(a.size() - head - tail), m = static_cast<long>(b.size() - head - tail);
  std::vector<std::pair<long, long>> matches;
  if (n > 0 && m > 0 && !middle_matches(&a[head], n, &b[head], m, matches)) matches.clear();
  matches.push_back({n, m});  // the common tail closes the last hunk
  std::vector<Hunk> hunks;
  long ax = 0, bx = 0;
  for (auto& mt : matches) {
    if (mt.first > ax || mt.second > bx)
      hunks.push_back({head + ax, size_t(mt.first - ax), head + bx, size_t(mt.second - bx)});
    ax = mt.first + 1;
    bx = mt.second + 1;
  }
  std::string body;
  long net_lines = 0, net_bytes = 0;
  for (const Hunk& h : hunks) {
    if (h.nb) {
      size_t bytes = 0;
      for (size_t i = 0; i < h.nb; i++) bytes += b[h.b + i].len;
      append_command(body, 'i', h.a + 1, h.nb, bytes);
      for (size_t i = 0; i < h.nb; i++) body.append(reinterpret_cast<const char*>(b[h.b + i].p), b[h.b + i].len);
      net_lines += static_cast<long>(h.nb);
      net_bytes += static_cast<long>(bytes);
    }
    if (h.na) {
      size_t bytes = 0;
      for (size_t i = 0; i < h.na; i++) bytes += a[h.a + i].len;
      append_command(body, 'd', h.a + 1, h.na, bytes);
      net_lines -= static_cast<long>(h.na);
      net_bytes -= static_cast<long>(bytes);
    }
  }
  char header[32];
  snprintf(header, sizeof header, "%-18s\n", (std::to_string(net_lines) + " " + std::to_string(net_bytes)).c_str());
  return header + body + std::string(45, '-') + "\n";
}

bool apply_line_script(const unsigned char* old, size_t n, FILE* f, std::vector<unsigned char>& out) {
  out.clear();
  std::vector<Line> lines = split_lines(old, n);
  char buf[4096];
  long net_lines, net_bytes;
  if (!fgets(buf, sizeof buf, f) || sscanf(buf, "%ld %ld", &net_lines, &net_bytes) != 2) return false;
  if (net_bytes > 0 && net_bytes < (1L << 30)) out.reserve(n + static_cast<size_t>(net_bytes));
  size_t cur = 0;
  auto copy_to = [&](size_t end) {
    for (; cur < end; cur++) out.insert(out.end(), lines[cur].p, lines[cur].p + lines[cur].len);
  };
  while (fgets(buf, sizeof buf, f)) {
    if (buf[0] == '-') {
      copy_to(lines.size());
      return true;
    }
    char c;
    long line, count, bytes;
    if ((buf[0] != 'd' && buf[0] != 'i') ||
        sscanf(buf, "%c %ld (%ld) (%ld)", &c, &line, &count, &bytes) != 4 || line < 1 ||
        count < 0 || bytes < 0 || static_cast<size_t>(line - 1) < cur ||
        static_cast<size_t>(line - 1) > lines.size())
      break;
    copy_to(static_cast<size_t>(line - 1));
    if (c == 'd') {
      if (cur + static_cast<size_t>(count) > lines.size()) break;
      cur += static_cast<size_t>(count);
      continue;
    }
    size_t at = out.size();
    out.resize(at + static_cast<size_t>(bytes));
    if (bytes > 0 && fread(&out[at], 1, static_cast<size_t>(bytes), f) != static_cast<size_t>(bytes)) break;
  }
  // A script cut short before its terminator is refused: the text it would
  // give is not the recorded one.
  out.clear();
  return false;
}

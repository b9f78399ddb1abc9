// Search speed. First 10 MB of text with the only match at its end: exact
// and folded literal scans, backward, and a regular expression. Then 100 MiB
// of real C (the system headers, concatenated and repeated): every match of
// `[A-Za-z_][A-Za-z_]*(` and of a case-folded literal counted through the
// editor's own search calls, beside GNU grep on the same file in the same
// run; the regular expression is given again at every call, as repeated
// search commands give it. Then 64 MiB of mixed-script UTF-8 prose, read
// into the internal code as a load reads it: every match of an expression
// of whole characters counted the same way, beside GNU grep in a UTF-8
// locale on the same file. Prints the best of three runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "bench_home.h"
#include "core/kov_buffer.h"

using Clock = std::chrono::steady_clock;

template <typename F>
static double best_ms(F run) {
  double best = 1e30;
  for (int i = 0; i < 3; i++) {
    auto t0 = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

static void append_file(const std::string& path, std::string& out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
}

// Every header under dir, in a stable order.
static void headers(const std::string& dir, std::vector<std::string>& out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::string p = dir + "/" + n;
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) headers(p, out);
    else if (S_ISREG(st.st_mode) && n.size() > 2 && n.compare(n.size() - 2, 2, ".h") == 0) out.push_back(p);
  }
}

// Seconds and output of a shell command.
static double timed_shell(const std::string& cmd, std::string& output) {
  auto t0 = Clock::now();
  output.clear();
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) output += buf;
    pclose(p);
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

static bool needle_at_the_end() {
  std::string text = "origin mark\n";
  const char* line = "the quick brown fox jumps over the lazy dog near the river bank\n";
  while (text.size() < 10 * 1000 * 1000) text += line;
  text += "needle in the haystack\n";
  KovBuffer b;
  b.undo_off = 1;
  b.insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), nullptr);
  const unsigned char* pat = reinterpret_cast<const unsigned char*>("needle");
  const unsigned char* first = reinterpret_cast<const unsigned char*>("origin mark");
  bool ok = true;
  // Exact and folded forward, folded backward, and the expression re.
  auto measure = [&](const char* re, const char* what) {
    b.exact_case = true;
    double exact = best_ms([&] { ok &= b.forward_search(pat, b.text_start, b.text_end) != nullptr; });
    b.exact_case = false;
    double folded = best_ms([&] { ok &= b.forward_search(pat, b.text_start, b.text_end) != nullptr; });
    double backward = best_ms([&] { ok &= b.backward_search(first, b.text_end, b.text_start) != nullptr; });
    double regexp = best_ms([&] {
      b.set_point(b.text_start);
      unsigned char* start = nullptr;
      ok &= b.forward_re_search(re, start) == nullptr;
    });
    printf("%s: exact %.1f ms, folded %.1f ms, backward to the start %.1f ms, regular expression %s %.1f ms\n",
           what, exact, folded, backward, re, regexp);
  };
  measure("ne*dl[a-z] in", "10 MB, match at the end");
  // The same text read as UTF-8: folded, a character may be held in more
  // bytes than its pattern letter, so the scan goes by characters, and so
  // does a "." of an expression.
  b.utf8_charset = 1;
  measure("ne.dl[a-z] in", "the same read as UTF-8");
  return ok;
}

static bool real_c(const std::string& home) {
  std::vector<std::string> files;
  headers("/usr/include", files);
  std::string c;
  for (const std::string& f : files) append_file(f, c);
  if (c.empty()) {
    printf("no headers under /usr/include\n");
    return false;
  }
  const size_t size = 100u << 20;
  std::string text;
  text.reserve(size);
  while (text.size() < size) text.append(c, 0, std::min(c.size(), size - text.size()));
  std::string path = home + "/headers.c";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(text.data(), 1, text.size(), f) != text.size()) return false;
  fclose(f);

  KovBuffer b;
  b.undo_off = 1;
  b.insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), nullptr);
  double mib = text.size() / 1048576.0;

  // Each call is given the expression, as a repeated search command gives it.
  long re_count = 0;
  const char* re = "[A-Za-z_][A-Za-z_]*(";
  double re_ms = best_ms([&] {
    re_count = 0;
    b.set_point(b.text_start);
    unsigned char* start = nullptr;
    while (!b.forward_re_search(re, start)) re_count++;
  });
  std::string out;
  double grep_s = 1e30;
  for (int i = 0; i < 3; i++)
    grep_s = std::min(grep_s, timed_shell("LC_ALL=C grep -oE '[A-Za-z_]+\\(' '" + path + "' | wc -l", out));
  long grep_count = atol(out.c_str());

  long lit_count = 0;
  const unsigned char* lit = reinterpret_cast<const unsigned char*>("Unsigned");
  b.exact_case = false;
  double lit_ms = best_ms([&] {
    lit_count = 0;
    for (unsigned char* p = b.text_start; (p = b.forward_search(lit, p, b.text_end));) lit_count++;
  });
  double grep_i_s = 1e30;
  for (int i = 0; i < 3; i++)
    grep_i_s = std::min(grep_i_s, timed_shell("LC_ALL=C grep -oi 'Unsigned' '" + path + "' | wc -l", out));
  long grep_i_count = atol(out.c_str());

  printf("%.0f MiB of C headers:\n", mib);
  printf("  regexp %s: %ld matches in %.0f ms, %.0f MiB/s\n", re, re_count, re_ms, mib / (re_ms / 1000));
  printf("  grep -oE '[A-Za-z_]+\\(' | wc -l: %ld matches in %.0f ms, %.0f MiB/s\n", grep_count,
         grep_s * 1000, mib / grep_s);
  printf("  folded literal \"Unsigned\": %ld matches in %.0f ms, %.0f MiB/s\n", lit_count, lit_ms,
         mib / (lit_ms / 1000));
  printf("  grep -oi 'Unsigned' | wc -l: %ld matches in %.0f ms, %.0f MiB/s\n", grep_i_count,
         grep_i_s * 1000, mib / grep_i_s);
  if (re_count != grep_count) printf("  COUNTS DIFFER\n");
  return re_count == grep_count;
}

// Lines of words in several scripts: Latin-1 letters, Cyrillic, Greek, CJK,
// Hangul, the euro sign, oe and emoji (some with internal codes, some kept raw).
static std::string mixed_utf8(size_t bytes) {
  static const char* const words[] = {
      "жук", "ёлка", "яблоко", "привет", "мир", "дом", "книга", "жизнь", "слово", "ещё", "всё", "ночь",
      "Ελλάδα", "αλφα", "βήτα", "λόγος", "中文", "日本語", "漢字", "學校", "한국어", "école", "café",
      "naïve", "Straße", "señor", "Œuvre", "cœur", "€", "déjà", "😀", "💓", "🙂", "the", "editor",
      "opens", "a", "file", "and", "text", "lines", "of"};
  const unsigned nw = sizeof words / sizeof words[0];
  std::string out;
  out.reserve(bytes + 256);
  uint32_t r = 12345;
  while (out.size() < bytes) {
    int n = 6 + static_cast<int>((r >> 24) % 8);
    for (int i = 0; i < n; i++) {
      r = r * 1664525u + 1013904223u;
      if (i) out += ' ';
      out += words[(r >> 16) % nw];
    }
    out += '\n';
  }
  return out;
}

static bool mixed_script(const std::string& home) {
  std::string text = mixed_utf8(64u << 20);
  std::string path = home + "/mixed.txt";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(text.data(), 1, text.size(), f) != text.size()) return false;
  fclose(f);
  KovBuffer b;
  b.undo_off = 1;
  if (!b.load_file(path.c_str()) || !b.utf8_charset) {
    printf("the mixed-script text did not load as UTF-8\n");
    return false;
  }
  double mib = text.size() / 1048576.0;
  printf("%.0f MiB of mixed-script UTF-8:\n", mib);
  bool ok = true;
  for (const char* re : {"[^ ]*[ёж][^ ]*", "é.*ö*€"}) {
    long count = 0;
    double ms = best_ms([&] {
      count = 0;
      b.set_point(b.text_start);
      unsigned char* start = nullptr;
      while (!b.forward_re_search(re, start)) count++;
    });
    std::string ere = re;  // the same in grep's extended syntax
    std::string out;
    double grep_s = 1e30;
    for (int i = 0; i < 3; i++)
      grep_s = std::min(grep_s, timed_shell("LC_ALL=C.UTF-8 grep -oE '" + ere + "' '" + path + "' | wc -l", out));
    long grep_count = atol(out.c_str());
    printf("  regexp %s: %ld matches in %.0f ms, %.0f MiB/s\n", re, count, ms, mib / (ms / 1000));
    printf("  grep -oE '%s' | wc -l: %ld matches in %.0f ms, %.0f MiB/s\n", ere.c_str(), grep_count,
           grep_s * 1000, mib / grep_s);
    if (count != grep_count) printf("  COUNTS DIFFER\n");
    ok &= count == grep_count;
  }
  return ok;
}

int main() {
  std::string home = private_home();
  if (home.empty()) return 1;
  bool ok = needle_at_the_end();
  ok &= real_c(home);
  ok &= mixed_script(home);
  std::string rm = "rm -rf '" + home + "'";
  if (system(rm.c_str()) != 0) {
  }
  return ok ? 0 : 1;
}

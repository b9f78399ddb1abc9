// The line diff on pairs of 10k, 100k and 1M lines at a fixed density of
// edits (one line in a hundred changed, inserted or deleted, spread over the
// text): the pane alignment (fuzzy matching on), and a diff script written
// and applied back (fuzzy matching off), beside GNU diff on the same pair of
// files, the median and the worst of several runs (ORVN_BENCH_RUNS, 5 by
// default) interleaved. At a fixed density the work must grow close to
// linearly: about 10x per step; quadratic work would show as 100x, and
// anything above 30x fails, as does an alignment of the 1M-line pair over 2 s. Then, for
// information, the 1M-line pair with 1.3 % of its lines edited.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_home.h"
#include "core/diff.h"
#include "core/kov_buffer.h"

using Clock = std::chrono::steady_clock;

static double millis(Clock::time_point a, Clock::time_point b) { return elapsed_ms(a, b); }

static double worst(const std::vector<double>& v) { return v.empty() ? -1 : *std::max_element(v.begin(), v.end()); }

// Texts of n lines where, in every `every` lines, one is changed, one has a
// line inserted after it and one is deleted.
static void texts(int n, int every, std::string& a, std::string& b) {
  a.clear();
  b.clear();
  for (int i = 0; i < n; i++) {
    // Words that vary from line to line, as in real text: neighbouring
    // lines do not look alike.
    static const char* const words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta",
                                        "eta", "theta", "iota", "kappa", "lambda", "mu"};
    uint32_t h = uint32_t(i) * 2654435761u;
    std::string line = std::to_string(i);
    for (int w = 0; w < 5; w++, h = h * 1103515245u + 12345u) line += std::string(" ") + words[(h >> 16) % 12];
    line += "\n";
    a += line;
    int k = i % every, third = every / 3;
    if (k == 0) b += "changed " + line;
    else if (k == third) b += line + "an inserted line\n";
    else if (k != 2 * third) b += line;
  }
}

static bool write_file(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

// GNU diff on the two texts as files; negative when it cannot run.
static double gnu_diff(const std::string& home, const std::string& a, const std::string& b) {
  std::string fa = home + "/a.txt", fb = home + "/b.txt";
  if (!write_file(fa, a) || !write_file(fb, b)) return -1;
  std::string cmd = "diff '" + fa + "' '" + fb + "' >/dev/null 2>&1";
  auto t0 = Clock::now();
  int st = system(cmd.c_str());
  auto t1 = Clock::now();
  return WIFEXITED(st) && WEXITSTATUS(st) <= 1 ? millis(t0, t1) : -1;
}

int main() {
  std::string home = private_home();
  if (home.empty()) return 1;
  double prev_align = 0, prev_script = 0;
  bool ok = true;
  struct Step {
    int lines, every;  // 3 edits in `every` lines
  };
  const Step steps[] = {{10000, 300}, {100000, 300}, {1000000, 300}, {1000000, 230}};
  // Each figure: the median and the worst of several runs, the editor's and
  // GNU diff's interleaved so that a busy spell of the machine falls on both.
  const int runs = getenv("ORVN_BENCH_RUNS") ? std::max(1, atoi(getenv("ORVN_BENCH_RUNS"))) : 5;
  printf("median / worst of %d runs, ms\n", runs);
  for (int step = 0; step < 4; step++) {
    int n = steps[step].lines;
    bool extra = step == 3;
    std::string a, b;
    texts(n, steps[step].every, a, b);
    std::vector<double> aligns, scripts, gnus;
    int score = 0;
    bool same = true;
    for (int k = 0; k < runs; k++) {
      KovBuffer l, r;
      l.insert_string(reinterpret_cast<const unsigned char*>(a.data()), int(a.size()), nullptr);
      r.insert_string(reinterpret_cast<const unsigned char*>(b.data()), int(b.size()), nullptr);
      auto t0 = Clock::now();
      l.diff(&r);
      auto t1 = Clock::now();
      TextDiff d(reinterpret_cast<const unsigned char*>(a.data()), int(a.size()),
                 reinterpret_cast<const unsigned char*>(b.data()), int(b.size()), false);
      d.m.process(false);
      FILE* f = tmpfile();
      d.m.print_script(f);
      rewind(f);
      unsigned char* out = nullptr;
      int len = d.left.apply_script(f, out);
      fclose(f);
      auto t2 = Clock::now();
      same &= out && size_t(len) == b.size() && memcmp(out, b.data(), b.size()) == 0;
      free(out);
      score = l.identity_score;
      aligns.push_back(millis(t0, t1));
      scripts.push_back(millis(t1, t2));
      gnus.push_back(gnu_diff(home, a, b));
    }
    double align = median(aligns), script = median(scripts), gnu = median(gnus);
    printf("%8d lines, %.1f %% edited: align %7.1f / %7.1f (score %d%%), script and apply %7.1f / %7.1f, "
           "GNU diff %7.1f / %7.1f, align / GNU diff %.2f%s\n",
           n, 300.0 / steps[step].every, align, worst(aligns), score, script, worst(scripts), gnu, worst(gnus),
           gnu > 0 ? align / gnu : 0.0, same ? "" : "  WRONG RESULT");
    fflush(stdout);
    if (!same) ok = false;
    if (n == 1000000 && align > 2000) ok = false;
    if (!extra && prev_align > 5 && align / prev_align > 30) ok = false;
    if (!extra && prev_script > 5 && script / prev_script > 30) ok = false;
    prev_align = align;
    prev_script = script;
  }
  std::string cmd = "rm -rf '" + home + "'";
  if (system(cmd.c_str()) != 0) {
  }
  return ok ? 0 : 1;
}

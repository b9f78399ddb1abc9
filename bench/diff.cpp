// The line diff on 10k, 100k and 1M lines with 90 lines changed, inserted or
// deleted, spread over the text: the pane alignment (fuzzy matching on) and a
// diff script written and applied back (fuzzy matching off). With a fixed
// number of differences the work is linear: about 10x per step (more at 1M,
// where the arrays leave the caches); quadratic work would show as 100x, and
// anything above 30x fails. Then, for information, 100k lines with one line in a
// hundred different (Myers' work grows with the square of the differences).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_home.h"
#include "core/diff.h"
#include "core/kov_buffer.h"

using Clock = std::chrono::steady_clock;

static double millis(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Texts of n lines with a difference every `every` lines.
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

int main() {
  std::string home = private_home();
  if (home.empty()) return 1;
  double prev_align = 0, prev_script = 0;
  bool ok = true;
  const int sizes[] = {10000, 100000, 1000000, 100000};
  for (int step = 0; step < 4; step++) {
    int n = sizes[step];
    bool dense = step == 3;
    if (dense) printf("one line in a hundred different:\n");
    std::string a, b;
    texts(n, dense ? 300 : n / 30, a, b);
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
    bool same = out && size_t(len) == b.size() && memcmp(out, b.data(), b.size()) == 0;
    free(out);
    double align = millis(t0, t1), script = millis(t1, t2);
    printf("%8d lines: align %9.1f ms (score %d%%), script and apply %9.1f ms%s\n", n, align,
           l.identity_score, script, same ? "" : "  WRONG RESULT");
    if (!same) ok = false;
    if (!dense && prev_align > 5 && align / prev_align > 30) ok = false;
    if (!dense && prev_script > 5 && script / prev_script > 30) ok = false;
    prev_align = align;
    prev_script = script;
  }
  std::string cmd = "rm -rf '" + home + "'";
  if (system(cmd.c_str()) != 0) {
  }
  return ok ? 0 : 1;
}

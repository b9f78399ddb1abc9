// Literal and regular-expression search through 10 MB of text with the only
// match at its end: exact and folded literal scans, backward, and a regular
// expression matched line by line. Prints the best of three runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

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

int main() {
  std::string home = private_home();
  if (home.empty()) return 1;

  std::string text = "origin mark\n";
  const char* line = "the quick brown fox jumps over the lazy dog near the river bank\n";
  while (text.size() < 10 * 1000 * 1000) text += line;
  text += "needle in the haystack\n";
  KovBuffer b;
  b.undo_off = 1;
  b.insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), nullptr);
  const unsigned char* pat = reinterpret_cast<const unsigned char*>("needle");
  bool ok = true;

  b.exact_case = true;
  double exact = best_ms([&] { ok &= b.forward_search(pat, b.text_start, b.text_end) != nullptr; });
  b.exact_case = false;
  double folded = best_ms([&] { ok &= b.forward_search(pat, b.text_start, b.text_end) != nullptr; });
  const unsigned char* first = reinterpret_cast<const unsigned char*>("origin mark");
  double backward = best_ms([&] { ok &= b.backward_search(first, b.text_end, b.text_start) != nullptr; });
  double regexp = best_ms([&] {
    b.set_point(b.text_start);
    unsigned char* start = nullptr;
    ok &= b.forward_re_search("ne*dl[a-z] in", start) == nullptr;
  });
  printf("10 MB, match at the end: exact %.1f ms, folded %.1f ms, backward to the start %.1f ms, "
         "regular expression %.1f ms\n", exact, folded, backward, regexp);
  std::string rm = "rm -rf '" + home + "'";
  if (system(rm.c_str()) != 0) {
  }
  return ok ? 0 : 1;
}

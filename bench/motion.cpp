// Brace scans over a 10 MB C-like text wrapped in one pair of braces: the
// brace depth at the end (block_level scans from the start), and matching
// the outer pair forward and backward with strings and comments skipped.
// Prints the median time of each. Needs no display.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_home.h"
#include "core/kov_buffer.h"

static double median_ms(const std::function<void()>& run, int runs) {
  std::vector<double> t;
  for (int i = 0; i < runs; i++) {
    auto t0 = std::chrono::steady_clock::now();
    run();
    auto t1 = std::chrono::steady_clock::now();
    t.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

int main() {
  std::string home = private_home();
  if (home.empty()) return 1;

  const std::string unit =
      "  if (x[i] > 0) { s = \"}{\"; c = '}'; } /* { */ // }\n"
      "  while (n--) { f(n); }\n";
  std::string text = "{\n";
  while (text.size() < 10u * 1000 * 1000) text += unit;
  text += "}\n";

  KovBuffer b;
  b.undo_off = 1;
  b.insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), nullptr);
  unsigned char* end = b.text_end - 2;   // on the closing brace: depth 1
  int level = 0, found = 0;
  double t_level = median_ms([&] {
    b.set_point(end);
    level = b.block_level(nullptr);
  }, 5);
  double t_close = median_ms([&] {
    b.set_point(b.text_start);
    found += b.find_close('{', '}', true);
  }, 5);
  double t_open = median_ms([&] {
    b.set_point(b.text_end);
    found += b.find_open('{', '}', true);
  }, 5);
  printf("text %.1f MB, depth at the end %d, matches %d/10\n", text.size() / 1e6, level, found);
  printf("block_level at the end: %.1f ms\n", t_level);
  printf("find_close of the outer brace: %.1f ms\n", t_close);
  printf("find_open of the outer brace: %.1f ms\n", t_open);
  std::string rm = std::string("rm -rf '") + home + "'";
  return system(rm.c_str()) == 0 ? 0 : 0;
}

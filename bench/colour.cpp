// Colouring a 1 MB C file with the built-in C mode: the whole text, then
// typing a character and a newline in its middle. Prints the best of five
// runs of each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/kov_edit.h"
#include "bench_home.h"
#include "core/kov_buffer.h"
#include "modes/config_parser.h"
#include "modes/kov_mode.h"

template <typename F>
static double best_ms(F f, int runs) {
  double best = 1e9;
  for (int i = 0; i < runs; i++) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

int main() {
  std::string home = private_home();
  if (home.empty()) return 1;
  size_t size = 0;
  const char* text = builtin_config(&size);
  std::vector<char> cfg(text, text + size);
  cfg.push_back(0);
  KovMode::exit_on_syntax = false;
  KovMode::anasyn(cfg.data());
  KovMode* c = KovEdit::name2mode("C");
  if (!c) return 1;

  const std::string chunk =
      "#include <stdio.h>\n"
      "/* A block comment\n   over two lines */\n"
      "static int count_words(const char* s, size_t n) {\n"
      "  int words = 0;  // counted below\n"
      "  for (size_t i = 0; i < n; i++)\n"
      "    if (s[i] == ' ' && i > 0x10) words += 42;\n"
      "  printf(\"%d words\\n\", words);\n"
      "  return words;\n"
      "}\n"
      "struct Point { double x, y; };\n";
  std::string src;
  while (src.size() < 1000000) src += chunk;

  KovBuffer b;
  b.undo_off = 1;
  b.mode = b.mode_in_force = c;
  b.no_colouring = 1;
  b.insert_string(reinterpret_cast<const unsigned char*>(src.data()), static_cast<int>(src.size()), nullptr);
  b.no_colouring = 0;
  double whole = best_ms([&] { c->colorise_buffer(b.text_start, b.style_start, b.text_end, 0, true); }, 5);
  b.set_point(b.text_start + src.size() / 2);
  double typed = best_ms([&] {
    b.insert_string(reinterpret_cast<const unsigned char*>("x"), 1, nullptr);
    b.delete_char(-1);
  }, 5);
  double newline = best_ms([&] {
    b.insert_string(reinterpret_cast<const unsigned char*>("\n"), 1, nullptr);
    b.delete_char(-1);
  }, 5);
  printf("colour 1 MB of C: whole %.2f ms, a typed character %.3f ms, a newline %.3f ms (each with its rubout)\n",
         whole, typed, newline);
  std::string cmd = std::string("rm -rf '") + home + "'";
  return system(cmd.c_str()) == 0 ? 0 : 1;
}

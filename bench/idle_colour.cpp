// The colouring left for idle time after a key at the top of a million lines
// of real C: a '"' typed before the first line of code, then a second one
// (closing the string), each followed by all of the idle colouring; then the
// two keys with the idle colouring after both. Prints the CPU time of the
// colouring at each key and of the idle colouring after it.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/kov_edit.h"
#include "bench_home.h"
#include "core/kov_buffer.h"
#include "modes/kov_mode.h"
#include "real_text.h"

static double cpu_ms() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void key(KovBuffer& b, const char* s, double& at_key) {
  double t0 = cpu_ms();
  b.insert_string(reinterpret_cast<const unsigned char*>(s), static_cast<int>(strlen(s)), nullptr);
  at_key = cpu_ms() - t0;
}

static double idle(KovBuffer& b) {
  double t0 = cpu_ms();
  b.finish_colouring();
  return cpu_ms() - t0;
}

int main() {
  std::string home = private_home();
  if (home.empty()) return 1;
  load_builtin_modes();
  KovMode* c = KovEdit::name2mode("C");
  if (!c) return 1;
  std::string text = real_c(100u << 20);
  size_t n = 0;
  for (int l = 0; l < 1000000 && n < text.size(); l++) n = text.find('\n', n) + 1;
  text.resize(n);

  KovBuffer b;
  b.undo_off = 1;
  b.mode = b.mode_in_force = c;
  b.no_colouring = 1;
  b.insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), nullptr);
  b.no_colouring = 0;
  c->filter_buffer(&b, b.text_start, b.style_start, b.text_end);
  // The first line of code: a quote in a comment would change nothing.
  size_t top = text.find("\nextern ") + 1;
  int line = 1;
  for (size_t i = 0; i < top; i++) line += text[i] == '\n';
  printf("%zu lines, %.1f MiB of real C; the quotes go before line %d (\"%.30s...\")\n", n ? size_t(1000000) : 0,
         text.size() / 1048576.0, line, text.c_str() + top);

  for (int round = 0; round < 2; round++) {
    double k1, k2;
    b.set_point(b.text_start + top);
    key(b, "\"", k1);
    b.colour_idle_bytes = 0;
    double i1 = idle(b);
    double m1 = b.colour_idle_bytes / 1048576.0;
    key(b, "\"", k2);
    b.colour_idle_bytes = 0;
    double i2 = idle(b);
    double m2 = b.colour_idle_bytes / 1048576.0;
    printf("idle after each: first '\"' key %.2f ms, idle %.1f ms CPU over %.1f MiB; second '\"' key %.2f ms, idle "
           "%.1f ms CPU over %.1f MiB\n",
           k1, i1, m1, k2, i2, m2);
    b.set_point(b.text_start + top);
    b.delete_char(2);
    b.finish_colouring();
  }
  for (int round = 0; round < 2; round++) {
    double k1, k2;
    b.set_point(b.text_start + top);
    key(b, "\"", k1);
    key(b, "\"", k2);
    b.colour_idle_bytes = 0;
    double i = idle(b);
    printf("idle after both: keys %.2f + %.2f ms, idle %.1f ms CPU over %.1f MiB\n", k1, k2, i,
           b.colour_idle_bytes / 1048576.0);
    b.set_point(b.text_start + top);
    b.delete_char(2);
    b.finish_colouring();
  }
  std::string cmd = std::string("rm -rf '") + home + "'";
  return system(cmd.c_str()) == 0 ? 0 : 1;
}

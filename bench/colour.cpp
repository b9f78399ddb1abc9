// Colouring real C (the system headers) with the built-in C mode: the whole
// text at 10, 20, 40 and 100 MiB, which must cost the same per MiB, then
// typing a character and a newline in the middle of 1 MiB. Prints the best
// of a few runs of each.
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
#include "real_text.h"

// Runs f the given number of times and returns the fastest run in milliseconds, so a slow run on a
// busy machine never sets the figure; with zero runs the result stays at 1e9.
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

// Undo is switched off and the mode is set before anything goes in. no_colouring is held at 1 only
// while the text is inserted and is cleared afterwards, so the timed colouring and the later edits
// start from an uncoloured buffer that colours again.
static void fill(KovBuffer& b, KovMode* c, const std::string& src) {
  b.undo_off = 1;
  b.mode = b.mode_in_force = c;
  b.no_colouring = 1;
  b.clear_buffer();
  b.insert_string(reinterpret_cast<const unsigned char*>(src.data()), static_cast<int>(src.size()), nullptr);
  b.no_colouring = 0;
}

int main() {
  std::string home = private_home();
  if (home.empty()) return 1;
  load_builtin_modes();
  KovMode* c = KovEdit::name2mode("C");
  if (!c) return 1;

  const std::string all = real_c(100u << 20);
  for (int mib : {10, 20, 40, 100}) {
    size_t n = std::min(all.size(), static_cast<size_t>(mib) << 20);
    // Cuts back to just after the last newline at or before the limit, so each buffer ends at a
    // line's end; for 10 MiB, n starts at 10485760 and shrinks to the byte after the nearest
    // earlier '\n'.
    n = all.rfind('\n', n - 1) + 1;
    KovBuffer b;
    fill(b, c, all.substr(0, n));
    double ms = best_ms([&] {
      // Learned words are dropped before every run, so each run colours from the same starting
      // state.
      c->forget_learned_words();
      c->colorise_buffer(b.text_start, b.style_start, b.text_end, 0, true);
    }, mib >= 40 ? 2 : 3);
    printf("colour %3d MiB of real C: %8.1f ms, %6.2f ms per MiB, %d keyword slots\n", mib, ms, ms / mib,
           c->kw_hash_slots);
  }

  KovBuffer b;
  fill(b, c, all.substr(0, all.rfind('\n', (1u << 20) - 1) + 1));
  // One full colouring first, so the timed edits below start from a coloured buffer.
  c->colorise_buffer(b.text_start, b.style_start, b.text_end, 0, true);
  b.set_point(b.text_start + b.length() / 2);
  double typed = best_ms([&] {
    // Each run deletes what it typed, so all five runs edit the same text at the same point.
    b.insert_string(reinterpret_cast<const unsigned char*>("x"), 1, nullptr);
    b.delete_char(-1);
  }, 5);
  double newline = best_ms([&] {
    b.insert_string(reinterpret_cast<const unsigned char*>("\n"), 1, nullptr);
    b.delete_char(-1);
  }, 5);
  printf("1 MiB of real C: a typed character %.3f ms, a newline %.3f ms (each with its rubout)\n", typed,
         newline);
  // The private home made at the start is removed, and the exit status reports whether that
  // removal succeeded.
  std::string cmd = std::string("rm -rf '") + home + "'";
  return system(cmd.c_str()) == 0 ? 0 : 1;
}

// Single-byte insertions and their undos at the start, middle and end of a
// 100 MB text, beside the cost of moving the same tail of both arrays once.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_home.h"
#include "core/kov_buffer.h"

using Clock = std::chrono::steady_clock;

// Microseconds as a double, so inserts well under one microsecond still show as fractions rather
// than as zero.
static double micros(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

int main() {
  std::string home = private_home();
  if (home.empty()) return 1;

  const int64_t size = 100 * 1000 * 1000;
  const int rounds = 1000;
  std::string text(size, 'x');
  // Every 80th byte, from index 79 on, is a newline, giving lines of 79 letters and a newline.
  for (int64_t i = 79; i < size; i += 80) text[i] = '\n';

  KovBuffer b;
  b.insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(size), nullptr);
  // Once the buffer holds the text, the string's 100 MB is released so that only one copy stays in
  // memory.
  text.clear();
  text.shrink_to_fit();

  printf("%-8s %14s %14s %10s %14s\n", "where", "insert (us)", "memmove (us)", "ratio", "undo (us)");
  const char* names[] = {"start", "middle", "end"};
  for (int w = 0; w < 3; w++) {
    // The offset is 0, 50,000,000 or 100,000,000; at the end no text follows it.
    int64_t at = w == 0 ? 0 : w == 1 ? size / 2 : size;
    std::vector<double> ins, undo, moves;
    for (int i = 0; i < rounds; i++) {
      b.set_point(b.text_start + at);
      // The undo block is written before t0, so only insert_string falls inside the timing.
      b.undo_write_block(UNDO_COMMAND, static_cast<int>(at), nullptr, 0, nullptr);
      auto t0 = Clock::now();
      b.insert_string(reinterpret_cast<const unsigned char*>("y"), 1, nullptr);
      auto t1 = Clock::now();
      ins.push_back(micros(t0, t1));
    }
    // One undo_block call per insert made above; the flag it fills is not read.
    for (int i = 0; i < rounds; i++) {
      bool fc;
      auto t0 = Clock::now();
      b.undo_block(fc);
      auto t1 = Clock::now();
      undo.push_back(micros(t0, t1));
    }
    // The floor: one move of the same tail, in the text and in the styles.
    int64_t tail = b.text_end - (b.text_start + at);
    // The tail is taken after the undos, so it is the text past the offset; for "end" it is zero.
    // Each timed pair shifts the tail up one byte, and the untimed pair shifts it back so every
    // repetition sees the same contents.
    for (int i = 0; i < 51; i++) {
      auto t0 = Clock::now();
      memmove(b.text_start + at + 1, b.text_start + at, tail);
      memmove(b.style_start + at + 1, b.style_start + at, tail);
      auto t1 = Clock::now();
      memmove(b.text_start + at, b.text_start + at + 1, tail);
      memmove(b.style_start + at, b.style_start + at + 1, tail);
      moves.push_back(micros(t0, t1));
    }
    // The ratio is insert over the bare move; with a zero move, as at the end, 0.00 is printed
    // instead of dividing by zero.
    double mi = median(ins), mm = median(moves);
    printf("%-8s %14.2f %14.2f %10.2f %14.2f\n", names[w], mi, mm, mm > 0 ? mi / mm : 0.0,
           median(undo));
  }
  // The private home is removed, and the exit status follows rm's.
  std::string cmd = "rm -rf '" + home + "'";
  return system(cmd.c_str()) == 0 ? 0 : 1;
}

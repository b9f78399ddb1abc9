// A seeded fuzz run of the regular-expression engine that every test run
// makes: the patterns of the built-in configuration, mutations of them and
// random patterns, each compiled and matched on random subjects, must never
// crash, run away or disagree with backtracking (under the sanitizers of the
// debug build). Longer runs use the libFuzzer target in fuzz/.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <random>
#include <string>

#include "regexp_fuzz_input.h"

namespace {

// Pattern fragments, drawn whole: metacharacters, bracket expressions including unclosed and
// ']'-first forms, group and back-reference syntax, a lone backslash, and multi-byte sequences
// alongside lone lead and continuation bytes.
const char* const pieces[] = {"a", "b", " ", ".", "*", "[a-z]", "[^ ]", "[]x]", "[", "]", "^", "$", "\\(",
                              "\\)", "\\1", "\\2", "\\", "-", "#", "include", "|", "+", "\n", "\xe9",
                              "\xc3\xa9", "\xd0", "\xd0\x96", "\xe4\xb8\xad", "[^\xe4\xb8\xad]", "\x80",
                              "\xf0\x9f\x98\x80"};
const char* const lines[] = {"#include <stdio.h>", "int main(int argc, char **argv) {", "  return 0;",
                             "}", "", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "a b a b ab ba",
                             "namespace x { class y; }", "diff --git a/x b/x", "\t\\section{Intro} % c",
                             "\xd0\xd0\x96 \xe9\xc3\xa9 \xe4\xe4\xb8\xad \xa4\xe2\x82\xac \x80\xf0\x9f\x98\x80"};

// Applies 1 to 4 random edits: insert a piece, erase 1 to 3 bytes, or overwrite one byte with any
// value; a position equal to the size lets insertion append, while erase and overwrite skip it.
std::string mutate(std::string s, std::mt19937& rng) {
  int n = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < n; i++) {
    size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 3) {
      case 0: s.insert(at, pieces[rng() % (sizeof pieces / sizeof pieces[0])]); break;
      case 1: if (at < s.size()) s.erase(at, 1 + rng() % 3); break;
      default: if (at < s.size()) s[at] = static_cast<char>(rng() % 256); break;
    }
  }
  return s;
}

TEST(RegexpFuzz, SeededPatternsAndSubjects) {
  std::vector<std::string> seeds = builtin_patterns();
  ASSERT_GT(seeds.size(), 20u);
  // A fixed seed replays the same 6000 inputs on every run, so a reported failure recurs.
  std::mt19937 rng(20261);
  auto start = std::chrono::steady_clock::now();
  double slowest = 0;
  for (int run = 0; run < 6000; run++) {
    std::string pattern;
    // Runs cycle through three sources: a seed as is, a mutated seed, and 0 to 9 random pieces, so
    // one run in nine or so yields an empty pattern.
    switch (run % 3) {
      case 0: pattern = seeds[rng() % seeds.size()]; break;
      case 1: pattern = mutate(seeds[rng() % seeds.size()], rng); break;
      default:
        for (int n = static_cast<int>(rng() % 10); n > 0; n--) pattern += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    }
    // regexp_fuzz_one splits at the first newline, so a '\n' piece would push the pattern's tail
    // into the subject.
    pattern.erase(std::remove(pattern.begin(), pattern.end(), '\n'), pattern.end());
    std::string subject;
    if (rng() % 2) {
      for (int n = 1 + static_cast<int>(rng() % 6); n > 0; n--)
        subject += std::string(lines[rng() % (sizeof lines / sizeof lines[0])]) + "\n";
    } else {
      // The literal holds 10 bytes and the index picks one; at most 39 bytes, so a draw without a
      // newline stays within the 40-byte backtracking comparison.
      for (int n = static_cast<int>(rng() % 40); n > 0; n--) subject += "ab \n#(\xd0\x96\xe9\xb8"[rng() % 10];
    }
    std::string input = pattern + "\n" + subject;
    auto t0 = std::chrono::steady_clock::now();
    std::string fault = regexp_fuzz_one(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    // The slowest single input is kept for the two-second limit below.
    slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    ASSERT_EQ(fault, "") << "input: " << input;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(slowest, 2.0) << "one input must not take long";
  EXPECT_LT(seconds, 120.0);
}

}  // namespace

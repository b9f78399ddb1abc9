// A seeded fuzz run of the configuration parser that every test run makes:
// random texts and mutations of real configuration texts must neither crash,
// hang nor leak (under the sanitizers of the debug build). Longer runs use the
// libFuzzer target in fuzz/.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "config_fuzz_input.h"

namespace {

// Fragments of configuration syntax. They build inputs from scratch and are inserted by mutate, so
// the random texts reach keywords, operators, continuations, strings and known option names.
const char* const pieces[] = {
    "set ", "if ", "else ", "defmode ", "defcmd ", "include ", "(", ")", "{", "}", "=", "==", "!=",
    "!", ":", ";", "<", ">", "<=", ">=", "&&", "||", "&", "|", "\"", "\\\"", "\\\n", "\n", "\r\n",
    "#", " ", "\t", "-12", "+12", "x", "fontsize", "highlight_colour", "styles", "pop_emoji", "USER",
    "SCREEN_WIDTH", "$x", "$(USER)", "#ff0000 [dot 2]", "true", "insert-string", "C++", "\xe9", "*",
};

// Applies 1 to 8 random edits. Each edit inserts a piece, erases 1 to 16 bytes, overwrites one
// byte, or copies a substring of up to 63 bytes to a random place.
std::string mutate(std::string s, std::mt19937& rng) {
  std::uniform_int_distribution<int> op(0, 3), byte(0, 255);
  std::uniform_int_distribution<size_t> piece(0, sizeof pieces / sizeof pieces[0] - 1);
  int n = 1 + static_cast<int>(rng() % 8);
  for (int i = 0; i < n; i++) {
    // at may equal the string's size, meaning the end. Erasing and overwriting are skipped there,
    // while inserting appends.
    size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (op(rng)) {
      case 0: s.insert(at, pieces[piece(rng)]); break;
      case 1: if (at < s.size()) s.erase(at, 1 + rng() % 16); break;
      case 2: if (at < s.size()) s[at] = static_cast<char>(byte(rng)); break;
      default: s.insert(at, s.substr(rng() % (s.size() + 1), rng() % 64)); break;
    }
  }
  return s;
}

TEST(ConfigFuzz, SeededRandomAndMutatedTexts) {
  size_t size = 0;
  // builtin_config reports its size through the pointer. The first 4000 bytes of it serve as one
  // seed.
  std::string builtin(builtin_config(&size), size);
  std::vector<std::string> seeds = {
      builtin.substr(0, 4000),
      "if (SCREEN_WIDTH > 1000 && ! ALT_DISPLAY) { fontsize = 12 } else fontsize = 13\n",
      "defmode A : B {\n keywords = $x\\\n# c\n\tint KeywordStyle\n}\n",
      "defcmd c () { \"doc\" insert-string (\"abc\"); next-line (4); yank (); }\n",
      "set x = a \\\n b\nhighlight_colour = #102030\nmisspell_colour = #ff0000 [dot 2]\n",
      "include /nonexistent/x\npop_emoji = Ctrl+Alt_R\ninfo_path = /a(1):/b(2)\n",
  };
  // A fixed seed makes every run feed the same inputs, so a failure can be repeated.
  std::mt19937 rng(20260);
  // Diagnostics from the malformed inputs are captured and thrown away at the end.
  testing::internal::CaptureStderr();
  auto start = std::chrono::steady_clock::now();
  int runs = 0;
  for (; runs < 20000; runs++) {
    std::string input;
    // Runs cycle in fours: one of random bytes (0 to 300 of them), one of 0 to 59 concatenated
    // pieces, and two mutations of a seed.
    if (runs % 4 == 0) {
      std::uniform_int_distribution<int> len(0, 300), byte(0, 255);
      int n = len(rng);
      for (int i = 0; i < n; i++) input += static_cast<char>(byte(rng));
    } else if (runs % 4 == 1) {
      std::uniform_int_distribution<size_t> piece(0, sizeof pieces / sizeof pieces[0] - 1);
      int n = static_cast<int>(rng() % 60);
      for (int i = 0; i < n; i++) input += pieces[piece(rng)];
    } else {
      input = mutate(seeds[rng() % seeds.size()], rng);
    }
    parse_fuzz_input(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  }
  // The full built-in configuration is parsed once as well.
  parse_fuzz_input(reinterpret_cast<const uint8_t*>(builtin.data()), builtin.size());
  testing::internal::GetCapturedStderr();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The limit covers all 20001 parses together.
  EXPECT_LT(seconds, 120.0) << "a parse must not take long";
  // parse_fuzz_input turns exit_on_syntax off, so it is set back for the tests that follow.
  KovMode::exit_on_syntax = true;
}

}  // namespace

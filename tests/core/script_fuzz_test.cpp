// A seeded fuzz run of the diff-script reader and writer that every test run
// makes: random bytes, and mutations of real scripts over real texts, must be
// refused or applied without a write outside the result (under the
// sanitizers of the debug build), and every script the writer makes must
// rebuild its text. Longer runs use the libFuzzer target in fuzz/.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "script_fuzz_input.h"

namespace {

const char* const pieces[] = {"i ", "d ", "c ", "-", "\n", " (", ")", "(1)", "(0)", "(-1)", "0 0",
                              "99999", "2147483647", "2147483648", "-2147483648", "one\n", "\n\n",
                              "---------------------------------------------", "x", "\t", " ", "9 ",
                              "(4096)"};

std::string mutate(std::string s, std::mt19937& rng) {
  std::uniform_int_distribution<int> op(0, 4), byte(0, 255);
  std::uniform_int_distribution<size_t> piece(0, sizeof pieces / sizeof pieces[0] - 1);
  int n = 1 + static_cast<int>(rng() % 6);
  for (int i = 0; i < n; i++) {
    size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (op(rng)) {
      case 0: s.insert(at, pieces[piece(rng)]); break;
      case 1: if (at < s.size()) s.erase(at, 1 + rng() % 8); break;
      case 2: if (at < s.size()) s[at] = static_cast<char>(byte(rng)); break;
      case 3:  // a digit changed: counts that no longer fit
        for (size_t k = at; k < s.size(); k++)
          if (s[k] >= '0' && s[k] <= '9') {
            s[k] = static_cast<char>('0' + rng() % 10);
            break;
          }
        break;
      default: s.insert(at, s.substr(rng() % (s.size() + 1), rng() % 40)); break;
    }
  }
  return s;
}

std::string script_of(const std::string& a, const std::string& b) {
  bool written = false;
  std::string s = script_fuzz_script(a, b, written);
  EXPECT_TRUE(written);
  return s;
}

TEST(ScriptFuzz, SeededRandomAndMutatedScripts) {
  std::mt19937 rng(17017);
  // Real pairs: lines inserted, deleted and changed, long lines, no final
  // newline on either side.
  const std::string base = script_fuzz_base();
  std::vector<std::pair<std::string, std::string>> pairs = {
      {base, "one\ntwo\n2.5\nthree\nfive\n    six\nseven\neight"},
      {base, "zero\none\nthree\n\nfive\nsix\nseven\n"},
      {base, ""},
      {"", base},
      {base, std::string(5000, 'w') + "\n" + base},
      {"a\nb\nc\nd\ne\nf\ng\n", "a\nc\nd\nX\nY\ne\ng"},
  };
  std::vector<std::string> seeds;
  for (auto& p : pairs) seeds.push_back(p.first + std::string(1, '\0') + script_of(p.first, p.second));
  int refused = 0, accepted = 0;
  for (int run = 0; run < 20000; run++) {
    std::string input;
    if (run % 5 == 0) {
      int n = static_cast<int>(rng() % 200);
      for (int i = 0; i < n; i++) input += static_cast<char>(rng() % 256);
    } else {
      // Mutate the script part only, most of the time: the old text stays
      // the one the script was made for.
      const std::string& seed = seeds[rng() % seeds.size()];
      size_t zero = seed.find('\0');
      input = run % 5 == 1 ? mutate(seed, rng) : seed.substr(0, zero + 1) + mutate(seed.substr(zero + 1), rng);
    }
    ASSERT_TRUE(script_fuzz_one(reinterpret_cast<const uint8_t*>(input.data()), input.size()))
        << "the script of a text does not rebuild it; input of " << input.size() << " bytes";
    size_t zero = input.find('\0');
    std::string old = zero == std::string::npos ? base : input.substr(0, zero);
    std::string script = zero == std::string::npos ? input : input.substr(zero + 1), out;
    if (script_fuzz_apply(old, reinterpret_cast<const unsigned char*>(script.data()), script.size(), out))
      accepted++;
    else
      refused++;
  }
  // The mutations reach both sides of the reader.
  EXPECT_GT(accepted, 100);
  EXPECT_GT(refused, 1000);
  // The unmutated seeds apply.
  for (auto& p : pairs) {
    std::string s = script_of(p.first, p.second), out;
    ASSERT_TRUE(script_fuzz_apply(p.first, reinterpret_cast<const unsigned char*>(s.data()), s.size(), out));
    EXPECT_EQ(out, p.second);
  }
}

}  // namespace

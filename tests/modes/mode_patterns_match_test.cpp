// The modes' own pattern matcher: anchored, lazy repetition. Patterns from a
// configuration that would make it try every split of a line between nested
// repetitions give up within a fixed number of steps.
#include <gtest/gtest.h>

#include <ctime>
#include <cstring>
#include <string>

#include "modes/kov_mode.h"

namespace {

int match(const char* pattern, const std::string& text) {
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text.c_str());
  return KovMode::re_match_alt(pattern, t, t + text.size());
}

TEST(ModePatternsMatch, OrdinaryPatterns) {
  EXPECT_EQ(match("/\\*", "/* c */"), 2);
  EXPECT_EQ(match("//.*$", "// note\nx"), 8);
  EXPECT_EQ(match("[0-9]+", "42;"), 1);  // lazy: stops as soon as the rest matches
  EXPECT_EQ(match("[0-9]+;", "42;"), 3);
  EXPECT_EQ(match("#\\([a-z]*\\) ", "#define x"), 6);  // the group's length
  EXPECT_EQ(match("x|/\\*|y", "/* c"), 2);
  EXPECT_EQ(match("[^a]", "a"), 0);
  // A long line is no runaway: its comment matches whole.
  std::string line = "// " + std::string(300000, 'x') + "\nnext";
  EXPECT_EQ(match("//.*$", line), 300004);
  EXPECT_EQ(match("\"[^\"]*\"", "\"" + std::string(300000, 'y') + "\" z"), 300002);
}

// Alternatives: '^' anchors its own alternative only, an escaped bar is a
// bar, and an escaped backslash before a bar still ends the alternative.
TEST(ModePatternsMatch, Alternatives) {
  struct Case {
    const char* pattern;
    const char* text;
    bool line_start;
    int length;
  } cases[] = {
      {"^#|[ \t]#", "# c", true, 1},      {"^#|[ \t]#", "# c", false, 0},
      {"^#|[ \t]#", " # c", false, 2},    {"[ \t]#|^#", "# c", false, 0},
      {"^a", "ab", false, 0},             {"^a", "ab", true, 1},
      {"\\\\verb\\\\|", "\\verb|x|", true, 0},  // backslash, "verb", backslash: the bar ends it
      {"\\\\verb\\|", "\\verb|x|", true, 6},    // backslash, "verb", bar
      {"a\\\\|b", "b", true, 1},           {"a\\\\|b", "a\\", true, 2},
      {"x\\|y", "x|y", true, 3},           {"x\\|y", "y", true, 0},
  };
  for (const Case& c : cases) {
    const unsigned char* t = reinterpret_cast<const unsigned char*>(c.text);
    EXPECT_EQ(KovMode::re_match_alt(c.pattern, t, t + strlen(c.text), c.line_start), c.length)
        << c.pattern << " on " << c.text << (c.line_start ? " at a line start" : "");
  }
}

struct Runaway {
  const char* pattern;
  const char* unit;  // repeated to 300 bytes
  int length;        // the expected result
};

double thread_seconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

class ModePatternsRunaway : public ::testing::TestWithParam<Runaway> {};

TEST_P(ModePatternsRunaway, GivesUpWithinAFixedBudget) {
  const Runaway& c = GetParam();
  std::string text;
  while (text.size() < 300) text += c.unit;
  // The budget is work, so it is measured in this thread's processor time:
  // a machine busy with other programs must not make the match look slow.
  int n = 0;
  const double t0 = thread_seconds();
  for (int i = 0; i < 10; i++) n = match(c.pattern, text);
  EXPECT_LT(thread_seconds() - t0, 1.0) << c.pattern;
  EXPECT_EQ(n, c.length) << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModePatternsRunaway,
    ::testing::Values(Runaway{"a*a*a*a*a*a*a*a*a*a*a*a*b", "a", 0},
                      Runaway{".*.*.*.*.*.*.*.*.*=", "x y ", 0},
                      Runaway{"[ab]*[ab]*[ab]*[ab]*[ab]*[ab]*[ab]*c|z", "ab", 0},
                      Runaway{"\\(a*a*a*a*a*a*a*a*\\)b", "a", 0},
                      Runaway{"a*a*b", "aab", 3}));  // a quick match still matches

}  // namespace

// The matching engine: the automata agree with plain backtracking, no
// pattern runs away, and searches in the text store read it as it is shown
// (soft breaks as blanks, "^" and "$" only at real line ends) without
// writing into it.
#include <ctime>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/char_bounds.h"
#include "core/regexp.h"
#include "store_fixture.h"

namespace {

// The leftmost match by trying advance() (plain backtracking) at each start.
struct Found {
  bool ok = false;
  std::string match;
  std::string groups[9];
  bool has[9] = {};
};

// utf8: the program takes whole characters, and a match starts on one.
Found by_backtracking(const std::string& re, std::string text, bool utf8 = false) {
  Found f;
  bool anchored = !re.empty() && re[0] == '^';
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t p = 0; p <= text.size(); p++) {
    if (utf8 && !char_boundary(t, t + p, t + text.size(), true)) continue;
    char* e = advance(&text[p], re_program());
    if (e) {
      f.ok = true;
      f.match.assign(&text[p], e);
      for (int g = 0; g < re_groups(); g++) {
        char *gs, *ge;
        if ((f.has[g] = re_group(g, gs, ge))) f.groups[g].assign(gs, ge);
      }
      return f;
    }
    if (anchored) break;
  }
  return f;
}

Found by_engine(std::string text) {
  Found f;
  char* start = nullptr;
  char* e = my_re_exec(&text[0], start);
  if (!e) return f;
  f.ok = true;
  f.match.assign(start, e);
  for (int g = 0; g < re_groups(); g++) {
    char *gs, *ge;
    if ((f.has[g] = re_group(g, gs, ge))) f.groups[g].assign(gs, ge);
  }
  return f;
}

// Random patterns made of `pieces` on random texts made of `letters`, each
// compiled byte-wise or for a UTF-8 text: the automata agree with
// backtracking, groups included. `compared` counts the matches.
void agree_on_random_patterns(const std::vector<std::string>& pieces, const std::vector<std::string>& letters,
                              bool utf8, unsigned seed, int& compared) {
  std::mt19937 rng(seed);
  compared = 0;
  for (int run = 0; run < 12000; run++) {
    std::string re = rng() % 5 == 0 ? "^" : "";
    int n = 1 + static_cast<int>(rng() % 7);
    for (int i = 0; i < n; i++) re += pieces[rng() % pieces.size()];
    if (rng() % 4 == 0) re += "$";
    if (my_re_comp(re.c_str(), utf8)) continue;
    std::string text;
    int len = static_cast<int>(rng() % 12);
    for (int i = 0; i < len; i++) text += letters[rng() % letters.size()];
    Found want = by_backtracking(re, text, utf8);
    Found got = by_engine(text);
    ASSERT_EQ(got.ok, want.ok) << re << " on " << text;
    if (!want.ok) continue;
    compared++;
    ASSERT_EQ(got.match, want.match) << re << " on " << text;
    for (int g = 0; g < re_groups(); g++) {
      ASSERT_EQ(got.has[g], want.has[g]) << re << " on " << text << " group " << g + 1;
      ASSERT_EQ(got.groups[g], want.groups[g]) << re << " on " << text << " group " << g + 1;
    }
  }
}

TEST(RegexpEngine, AutomataAgreeWithBacktracking) {
  int compared = 0;
  agree_on_random_patterns({"a", "b", "x", ".", "[ab]", "[^a]", "[a-b]", "\\(", "\\)", "*", "*", "*"},
                           {"a", "b", "x"}, false, 1815, compared);
  EXPECT_GT(compared, 2000);
}

// Compiled for a UTF-8 text, the automata read whole characters: over texts
// that hold a character in either of its forms (é as E9 or C3 A9, € as A4 or
// E2 82 AC, an emoji as its code or its raw bytes), Latin-1 letters whose
// byte leads a raw sequence of another character (Ð and Ж, ä and 中), and
// lone bytes, they agree with backtracking.
TEST(RegexpEngine, OverCharactersAutomataAgreeWithBacktracking) {
  int compared = 0;
  agree_on_random_patterns({"a", "\xe9", "\xd0\x96", "\xe4\xb8\xad", "\xa4", "\x80", ".", ".", "[^a]",
                            "[\xe9\xd0\x96]", "[\xd0\xb0-\xd1\x8f]", "[^\xe4\xb8\xad\xe9]", "[a\xa4]", "\\(",
                            "\\)", "*", "*", "*"},
                           {"a", "\xe9", "\xc3\xa9", "\xd0\x96", "\xd0", "\xd0\xb0", "\xe4", "\xe4\xb8\xad",
                            "\xa4", "\xe2\x82\xac", "\x80", "\xf0\x9f\x98\x80", "\xb0", " "},
                           true, 4307, compared);
  EXPECT_GT(compared, 1200);
}

TEST(RegexpEngine, AgreesWhenTheAutomatonOutgrowsItsCache) {
  // "a" then thirteen of [ab], then x: the scanner needs a state for every
  // recent pattern of a's and b's, more than it keeps, so it starts afresh
  // again and again.
  std::string re = "a";
  for (int i = 0; i < 13; i++) re += "[ab]";
  re += "x";
  ASSERT_EQ(my_re_comp(re.c_str()), nullptr);
  std::mt19937 rng(77);
  std::string text;
  for (int i = 0; i < 60000; i++) text += "ab"[rng() % 2];
  for (int at : {59000, 30000, 20}) {
    std::string t = text;
    t[at] = 'x';
    EXPECT_EQ(by_engine(t).match, by_backtracking(re, t).match) << "x at " << at;
  }
  EXPECT_FALSE(by_engine(text).ok);
}

// Patterns that make a naive backtracker run for ever on a few hundred bytes.
struct Pathological {
  const char* re;
  const char* text;   // repeated to 300 bytes
  const char* message;  // null: a match is found
};

static double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

class RegexpPathological : public ::testing::TestWithParam<Pathological> {};

TEST_P(RegexpPathological, FinishesWithinAFixedBudget) {
  const Pathological& c = GetParam();
  KovBuffer b;
  std::string text;
  while (text.size() < 300) text += c.text;
  ins(b, text);
  goto_offset(b, 0);
  unsigned char* start = nullptr;
  // The thread's own processor time: a loaded machine must not make it fail,
  // while a search that escaped its step budget runs for minutes.
  double t0 = thread_seconds();
  const char* m = b.forward_re_search(c.re, start);
  EXPECT_LT(thread_seconds() - t0, 2.0) << c.re;
  if (c.message) EXPECT_STREQ(m, c.message) << c.re;
  else EXPECT_EQ(m, nullptr) << c.re;
  EXPECT_EQ(text_of(b), text);
}

const char* const NOT_FOUND = "Regular expression not found";

INSTANTIATE_TEST_SUITE_P(
    Table, RegexpPathological,
    ::testing::Values(
        Pathological{"a*a*a*a*a*a*a*a*a*a*a*a*b", "a", NOT_FOUND},
        Pathological{"a*a*a*a*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", nullptr},
        Pathological{".*.*.*.*.*.*.*.*=", "x y ", NOT_FOUND},
        Pathological{"[ab]*[ab]*[ab]*[ab]*[ab]*[ab]*c", "ab", NOT_FOUND},
        Pathological{"\\(a*\\)\\(a*\\)\\(a*\\)\\(a*\\)\\(a*\\)b", "a", NOT_FOUND},
        Pathological{"\\(x*\\)\\(x*\\)\\(x*\\)y$", "x", NOT_FOUND},
        Pathological{"\\(a*\\)a*a*a*a*a*a*\\1b", "a", RE_TOO_COSTLY},
        Pathological{"\\(.*\\)\\(.*\\)\\(.*\\)\\(.*\\)\\1\\2\\3\\4=", "ab", RE_TOO_COSTLY},
        Pathological{"\\(a\\)\\1*\\1*\\1*\\1*\\1*b", "a", RE_TOO_COSTLY}));

// Compiled for a UTF-8 text, a pattern of whole characters runs on the same
// automata as an ASCII one: over a long line of mixed scripts its processor
// time grows with the text, never with its square (backtracking would give
// up, or run for hours), and four times the text costs about four times the
// time.
TEST(RegexpLinear, CharacterPatternsCostTimeInProportionToTheText) {
  // Cyrillic, CJK, Latin-1 letters, the euro sign, an emoji code and a raw
  // emoji, in the internal code a UTF-8 load gives; no a, x or z.
  const std::string piece = "\xd0\xb6\xd1\x83\xd0\xba \xd1\x91\xd0\xbb\xd0\xba\xd0\xb0 "
                            "\xe4\xb8\xad\xe6\x96\x87 \xe9\xe8\x80\xa4 \xf0\x9f\x99\x82 ";
  struct Case {
    const char* re;
    const char* with_z;   // when the line ends in z: "whole" line, "end" (a match up to it), or none
  } cases[] = {{"[^a]*z", "whole"}, {".*\xe9*x", NOT_FOUND}, {"\xd1\x91[^\xd1\x91]*z", "end"},
               {"\\([^a]*\\)z", "whole"}, {"\xe9.*\xe4\xb8\xad*.*z", "end"}};
  auto cpu_for = [&](const char* re, size_t bytes, bool with_z, std::string& said) {
    KovBuffer b;
    b.undo_off = 1;
    b.utf8_charset = 1;
    std::string text;
    while (text.size() < bytes) text += piece;
    if (with_z) text += "z";
    ins(b, text);
    goto_offset(b, 0);
    unsigned char* start = nullptr;
    double t0 = thread_seconds();
    const char* m = b.forward_re_search(re, start);
    double t = thread_seconds() - t0;
    said = m ? m : b.point != b.text_end ? "elsewhere" : start == b.text_start ? "whole" : "end";
    return t;
  };
  for (const Case& c : cases) {
    std::string said;
    cpu_for(c.re, 1 << 18, false, said);  // the automata of the pattern built once
    double small = cpu_for(c.re, 1 << 20, false, said);
    EXPECT_EQ(said, NOT_FOUND) << c.re;
    double large = cpu_for(c.re, 4 << 20, false, said);
    EXPECT_EQ(said, NOT_FOUND) << c.re;
    EXPECT_LT(large, 10.0) << c.re;
    EXPECT_LT(large, 10 * small + 0.05) << c.re << ": " << small << " s, then " << large << " s";
    cpu_for(c.re, 1 << 20, true, said);
    EXPECT_EQ(said, c.with_z) << c.re;
  }
}

class RegexpText : public ::testing::Test {
 protected:
  void load(const std::string& s, int64_t at) {
    ins(b, s);
    goto_offset(b, at);
  }
  // Turns the blank at `off` into a soft break, as folding does.
  void soft_break(int64_t off) {
    b.text_start[off] = '\n';
    b.style_start[off] = SOFT_BREAK;
  }
  std::string found(const char* re) {
    unsigned char* start = nullptr;
    if (const char* m = b.forward_re_search(re, start)) return m;
    return std::to_string(b.offset(start)) + "-" + std::to_string(b.offset(b.point));
  }
  KovBuffer b;
};

TEST_F(RegexpText, RepeatedSearchesKeepCaretAndDollarAtLineEnds) {
  load("aaa\nax\n\nb\n", 0);
  EXPECT_EQ(found("^a"), "0-1");
  EXPECT_EQ(found("^a"), "4-5");  // not at 1 or 2: those are no line starts
  EXPECT_EQ(found("^a"), NOT_FOUND);
  goto_offset(b, 0);
  EXPECT_EQ(found("^$"), "7-7");
  goto_offset(b, 1);
  EXPECT_EQ(found("a$"), "2-3");
  EXPECT_EQ(found("$"), "3-3");
  goto_offset(b, 10);
  EXPECT_EQ(found("^$"), "10-10");  // the empty line after the last newline
}

TEST_F(RegexpText, BackwardDollarNeedsTheLineEndNotThePoint) {
  load("ab ab\nab", 4);
  unsigned char* end = nullptr;
  // The point is inside the line: "b$" before it does not end the line.
  EXPECT_STREQ(b.backward_re_search("b$", end), NOT_FOUND);
  goto_offset(b, 8);
  ASSERT_EQ(b.backward_re_search("b$", end), nullptr);
  EXPECT_EQ(b.offset(b.point), 7);
  goto_offset(b, 4);
  ASSERT_EQ(b.backward_re_search("^a", end), nullptr);
  EXPECT_EQ(b.offset(b.point), 0);
}

TEST_F(RegexpText, ASoftBreakMatchesAsABlank) {
  load("say foo bar now\nfoo\nbar", 0);
  soft_break(7);
  EXPECT_EQ(found("foo bar"), "4-11");
  goto_offset(b, 0);
  EXPECT_EQ(found("o b"), "6-9");
  goto_offset(b, 0);
  EXPECT_EQ(found("bar$"), "20-23");  // the soft break is no line end
  goto_offset(b, 0);
  EXPECT_EQ(found("^bar"), "20-23");  // nor a line start
  goto_offset(b, 0);
  EXPECT_EQ(found("foo.bar"), "4-11");
  goto_offset(b, 0);
  EXPECT_EQ(found("foo\\(.*\\)now"), "4-15");
  goto_offset(b, 0);
  EXPECT_EQ(found("o\\(.\\)\\1*b"), "6-9");  // backtracking reads it the same way

  // The replacement gives the blank, never a newline.
  goto_offset(b, 0);
  unsigned char* result = nullptr;
  int match_len = 0, result_len = 0;
  ASSERT_TRUE(b.forw_re_sub(reinterpret_cast<const unsigned char*>("o \\(b\\)"),
                            reinterpret_cast<const unsigned char*>("[&|\\1]"), result, match_len, result_len));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(result), result_len), "[o b|b]");
  EXPECT_EQ(b.style_start[7], SOFT_BREAK);  // untouched
  EXPECT_EQ(b.text_start[7], '\n');

  // Literal search, both directions and folded.
  const unsigned char* pat = reinterpret_cast<const unsigned char*>("FOO BAR");
  b.exact_case = false;
  EXPECT_EQ(b.offset(b.forward_search(pat, b.text_start, b.text_end)), 11);
  EXPECT_EQ(b.offset(b.backward_search(pat, b.text_end, b.text_start)), 4);
  b.exact_case = true;
  EXPECT_EQ(b.forward_search(pat, b.text_start, b.text_end), nullptr);
}

TEST(RegexpReadOnly, MatchingNeverWritesIntoTheText) {
  // The text lies in a page that cannot be written: a match that marked a
  // line end with a string end would fault here.
  long page = sysconf(_SC_PAGESIZE);
  void* mem = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  const char text[] = "alpha beta\ngamma delta\nalpha";
  memcpy(mem, text, sizeof text - 1);
  ASSERT_EQ(mprotect(mem, page, PROT_READ), 0);
  ReText t;
  t.begin = static_cast<const unsigned char*>(mem);
  t.end = t.begin + sizeof text - 1;
  struct Case {
    const char* re;
    int start, end;  // -1: no match
  } cases[] = {{"beta$", 6, 10},         {"^gamma", 11, 16},      {"\\(a\\)\\1*$", 9, 10},
               {"a$", 9, 10},            {"\\(l\\).*\\1", -1, -1}, {"^\\(alpha\\)$", 23, 28}};
  for (const Case& c : cases) {
    ASSERT_EQ(my_re_comp(c.re), nullptr) << c.re;
    const unsigned char *s = nullptr, *e = nullptr;
    bool found = re_search(t, t.begin, t.end, s, e);
    ASSERT_EQ(found, c.start >= 0) << c.re;
    if (!found) continue;
    EXPECT_EQ(s - t.begin, c.start) << c.re;
    EXPECT_EQ(e - t.begin, c.end) << c.re;
  }
  munmap(mem, page);
}

// A search resumed inside a text being rewritten is told whether its start
// begins a line there (the byte before it is not the stored one); both
// engines take the word, only at that one place.
TEST(RegexpToldLineStart, OnlyTheStartPositionIsTold) {
  struct Case {
    const char* text;
    int from, told;  // told: -1 read from the text
    const char* re;
    int start;       // -1: no match
  } cases[] = {
      {"xab", 1, -1, "^a", -1},          {"xab", 1, 1, "^a", 1},
      {"\nab", 1, 0, "^a", -1},          {"\nab\nab", 1, 0, "^a", 4},
      {"xaa", 1, 1, "^\\(a\\)\\1", 1}, {"\naa", 1, 0, "^\\(a\\)\\1", -1},
      {"xa", 1, 1, "^", 1},              {"xab", 2, 1, "^b", 2},
  };
  for (const Case& c : cases) {
    ReText t;
    t.begin = reinterpret_cast<const unsigned char*>(c.text);
    t.end = t.begin + strlen(c.text);
    t.from_starts_line = c.told;
    ASSERT_EQ(my_re_comp(c.re), nullptr) << c.re;
    const unsigned char *s = nullptr, *e = nullptr;
    bool found = re_search(t, t.begin + c.from, t.end, s, e);
    ASSERT_EQ(found, c.start >= 0) << c.re << " in " << c.text << " told " << c.told;
    if (found) {
      EXPECT_EQ(s - t.begin, c.start) << c.re << " in " << c.text;
    }
  }
}

// A store whose window reports ^G at once.
class Interrupted : public KovBuffer {
 public:
  bool interrupt_requested() override {
    asked++;
    return true;
  }
  int asked = 0;
};

TEST(RegexpInterrupt, ALongSearchStopsOnCtrlG) {
  Interrupted b;
  b.undo_off = 1;
  std::string text(12 << 20, 'a');
  ins(b, text);
  goto_offset(b, 0);
  unsigned char* start = nullptr;
  EXPECT_STREQ(b.forward_re_search("a*b", start), "Search Aborted");
  EXPECT_EQ(b.asked, 1);
  EXPECT_EQ(b.offset(b.point), 0);
  EXPECT_STREQ(b.forward_re_search("\\(.\\)\\1b", start), "Search Aborted");
  b.utf8_charset = 1;  // the automata of whole characters poll the same way
  b.asked = 0;
  EXPECT_STREQ(b.forward_re_search("[^\xd0\x96]*b", start), "Search Aborted");
  EXPECT_GE(b.asked, 1);
  EXPECT_EQ(b.offset(b.point), 0);
}

TEST(RegexpInterrupt, ABackwardSearchLineByLineStopsOnCtrlG) {
  Interrupted b;
  b.undo_off = 1;
  std::string text;
  while (text.size() < (6u << 20)) text += "abcabc\n";
  ins(b, text);
  unsigned char* end = nullptr;
  for (const char* re : {"x", "\\(.\\)\\1"}) {
    b.asked = 0;
    b.set_point(b.text_end);
    EXPECT_STREQ(b.backward_re_search(re, end), "Search Aborted") << re;
    EXPECT_GE(b.asked, 1);
    EXPECT_EQ(b.point, b.text_end);
  }
}

}  // namespace

// The regular-expression engine as tables: matches, compile errors,
// replacements, and the line-by-line searches in the text store.
#include <cstring>
#include <string>

#include "core/regexp.h"
#include "store_fixture.h"

namespace {

struct MatchCase {
  const char* re;
  const char* text;
  const char* match;  // the matched text, or null for no match
};

class RegexpMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RegexpMatch, FindsTheFirstLongestMatch) {
  const MatchCase& c = GetParam();
  ASSERT_EQ(my_re_comp(c.re), nullptr) << c.re;
  std::string text = c.text;
  char* start = nullptr;
  char* end = my_re_exec(&text[0], start);
  if (!c.match) {
    EXPECT_EQ(end, nullptr) << c.re << " on " << c.text;
    return;
  }
  ASSERT_NE(end, nullptr) << c.re << " on " << c.text;
  EXPECT_EQ(std::string(start, end), c.match) << c.re << " on " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegexpMatch,
    ::testing::Values(
        MatchCase{"a*b", "aaab", "aaab"}, MatchCase{"a*b", "xb", "b"}, MatchCase{"ab*", "abbbc", "abbb"},
        MatchCase{"\\(ab\\)*c", "ab*c", "ab*c"},       // a star after a group is literal
        MatchCase{"\\(ab\\)*c", "abc", nullptr},
        MatchCase{"\\(a\\)\\1", "xaa", "aa"}, MatchCase{"\\(a\\)\\1", "ab", nullptr},
        MatchCase{"\\(ab\\)\\1*c", "ababababc", "ababababc"},
        MatchCase{"\\1a", "a", nullptr},               // a reference to no group
        MatchCase{"*a", "x*a", "*a"},                  // a star first is literal
        MatchCase{"\\(*a\\)", "*a", "*a"},
        MatchCase{"^ab", "abab", "ab"}, MatchCase{"^ab", "xab", nullptr},
        MatchCase{"a^b", "a^b", "a^b"}, MatchCase{"^", "abc", ""},
        MatchCase{"b$", "bab", "b"}, MatchCase{"b$", "ba", nullptr}, MatchCase{"a$b", "a$b", "a$b"},
        MatchCase{"a.c", "abc", "abc"}, MatchCase{"a.*c", "abcxc!", "abcxc"},
        MatchCase{"[]x]*", "]x]y", "]x]"},             // ']' first is a member
        MatchCase{"[a-]", "-", "-"}, MatchCase{"[-a]", "x-", "-"},
        MatchCase{"[a-c]*", "abcd", "abc"}, MatchCase{"[^a-c]", "abcd", "d"},
        MatchCase{"[z-a]", "m", nullptr}, MatchCase{"[z-a]", "a", "a"},  // a reversed range: its ends
        MatchCase{"[^x]*", "\xe9t\xe9x", "\xe9t\xe9"},
        MatchCase{"[\xe0-\xef]", "caf\xe9", "\xe9"},
        MatchCase{"\\.", "a.b", "."}, MatchCase{"\\*", "a*", "*"}, MatchCase{"a\\", "a\\", "a\\"},
        MatchCase{"x*", "abc", ""}));

// Compiled for a UTF-8 text, a back reference matches the same characters
// as its group, compared by code point in whatever form the text holds each
// (é as E9 or C3 A9, € as A4 or E2 82 AC, an emoji as its code or raw), and
// never stops inside a character whose lead byte is the group's Latin-1
// letter (Ð before Ж, ä before 中). In an ISO-8859-1 text bytes are compared.
struct BackRefCase {
  bool utf8;
  const char* re;
  const char* text;
  const char* match;  // the matched text, or null for no match
};

class RegexpBackRef : public ::testing::TestWithParam<BackRefCase> {};

TEST_P(RegexpBackRef, MatchesTheGroupsCharactersAgain) {
  const BackRefCase& c = GetParam();
  ASSERT_EQ(my_re_comp(c.re, c.utf8), nullptr) << c.re;
  std::string text = c.text;
  char* start = nullptr;
  char* end = my_re_exec(&text[0], start);
  std::string got = end ? std::string(start, end) : "<none>";
  EXPECT_EQ(got, c.match ? c.match : "<none>") << c.re << " on " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegexpBackRef,
    ::testing::Values(
        BackRefCase{true, "\\(.\\)\\1", "\xd0\xd0\x96", nullptr},             // Ð then Ж
        BackRefCase{true, "\\(.\\)\\1", "\xe4\xe4\xb8\xad", nullptr},         // ä then 中
        BackRefCase{true, "\\(.\\)\\1*", "\xd0\xd0\x96", "\xd0"},
        BackRefCase{true, "\\(.\\)\\1", "\xe9\xc3\xa9", "\xe9\xc3\xa9"},      // é, then é raw
        BackRefCase{true, "\\(.\\)\\1", "\xc3\xa9\xe9", "\xc3\xa9\xe9"},
        BackRefCase{true, "\\(.\\)\\1", "\xa4\xe2\x82\xac", "\xa4\xe2\x82\xac"},  // €
        BackRefCase{true, "\\(.\\)\\1", "\xf0\x9f\x98\x80\x80", "\xf0\x9f\x98\x80\x80"},  // 😀
        BackRefCase{true, "\\(.\\)\\1", "\xe4\xb8\xad\xe6\x96\x87", nullptr},  // 中文
        BackRefCase{true, "\\(..\\)x\\1", "\xd0\x96\xe9x\xd0\x96\xc3\xa9", "\xd0\x96\xe9x\xd0\x96\xc3\xa9"},
        // Copies of two lengths: the star gives one back for the last é.
        BackRefCase{true, "\\(\xe9\\)\\1*\xe9", "\xe9\xc3\xa9\xe9", "\xe9\xc3\xa9\xe9"},
        BackRefCase{true, "\\(\xe9\\)\\1*x", "\xe9\xc3\xa9\xe9\xc3\xa9x", "\xe9\xc3\xa9\xe9\xc3\xa9x"},
        BackRefCase{true, "\\(\xe9\\)\\1*", "\xe9\xc3\xa9\xc3", "\xe9\xc3\xa9"},
        BackRefCase{false, "\\(.\\)\\1", "\xd0\xd0\x96", "\xd0\xd0"},        // bytes
        BackRefCase{false, "\\(.\\)\\1", "\xe9\xc3\xa9", nullptr}));

struct ErrorCase {
  const char* re;
  const char* message;
};

class RegexpError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RegexpError, IsReportedAndEmptiesTheProgram) {
  ASSERT_EQ(my_re_comp("ok"), nullptr);
  const ErrorCase& c = GetParam();
  const char* m = my_re_comp(c.re);
  ASSERT_NE(m, nullptr) << c.re;
  EXPECT_STREQ(m, c.message);
  std::string text = "ok";
  char* start;
  EXPECT_EQ(my_re_exec(&text[0], start), nullptr);
  EXPECT_STREQ(my_re_comp(""), "No previous regular expression");
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegexpError,
    ::testing::Values(ErrorCase{"a\\)", "unmatched \\)"}, ErrorCase{"\\(a", "unmatched \\("},
                      ErrorCase{"\\(\\(\\(\\(\\(\\(\\(\\(\\(\\(a\\)\\)\\)\\)\\)\\)\\)\\)\\)\\)",
                                "too many \\(\\) pairs"},
                      ErrorCase{"[abc", "missing ]"},
                      ErrorCase{"[\x01-\x7f][\x01-\x7f][\x01-\x7f][\x01-\x7f][\x01-\x7f]", "Regular expression too long"},
                      ErrorCase{"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                                "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                                "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                                "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
                                "Regular expression too long"}));

TEST(Regexp, AnEmptyExpressionReusesThePreviousProgram) {
  ASSERT_EQ(my_re_comp("b+"), nullptr);
  ASSERT_EQ(my_re_comp(""), nullptr);
  std::string text = "ab+";
  char* start;
  char* end = my_re_exec(&text[0], start);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(std::string(start, end), "b+");
}

struct SubCase {
  const char* re;
  const char* repl;
  const char* text;
  const char* result;
};

class RegexpSub : public ::testing::TestWithParam<SubCase> {};

TEST_P(RegexpSub, ExpandsTheReplacement) {
  const SubCase& c = GetParam();
  ASSERT_EQ(_compsub(c.re, c.repl), nullptr);
  std::string text = c.text;
  char* start;
  char* end = my_re_exec(&text[0], start);
  ASSERT_NE(end, nullptr);
  EXPECT_STREQ(_dosub(start, end), c.result) << c.re << " -> " << c.repl;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegexpSub,
    ::testing::Values(SubCase{"word", "[&]", "a word", "[word]"},
                      SubCase{"\\(a*\\)\\(b*\\)", "\\2\\1", "aabbb", "bbbaa"},
                      SubCase{"\\(x\\)\\(y\\)\\(z\\)", "<\\5>", "xyz", "<5>"},
                      SubCase{"x", "\\&\\\\", "x", "x\\"},
                      SubCase{"\\(q*\\)x", "[\\1]", "x", "[]"}));

TEST(Regexp, ReplacementLimits) {
  EXPECT_STREQ(_compsub("a", std::string(256, 'r').c_str()), "re too long.");
  ASSERT_EQ(_compsub("a*", std::string(200, 'r').append("&&").c_str()), nullptr);
  std::string text(200, 'a');
  char* start;
  char* end = my_re_exec(&text[0], start);
  int n = 0;
  // 600 bytes do not fit: nothing, never a cut text.
  EXPECT_EQ(_dosub(start, end, &n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_STREQ(re_failure(), "re too long.");
  // 256 bytes fit whole.
  ASSERT_EQ(_compsub("a*", std::string(56, 'r').append("&").c_str()), nullptr);
  end = my_re_exec(&text[0], start);
  char* out = _dosub(start, end, &n);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(n, 256);
  EXPECT_EQ(std::string(out), std::string(56, 'r') + text);
  // Literal bytes past the end are refused too, not only group text.
  ASSERT_EQ(_compsub("a*", std::string("&").append(100, 'r').c_str()), nullptr);
  end = my_re_exec(&text[0], start);
  EXPECT_EQ(_dosub(start, end, &n), nullptr);
}

// Line-by-line searches in the text store.
class RegexpStore : public ::testing::Test {
 protected:
  void load(const std::string& s, int64_t at) {
    ins(b, s);
    goto_offset(b, at);
  }
  KovBuffer b;
};

TEST_F(RegexpStore, DollarAndCaretWorkPerLineOnly) {
  load("ab\nxab\nab", 1);
  unsigned char* start = nullptr;
  // The point is no line start: "^" waits for a real one.
  EXPECT_STREQ(b.forward_re_search("^b", start), "Regular expression not found");
  EXPECT_EQ(b.offset(b.point), 1);
  ASSERT_EQ(b.forward_re_search("^ab", start), nullptr);
  EXPECT_EQ(b.offset(start), 7);
  goto_offset(b, 0);
  ASSERT_EQ(b.forward_re_search("ab$", start), nullptr);
  EXPECT_EQ(b.offset(start), 0);
  ASSERT_EQ(b.forward_re_search("ab$", start), nullptr);
  EXPECT_EQ(b.offset(start), 4);
  EXPECT_STREQ(KovBuffer::regexp_pattern, "ab$");
  EXPECT_STREQ(b.forward_re_search("zz", start), "Regular expression not found");
  EXPECT_EQ(b.offset(b.point), 6);
  // The newlines are back.
  EXPECT_EQ(text_of(b), "ab\nxab\nab");
}

TEST_F(RegexpStore, BackwardTakesTheLeftmostMatchOfTheNearestLine) {
  load("cat\ndog dog dog", 15);
  unsigned char* end = nullptr;
  ASSERT_EQ(b.backward_re_search("dog", end), nullptr);
  EXPECT_EQ(b.offset(b.point), 4);
  EXPECT_EQ(b.offset(end), 7);
  ASSERT_EQ(b.backward_re_search("a", end), nullptr);
  EXPECT_EQ(b.offset(b.point), 1);
  EXPECT_STREQ(b.backward_re_search("dog", end), "Regular expression not found");
  EXPECT_EQ(text_of(b), "cat\ndog dog dog");
}

TEST_F(RegexpStore, ForwReSubExpandsAndMovesPastTheMatch) {
  load("x = 12;\ny = 345;", 3);
  unsigned char* result = nullptr;
  int match_len = 0, result_len = 0;
  ASSERT_TRUE(b.forw_re_sub(reinterpret_cast<const unsigned char*>("\\([0-9][0-9]*\\)"),
                            reinterpret_cast<const unsigned char*>("(\\1)"), result, match_len, result_len));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(result), result_len), "(12)");
  EXPECT_EQ(match_len, 2);
  EXPECT_EQ(b.offset(b.point), 6);
  ASSERT_TRUE(b.forw_re_sub(reinterpret_cast<const unsigned char*>(""),
                            reinterpret_cast<const unsigned char*>("(\\1)"), result, match_len, result_len));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(result), result_len), "(345)");
  EXPECT_FALSE(b.forw_re_sub(reinterpret_cast<const unsigned char*>(""),
                             reinterpret_cast<const unsigned char*>("(\\1)"), result, match_len, result_len));
}

}  // namespace

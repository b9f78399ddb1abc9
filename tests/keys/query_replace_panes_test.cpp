// Query-replace offers a match in one pane while the other pane edits the
// same text. The answer given afterwards acts on the match offered only
// where it still is that match: a match the edit moved is replaced where it
// went, a match the edit destroyed is not replaced (the next one is offered
// instead), and nothing is written outside the text. The expected texts are
// what a user who saw the offer and the edit asked for.
#include <string>
#include <vector>

#include "window_fixture.h"

namespace {

struct PanesCase {
  const char* name;
  const char* text;      // start text; both panes start at its beginning
  const char* start;     // keys in the first pane: the query-replace and its first answers
  const char* other;     // keys in the second pane while a match is offered
  const char* answers;   // keys in the first pane afterwards
  const char* expected;  // the text then
};

const PanesCase panes_cases[] = {
    // The first line, holding the match offered, is deleted.
    {"line-gone-replace-rest", "abc foo def\nline two foo\n", "$E%foo^MX^M", "^K^K", "^R", "line two foo\n"},
    {"line-gone-replace-rest-twice", "abc foo def\nline two foo\n", "$E%foo^MX^M", "^K^K", "^R^R", "line two X\n"},
    {"line-gone-replace", "abc foo def\nline two foo\n", "$E%foo^MX^M", "^K^K", "^M", "line two foo\n"},
    {"line-gone-replace-twice", "abc foo def\nline two foo\n", "$E%foo^MX^M", "^K^K", "^M^M", "line two X\n"},
    {"line-gone-replace-last", "abc foo def\nline two foo\n", "$E%foo^MX^M", "^K^K", "^L^L", "line two X\n"},
    {"line-gone-skip", "abc foo def\nline two foo\n", "$E%foo^MX^M", "^K^K", " ^M", "line two X\n"},
    {"line-gone-regexp", "abc foo def\nline two foo\n", "$E\\$f.o^MX^M", "^K^K", "^R^R", "line two X\n"},
    // The bytes stay but the expression no longer matches there, only later
    // on the line: that later match is offered first, then replaced.
    {"regexp-match-only-later-on-the-line", "foo\nx foo\n", "$E\\$foo\\$^MX^M", "^E foo", "^M^M",
     "foo X\nx foo\n"},
    // The match itself is cut.
    {"match-cut", "abc foo def\nline two foo\n", "$E%foo^MX^M", "^F^F^F^F^F^D", "^M", "abc fo def\nline two foo\n"},
    {"match-cut-then-next", "abc foo def\nline two foo\n", "$E%foo^MX^M", "^F^F^F^F^F^D", "^M^M", "abc fo def\nline two X\n"},
    // The match moves with text put before it: it is still the match.
    {"text-before", "abc foo def\nline two foo\n", "$E%foo^MX^M", "ZZ", "^M", "ZZabc X def\nline two foo\n"},
    {"text-at-its-start", "abc foo def\nline two foo\n", "$E%foo^MX^M", "^F^F^F^FQ", "^M", "abc QX def\nline two foo\n"},
    {"text-before-replace-rest", "abc foo def\nline two foo\n", "$E%foo^MX^M", "ZZ", "^R", "ZZabc X def\nline two X\n"},
    // Everything goes: nothing is left to replace.
    {"all-gone", "abc foo def\nline two foo\n", "$E%foo^MX^M", "^K^K^K^K", "^R^M^L", ""},
    // An undo key takes back only the query-replace's own replacement: after
    // an edit through the other pane it takes back nothing.
    {"undo-after-other-edit", "abc foo def\nline two foo\n", "$E%foo^MX^M^M", "Z", "^U", "Zabc X def\nline two foo\n"},
};

void PrintTo(const PanesCase& c, std::ostream* os) { *os << c.name; }

std::string text_of(const KovWidget* v) {
  return std::string(reinterpret_cast<const char*>(v->text_start), v->length());
}

class QueryReplacePanes : public ::testing::TestWithParam<PanesCase> {};

TEST_P(QueryReplacePanes, ActOnlyOnTheMatchStillOffered) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  const PanesCase& c = GetParam();
  WindowEditor ed;
  ed.view()->push_undo_off();   // the start text is there as a file's is
  ed.load(std::string("|") + c.text);
  ed.view()->pop_undo_off();
  ASSERT_TRUE(ed.keys("^X^G"));
  KovWidget* p2 = ed.win->second_pane();
  ASSERT_NE(p2, nullptr);
  ASSERT_TRUE(ed.keys(c.start));
  ASSERT_EQ(ed.view()->qrepl_state, 1) << "a match is offered";
  std::vector<int> codes;
  ASSERT_TRUE(parse_keys(c.other, codes));
  for (int code : codes) p2->key_to_command(code);
  ASSERT_TRUE(ed.keys(c.answers));
  EXPECT_EQ(text_of(ed.view()), c.expected);
  KovWidget* v = ed.view();
  EXPECT_TRUE(v->point >= v->text_start && v->point <= v->text_end);
  ed.keys("^G");
  EXPECT_EQ(v->qrepl_state, 0);
}

std::string case_name(const ::testing::TestParamInfo<PanesCase>& info) {
  std::string s = info.param.name;
  for (char& ch : s)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Cases, QueryReplacePanes, ::testing::ValuesIn(panes_cases), case_name);

}  // namespace

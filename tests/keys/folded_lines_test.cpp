// Commands that work on lines (indentation, re-indenting, filling, killing
// and copying lines) treat a folded line as the one line it is:
// a soft break is a blank of the text. Each case types its keys over the
// same text twice, once unfolded and once folded to the window's width, and
// the folded run must leave what the unfolded one left: the text as saved,
// the point and what went onto the kill stack.
#include <FL/Fl.H>

#include <string>
#include <vector>

#include "core/kov_buffer.h"
#include "modes/kov_mode.h"
#include "kill_stack_and_bindings.h"
#include "window_fixture.h"

namespace {

// Lines of words well past the window's width, some words two blanks
// apart (a row may begin with the second), and a short line.
std::string long_lines() {
  std::string s;
  for (int line = 0; line < 2; line++) {
    for (int w = 0; w < 60; w++) s += (w % 7 == 3 ? "\tword" : w % 3 == 2 ? "  word" : " word") + std::to_string(w);
    s += "\n";
  }
  return s + "end\n";
}

struct FoldCase {
  const char* name;
  const char* keys;
};

const FoldCase fold_cases[] = {
    // name                       keys
    {"re-indent-whole-line",      "^@$E>^>"},
    {"re-indent-from-mid-line",   "$E9$Ef^@$E70$Ef^>"},
    {"indent-line-mid-line",      "$E20$Ef$Ei"},
    {"kill-rest-of-line",         "$E9$Ef^K"},
    {"kill-chain",                "$E9$Ef^K^K"},
    {"kill-two-lines",            "$E9$Ef$E2^K"},
    {"delete-lines",              "$E30$Ef^R"},
    {"copy-line-then-yank",       "$E9$Ef$Ek$>^Y"},
    {"adjust-paragraph",          "$E9$Ef$Ep"},
    {"flatten-paragraph",         "$E9$Ef$E^F"},
    {"macro-over-the-lines",      "^X(.a^@$E70$Ef^>^R^X)$<^X^E"},
};

// Text as a save writes it: soft breaks are blanks.
std::string saved_text(const KovWidget* v) {
  std::string s(reinterpret_cast<const char*>(v->text_start), v->length());
  for (size_t i = 0; i < s.size(); i++)
    if (s[i] == '\n' && v->style_start[i] == SOFT_BREAK) s[i] = ' ';
  return s;
}

void settle() {
  for (int i = 0; i < 3; i++) {
    Fl::flush();
    Fl::wait(0.01);
  }
}

struct Outcome {
  std::string text;
  int64_t point = 0;
  std::vector<std::string> killed;
  bool had_soft_breaks = false;
};

Outcome run(const char* keys, bool fold) {
  Outcome o;
  WindowEditor ed;
  // As the shipped configuration binds them.
  BoundKeys bound(ed.view(), "$Ei\tindent-line\n$Ep\tadjust-paragraph\n$E^F\tflatten-paragraph\n");
  KovWidget* v = ed.view();
  v->push_undo_off();  // the text is there as a file's is
  ed.load("|" + long_lines());
  v->pop_undo_off();
  if (fold) {
    ed.keys("$E^W");
    settle();
  }
  for (int64_t i = 0; i < v->length(); i++) o.had_soft_breaks |= v->style_start[i] == SOFT_BREAK;
  int64_t below = kill_stack_file_end();
  EXPECT_TRUE(ed.keys(keys)) << keys;
  o.text = saved_text(v);
  o.point = v->offset(v->point);
  o.killed = pushed_since(below);
  return o;
}

void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }

class FoldedLines : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldedLines, AreEditedAsTheLinesTheyAre) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  const FoldCase& c = GetParam();
  Outcome plain = run(c.keys, false);
  Outcome folded = run(c.keys, true);
  ASSERT_FALSE(plain.had_soft_breaks);
  ASSERT_TRUE(folded.had_soft_breaks) << "the long lines fold";
  EXPECT_EQ(folded.text, plain.text);
  EXPECT_EQ(folded.point, plain.point);
  EXPECT_EQ(folded.killed, plain.killed);
}

template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string s = info.param.name;
  for (char& ch : s)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Cases, FoldedLines, ::testing::ValuesIn(fold_cases), case_name<FoldCase>);

// Row motions after an edit that moves a line's soft breaks: typed as a
// user types, with the window redrawn (and so refolded) after every key,
// and replayed from a macro, which draws nothing between its steps. The
// replay must meet the rows the keys met.
struct RowCase {
  const char* name;
  const char* keys;
  const char* between;  // typed after the first time, before the second
  bool fold = true;     // else a tall text of short lines, not folded
};

const RowCase row_cases[] = {
    // name                        keys                                between
    {"typed-word-then-next-row",   "xxxxxxxxxxxxxxxxxxxxxxxx^Ny",      "$<"},
    {"typed-word-then-row-end",    "xxxxxxxxxxxxxxxxxxxxxxxx^Ey",      "$<"},
    {"deleted-words-then-rows",    "$E30^D$E3^Ny",                     "$<"},
    // A command that moves the point and leaves the goal column (a word's
    // case changed where it already was) between a line end and a row up.
    {"line-end-word-case-then-up", "$^E$El^Py",                        "$<"},
    // The page a page motion starts from is the one the draw moved to
    // show the point.
    {"rows-down-then-page-up",     "$E40^N$Evy",                       "$<",     false},
};

// Types each key and redraws after it.
void type_drawn(WindowEditor& ed, const std::string& keys) {
  std::vector<int> codes;
  ASSERT_TRUE(parse_keys(keys.c_str(), codes)) << keys;
  for (int c : codes) {
    ed.view()->key_to_command(c);
    Fl::flush();
  }
}

Outcome run_drawn(const std::string& keys, bool fold) {
  Outcome o;
  WindowEditor ed;
  KovWidget* v = ed.view();
  v->push_undo_off();
  std::string tall;
  for (int i = 0; i < 100; i++) tall += "line " + std::to_string(i) + "\n";
  ed.load("|" + (fold ? long_lines() : tall));
  v->pop_undo_off();
  if (fold) ed.keys("$E^W");
  settle();
  type_drawn(ed, keys);
  o.text = saved_text(v);
  o.point = v->offset(v->point);
  return o;
}

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class FoldedRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(FoldedRows, AreTheSameInAReplayAsWhenTyped) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  const RowCase& c = GetParam();
  std::string keys = c.keys, between = c.between;
  Outcome typed = run_drawn(keys + between + keys, c.fold);
  Outcome replayed = run_drawn("^X(" + keys + "^X)" + between + "^X^E", c.fold);
  EXPECT_EQ(replayed.text, typed.text);
  EXPECT_EQ(replayed.point, typed.point);
}

INSTANTIATE_TEST_SUITE_P(Cases, FoldedRows, ::testing::ValuesIn(row_cases), case_name<RowCase>);

}  // namespace

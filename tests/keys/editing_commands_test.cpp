// The editing and insertion commands that the Fundamental key map leaves
// unbound, or whose effects a key case cannot show: paragraph filling,
// indentation, accents typed as pairs, colours, octal codes in macros and the
// write-back of a word that typo correction replaced too early.
#include <cstring>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "modes/global_options.h"
#include "modes/kov_mode.h"
// After gtest: the X headers behind it define names that gtest uses.
#include <FL/fl_draw.H>

namespace {

// A widget in a mode of the test's own, with comment styles and paragraph
// delimiters that the test sets; the process-wide comment indexes are put
// back afterwards.
class Editing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    ed = new Editor;
    ed->w->mode = ed->w->mode_in_force = &mode;
  }
  void TearDown() override {
    delete ed;
    // The tests lend the mode their own texts; the mode must not free them.
    mode.par_delimiters = nullptr;
    for (int k = 0; k < 32; k++) mode.open_att[k] = mode.close_att[k] = nullptr;
    KovMode::line_comment_idx = -1;
    KovMode::block_comment_idx = -1;
  }
  std::string text() const { return std::string(reinterpret_cast<char*>(ed->w->text_start), ed->w->length()); }
  void line_comments(const char* pattern) {
    KovMode::line_comment_idx = 3;
    mode.open_att[3] = const_cast<char*>(pattern);
    mode.close_att[3] = const_cast<char*>("$");
  }
  void block_comments() {
    KovMode::block_comment_idx = 4;
    mode.open_att[4] = const_cast<char*>("/\\*");
    mode.close_att[4] = const_cast<char*>("\\*/");
  }
  bool undo_once() {
    bool file_changed = false;
    return ed->w->undo_block(file_changed);
  }
  KovMode mode;
  Editor* ed = nullptr;
};

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t nl; (nl = s.find('\n', from)) != std::string::npos; from = nl + 1) out.push_back(s.substr(from, nl - from));
  out.push_back(s.substr(from));
  return out;
}

// --- paragraph and sentence boundaries ---

struct BoundaryCase {
  const char* text;  // '|' marks the position tested
  bool paragraph_start, paragraph_end, sentence_start;
};

class Boundaries : public Editing, public ::testing::WithParamInterface<BoundaryCase> {};

TEST_P(Boundaries, AreFoundAtThePosition) {
  const BoundaryCase& c = GetParam();
  ed->load(c.text);
  unsigned char* p = ed->w->point;
  EXPECT_EQ(ed->w->at_beginning_of_paragraph(p), c.paragraph_start) << c.text;
  EXPECT_EQ(ed->w->at_end_of_paragraph(p), c.paragraph_end) << c.text;
  EXPECT_EQ(ed->w->at_beginning_of_sentence(p), c.sentence_start) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Paragraphs, Boundaries,
    ::testing::Values(BoundaryCase{"|abc", true, false, true},
                      BoundaryCase{"  |abc", true, false, true},
                      BoundaryCase{"x\n\n|abc", true, false, false},
                      BoundaryCase{"x\n  \n|abc", false, false, false},  // a line of blanks is not empty
                      BoundaryCase{"end.\n   |Next", false, false, true},
                      BoundaryCase{"a |word", false, false, false},        // the first letter is examined
                      BoundaryCase{" \n \n |word", false, false, true},
                      BoundaryCase{"abc|\n\nx", false, true, false},
                      BoundaryCase{"abc|\nx", false, false, false},
                      BoundaryCase{"abc|", false, true, false}),
    [](const ::testing::TestParamInfo<BoundaryCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(Editing, ASoftBrokenRowIsNoEmptyLine) {
  // Folding turned a blank into a soft break next to a real newline: the
  // row it ends is text, not an empty line before a paragraph.
  for (int64_t blank : {2, 1}) {
    ed->w->clear_buffer();
    ed->load(blank == 2 ? "x\n abc" : "x \nabc");
    ed->w->text_start[blank] = '\n';
    ed->w->style_start[blank] = SOFT_BREAK;
    EXPECT_FALSE(ed->w->at_beginning_of_paragraph(ed->w->text_start + 3)) << "soft break at " << blank;
    EXPECT_FALSE(ed->w->at_end_of_paragraph(ed->w->text_start + 1)) << "soft break at " << blank;
  }
}

TEST_F(Editing, DelimiterOfKindZeroGivesTheHangingIndentation) {
  char pattern[] = "[0-9]+\\. ";
  ParDelimiter list[] = {{pattern, 0}, {nullptr, 0}};
  mode.par_delimiters = list;
  ed->load("intro\n12. first item text\ncontinued |here\n");
  int r = ed->w->goto_beginning_of_paragraph();
  EXPECT_EQ(r, 4);  // the column just after "12. "
  EXPECT_EQ(ed->w->point - ed->w->text_start, 6);
  int kind = -1;
  EXPECT_EQ(ed->w->at_beginning_of_paragraph(ed->w->point, kind), 4);
  EXPECT_EQ(kind, 0);
  mode.par_delimiters = nullptr;
}

TEST_F(Editing, DelimiterOfKindTwoDoesNotStopTheSearch) {
  char item[] = "- ";
  char not_par[] = "-- ";
  ParDelimiter list[] = {{item, 1}, {not_par, 2}, {nullptr, 0}};
  mode.par_delimiters = list;
  ed->load("- top\n-- looks like one\nbody |text");
  EXPECT_EQ(ed->w->goto_beginning_of_paragraph(), 0);
  EXPECT_EQ(ed->w->point, ed->w->text_start);
  ed->w->set_point(ed->w->text_end);
  // Without any delimiter the first paragraph starts at the text start.
  ParDelimiter none[] = {{not_par, 2}, {nullptr, 0}};
  mode.par_delimiters = none;
  EXPECT_EQ(ed->w->goto_beginning_of_paragraph(), 0);
  EXPECT_EQ(ed->w->point, ed->w->text_start);
  mode.par_delimiters = nullptr;
}

TEST_F(Editing, DelimiterAloneOnItsLineIndentsTheNextLine) {
  char pattern[] = "[ \t]*\\\\item";
  ParDelimiter list[] = {{pattern, 0}, {nullptr, 0}};
  mode.par_delimiters = list;
  ed->load("  \\item\n      text of |it\n");
  int r = ed->w->goto_beginning_of_paragraph();
  EXPECT_EQ(r, -(ed->w->tab_equiv + 2));
  EXPECT_EQ(text(), "  \\item\ntext of it\n");  // the next line's blanks are gone
  EXPECT_EQ(ed->w->point - ed->w->text_start, 8);
  mode.par_delimiters = nullptr;
}

// --- the modes' pattern matcher ---

struct MatchCase {
  const char* pattern;
  const char* text;
  int length;
};

class PatternMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(PatternMatch, GivesTheMatchedLength) {
  const MatchCase& c = GetParam();
  const unsigned char* t = reinterpret_cast<const unsigned char*>(c.text);
  EXPECT_EQ(KovMode::re_match_alt(c.pattern, t, t + strlen(c.text)), c.length) << c.pattern << " on " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Mode, PatternMatch,
    ::testing::Values(MatchCase{"//", "// x", 2}, MatchCase{"//", "/ /", 0}, MatchCase{"^#", "# c", 1},
                      MatchCase{"[0-9]+\\. ", "12. x", 4}, MatchCase{"[0-9]+\\. ", ". x", 0},
                      MatchCase{"[ \t]*#", "   # c", 4}, MatchCase{"a.*b", "axxbyyb", 4},
                      MatchCase{"x$", "x\n", 2}, MatchCase{"[^a-c]", "d", 1}, MatchCase{"[^a-c]", "b", 0},
                      MatchCase{"\\(ab\\)c", "abc", 2}, MatchCase{"\\*/", "*/", 2},
                      MatchCase{"no|//|#", "# x", 1}, MatchCase{"a*", "", 0},
                      MatchCase{"[ab", "a", 1}),  // an unclosed set ends at the pattern's end
    [](const ::testing::TestParamInfo<MatchCase>& info) { return "case" + std::to_string(info.index); });

// --- adjust-paragraph and flatten-paragraph ---

std::string long_paragraph() {
  std::string s;
  const char* words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
  for (int i = 0; i < 60; i++) {
    s += words[i % 8];
    s += (i % 7 == 6) ? "\n  " : " ";
  }
  s += std::string(90, 'w') + " Zanzibar tail words here.";
  return s;
}

TEST_F(Editing, AdjustParagraphFillsToTheWrapColumn) {
  mode.wrap_column = 72;
  std::string original = long_paragraph() + "\n\nnext paragraph\n";
  size_t at = original.find("Zanzibar") + 2;  // on the 'n'
  ed->load(original.substr(0, at) + "|" + original.substr(at));
  ASSERT_TRUE(ed->w->adjust_paragraph(1, nullptr));
  std::string filled = text();
  std::vector<std::string> lines = lines_of(filled);
  bool long_word_whole = false;
  for (const std::string& l : lines) {
    if (l.find(std::string(90, 'w')) != std::string::npos) {
      long_word_whole = true;
      EXPECT_EQ(l.find(' '), std::string::npos) << "the long word has a line of its own: " << l;
      continue;
    }
    EXPECT_LE(l.size(), 71u) << l;
  }
  EXPECT_TRUE(long_word_whole);
  EXPECT_NE(filled.find("\n\nnext paragraph\n"), std::string::npos);  // the next paragraph is left alone
  EXPECT_EQ(filled.find("\n  "), std::string::npos);                   // continuation blanks are gone
  EXPECT_EQ(*ed->w->point, 'n');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ed->w->point) - 2, 8), "Zanzibar");
  ASSERT_TRUE(undo_once());
  EXPECT_EQ(text(), original);  // one undo restores the whole refill
}

// A column of 0 or below fills to the window's width (-1 is what a
// configuration gives as "no column"); a column beyond any line (users
// unfill paragraphs so, up to the largest int) joins the paragraph into one
// line: the words joined by single blanks.
TEST_F(Editing, AdjustParagraphWithNoColumnOrAHugeOne) {
  std::string original = long_paragraph() + "\n\nnext paragraph\n";
  mode.wrap_column = 0;
  ed->load("|" + original);
  ASSERT_TRUE(ed->w->adjust_paragraph(1, nullptr));
  std::string window_wide = text();
  for (int column : {-1, -5}) {
    mode.wrap_column = column;
    ed->w->clear_buffer();
    ed->load("|" + original);
    ASSERT_TRUE(ed->w->adjust_paragraph(1, nullptr)) << column;
    EXPECT_EQ(text(), window_wide) << column;
  }
  std::string words;
  for (size_t i = 0; i < original.find("\n\n"); i++) {
    if (original[i] != ' ' && original[i] != '\n') words += original[i];
    else if (!words.empty() && words.back() != ' ') words += ' ';
  }
  for (int column : {100000, 2147483647}) {
    mode.wrap_column = column;
    ed->w->clear_buffer();
    ed->load("|" + original);
    ASSERT_TRUE(ed->w->adjust_paragraph(1, nullptr)) << column;
    EXPECT_EQ(text(), words + "\n\nnext paragraph\n") << column;
  }
}

// The exact boundary: a line is broken at its last blank once its width
// reaches the wrap column, so a filled line holds at most W - 1 columns.
TEST_F(Editing, AdjustParagraphBreaksALineThatReachesTheWrapColumn) {
  mode.wrap_column = 20;
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      // 19, 20 and 21 columns on one line.
      {"aaaa bbbb cccc dddd\n", "aaaa bbbb cccc dddd\n"},
      {"aaaa bbbb cccc ddddd\n", "aaaa bbbb cccc\nddddd\n"},
      {"aaaa bbbb cccc dddddd\n", "aaaa bbbb cccc\ndddddd\n"},
      // The same widths reached by joining a second line.
      {"aaaa bbbb\ncccc dddd\n", "aaaa bbbb cccc dddd\n"},
      {"aaaa bbbb\ncccc ddddd\n", "aaaa bbbb cccc\nddddd\n"},
      // A blank as the 20th column is the break; as the 21st it is too late.
      {"aaaa bbbb cccc dddd eeee\n", "aaaa bbbb cccc dddd\neeee\n"},
      {"aaaa bbbb cccc ddddd eeee\n", "aaaa bbbb cccc\nddddd eeee\n"},
      // A word of 19, 20 and 21 columns stays whole on its line.
      {"xx aaaaaaaaaaaaaaaaaaa\n", "xx\naaaaaaaaaaaaaaaaaaa\n"},
      {"aaaaaaaaaaaaaaaaaaaa yy\n", "aaaaaaaaaaaaaaaaaaaa\nyy\n"},
      {"aaaaaaaaaaaaaaaaaaaaa yy\n", "aaaaaaaaaaaaaaaaaaaaa\nyy\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    ed->w->clear_buffer();
    ed->load(std::string("|") + c.in + "\nnext\n");
    ASSERT_TRUE(ed->w->adjust_paragraph(1, nullptr));
    EXPECT_EQ(text(), std::string(c.out) + "\nnext\n");
  }
}

// In a window, the first change of a refill marks the buffer modified and
// the status bar measures its own label in its own font; the refill's later
// lines must still be measured in the text's font. And a letter kept as raw
// UTF-8 is one glyph of one column, as the display draws it.
static void status_bar_measures(KovBuffer*, int) { fl_font(FL_HELVETICA, 8); }

TEST_F(Editing, AdjustParagraphKeepsEveryLineWithinTheWrapColumn) {
  mode.wrap_column = 20;
  struct Case {
    const char* what;
    const char* in;
    const char* out;
  } cases[] = {
      {"ASCII", "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk\n",
       "aaaa bbbb cccc dddd\neeee ffff gggg hhhh\niiii jjjj kkkk\n"},
      {"Cyrillic", "\xD0\xB0\xD0\xB0\xD0\xB0\xD0\xB0 \xD0\xB1\xD0\xB1\xD0\xB1\xD0\xB1 "
                   "\xD0\xB2\xD0\xB2\xD0\xB2\xD0\xB2 \xD0\xB3\xD0\xB3\xD0\xB3\xD0\xB3 "
                   "\xD0\xB4\xD0\xB4\xD0\xB4\xD0\xB4\n",
       "\xD0\xB0\xD0\xB0\xD0\xB0\xD0\xB0 \xD0\xB1\xD0\xB1\xD0\xB1\xD0\xB1 "
       "\xD0\xB2\xD0\xB2\xD0\xB2\xD0\xB2 \xD0\xB3\xD0\xB3\xD0\xB3\xD0\xB3\n"
       "\xD0\xB4\xD0\xB4\xD0\xB4\xD0\xB4\n"},
      {"Greek", "\xCE\xB1\xCE\xB2\xCE\xB3 \xCE\xB4\xCE\xB5\xCE\xB6 \xCE\xB7\xCE\xB8\xCE\xB9 "
                "\xCE\xBA\xCE\xBB\xCE\xBC \xCE\xBD\xCE\xBE\xCE\xBF \xCF\x80\xCF\x81\xCF\x83\n",
       "\xCE\xB1\xCE\xB2\xCE\xB3 \xCE\xB4\xCE\xB5\xCE\xB6 \xCE\xB7\xCE\xB8\xCE\xB9 "
       "\xCE\xBA\xCE\xBB\xCE\xBC \xCE\xBD\xCE\xBE\xCE\xBF\n\xCF\x80\xCF\x81\xCF\x83\n"},
  };
  ed->w->modified_cb = status_bar_measures;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ed->w->clear_buffer();
    ed->load(std::string("|") + c.in + "\nnext\n");
    ed->w->modify_buffer(false);
    ASSERT_TRUE(ed->w->adjust_paragraph(1, nullptr));
    EXPECT_EQ(text(), std::string(c.out) + "\nnext\n");
  }
  ed->w->modified_cb = nullptr;
}

// The indentation of a filled line is the insertion that grows a full
// store, which moves the text: the refill goes on in the moved text.
TEST_F(Editing, AdjustParagraphIndentsWhenTheStoreMustGrow) {
  mode.wrap_column = 20;
  const std::string paragraph = "  aaaa bbbb cccc dddd eeee ffff gggg hhhh\n\n";
  const int64_t room = ed->w->capacity - static_cast<int64_t>(paragraph.size()) - 2;  // two bytes left
  std::string rest;
  while (static_cast<int64_t>(rest.size()) < room) rest += rest.size() % 60 == 59 ? '\n' : 'x';
  ed->load("|" + paragraph + rest);
  ASSERT_EQ(ed->w->capacity - ed->w->length(), 2) << "the first indentation fills the store";
  ASSERT_TRUE(ed->w->adjust_paragraph(1, nullptr));
  EXPECT_EQ(text(), "  aaaa bbbb cccc\n  dddd eeee ffff\n  gggg hhhh\n\n" + rest);
}

// Opening a line in a full store grows it, which moves the text: the point
// stays before the new line in the moved text.
TEST_F(Editing, OpenLineWhenTheStoreMustGrow) {
  std::string text_in(static_cast<size_t>(ed->w->capacity - 1), 'x');
  for (size_t i = 59; i < text_in.size(); i += 60) text_in[i] = '\n';
  ed->load(text_in.substr(0, 100) + "|" + text_in.substr(100));
  ASSERT_EQ(ed->w->capacity - ed->w->length(), 1) << "the new line fills the store";
  ASSERT_TRUE(ed->w->open_line(1, nullptr));
  EXPECT_EQ(ed->marked(), text_in.substr(0, 100) + "|\n" + text_in.substr(100));
}

TEST_F(Editing, AdjustParagraphKeepsCommentLinesApart) {
  mode.wrap_column = 72;
  line_comments("//");
  ed->load("one two\n// a comment line\nthree |four\nfive\n");
  ASSERT_TRUE(ed->w->adjust_paragraph(1, nullptr));
  EXPECT_EQ(text(), "one two\n// a comment line\nthree four five\n");
  mode.stop_on_comment = 1;
  ed->w->set_point(ed->w->text_start);
  ASSERT_TRUE(ed->w->adjust_paragraph(1, nullptr));
  EXPECT_EQ(text(), "one two\n// a comment line\nthree four five\n");
}

TEST_F(Editing, AdjustParagraphRefusesAnEmptyLine) {
  ed->load("a\n|\nb\n");
  EXPECT_FALSE(ed->w->adjust_paragraph(1, nullptr));
  EXPECT_EQ(text(), "a\n\nb\n");
  ed->w->read_only = 1;
  ed->w->set_point(ed->w->text_start);
  EXPECT_FALSE(ed->w->adjust_paragraph(1, nullptr));
}

TEST_F(Editing, FlattenParagraphJoinsItsLines) {
  ed->load("before\n\nfirst line\n   sec|ond line\n\tthird\n\nafter\n");
  ASSERT_TRUE(ed->w->flatten_paragraph(1, nullptr));
  EXPECT_EQ(ed->marked(), "before\n\nfirst line sec|ond line third\n\nafter\n");
  ASSERT_TRUE(undo_once());
  EXPECT_EQ(text(), "before\n\nfirst line\n   second line\n\tthird\n\nafter\n");
}

TEST_F(Editing, FlattenParagraphLeavesACommentLineAlone) {
  line_comments("^#");
  ed->load("a b\nc|\n# note\nd\ne\n\nz\n");
  ASSERT_TRUE(ed->w->flatten_paragraph(1, nullptr));
  EXPECT_EQ(text(), "a b c\n# note\nd e\n\nz\n");
  // A comment line that ends the paragraph does not join the next one.
  ed->w->clear_buffer();
  ed->load("x\n|# last\n\ny\n");
  ASSERT_TRUE(ed->w->flatten_paragraph(1, nullptr));
  EXPECT_EQ(text(), "x\n# last\n\ny\n");
}

// --- indentation ---

TEST_F(Editing, NewLineIndentForms) {
  struct Case {
    const char* in;
    const char* arg;
    const char* out;
  } cases[] = {
      {"    word   |  more", "", "    word   \n    |more"},   // trailing blanks stay, those after go
      {"    |more", "", "\n    |more"},                      // only blanks before: the line moves down
      {"   |", "", "\n|"},                                    // a line of blanks empties
      {"  x|", "+", "  x\n      |"},                         // one level deeper (tab_equiv 4)
      {"      x|", "-", "      x\n  |"},
      {"  if (a)|", "C", "  if (a)\n      |"},                // a keyword line: one level more
      {"  {|", "C", "  {\n      |"},
  };
  for (const Case& c : cases) {
    ed->w->clear_buffer();
    ed->load(c.in);
    ed->w->set_tab_equiv(4);
    ASSERT_TRUE(ed->w->new_line_indent(1, const_cast<char*>(c.arg[0] ? c.arg : "\"\"")));
    EXPECT_EQ(ed->marked(), c.out) << c.in << " with '" << c.arg << "'";
  }
}

TEST_F(Editing, NewLineIndentContinuesABlockComment) {
  block_comments();
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/* text|\n", "/* text\n *|\n"},
      {"  * more|\n", "  * more\n  * |\n"},
      {"  *|\n", "  *\n  *|\n"},
  };
  for (const Case& c : cases) {
    ed->w->clear_buffer();
    ed->load(c.in);
    for (unsigned char* s = ed->w->style_start; s < ed->w->style_end; s++) *s = 4;
    ASSERT_TRUE(ed->w->new_line_indent(1, const_cast<char*>("C")));
    EXPECT_EQ(ed->marked(), c.out) << c.in;
  }
  // Outside the comment nothing is added.
  ed->w->clear_buffer();
  ed->load("/* text */ x|");
  ASSERT_TRUE(ed->w->new_line_indent(1, const_cast<char*>("C")));
  EXPECT_EQ(ed->marked(), "/* text */ x\n|");
}

TEST_F(Editing, DeepIndentationIsCopiedWhole) {
  std::string deep(5000, ' ');
  ed->load(deep + "x|");
  ASSERT_TRUE(ed->w->new_line_indent(1, const_cast<char*>("+")));
  std::vector<std::string> lines = lines_of(text());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].size(), 5000u + ed->w->tab_equiv);
}

TEST_F(Editing, IndentLineUsesTheBraceLevel) {
  ed->load("f() {\n  if (x) {\n   |y;\n");
  ASSERT_TRUE(ed->w->indent_line(1, nullptr));
  EXPECT_EQ(ed->marked(), "f() {\n  if (x) {\n\t\t|y;\n");
}

TEST_F(Editing, IndentLineByItsKeyIsAnUndoStepOfItsOwn) {
  mode.keymap = KovWidget::make_keymap("$Ei\tindent-line\n", true);
  ed->load("f() {\n|y;\n");
  ed->keys("z$Ei");
  EXPECT_EQ(ed->marked(), "f() {\n\t|zy;\n");
  ASSERT_TRUE(undo_once());
  EXPECT_EQ(text(), "f() {\nzy;\n");
  KovWidget::delete_keymap(mode.keymap);
  mode.keymap = nullptr;
}

TEST_F(Editing, ReIndentAddsAndRemovesALevel) {
  mode.indent_with_tabs = 0;
  ed->load("a\n\n  b\nc|\nd\n");
  ed->w->mark[0] = ed->w->text_start;
  ASSERT_TRUE(ed->w->re_indent(1, const_cast<char*>("+")));
  EXPECT_EQ(ed->marked(), "    a\n\n      b\n    c\n|d\n");  // point after the mark: next line start
  ed->w->mark[0] = ed->w->text_start;
  ed->w->set_point(ed->w->text_start + 20);
  ASSERT_TRUE(ed->w->re_indent(1, const_cast<char*>("-")));
  EXPECT_EQ(text(), "a\n\n  b\nc\nd\n");
  // A line without a level refuses the whole removal.
  ed->w->mark[0] = ed->w->text_start;
  ed->w->set_point(ed->w->text_end);
  EXPECT_FALSE(ed->w->re_indent(1, const_cast<char*>("-")));
  EXPECT_EQ(text(), "a\n\n  b\nc\nd\n");
  // The point before the mark keeps its character; the mark goes to the far end.
  ed->w->set_point(ed->w->text_start + 5);  // on 'b'
  ed->w->mark[0] = ed->w->text_end;
  ASSERT_TRUE(ed->w->re_indent(1, const_cast<char*>("+")));
  EXPECT_EQ(*ed->w->point, 'b');
  EXPECT_EQ(ed->w->mark[0], ed->w->text_end);
}

// --- accents typed as pairs ---

TEST_F(Editing, QuoteAndBackquoteAccentTheLetterBeforeThem) {
  Fl_Window win(200, 30);
  KovWidget in(0, 0, 200, 30, true);
  win.end();
  const char* typed = "e'";
  for (const char* p = typed; *p; p++) in.key_to_command(static_cast<unsigned char>(*p));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(in.text_start), in.length()), "\xE9");
  in.key_to_command('\'');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(in.text_start), in.length()), "e");
  in.key_to_command('a');
  in.key_to_command('`');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(in.text_start), in.length()), "e\xE0");
  in.key_to_command('x');
  in.key_to_command('\'');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(in.text_start), in.length()), "e\xE0x'");
}

TEST_F(Editing, ReplaceCharIgnoresTheUnpairedLastCharacter) {
  ed->load("q|");
  ASSERT_TRUE(ed->w->replace_char('\'', const_cast<char*>("abq")));
  EXPECT_EQ(ed->marked(), "q'|");
}

TEST_F(Editing, ReplaceStringUsesTheFirstMatchingPair) {
  const char* pairs = "\"ab\" \"x\" \"b\" \"y\"";
  ed->load("ab|");
  ASSERT_TRUE(ed->w->replace_string('-', const_cast<char*>(pairs)));
  EXPECT_EQ(ed->marked(), "x|");
  ASSERT_TRUE(ed->w->replace_string('-', const_cast<char*>(pairs)));
  EXPECT_EQ(ed->marked(), "x-|");
  EXPECT_FALSE(ed->w->replace_string('-', const_cast<char*>("\"ab\" \"x")));  // never closed
  EXPECT_FALSE(ed->w->replace_string('-', const_cast<char*>("\"zz\"")));      // no second string
  EXPECT_EQ(ed->marked(), "x-|");
  ed->w->password = 1;
  EXPECT_TRUE(ed->w->replace_string('-', const_cast<char*>(pairs)));
  EXPECT_EQ(ed->marked(), "x-|");
}

// --- colours ---

const char* fake_chooser(const char* title, unsigned* colour, unsigned* second) {
  static std::string text;
  static char last_title[64];
  snprintf(last_title, sizeof last_title, "%s", title);
  EXPECT_TRUE(colour != nullptr);
  text = second ? "#aabbcc #ddeeff" : "#abcdef";
  text += std::string("|") + last_title;
  return text.c_str();
}

TEST_F(Editing, InsertColourReplacesOnlyTheColourText) {
  KovWidget::edit_rgb_option = fake_chooser;
  ed->load("text_colour #112233 #445566 tail|");
  ASSERT_TRUE(ed->w->insert_colour(1, nullptr));
  EXPECT_EQ(text(), "text_colour #aabbcc #ddeeff|text_colour tail");
  ed->w->clear_buffer();
  ed->load("x #12g456 |y");  // not six hex digits: inserted at the point
  ASSERT_TRUE(ed->w->insert_colour(1, nullptr));
  EXPECT_EQ(text(), "x #12g456 #abcdef|Choose coloury");
  KovWidget::edit_rgb_option = nullptr;
  EXPECT_FALSE(ed->w->insert_colour(1, nullptr));
}

// --- octal codes and macros ---

TEST_F(Editing, OctalEntryIsRecordedAsTheCharacter) {
  ed->w->recording_macro = true;
  KovWidget::clear_macro();
  ed->keys("^Q101");
  EXPECT_TRUE(ed->w->recording_macro);  // ^Q itself does not end the recording
  ASSERT_EQ(KovWidget::macro_length, 1);
  EXPECT_EQ(KovWidget::macro_buffer[0].cmd, &KovWidget::self_insert);
  EXPECT_EQ(arg_key(KovWidget::macro_buffer[0].arg), 'A');
  ed->w->recording_macro = false;
  KovWidget::clear_macro();
  EXPECT_EQ(ed->marked(), "A|");
}

TEST_F(Editing, OctalEntryRefusesCodesAboveAByteAndEndsAtSpecialKeys) {
  ed->keys("^Q777");
  EXPECT_EQ(ed->marked(), "|");
  EXPECT_EQ(ed->w->pending_state, 0);
  ed->w->key_to_command('\x11');  // ^Q
  ed->w->key_to_command(128);     // an arrow: no character, the entry ends
  EXPECT_EQ(ed->w->pending_state, 0);
  ed->w->key_to_command('x');
  EXPECT_EQ(ed->marked(), "x|");
  ed->w->read_only = 1;
  ed->keys("^Q");
  EXPECT_EQ(ed->w->pending_state, 0);
}

// --- typing ---

TEST_F(Editing, TypingReplacesTheSelection) {
  ed->load("ab|cdef");
  ed->w->sel_start = ed->w->point;
  ed->w->sel_end = ed->w->point + 2;
  ed->w->sel_active = 1;
  ed->keys("X");
  EXPECT_EQ(ed->marked(), "abX|ef");
}

// A count whose text would pass the 2 GiB bound of a text (a count stops
// at 10^9; 中 is three bytes in the text, 🚀 four) is refused before anything
// goes in, not after minutes of inserting and logging.
TEST_F(Editing, ACountPastTheTextBoundIsRefusedAtOnce) {
  const char* keys[] = {"$E99999999999中", "$E715827883中", "$E600000000🚀", "^U^U^U^U^U^U^U^U^U^U^U^U^U^U^U🚀"};
  ed->w->utf8_charset = 1;
  ed->letters_as_text = true;
  for (const char* k : keys) {
    SCOPED_TRACE(k);
    ed->load("|.");
    ed->w->last_message.clear();
    ed->keys(k);
    EXPECT_EQ(ed->w->length(), 1);
    EXPECT_EQ(ed->w->last_message, "Text too large: an editor text stays below 2 GiB");
    ed->w->clear_buffer();
  }
}

TEST_F(Editing, NumbersAreInserted) {
  ed->load("a\nb\n|");
  ASSERT_TRUE(ed->w->insert_line_number(1, nullptr));
  ASSERT_TRUE(ed->w->insert_numarg(-42, nullptr));
  EXPECT_EQ(ed->marked(), "a\nb\n3-42|");
}

TEST_F(Editing, TwiddleSwapsWholeUtf8Characters) {
  ed->w->utf8_charset = 1;
  ed->load("x\xC3\xA9z|");
  ASSERT_TRUE(ed->w->twiddle_chars(1, nullptr));
  EXPECT_EQ(ed->marked(), "xz\xC3\xA9|");
}

TEST_F(Editing, ClosingBracketReturnsAfterItself) {
  ed->load("f(a, (b)|");
  ASSERT_TRUE(ed->w->flasher_parenthesis(1, key_arg(')')));
  EXPECT_EQ(ed->marked(), "f(a, (b))|");
}

// --- the word that typo correction replaced ---

// As if typo correction had just turned the "ete" that ends at the point,
// at the text start, into "été" while the word was being typed.
static void correct_ete(Editor* ed) {
  ed->w->last_cmd = &KovWidget::self_insert;
  ed->w->replace_before_point(3, reinterpret_cast<const unsigned char*>("\xE9t\xE9"), 3);
  ed->w->save_typo_word(0, reinterpret_cast<const unsigned char*>("ete"),
                        reinterpret_cast<const unsigned char*>("\xE9t\xE9"), 3);
}

TEST_F(Editing, SavedWordGoesBackWhenTheUserTypesOn) {
  ed->load("ete|");
  correct_ete(ed);
  ed->keys("s");
  EXPECT_EQ(ed->marked(), "etes|");
}

TEST_F(Editing, SavedWordIsDroppedAfterAClickOrAnEdit) {
  ed->load("ete| x");
  correct_ete(ed);
  ed->w->set_point(ed->w->text_end);  // a click elsewhere
  ed->keys("s");
  EXPECT_EQ(ed->marked(), "\xE9t\xE9 xs|");
  // A separator drops it too.
  ed->w->clear_buffer();
  ed->load("ete|");
  ed->w->last_cmd = &KovWidget::self_insert;
  ed->w->save_typo_word(0, reinterpret_cast<const unsigned char*>("abc"),
                        reinterpret_cast<const unsigned char*>("ete"), 3);
  ed->keys(" s");
  EXPECT_EQ(ed->marked(), "ete s|");
}

}  // namespace

namespace {

TEST_F(Editing, CapitaliseWorksInASingleLineInput) {
  Fl_Window win(200, 30);
  KovWidget in(0, 0, 200, 30, true);
  win.end();
  in.value(reinterpret_cast<unsigned char*>(const_cast<char*>("hello")));
  in.set_point(in.text_start + 3);
  ASSERT_TRUE(in.capitalise_word(1, nullptr));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(in.text_start), in.length()), "Hello");
  EXPECT_EQ(in.point - in.text_start, 3);
  in.set_point(in.text_start);
  ASSERT_TRUE(in.capitalise_word(1, nullptr));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(in.text_start), in.length()), "hello");
}

TEST_F(Editing, OverwritingStopsAtTheLineEnd) {
  ed->load("a|bc\nd");
  ASSERT_TRUE(ed->w->self_replace(4, key_arg('x')));
  EXPECT_EQ(ed->marked(), "axxxx|\nd");
}

TEST_F(Editing, OpenLineLeavesThePointBeforeTheNewLines) {
  ed->load("ab|cd");
  ASSERT_TRUE(ed->w->open_line(2, nullptr));
  EXPECT_EQ(ed->marked(), "ab|\n\ncd");
}

TEST_F(Editing, TabulationIsRepeatedAsTypedTabs) {
  ed->load("|x");
  ed->keys("$E2$T");  // Meta-T, tabulation, with a count of 2
  EXPECT_EQ(ed->marked(), "\t\t|x");
  EXPECT_EQ(ed->w->repeat_step.cmd, &KovWidget::self_insert);
  EXPECT_EQ(arg_key(ed->w->repeat_step.arg), '\t');
}

TEST_F(Editing, InsertColourFollowsTheColourPastADeletedSelection) {
  KovWidget::edit_rgb_option = fake_chooser;
  ed->load("XXXX c #112233 |");
  ed->w->sel_start = ed->w->text_start;
  ed->w->sel_end = ed->w->text_start + 4;
  ed->w->sel_active = 1;
  ASSERT_TRUE(ed->w->insert_colour(1, nullptr));
  EXPECT_EQ(text(), " c #abcdef|XXXX ");  // the title is read before the selection goes
  KovWidget::edit_rgb_option = nullptr;
}

TEST_F(Editing, ClosingBracketWithoutPartnerIsInserted) {
  ed->load("a|");
  ASSERT_TRUE(ed->w->flasher_parenthesis(1, key_arg(']')));
  EXPECT_EQ(ed->marked(), "a]|");
  ed->w->read_only = 1;
  EXPECT_FALSE(ed->w->flasher_parenthesis(1, key_arg(')')));
}

}  // namespace

namespace {

TEST_F(Editing, AdjustParagraphHangsTheLinesAfterAListItem) {
  char pattern[] = "[0-9]+\\. ";
  ParDelimiter list[] = {{pattern, 0}, {nullptr, 0}};
  mode.par_delimiters = list;
  mode.wrap_column = 20;
  ed->load("1. one two thr|ee four five six seven\n2. eight\n");
  ASSERT_TRUE(ed->w->adjust_paragraph(1, nullptr));
  EXPECT_EQ(text(), "1. one two three\n   four five six\n   seven\n2. eight\n");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ed->w->point), 2), "ee");
}

}  // namespace

// A window split in two panes over folded text: keys typed in the first
// pane change rows that the second pane shows, refold lines there or above
// its view. What both panes show afterwards must be what a whole repaint of
// both shows, pixel for pixel.
#include <chrono>
#include <string>
#include <vector>

#include "modes/kov_mode.h"
#include "kill_stack_and_bindings.h"
#include "window_fixture.h"

// After gtest: X11's macros (None, Bool) clash with its names.
#include "../widget/window_pixels.h"

namespace {

// Every third line is long enough to fold into several rows.
std::string folding_text(int n) {
  std::string s;
  for (int i = 0; i < n; i++) {
    s += "line " + std::to_string(i) + ":";
    int words = i % 3 == 1 ? 45 : 3;
    for (int w = 0; w < words; w++) s += " word" + std::to_string(w);
    s += "\n";
  }
  return s;
}

struct Case {
  const char* what;
  const char* second;  // keys typed in the second pane first: what it shows
  std::vector<const char*> keys;  // then keys typed in the first pane, a repaint after each run
  bool top_at_point = false;  // the second pane's top row is then its point's row
  bool keeps_top = false;     // the keys change nothing at or below its top row's start
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class SplitFoldRepaint : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    KovWidget::case_sensitive = true;
  }
};

// Keys typed in a pane as its own key handler would run them, each
// followed by the event loop's turn, as between real key presses.
void keys_in(KovWidget* pane, const char* spec) {
  std::vector<int> codes;
  ASSERT_TRUE(parse_keys(spec, codes)) << spec;
  for (int c : codes) {
    pane->key_to_command(c);
    settle();
  }
}

// What a pane shows from the start of a row on (soft breaks read as
// blanks), as far as a row or two reach.
std::string row_text(KovWidget* w, int row) {
  w->make_lines(false);
  std::string s;
  for (unsigned char* p = w->lines[row]; p < w->text_end && s.size() < 120; p++) {
    bool soft = *p == '\n' && w->style_start[p - w->text_start] == SOFT_BREAK;
    s += soft ? ' ' : static_cast<char>(*p);
  }
  return s;
}

size_t differing(const std::vector<unsigned>& a, const std::vector<unsigned>& b, int width = 0) {
  if (a.size() != b.size()) return a.size() + b.size();
  size_t n = 0;
  int x0 = 1 << 30, x1 = -1, y0 = -1, y1 = -1;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i] != b[i]) {
      n++;
      if (width > 0) {
        int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        if (y0 < 0) y0 = y;
        y1 = y;
      }
    }
  if (n && width > 0) printf("pixels apart within x %d-%d, y %d-%d\n", x0, x1, y0, y1);
  fflush(stdout);
  return n;
}

// Long lines folded, then the window split: both panes fold.
void fold_and_split(WindowEditor& ed, KovWidget** second) {
  ed.keys("$E^W");  // wrap long lines
  ed.keys("^X^G");
  *second = ed.win->second_pane();
  ASSERT_NE(*second, nullptr);
  settle();
  ASSERT_TRUE(ed.view()->folded && (*second)->folded);
}

TEST_P(SplitFoldRepaint, BothPanesShowWhatAWholeRepaintShows) {
  const Case& c = GetParam();
  WindowEditor ed;
  ed.view()->push_undo_off();  // the text is there as a file's is
  ed.load("|" + folding_text(60));
  ed.view()->pop_undo_off();
  KovWidget* p1 = ed.view();
  KovWidget* p2 = nullptr;
  ASSERT_NO_FATAL_FAILURE(fold_and_split(ed, &p2));
  ASSERT_GT(p1->line_count, 62) << "long lines fold";
  keys_in(p2, c.second);
  if (c.top_at_point) {
    p2->make_lines(false);
    p2->top_line = p2->point_line();
    p2->redraw();
    settle();
    ASSERT_EQ(p2->top_line, p2->point_line());
  }
  const std::string top_text = row_text(p2, p2->top_line);
  for (const char* k : c.keys) {
    ASSERT_TRUE(ed.keys(k)) << k;
    settle();
  }
  std::vector<unsigned> after_keys = window_pixels(ed.win->window);
  if (c.keeps_top) {
    EXPECT_EQ(row_text(p2, p2->top_line), top_text) << "the second pane's view moved on its text";
  }
  // A whole repaint of both panes; twice, as the second may refold what
  // the first drew.
  for (int pass = 0; pass < 2; pass++) {
    p1->redraw();
    p2->redraw();
    settle();
  }
  std::vector<unsigned> whole = window_pixels(ed.win->window);
  ASSERT_FALSE(whole.empty());
  EXPECT_EQ(differing(after_keys, whole), 0u) << "pixels that a whole repaint shows otherwise";
}

const Case cases[] = {
    {"no_keys", "", {}},
    {"only_motion", "", {"^N", "^N", "^F"}},
    // The second pane shows the same rows as the first.
    {"kill_a_folded_line", "", {"^N", "^K"}},
    {"kill_a_folded_line_whole", "", {"^N", "^K", "^K"}},
    {"kill_several_lines_and_yank_them", "", {"^K", "^K", "^K", "^K", "^K", "^K", "^Y", "^Y"}},
    {"type_words_into_a_folded_line", "", {"^N", "^E", "$E10^B", "some", " new words", " typed here "}},
    {"delete_across_fold_rows", "", {"^N", "$E30^F", "$E25^D", "^D"}},
    {"kill_and_undo", "", {"^N", "^K", "^K", "^K", "^_"}},
    {"undo_redo_many_groups", "", {"^N^K^N^K^N^Kabc def ^N^K", "$E9^_", "$E4^="}},
    {"replace_all_and_undo", "", {"$E%word1^M^A^Kthe\\ first\\ words\\ here^M^R", "$E20^_", "$E7^="}},
    {"replace_all", "", {"$E%word2^M^A^Kx^M^R"}},
    // The second pane shows rows further down: the first pane's edits
    // change the count of rows above its view.
    {"second_pane_moved", "$E25^N", {}},
    {"kill_above_the_view", "$E25^N", {"^N", "^K", "^K"}, false, true},
    {"type_above_the_view", "$E25^N", {"^N", "^E", "more words typed", " at the end of a long line "}, false, true},
    {"join_lines_above_the_view", "$E25^N", {"^N", "^N", "^E", "^D", "^D"}, false, true},
    {"undo_above_the_view", "$E25^N", {"^N^K^K^N^K^Kabc", "$E3^_", "^="}, false, true},
    {"replace_all_above_the_view", "$E25^N", {"$E%word3^M^A^Ka\\ much\\ longer\\ word^M^R", "$E5^_"}},
    {"yank_above_the_view", "$E25^N", {"^N", "^K", "^K", "^K", "^Y", "^Y", "^Y"}, false, true},
    // The second pane's top row is the start of a line; the first pane
    // edits the line just above it, or that row itself.
    {"typed_at_the_end_of_the_line_above", "$E21^G", {"$E21^G^B", "more words typed at the end ", "and more"}, true, true},
    {"new_line_just_above_the_top", "$E21^G", {"$E21^G^B", "^M", "^M", "^_"}, true, true},
    // Two kills take the whole folded line above the top, rows and newline.
    {"line_above_the_top_killed", "$E21^G", {"$E20^G", "^K", "^K"}, true, true},
    {"short_line_above_the_top_killed", "$E20^G", {"$E18^G", "^K", "^K", "^Y", "^Y"}, true, true},
    // Killed up to the second pane's point, then yanked there: its point
    // stays before what is put at it, above its rows, and its view follows.
    {"line_up_to_the_point_killed_and_yanked", "$E20^G", {"$E19^G", "^K", "^K", "^Y"}, true},
    {"newline_before_the_top_deleted", "$E21^G", {"$E21^G^B", "^D", "^_"}, true},
    {"typed_at_the_top_row_start", "$E21^G", {"$E21^G", "abc ", "^M", "^H^H"}, true},
    {"replace_mode_over_the_top_row", "$E21^G", {"$E21^G", "$E^R", "xyz", "$E^R"}, true},
    {"wrap_turned_off", "$E25^N", {"$E^W"}},
    {"wrap_turned_off_and_on", "$E25^N", {"$E^W", "$E^W"}},
    // The second pane shows rows above the first's.
    {"edit_below_the_view", "", {"$E30^N", "^K", "^K", "words and more words ", "^Y"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SplitFoldRepaint, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.what); });

// Keys typed in turn into either pane of a window over a short text,
// folded or not; the event loop settles after each run, as between key
// presses. What both panes show must then be what a whole repaint shows,
// and a second whole repaint must show the same again.
struct Step {
  int pane;  // 1 or 2; 2 splits the window first
  const char* keys;
};

struct PaneCase {
  const char* what;
  const char* text;  // with | at the point
  bool wrap;         // long lines folded
  std::vector<Step> steps;
  bool keeps_top = false;  // the first pane's top row shows the same text at the end
};

void PrintTo(const PaneCase& c, std::ostream* os) { *os << c.what; }

class PaneRepaint : public ::testing::TestWithParam<PaneCase> {
 protected:
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    KovWidget::case_sensitive = true;
  }
};

// Two lines of words, then three lines of words and Greek letters, each
// folding into several rows of the window.
const char* const long_lines =
    "|word alpha beta gamma delta word word αβγ word word word αβγ αβγ word word word word αβγ word word word "
    "word αβγ word word\n"
    "αβγ word word αβγ word word αβγ αβγ αβγ word word word word αβγ word word word word αβγ word αβγ word word "
    "word word αβγ word\n"
    "word αβγ word word word αβγ αβγ word word word word word αβγ αβγ word word word word αβγ word word αβγ "
    "word word word αβγ\n"
    "short line\n"
    "αβγ αβγ word word word αβγ word word word αβγ word word word word αβγ word word word αβγ αβγ word word "
    "word word αβγ word word\n";

// The event loop run for a while: the short timers that follow a key (a
// question's window repainted after it closes) are over.
void settle_a_while() {
  settle();
  for (auto start = std::chrono::steady_clock::now();
       std::chrono::steady_clock::now() - start < std::chrono::milliseconds(50);)
    Fl::wait(0.01);
  Fl::flush();
}

TEST_P(PaneRepaint, BothPanesShowWhatAWholeRepaintShows) {
  const PaneCase& c = GetParam();
  WindowEditor ed;
  KovWidget* p1 = ed.view();
  p1->push_undo_off();
  ed.load(c.text);
  p1->pop_undo_off();
  if (c.wrap) ed.keys("$E^W");
  settle();
  for (const Step& s : c.steps) {
    KovWidget* p2 = ed.win->second_pane();
    if (s.pane == 2 && !p2) {
      ASSERT_TRUE(ed.keys("^X^G"));
      settle();
      p2 = ed.win->second_pane();
      ASSERT_NE(p2, nullptr);
    }
    ASSERT_TRUE(ed.keys(s.keys, s.pane == 2 ? p2 : p1)) << s.keys;
    settle_a_while();
  }
  KovWidget* p2 = ed.win->second_pane();
  p1->make_lines(false);
  const std::string top_text = row_text(p1, p1->top_line);
  std::vector<unsigned> after_keys = window_pixels(ed.win->window);
  std::vector<unsigned> whole[2];
  for (int pass = 0; pass < 2; pass++) {
    p1->redraw();
    if (p2) p2->redraw();
    settle();
    whole[pass] = window_pixels(ed.win->window);
  }
  ASSERT_FALSE(whole[0].empty());
  const int width = ed.win->window->w();
  EXPECT_EQ(differing(whole[0], whole[1], width), 0u) << "a whole repaint shows otherwise the second time";
  EXPECT_EQ(differing(after_keys, whole[0], width), 0u) << "pixels that a whole repaint shows otherwise";
  if (c.keeps_top) {
    std::string before = c.text;
    before.erase(before.find('|'), 1);
    EXPECT_EQ(top_text.substr(0, top_text.find('\n')), before.substr(0, before.find('\n')))
        << "the first pane's view left the top of its text";
  }
}

const PaneCase pane_cases[] = {
    // The second pane types below the first's top row: the first keeps its
    // view, and the row its cursor left is repainted.
    {"typed_in_the_other_pane_below_the_top", ",|", false, {{2, "^M"}, {1, "^N"}, {2, "6"}}, true},
    // The view scrolls down by a row over the end of the text: the row that
    // showed the last line shows nothing now.
    {"scrolled_past_the_last_line", "|a\nb\nc\nd\ne", false, {{1, "^X^P"}}},
    // A search marks its matches in the style bytes that both panes show.
    {"search_marks_matches_in_the_other_pane", "|\nword b word\nb word\n", false, {{1, "^X^G"}, {1, "^S^Sb^M"}}},
    {"search_marks_matches_in_folded_text", long_lines, true, {{1, "^X^G"}, {1, "^N^S^Sαβ^M"}}},
    {"search_marks_go_in_the_other_pane", "|\nword b word\nb word\n", false,
     {{1, "^X^G"}, {1, "^S^Sb^M"}, {1, "^F"}, {1, "^F"}, {1, "^F"}}},
    // The outline of the match that query-replace offers in one pane marks
    // a place in the text: the other pane moves the text under it.
    {"offered_match_moved_by_the_other_pane", "|a b c\nd e\n", false,
     {{1, "^X^G"}, {1, "$E%$S^M^M"}, {2, "^O"}}},
    {"offered_match_moved_in_folded_text", long_lines, true, {{1, "^X^G"}, {1, "$E%αβ^Mx^M"}, {2, "^O"}}},
    // Line numbers narrow the text area: the lines fold again.
    {"line_numbers_on_folded_lines", long_lines, true, {{1, "^X^L"}}},
    {"line_numbers_on_and_off_on_folded_lines", long_lines, true, {{1, "^X^L"}, {1, "^X^L"}}},
    {"line_numbers_on_in_a_split_pane", long_lines, true, {{2, "^N^N"}, {1, "^X^L"}}},
    {"line_numbers_on_while_the_other_pane_shows_the_end", long_lines, true, {{2, "$>"}, {1, "^X^L"}}},
    {"line_numbers_in_both_panes_then_off_in_one", long_lines, true,
     {{2, "$>^X^L"}, {1, "^X^L"}, {2, "^X^L"}, {1, "^N^N"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PaneRepaint, ::testing::ValuesIn(pane_cases),
                         [](const ::testing::TestParamInfo<PaneCase>& i) { return std::string(i.param.what); });

// The line index read by a plain scan of the text: "" when it matches, or
// where it first differs. A dirty index says nothing, and is no fault.
std::string index_fault(const KovBuffer* b) {
  if (b->lines_dirty) return "";
  if (b->lines[0] != b->text_start) return "the index does not start at the text";
  int n = 0;
  for (unsigned char* p = b->text_start; p < b->text_end; p++)
    if (*p == '\n') {
      if (++n >= b->line_count) return "the index has too few lines";
      if (b->lines[n] != p + 1) return "line " + std::to_string(n) + " starts elsewhere in the index";
    }
  if (b->line_count != n + 1) return "the index has " + std::to_string(b->line_count) + " lines, the text " + std::to_string(n + 1);
  return "";
}

// A paragraph refilled in one pane while the other folds the text: the
// other pane's refold at each edit of the fill must not turn the blank the
// fill has just put for a soft break into a soft break again under it, nor
// leave either pane's line index stale. Filled to column 60, the words of
// 30 and 100 letters go to lines of their own.
TEST(SplitFoldFill, ARefillInOnePaneKeepsTheIndexOfBoth) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  const std::string first(30, 'a'), second(100, 'b');
  const std::string paragraph = first + " " + second + " cccc dddd";
  const std::string filled = first + "\n" + second + "\ncccc dddd";
  WindowEditor ed;
  ed.load("|" + paragraph + "\n\nnext\n");
  KovWidget* p1 = ed.view();
  KovWidget* p2 = nullptr;
  ASSERT_NO_FATAL_FAILURE(fold_and_split(ed, &p2));
  ASSERT_EQ(p1->style_start[first.size()], SOFT_BREAK) << "the other pane folds after the first word";
  KovMode mode;
  mode.wrap_column = 60;
  KovMode* const was[2] = {p2->mode, p2->mode_in_force};
  p2->mode = p2->mode_in_force = &mode;
  p2->set_point(p2->text_start);
  ASSERT_TRUE(p2->adjust_paragraph(1, nullptr));
  EXPECT_EQ(index_fault(p1), "");
  EXPECT_EQ(index_fault(p2), "");
  std::string text;
  for (unsigned char* p = p1->text_start; p < p1->text_end; p++)
    text += *p == '\n' && p1->style_start[p - p1->text_start] == SOFT_BREAK ? ' ' : static_cast<char>(*p);
  EXPECT_EQ(text, filled + "\n\nnext\n");
  settle();
  EXPECT_EQ(index_fault(p1), "");
  EXPECT_EQ(index_fault(p2), "");
  p2->mode = was[0];
  p2->mode_in_force = was[1];
}

// A paragraph flattened over folded text takes its soft breaks out; doing
// it again changes nothing more, and the rows shown are still what a whole
// repaint shows.
TEST(FoldRepaint, AParagraphFlattenedTwiceShowsWhatAWholeRepaintShows) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  WindowEditor ed;
  BoundKeys bound(ed.view(), "$E^F\tflatten-paragraph\n");
  ed.view()->push_undo_off();  // the text is there as a file's is
  ed.load(long_lines);
  ed.view()->pop_undo_off();
  ed.keys("$E^W");  // wrap long lines
  settle();
  ASSERT_GT(ed.view()->line_count, 6) << "long lines fold";
  // Typed faster than the window draws: one draw after the keys.
  ed.keys("$>x$E^F$E^F");
  Fl::flush();
  std::vector<unsigned> after_keys = window_pixels(ed.win->window);
  ed.view()->redraw();
  Fl::flush();
  std::vector<unsigned> whole = window_pixels(ed.win->window);
  ASSERT_FALSE(whole.empty());
  EXPECT_EQ(differing(after_keys, whole), 0u) << "pixels that a whole repaint shows otherwise";
}

// Both panes fold a line whose first row is one letter before a run of
// blanks longer than a row: the rows inside the run start at every second
// blank. Refolding it puts every break back where it was, which changes no
// row, so neither pane asks the other to repaint and the event loop comes
// to rest. A refold that took those breaks for new rows made each pane
// repaint the other for ever, inside one turn of the event loop (a
// question, which runs the loop until it is answered, never got its keys):
// the panes fold here by hand, so that such a fault fails instead of hanging.
TEST(SplitFoldIdle, RefoldingTheSameBreaksLetsTheWindowRest) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  WindowEditor ed;
  ed.view()->push_undo_off();
  ed.load("|x" + std::string(400, ' ') + "word word word word\nnext\n");
  ed.view()->pop_undo_off();
  ASSERT_TRUE(ed.keys("^X^G"));
  settle();
  KovWidget* p1 = ed.view();
  KovWidget* p2 = ed.win->second_pane();
  ASSERT_NE(p2, nullptr);
  p1->folded = p2->folded = 1;
  p1->fold_page();
  ASSERT_EQ(p1->style_start[1], SOFT_BREAK) << "the first row is the letter alone";
  ASSERT_EQ(p1->style_start[3], SOFT_BREAK) << "a row of one blank follows";
  KovWidget* panes[2] = {p1, p2};
  for (int k = 0; k < 4; k++) {
    KovWidget* w = panes[k % 2];
    KovWidget* other = panes[1 - k % 2];
    Fl::remove_timeout(KovWidget::refresh_later, other);
    w->fold_page();
    ASSERT_FALSE(Fl::has_timeout(KovWidget::refresh_later, other))
        << "pane " << k % 2 + 1 << "'s refold of the same breaks makes the other pane repaint";
  }
  p1->redraw();
  p2->redraw();
  int turns = 0;
  for (; turns < 1000 && Fl::ready(); turns++) Fl::wait(0.0);
  EXPECT_FALSE(Fl::ready()) << "the panes still repaint each other after " << turns << " turns of the event loop";
}

}  // namespace

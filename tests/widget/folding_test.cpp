// Soft folding: long lines wrap at blanks in the store, the rest of the
// program sees the unwrapped text, and unfolding restores it.
#include <fstream>
#include <sstream>

#include "modes/kov_mode.h"
#include "widget_fixture.h"

namespace {

int soft_breaks(const KovWidget& w) {
  int n = 0;
  for (const unsigned char* p = w.text_start; p < w.text_end; p++)
    n += *p == '\n' && w.style_start[p - w.text_start] == SOFT_BREAK;
  return n;
}

std::string words(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "word" + std::to_string(i) + " ";
  return s;
}

}  // namespace

TEST(Folding, ALongLineWrapsAtBlanksAndSavesAsOneLine) {
  WidgetWindow ww(300, 200);
  KovWidget* v = ww.view;
  std::string line = words(60) + "\nshort\n";
  put_text(*v, line);
  v->folded = 1;
  v->top_line = 0;
  v->redraw();
  Fl::wait(0.05);
  v->fold_page();
  int breaks = soft_breaks(*v);
  EXPECT_GT(breaks, 3);
  // Every soft break stands where a blank was; the text leaves as it came.
  std::string shown = widget_text(*v);
  for (char& c : shown)
    if (c == '\n') c = ' ';
  std::string expected = line;
  for (char& c : expected)
    if (c == '\n') c = ' ';
  EXPECT_EQ(shown, expected);
  std::string path = KovBuffer::home_dir + "/folded.txt";
  ASSERT_TRUE(v->KovBuffer::write_file(path.c_str()));
  std::stringstream saved;
  saved << std::ifstream(path).rdbuf();
  EXPECT_EQ(saved.str(), line);
  // Line numbers count logical lines only.
  EXPECT_EQ(v->num_line(v->text_end), 3);
  v->unfold_buffer();
  EXPECT_EQ(soft_breaks(*v), 0);
  EXPECT_EQ(widget_text(*v), line);
}

TEST(Folding, RowsFitTheWidthAndWideningJoinsThem) {
  WidgetWindow ww(300, 200);
  KovWidget* v = ww.view;
  put_text(*v, words(40) + "\n");
  v->folded = 1;
  v->fold_page();
  int narrow = soft_breaks(*v);
  int width = v->fold_width();
  v->make_lines(false);
  for (int i = 0; i + 1 < v->line_count; i++) {
    unsigned char* end = v->lines[i + 1] - 1;
    // A row may overflow only by the word that could not be split.
    EXPECT_LE(v->get_column(v->lines[i], end), width + 80) << "row " << i;
  }
  ww.win->size(900, 200);
  v->size(900, 200);
  v->fold_page();
  EXPECT_LT(soft_breaks(*v), narrow);
}

TEST(Folding, AWordWiderThanTheRowIsNotCut) {
  WidgetWindow ww(200, 200);
  KovWidget* v = ww.view;
  std::string long_word(400, 'x');
  put_text(*v, long_word + " tail\n");
  v->folded = 1;
  v->fold_page();
  EXPECT_EQ(soft_breaks(*v), 1);  // only at the blank after the word
  EXPECT_EQ(v->text_start[400], '\n');
}

TEST(Folding, KilledTextGoesToTheStackWithBlanks) {
  WidgetWindow ww(300, 200);
  KovWidget* v = ww.view;
  std::string line = words(50) + "\n";
  put_text(*v, line);
  v->folded = 1;
  v->fold_page();
  ASSERT_GT(soft_breaks(*v), 0);
  v->set_point(v->text_start);
  ASSERT_EQ(v->delete_char(-static_cast<int>(v->length())), 1);
  ASSERT_GT(v->yank(1), 0);
  EXPECT_EQ(soft_breaks(*v), 0);  // until the next fold
  EXPECT_EQ(widget_text(*v), line);
}

namespace {

// Folds the text's only logical line at `width` pixels and returns the text
// with each soft break shown as '|'.
std::string folded_at(KovWidget* v, int width) {
  v->folded = 1;
  v->set_point(v->text_start);
  v->fold_line(width);
  std::string s = widget_text(*v);
  for (size_t i = 0; i < s.size(); i++)
    if (s[i] == '\n' && v->style_start[i] == SOFT_BREAK) s[i] = '|';
  return s;
}

}  // namespace

TEST(Folding, ABlankBeforeALineCommentKeepsTheEarlierBreak) {
  WidgetWindow ww(600, 200);
  KovWidget* v = ww.view;
  KovMode mode;
  mode.open_att[3] = const_cast<char*>("//");
  mode.close_att[3] = const_cast<char*>("$");
  KovMode::line_comment_idx = 3;
  KovMode* own = v->mode;
  KovMode* in_force = v->mode_in_force;
  v->mode = v->mode_in_force = &mode;
  put_text(*v, "aaaa bbbb // c\n");
  // The row is full just as the comment starts (the second row is not).
  int width = v->get_column(v->text_start, v->text_start + 10);
  EXPECT_EQ(folded_at(v, width), "aaaa|bbbb // c\n");
  v->mode = own;
  v->mode_in_force = in_force;
  KovMode::line_comment_idx = -1;
  v->unfold_buffer();
  EXPECT_EQ(folded_at(v, width), "aaaa bbbb|// c\n");  // without a comment style
  for (int k = 0; k < 32; k++) mode.open_att[k] = mode.close_att[k] = nullptr;
}

TEST(Folding, ARowNeverBreaksAtItsFirstByte) {
  WidgetWindow ww(600, 200);
  KovWidget* v = ww.view;
  put_text(*v, "aaaa  bbbb cccc\n");
  int width = v->get_column(v->text_start, v->text_start + 3);
  // The second blank of the run starts the second row; it is no break.
  EXPECT_EQ(folded_at(v, width), "aaaa| bbbb|cccc\n");
}

// The exact boundary: a row whose width reaches the fold width is broken at
// its last blank; one a column narrower is left whole.
TEST(Folding, ARowAsWideAsTheWidthBreaks) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      // 19, 20 and 21 columns against a width of 20.
      {"aaaa bbbb cccc dddd\n", "aaaa bbbb cccc dddd\n"},
      {"aaaa bbbb cccc ddddd\n", "aaaa bbbb cccc|ddddd\n"},
      {"aaaa bbbb cccc dddddd\n", "aaaa bbbb cccc|dddddd\n"},
      // A blank as the 20th column is the break; as the 21st it is too late.
      {"aaaa bbbb cccc dddd eeee\n", "aaaa bbbb cccc dddd|eeee\n"},
      {"aaaa bbbb cccc ddddd eeee\n", "aaaa bbbb cccc|ddddd eeee\n"},
      // Words of 20 and 21 columns are not cut.
      {"aaaaaaaaaaaaaaaaaaaa yy\n", "aaaaaaaaaaaaaaaaaaaa|yy\n"},
      {"aaaaaaaaaaaaaaaaaaaaa yy\n", "aaaaaaaaaaaaaaaaaaaaa|yy\n"},
      // Each row of a longer line.
      {"aaaa bbbb cccc ddddd eeee ffff gggg hhhhh\n", "aaaa bbbb cccc|ddddd eeee ffff|gggg hhhhh\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    WidgetWindow ww(600, 200);
    KovWidget* v = ww.view;
    put_text(*v, std::string(20, 'm') + "\n");
    int width = v->get_column(v->text_start, v->text_start + 20);  // 20 columns of the fixed font
    ASSERT_EQ(width, 20 * v->get_column(v->text_start, v->text_start + 1));
    v->set_point(v->text_start);
    ASSERT_EQ(v->delete_char(static_cast<int>(v->length())), 1);
    put_text(*v, c.in);
    EXPECT_EQ(folded_at(v, width), c.out);
  }
}

// A logical line of megabytes is folded where it is shown: the page, and the
// rows around the point wherever it goes; every row shown fits the width,
// the text leaves as it came, and rows far from both stay as they were.
TEST(Folding, ALineOfMegabytesFoldsWhereItIsShown) {
  WidgetWindow ww(300, 200);
  KovWidget* v = ww.view;
  std::string line = words(200000);   // about 2 MB
  put_text(*v, "top\n" + line + "\nlast\n");
  v->folded = 1;
  v->set_point(v->text_start);
  v->set_cur_line();
  v->top_line = 0;
  v->fold_page();
  int width = v->fold_width();
  auto rows_fit = [&](int from, int to) {
    v->make_lines(false);
    for (int i = std::max(0, from); i < std::min(to, v->line_count - 1); i++)
      EXPECT_LE(v->get_column(v->lines[i], v->lines[i + 1] - 1), width + 80) << "row " << i;
  };
  rows_fit(0, v->visible_lines);
  int breaks_at_top = soft_breaks(*v);
  EXPECT_GT(breaks_at_top, v->visible_lines - 3);
  // Folded whole, the line would break at about one blank in three.
  EXPECT_LT(breaks_at_top, 200000 / 8) << "the whole line was folded for one page";
  // The point far into the line: its rows fold around it.
  unsigned char* far = v->text_start + 4 + line.size() * 3 / 4;
  while (*far != ' ') far++;
  v->set_point(far + 1);
  v->fold_page();
  v->make_lines(false);
  v->set_cur_line();
  int pl = v->cur_line;
  rows_fit(pl - 1, pl + v->visible_lines);
  EXPECT_LT(v->lines[pl + 1] - v->lines[pl], 200) << "the point's row is not folded";
  // Shown from the point's row, as the draw does after following the point.
  // Only the page is folded, not a long stretch below it.
  int before = soft_breaks(*v);
  v->top_line = pl;
  v->fold_page();
  EXPECT_LT(soft_breaks(*v) - before, 4 * v->visible_lines) << "rows folded below the page";
  v->make_lines(false);
  v->set_cur_line();
  rows_fit(v->cur_line, v->cur_line + v->visible_lines);
  std::string shown = widget_text(*v);
  for (char& c : shown)
    if (c == '\n') c = ' ';
  std::string expected = "top\n" + line + "\nlast\n";
  for (char& c : expected)
    if (c == '\n') c = ' ';
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(v->num_line(v->text_end), 4);
  EXPECT_EQ(v->point - v->text_start, far + 1 - v->text_start);
}

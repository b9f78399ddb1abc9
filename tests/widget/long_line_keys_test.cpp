// Keys on a line of several hundred kilobytes: the text and the point come
// out as the same keys give on the same words folded into ordinary lines,
// and the column, scroll and window show what a view measuring the line
// afresh from its start shows.
#include "widget_fixture.h"

#include <string>
#include <vector>

#include "case_name.h"

// After gtest: X11's macros (None, Bool) clash with its names.
#include "window_pixels.h"

namespace {

struct Key {
  int keysym;
  const char* text;
  int state;
};
const Key ctrl_e{'e', "\x05", FL_CTRL}, ctrl_a{'a', "\x01", FL_CTRL}, ctrl_f{'f', "\x06", FL_CTRL},
    ctrl_b{'b', "\x02", FL_CTRL}, ctrl_d{'d', "\x04", FL_CTRL}, right{FL_Right, "", 0}, left{FL_Left, "", 0},
    backspace{FL_BackSpace, "", 0}, key_x{'x', "x", 0}, tab{FL_Tab, "\t", 0};

struct LongLineCase {
  const char* what;
  double start;           // where the point starts, as a fraction of the line
  std::vector<Key> keys;
  bool like_lines;        // the point and text compare with the folded lines
};

const LongLineCase long_line_cases[] = {
  {"end of line", 0, {ctrl_e}, false},
  {"end, then back a character", 0, {ctrl_e, ctrl_b, ctrl_b}, false},
  {"end, then typing", 0, {ctrl_e, key_x, key_x, backspace}, false},
  {"end, then the start again", 0.5, {ctrl_e, ctrl_a}, false},
  {"forward and back far into it", 0.7, {ctrl_f, right, right, left, ctrl_b, ctrl_f}, true},
  {"typing and deleting far into it", 0.5, {key_x, tab, backspace, ctrl_d, key_x}, true},
  {"a tab typed near the start moves everything after", 0.001, {tab, ctrl_e}, false},
  {"characters at the very end", 1.0, {ctrl_b, key_x, ctrl_f}, true},
};

class LongLineKeys : public ::testing::TestWithParam<LongLineCase> {
 protected:
  void SetUp() override { KovWidget::init_command_table(); }
};

// Words with tabs and raw UTF-8, about 600 kB of them on one line.
std::string words() {
  std::string s;
  for (int i = 0; s.size() < 600000; i++) s += i % 9 ? "word\xC3\xA9 " : "\tWide ";
  return s;
}

std::string blanks_for_newlines(std::string s) {
  for (char& c : s)
    if (c == '\n') c = ' ';
  return s;
}

TEST_P(LongLineKeys, ActAsOnOrdinaryLinesAndShowWhatAFreshMeasureShows) {
  const LongLineCase& c = GetParam();
  const std::string line = words();
  // The same words folded into lines of about 70 bytes at blanks.
  std::string folded = line;
  for (size_t i = 70; i < folded.size(); i += 70) {
    size_t b = folded.find(' ', i);
    if (b == std::string::npos || b + 1 >= folded.size()) break;
    folded[b] = '\n';
    i = b;
  }
  // Side by side: a window under another would not show its pixels.
  WidgetWindow long_win(500, 200), lines_win(500, 200);
  long_win.win->position(0, 0);
  lines_win.win->position(0, 250);
  KovWidget* v = long_win.view;
  KovWidget* o = lines_win.view;
  put_text(*v, "first\n" + line + "\nlast\n");
  put_text(*o, "first\n" + folded + "\nlast\n");
  size_t at = 6 + static_cast<size_t>(c.start * (line.size() - 1));
  while (line[at - 6] != ' ' && at - 6 > 0 && c.start < 1.0) at--;   // on a word's start
  for (KovWidget* w : {v, o}) {
    w->set_point(w->text_start + at);
    w->set_cur_line();
    w->follow_point = true;
    w->redraw();
  }
  settle();
  for (const Key& k : c.keys) {
    send_key(v, k.keysym, k.text, k.state);
    send_key(o, k.keysym, k.text, k.state);
    settle();
  }
  EXPECT_NE(v->point - v->text_start, static_cast<int64_t>(at)) << "the keys did nothing";
  if (c.like_lines) {
    EXPECT_EQ(blanks_for_newlines(widget_text(*v)), blanks_for_newlines(widget_text(*o)));
    EXPECT_EQ(v->point - v->text_start, o->point - o->text_start);
  }
  // A view of the same text and point that has measured nothing yet, at the
  // same horizontal scroll.
  WidgetWindow fresh_win(500, 200);
  fresh_win.win->position(0, 500);
  KovWidget* f = fresh_win.view;
  put_text(*f, widget_text(*v));
  f->set_point(f->text_start + (v->point - v->text_start));
  f->set_cur_line();
  f->top_line = v->top_line;
  f->hscroll = v->hscroll;
  f->goal_reset = 1;
  f->follow_point = true;
  f->redraw();
  settle();
  EXPECT_EQ(v->cur_col_px, f->cur_col_px);
  EXPECT_EQ(v->hscroll, f->hscroll);
  std::vector<unsigned> shown = window_pixels(long_win.win.get()), fresh = window_pixels(fresh_win.win.get());
  ASSERT_FALSE(shown.empty());
  size_t differ = 0;
  for (size_t i = 0; i < shown.size() && i < fresh.size(); i++) differ += shown[i] != fresh[i];
  EXPECT_EQ(differ, 0u) << "pixels that differ from a fresh view";
}

INSTANTIATE_TEST_SUITE_P(Keys, LongLineKeys, ::testing::ValuesIn(long_line_cases), CaseName());

}  // namespace

// A command repaints only the rows it changed and the cursor rows; what the
// window shows afterwards must be exactly what a whole repaint shows. Each
// case edits or moves, captures the window, repaints it whole and compares.
#include "widget_fixture.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/kov_edit.h"
#include "app/region_window.h"
#include "modes/kov_mode.h"
#include "../app/builtin_config.h"
#include "case_name.h"

// After gtest: X11's macros (None, Bool) clash with its names.
#include "window_pixels.h"

namespace {

KovMode* c_mode() {
  static KovMode* c = nullptr;
  if (!c) {
    EXPECT_EQ(parse_builtin_config(), "");
    c = KovEdit::name2mode("C");
  }
  return c;
}

std::string numbered_lines(int n) {
  std::string s;
  for (int i = 0; i < n; i++)
    s += (i % 4 == 0 ? "\tint value_" : "  some words, \"text\" and more ") + std::to_string(i) + ";\n";
  return s;
}

struct Case {
  const char* what;
  bool c_mode;
  bool split;        // a second pane shows the same store
  bool folded;
  bool line_numbers;
  int point_line;    // where the point starts: a line, -1 the text end
  int point_col;
  std::vector<std::pair<int, const char*>> keys;  // keysym and text
  bool expect_partial;  // only some rows repainted
  int scroll = 0;       // then lines scrolled by the scroll commands (negative: back)
};

class PartialRedraw : public ::testing::TestWithParam<Case> {};

// The pixels of the window that differ once its panes (null: none) are
// repainted whole.
size_t unlike_a_whole_repaint(RegionWindow& win, std::initializer_list<KovWidget*> panes) {
  std::vector<unsigned> after_keys = window_pixels(&win);
  for (KovWidget* p : panes)
    if (p) p->redraw();
  settle();
  std::vector<unsigned> whole = window_pixels(&win);
  EXPECT_FALSE(whole.empty());
  if (whole.size() != after_keys.size()) return std::max(whole.size(), after_keys.size());
  size_t differ = 0;
  for (size_t i = 0; i < whole.size(); i++) differ += whole[i] != after_keys[i];
  return differ;
}

TEST_P(PartialRedraw, ShowsWhatAWholeRepaintShows) {
  const Case& c = GetParam();
  KovWidget::init_command_table();
  RegionWindow win(520, 320, "partial");
  KovWidget* v = new KovWidget(0, 0, 520, c.split ? 160 : 320);
  KovWidget* other = c.split ? new KovWidget(0, 160, 520, 160, false, v) : nullptr;
  win.end();
  win.show();
  // A loaded server maps the window late: until then nothing is drawn on
  // it, and the capture would show the bare window, not the keys' repaint.
  win.wait_for_expose();
  settle();
  if (c.c_mode) {
    KovMode* m = c_mode();
    ASSERT_NE(m, nullptr);
    v->set_mode(m, false);
    if (other) other->set_mode(m, false);
  }
  v->line_numbers = c.line_numbers;
  put_text(*v, numbered_lines(40));
  if (c.c_mode) v->mode->filter_buffer(v, v->text_start, v->style_start, v->text_end);
  v->make_lines(false);
  unsigned char* p = c.point_line < 0 ? v->text_end : v->lines[c.point_line] + c.point_col;
  v->set_point(p);
  v->set_cur_line();
  v->folded = c.folded;
  v->redraw();
  if (other) other->redraw();
  settle();
  int64_t before = v->painted_px + (other ? other->painted_px : 0);
  for (const auto& k : c.keys) {
    send_key(v, k.first, k.second);
    settle();
  }
  if (c.scroll) {
    // As the dispatcher runs a command: the command, then the refresh.
    if (c.scroll > 0) v->scroll_up(c.scroll, nullptr);
    else v->scroll_down(-c.scroll, nullptr);
    v->refresh();
    settle();
  }
  int64_t painted = v->painted_px + (other ? other->painted_px : 0) - before;
  EXPECT_EQ(unlike_a_whole_repaint(win, {v, other}), 0u) << "pixels that a whole repaint shows otherwise";
  int64_t full = int64_t(win.w()) * win.h();
  if (c.expect_partial) {
    EXPECT_LT(painted, full / 3) << "repainted " << painted << " of " << full;
  }
}

const Case cases[] = {
    {"char_mid_line", false, false, false, false, 5, 4, {{'x', "x"}}, true},
    {"right_arrow", false, false, false, false, 5, 4, {{FL_Right, ""}}, true},
    {"down_arrow", false, false, false, true, 5, 4, {{FL_Down, ""}, {FL_Down, ""}}, true},
    {"char_at_text_start", false, false, false, true, 0, 0, {{'y', "y"}}, true},
    {"char_at_text_end", false, false, false, false, -1, 0, {{'z', "z"}}, true},
    {"backspace_joins_lines", false, false, false, true, 6, 0, {{FL_BackSpace, ""}}, false},
    {"return_splits_line", false, false, false, true, 6, 3, {{FL_Enter, "\r"}}, false},
    {"quote_in_c", true, false, false, false, 3, 2, {{'"', "\""}}, false},  // every later string turns inside out
    {"comment_in_c", true, false, false, true, 3, 0, {{'/', "/"}, {'*', "*"}}, false},
    {"split_pane_same_store", true, true, false, false, 2, 3, {{'q', "q"}, {FL_Right, ""}}, true},
    {"folded_view", false, false, true, false, 4, 4, {{'w', "w"}}, false},
    // Esc 99 ^K: fewer lines follow, so nothing is killed and the command
    // fails, but the point has gone to the start of its line.
    {"failed_kill_moves_the_point", false, false, false, false, 5, 4,
     {{FL_Escape, "\x1b"}, {'9', "9"}, {'9', "9"}, {'k', "\x0b"}}, true},
    // Scrolling moves the rows that show again and paints the others.
    {"scroll_up_one_line", false, false, false, true, 3, 0, {}, true, 1},
    {"scroll_up_lines_in_c", true, false, false, false, 5, 2, {{'x', "x"}}, false, 3},
    {"scroll_back_two_lines", false, false, false, true, 30, 0, {}, true, -2},
    {"down_past_last_row", false, false, false, true, 13, 2, {{FL_Down, ""}, {FL_Down, ""}, {FL_Down, ""}}, false},
    {"up_past_first_row", true, false, false, false, 30, 1, {{FL_Up, ""}, {FL_Up, ""}, {FL_Up, ""}}, false, 2},
    {"folded_scroll_after_edit", false, false, true, true, 6, 3, {{'q', "q"}, {FL_Down, ""}}, false, 2},
    {"split_pane_scroll", true, true, false, false, 5, 0, {{FL_Down, ""}, {'q', "q"}, {FL_Down, ""}}, false, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, PartialRedraw, ::testing::ValuesIn(cases), CaseName());

// A capital with stacked accents (Ǖ, Ǘ) is taller than a row. A repaint of
// its row alone, or of the row above it, must leave what a whole repaint
// leaves: no part of it over the margin or the neighbouring row.
TEST(PartialRedrawOfTallGlyphs, ShowsWhatAWholeRepaintShows) {
  struct TallCase {
    const char* text;  // UTF-8, '|' the point
    std::vector<std::pair<int, const char*>> keys;
  } cases[] = {
      {"\xC7\x95|a\nb\n", {{FL_BackSpace, ""}}},                  // off the first row: its top in the margin
      {"a|b\n\xC7\x95\xC7\x97\n", {{'x', "x"}}},                   // the row above the tall ones repainted
      {"a\n\xC7\x97|\nc\n", {{FL_BackSpace, ""}, {'y', "y"}}},     // gone from a middle row
  };
  KovWidget::init_command_table();
  for (const TallCase& c : cases) {
    SCOPED_TRACE(c.text);
    RegionWindow win(520, 160, "tall");
    KovWidget* v = new KovWidget(0, 0, 520, 160);
    win.end();
    win.show();
    win.wait_for_expose();
    settle();
    v->utf8_charset = 1;
    std::string text = c.text;
    size_t at = text.find('|');
    put_text(*v, text.substr(0, at) + text.substr(at + 1));
    v->make_lines(false);
    v->set_point(v->text_start + at);
    v->set_cur_line();
    v->redraw();
    settle();
    for (const auto& k : c.keys) {
      send_key(v, k.first, k.second);
      settle();
    }
    EXPECT_EQ(unlike_a_whole_repaint(win, {v}), 0u) << "pixels that a whole repaint shows otherwise";
  }
}

// The lower pane shows the text's last lines with room below them. Lines
// killed in the upper pane above its top keep its rows on the same text
// under a smaller top line number; a key typed in it then repaints it
// partly. The place below its last row must stay blank: a row once shown
// there is not left behind.
TEST(PartialRedrawOfTwin, LeavesNoRowBelowTheTextAfterLinesGoAboveIt) {
  KovWidget::init_command_table();
  RegionWindow win(520, 320, "twin");
  KovWidget* v = new KovWidget(0, 0, 520, 160);
  KovWidget* other = new KovWidget(0, 160, 520, 160, false, v);
  win.end();
  win.show();
  win.wait_for_expose();
  settle();
  put_text(*v, numbered_lines(40));
  v->make_lines(false);
  v->set_point(v->lines[2]);
  v->set_cur_line();
  other->set_point(other->text_end);
  other->set_cur_line();
  other->top_line = other->line_count - 3;
  v->redraw();
  other->redraw();
  settle();
  for (auto k : std::vector<std::pair<int, const char*>>{{FL_Escape, "\x1b"}, {'3', "3"}, {'k', "\x0b"}}) {
    send_key(v, k.first, k.second);
    settle();
  }
  ASSERT_EQ(other->top_line, other->line_count - 3) << "the lower pane shows the same lines";
  send_key(other, 'c', "c");
  settle();
  EXPECT_EQ(unlike_a_whole_repaint(win, {v, other}), 0u) << "pixels that a whole repaint shows otherwise";
}

// Folding keeps the index in step line by line, and line numbers come from
// it: after edits and moves, the index equals one built afresh, each row's
// number equals a count from the text start, and the window shows what
// unfolding everything and refolding shows.
struct FoldCase {
  const char* what;
  int point_line;
  int point_col;
  std::vector<std::pair<int, const char*>> keys;
};

class FoldedView : public ::testing::TestWithParam<FoldCase> {};

std::string long_lines(int n) {
  std::string s;
  for (int i = 0; i < n; i++) {
    s += "line " + std::to_string(i) + ":";
    int words = i % 3 == 1 ? 40 : 3;
    for (int w = 0; w < words; w++) s += " word" + std::to_string(w);
    s += "\n";
  }
  return s;
}

TEST_P(FoldedView, EqualsAFreshRefold) {
  const FoldCase& c = GetParam();
  KovWidget::init_command_table();
  Fl_Double_Window win(520, 320, "folded");
  KovWidget* v = new KovWidget(0, 0, 520, 320);
  win.end();
  win.show();
  // A loaded server maps the window late: until then nothing is drawn on
  // it, and the capture would show the bare window, not the keys' repaint.
  win.wait_for_expose();
  settle();
  v->line_numbers = 1;
  put_text(*v, long_lines(60));
  v->make_lines(false);
  v->set_point(v->lines[c.point_line] + c.point_col);
  v->set_cur_line();
  v->folded = 1;
  v->redraw();
  settle();
  ASSERT_GT(v->line_count, 60) << "some lines fold";
  for (const auto& k : c.keys) {
    send_key(v, k.first, k.second);
    settle();
  }
  std::vector<unsigned> after_keys = window_pixels(&win);
  ASSERT_EQ(v->lines_dirty, 0) << "folding kept the index";
  std::vector<unsigned char*> kept(v->lines, v->lines + v->line_count + 1);
  for (int r = 0; r < v->line_count; r++) {
    int logical = 1;
    for (unsigned char* p = v->text_start; p < v->lines[r]; p++)
      logical += *p == '\n' && v->style_start[p - v->text_start] != SOFT_BREAK;
    ASSERT_EQ(v->num_line(v->lines[r]), logical) << "row " << r;
  }
  v->lines_dirty = 1;
  v->make_lines(false);
  EXPECT_EQ(std::vector<unsigned char*>(v->lines, v->lines + v->line_count + 1), kept);
  // The same text at the top: once to refold the page, once to find its row.
  int64_t point = v->point - v->text_start;
  int64_t top = v->lines[v->top_line] - v->text_start;
  v->unfold_buffer();
  v->set_point(v->text_start + point);
  v->folded = 1;
  for (int pass = 0; pass < 2; pass++) {
    v->make_lines(false);
    v->top_line = v->line_bsearch(v->text_start + top, 0, v->line_count);
    v->redraw();
    settle();
  }
  ASSERT_EQ(v->lines[v->top_line] - v->text_start, top);
  std::vector<unsigned> refolded = window_pixels(&win);
  ASSERT_EQ(refolded.size(), after_keys.size());
  size_t differ = 0;
  for (size_t i = 0; i < refolded.size(); i++) differ += refolded[i] != after_keys[i];
  EXPECT_EQ(differ, 0u) << "pixels that a fresh refold shows otherwise";
}

const FoldCase fold_cases[] = {
    {"words_typed_in_a_folded_line", 1, 30, {{'a', "a"}, {'b', "b"}, {' ', " "}, {'c', "c"}}},
    {"blank_typed_at_a_break", 4, 60, {{' ', " "}, {' ', " "}, {FL_BackSpace, ""}}},
    {"backspace_joins_with_a_folded_line", 2, 0, {{FL_BackSpace, ""}, {FL_BackSpace, ""}}},
    {"return_splits_a_folded_line", 7, 100, {{FL_Enter, "\r"}}},
    {"moves_down_and_scrolls", 0, 0, std::vector<std::pair<int, const char*>>(30, {FL_Down, ""})},
    {"page_down_and_type", 0, 0, {{FL_Page_Down, ""}, {FL_Page_Down, ""}, {'x', "x"}, {FL_Up, ""}}},
    {"text_end_and_back", 0, 0, {{FL_End, ""}, {'q', "q"}, {FL_Home, ""}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, FoldedView, ::testing::ValuesIn(fold_cases), CaseName());

}  // namespace

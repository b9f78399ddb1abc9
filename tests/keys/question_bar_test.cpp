// A question's bar takes its rows from the view the moment it opens, and
// gives them back the moment it closes, whether the window drew in between
// or not: a page motion or the folding of a page before a command reads the
// view's height, and keys typed faster than the draws (or a macro replayed)
// must meet the height that keys typed one by one meet.
#include <FL/Fl.H>

#include <string>
#include <vector>

#include "window_fixture.h"

namespace {

WindowEditor* asking = nullptr;
int height_asking = -1;
int top_asking = -1, top_drawn = -1;

// Run by a timer inside the question, at its first turn of the loop, before
// that turn draws anything: the view's height and top row then, its top row
// once drawn, and a cancel.
void look(void*) {
  KovEdit* w = asking->win;
  if (!w->query || !w->query->active) return;
  KovWidget* v = asking->view();
  height_asking = v->h();
  top_asking = v->top_line;
  v->redraw();
  Fl::flush();
  top_drawn = v->top_line;
  w->query->cancel();
}

// Asks query-replace in the window and cancels it from inside.
void ask_and_look(WindowEditor& ed) {
  asking = &ed;
  height_asking = top_asking = top_drawn = -1;
  Fl::add_timeout(0.0, look);
  std::vector<int> codes;
  parse_keys("$E%", codes);
  for (int c : codes) ed.view()->key_to_command(c);
  Fl::remove_timeout(look);
  asking = nullptr;
}

TEST(QuestionBar, TheViewGivesTheBarItsRowsBeforeAnyDraw) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  WindowEditor ed;
  KovWidget* v = ed.view();
  Fl::flush();
  const int whole = v->h();
  ask_and_look(ed);
  ASSERT_NE(height_asking, -1) << "no question asked";
  EXPECT_EQ(height_asking, whole - ed.win->query->h()) << "the bar's rows, while it asks";
  EXPECT_EQ(v->h(), whole) << "the rows given back, once it closed";
}

// The point on the last row the whole view shows: the smaller view scrolls
// to keep it shown, at once, as its draw while asking would.
TEST(QuestionBar, TheSmallerViewScrollsAsItsDrawWould) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  WindowEditor ed;
  KovWidget* v = ed.view();
  std::string text;
  for (int i = 0; i < 60; i++) text += "line " + std::to_string(i) + "\n";
  ed.load(text);
  Fl::flush();
  ASSERT_GT(v->visible_lines, 2);
  v->set_point(v->text_start + text.find("line " + std::to_string(v->visible_lines - 1) + "\n"));
  v->redraw();
  Fl::flush();
  ASSERT_EQ(v->top_line, 0);
  ask_and_look(ed);
  ASSERT_NE(top_drawn, -1) << "no question asked";
  EXPECT_GT(top_drawn, 0) << "the smaller view scrolled when drawn";
  EXPECT_EQ(top_asking, top_drawn) << "the top row before the draw, while it asks";
}

}  // namespace

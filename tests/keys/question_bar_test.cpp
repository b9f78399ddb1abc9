// A question's bar takes its rows from the view the moment it opens, and
// gives them back the moment it closes, whether the window drew in between
// or not: a page motion or the folding of a page before a command reads the
// view's height, and keys typed faster than the draws (or a macro replayed)
// must meet the height that keys typed one by one meet.
#include <FL/Fl.H>

#include <vector>

#include "window_fixture.h"

namespace {

WindowEditor* asking = nullptr;
int height_asking = -1;

// Run by a timer inside the question: the view's height then, and a cancel.
void look(void*) {
  KovEdit* w = asking->win;
  if (!w->query || !w->query->active) return;
  height_asking = asking->view()->h();
  w->query->cancel();
}

TEST(QuestionBar, TheViewGivesTheBarItsRowsBeforeAnyDraw) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  WindowEditor ed;
  KovWidget* v = ed.view();
  Fl::flush();
  const int whole = v->h();
  asking = &ed;
  height_asking = -1;
  // A timer due at once runs at the question's first turn of the loop,
  // before that turn draws anything.
  Fl::add_timeout(0.0, look);
  std::vector<int> codes;
  ASSERT_TRUE(parse_keys("$E%", codes));  // query-replace asks on the bar
  for (int c : codes) v->key_to_command(c);
  Fl::remove_timeout(look);
  asking = nullptr;
  ASSERT_NE(height_asking, -1) << "no question asked";
  EXPECT_EQ(height_asking, whole - ed.win->query->h()) << "the bar's rows, while it asks";
  EXPECT_EQ(v->h(), whole) << "the rows given back, once it closed";
}

}  // namespace

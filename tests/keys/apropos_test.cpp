// apropos: the typed text narrows the list of command names; a name left
// alone opens its explanation.
#include <cstring>

#include "window_fixture.h"

namespace {

Fl_Window* explanation_window() {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->label() && strcmp(w->label(), "Key binding documentation") == 0 && w->shown()) return w;
  return nullptr;
}

TEST(Apropos, TypingNarrowsToAUniqueNameAndExplainsIt) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  WindowEditor ed;
  if (Fl_Window* w = explanation_window()) w->hide();
  ed.keys("^S^Cyank");   // two names hold "yank": the question stays open
  EXPECT_EQ(explanation_window(), nullptr);
  ed.keys("^S^Cyank-");
  ASSERT_FALSE(ed.asked.empty());
  EXPECT_EQ(ed.asked.back(), "Apropos");
  EXPECT_NE(explanation_window(), nullptr) << "typing did not narrow the list to yank-previous";
  if (Fl_Window* w = explanation_window()) w->hide();
  // Return on a list explains the first name listed.
  ed.keys("^S^Csame-file^M");
  EXPECT_NE(explanation_window(), nullptr);
  if (Fl_Window* w = explanation_window()) w->hide();
  EXPECT_EQ(ed.marked(), "|");
}

}  // namespace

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

// explain-key's window is as high as the explanation's page and 4 pixels,
// short or long, and the echo timer of shape_timeout ends the explanation's
// redraw flag.
TEST(ExplainKey, TheWindowFitsThePageAndTheEchoTimerRuns) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  WindowEditor ed;
  int keep_timeout = KovWidget::shape_timeout;
  KovWidget::shape_timeout = 50;
  KovWidget* v = ed.view();
  int heights[2] = {0, 0};
  const char* keys[2] = {"$E?^F", "$E?$E?"};   // a short help text, then explain-key's own
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(keys[i]);
    ed.keys(keys[i]);
    Fl_Window* w = explanation_window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->h(), KovWidget::explain_page_height() + 4);
    heights[i] = w->h();
    EXPECT_TRUE(v->explain_redraw);
    EXPECT_TRUE(Fl::has_timeout(KovWidget::explain_echo_timeout, v));
    for (int t = 0; t < 200 && v->explain_redraw; t++) Fl::wait(0.01);   // 2 s at most
    EXPECT_FALSE(v->explain_redraw);
    w->hide();
  }
  EXPECT_GT(heights[0], 24);
  KovWidget::shape_timeout = keep_timeout;
}

}  // namespace

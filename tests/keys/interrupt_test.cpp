// A repetition made huge by its numeric argument stops at ^G, and what it
// did until then is undone in one step.
#include <chrono>

#include "window_fixture.h"
#include "../x_keys.h"

#include <FL/x.H>
#include <X11/keysym.h>

namespace {

// ^G as the keyboard would send it, waiting in the window's event queue.
void queue_ctrl_g(Fl_Window* win) {
  queue_key_press(fl_xid(win), XK_g, ControlMask);
  XSync(fl_display, False);
}

class Interrupt : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  }
};

TEST_P(Interrupt, CtrlGStopsAHugeCountAndOneUndoTakesItBack) {
  WindowEditor ed;
  ed.load("ab|cd");
  ed.win->window->show();
  Fl::wait(0.05);
  queue_ctrl_g(ed.win->window);
  auto start = std::chrono::steady_clock::now();
  ed.keys(GetParam());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 10.0);
  EXPECT_LT(ed.view()->length(), 200000000) << "the count ran to its end";
  EXPECT_GT(ed.view()->length(), 4);
  EXPECT_EQ(ed.view()->last_message, "Interrupted");
  ed.keys("^_");
  EXPECT_EQ(ed.marked(), "ab|cd");
}

INSTANTIATE_TEST_SUITE_P(Counts, Interrupt,
                         ::testing::Values("$E2147483647x", "^U^U^U^U^U^U^U^U^U^U^U^U^U^U^U^U^Ux"));

}  // namespace

// Quitting with a modified buffer asks on the prompt line first; any answer
// but yes leaves the editor running with the edit in place. (The yes that
// ends the process is answered in the end-to-end scripts.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "window_fixture.h"

namespace {

const char* const QUIT_QUESTION = "Some editing buffers are modified, continue? [Y/n]";

// A quit that does not ask ends this process with status 0, which would pass
// for success: while the keys run, an exit is a failure.
bool keys_running = false;
void exit_is_a_failure() {
  if (!keys_running) return;
  fprintf(stderr, "FAILED: the editor quit without asking\n");
  _exit(1);
}

TEST(QuitQuestion, IsAskedAndAnythingButYesKeepsTheEdit) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  struct Case {
    const char* keys;
    const char* why;
  } cases[] = {
      {"x^X^Zn^M", "answered n"},
      {"x^X^Zno^M", "answered no"},
      {"x^X^Z^G", "cancelled"},
      {"x^X^Z^A^K^M", "an empty answer"},
  };
  static bool registered = atexit(exit_is_a_failure) == 0;
  ASSERT_TRUE(registered);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WindowEditor ed;
    ed.load("|abc\n");
    keys_running = true;
    bool parsed = ed.keys(c.keys);
    keys_running = false;
    ASSERT_TRUE(parsed);
    EXPECT_EQ(ed.asked, std::vector<std::string>{QUIT_QUESTION});
    EXPECT_EQ(ed.marked(), "x|abc\n");
    EXPECT_TRUE(ed.view()->modified);
    EXPECT_EQ(ed.open_question(), nullptr);
    // The editor goes on: the next key edits.
    ASSERT_TRUE(ed.keys("y"));
    EXPECT_EQ(ed.marked(), "xy|abc\n");
  }
}

}  // namespace

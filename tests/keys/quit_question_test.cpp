// Quitting with a modified buffer asks on the prompt line first; any answer
// but yes leaves the editor running with the edit in place. (The yes that
// ends the process is answered in the end-to-end scripts.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window_fixture.h"

namespace {

const char* const QUIT_QUESTION = "Some editing buffers are modified, continue? [Y/n]";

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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WindowEditor ed;
    ed.load("|abc\n");
    ASSERT_TRUE(ed.keys(c.keys));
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

// The two panes of a split window share the text and its style bytes: for
// the same lines they must show the same pixels, keywords, strings and
// comments in their colours, whether the mode was chosen before the split
// or after it, in either pane.
#include "widget_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/kov_edit.h"
#include "modes/kov_mode.h"
#include "../app/builtin_config.h"

// After gtest: X11's macros (None, Bool) clash with its names.
#include "window_pixels.h"

namespace {

const char* const c_text =
    "#include <stdio.h>\n"
    "/* a comment */\n"
    "int main(void) {\n"
    "  return printf(\"text\\n\");  // another\n"
    "}\n";

enum class When { ModeBeforeSplit, ModeAfterSplitFirstPane, ModeAfterSplitSecondPane };

class SplitLook : public ::testing::TestWithParam<When> {};

TEST_P(SplitLook, BothPanesDrawTheSameLinesAlike) {
  static bool parsed = false;
  if (!parsed) {
    ASSERT_EQ(parse_builtin_config(), "");
    parsed = true;
  }
  KovMode* c = KovEdit::name2mode("C");
  ASSERT_NE(c, nullptr);
  KovWidget::init_command_table();
  Fl_Double_Window win(420, 200, "split");
  KovWidget* v = new KovWidget(0, 0, 420, 100);
  if (GetParam() == When::ModeBeforeSplit) v->set_mode(c, false);
  put_text(*v, c_text);
  KovWidget* other = new KovWidget(0, 100, 420, 100, false, v);
  if (GetParam() == When::ModeAfterSplitFirstPane) v->set_mode(c, false);
  if (GetParam() == When::ModeAfterSplitSecondPane) other->set_mode(c, false);
  win.end();
  win.show();
  win.wait_for_expose();
  c->filter_buffer(v, v->text_start, v->style_start, v->text_end);
  v->set_point(v->text_start);
  other->set_point(other->text_start);
  v->redraw();
  other->redraw();
  settle();
  std::vector<unsigned> first = window_rows(&win, 0, 100);
  std::vector<unsigned> second = window_rows(&win, 100, 100);
  ASSERT_EQ(first.size(), second.size());
  ASSERT_FALSE(first.empty());
  size_t differ = 0;
  for (size_t i = 0; i < first.size(); i++) differ += first[i] != second[i];
  EXPECT_EQ(differ, 0u) << "pixels of the second pane unlike the first's";
  // And the text is coloured at all: more than the background and one colour.
  std::vector<unsigned> seen;
  for (unsigned p : first)
    if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
  EXPECT_GT(seen.size(), 3u);
  EXPECT_EQ(other->mode, c);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitLook,
                         ::testing::Values(When::ModeBeforeSplit, When::ModeAfterSplitFirstPane,
                                           When::ModeAfterSplitSecondPane));

}  // namespace

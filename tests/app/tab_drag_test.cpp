// Dragging a tab along its own tab bar: the tab lands where the button goes
// up. The X toolkit folds queued pointer moves together and may hand the
// release over before the last move, so the cases give the tab bar the
// events as it can receive them: a release whose place no move announced.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <ostream>
#include <string>
#include <vector>

#include "app/kov_edit.h"
#include "core/kov_widget.h"

namespace {

// One pointer event over the bar: at `percent` of the width of the tab
// named `tab` (as the bar is laid out at that moment), plus `dx` pixels.
struct Step {
  int event;  // FL_PUSH, FL_DRAG or FL_RELEASE
  const char* tab;
  int percent;
  int dx;
};

struct Case {
  const char* what;
  std::vector<Step> steps;
  const char* order;    // the tabs' names left to right afterwards
  const char* current;  // the current tab's name afterwards
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

const char* const names[] = {"first", "second", "third"};

class TabDrag : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    win = new KovEdit(60, 20, -1, -1, -1, nullptr);
    made[0] = win->current_tab;
    made[1] = win->add_tab(win->plus_btn, nullptr);
    made[2] = win->add_tab(win->plus_btn, nullptr);
    win->window->show();
    Fl::wait(0.01);
  }
  void TearDown() override {
    while (KovEdit::the_windows) KovEdit::the_windows->close(2, false);
    Fl::wait(0.01);
  }
  TabBtn* tab(const char* name) {
    for (int i = 0; i < 3; i++)
      if (name == std::string(names[i])) return made[i];
    return nullptr;
  }
  std::string name_of(Fl_Widget* t) {
    for (int i = 0; i < 3; i++)
      if (t == made[i]) return names[i];
    return t == win->plus_btn ? "+" : "?";
  }
  std::string order() {
    std::string s;
    for (int i = 0; i < win->tabs->children(); i++) {
      Fl_Widget* c = win->tabs->child(i);
      if (c == win->plus_btn) continue;
      if (!s.empty()) s += ' ';
      s += name_of(c);
    }
    return s;
  }
  void send(const Step& s) {
    TabBtn* t = tab(s.tab);
    ASSERT_NE(t, nullptr) << s.tab;
    Fl::e_x = t->x() + t->w() * s.percent / 100 + s.dx;
    Fl::e_y = win->tabs->y() + 8;
    Fl::e_x_root = win->window->x() + Fl::e_x;
    Fl::e_y_root = win->window->y() + Fl::e_y;
    Fl::e_state = s.event == FL_PUSH ? 0 : FL_BUTTON1;
    win->tabs->handle(s.event);
  }
  KovEdit* win = nullptr;
  TabBtn* made[3] = {};  // the tabs in the order they were made
};

TEST_P(TabDrag, TheTabLandsWhereTheButtonGoesUp) {
  const Case& c = GetParam();
  ASSERT_EQ(order(), "first second third");
  ASSERT_EQ(win->current_tab, tab("third"));
  for (const Step& s : c.steps) send(s);
  EXPECT_EQ(order(), c.order);
  EXPECT_EQ(name_of(win->current_tab), c.current);
  EXPECT_EQ(win->tab_count(), 3);
  EXPECT_EQ(KovEdit::the_windows->next, nullptr) << "the tab went to a window of its own";
}

const Case cases[] = {
    {"moves seen up to the drop place",
     {{FL_PUSH, "first", 10, 0}, {FL_DRAG, "second", 75, 0}, {FL_DRAG, "third", 10, 0},
      {FL_RELEASE, "third", 10, 0}},
     "second first third", "third"},
    {"the last move folded into the release",
     {{FL_PUSH, "first", 10, 0}, {FL_DRAG, "second", 75, 0}, {FL_RELEASE, "third", 10, 0}},
     "second first third", "third"},
    {"no move seen before a release far from the press",
     {{FL_PUSH, "first", 10, 0}, {FL_RELEASE, "third", 10, 0}}, "second first third", "third"},
    {"dragged to the left, the last move folded into the release",
     {{FL_PUSH, "third", 10, 0}, {FL_DRAG, "second", 75, 0}, {FL_RELEASE, "first", 10, 0}},
     "third first second", "third"},
    {"a release within 5 pixels of the press is a click",
     {{FL_PUSH, "first", 10, 0}, {FL_RELEASE, "first", 10, 5}}, "first second third", "first"},
    {"a move within 5 pixels, then the release there: a click",
     {{FL_PUSH, "first", 10, 0}, {FL_DRAG, "first", 10, 4}, {FL_RELEASE, "first", 10, 5}},
     "first second third", "first"},
    {"6 pixels make a drag: the release is no click",
     {{FL_PUSH, "first", 10, 0}, {FL_RELEASE, "first", 10, 6}}, "first second third", "third"},
};

INSTANTIATE_TEST_SUITE_P(Drops, TabDrag, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           std::string n;
                           for (const char* p = i.param.what; *p; p++)
                             if (isalnum(static_cast<unsigned char>(*p))) n += *p;
                           return n;
                         });

}  // namespace

// Escape is the prefix key of the editing and diff windows, whatever holds
// the keyboard focus: nothing (the manual closed, no window manager to give
// the focus back) or a widget that is no view. It never closes the window,
// as FLTK's windows do with a key that no widget took.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/x.H>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <tuple>

#include "../keys/editor_fixture.h"
#include "../x_keys.h"
#include "app/kov_diff.h"
#include "app/kov_edit.h"
#include "builtin_config.h"
#include "core/kov_widget.h"
#include "dialogs/query.h"
#include "modes/config_parser.h"
#include "modes/kov_mode.h"

namespace {

// HOME, the display and the command table: the environment that
// file_commands_test.cpp registers for this program.

// A question that a key asked: cancelled at once (the test fails on it).
std::string asked;
void cancel_questions(void*) {
  for (KovEdit* e = KovEdit::the_windows; e; e = e->next)
    if (e->query->active) {
      asked = e->query->label_box->label();
      e->query->cancel();
    }
  for (KovDiff* d = KovDiff::diff_windows; d; d = d->next)
    if (d->query->active) {
      asked = d->query->label_box->label();
      d->query->cancel();
    }
  Fl::repeat_timeout(0.01, cancel_questions);
}

// The key as the X server hands it to the window, then handled.
void press(Fl_Window* w, KeySym sym, unsigned state = 0) {
  asked.clear();
  Fl::add_timeout(0.01, cancel_questions);
  // A character typed with Shift on this keyboard is sent with it.
  KeyCode code = XKeysymToKeycode(fl_display, sym);
  if (code && XkbKeycodeToKeysym(fl_display, code, 0, 0) != sym) state |= ShiftMask;
  queue_key_press(fl_xid(w), sym, state);
  XSync(fl_display, False);
  for (int i = 0; i < 10; i++) Fl::wait(0.01);
  Fl::remove_timeout(cancel_questions);
}

void wait_shown(Fl_Window* w) {
  for (int i = 0; i < 300 && !(w->shown() && w->visible()); i++) Fl::wait(0.01);
  XSync(fl_display, False);
  for (int i = 0; i < 5; i++) Fl::wait(0.01);
}

bool diff_open(KovDiff* d) {
  for (KovDiff* w = KovDiff::diff_windows; w; w = w->next)
    if (w == d) return true;
  return false;
}

enum Holder { NOTHING, WIDGET };
using Focus = std::tuple<Holder, bool>;  // who holds the focus, the buffer modified

class EscapeKey : public ::testing::TestWithParam<Focus> {
 protected:
  void SetUp() override { ASSERT_EQ(parse_builtin_config(), ""); }
  void TearDown() override {
    while (KovEdit::the_windows) KovEdit::the_windows->close(2, false);
    while (KovDiff::diff_windows) KovDiff::diff_windows->close(2, false);
    for (int i = 0; i < 5; i++) Fl::wait(0.01);
    reset_config_state();
    KovMode::exit_on_syntax = true;
  }
  // Takes the focus from the views as the case says: nothing holds it, or
  // a widget of the window that is no view.
  static void leave_focus(Holder h, Fl_Window* w) {
    Fl_Widget* other = nullptr;
    if (h == WIDGET) {
      Fl_Group* keep = Fl_Group::current();
      Fl_Group::current(nullptr);
      other = new Fl_Button(0, 0, 10, 10);
      w->add(other);
      Fl_Group::current(keep);
    }
    Fl::focus(other);
    ASSERT_EQ(Fl::focus(), other);
  }
};

TEST_P(EscapeKey, IsThePrefixKeyOfAnEditingWindow) {
  auto [holder, modified] = GetParam();
  KovEdit* e = new KovEdit(60, 20, -1, -1, -1, nullptr);
  e->view->insert_string(reinterpret_cast<const unsigned char*>("first"), 5, nullptr);
  e->add_tab(e->plus_btn, nullptr);
  KovWidget* second = e->view;
  second->insert_string(reinterpret_cast<const unsigned char*>("second"), 6, nullptr);
  if (!modified) second->modify_buffer(false);
  e->window->show();
  wait_shown(e->window);

  leave_focus(holder, e->window);
  press(e->window, XK_Escape);
  EXPECT_EQ(asked, "") << "Escape asked to close the window";
  ASSERT_TRUE(KovEdit::is_open(e)) << "Escape closed the window";
  EXPECT_EQ(second->last_message, "Esc-") << "the dispatcher has the prefix";
  EXPECT_EQ(Fl::focus(), second) << "the view has the keys again";
  // The next key completes the sequence: Esc < is beginning-of-buffer.
  ASSERT_EQ(second->point, second->text_end);
  press(e->window, XK_less);
  EXPECT_EQ(second->point, second->text_start) << second->last_message;
  EXPECT_EQ(e->tab_count(), 2);

  // The close command still closes.
  e->view->modify_buffer(false);
  second->modify_buffer(false);
  press(e->window, XK_x, ControlMask);
  press(e->window, XK_c, ControlMask);
  EXPECT_EQ(e->tab_count(), 1) << "^X^C closed the tab";
}

TEST_P(EscapeKey, IsThePrefixKeyOfADiffWindow) {
  auto [holder, modified] = GetParam();
  std::string home = getenv("HOME");
  std::ofstream(home + "/left.txt") << "alpha\nbeta\n";
  std::ofstream(home + "/right.txt") << "alpha\ngamma\n";
  KovDiff* d = new KovDiff((home + "/left.txt").c_str(), (home + "/right.txt").c_str(), 60, 20);
  d->window->show();
  wait_shown(d->window);
  KovWidget* pane = d->focus_view;
  ASSERT_NE(pane, nullptr);
  if (modified) pane->key_to_command('x');
  leave_focus(holder, d->window);
  press(d->window, XK_Escape);
  EXPECT_EQ(asked, "") << "Escape asked to close the diff window";
  ASSERT_TRUE(diff_open(d)) << "Escape closed the diff window";
  EXPECT_EQ(pane->last_message, "Esc-");
  EXPECT_EQ(Fl::focus(), pane);
}

INSTANTIATE_TEST_SUITE_P(Focus, EscapeKey,
                         ::testing::Combine(::testing::Values(NOTHING, WIDGET), ::testing::Values(false, true)),
                         [](const ::testing::TestParamInfo<Focus>& i) {
                           return std::string(std::get<0>(i.param) == NOTHING ? "NoFocus" : "OtherWidgetFocus") +
                                  (std::get<1>(i.param) ? "Modified" : "Unmodified");
                         });

}  // namespace

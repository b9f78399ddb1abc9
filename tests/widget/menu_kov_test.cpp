// The in-text pop-up menu: its size in the widget, key steering, ordering.
#include <FL/Enumerations.H>

#include "dialogs/menu_kov.h"
#include "widget_fixture.h"

TEST(MenuKov, SizeFollowsTheWidgetsLines) {
  WidgetWindow ww(400, 400);
  KovWidget* v = ww.view;
  int lines = v->h() / v->line_height;
  MenuKov small;
  small.owner = v;
  for (const char* e : {"one", "two", "three"}) small.add(e);
  small.y = 40;
  small.setsize();
  // Three entries fit in full, so every entry is visible.
  EXPECT_EQ(small.visible, 3);
  MenuKov big;
  big.owner = v;
  for (int i = 0; i < 40; i++) big.add(("entry" + std::to_string(i)).c_str());
  big.y = 40;
  big.setsize();
  // Forty entries are capped at two fewer than the widget's whole lines (height divided by line
  // height).
  EXPECT_EQ(big.visible, std::min(40, lines - 2));
  EXPECT_GT(big.w, 6);
}

TEST(MenuKov, KeysMoveWrapAndChoose) {
  WidgetWindow ww(400, 300);
  MenuKov m;
  m.owner = ww.view;
  for (const char* e : {"a", "b", "c"}) m.add(e);
  m.setsize();
  // The variable is static so that the non-capturing lambda, which has to convert to a plain
  // callback, can record the choice.
  static int chosen;
  chosen = -1;
  m.callback = [](int s, MenuKov*) { chosen = s; };
  // keyboard returns 1 while the menu stays open and 0 once a key closes it, as Enter and key 7 do
  // here.
  EXPECT_EQ(m.keyboard(FL_Up), 1);
  EXPECT_EQ(m.selected, 2);  // up from the first wraps to the last
  EXPECT_EQ(m.keyboard(FL_Down), 1);
  EXPECT_EQ(m.selected, 0);
  // Shift+Tab reads Shift from the owner's event_state and steps back, wrapping from 0 to 2.
  ww.view->event_state = FL_SHIFT;
  EXPECT_EQ(m.keyboard(FL_Tab), 1);
  EXPECT_EQ(m.selected, 2);
  ww.view->event_state = 0;
  EXPECT_EQ(m.keyboard('x'), 1);  // other keys keep it open
  EXPECT_EQ(m.keyboard(FL_Enter), 0);
  EXPECT_EQ(chosen, 2);
  EXPECT_EQ(m.keyboard(7), 0);
}

TEST(MenuKov, FewerAccentsFirstThenByteOrder) {
  MenuKov m;
  for (const char* e : {"\xe9t\xe9", "zoo", "\xe9te", "abc"}) m.add(e);
  // Entries with fewer bytes above 0x7F sort first, and ties go by byte order.
  m.sort();
  EXPECT_STREQ(m.entries[0], "abc");
  EXPECT_STREQ(m.entries[1], "zoo");
  EXPECT_STREQ(m.entries[2], "\xe9te");
  EXPECT_STREQ(m.entries[3], "\xe9t\xe9");
  EXPECT_EQ(m.lengths[3], 3);
}

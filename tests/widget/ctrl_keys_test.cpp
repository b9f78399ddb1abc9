// Control keys as X delivers them (the key's symbol and the control character
// as its text) reach the dispatcher with the code of the key-code table: the
// whole path of a real key press, from the widget's handler on.
#include "widget_fixture.h"

#include "case_name.h"

#include <vector>

#include "core/key_codes.h"

namespace {

struct CtrlCase {
  const char* what;
  int keysym;
  char text;        // the one byte X gives the key
  unsigned state;
  bool us_keyboard;
  int code;
};

constexpr unsigned C = KEY_CTRL, SC = KEY_SHIFT | KEY_CTRL;

std::vector<CtrlCase> ctrl_cases() {
  static char names[3][26][16];
  std::vector<CtrlCase> cases;
  for (int i = 0; i < 26; i++) {
    snprintf(names[0][i], sizeof names[0][i], "Ctrl+%c", 'A' + i);
    cases.push_back({names[0][i], 'a' + i, static_cast<char>(i + 1), C, false, i + 1});
    snprintf(names[1][i], sizeof names[1][i], "Shift+Ctrl+%c", 'A' + i);
    // A Tab character drops Ctrl: Shift+Ctrl+I is a plain Tab.
    cases.push_back({names[1][i], 'A' + i, static_cast<char>(i + 1), SC, false, i == 8 ? 9 : 256 + i});
  }
  const CtrlCase fixed[] = {
      {"Ctrl+bracketleft", '[', 27, C, false, 27},
      {"Ctrl+backslash", '\\', 28, C, false, 28},
      {"Ctrl+bracketright", ']', 29, C, false, 29},
      {"Ctrl+underscore", '-', 31, SC, false, 31},
      // The digit row gives control characters (Ctrl+3 is Escape); on a US
      // layout the digit itself counts.
      {"Ctrl+0 us", '0', '0', C, true, 352},
      {"Ctrl+1 us", '1', '1', C, true, 353},
      {"Ctrl+2 us", '2', 0, C, true, 354},
      {"Ctrl+3 us", '3', 27, C, true, 355},
      {"Ctrl+4 us", '4', 28, C, true, 356},
      {"Ctrl+7 us", '7', 31, C, true, 359},
      {"Ctrl+8 us", '8', 127, C, true, 360},
      {"Ctrl+9 us", '9', '9', C, true, 361},
      {"Ctrl+3 elsewhere", '3', 27, C, false, 27},
      {"Ctrl+9 elsewhere", '9', '9', C, false, 361},
  };
  cases.insert(cases.end(), std::begin(fixed), std::end(fixed));
  return cases;
}

class CtrlKeys : public ::testing::TestWithParam<CtrlCase> {};

std::vector<int> seen;
void record(KovWidget*, int key) { seen.push_back(key); }

TEST_P(CtrlKeys, ReachTheDispatcherWithTheirCode) {
  const CtrlCase& c = GetParam();
  WidgetWindow ww;
  KovWidget* v = ww.view;
  // A map that hands every key to the test: the dispatcher looks the key up
  // in it as in the nested map after a prefix.
  static KovMap map[KEY_CODE_COUNT];
  for (KovMap& slot : map) slot = {&KovWidget::key_stroke, nullptr};
  v->keystroke_cb = record;
  v->pending_state = 27;
  v->cur_keymap = map;
  bool us = KovWidget::us_keyboard;
  KovWidget::us_keyboard = c.us_keyboard;
  static char text[2];
  text[0] = c.text;
  Fl::e_keysym = c.keysym;
  Fl::e_text = text;
  Fl::e_length = 1;
  Fl::e_state = c.state;
  seen.clear();
  v->handle(FL_KEYDOWN);
  KovWidget::us_keyboard = us;
  ASSERT_EQ(seen.size(), 1u) << c.what << " never reached the dispatcher";
  EXPECT_EQ(seen[0], c.code) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, CtrlKeys, ::testing::ValuesIn(ctrl_cases()), CaseName());

}  // namespace

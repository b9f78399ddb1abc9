#pragma once
// The editor's own key codes, 0 to 367, from a key's symbol, its character in
// the internal code and the modifier state. Pure: no FLTK state is read here,
// so the whole table can be tested without a display.
//
//   0-255    bytes of text (128-159 reused for the special keys below)
//   256-281  Shift+Ctrl+letter (263 Shift+BackSpace, 264 Shift+Ctrl+Tab,
//            268 Shift+Return)
//   288-351  Meta with the characters 32-95 (lower-case letters as capitals)
//   352-361  Ctrl+digit
//   362-367  never produced

// Modifier bits of the state, as FLTK reports them.
constexpr unsigned KEY_SHIFT = 0x10000;
constexpr unsigned KEY_CTRL = 0x40000;
constexpr unsigned KEY_META = 0x400000;
constexpr unsigned KEY_STATE_MASK = KEY_SHIFT | KEY_CTRL | KEY_META;

constexpr int KEY_CODE_COUNT = 368;

// Special key codes.
enum : int {
  KC_LEFT = 128, KC_RIGHT = 129, KC_UP = 130, KC_DOWN = 131,
  KC_PAGE_UP = 132, KC_PAGE_DOWN = 133, KC_HOME = 134, KC_END = 135, KC_INSERT = 136,
  KC_CTRL_LEFT = 137, KC_CTRL_RIGHT = 138, KC_CTRL_UP = 139, KC_CTRL_DOWN = 140,
  KC_SHIFT_TAB = 141, KC_CTRL_TAB = 142,
  KC_SHIFT_LEFT = 151, KC_SHIFT_RIGHT = 152, KC_SHIFT_UP = 153, KC_SHIFT_DOWN = 154,
  KC_CTRL_HOME = 155, KC_CTRL_END = 156, KC_SHIFT_HOME = 157, KC_SHIFT_END = 158,
  KC_SHIFT_SPACE = 159,
  KC_SHIFT_BACKSPACE = 263, KC_SHIFT_CTRL_TAB = 264, KC_SHIFT_RETURN = 268,
};

// The key code of a key, or -1 when the key has none (a modifier alone, a key
// without text and without a row of its own, a code above 367). `keysym` is
// the X key symbol, `ch` the first byte of the key's text in the internal code
// (-1 without text) and `state` the modifier bits (other bits are ignored).
int key_code(int keysym, int ch, unsigned state);

// The key-code table: every key symbol, text and modifier state the handler
// can see maps to the code the keymaps are indexed by.
#include <gtest/gtest.h>

#include "case_name.h"

#include "core/key_codes.h"

namespace {

constexpr unsigned S = KEY_SHIFT, C = KEY_CTRL, M = KEY_META;

// One row per key event, where keysym is the symbol the handler sees, ch is its text character (-1
// when the key gives none), state is the modifier bits, and code is the expected result, with -1
// meaning no code.
struct KeyCase {
  const char* what;
  int keysym;
  int ch;
  unsigned state;
  int code;
};

// The expected codes follow fixed ranges. Meta letters go from 321 for a and A to 346 for z, and
// grave and @ both give 320. Shift+Ctrl letters go from 256 for A to 281 for Z. Meta digits start
// at 304 and Ctrl digits at 352. Adding Shift or Ctrl to Meta drops the Meta code.
const KeyCase key_cases[] = {
  // Ctrl, Shift+Ctrl and Meta with letters
  {"Ctrl+A", 'a', 1, C, 1},
  {"Shift+Ctrl+A", 'A', 1, S | C, 256},
  {"Shift+Ctrl+Z", 'Z', 26, S | C, 281},
  {"Meta+a", 'a', 'a', M, 321},
  {"Meta+A", 'A', 'A', M, 321},
  {"Meta+z", 'z', 'z', M, 346},
  {"Meta+grave", '`', '`', M, 320},
  {"Meta+at", '@', '@', M, 320},
  {"Meta+Shift+a is no Meta code", 'A', 'A', M | S, 'A'},
  {"Meta+Ctrl+a is no Meta code", 'a', 1, M | C, 1},
  {"Meta+{ is above the Meta range", '{', '{', M, '{'},
  // digits
  {"Meta+0", '0', '0', M, 304},
  {"Meta+1", '1', '1', M, 305},
  {"Meta+9", '9', '9', M, 313},
  {"Ctrl+0", '0', '0', C, 352},
  {"Ctrl+9", '9', '9', C, 361},
  {"Shift+Ctrl+2", '2', '2', S | C, 354},
  {"Meta+Ctrl+5", '5', '5', M | C, 357},
  // Ctrl punctuation
  {"Ctrl+colon", ':', ':', C, 143},
  {"Ctrl+semicolon", ';', ';', C, 144},
  {"Ctrl+comma", ',', ',', C, 145},
  {"Ctrl+less", '<', '<', C, 145},
  {"Ctrl+equal", '=', '=', C, 146},
  {"Ctrl+greater", '>', '>', C, 147},
  {"Ctrl+plus", '+', '+', C, 148},
  {"Ctrl+minus", '-', '-', C, 149},
  {"Ctrl+bang", '!', '!', C, 150},
  {"Ctrl+slash has no code of its own", '/', '/', C, '/'},
  // Tab, Return, BackSpace, Escape, Delete
  {"Tab", 0xFF09, 9, 0, 9},
  {"Shift+Tab", 0xFF09, 9, S, 141},
  {"Ctrl+Tab", 0xFF09, 9, C, 142},
  {"Shift+Ctrl+Tab", 0xFF09, 9, S | C, 264},
  {"Meta+Tab", 0xFF09, 9, M, 9},
  {"Return", 0xFF0D, 13, 0, 13},
  {"Shift+Return", 0xFF0D, 13, S, 268},
  {"Ctrl+Return", 0xFF0D, 13, C, 13},
  {"BackSpace", 0xFF08, 8, 0, 8},
  {"Shift+BackSpace", 0xFF08, 8, S, 263},
  {"Escape with Meta", 0xFF1B, 27, M, 27},
  {"Delete", 0xFFFF, 127, S | C, 127},
  // arrows, page keys, Home, End, Insert
  {"Left", 0xFF51, -1, 0, 128},
  {"Shift+Left", 0xFF51, -1, S, 151},
  {"Ctrl+Left", 0xFF51, -1, C, 137},
  {"Shift+Ctrl+Left", 0xFF51, -1, S | C, 128},
  {"Meta+Left", 0xFF51, -1, M, 128},
  {"Ctrl+Down", 0xFF54, -1, C, 140},
  {"Shift+Up", 0xFF52, -1, S, 153},
  {"Page Up", 0xFF55, -1, 0, 132},
  {"Page Up with Shift+Ctrl", 0xFF55, -1, S | C, 132},
  {"Page Down with Meta", 0xFF56, -1, M, 133},
  {"Home", 0xFF50, -1, 0, 134},
  {"Ctrl+Home", 0xFF50, -1, C, 155},
  {"Shift+End", 0xFF57, -1, S, 158},
  {"Insert", 0xFF63, -1, C, 136},
  // space variants
  {"space", ' ', ' ', 0, 32},
  {"Ctrl+space", ' ', 0, C, 0},
  {"Shift+space", ' ', ' ', S, 159},
  {"Shift+Ctrl+space", ' ', ' ', S | C, 32},
  {"Meta+space", ' ', ' ', M, 288},
  // text keys and keys without a code
  {"e acute", 0xE9, 0xE9, 0, 0xE9},
  {"Shift+a", 'A', 'A', S, 'A'},
  {"F1 without text", 0xFFBE, -1, 0, -1},
  {"Ctrl+F5 without text", 0xFFC2, -1, C, -1},
  {"Shift alone", 0xFFE1, -1, S, -1},
  {"Control alone", 0xFFE3, -1, C, -1},
  {"Caps Lock alone", 0xFFE5, -1, 0, -1},
  {"Alt alone", 0xFFE9, -1, 0, -1},
  {"Alt and Num Lock bits are ignored", 'a', 1, C | 0x80000 | 0x100000, 1},
};

class KeyCodeTable : public ::testing::TestWithParam<KeyCase> {};

// Each row is checked alone, and its what text names the failing row.
TEST_P(KeyCodeTable, MapsKeyToCode) {
  const KeyCase& k = GetParam();
  EXPECT_EQ(key_code(k.keysym, k.ch, k.state), k.code) << k.what;
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyCodeTable, ::testing::ValuesIn(key_cases), CaseName());

TEST(KeyCodes, NeverAboveTheTable) {
  // The sweep covers seven modifier states and every byte from 0 to 255, plus -1 for a key with no
  // text.
  for (unsigned state : {0u, S, C, S | C, M, M | S, M | C})
    for (int ch = -1; ch < 256; ch++) {
      // For ch -1 the key passed is F1's symbol with no text, so the no-code path is swept as
      // well.
      int code = key_code(ch < 0 ? 0xFFBE : ch, ch, state);
      EXPECT_LT(code, KEY_CODE_COUNT);
      // The highest code in the table is 361 (Ctrl+9). No input in this sweep may land in the
      // slots from 362 up to KEY_CODE_COUNT.
      EXPECT_FALSE(code >= 362 && code < KEY_CODE_COUNT) << "state " << state << " ch " << ch;
    }
}

}  // namespace

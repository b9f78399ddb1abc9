/*
 * Maps a key to the editor's code in three steps. A modifier key pressed alone gives -1. A key
 * listed in special_keys takes the column for its exact modifier state. Any other key goes by its
 * character, and a result at or above KEY_CODE_COUNT gives -1.
 */
#include "core/key_codes.h"

namespace {

// Codes of the keys that have their own row, by modifier state.
struct SpecialKey {
  int keysym;
  int none, shift, ctrl, shift_ctrl, meta;
};

// Searched in order by keysym, so the first row with a matching keysym wins.
const SpecialKey special_keys[] = {
  // keysym   none  Shift  Ctrl  Shift+Ctrl  Meta
  {0xFF1B,     27,    27,   27,    27,        27},   // Escape
  {0xFF08,      8,   263,    8,   263,         8},   // BackSpace
  {0xFF09,      9,   141,  142,   264,         9},   // Tab
  {0xFF0D,     13,   268,   13,   268,        13},   // Return
  {0xFF51,    128,   151,  137,   128,       128},   // Left
  {0xFF53,    129,   152,  138,   129,       129},   // Right
  {0xFF52,    130,   153,  139,   130,       130},   // Up
  {0xFF54,    131,   154,  140,   131,       131},   // Down
  {0xFF55,    132,   132,  132,   132,       132},   // Page Up
  {0xFF56,    133,   133,  133,   133,       133},   // Page Down
  {0xFF50,    134,   157,  155,   134,       134},   // Home
  {0xFF57,    135,   158,  156,   135,       135},   // End
  {0xFF63,    136,   136,  136,   136,       136},   // Insert
  {0xFFFF,    127,   127,  127,   127,       127},   // Delete
  {0x0020,     32,   159,    0,    32,       288},   // space
};

// The state must already be masked to Shift, Ctrl and Meta. Any combination not listed here falls
// back to the plain column.
int column_for(const SpecialKey& k, unsigned state) {
  switch (state) {
    case 0: return k.none;
    case KEY_SHIFT: return k.shift;
    case KEY_CTRL: return k.ctrl;
    case KEY_SHIFT | KEY_CTRL: return k.shift_ctrl;
    case KEY_META: return k.meta;
    default: return k.none;  // Meta with Shift or Ctrl is not a Meta code
  }
}

int ctrl_punctuation(int ch) {
  switch (ch) {
    case ':': return 143;
    case ';': return 144;
    case ',': case '<': return 145;
    case '=': return 146;
    case '.': case '>': return 147;
    case '+': return 148;
    case '-': return 149;
    case '!': return 150;
    default: return -1;
  }
}

// Ctrl punctuation and Ctrl+digit are checked for any state that includes Ctrl, before the
// exact-state switch. For example, Ctrl+'5' gives 352 + 5 = 357.
int by_character(int ch, unsigned state) {
  if (ch < 0) return -1;
  if (state & KEY_CTRL) {
    int c = ctrl_punctuation(ch);
    if (c >= 0) return c;
    if (ch >= '0' && ch <= '9') return 352 + ch - '0';
  }
  switch (state) {
    case KEY_SHIFT | KEY_CTRL:
      // Control characters 1 to 26 map to 256 to 281; for example, 1 gives 256.
      return ch >= 1 && ch <= 26 ? ch + 255 : ch;
    case KEY_SHIFT:
      if (ch == 13) return 268;
      if (ch == 8) return 263;
      return ch;
    case KEY_META:
      // A lower-case letter is folded to its capital: 'a' (97) gives 65 + 256 = 321.
      if (ch >= 96 && ch <= 122) return (ch & ~0x20) + 256;
      if (ch >= 32 && ch <= 95) return ch + 256;
      return ch;
    default:
      return ch;
  }
}

}  // namespace

int key_code(int keysym, int ch, unsigned state) {
  state &= KEY_STATE_MASK;
  // These keysym ranges are the X Shift, Control, Caps Lock, Meta and Alt keys.
  if ((keysym >= 0xFFE1 && keysym <= 0xFFE5) || (keysym >= 0xFFE7 && keysym <= 0xFFEA))
    return -1;  // a modifier key alone
  for (const SpecialKey& k : special_keys)
    if (k.keysym == keysym) return column_for(k, state);
  int code = by_character(ch, state);
  return code >= KEY_CODE_COUNT ? -1 : code;
}

#pragma once
// The shapes shared by the command table, keymaps, the dispatcher and macros.
// A command is a member function of KovWidget; its argument is either a key
// code (a value up to KEY_ARG_LIMIT) or a pointer to a NUL-terminated string.
#include <cstdint>

class KovWidget;

using KovCmd = bool (KovWidget::*)(int numarg, void* arg);

constexpr int KEY_CODES = 368;        // slots of a keymap, one per key code
constexpr uintptr_t KEY_ARG_LIMIT = 368;  // arguments above this are strings

// True when a command argument points at text rather than holding a key code.
inline bool is_string_arg(const void* arg) {
  return reinterpret_cast<uintptr_t>(arg) > KEY_ARG_LIMIT;
}
inline void* key_arg(int key) { return reinterpret_cast<void*>(static_cast<uintptr_t>(key)); }
inline int arg_key(const void* arg) { return static_cast<int>(reinterpret_cast<uintptr_t>(arg)); }

// One keymap slot. A keymap is KEY_CODES slots indexed by key code.
struct KovMap {
  KovCmd cmd = nullptr;   // null: no command
  void* arg = nullptr;    // null, an owned string, or (prefix slot) the owned nested keymap
};

// One row of the command table.
struct KeyCommand {
  const char* name;       // "forward-char"; null ends the table
  KovCmd cmd;             // null for the rows that only document a key
  const char* help;       // HTML fragment for the manual, or null
};

// One step of a macro or user command, and the repeat record.
struct CommandStep {
  KovCmd cmd = nullptr;   // null: no step (end mark)
  int count = 0;          // numeric argument to pass
  void* arg = nullptr;    // key code or owned string
  unsigned char typing = 0;  // how a recorded self-insert put its character (0 inserted,
                             // 1 replace mode, 2 word-replace submode): only inserted ones merge
  unsigned char answer = 0;  // the string as a question's answer (ANSWER_*), or 0: a bound argument
};

// How a step's string came from a question. A typed answer runs as typed,
// never normalised as a bound argument is (a pattern may start with a
// blank); a pattern typed into an incremental search searched as it was
// typed, from where the search began and in its own direction, where one
// accepted as offered searches again (past the match the point is on).
// An incremental search whose keys searched on from a match (Ctrl+N) keeps
// every search it made, and runs them all again (ANSWER_MOVES).
enum : unsigned char { ANSWER_TYPED = 1, ANSWER_SEARCHED = 2, ANSWER_MOVES = 3 };

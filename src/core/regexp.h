#pragma once
// The regular-expression engine of search, query-replace, mode choice and
// alias tables: a line-editor dialect compiled into one static byte program.
// Programs without back references are matched by automata in time linear in
// the text; the others by backtracking with a step budget. One expression is
// compiled at a time. Matching never writes into the text.
//
// Syntax: ^ (first: anchor), $ (last: end), ., *, [set], [^set], a-z ranges,
// \( \) groups (at most 9), \1-\9 back references, \c a literal c.
// "^" matches only at a line start (the text start or after a newline), "$"
// only at a line end, wherever a search starts.

// Compiles re; null, or the error message. An empty or null re keeps the
// previous program. After an error the program is empty. Compiled for a
// UTF-8 text (utf8), ".", a set and each character of re take one whole
// character of the text (see char_bounds.h), ranges comparing code points;
// otherwise each takes one byte.
const char* my_re_comp(const char* re, bool utf8 = false);
// End of the first match in the NUL-terminated s, or null; start gets its start.
char* my_re_exec(char* s, char*& start);
// End of a match of the compiled program anchored at s, or null.
char* advance(char* s, const char* program);
const char* re_program();                     // the compiled program
int re_groups();                              // groups of the compiled expression
// Bounds of group n (0-8) in the last match; false when it did not match.
bool re_group(int n, char*& start, char*& end);

// Compiles re and the replacement repl ('&' the match, \1-\9 groups, \c
// literal); null or the error message.
const char* _compsub(const char* re, const char* repl, bool utf8 = false);
// The replacement expanded for the last match [start, end), in static
// storage of 256 bytes; the length goes to *len when given. Null when the
// expansion does not fit (re_failure then says RE_REPL_TOO_LONG): it is
// never cut.
char* _dosub(char* start, char* end, int* len = nullptr);

// The style byte that makes a newline a soft break: it reads as a blank.
constexpr unsigned char RE_SOFT_BREAK = 2;

// A text searched with the compiled program. Lines end at newlines, except
// soft breaks (when styles are given), which match as blanks.
struct ReText {
  const unsigned char* begin;                  // first byte; a line starts here
  const unsigned char* end;                    // past the last byte; a line ends here
  const unsigned char* style = nullptr;        // style byte of each text byte, or null
  bool (*interrupted)(void* data) = nullptr;   // asked now and then during long searches
  void* data = nullptr;
  // For a search resumed inside a text being rewritten, where the byte
  // before `from` is no longer the one stored: 1 or 0 says whether `from`
  // starts a line; -1 reads it from the text.
  int from_starts_line = -1;
};

// The leftmost match starting at or after `from` and ending at or before
// `limit`: true with its bounds (and the groups for re_group and _dosub).
// False when there is none, or when the search gave up (re_failure says why).
bool re_search(const ReText& text, const unsigned char* from, const unsigned char* limit,
               const unsigned char*& start, const unsigned char*& end);
// Why the last match or search gave up, or null: RE_TOO_COSTLY, RE_INTERRUPTED
// or (after _dosub) RE_REPL_TOO_LONG.
const char* re_failure();
extern const char* const RE_TOO_COSTLY;       // a back reference asked too many steps
extern const char* const RE_INTERRUPTED;      // the user stopped the search
extern const char* const RE_REPL_TOO_LONG;    // a replacement or its expansion passes 255/256 bytes

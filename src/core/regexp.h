#pragma once
// The regular-expression engine of search, query-replace, mode choice and
// alias tables: a line-editor dialect compiled into one static byte program
// and matched by backtracking. One expression is compiled at a time.
//
// Syntax: ^ (first: anchor), $ (last: end), ., *, [set], [^set], a-z ranges,
// \( \) groups (at most 9), \1-\9 back references, \c a literal c.

// Compiles re; null, or the error message. An empty or null re keeps the
// previous program. After an error the program is empty.
const char* my_re_comp(const char* re);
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
const char* _compsub(const char* re, const char* repl);
// The replacement expanded for the last match [start, end), cut to 256 bytes;
// static storage. The length goes to *len when given.
char* _dosub(char* start, char* end, int* len = nullptr);

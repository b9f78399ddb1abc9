#pragma once
// The patterns of query-replace, kept across sessions by the state file.
constexpr int PATTERN_SIZE = 256;
extern char find_pattern[PATTERN_SIZE];  // the pattern, or the combined answer once done
extern char repl_pattern[PATTERN_SIZE];  // the replacement as typed

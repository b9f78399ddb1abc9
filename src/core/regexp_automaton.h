#pragma once
// Inside the regular-expression engine: the subject a match reads, and the
// automata that match programs without back references in linear time.
#include <cstdint>

#include "core/regexp.h"

namespace re_engine {

// The bytes a match reads. Lines end at hard newlines; a newline whose style
// byte is a soft break reads as the blank it stands for.
struct Subject {
  const unsigned char* begin;
  const unsigned char* end;
  const unsigned char* style;   // style byte of each text byte, or null
  bool (*interrupted)(void*);   // polled during long searches, or null
  void* data;
  const unsigned char* told_at = nullptr;   // a position whose line start is given, not read
  bool told_line_start = false;

  bool soft(const unsigned char* p) const { return style && style[p - begin] == RE_SOFT_BREAK; }
  bool hard_newline(const unsigned char* p) const { return *p == '\n' && !soft(p); }
  unsigned char byte(const unsigned char* p) const { return *p == '\n' && soft(p) ? ' ' : *p; }
  bool line_end(const unsigned char* p) const { return p >= end || hard_newline(p); }
  bool line_start(const unsigned char* p) const {
    if (p == told_at) return told_line_start;
    return p <= begin || hard_newline(p - 1);
  }
  // The end of the line holding p (its hard newline, or the text end).
  const unsigned char* end_of_line(const unsigned char* p) const;
};

// Slots of a match: its start and end, then the start and end of each group.
constexpr int GROUP_SLOTS = 2 + 2 * 9;

// Prepares the automata for a freshly compiled program; false when the
// program needs backtracking (it has back references).
bool automaton_prepare(const unsigned char* program, bool anchored, int groups);

enum SearchResult { NO_MATCH = 0, MATCHED = 1, INTERRUPTED = -1 };

// The leftmost match that starts at or after `from` and ends at or before
// `limit` (from, limit within [s.begin, s.end]); its bounds go to slots.
SearchResult automaton_search(const Subject& s, const unsigned char* from, const unsigned char* limit,
                              const unsigned char** slots);

}  // namespace re_engine

#pragma once
// Mode choice for a file: the magic test and the order of trial scores.
#include <vector>

#include "modes/kov_mode.h"

// Matches of a mode's magic in [text, end): one per line of its range and
// positive alternative; 0 when a negative ("!") alternative matches a line;
// -1 for a malformed magic. `ranged`: the magic begins with a line range.
int re_search(const char* magic, const char* text, const char* end, bool& ranged);
// Candidates by trial score (lower first) when the scores differ by 4 points
// or more, else by priority.
int score_comp(const KovMode* a, const KovMode* b);
// Candidates in that order, the best first, with a strict weak ordering:
// scores within 4 points of the best go by priority, the others by score
// and then priority. Equal candidates keep their order.
void sort_by_trial_score(std::vector<KovMode*>& cand);

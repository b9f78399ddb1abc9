// Case changes of a word: capitalise-word, lower-case-word, upper-case-word.
// Letters are A-Z, a-z and the Latin-1 letters; the multiplication and
// division signs (0xD7, 0xF7) sit among those but are not letters.
#include <string>

#include "core/kov_widget.h"

static bool is_upper(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }
static bool is_lower(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7); }

static unsigned char to_upper(unsigned char c) { return is_lower(c) ? c - 32 : c; }
static unsigned char to_lower(unsigned char c) { return is_upper(c) ? c + 32 : c; }

bool KovWidget::capitalise_word(int, void*) {
  if (edit_refused() || point >= text_end || is_delimiter(*point)) return false;
  unsigned char* start = point;
  while (start > text_start && !is_delimiter(start[-1])) start--;
  unsigned char c = *start;
  if (!is_upper(c) && !is_lower(c)) return false;
  unsigned char toggled = is_upper(c) ? to_lower(c) : to_upper(c);
  // Deleted and inserted again rather than overwritten: single-line inputs
  // have no overwriting primitive.
  int64_t back = offset(point);
  unsigned char style = style_start[start - text_start];
  open_undo_group();
  set_point(start);
  delete_char(1);
  insert_string(&toggled, 1, &style);
  set_point(text_start + back);
  return true;
}

bool KovWidget::case_word(bool upper) {
  if (edit_refused()) return false;
  unsigned char* start = point;
  while (start < text_end && is_delimiter(*start)) start++;
  unsigned char* end = start;
  while (end < text_end && !is_delimiter(*end)) end++;
  std::string word(reinterpret_cast<char*>(start), end - start);
  bool changed = false;
  for (char& ch : word) {
    unsigned char c = static_cast<unsigned char>(ch);
    unsigned char d = upper ? to_upper(c) : to_lower(c);
    changed |= d != c;
    ch = static_cast<char>(d);
  }
  if (!changed) {
    set_point(end);
    return true;
  }
  // The word's style bytes go back with it.
  std::string styles(reinterpret_cast<char*>(style_start + (start - text_start)), end - start);
  open_undo_group();
  set_point(start);
  int n = static_cast<int>(word.size());
  delete_char(n);
  insert_string(reinterpret_cast<const unsigned char*>(word.data()), n,
                reinterpret_cast<const unsigned char*>(styles.data()));
  return true;
}

bool KovWidget::lower_case_word(int, void*) { return case_word(false); }

bool KovWidget::upper_case_word(int, void*) { return case_word(true); }

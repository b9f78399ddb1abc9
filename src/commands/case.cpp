// Case changes of a word: capitalise-word, lower-case-word, upper-case-word.
// In a UTF-8 buffer a letter kept as raw UTF-8 is changed as a whole, by
// Unicode's case rules; in an ISO-8859-1 buffer the letters are A-Z, a-z and
// the Latin-1 letters (the multiplication and division signs, 0xD7 and 0xF7,
// sit among those but are not letters).
#include <algorithm>
#include <string>

#include "core/char_bounds.h"
#include "core/char_code.h"
#include "core/kov_widget.h"

bool KovWidget::capitalise_word(int, void*) {
  if (edit_refused() || point >= text_end || is_delimiter(*point)) return false;
  unsigned char* start = point;
  while (start > text_start && !is_delimiter(start[-1])) start--;
  unsigned char* word_end = point;
  while (word_end < text_end && !is_delimiter(*word_end)) word_end++;
  int first = char_len(start, word_end, utf8_charset);
  std::string toggled;
  if (!change_case(start, start + first, text_end, utf8_charset, CaseChange::TOGGLE_FIRST, toggled)) return false;
  // Deleted and inserted again rather than overwritten: single-line inputs
  // have no overwriting primitive, and the letter may change its length.
  // A point past the letter keeps its distance to the text's end: a code
  // after the letter may have become longer to keep it apart.
  bool past = point > start;
  int64_t back = past ? length() - offset(point) : offset(point);
  std::string styles(toggled.size(), static_cast<char>(style_start[start - text_start]));
  open_undo_group();
  {
    LettersHeld held(this);
    set_point(start);
    delete_char(first);
    insert_string(reinterpret_cast<const unsigned char*>(toggled.data()), static_cast<int>(toggled.size()),
                  reinterpret_cast<const unsigned char*>(styles.data()));
  }
  set_point(text_start + (past ? length() - back : back));
  return true;
}

bool KovWidget::case_word(bool upper) {
  if (edit_refused()) return false;
  unsigned char* start = point;
  while (start < text_end && is_delimiter(*start)) start++;
  unsigned char* end = start;
  while (end < text_end && !is_delimiter(*end)) end++;
  std::string word;
  if (!change_case(start, end, text_end, utf8_charset, upper ? CaseChange::UPPER : CaseChange::LOWER, word)) {
    set_point(end);
    return true;
  }
  // The word's style bytes go back with it; a word whose length changed
  // takes the style of its first byte throughout.
  std::string styles(reinterpret_cast<char*>(style_start + (start - text_start)), end - start);
  if (styles.size() != word.size()) styles.assign(word.size(), styles[0]);
  open_undo_group();
  LettersHeld held(this);
  set_point(start);
  delete_char(static_cast<int>(end - start));
  insert_string(reinterpret_cast<const unsigned char*>(word.data()), static_cast<int>(word.size()),
                reinterpret_cast<const unsigned char*>(styles.data()));
  return true;
}

bool KovWidget::lower_case_word(int, void*) { return case_word(false); }

bool KovWidget::upper_case_word(int, void*) { return case_word(true); }

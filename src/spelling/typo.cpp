// Spelling while typing: the words touching an edit are looked up again,
// a word with a single correct accentuation takes it, and a French
// elision gets its apostrophe.
#include <cstring>

#include "core/char_bounds.h"
#include "core/char_code.h"
#include "core/kov_widget.h"
#include "modes/kov_mode.h"
#include "spelling/alias.h"

extern Alias* _f;
extern Alias* _l;

static bool word_char(unsigned char c) { return spell_letter(c) || c == '-'; }

static bool elision_vowel(unsigned char c) {
  c = lowered(c);
  return strchr("aehiouy", c) != nullptr || c == 0xE9 || c == 0xEA;
}

bool KovWidget::elision(unsigned char* start, int len) {
  if (spell_language() != 0) return false;  // the rule is French
  int head;
  unsigned char c = static_cast<unsigned char>(lowered(start[0]));
  if (len >= 2 && strchr("cdjlmnst", c) && c && elision_vowel(start[1])) head = 1;
  else if (len >= 3 && c == 'q' && start[1] == 'u' && elision_vowel(start[2])) head = 2;
  else return false;
  int rest = len - head;
  if (rest < 1 || rest > 250) return false;
  unsigned char buf[256];
  memcpy(buf, start + head, rest);
  buf[rest] = 0;
  Alias *first, *second;
  int first_count, second_count;
  if (!first_dictionaries(first, first_count, second, second_count)) return false;
  CheckRecord record[2];
  CheckRecord* out = record;
  check_word_spelling(buf, first, first_count, second, second_count, out);
  if (out != record) {
    if (record[0].result == 0) return false;
    if (record[0].result >= 20) {
      memcpy(buf, reinterpret_cast<char*>(record[0].result), rest);
      if (record[0].capitalised) buf[0] = raised(buf[0]);
    }
  }
  unsigned char with[260];
  memcpy(with, start, head);
  with[head] = '\'';
  memcpy(with + head + 1, buf, rest);
  replace_word(start, len, with, len + 1);
  return true;
}

void KovWidget::correct_typo(int separator, bool no_correction, bool keep_letters) {
  if (!spell_on || monoline) return;
  Alias *first, *second;
  int first_count, second_count;
  if (!first_dictionaries(first, first_count, second, second_count)) return;
  // The word before the cursor (before the separator just typed), whole,
  // and the word that starts at the cursor after a separator.
  // In a UTF-8 text a word is made of whole characters: a letter of
  // another script (a raw UTF-8 sequence) belongs to the word around it,
  // which no dictionary here holds; such a word is never rewritten.
  bool whole = chars_utf8();
  auto word_len = [&](const unsigned char* p) { return *p == '-' ? 1 : spell_letter_len(p, text_end, whole); };
  auto raw_before = [&](const unsigned char* p) {
    return whole ? static_cast<int>(p - char_before(text_start, p, text_end, true)) : 1;
  };
  int64_t spans[2][2];
  bool foreign[2] = {false, false};
  int n = 0;
  unsigned char* end = point - (separator && point > text_start ? 1 : 0);
  unsigned char* s = end;
  for (int k; s > text_start && ((k = raw_before(s)) > 1 || word_char(s[-1]));) {
    foreign[n] = foreign[n] || k > 1;
    s -= k;
  }
  unsigned char* e = end;
  if (!separator)
    for (int k; e < text_end && (k = word_len(e)) > 0;) {
      foreign[n] = foreign[n] || k > 1;
      e += k;
    }
  if (e > s) {
    spans[n][0] = offset(s);
    spans[n++][1] = offset(e);
  }
  if (separator && point < text_end && word_len(point) > 0) {
    unsigned char* f = point;
    for (int k; f < text_end && (k = word_len(f)) > 0;) {
      foreign[n] = foreign[n] || k > 1;
      f += k;
    }
    spans[n][0] = offset(point);
    spans[n++][1] = offset(f);
  }
  // Later words first: an edit to one leaves the other's offsets valid.
  for (int i = n - 1; i >= 0; i--) {
    unsigned char* at = text_start + spans[i][0];
    int len = static_cast<int>(spans[i][1] - spans[i][0]);
    clear_underlines(at, at + len);
    if (len < 2 || len > 255 || foreign[i]) continue;
    unsigned char buf[256];
    memcpy(buf, at, len);
    buf[len] = 0;
    CheckRecord record[2];
    CheckRecord* out = record;
    check_word_spelling(buf, first, first_count, second, second_count, out);
    if (out == record) continue;
    const CheckRecord& r = record[0];
    unsigned char kind = 0;
    if (keep_letters && r.result >= 2) {
      // After a deletion the letters left are the user's: marked, not rewritten.
      kind = underline_kind(r.result);
    } else if (r.result >= 20) {
      if (no_correction) continue;
      unsigned char fixed[256];
      memcpy(fixed, reinterpret_cast<char*>(r.result), len);
      if (r.capitalised) fixed[0] = raised(fixed[0]);
      if (memcmp(fixed, at, len) == 0) continue;
      int64_t where = offset(at);
      replace_word(at, len, fixed, len);
      if (!separator) save_typo_word(where, buf, fixed, len);
      continue;
    } else if (r.result >= 2 && strict_accent_check) {
      // Vowels on which every correct form agrees take that form's letter.
      unsigned char fixed[256];
      memcpy(fixed, at, len);
      for (int k = 0; k < len && _f && _l; k++) {
        if (!strchr("aeiou", fixed[k]) || !fixed[k]) continue;
        unsigned char v = static_cast<unsigned char>(_f->word[k]);
        bool all = true;
        for (Alias* a = _f; a < _l && all; a++) all = static_cast<unsigned char>(a->word[k]) == v;
        if (all) fixed[k] = v;
      }
      if (memcmp(fixed, at, len) != 0) {
        replace_word(at, len, fixed, len);
        at = text_start + spans[i][0];
      }
      kind = 2;
    } else {
      kind = r.result == 1 ? 4 : 1;
      // A word the other language knows as it is stays as it is.
      if (separator && r.result != 1 && elision(at, len)) continue;
    }
    unsigned char* st = style_start + (at - text_start);
    for (int k = 0; k < len; k++) st[k] |= static_cast<unsigned char>(kind << 5);
  }
  redraw_view();
}

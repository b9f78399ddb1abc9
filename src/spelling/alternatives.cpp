// fix-spelling: the dictionary words that differ from the word at the
// cursor by accents, or by one elementary edit.
#include <algorithm>
#include <cstring>

#include "core/kov_widget.h"
#include "dialogs/menu_kov.h"
#include "modes/kov_mode.h"
#include "spelling/alias.h"

// Caps the candidate list; found holds one slot more than this, so a full list still fits.
static constexpr int MAX_SPELLINGS = 128;

// Appends entry unless the list already holds it.
static int add_candidate(Alias* entry, int length, int flag, Alias**& out, Alias** start) {
  // The same entry can be reached through both cases of the first letter or through several edits;
  // a linear scan keeps it in the list once.
  for (Alias** p = start; p < out; p++)
    if (*p == entry) return 0;
  if (out - start >= MAX_SPELLINGS) return 0;
  // These fields live in the shared table entry and are written only when the entry is added: the
  // length of the form that matched, and whether its first letter's case was flipped.
  entry->length = static_cast<uint16_t>(length);
  entry->flag = static_cast<uint8_t>(flag);
  *out++ = entry;
  return 1;
}

// Searches the personal dictionary, then the given table, each with the first byte as typed and
// with bit 0x20 flipped ('h' 0x68 becomes 'H' 0x48). It returns how many entries were added.
int KovWidget::dict_search(unsigned char* word, int length, Alias**& out, Alias** start, Alias*& table,
                           int& count) {
  char* w = reinterpret_cast<char*>(word);
  int added = 0;
  KovMode* m = dict_mode();
  Alias* user = m ? m->dict[KovMode::DICT_USER] : nullptr;
  int user_count = m ? m->dict_count[KovMode::DICT_USER] : 0;
  unsigned char first = word[0];
  for (int flag = 0; flag < 2; flag++) {
    word[0] = flag ? static_cast<unsigned char>(first ^ 0x20) : first;
    if (Alias* a = exbsearch(w, length, user, user_count)) added += add_candidate(a, length, flag, out, start);
  }
  for (int flag = 0; flag < 2; flag++) {
    word[0] = flag ? static_cast<unsigned char>(first ^ 0x20) : first;
    Alias* a = exbsearch(w, length, table, count);
    if (!a) continue;
    // The whole run of entries equal modulo accents.
    Alias* f = a;
    while (f > table && exbsearch(w, length, f - 1, 1)) f--;
    for (; f < table + count && exbsearch(w, length, f, 1); f++)
      added += add_candidate(f, length, flag, out, start);
  }
  // The caller reuses buf for the next edit, so the first byte must be given back.
  word[0] = first;
  return added;
}

bool KovWidget::one_to_replace(unsigned char*& position, int& length, Alias* entry) {
  if (!undo_off) open_undo_group();
  unsigned char with[256];
  int n = entry->length;
  memcpy(with, entry->word, n);
  // Writes the match in the case it was found with.
  if (entry->flag) with[0] ^= 0x20;
  set_point(position);
  replace_word(position, length, with, n);
  set_point(position + n);
  length = n;
  return true;
}

bool KovWidget::alternate_spelling(char* word, Alias* table, int count) {
  unsigned char* at = reinterpret_cast<unsigned char*>(word);
  int len = 0;
  while (at + len < text_end && !is_delimiter(at[len])) len++;
  // At most 250 bytes, so buf can hold one inserted letter plus the terminating zero.
  if (len < 2 || len > 250) return false;
  unsigned char buf[256];
  memcpy(buf, at, len);
  buf[len] = 0;
  Alias* found[MAX_SPELLINGS + 1];
  Alias** out = found;
  dict_search(buf, len, out, found, table, count);
  // Exactly one entry, in its own case and byte for byte equal to the text, means the word is
  // already right.
  if (out - found == 1 && found[0]->flag == 0 && memcmp(found[0]->word, at, len) == 0) {
    message("Correct spelling.");
    clear_underlines(at, at + len);
    redraw_view();
    return true;
  }
  // With accented_variants_only set, any accent-blind match ends the search. Otherwise every edit
  // below is also tried.
  if (!(accented_variants_only && out > found)) {
    // Each variant one elementary edit away, in a fixed order.
    auto search = [&](int n) {
      buf[n] = 0;
      dict_search(buf, n, out, found, table, count);
      memcpy(buf, at, len);
      buf[len] = 0;
      return out - found < MAX_SPELLINGS;
    };
    bool room = true;
    // Adjacent transpositions; for "teh" these are "eth" and "the".
    for (int i = 0; room && i + 1 < len; i++)
      if (buf[i] != buf[i + 1]) {
        std::swap(buf[i], buf[i + 1]);
        room = search(len);
      }
    for (int i = 0; room && len > 2 && i + 2 < len; i++)
      if (buf[i] != buf[i + 2]) {
        std::swap(buf[i], buf[i + 2]);
        room = search(len);
      }
    // Every position takes each of 'a' to 'z' in turn, which is 26 searches per byte.
    for (int i = 0; room && i < len; i++)
      for (unsigned char c = 'a'; room && c <= 'z'; c++) {
        buf[i] = c;
        room = search(len);
      }
    for (int i = 0; room && i < len; i++) {
      // Moves the tail together with its zero byte one place left, deleting byte i.
      memmove(buf + i, buf + i + 1, len - i);
      room = search(len - 1);
    }
    for (int i = 0; room && i <= len; i++)
      for (unsigned char c = 'a'; room && c <= 'z'; c++) {
        // Re-copies the original tail from the text one place right, then puts the new letter at
        // i, for i from 0 to len.
        memmove(buf + i + 1, at + i, len - i);
        buf[i] = c;
        room = search(len + 1);
      }
    if (!room) {
      message("More than %d spellings", MAX_SPELLINGS);
      return false;
    }
  }
  if (out == found) {
    message("No spelling found.");
    return false;
  }
  if (out - found == 1) return one_to_replace(at, len, found[0]);
  // A menu is already open, so nothing is done.
  if (menu) return false;  // one menu at a time
  MenuKov* m = new MenuKov;
  for (Alias** a = found; a < out; a++) {
    char text[256];
    int n = std::min<int>((*a)->length, 255);
    memcpy(text, (*a)->word, n);
    text[n] = 0;
    if ((*a)->flag) text[0] ^= 0x20;
    m->add(text);
  }
  // Sorting puts equal texts next to each other, so a single pass can drop them.
  m->sort();
  // Duplicates (the same word from both dictionaries) count once.
  int kept = 0;
  for (int i = 0; i < m->count; i++) {
    if (kept > 0 && strcmp(m->entries[kept - 1], m->entries[i]) == 0) {
      delete[] m->entries[i];
      continue;
    }
    m->entries[kept] = m->entries[i];
    m->lengths[kept] = m->lengths[i];
    kept++;
  }
  m->count = kept;
  // Only one distinct spelling is left, so it replaces the word without a menu.
  if (m->count == 1) {
    open_undo_group();
    set_point(at);
    replace_word(at, len, reinterpret_cast<unsigned char*>(m->entries[0]), m->lengths[0]);
    delete m;
    return true;
  }
  m->owner = this;
  make_lines(false);
  int line = std::max(0, cur_line - top_line);
  m->x = x() + text_left - x() + get_column(lines[std::max(cur_line, 0)], at) - hscroll + 12;
  m->y = rows_y + line * line_height - 2;
  m->setsize();
  // mw_callback later replaces this word and length.
  m->word = at;
  m->word_length = len;
  m->callback = mw_callback;
  menu = m;
  redraw();
  return true;
}

// A chosen entry replaces the word the menu was opened on.
void KovWidget::mw_callback(int selected, MenuKov* m) {
  KovWidget* w = m->owner;
  // A selection outside the menu's entries is ignored.
  if (!w || selected < 0 || selected >= m->count) return;
  if (!w->undo_off) w->open_undo_group();
  w->set_point(m->word);
  w->replace_word(m->word, m->word_length, reinterpret_cast<unsigned char*>(m->entries[selected]),
                  m->lengths[selected]);
  w->set_point(m->word + m->lengths[selected]);
}

bool KovWidget::fix_spelling(int, void*) {
  if (edit_refused()) return false;
  Alias *first, *second;
  int first_count, second_count;
  if (!first_dictionaries(first, first_count, second, second_count)) return false;
  int len = 0;
  unsigned char* word = word_at_cursor(this, len);
  if (len < 2) return false;
  // Only the first dictionary in use is searched; second is not used here.
  return alternate_spelling(reinterpret_cast<char*>(word), first, first_count);
}

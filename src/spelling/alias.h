#pragma once
// Entries of dictionaries, alias tables and buffer word lists, and the
// accent-blind order that dictionaries are kept and searched in.
#include <cstdint>

#include "core/char_bounds.h"

// One entry. The strings point into a text block that the table's owner keeps.
struct Alias {
  char* word;       // the key: a dictionary word or an alias key
  char* text;       // rest of the line (an alias's template), or the key itself
  uint16_t length;  // length of the form the last lookup matched
  uint8_t flag;     // alias: the key is a pattern; lookups: found with its first letter's case changed
};

// Every byte folded to its unaccented letter; case is kept.
extern const unsigned char no_accents[256];

// Dictionary order: keys folded through no_accents, terminating zero included.
int pcompare(const void* a, const void* b);
// Candidate order of completion: greater use count first (on Alias* elements
// of glob_dictable, counts in glob_freq).
int freq_compare(const void* a, const void* b);
extern Alias* glob_dictable;
extern uint16_t* glob_freq;

// An entry equal to word (length bytes, a zero byte after them) modulo
// accents, or null.
Alias* exbsearch(const char* word, int length, Alias* table, int count);
// The first entry whose key begins with prefix modulo accents, or null.
Alias* prefix_search(const unsigned char* prefix, int length, Alias* table, int count);
// The key begins with prefix modulo accents.
bool folded_prefix(const unsigned char* prefix, int length, const char* key);

// A letter for the spelling checker: A-Z, a-z and bytes 0xC0 and above.
inline bool spell_letter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0;
}
// Bytes of the letter at p (p < end) for the spelling checker, 0 when there
// is none. In a text of whole UTF-8 characters (`whole`), a letter of
// another script, kept as its raw UTF-8, is one letter of all its bytes: its
// first byte is never the Latin-1 letter of that value. No dictionary here
// holds a word with such a letter: it is neither underlined nor rewritten.
inline int spell_letter_len(const unsigned char* p, const unsigned char* end, bool whole) {
  int k = whole && *p >= 0xC2 ? char_len(p, end, true) : 1;
  return k > 1 ? k : spell_letter(*p) ? 1 : 0;
}
// An upper-case letter: A-Z or 0xC0-0xDE.
inline bool spell_upper(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE); }

// One loaded dictionary, shared by every mode that names its path.
struct DictRecord {
  DictRecord* next = nullptr;
  Alias* table = nullptr;           // sorted entries, null-ended
  uint32_t count = 0;
  uint16_t* freq = nullptr;         // use counts, one per entry; null for a personal dictionary
  char* path = nullptr;
  uint32_t size = 0;                // bytes of text read
  unsigned char* text = nullptr;    // the block the table points into
  unsigned char gzip = 0;           // the file is gzip-compressed
  unsigned char language = 127;     // index in KovMode::lang_code, 127 unknown or personal
  unsigned char missing = 0;        // a main or alternate file that could not be read
  unsigned char from_index = 0;     // the table was read from the dictionary's prepared index
};
// The letter's other case, for the first letter of a word found lowered.
inline unsigned char lowered(unsigned char c) { return spell_upper(c) ? static_cast<unsigned char>(c + 32) : c; }
inline unsigned char raised(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE) ? static_cast<unsigned char>(c - 32) : c;
}

class KovWidget;
// The word at the cursor: back over delimiters, back to its first byte,
// forward to the next delimiter; len receives its length.
unsigned char* word_at_cursor(KovWidget* w, int& len);
// A pattern alias key matched on the prefix (see alias_table.cpp).
bool alias_pattern_match(KovWidget* w, const Alias& a, const unsigned char* prefix, int length, int& start,
                         int& end);

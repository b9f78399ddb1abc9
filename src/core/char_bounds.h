#pragma once
// Where a character of the internal code starts and ends, and which
// character it is: the one reading that every command comparing, moving
// over or rewriting characters shares with the save.
//
// In a UTF-8 buffer a character is either
// - one byte: ASCII, a Latin-1 letter, an emoji or symbol code, or a byte
//   0x80..0xBF standing alone; or
// - a well-formed UTF-8 sequence kept raw (2 to 4 bytes, led by 0xC2..0xF4),
//   read from the left exactly as iso2utf8 reads it when saving.
// A byte 0x80..0xBF is inside a character only when a lead byte at most
// three bytes before it starts a sequence that reaches it; a lead byte never
// continues another sequence, so the reading is local and the same in both
// directions. In an ISO-8859-1 buffer every byte is a character.
#include <cstdint>

// Length (1 to 4) of the character that starts at p; p < end.
int char_len(const unsigned char* p, const unsigned char* end, bool utf8);

// Start of the character that holds the byte at p (begin <= p < end): p when
// a character starts there.
const unsigned char* char_start(const unsigned char* begin, const unsigned char* p, const unsigned char* end,
                                bool utf8);

// Whether p (begin <= p <= end) lies between two characters; both ends of
// the text do.
bool char_boundary(const unsigned char* begin, const unsigned char* p, const unsigned char* end, bool utf8);

// Start of the character that ends at p (begin < p <= end, p a boundary).
const unsigned char* char_before(const unsigned char* begin, const unsigned char* p, const unsigned char* end,
                                 bool utf8);

// In a UTF-8 text of n bytes: the offset of the lead byte whose character
// reaches past offset b, so that the bytes on the two sides of b would save
// as one character; -1 when b lies between two characters.
int64_t letter_joined_across(const unsigned char* text, int64_t b, int64_t n);

// The character at p (p < end): its code point and its length in bytes.
struct CharAt {
  uint32_t cp;
  int len;
};
CharAt char_at(const unsigned char* p, const unsigned char* end, bool utf8);

// The code point that a one-byte internal code stands for: the emoji and
// symbol codes their characters, every other byte its ISO-8859-1 character.
uint32_t code_point(unsigned char code);

#pragma once
// The internal character code: ISO-8859-1, except the emoji codes 0x80..0x9F
// and four symbols (0xA4 euro sign, 0xAA U+0152, 0xBA U+0153, 0xB4 U+2019);
// UTF-8 with no code of its own stays in the text as its raw bytes.
//
// Round trip: a valid UTF-8 text decoded on load is encoded back byte for
// byte on save. The decoder therefore keeps a sequence raw whenever its code
// would be read back differently: U+0080..U+009F and U+00A4/AA/B4/BA (their
// bytes are emoji and symbol codes), and a Latin-1 letter 0xC0..0xF7 that
// would join the codes after it into a valid UTF-8 sequence.
#include <cstdint>
#include <string>

// One row of the symbol or emoji table: the UTF-8 bytes and the internal code.
struct CodeRow {
  unsigned char utf8[4];
  unsigned char len;
  unsigned char code;
};

// Length (2 to 4) of the well-formed UTF-8 sequence at p, or 0: no overlong
// forms, no surrogates, nothing above U+10FFFF, nothing read at or past end.
int utf8_valid_len(const unsigned char* p, const unsigned char* end);


// Counts behind the file type of a block.
struct TypeCounts {
  int64_t utf8 = 0;       // UTF-8 sequences (lead byte and enough continuation bytes)
  int64_t latin1 = 0;     // bytes typical of ISO-8859-1 text
  int64_t other = 0;      // other bytes 0x80 and above
  int64_t crlf = 0;       // CR LF pairs
  int64_t lf = 0;         // line feeds without a CR before them
  int64_t bad_utf8 = 0;   // bytes 0x80 and above outside well-formed sequences
};
void count_types(const unsigned char* p, int64_t n, TypeCounts& c);
// The same over a text that is still arriving: counts what starts before
// stop, looking ahead up to end (at least 8 bytes past stop unless end is the
// text's end); returns where the next call goes on. Calls over consecutive
// pieces sum to one call over the whole.
const unsigned char* count_types_upto(const unsigned char* p, const unsigned char* stop,
                                      const unsigned char* end, TypeCounts& c);
int type_from_counts(const TypeCounts& c, int64_t n);

// How CRs are dropped while decoding.
enum CrRule { KEEP_CR, DROP_CR_BEFORE_LF, DROP_EVERY_CR };

// Decodes n bytes of UTF-8 into the internal code; out may be in (the output
// is never longer). A byte outside a well-formed sequence is copied as it is.
// With `micro`, U+03BC becomes 0xB5 (typed text); on load it stays raw.
int64_t decode_utf8(const unsigned char* in, int64_t n, unsigned char* out, CrRule cr, bool micro);

// Removes CRs by the rule from n bytes in place; the new length.
int64_t drop_crs(unsigned char* p, int64_t n, CrRule cr);

// Unicode's simple (one-to-one) case mappings for Latin and its extensions,
// Greek, Cyrillic, Armenian and the full-width Latin letters; any other code
// point is its own lower and upper case.
uint32_t lower_case(uint32_t cp);
uint32_t upper_case(uint32_t cp);

// What a case command does to the letters of a stretch of text.
enum class CaseChange { LOWER, UPPER, TOGGLE_FIRST };
// The stretch [from, to) of the internal text with its letters changed (only
// the first character for TOGGLE_FIRST), in out; false when nothing changes.
// In a UTF-8 buffer a raw UTF-8 sequence is one character, and `end`, the
// text's end, shows the bytes that follow: a Latin-1 letter that would start
// a UTF-8 sequence with them is written as raw UTF-8. In an ISO-8859-1 buffer
// each byte is a character, and a letter whose other case has no byte there
// stays as it is.
bool change_case(const unsigned char* from, const unsigned char* to, const unsigned char* end, bool utf8,
                 CaseChange how, std::string& out);

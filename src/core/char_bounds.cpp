// Character bounds of the internal code (see char_bounds.h).
#include "core/char_bounds.h"

#include "core/char_code.h"
#include "core/kov_buffer.h"

// Every byte below 0xC2 is one character. So is a lead byte that does not start a well-formed
// sequence.
int char_len(const unsigned char* p, const unsigned char* end, bool utf8) {
  if (!utf8 || *p < 0xC2) return 1;
  int k = utf8_valid_len(p, end);
  return k > 0 ? k : 1;
}

const unsigned char* char_start(const unsigned char* begin, const unsigned char* p, const unsigned char* end,
                                bool utf8) {
  // Only a byte 0x80..0xBF can lie inside a character. The loop looks back at most three bytes for
  // a lead that reaches p.
  if (!utf8 || p >= end || *p < 0x80 || *p >= 0xC0) return p;
  for (const unsigned char* q = p - 1; q >= begin && q >= p - 3; q--) {
    unsigned char c = *q;
    if (c < 0x80) return p;
    // With the lead C3 at p-1, the valid length 2 exceeds p - q = 1, so the character starts at q.
    if (c >= 0xC0) return utf8_valid_len(q, end) > p - q ? q : p;
  }
  return p;
}

bool char_boundary(const unsigned char* begin, const unsigned char* p, const unsigned char* end, bool utf8) {
  return p <= begin || p >= end || char_start(begin, p, end, utf8) == p;
}

const unsigned char* char_before(const unsigned char* begin, const unsigned char* p, const unsigned char* end,
                                 bool utf8) {
  // Tries lengths 2 to 4 and skips continuation bytes. It accepts only a lead whose valid length
  // is exactly k. Before E2 82 AC, k=2 lands on 0x82 and goes on, and k=3 returns the E2.
  if (utf8)
    for (int k = 2; k <= 4 && p - k >= begin; k++) {
      const unsigned char* lead = p - k;
      if (*lead >= 0x80 && *lead < 0xC0) continue;
      if (*lead >= 0xC0 && utf8_valid_len(lead, end) == k) return lead;
      break;
    }
  return p - 1;
}

int64_t letter_joined_across(const unsigned char* text, int64_t b, int64_t n) {
  const unsigned char* s = char_start(text, text + b, text + n, true);
  return s == text + b ? -1 : s - text;
}

uint32_t code_point(unsigned char code) {
  // Codes 0x80..0x9F are rebuilt from the four UTF-8 bytes in utf8_emojis.
  if (code >= 0x80 && code <= 0x9F) {
    const unsigned char* u = KovBuffer::utf8_emojis[code - 0x80].utf8;
    return (u[0] & 0x07u) << 18 | (u[1] & 0x3Fu) << 12 | (u[2] & 0x3Fu) << 6 | (u[3] & 0x3Fu);
  }
  switch (code) {
    case 0xA4: return 0x20AC;
    case 0xAA: return 0x0152;
    case 0xBA: return 0x0153;
    case 0xB4: return 0x2019;
    default: return code;
  }
}

CharAt char_at(const unsigned char* p, const unsigned char* end, bool utf8) {
  unsigned char c = *p;
  int k = char_len(p, end, utf8);
  if (k == 1) return {code_point(c), 1};
  // The lead's payload bits are masked by length, then six bits are taken from each continuation
  // byte. For C3 A9: 0x03 << 6 | 0x29 = 0xE9.
  uint32_t cp = k == 2 ? c & 0x1Fu : k == 3 ? c & 0x0Fu : c & 0x07u;
  for (int i = 1; i < k; i++) cp = (cp << 6) | (p[i] & 0x3Fu);
  return {cp, k};
}

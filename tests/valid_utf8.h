#pragma once
#include <cstdint>
#include <string>

// Whether s is well-formed UTF-8 throughout, decided from first principles
// and not by the code under test: each sequence's code point needs exactly
// its length, is no surrogate and does not pass U+10FFFF.
inline bool valid_utf8(const std::string& s) {
  static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};  // by continuation count
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int k;
    uint32_t cp;
    if (c < 0x80) {
      i++;
      continue;
    }
    if ((c & 0xE0) == 0xC0) k = 1, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) k = 2, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) k = 3, cp = c & 0x07;
    else return false;
    if (s.size() - i <= static_cast<size_t>(k)) return false;
    for (int j = 1; j <= k; j++) {
      unsigned char d = static_cast<unsigned char>(s[i + j]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    if (cp < least[k] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += k + 1;
  }
  return true;
}

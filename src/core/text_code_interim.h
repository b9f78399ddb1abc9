#pragma once
// Conversions between UTF-8 and the internal code for typed, pasted and
// copied text. They stand in until the character-code module provides
// KovWidget::utf2iso and KovWidget::iso2utf8: inside KovWidget members those
// class members are found first, and this header can then be deleted.
#include <cstring>

namespace text_code {

// Emoji code points of the internal codes 0x80-0x9F.
static const unsigned emoji_points[32] = {
  0x1F600, 0x1F601, 0x1F602, 0x1F603, 0x1F604, 0x1F382, 0x1F609, 0x1F60A,
  0x1F60B, 0x1F60C, 0x1F60D, 0x1F60E, 0x1F60F, 0x1F970, 0x1F379, 0x1F99C,
  0x1F618, 0x1F619, 0x1F61A, 0x1F61B, 0x1F61C, 0x1F48B, 0x1F493, 0x1F495,
  0x1F496, 0x1F497, 0x1F49B, 0x1F49D, 0x1F49E, 0x1F62D, 0x1F62E, 0x1F62F,
};

// The four symbols with an internal code of their own.
struct Symbol {
  const char* utf8;
  int len;
  unsigned char code;
};
static const Symbol symbols[4] = {
  {"\xE2\x82\xAC", 3, 0xA4}, {"\xC5\x92", 2, 0xAA}, {"\xC5\x93", 2, 0xBA}, {"\xE2\x80\x99", 3, 0xB4},
};

inline int seq_length(unsigned char c) {
  if (c >= 0xC0 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF7) return 4;
  return 1;
}

inline bool well_formed(const unsigned char* p, int n, int avail) {
  if (n > avail) return false;
  for (int i = 1; i < n; i++)
    if (p[i] < 0x80 || p[i] > 0xBF) return false;
  return true;
}

}  // namespace text_code

// UTF-8 to the internal code; returns the output length (at most n).
static inline int utf2iso(unsigned char* in, unsigned char* out, int n) {
  using namespace text_code;
  int k = 0;
  for (int i = 0; i < n;) {
    unsigned char c = in[i];
    if (c == 0x0D) { i++; continue; }
    if (c < 0xC0) { out[k++] = c; i++; continue; }
    if (i + 1 < n && c == 0xC2) { out[k++] = in[i + 1]; i += 2; continue; }
    if (i + 1 < n && c == 0xC3) { out[k++] = static_cast<unsigned char>(in[i + 1] + 0x40); i += 2; continue; }
    if (i + 1 < n && c == 0xCE && in[i + 1] == 0xBC) { out[k++] = 0xB5; i += 2; continue; }
    bool done = false;
    for (const Symbol& s : symbols)
      if (i + s.len <= n && memcmp(in + i, s.utf8, s.len) == 0) {
        out[k++] = s.code;
        i += s.len;
        done = true;
        break;
      }
    if (!done && c == 0xF0 && i + 4 <= n) {
      unsigned cp = ((in[i] & 7u) << 18) | ((in[i + 1] & 63u) << 12) | ((in[i + 2] & 63u) << 6) | (in[i + 3] & 63u);
      for (int e = 0; e < 32; e++)
        if (emoji_points[e] == cp) {
          out[k++] = static_cast<unsigned char>(0x80 + e);
          i += 4;
          done = true;
          break;
        }
    }
    if (done) continue;
    int len = seq_length(c);
    if (i + len > n) len = n - i;   // a cut sequence at the end: copy what there is
    memcpy(out + k, in + i, len);
    k += len;
    i += len;
  }
  return k;
}

// Internal code to UTF-8; out needs room for 4 bytes per input byte.
static inline int iso2utf8(unsigned char* in, unsigned char* out, int n) {
  using namespace text_code;
  int k = 0;
  for (int i = 0; i < n; i++) {
    unsigned char c = in[i];
    if (c < 0x80) {
      out[k++] = c;
    } else if (c <= 0x9F) {
      unsigned cp = emoji_points[c - 0x80];
      out[k++] = static_cast<unsigned char>(0xF0 | (cp >> 18));
      out[k++] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 63));
      out[k++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 63));
      out[k++] = static_cast<unsigned char>(0x80 | (cp & 63));
    } else if (c == 0xA4 || c == 0xAA || c == 0xB4 || c == 0xBA) {
      for (const Symbol& s : symbols)
        if (s.code == c) {
          memcpy(out + k, s.utf8, s.len);
          k += s.len;
        }
    } else if (c <= 0xBF) {
      out[k++] = 0xC2;
      out[k++] = c;
    } else if (seq_length(c) > 1 && well_formed(in + i, seq_length(c), n - i)) {
      int len = seq_length(c);
      memcpy(out + k, in + i, len);
      k += len;
      i += len - 1;
    } else {
      out[k++] = 0xC3;
      out[k++] = static_cast<unsigned char>(c - 0x40);
    }
  }
  return k;
}

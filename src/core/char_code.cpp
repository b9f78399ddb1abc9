// The internal character code, its conversions to and from UTF-8, and the
// classification of a block of bytes by character set and line ends.
#include "core/char_code.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/kov_buffer.h"

namespace {

constexpr CodeRow row(uint32_t cp, unsigned char code) {
  return cp < 0x800 ? CodeRow{{static_cast<unsigned char>(0xC0 | (cp >> 6)),
                               static_cast<unsigned char>(0x80 | (cp & 63)), 0, 0}, 2, code}
         : cp < 0x10000
             ? CodeRow{{static_cast<unsigned char>(0xE0 | (cp >> 12)),
                        static_cast<unsigned char>(0x80 | ((cp >> 6) & 63)),
                        static_cast<unsigned char>(0x80 | (cp & 63)), 0}, 3, code}
             : CodeRow{{static_cast<unsigned char>(0xF0 | (cp >> 18)),
                        static_cast<unsigned char>(0x80 | ((cp >> 12) & 63)),
                        static_cast<unsigned char>(0x80 | ((cp >> 6) & 63)),
                        static_cast<unsigned char>(0x80 | (cp & 63))}, 4, code};
}

// A Latin-1 character that is its own code.
constexpr CodeRow latin(unsigned char c) { return row(c, c); }

// Bytes that mark ISO-8859-1 text: guillemets, the acute accent, the euro
// position, C cedilla, E grave to E diaeresis, a grave to e diaeresis.
bool latin1_marker(unsigned char c) {
  return c == 0xA4 || c == 0xAB || c == 0xB4 || c == 0xBB || (c >= 0xC7 && c <= 0xCB) ||
         (c >= 0xE0 && c <= 0xEB);
}

bool is_cont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Eight bytes at a time: most text is ASCII without CRs, and such a word
// needs no thought beyond counting its line feeds.
constexpr uint64_t ONES = 0x0101010101010101ull, HIGH = 0x8080808080808080ull,
                   LOW7 = 0x7F7F7F7F7F7F7F7Full;

uint64_t load_word(const unsigned char* p) {
  uint64_t w;
  memcpy(&w, p, 8);
  return w;
}

// 0x80 in each byte of w equal to b, exactly.
uint64_t bytes_equal(uint64_t w, unsigned char b) {
  uint64_t x = w ^ (ONES * b);
  return ~(((x & LOW7) + LOW7) | x | LOW7);
}

// The word is plain ASCII with no CR.
bool plain_word(uint64_t w) { return !(w & HIGH) && !bytes_equal(w, '\r'); }

// Length of a lead byte and enough continuation bytes, without the finer
// checks of utf8_valid_len: the classification counts these.
int loose_len(const unsigned char* p, const unsigned char* end) {
  unsigned char c = *p;
  int k = c >= 0xC0 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF7 ? 3 : 0;
  if (!k || end - p <= k) return 0;
  for (int i = 1; i <= k; i++)
    if (!is_cont(p[i])) return 0;
  return k + 1;
}

bool is_symbol_code(unsigned char c) { return c == 0xA4 || c == 0xAA || c == 0xB4 || c == 0xBA; }

// The code of the well-formed sequence p[0..len), or -1 when it stays raw.
int sequence_code(const unsigned char* p, int len, bool micro) {
  if (len == 2) {
    if (p[0] == 0xC2) return p[1] < 0xA0 || is_symbol_code(p[1]) ? -1 : p[1];
    if (p[0] == 0xC3) return p[1] + 0x40;
    if (p[0] == 0xC5 && (p[1] == 0x92 || p[1] == 0x93)) return p[1] == 0x92 ? 0xAA : 0xBA;
    if (micro && p[0] == 0xCE && p[1] == 0xBC) return 0xB5;
    return -1;
  }
  if (len == 3 && p[0] == 0xE2) {
    for (int r = 0; r < 4; r++) {
      const CodeRow& s = KovBuffer::utf8_symbols[r];
      if (s.len == 3 && memcmp(p, s.utf8, 3) == 0) return s.code;
    }
    return -1;
  }
  if (len == 4 && p[0] == 0xF0) {
    for (int r = 0; r < KovBuffer::n_emojis; r++)
      if (memcmp(p, KovBuffer::utf8_emojis[r].utf8, 4) == 0) return KovBuffer::utf8_emojis[r].code;
  }
  return -1;
}

// What the next character at p decodes to: a code (0..255), -1 for a dropped
// CR, or -2 for a sequence kept raw. len = the input bytes it takes.
int decode_one(const unsigned char* p, const unsigned char* end, CrRule cr, bool micro, int& len) {
  unsigned char c = *p;
  len = 1;
  if (c < 0x80) {
    if (c == '\r' && (cr == DROP_EVERY_CR || (cr == DROP_CR_BEFORE_LF && end - p > 1 && p[1] == '\n')))
      return -1;
    return c;
  }
  int k = utf8_valid_len(p, end);
  if (!k) return c;
  len = k;
  int code = sequence_code(p, k, micro);
  return code < 0 ? -2 : code;
}

// Whether the code b (0xC0..0xF7), followed by the codes that the input at p
// decodes to, would be read back on save as one UTF-8 sequence.
bool would_join(unsigned char b, const unsigned char* p, const unsigned char* end, CrRule cr,
                bool micro) {
  int need = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  unsigned char seq[4] = {b, 0, 0, 0};
  for (int i = 1; i <= need;) {
    if (p >= end) return false;
    int len;
    int code = decode_one(p, end, cr, micro, len);
    p += len;
    if (code == -1) continue;
    if (code < 0 || !is_cont(static_cast<unsigned char>(code))) return false;
    seq[i++] = static_cast<unsigned char>(code);
  }
  return utf8_valid_len(seq, seq + need + 1) == need + 1;
}

}  // namespace

const CodeRow KovBuffer::utf8_symbols[] = {
    row(0x20AC, 0xA4), row(0x0152, 0xAA), row(0x0153, 0xBA), row(0x2019, 0xB4),
    latin(0xF8), latin(0xA2), latin(0xA3), latin(0xA5), latin(0xA6), latin(0xA7), latin(0xA8),
    latin(0xA9), latin(0xAB), latin(0xAE), latin(0xBB), latin(0xB0), latin(0xB9), latin(0xB5),
    latin(0xB2), latin(0xB3), latin(0xB6), latin(0xB7), latin(0xB1), latin(0xAC), latin(0xBC),
    latin(0xC6), latin(0xBE), latin(0xE6), latin(0xBD), latin(0xA1), latin(0xF7), latin(0xBF),
};

const CodeRow KovBuffer::utf8_emojis[] = {
    row(0x1F600, 0x80), row(0x1F601, 0x81), row(0x1F602, 0x82), row(0x1F603, 0x83),
    row(0x1F604, 0x84), row(0x1F382, 0x85), row(0x1F609, 0x86), row(0x1F60A, 0x87),
    row(0x1F60B, 0x88), row(0x1F60C, 0x89), row(0x1F60D, 0x8A), row(0x1F60E, 0x8B),
    row(0x1F60F, 0x8C), row(0x1F970, 0x8D), row(0x1F379, 0x8E), row(0x1F99C, 0x8F),
    row(0x1F618, 0x90), row(0x1F619, 0x91), row(0x1F61A, 0x92), row(0x1F61B, 0x93),
    row(0x1F61C, 0x94), row(0x1F48B, 0x95), row(0x1F493, 0x96), row(0x1F495, 0x97),
    row(0x1F496, 0x98), row(0x1F497, 0x99), row(0x1F49B, 0x9A), row(0x1F49D, 0x9B),
    row(0x1F49E, 0x9C), row(0x1F62D, 0x9D), row(0x1F62E, 0x9E), row(0x1F62F, 0x9F),
};

static_assert(sizeof KovBuffer::utf8_symbols / sizeof(CodeRow) == KovBuffer::n_symbols, "32 symbols");
static_assert(sizeof KovBuffer::utf8_emojis / sizeof(CodeRow) == KovBuffer::n_emojis, "32 emojis");

int utf8_valid_len(const unsigned char* p, const unsigned char* end) {
  unsigned char c = *p;
  int k;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the first continuation byte
  if (c >= 0xC2 && c <= 0xDF) k = 1;
  else if (c >= 0xE0 && c <= 0xEF) {
    k = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    k = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (end - p <= k || p[1] < lo || p[1] > hi) return 0;
  for (int i = 2; i <= k; i++)
    if (!is_cont(p[i])) return 0;
  return k + 1;
}


#ifdef __SSE2__
// Sixteen bytes at a time while they are ASCII without CRs; line feeds are
// counted in byte lanes and summed before a lane can overflow.
static const unsigned char* skip_plain_ascii(const unsigned char* p, const unsigned char* end,
                                             int64_t& lf) {
  const __m128i cr = _mm_set1_epi8('\r'), nl = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  __m128i acc = zero;
  int lanes = 0;
  auto sum = [&] {
    __m128i s = _mm_sad_epu8(acc, zero);
    lf += _mm_cvtsi128_si64(s) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(s, s));
    acc = zero;
    lanes = 0;
  };
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (_mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, cr))) break;
    acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(v, nl));
    p += 16;
    if (++lanes == 255) sum();
  }
  sum();
  return p;
}
#endif

void count_types(const unsigned char* p, int64_t n, TypeCounts& c) {
  count_types_upto(p, p + n, p + n, c);
}

const unsigned char* count_types_upto(const unsigned char* p, const unsigned char* stop,
                                      const unsigned char* end, TypeCounts& c) {
  while (p < stop) {
#ifdef __SSE2__
    p = skip_plain_ascii(p, stop, c.lf);
#endif
    uint64_t w;
    while (stop - p >= 8 && plain_word(w = load_word(p))) {
      c.lf += ((bytes_equal(w, '\n') >> 7) * ONES) >> 56;  // sums the eight 0/1 bytes
      p += 8;
    }
    if (p >= stop) break;
    unsigned char b = *p;
    if (b < 0x80) {
      if (b == '\r' && end - p > 1 && p[1] == '\n') {
        c.crlf++;
        p += 2;
        continue;
      }
      c.lf += b == '\n';
      p++;
      continue;
    }
    // A well-formed sequence is also a loose one of the same length: most
    // are, and need only the one reading.
    int k = utf8_valid_len(p, end);
    bool well_formed = k > 0;
    if (!k) k = loose_len(p, end);
    if (k) {
      c.utf8++;
      if (!well_formed) c.bad_utf8++;
      p += k;
      continue;
    }
    c.bad_utf8++;
    if (latin1_marker(b)) c.latin1++;
    else c.other++;
    p++;
  }
  return p;
}

int type_from_counts(const TypeCounts& c, int64_t n) {
  if (n == 0) return KovBuffer::FILE_ASCII;
  bool crlf = (c.lf >> 1) < c.crlf;
  int t = c.utf8 > c.other ? KovBuffer::FILE_UTF8
          : c.other < c.latin1 ? KovBuffer::FILE_ISO
          : c.other > n / 100  ? KovBuffer::FILE_BINARY
                               : KovBuffer::FILE_ASCII;
  return t | (crlf ? KovBuffer::FILE_CRLF : 0);
}

int KovBuffer::file_type(const unsigned char* p, int64_t n) {
  TypeCounts c;
  count_types(p, n, c);
  return type_from_counts(c, n);
}

int64_t decode_utf8(const unsigned char* in, int64_t n, unsigned char* out, CrRule cr, bool micro) {
  const unsigned char* end = in + n;
  const unsigned char* p = in;
  int64_t j = 0;
#ifdef __SSE2__
  const __m128i cr_v = _mm_set1_epi8('\r');
#endif
  while (p < end) {
#ifdef __SSE2__
    // Sixteen bytes of ASCII without CRs at a time; each store lands at or
    // before the bytes it was loaded from.
    while (end - p >= 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      if (_mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, cr_v))) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), v);
      j += 16;
      p += 16;
    }
#endif
    uint64_t w;
    while (end - p >= 8 && plain_word(w = load_word(p))) {
      memcpy(out + j, &w, 8);  // w is loaded first: out may overlap the input
      j += 8;
      p += 8;
    }
    if (p >= end) break;
    unsigned char c = *p;
    if (c < 0x80 && c != '\r') {
      out[j++] = c;
      p++;
      continue;
    }
    int len;
    int code = decode_one(p, end, cr, micro, len);
    if (code >= 0 && !(code >= 0xC0 && code <= 0xF7 && would_join(code, p + len, end, cr, micro)))
      out[j++] = static_cast<unsigned char>(code);
    else if (code != -1)
      for (int i = 0; i < len; i++) out[j++] = p[i];  // raw; out may be in, j <= p - in
    p += len;
  }
  return j;
}

int64_t drop_crs(unsigned char* p, int64_t n, CrRule cr) {
  if (cr == KEEP_CR) return n;
  unsigned char* end = p + n;
  unsigned char* cr_at = static_cast<unsigned char*>(memchr(p, '\r', n));
  if (!cr_at) return n;
  unsigned char* o = cr_at;
  unsigned char* q = cr_at;  // at a CR
  while (q) {
    bool drop = cr == DROP_EVERY_CR || (end - q > 1 && q[1] == '\n');
    unsigned char* from = drop ? q + 1 : q;
    unsigned char* next = end - q > 1 ? static_cast<unsigned char*>(memchr(q + 1, '\r', end - q - 1)) : nullptr;
    unsigned char* to = next ? next : end;
    memmove(o, from, to - from);
    o += to - from;
    q = next;
  }
  return o - p;
}

int KovBuffer::utf2iso(const unsigned char* in, unsigned char* out, int n) {
  if (n <= 0) return 0;
  return static_cast<int>(decode_utf8(in, n, out, DROP_EVERY_CR, true));
}

int KovBuffer::typed_to_internal(const unsigned char* in, unsigned char* out, int n) const {
  if (!utf8_charset) return utf2iso(in, out, n);
  if (n <= 0) return 0;
  return static_cast<int>(decode_utf8(in, n, out, DROP_EVERY_CR, false));
}

unsigned char* KovBuffer::iso2utf8_until(const unsigned char*& from, const unsigned char* end, unsigned char* o,
                                         int stop) {
  const unsigned char* in = from;
#ifdef __SSE2__
  // 0x80 stands for no stop: the high bit stops the run anyway.
  const __m128i stop_v = _mm_set1_epi8(static_cast<char>(stop >= 0 && stop < 0x80 ? stop : 0x80));
#endif
  while (in < end) {
    // A run of ASCII is copied as it is, sixteen bytes at a time: the output
    // has room for 4 bytes per input byte, so a whole store always fits.
#ifdef __SSE2__
    while (end - in >= 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
      unsigned m = unsigned(_mm_movemask_epi8(v)) | unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, stop_v)));
      if (m) {
        int k = __builtin_ctz(m);
        in += k;
        o += k;
        break;
      }
      in += 16;
      o += 16;
    }
#endif
    while (in < end && *in < 0x80 && *in != stop) *o++ = *in++;
    if (in >= end || *in == stop) break;
    unsigned char c = *in;
    if (c < 0xA0) {
      memcpy(o, utf8_emojis[c - 0x80].utf8, 4);
      o += 4;
      in++;
    } else if (c < 0xC0) {
      if (is_symbol_code(c)) {
        const CodeRow& s = utf8_symbols[symbol_to_utf8(c)];
        memcpy(o, s.utf8, s.len);
        o += s.len;
      } else {
        *o++ = 0xC2;
        *o++ = c;
      }
      in++;
    } else if (int k = utf8_valid_len(in, end)) {
      memcpy(o, in, k);  // raw UTF-8 kept in the text
      o += k;
      in += k;
    } else {
      *o++ = 0xC3;
      *o++ = static_cast<unsigned char>(c - 0x40);
      in++;
    }
  }
  from = in;
  return o;
}

int64_t KovBuffer::iso2utf8(const unsigned char* in, unsigned char* out, int64_t n) {
  return iso2utf8_until(in, in + n, out, -1) - out;
}

static int match_row(const CodeRow* rows, int count, const unsigned char*& p,
                     const unsigned char* end, int* n) {
  for (int r = 0; r < count; r++) {
    const CodeRow& s = rows[r];
    if (end - p >= s.len && memcmp(p, s.utf8, s.len) == 0) {
      p += s.len;
      if (n) *n += 1 - s.len;
      return s.code;
    }
  }
  return 0;
}

int KovBuffer::utf8_to_symbol(const unsigned char*& p, const unsigned char* end, int* n) {
  return match_row(utf8_symbols, n_symbols, p, end, n);
}

int KovBuffer::utf8_to_emoji(const unsigned char*& p, const unsigned char* end, int* n) {
  return match_row(utf8_emojis, n_emojis, p, end, n);
}

int KovBuffer::symbol_to_utf8(unsigned char c) { return c == 0xAA ? 1 : c == 0xB4 ? 3 : c == 0xBA ? 2 : 0; }

// The internal character code: file types, and conversions that must give
// back every valid UTF-8 text byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../valid_utf8.h"
#include "core/char_code.h"
#include "core/kov_buffer.h"

namespace {

using U = const unsigned char*;

int type_of(const std::string& s) { return KovBuffer::file_type(reinterpret_cast<U>(s.data()), s.size()); }

std::string decode_load(const std::string& s) {
  std::string out(s.size(), '\0');
  int64_t n = decode_utf8(reinterpret_cast<U>(s.data()), s.size(),
                          reinterpret_cast<unsigned char*>(&out[0]), KEEP_CR, false);
  out.resize(n);
  return out;
}

std::string encode(const std::string& s) {
  std::string out(4 * s.size() + 1, '\0');
  int64_t n = KovBuffer::iso2utf8(reinterpret_cast<U>(s.data()),
                                  reinterpret_cast<unsigned char*>(&out[0]), s.size());
  out.resize(n);
  return out;
}

struct TypeCase {
  const char* name;
  std::string bytes;
  int type;
};

std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; i++) r += s;
  return r;
}

TEST(FileType, Classification) {
  std::string f8_11 = std::string(989, 'x') + std::string(11, '\xF9');
  std::string f8_10 = std::string(990, 'x') + std::string(10, '\xF9');
  const TypeCase cases[] = {
      {"empty", "", 4},
      {"crlf beats one lone lf", "a\r\nb\r\nc\n", 20},
      {"latin-1 french", "caf\xE9 cr\xE8me br\xFBl\xE9\x65", 1},
      {"utf-8 french", "caf\xC3\xA9 cr\xC3\xA8me", 2},
      {"11 high bytes in 1000 is binary", f8_11, 8},
      {"10 high bytes in 1000 is ascii", f8_10, 4},
      {"3 pairs 6 lone lf", repeat("a\r\n", 3) + repeat("b\n", 6), 4},
      {"3 pairs 5 lone lf", repeat("a\r\n", 3) + repeat("b\n", 5), 20},
      {"lone cr counts as nothing", "a\rb\rc\n", 4},
      {"sequence cut at the end", "abc\xE2\x82", 8},
  };
  for (const auto& c : cases) EXPECT_EQ(type_of(c.bytes), c.type) << c.name;
}

struct CodeCase {
  const char* name;
  std::string utf8;
  std::string internal;
};

TEST(CharCode, LoadDecodingAndSaveEncoding) {
  const CodeCase cases[] = {
      {"euro", "\xE2\x82\xAC", "\xA4"},
      {"oe ligatures", "\xC5\x92\xC5\x93", "\xAA\xBA"},
      {"right quote", "\xE2\x80\x99", "\xB4"},
      {"first emoji", "\xF0\x9F\x98\x80", "\x80"},
      {"last emoji", "\xF0\x9F\x98\xAF", "\x9F"},
      {"latin-1 letters", "\xC3\xA9\xC3\xBF\xC2\xA9", "\xE9\xFF\xA9"},
      {"chinese stays raw", "\xE4\xB8\xAD", "\xE4\xB8\xAD"},
      {"emoji outside the table stays raw", "\xF0\x9F\x9A\x80", "\xF0\x9F\x9A\x80"},
      // These have codes that read back as other characters: they stay raw.
      {"currency sign", "\xC2\xA4", "\xC2\xA4"},
      {"feminine ordinal", "\xC2\xAA", "\xC2\xAA"},
      {"masculine ordinal", "\xC2\xBA", "\xC2\xBA"},
      {"acute accent", "\xC2\xB4", "\xC2\xB4"},
      {"c1 controls", "\xC2\x80\xC2\x9F", "\xC2\x80\xC2\x9F"},
      {"micro sign on load", "\xCE\xBC", "\xCE\xBC"},
      // A letter that would join the codes after it into one sequence.
      {"A tilde then copyright", "\xC3\x83\xC2\xA9", "\xC3\x83\xA9"},
      {"e acute then two euros", "\xC3\xA9\xE2\x82\xAC\xE2\x82\xAC", "\xC3\xA9\xA4\xA4"},
      {"e acute then one euro", "\xC3\xA9\xE2\x82\xAC", "\xE9\xA4"},
      {"a grave then one emoji", "\xC3\xA0\xF0\x9F\x98\x80", "\xE0\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_load(c.utf8), c.internal);
    EXPECT_EQ(encode(c.internal), c.utf8);
  }
}

// Byte sequences with their validity written out by hand: the length of the
// well-formed sequence at their start, or 0. Each runs in a buffer of its
// exact size, so that a read past the end is a sanitizer error.
TEST(CharCode, Utf8SequenceLengthsByHand) {
  struct Case {
    const char* name;
    std::string bytes;
    int len;
  };
  const Case cases[] = {
      {"U+0080, the first of two bytes", "\xC2\x80", 2},
      {"U+07FF, the last of two bytes", "\xDF\xBF", 2},
      {"U+0800, the first of three bytes", "\xE0\xA0\x80", 3},
      {"U+D7FF, below the surrogates", "\xED\x9F\xBF", 3},
      {"U+E000, above the surrogates", "\xEE\x80\x80", 3},
      {"U+FFFF", "\xEF\xBF\xBF", 3},
      {"U+10000, the first of four bytes", "\xF0\x90\x80\x80", 4},
      {"U+10FFFF, the last code point", "\xF4\x8F\xBF\xBF", 4},
      {"a sequence followed by more text", "\xE2\x82\xAC" "abc", 3},
      {"overlong NUL C0 80", "\xC0\x80", 0},
      {"overlong C1 BF", "\xC1\xBF", 0},
      {"overlong E0 80 80", "\xE0\x80\x80", 0},
      {"overlong U+07FF in three bytes", "\xE0\x9F\xBF", 0},
      {"overlong F0 80 80 80", "\xF0\x80\x80\x80", 0},
      {"overlong U+FFFF in four bytes", "\xF0\x8F\xBF\xBF", 0},
      {"surrogate U+D800", "\xED\xA0\x80", 0},
      {"surrogate U+DFFF", "\xED\xBF\xBF", 0},
      {"U+110000, above the last", "\xF4\x90\x80\x80", 0},
      {"lead byte F5", "\xF5\x80\x80\x80", 0},
      {"lead byte F8, five bytes", "\xF8\x88\x80\x80\x80", 0},
      {"lead byte FF", "\xFF", 0},
      {"lone continuation byte", "\x80", 0},
      {"two-byte lead at the end", "\xC3", 0},
      {"three bytes cut after two", "\xE2\x82", 0},
      {"four bytes cut after three", "\xF0\x9F\x98", 0},
      {"second byte not a continuation", "\xE2\x28\xA1", 0},
      {"third byte not a continuation", "\xE2\x82\x41", 0},
      {"fourth byte not a continuation", "\xF0\x9F\x98\x41", 0},
      {"a new lead where a continuation belongs", "\xC3\xC3\xA9", 0},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> b(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(utf8_valid_len(b.data(), b.data() + b.size()), c.len) << c.name;
    if (c.len == 0) {
      EXPECT_FALSE(valid_utf8(c.bytes)) << c.name;
    }
  }
  // The end given is the end, even where more bytes follow in memory.
  const unsigned char euro[] = {0xE2, 0x82, 0xAC};
  EXPECT_EQ(utf8_valid_len(euro, euro + 2), 0);
  EXPECT_EQ(utf8_valid_len(euro, euro + 3), 3);
}

// Loading keeps every byte outside a well-formed sequence as it is, and
// decodes the well-formed ones next to it: results written out by hand.
TEST(CharCode, MalformedBytesLoadAsTheyAre) {
  const CodeCase cases[] = {
      {"overlong E0 80 80", "\xE0\x80\x80", "\xE0\x80\x80"},
      {"overlong C0 AF then a letter", "\xC0\xAFx", "\xC0\xAFx"},
      {"surrogate ED A0 80", "\xED\xA0\x80", "\xED\xA0\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
      {"truncated euro at the end", "a\xE2\x82", "a\xE2\x82"},
      {"truncated emoji then an e acute", "\xF0\x9F\x98\xC3\xA9", "\xF0\x9F\x98\xE9"},
      {"lone continuation then a euro", "\x80\xE2\x82\xAC", "\x80\xA4"},
      {"euro cut by a letter", "\xE2\x82x\xE2\x82\xAC", "\xE2\x82x\xA4"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_load(c.utf8), c.internal) << c.name;
}

TEST(CharCode, SaveNeverWritesMalformedUtf8) {
  // Every internal text, whatever bytes it holds, encodes to valid UTF-8.
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; round++) {
    std::string s(1 + rng() % 12, '\0');
    for (char& c : s) c = static_cast<char>(rng() % 4 ? 0x80 + rng() % 128 : rng() % 128);
    std::string e = encode(s);
    ASSERT_TRUE(valid_utf8(e)) << "round " << round;
  }
  EXPECT_EQ(encode("\xE9"), "\xC3\xA9");          // a lone letter
  EXPECT_EQ(encode("\xC0\x80"), "\xC3\x80\xF0\x9F\x98\x80");  // no overlong form is copied
  EXPECT_EQ(encode("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xF0\x9F\x98\x80");  // nor a surrogate
}

TEST(CharCode, EveryValidUtf8TextComesBackByteForByte) {
  // Random texts from pieces chosen to meet at awkward places.
  const std::vector<std::string> pieces = {
      "a", "\n", "\r", "\xC3\x80", "\xC3\x83", "\xC3\xA0", "\xC3\xB7", "\xC3\xB0", "\xC3\xA9",
      "\xC3\xBF", "\xC2\xA0", "\xC2\xA4", "\xC2\xA9", "\xC2\x85", "\xC2\x90", "\xC2\xBF",
      "\xE2\x82\xAC", "\xE2\x80\x99", "\xC5\x92", "\xC5\x93", "\xF0\x9F\x98\x80",
      "\xF0\x9F\x8E\x82", "\xE4\xB8\xAD", "\xF0\x9F\x9A\x80", "\xCE\xBC", "\xED\x9F\xBF",
      "\xF4\x8F\xBF\xBF", "\xE0\xA0\x80"};
  std::mt19937 rng(11);
  for (int round = 0; round < 5000; round++) {
    std::string s;
    int n = 1 + rng() % 8;
    for (int i = 0; i < n; i++) s += pieces[rng() % pieces.size()];
    ASSERT_EQ(encode(decode_load(s)), s) << "round " << round;
  }
}

// Saving's encoder, sixteen bytes at a time over ASCII, against the rules
// read one byte at a time, over texts long enough for the wide path, with
// the non-ASCII bytes at every distance from each other.
TEST(CharCode, EncodingLongTextsFollowsTheRulesByteByByte) {
  auto by_rules = [](const std::string& s) {
    std::string o;
    const auto* p = reinterpret_cast<U>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
      unsigned char c = *p;
      if (c < 0x80) {
        o += char(c);
        p++;
      } else if (c < 0xA0) {
        o.append(reinterpret_cast<const char*>(KovBuffer::utf8_emojis[c - 0x80].utf8), 4);
        p++;
      } else if (c == 0xA4 || c == 0xAA || c == 0xB4 || c == 0xBA) {
        const CodeRow& r = KovBuffer::utf8_symbols[c == 0xA4 ? 0 : c == 0xAA ? 1 : c == 0xBA ? 2 : 3];
        o.append(reinterpret_cast<const char*>(r.utf8), r.len);
        p++;
      } else if (c < 0xC0) {
        o += '\xC2';
        o += char(c);
        p++;
      } else if (int k = utf8_valid_len(p, end)) {
        o.append(reinterpret_cast<const char*>(p), k);
        p += k;
      } else {
        o += '\xC3';
        o += char(c - 0x40);
        p++;
      }
    }
    return o;
  };
  std::mt19937 rng(17);
  for (int round = 0; round < 3000; round++) {
    std::string s(rng() % 200, '\0');
    int spread = 1 + rng() % 40;  // one byte in `spread` is not ASCII
    for (char& c : s) c = static_cast<char>(rng() % spread ? 0x20 + rng() % 0x5F : 0x80 + rng() % 128);
    ASSERT_EQ(encode(s), by_rules(s)) << "round " << round;
    // Up to a stop byte: the same output for the bytes before it.
    size_t stop = s.find('q');
    const auto* in = reinterpret_cast<U>(s.data());
    std::string out(4 * s.size() + 1, '\0');
    auto* o = reinterpret_cast<unsigned char*>(&out[0]);
    out.resize(KovBuffer::iso2utf8_until(in, in + s.size(), o, 'q') - o);
    ASSERT_EQ(out, by_rules(s.substr(0, stop))) << "round " << round;
    ASSERT_EQ(in - reinterpret_cast<U>(s.data()), int64_t(stop == std::string::npos ? s.size() : stop));
  }
}

// Long texts, where ASCII runs of every length between the other pieces
// take the wide paths: decoding in place gives what decoding into another
// buffer gives, and every valid text still comes back byte for byte.
TEST(CharCode, LongTextsDecodeInPlaceAndComeBack) {
  const std::vector<std::string> pieces = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE4\xB8\xAD",
                                           "\xC2\xA0", "\r\n", "\r"};
  std::mt19937 rng(23);
  for (int round = 0; round < 2000; round++) {
    std::string s;
    while (s.size() < 300) {
      s.append(rng() % 40, static_cast<char>('a' + rng() % 26));
      s += pieces[rng() % pieces.size()];
    }
    ASSERT_EQ(encode(decode_load(s)), s) << "round " << round;
    for (CrRule rule : {KEEP_CR, DROP_CR_BEFORE_LF}) {
      std::string apart(s.size(), '\0'), in_place = s;
      apart.resize(decode_utf8(reinterpret_cast<U>(s.data()), s.size(), reinterpret_cast<unsigned char*>(&apart[0]),
                               rule, false));
      in_place.resize(decode_utf8(reinterpret_cast<U>(in_place.data()), in_place.size(),
                                  reinterpret_cast<unsigned char*>(&in_place[0]), rule, false));
      ASSERT_EQ(in_place, apart) << "round " << round;
      if (rule == DROP_CR_BEFORE_LF) {
        std::string expect = decode_load(s);
        size_t at = 0;
        while ((at = expect.find("\r\n", at)) != std::string::npos) expect.erase(at, 1);
        ASSERT_EQ(apart, expect) << "round " << round;
      }
    }
  }
}

TEST(CharCode, TypedTextDropsCrAndMapsMicro) {
  std::string in = "a\r\nb\xCE\xBC\xE2\x82\xAC\xE9", out(in.size(), '\0');
  int n = KovBuffer::utf2iso(reinterpret_cast<U>(in.data()), reinterpret_cast<unsigned char*>(&out[0]),
                             static_cast<int>(in.size()));
  out.resize(n);
  EXPECT_EQ(out, "a\nb\xB5\xA4\xE9");  // a stray byte is kept as a Latin-1 letter
}

TEST(CharCode, TableLookups) {
  const unsigned char euro[] = {0xE2, 0x82, 0xAC, 'x'};
  U p = euro;
  int n = 10;
  EXPECT_EQ(KovBuffer::utf8_to_symbol(p, euro + 4, &n), 0xA4);
  EXPECT_EQ(p, euro + 3);
  EXPECT_EQ(n, 8);
  p = euro;  // cut short: no match, nothing read past the end
  EXPECT_EQ(KovBuffer::utf8_to_symbol(p, euro + 2, nullptr), 0);
  EXPECT_EQ(p, euro);
  const unsigned char grin[] = {0xF0, 0x9F, 0x98, 0x81};
  p = grin;
  EXPECT_EQ(KovBuffer::utf8_to_emoji(p, grin + 4, nullptr), 0x81);
  EXPECT_EQ(KovBuffer::symbol_to_utf8(0xAA), 1);
  EXPECT_EQ(KovBuffer::symbol_to_utf8(0xBA), 2);
  EXPECT_EQ(KovBuffer::symbol_to_utf8(0xB4), 3);
  EXPECT_EQ(KovBuffer::symbol_to_utf8(0xA4), 0);
}

}  // namespace

namespace {

// The word-at-a-time scans against a byte-at-a-time reading of the rules.
TEST(CharCode, FastScansAgreeWithAPlainReading) {
  const char alphabet[] = {'a', 'b', '\r', '\n', '\xC3', '\xA9', '\xE2', '\x82', '\xAC', '\xFF', '\xC0', '\xED', '\xA0', '\xF5'};
  std::mt19937 rng(13);
  for (int round = 0; round < 3000; round++) {
    std::string s(rng() % 70, '\0');
    for (char& c : s) c = alphabet[rng() % (round % 2 ? 4 : sizeof alphabet)];
    int64_t crlf = 0, lf = 0;
    for (size_t i = 0; i < s.size(); i++) {
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') crlf++, i++;
      else if (s[i] == '\n') lf++;
    }
    // Sequences: a lead byte and enough continuation bytes, skipped whole;
    // the ones that are not well-formed, and stray high bytes, are bad.
    int64_t seqs = 0, bad = 0;
    const auto* b = reinterpret_cast<U>(s.data());
    for (size_t i = 0; i < s.size();) {
      unsigned char x = b[i];
      size_t k = x >= 0xC0 && x <= 0xDF ? 1 : x >= 0xE0 && x <= 0xEF ? 2 : x >= 0xF0 && x <= 0xF7 ? 3 : 0;
      bool whole = k > 0 && i + k < s.size();
      for (size_t j = 1; whole && j <= k; j++) whole = (b[i + j] & 0xC0) == 0x80;
      if (whole) {
        seqs++;
        if (utf8_valid_len(b + i, b + s.size()) != int(k + 1)) bad++;
        i += k + 1;
        continue;
      }
      if (x >= 0x80) bad++;
      i += x == '\r' && i + 1 < s.size() && b[i + 1] == '\n' ? 2 : 1;
    }
    TypeCounts c;
    count_types(reinterpret_cast<U>(s.data()), s.size(), c);
    ASSERT_EQ(c.crlf, crlf) << round;
    ASSERT_EQ(c.lf, lf) << round;
    ASSERT_EQ(c.utf8, seqs) << round;
    ASSERT_EQ(c.bad_utf8, bad) << round;

    for (CrRule rule : {DROP_CR_BEFORE_LF, DROP_EVERY_CR}) {
      std::string expect;
      for (size_t i = 0; i < s.size(); i++)
        if (!(s[i] == '\r' && (rule == DROP_EVERY_CR || (i + 1 < s.size() && s[i + 1] == '\n'))))
          expect += s[i];
      std::string t = s;
      t.resize(drop_crs(reinterpret_cast<unsigned char*>(&t[0]), t.size(), rule));
      ASSERT_EQ(t, expect) << round;
    }
  }
}

}  // namespace

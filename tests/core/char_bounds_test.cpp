// Character bounds of the internal code: a UTF-8 text loaded into it reads
// back as the code points Python's decoder gives for the same text, from
// either end and from any byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/char_bounds.h"
#include "core/char_code.h"
#include "internal_code.h"

namespace {

using U = const unsigned char*;

struct CharsCase {
  const char* utf8;
  std::vector<uint32_t> cps;  // [ord(c) for c in text], by Python
};

const CharsCase CASES[] = {
    {u8"é 閑 é", {0xe9, 0x20, 0x9591, 0x20, 0xe9}},
    {u8"«да» лыжи", {0xab, 0x434, 0x430, 0xbb, 0x20, 0x43b, 0x44b, 0x436, 0x438}},
    {u8"間 é", {0x9593, 0x20, 0xe9}},
    {u8"Straße 中文 ä", {0x53, 0x74, 0x72, 0x61, 0xdf, 0x65, 0x20, 0x4e2d, 0x6587, 0x20, 0xe4}},
    {u8"Señor Ньютон", {0x53, 0x65, 0xf1, 0x6f, 0x72, 0x20, 0x41d, 0x44c, 0x44e, 0x442, 0x43e, 0x43d}},
    {u8"привет 😀 мир", {0x43f, 0x440, 0x438, 0x432, 0x435, 0x442, 0x20, 0x1f600, 0x20, 0x43c, 0x438, 0x440}},
    {u8"Фа € Фб", {0x424, 0x430, 0x20, 0x20ac, 0x20, 0x424, 0x431}},
    {u8"αβγ", {0x3b1, 0x3b2, 0x3b3}},
    {u8"Éœ€ß😙💓 日本語", {0xc9, 0x153, 0x20ac, 0xdf, 0x1f619, 0x1f493, 0x20, 0x65e5, 0x672c, 0x8a9e}},
    {u8"é😀ж", {0xe9, 0x1f600, 0x436}},
    {u8"Ð€", {0xd0, 0x20ac}},
};

TEST(CharBounds, ReadsTheCodePointsOfTheLoadedText) {
  for (const CharsCase& c : CASES) {
    SCOPED_TRACE(c.utf8);
    std::string t = internal_code_of(c.utf8);
    U b = reinterpret_cast<U>(t.data());
    U e = b + t.size();
    // Forward, character by character.
    std::vector<uint32_t> got;
    std::vector<U> starts;
    for (U p = b; p < e;) {
      CharAt ch = char_at(p, e, true);
      ASSERT_EQ(ch.len, char_len(p, e, true));
      got.push_back(ch.cp);
      starts.push_back(p);
      p += ch.len;
    }
    EXPECT_EQ(got, c.cps);
    // Backward, the same starts.
    std::vector<U> back;
    for (U p = e; p > b; p = char_before(b, p, e, true)) back.insert(back.begin(), char_before(b, p, e, true));
    EXPECT_EQ(back, starts);
    // From every byte, the start of its character.
    size_t k = 0;
    for (U p = b; p < e; p++) {
      if (k + 1 < starts.size() && starts[k + 1] == p) k++;
      EXPECT_EQ(char_start(b, p, e, true), starts[k]) << "byte " << (p - b);
      EXPECT_EQ(char_boundary(b, p, e, true), starts[k] == p) << "byte " << (p - b);
    }
  }
}

TEST(CharBounds, AnIsoTextIsReadByteForByte) {
  std::string t = "\xC3\xA9\xE9\x96\x91";
  U b = reinterpret_cast<U>(t.data());
  U e = b + t.size();
  for (U p = b; p < e; p++) {
    EXPECT_EQ(char_len(p, e, false), 1);
    EXPECT_EQ(char_start(b, p, e, false), p);
    EXPECT_EQ(char_at(p, e, false).cp, *p == 0x96 ? 0x1F493u : *p == 0x91 ? 0x1F619u : uint32_t{*p});
  }
}

}  // namespace

// The key derived from a pass phrase and the rotor machine. Files already
// written depend on both exactly.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/file_formats.h"
#include "core/kov_buffer.h"

namespace {

std::vector<int> key_of(const char* phrase) {
  KovBuffer::hash(phrase);
  std::vector<int> k;
  for (int i = 0; i < 13; i++) k.push_back(static_cast<unsigned char>(KovBuffer::crypt_key[i]));
  EXPECT_EQ(KovBuffer::crypt_key[13], 0);
  return k;
}

TEST(KeyHash, KnownPhrases) {
  EXPECT_EQ(key_of("secret"), (std::vector<int>{103, 86, 39, 102, 96, 69, 107, 34, 67, 58, 60, 113, 55}));
  // An intermediate 127 becomes the key byte 1.
  EXPECT_EQ(key_of("a"), (std::vector<int>{48, 113, 34, 71, 36, 77, 86, 35, 88, 105, 42, 1, 44}));
  // An empty answer takes the built-in phrase: the same key in every process.
  std::vector<int> empty = key_of("");
  EXPECT_EQ(empty, key_of(""));
  EXPECT_NE(empty, key_of("secret"));
  for (int b : key_of("\xFF\xFE\x80 high bytes")) EXPECT_NE(b, 0);
}

std::string transformed(const std::string& phrase, std::string s) {
  KovBuffer::hash(phrase.c_str());
  KovBuffer::crypt_setup();
  KovBuffer::rotor_transform(reinterpret_cast<unsigned char*>(&s[0]), static_cast<int64_t>(s.size()));
  return s;
}

TEST(Rotor, TwiceIsTheIdentity) {
  std::mt19937 rng(3);
  std::string s(70000, '\0');  // past 65536 bytes the second rotor turns over
  for (char& c : s) c = static_cast<char>(rng());
  for (const char* phrase : {"secret", "a", ""}) {
    std::string once = transformed(phrase, s);
    EXPECT_NE(once, s);
    EXPECT_EQ(transformed(phrase, once), s) << phrase;
  }
}

TEST(Rotor, ByteNDependsOnlyOnTheByteAndN) {
  std::string a(600, 'x'), b = a;
  b[5] = 'y';
  b[300] = 'z';
  std::string ta = transformed("secret", a), tb = transformed("secret", b);
  for (size_t i = 0; i < a.size(); i++)
    if (a[i] == b[i]) {
      EXPECT_EQ(ta[i], tb[i]) << i;
    }
  EXPECT_NE(transformed("secret", a), transformed("other", a));  // tables follow the key
}

TEST(Plausibility, TextPassesRandomBytesDoNot) {
  auto plausible = [](const std::string& s) {
    return plausible_plain(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  };
  EXPECT_TRUE(plausible(""));
  EXPECT_TRUE(plausible("plain text\twith tabs\r\n"));
  EXPECT_TRUE(plausible("\xF0\x9F\x98\x80\xF0\x9F\x98\x81 emoji in UTF-8 \xC2\x85\n"));
  EXPECT_TRUE(plausible("Latin-1 \xE9t\xE9 with a cp1252 \x93quote\x94 or two, fine.\n"));
  std::mt19937 rng(5);
  std::string r(256, '\0');
  for (char& c : r) c = static_cast<char>(rng());
  EXPECT_FALSE(plausible(r));
}

}  // namespace

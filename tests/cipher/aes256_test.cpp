// AES-256 blocks against published known answers, and the stream format.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cipher/aes256.h"

namespace {

ByteArray hex(const std::string& s) {
  ByteArray b;
  for (size_t i = 0; i + 1 < s.size(); i += 2) b.push_back(static_cast<unsigned char>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return b;
}

ByteArray pattern(size_t n, unsigned seed) {
  ByteArray b(n);
  for (size_t i = 0; i < n; i++) b[i] = static_cast<unsigned char>((i * 131 + seed * 7 + (i >> 5)) & 255);
  return b;
}

struct KnownAnswer {
  const char* key;
  const char* plain;
  const char* cipher;
};

// FIPS-197 appendix C.3 and the ECB-AES256 example of SP 800-38A.
const KnownAnswer known_answers[] = {
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "6bc1bee22e409f96e93d7e117393172a", "f3eed1bdb5d2a03c064b5a7e3db181f8"},
    {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "ae2d8a571e03ac9c9eb76fac45af8e51", "591ccb10d410ed26dc5ba74a31362870"},
    {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "30c81c46a35ce411e5fbc1191a0a52ef", "b6ed21b99ca6f4f9f153e7b1beafed1d"},
    {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "f69f2445df4f9b17ad2b417be66c3710", "23304b7a39f9f3ff067d8d8f9e24ecc7"},
};

TEST(Aes256Block, KnownAnswersBothWays) {
  for (const auto& ka : known_answers) {
    SCOPED_TRACE(ka.plain);
    Aes256 aes(hex(ka.key));  // 32 key bytes: no salt, the cipher key is the key
    aes.expand_dec_key();
    ByteArray block = hex(ka.plain);
    aes.encrypt(block.data());
    EXPECT_EQ(block, hex(ka.cipher));
    aes.decrypt(block.data());
    EXPECT_EQ(block, hex(ka.plain));
  }
}

// The stream through the processor's instructions and through the tables
// gives the same bytes, and the known answers.
TEST(Aes256Block, InstructionsAndTablesAgree) {
  bool had = Aes256::hardware;
  ByteArray key = hex(known_answers[1].key), plain;
  for (int i = 1; i <= 4; i++) {
    ByteArray b = hex(known_answers[i].plain);
    plain.insert(plain.end(), b.begin(), b.end());
  }
  plain.push_back('!');  // and a short last block
  ByteArray results[2], back[2];
  for (bool hw : {false, true}) {
    Aes256::hardware = hw && had;
    Aes256::encrypt(key, plain, results[hw]);
    Aes256::decrypt(key, results[hw], back[hw]);
    EXPECT_EQ(back[hw], plain);
  }
  Aes256::hardware = had;
  EXPECT_EQ(results[0], results[1]);
  std::string expected = "0f";  // 65 bytes: fifteen bytes of padding
  for (int i = 1; i <= 4; i++) expected += known_answers[i].cipher;
  EXPECT_EQ(ByteArray(results[0].begin(), results[0].begin() + 65), hex(expected));
}

// Runs `body` once through the table code and once through the processor's
// instructions (twice through the tables where the processor has none).
template <class F>
void with_each_block_code(F body) {
  bool had = Aes256::hardware;
  for (bool hw : {false, true}) {
    Aes256::hardware = hw && had;
    SCOPED_TRACE(hw ? "instructions" : "tables");
    body(hw);
  }
  Aes256::hardware = had;
}

// Feeds `plain` in pieces of `piece` bytes (0: all at once).
ByteArray encrypt_in_pieces(const ByteArray& key, const ByteArray& plain, size_t piece) {
  ByteArray out;
  Aes256 a(key);
  a.encrypt_start(plain.size(), out);
  size_t step = piece ? piece : plain.size() + 1;
  for (size_t at = 0; at < plain.size(); at += step)
    a.encrypt_continue(plain.data() + at, std::min(step, plain.size() - at), out);
  a.encrypt_end(out);
  return out;
}

ByteArray decrypt_in_pieces(const ByteArray& key, const ByteArray& stream, size_t piece) {
  ByteArray out;
  Aes256 a(key);
  a.decrypt_start(stream.size());
  size_t step = piece ? piece : stream.size() + 1;
  for (size_t at = 0; at < stream.size(); at += step)
    a.decrypt_continue(stream.data() + at, std::min(step, stream.size() - at), out);
  a.decrypt_end(out);
  return out;
}

// Many blocks go through the instructions several at a time: every block of
// a long stream, the blocks after the last full group and a short last block
// must still come out as the published answers, whatever the feeding.
TEST(Aes256Block, LongStreamsAreBlockByBlockKnownAnswers) {
  ByteArray key = hex(known_answers[1].key), plain;
  std::string expected = "0b";  // 4 * 5 blocks and 5 bytes: eleven bytes of padding
  for (int rep = 0; rep < 5; rep++)
    for (int i = 1; i <= 4; i++) {
      ByteArray b = hex(known_answers[i].plain);
      plain.insert(plain.end(), b.begin(), b.end());
      expected += known_answers[i].cipher;
    }
  for (char c : std::string("tail!")) plain.push_back(static_cast<unsigned char>(c));
  with_each_block_code([&](bool) {
    for (size_t piece : {0, 1, 5, 16, 33, 130}) {
      ByteArray out = encrypt_in_pieces(key, plain, piece);
      ASSERT_EQ(out.size(), 1 + 21 * 16u) << "pieces of " << piece;
      EXPECT_EQ(ByteArray(out.begin(), out.begin() + 1 + 20 * 16), hex(expected)) << "pieces of " << piece;
      EXPECT_EQ(decrypt_in_pieces(key, out, piece), plain) << "pieces of " << piece;
    }
  });
}

// The two block codes give the same stream over odd lengths and many blocks,
// and each reads what the other wrote.
TEST(Aes256Block, InstructionsAndTablesGiveTheSameStreams) {
  ByteArray full_key = pattern(32, 12), short_key = pattern(13, 13);
  for (size_t n : {1, 15, 16, 17, 127, 128, 129, 16 * 8 * 5 + 3, 4096 + 9, 100000}) {
    SCOPED_TRACE(std::to_string(n) + " plain bytes");
    ByteArray plain = pattern(n, 14), streams[2], salted[2];
    with_each_block_code([&](bool hw) {
      streams[hw] = encrypt_in_pieces(full_key, plain, 0);
      salted[hw] = encrypt_in_pieces(short_key, plain, 0);
    });
    EXPECT_EQ(streams[0], streams[1]);  // no salt: the same bytes
    with_each_block_code([&](bool hw) {
      EXPECT_EQ(decrypt_in_pieces(full_key, streams[!hw], 0), plain);
      EXPECT_EQ(decrypt_in_pieces(short_key, salted[!hw], 0), plain);
      EXPECT_EQ(decrypt_in_pieces(short_key, salted[!hw], 37), plain);
    });
  }
}

// A stream written by an earlier build, which enciphered one block at a time
// (13-byte key, 19 salt bytes, pad count 12, ten blocks).
TEST(Aes256Stream, StreamOfAnEarlierBuildStillDeciphers) {
  const std::string key = "thirteen-byte";
  const std::string text =
      "A file enciphered before the cipher took eight blocks at a time still opens with the same "
      "key, and so does the short last block that ends this text.";
  const ByteArray stream = hex(
      "d38003e8c19356cec468387d37309cabc06ec30c598117a9db7554f11c6d99c93c4d209c"
      "d5971c0add099ea32ade986e5ef7ef726a1d3e0fdeccac99fc19f16201e726c003ba42e2"
      "634da3da924cb6d2cc54ece3a031c56c2ac670ef7632484fe6b44a4808c10868edde6f52"
      "f2d39bf1c2b440274e10749b5e17654349df8ddd280c871541bf55cc58b9e0eb6b0c628b"
      "961a035b1a0bbf59bf60e8e5d05913de307ed0d815ff5619c54922cb1c03d129ebfff860");
  ByteArray k(key.begin(), key.end()), plain(text.begin(), text.end());
  with_each_block_code([&](bool) {
    EXPECT_EQ(decrypt_in_pieces(k, stream, 0), plain);
    EXPECT_EQ(decrypt_in_pieces(k, stream, 7), plain);
  });
}

// A 32-byte key has no salt, so the stream is the pad count and plain ECB.
TEST(Aes256Stream, FullKeyStreamIsPadCountAndEcbBlocks) {
  ByteArray key = hex(known_answers[1].key), out;
  ByteArray plain = hex(std::string(known_answers[1].plain) + known_answers[2].plain);
  Aes256::encrypt(key, plain, out);
  ByteArray expected = hex(std::string("00") + known_answers[1].cipher + known_answers[2].cipher);
  EXPECT_EQ(out, expected);
}

TEST(Aes256Stream, LengthsForKeyAndPlainLengths) {
  for (size_t k : {0, 1, 13, 32, 40}) {
    for (size_t n : {0, 1, 15, 16, 17, 1000}) {
      SCOPED_TRACE(std::to_string(k) + " key bytes, " + std::to_string(n) + " plain bytes");
      ByteArray key = pattern(k, 1), plain = pattern(n, 2), out;
      Aes256::encrypt(key, plain, out);
      size_t salt = 32 - (k < 32 ? k : 32);
      EXPECT_EQ(out.size(), salt + 1 + (n + 15) / 16 * 16);
      EXPECT_EQ(out[salt], (16 - n % 16) % 16);
      ByteArray back;
      Aes256::decrypt(key, out, back);
      EXPECT_EQ(back, plain);
    }
  }
}

TEST(Aes256Stream, DecryptionFeedsMaySplitAnywhere) {
  ByteArray key = pattern(13, 3), plain = pattern(1000, 4), stream;
  Aes256::encrypt(key, plain, stream);
  ByteArray one;
  Aes256::decrypt(key, stream, one);
  ASSERT_EQ(one, plain);

  ByteArray bytewise;
  Aes256 a(key);
  a.decrypt_start(stream.size());
  for (unsigned char c : stream) a.decrypt_continue(&c, 1, bytewise);
  a.decrypt_end(bytewise);
  EXPECT_EQ(bytewise, plain);

  // Splits inside the salt, at the pad count, inside and at block bounds.
  for (size_t cut : {size_t(1), size_t(18), size_t(19), size_t(20), size_t(35), size_t(36), size_t(37), size_t(500), stream.size() - 1}) {
    ByteArray split;
    Aes256 b(key);
    b.decrypt_start(stream.size());
    b.decrypt_continue(stream.data(), cut, split);
    b.decrypt_continue(stream.data() + cut, stream.size() - cut, split);
    b.decrypt_end(split);
    EXPECT_EQ(split, plain) << "cut at " << cut;
  }
}

TEST(Aes256Stream, SaltIsFreshForEveryStream) {
  ByteArray key = pattern(13, 5), plain = pattern(40, 6), a, b;
  Aes256::encrypt(key, plain, a);
  Aes256::encrypt(key, plain, b);
  EXPECT_NE(ByteArray(a.begin(), a.begin() + 19), ByteArray(b.begin(), b.begin() + 19));
  EXPECT_NE(a, b);
}

TEST(Aes256Stream, WrongKeyGivesTheSameLength) {
  ByteArray plain = pattern(100, 7), stream, back;
  Aes256::encrypt(pattern(13, 8), plain, stream);
  Aes256::decrypt(pattern(13, 9), stream, back);
  EXPECT_EQ(back.size(), plain.size());
  EXPECT_NE(back, plain);
}

TEST(Aes256Stream, DamagedStreamsFailInsteadOfUnderflowing) {
  ByteArray key = pattern(13, 10), plain = pattern(20, 11), stream;
  Aes256::encrypt(key, plain, stream);

  ByteArray bad_pad = stream, out;
  bad_pad[19] = 16;  // pad count after the 19 salt bytes
  Aes256 a(key);
  a.decrypt_start(bad_pad.size());
  a.decrypt_continue(bad_pad, out);
  EXPECT_TRUE(a.failed());
  EXPECT_TRUE(out.empty());

  Aes256 b(key);  // shorter than its salt
  b.decrypt_start(10);
  b.decrypt_continue(stream.data(), 10, out);
  EXPECT_TRUE(b.failed());
  EXPECT_TRUE(out.empty());

  // A pad count larger than the blocks that follow it.
  ByteArray tiny(stream.begin(), stream.begin() + 20);
  tiny[19] = 15;
  Aes256 c(key);
  c.decrypt_start(tiny.size());
  c.decrypt_continue(tiny, out);
  EXPECT_TRUE(c.failed());
}

}  // namespace

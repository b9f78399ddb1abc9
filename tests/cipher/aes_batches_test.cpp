// The processor's rounds take eight blocks at a time: streams of many
// lengths, fed in pieces of many sizes, give the bytes of the portable code
// and come back whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "cipher/aes256.h"

namespace {

TEST(Aes256Batches, StreamsOfManyLengthsAgreeAndComeBack) {
  ByteArray key;
  for (int i = 0; i < 13; i++) key.push_back(static_cast<unsigned char>('a' + i));
  for (size_t n : {0u, 1u, 15u, 16u, 17u, 127u, 128u, 129u, 16u * 8u * 5u + 3u, 4096u + 77u}) {
    ByteArray plain(n);
    for (size_t i = 0; i < n; i++) plain[i] = static_cast<unsigned char>(i * 31 + 7);
    ByteArray enc[2], dec[2];
    bool had = Aes256::hardware;
    for (bool hw : {false, true}) {
      Aes256::hardware = hw && had;
      Aes256::encrypt(key, plain, enc[hw]);
      Aes256::decrypt(key, enc[hw], dec[hw]);
      EXPECT_EQ(dec[hw], plain) << n << " bytes, instructions " << hw;
      // Fed in uneven pieces, deciphering gives the same text.
      Aes256 d(key);
      ByteArray pieces;
      d.decrypt_start(enc[hw].size());
      for (size_t at = 0; at < enc[hw].size(); at += 37) {
        size_t len = std::min<size_t>(37, enc[hw].size() - at);
        d.decrypt_continue(enc[hw].data() + at, len, pieces);
      }
      d.decrypt_end(pieces);
      EXPECT_EQ(pieces, plain) << n << " bytes in pieces, instructions " << hw;
    }
    Aes256::hardware = had;
    // Both ways encipher the blocks alike (the salts differ: compare the
    // other way's deciphering instead).
    Aes256::hardware = false;
    ByteArray cross;
    Aes256::decrypt(key, enc[1], cross);
    Aes256::hardware = had;
    EXPECT_EQ(cross, plain) << n << " bytes enciphered by the instructions, deciphered by the tables";
  }
}

}  // namespace

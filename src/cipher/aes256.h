#pragma once
// AES-256 (FIPS-197) applied to each 16-byte block on its own, and the stream
// that follows the 4-byte header of an AES-enciphered file:
//
//   salt       32 - k bytes, random (k = key length, at most 32)
//   pad count  1 byte: (16 - n % 16) % 16, the zero bytes added to the last block
//   blocks     16 * ceil(n / 16) bytes, each block enciphered separately
//
// The cipher key is the key bytes followed by the salt. There is no chaining
// and no integrity check: a wrong key gives text of the right length.
#include <cstddef>
#include <cstdint>
#include "core/byte_array.h"

class Aes256 {
 public:
  explicit Aes256(const ByteArray& key);
  Aes256(const unsigned char* key, size_t n);

  // Every operation appends to `out` and returns out's size after the call.
  size_t encrypt_start(size_t plain_length, ByteArray& out);
  size_t encrypt_continue(const unsigned char* bytes, size_t length, ByteArray& out);
  size_t encrypt_continue(const ByteArray& bytes, ByteArray& out);
  size_t encrypt_end(ByteArray& out);
  size_t decrypt_start(size_t enciphered_length);
  size_t decrypt_continue(const unsigned char* bytes, size_t length, ByteArray& out);
  size_t decrypt_continue(const ByteArray& bytes, ByteArray& out);
  size_t decrypt_end(ByteArray& out);

  // The whole sequence on a temporary object; the output size.
  static size_t encrypt(const ByteArray& key, const unsigned char* plain, size_t n, ByteArray& out);
  static size_t encrypt(const ByteArray& key, const ByteArray& plain, ByteArray& out);
  static size_t decrypt(const ByteArray& key, const unsigned char* in, size_t n, ByteArray& out);
  static size_t decrypt(const ByteArray& key, const ByteArray& in, ByteArray& out);

  // One 16-byte block in place under the current cipher key.
  void encrypt(unsigned char* block) const;
  void decrypt(unsigned char* block) const;

  // The stream could not be used: no random salt could be drawn (encrypting),
  // or the stream is shorter than its salt or its pad count is over 15
  // (decrypting). Output already appended stays; the caller discards it.
  bool failed() const { return failed_; }
  size_t salt_size() const { return salt_.size(); }

  // Key schedules of the cipher key (key bytes then salt).
  void expand_enc_key();
  void expand_dec_key();

  // The processor's AES instructions serve when it has them (tests turn
  // them off to check the portable code against the same answers).
  static bool hardware;

 private:
  // Whole blocks from `in` to `out`, which are the same bytes or apart.
  void encrypt_blocks(const unsigned char* in, unsigned char* out, size_t blocks) const;
  void decrypt_blocks(const unsigned char* in, unsigned char* out, size_t blocks) const;
  void check_and_encrypt_buffer(ByteArray& out);
  void check_and_decrypt_buffer(ByteArray& out);

  ByteArray key_;                 // at most 32 key bytes
  ByteArray salt_;                // 32 - key length bytes
  uint32_t enc_rk_[60] = {};      // round keys, encryption order
  uint32_t dec_rk_[60] = {};      // round keys of the equivalent inverse cipher
  unsigned char enc_bytes_[240] = {};  // the same round keys as bytes, for the instructions
  unsigned char dec_bytes_[240] = {};
  unsigned char pending_[48] = {};  // salt and pad count, then one block
  uint8_t pending_pos_ = 0;
  uint64_t remaining_ = 0;        // stream bytes still to write / plain bytes to deliver
  bool decrypt_initialised_ = false;
  bool failed_ = false;
};

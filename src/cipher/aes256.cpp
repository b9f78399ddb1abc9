// AES-256 with table lookups: each round is sixteen lookups in four tables
// that fold SubBytes, ShiftRows and MixColumns together. The tables are built
// once from the field arithmetic, so no table is written out by hand. The key
// schedule is computed once per stream, not once per block.
#include "cipher/aes256.h"

#include <sys/random.h>
#if defined(__x86_64__) || defined(__i386__)
#include <wmmintrin.h>
#define ORVN_AES_NI 1
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

struct Tables {
  unsigned char sbox[256], inv_sbox[256];
  uint32_t te[4][256], td[4][256];
  Tables();
};

// Multiplies by x in GF(2^8): shift left, and when the top bit was set, xor 0x1b to keep the
// result in 8 bits. Example: 0x80 shifts to 0x00 and becomes 0x1b.
unsigned char xtime(unsigned char x) { return static_cast<unsigned char>((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }

// Shift-and-add multiplication in GF(2^8): for each set bit of b the current a is added (xored)
// into r, and a doubles through xtime. Example gmul(3, 3): r = 3, a = 6, then r = 3 ^ 6 = 5.
unsigned char gmul(unsigned char a, unsigned char b) {
  unsigned char r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = xtime(a);
    b >>= 1;
  }
  return r;
}

uint32_t ror8(uint32_t w) { return (w >> 8) | (w << 24); }

// Runs once, through tables(); the inverse is found by trying all 255 nonzero y, which costs
// little because it happens only once.
Tables::Tables() {
  // The S-box: the multiplicative inverse in GF(2^8), then the affine map.
  for (int x = 0; x < 256; x++) {
    // Zero has no inverse and maps through the affine step as 0.
    unsigned char inv = 0;
    if (x)
      for (int y = 1; y < 256; y++)
        if (gmul(static_cast<unsigned char>(x), static_cast<unsigned char>(y)) == 1) {
          inv = static_cast<unsigned char>(y);
          break;
        }
    unsigned char s = inv;
    // The affine map: inv xored with its rotations left by 1 to 4 bits, then with 0x63.
    for (int k = 1; k <= 4; k++) s ^= static_cast<unsigned char>((inv << k) | (inv >> (8 - k)));
    s ^= 0x63;
    sbox[x] = s;
    // Filling inv_sbox this way relies on the S-box being a permutation of 0..255.
    inv_sbox[s] = static_cast<unsigned char>(x);
  }
  for (int x = 0; x < 256; x++) {
    unsigned char s = sbox[x], i = inv_sbox[x];
    // e is the column (2s, s, s, 3s), top byte first: MixColumns of a column whose only nonzero
    // byte is s. d is the InvMixColumns column (14i, 9i, 13i, 11i) of the inverse S-box output.
    uint32_t e = (uint32_t(gmul(s, 2)) << 24) | (uint32_t(s) << 16) | (uint32_t(s) << 8) | gmul(s, 3);
    uint32_t d = (uint32_t(gmul(i, 14)) << 24) | (uint32_t(gmul(i, 9)) << 16) |
                 (uint32_t(gmul(i, 13)) << 8) | gmul(i, 11);
    // Each following table is the one before rotated right by a byte, so a round needs no
    // rotations of its own.
    for (int t = 0; t < 4; t++) {
      te[t][x] = e;
      td[t][x] = d;
      e = ror8(e);
      d = ror8(d);
    }
  }
}

// A function-local static: built on the first call, and C++ makes that first initialisation
// thread-safe.
const Tables& tables() {
  static const Tables t;
  return t;
}

// Words are big-endian, so byte 0 of a column is the top byte, as the tables are laid out.
uint32_t load_be(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void store_be(unsigned char* p, uint32_t w) {
  p[0] = static_cast<unsigned char>(w >> 24);
  p[1] = static_cast<unsigned char>(w >> 16);
  p[2] = static_cast<unsigned char>(w >> 8);
  p[3] = static_cast<unsigned char>(w);
}

// Used by the key schedule: the S-box on each byte of the word.
uint32_t sub_word(const Tables& T, uint32_t w) {
  return (uint32_t(T.sbox[w >> 24]) << 24) | (uint32_t(T.sbox[(w >> 16) & 255]) << 16) |
         (uint32_t(T.sbox[(w >> 8) & 255]) << 8) | T.sbox[w & 255];
}

// Salt bytes from the system's random source.
bool fill_random(unsigned char* p, size_t n) {
  // getrandom may return fewer bytes than asked, so the loop goes on until n reaches 0; EINTR
  // retries, and any other error reads the bytes still owed from /dev/urandom.
  while (n > 0) {
    ssize_t k = getrandom(p, n, 0);
    if (k < 0) {
      if (errno == EINTR) continue;
      FILE* f = fopen("/dev/urandom", "rb");
      if (!f) return false;
      bool ok = fread(p, 1, n, f) == n;
      fclose(f);
      return ok;
    }
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

}  // namespace

Aes256::Aes256(const ByteArray& key) : Aes256(key.data(), key.size()) {}

// A key longer than 32 bytes is cut to 32; a shorter one leaves 32 - n salt bytes. Example: a
// 20-byte key gets 12 salt bytes, zero until encrypt_start fills them or decrypt_continue reads
// them from the stream. A 32-byte key has no salt.
Aes256::Aes256(const unsigned char* key, size_t n) {
  if (n > 32) n = 32;
  key_.assign(key, key + n);
  salt_.assign(32 - n, 0);
}

// The 32 bytes of key, then salt, give 8 words, expanded to 60: fifteen round keys of four words
// each.
void Aes256::expand_enc_key() {
  const Tables& T = tables();
  unsigned char k[32];
  if (!key_.empty()) memcpy(k, key_.data(), key_.size());
  if (!salt_.empty()) memcpy(k + key_.size(), salt_.data(), salt_.size());
  for (int i = 0; i < 8; i++) enc_rk_[i] = load_be(k + 4 * i);
  uint32_t rcon = 1;
  for (int i = 8; i < 60; i++) {
    uint32_t t = enc_rk_[i - 1];
    // Every eighth word is rotated a byte, substituted and xored with the round constant; rcon
    // doubles each time (1, 2, 4, ...) and is used seven times, for i = 8 to 56.
    if (i % 8 == 0) {
      t = sub_word(T, (t << 8) | (t >> 24)) ^ (rcon << 24);
      rcon = xtime(static_cast<unsigned char>(rcon));
    } else if (i % 8 == 4) {
      t = sub_word(T, t);
    }
    enc_rk_[i] = enc_rk_[i - 8] ^ t;
  }
  memset(k, 0, sizeof k);
  // The byte form for the instruction path: store_be gives each round key in the byte order of the
  // blocks themselves.
  for (int i = 0; i < 60; i++) store_be(enc_bytes_ + 4 * i, enc_rk_[i]);
}

// The equivalent inverse cipher: round keys in reverse order, the inner ones
// passed through InvMixColumns.
void Aes256::expand_dec_key() {
  const Tables& T = tables();
  expand_enc_key();
  // Decryption round r uses encryption round key 14 - r.
  for (int r = 0; r <= 14; r++)
    for (int c = 0; c < 4; c++) {
      uint32_t w = enc_rk_[4 * (14 - r) + c];
      // td holds InvMixColumns of the inverse S-box output, so passing each byte through sbox
      // first cancels the substitution and leaves InvMixColumns alone.
      if (r > 0 && r < 14)
        w = T.td[0][T.sbox[w >> 24]] ^ T.td[1][T.sbox[(w >> 16) & 255]] ^
            T.td[2][T.sbox[(w >> 8) & 255]] ^ T.td[3][T.sbox[w & 255]];
      dec_rk_[4 * r + c] = w;
    }
  for (int i = 0; i < 60; i++) store_be(dec_bytes_ + 4 * i, dec_rk_[i]);
}

#ifdef ORVN_AES_NI
namespace {

// The same rounds through the processor's AES instructions; the decryption
// keys are those of the equivalent inverse cipher, as above. Each round of a
// block waits for the round before it, so eight independent blocks go through
// the rounds side by side to keep the AES unit busy; the round keys stay in
// registers (or the first level of cache) for the whole run.
template <bool Enc>
__attribute__((target("aes,sse2"), always_inline)) inline __m128i ni_round(__m128i x, __m128i k) {
  return Enc ? _mm_aesenc_si128(x, k) : _mm_aesdec_si128(x, k);
}

template <bool Enc>
__attribute__((target("aes,sse2"), always_inline)) inline __m128i ni_last(__m128i x, __m128i k) {
  return Enc ? _mm_aesenclast_si128(x, k) : _mm_aesdeclast_si128(x, k);
}

template <bool Enc>
__attribute__((target("aes,sse2"))) void ni_blocks(const unsigned char* keys, const unsigned char* in,
                                                   unsigned char* out, size_t blocks) {
  // Blocks go eight at a time while eight remain; the loop at the end takes the rest one by one.
  constexpr int WIDE = 8;
  __m128i k[15];
  for (int i = 0; i < 15; i++) k[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + 16 * i));
  const __m128i* src = reinterpret_cast<const __m128i*>(in);
  __m128i* dst = reinterpret_cast<__m128i*>(out);
  size_t b = 0;
  for (; b + WIDE <= blocks; b += WIDE) {
    __m128i x[WIDE];
#pragma GCC unroll 8
    // The first AddRoundKey, then thirteen full rounds, then the last round, which has no
    // MixColumns.
    for (int j = 0; j < WIDE; j++) x[j] = _mm_xor_si128(_mm_loadu_si128(src + b + j), k[0]);
#pragma GCC unroll 13
    for (int r = 1; r < 14; r++) {
#pragma GCC unroll 8
      for (int j = 0; j < WIDE; j++) x[j] = ni_round<Enc>(x[j], k[r]);
    }
#pragma GCC unroll 8
    for (int j = 0; j < WIDE; j++) _mm_storeu_si128(dst + b + j, ni_last<Enc>(x[j], k[14]));
  }
  for (; b < blocks; b++) {
    __m128i x = _mm_xor_si128(_mm_loadu_si128(src + b), k[0]);
    for (int r = 1; r < 14; r++) x = ni_round<Enc>(x, k[r]);
    _mm_storeu_si128(dst + b, ni_last<Enc>(x, k[14]));
  }
}

bool cpu_has_aes() {
  __builtin_cpu_init();  // this runs among the static constructors
  return __builtin_cpu_supports("aes");
}

}  // namespace

// Chosen once at start-up and shared by every Aes256 object.
bool Aes256::hardware = cpu_has_aes();
#else
bool Aes256::hardware = false;
#endif

void Aes256::encrypt_blocks(const unsigned char* in, unsigned char* out, size_t blocks) const {
#ifdef ORVN_AES_NI
  if (hardware) return ni_blocks<true>(enc_bytes_, in, out, blocks);
#endif
  // The table path works in place: the input is copied to out first, then each 16-byte block of
  // out is enciphered, so in and out may be the same.
  if (in != out) memcpy(out, in, blocks * 16);
  for (size_t b = 0; b < blocks; b++) encrypt(out + 16 * b);
}

void Aes256::decrypt_blocks(const unsigned char* in, unsigned char* out, size_t blocks) const {
#ifdef ORVN_AES_NI
  if (hardware) return ni_blocks<false>(dec_bytes_, in, out, blocks);
#endif
  if (in != out) memcpy(out, in, blocks * 16);
  for (size_t b = 0; b < blocks; b++) decrypt(out + 16 * b);
}

void Aes256::encrypt(unsigned char* b) const {
  const Tables& T = tables();
  const uint32_t* rk = enc_rk_;
  // The state is four big-endian column words.
  uint32_t s0 = load_be(b) ^ rk[0], s1 = load_be(b + 4) ^ rk[1];
  uint32_t s2 = load_be(b + 8) ^ rk[2], s3 = load_be(b + 12) ^ rk[3];
  for (int r = 1; r < 14; r++) {
    rk += 4;
    // Output column c takes row 0 from column c, row 1 from c+1, row 2 from c+2 and row 3 from
    // c+3: ShiftRows folded into the lookups.
    uint32_t t0 = T.te[0][s0 >> 24] ^ T.te[1][(s1 >> 16) & 255] ^ T.te[2][(s2 >> 8) & 255] ^ T.te[3][s3 & 255] ^ rk[0];
    uint32_t t1 = T.te[0][s1 >> 24] ^ T.te[1][(s2 >> 16) & 255] ^ T.te[2][(s3 >> 8) & 255] ^ T.te[3][s0 & 255] ^ rk[1];
    uint32_t t2 = T.te[0][s2 >> 24] ^ T.te[1][(s3 >> 16) & 255] ^ T.te[2][(s0 >> 8) & 255] ^ T.te[3][s1 & 255] ^ rk[2];
    uint32_t t3 = T.te[0][s3 >> 24] ^ T.te[1][(s0 >> 16) & 255] ^ T.te[2][(s1 >> 8) & 255] ^ T.te[3][s2 & 255] ^ rk[3];
    s0 = t0; s1 = t1; s2 = t2; s3 = t3;
  }
  // The last round uses plain S-box bytes, since it has no MixColumns.
  rk += 4;
  const unsigned char* S = T.sbox;
  auto last = [&](uint32_t a, uint32_t b1, uint32_t c, uint32_t d, uint32_t k) {
    return ((uint32_t(S[a >> 24]) << 24) | (uint32_t(S[(b1 >> 16) & 255]) << 16) |
            (uint32_t(S[(c >> 8) & 255]) << 8) | S[d & 255]) ^ k;
  };
  store_be(b, last(s0, s1, s2, s3, rk[0]));
  store_be(b + 4, last(s1, s2, s3, s0, rk[1]));
  store_be(b + 8, last(s2, s3, s0, s1, rk[2]));
  store_be(b + 12, last(s3, s0, s1, s2, rk[3]));
}

void Aes256::decrypt(unsigned char* b) const {
  const Tables& T = tables();
  const uint32_t* rk = dec_rk_;
  uint32_t s0 = load_be(b) ^ rk[0], s1 = load_be(b + 4) ^ rk[1];
  uint32_t s2 = load_be(b + 8) ^ rk[2], s3 = load_be(b + 12) ^ rk[3];
  for (int r = 1; r < 14; r++) {
    rk += 4;
    // The inverse shift runs the other way: column c takes row 1 from column c-1, row 2 from c-2
    // and row 3 from c-3.
    uint32_t t0 = T.td[0][s0 >> 24] ^ T.td[1][(s3 >> 16) & 255] ^ T.td[2][(s2 >> 8) & 255] ^ T.td[3][s1 & 255] ^ rk[0];
    uint32_t t1 = T.td[0][s1 >> 24] ^ T.td[1][(s0 >> 16) & 255] ^ T.td[2][(s3 >> 8) & 255] ^ T.td[3][s2 & 255] ^ rk[1];
    uint32_t t2 = T.td[0][s2 >> 24] ^ T.td[1][(s1 >> 16) & 255] ^ T.td[2][(s0 >> 8) & 255] ^ T.td[3][s3 & 255] ^ rk[2];
    uint32_t t3 = T.td[0][s3 >> 24] ^ T.td[1][(s2 >> 16) & 255] ^ T.td[2][(s1 >> 8) & 255] ^ T.td[3][s0 & 255] ^ rk[3];
    s0 = t0; s1 = t1; s2 = t2; s3 = t3;
  }
  rk += 4;
  const unsigned char* S = T.inv_sbox;
  auto last = [&](uint32_t a, uint32_t b1, uint32_t c, uint32_t d, uint32_t k) {
    return ((uint32_t(S[a >> 24]) << 24) | (uint32_t(S[(b1 >> 16) & 255]) << 16) |
            (uint32_t(S[(c >> 8) & 255]) << 8) | S[d & 255]) ^ k;
  };
  store_be(b, last(s0, s3, s2, s1, rk[0]));
  store_be(b + 4, last(s1, s0, s3, s2, rk[1]));
  store_be(b + 8, last(s2, s1, s0, s3, rk[2]));
  store_be(b + 12, last(s3, s2, s1, s0, rk[3]));
}

// The stream is the salt, one pad-count byte, then the text zero-filled to a multiple of 16 and
// enciphered. Example: a 20-byte text gives pad = (16 - 4) % 16 = 12; with a 12-byte salt,
// remaining_ = 12 + 1 + 32 = 45. A failed random fill sets failed_ but goes on.
size_t Aes256::encrypt_start(size_t plain_length, ByteArray& out) {
  if (!salt_.empty() && !fill_random(salt_.data(), salt_.size())) failed_ = true;
  expand_enc_key();
  size_t pad = (16 - plain_length % 16) % 16;
  remaining_ = salt_.size() + 1 + plain_length + pad;
  // The whole stream in one allocation: growing it block by block would copy
  // the text again and again, and one more block after an exact fit doubles it.
  out.reserve(out.size() + remaining_);
  out.insert(out.end(), salt_.begin(), salt_.end());
  out.push_back(static_cast<unsigned char>(pad));
  pending_pos_ = 0;
  return out.size();
}

// Enciphers the full pending_ block in place and appends it.
void Aes256::check_and_encrypt_buffer(ByteArray& out) {
  encrypt_blocks(pending_, pending_, 1);
  out.insert(out.end(), pending_, pending_ + 16);
  remaining_ = remaining_ >= 16 ? remaining_ - 16 : 0;
  pending_pos_ = 0;
}

size_t Aes256::encrypt_continue(const unsigned char* bytes, size_t length, ByteArray& out) {
  size_t i = 0;
  // First completes any partial block left by the call before.
  while (i < length && pending_pos_ > 0) {
    pending_[pending_pos_++] = bytes[i++];
    if (pending_pos_ == 16) check_and_encrypt_buffer(out);
  }
  // Whole blocks go straight from the input into the output.
  size_t blocks = (length - i) / 16;
  if (blocks) {
    size_t at = out.size();
    out.resize(at + blocks * 16);
    encrypt_blocks(bytes + i, out.data() + at, blocks);
    i += blocks * 16;
    remaining_ = remaining_ >= blocks * 16 ? remaining_ - blocks * 16 : 0;
  }
  while (i < length) pending_[pending_pos_++] = bytes[i++];
  return out.size();
}

size_t Aes256::encrypt_continue(const ByteArray& bytes, ByteArray& out) {
  return encrypt_continue(bytes.data(), bytes.size(), out);
}

size_t Aes256::encrypt_end(ByteArray& out) {
  // The zeros written here are the padding counted in encrypt_start, provided the bytes given add
  // up to plain_length.
  if (pending_pos_ > 0) {
    memset(pending_ + pending_pos_, 0, 16 - pending_pos_);
    check_and_encrypt_buffer(out);
  }
  return out.size();
}

// The stream must hold at least the salt and the pad byte; the salt is zeroed here and then read
// from the stream.
size_t Aes256::decrypt_start(size_t enciphered_length) {
  std::fill(salt_.begin(), salt_.end(), 0);
  failed_ = enciphered_length < salt_.size() + 1;
  remaining_ = failed_ ? 0 : enciphered_length - salt_.size();
  pending_pos_ = 0;
  decrypt_initialised_ = false;
  return 0;
}

void Aes256::check_and_decrypt_buffer(ByteArray& out) {
  decrypt_blocks(pending_, pending_, 1);
  // Only the bytes still owed are appended, so the padding of the last block is dropped.
  size_t k = remaining_ < 16 ? static_cast<size_t>(remaining_) : 16;
  out.insert(out.end(), pending_, pending_ + k);
  remaining_ -= k;
  pending_pos_ = 0;
}

size_t Aes256::decrypt_continue(const unsigned char* bytes, size_t length, ByteArray& out) {
  if (failed_) return out.size();
  size_t i = 0;
  size_t head = salt_.size() + 1;
  // The header is gathered byte by byte and may span several calls.
  while (!decrypt_initialised_ && i < length) {
    pending_[pending_pos_++] = bytes[i++];
    if (pending_pos_ < head) continue;
    if (!salt_.empty()) memcpy(salt_.data(), pending_, salt_.size());
    unsigned pad = pending_[salt_.size()];
    // remaining_ holds the pad count byte and the blocks here.
    if (pad > 15 || remaining_ < pad + 1u) {
      failed_ = true;
      return out.size();
    }
    remaining_ -= pad + 1;
    decrypt_initialised_ = true;
    pending_pos_ = 0;
    // The key schedule needs the salt, so it is expanded only once the header is read.
    expand_dec_key();
    out.reserve(out.size() + remaining_);
  }
  // Right after the header pending_pos_ is 0, so this only resumes a block left partial by an
  // earlier call.
  while (i < length && pending_pos_ > 0) {
    pending_[pending_pos_++] = bytes[i++];
    if (pending_pos_ == 16) check_and_decrypt_buffer(out);
  }
  size_t blocks = (length - i) / 16;
  if (blocks) {
    // Only the bytes still owed are kept: the padding of the last block goes.
    size_t at = out.size();
    size_t keep = remaining_ < blocks * 16 ? static_cast<size_t>(remaining_) : blocks * 16;
    size_t whole = keep / 16;
    out.resize(at + keep);
    unsigned char* o = out.data() + at;
    decrypt_blocks(bytes + i, o, whole);
    // A last, partial block is deciphered into a scratch block, so out never grows past the bytes
    // owed.
    if (keep % 16) {
      unsigned char block[16];
      decrypt_blocks(bytes + i + whole * 16, block, 1);
      memcpy(o + whole * 16, block, keep % 16);
    }
    remaining_ -= keep;
    i += blocks * 16;
  }
  while (i < length) pending_[pending_pos_++] = bytes[i++];
  return out.size();
}

size_t Aes256::decrypt_continue(const ByteArray& bytes, ByteArray& out) {
  return decrypt_continue(bytes.data(), bytes.size(), out);
}

// There is nothing to flush: fewer than 16 bytes left in pending_ are never deciphered.
size_t Aes256::decrypt_end(ByteArray& out) { return out.size(); }

// One-shot form: a fresh object runs start, continue and end over the whole text.
size_t Aes256::encrypt(const ByteArray& key, const unsigned char* plain, size_t n, ByteArray& out) {
  Aes256 a(key);
  a.encrypt_start(n, out);
  a.encrypt_continue(plain, n, out);
  return a.encrypt_end(out);
}

size_t Aes256::encrypt(const ByteArray& key, const ByteArray& plain, ByteArray& out) {
  return encrypt(key, plain.data(), plain.size(), out);
}

size_t Aes256::decrypt(const ByteArray& key, const unsigned char* in, size_t n, ByteArray& out) {
  Aes256 a(key);
  a.decrypt_start(n);
  a.decrypt_continue(in, n, out);
  return a.decrypt_end(out);
}

size_t Aes256::decrypt(const ByteArray& key, const ByteArray& in, ByteArray& out) {
  return decrypt(key, in.data(), in.size(), out);
}

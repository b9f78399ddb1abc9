// The 13-byte key derived from a pass phrase, and the three-rotor machine
// of the old Unix crypt(1) command that the rotor-enciphered format uses.
// Files already written depend on both, so neither may change.
#include <cstring>

#include "core/kov_buffer.h"

// Used when the key question is answered with an empty text.
static const char default_phrase[] = "Orvn!Key-25x";

static unsigned char t1[256], t2[256], t3[256];
static unsigned char tables_key[14];  // the key the tables were built from
static bool tables_built = false;

void KovBuffer::hash(const char* phrase) {
  if (!phrase || !*phrase) phrase = default_phrase;
  size_t len = strlen(phrase);
  unsigned char key[13] = {};
  int h = 11, i = 0;
  size_t j = 0;
  for (;;) {
    int c = static_cast<signed char>(phrase[j]);
    h = ((h * 19) ^ c) % 128;  // the remainder keeps the sign: -127..127
    key[i++] = static_cast<unsigned char>(h);
    bool ended = ++j == len;
    if (ended) j = 0;
    if (i == 13) {
      if (ended) break;
      i = 0;
    }
  }
  for (int k = 0; k < 13; k++) {
    unsigned b = key[k];
    crypt_key[k] = static_cast<char>(b < 32 ? b + 32 : b > 126 ? b - 126 : b);
  }
  crypt_key[13] = 0;
}

void KovBuffer::crypt_setup() {
  const unsigned char* key = reinterpret_cast<const unsigned char*>(crypt_key);
  if (tables_built && memcmp(tables_key, key, 13) == 0) return;
  memcpy(tables_key, key, 13);
  tables_built = true;
  uint64_t seed = 123;
  for (int i = 0; i < 13; i++) seed = seed * key[i] + i;
  for (int i = 0; i < 256; i++) {
    t1[i] = static_cast<unsigned char>(i);
    t3[i] = 0;
  }
  for (int i = 0; i < 256; i++) {
    int k = 255 - i;
    seed = seed * 5 + key[i % 13];
    unsigned r = static_cast<unsigned>(seed % 65521);
    int ic = static_cast<int>((r & 255) % unsigned(k + 1));
    unsigned char tmp = t1[k];
    t1[k] = t1[ic];
    t1[ic] = tmp;
    // t3 pairs the positions two by two; position 0 is always paired by the
    // time k reaches it, so the modulo never meets 0.
    if (t3[k] != 0 || k == 0) continue;
    ic = static_cast<int>((r >> 8) % unsigned(k));
    while (t3[ic] != 0) ic = (ic + 1) % k;
    t3[k] = static_cast<unsigned char>(ic);
    t3[ic] = static_cast<unsigned char>(k);
  }
  for (int i = 0; i < 256; i++) t2[t1[i]] = static_cast<unsigned char>(i);
}

void KovBuffer::rotor_transform(unsigned char* p, int64_t n) {
  unsigned pc = 0, qc = 0;
  for (int64_t i = 0; i < n; i++) {
    unsigned c = p[i];
    p[i] = static_cast<unsigned char>(t2[(t3[(t1[(c + pc) & 255] + qc) & 255] - qc) & 255] - pc);
    if (++pc == 256) {
      pc = 0;
      if (++qc == 256) qc = 0;
    }
  }
}

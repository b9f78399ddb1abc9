// Folding of case and Latin-1 accents, for searches and completion that
// ignore both.
#include "core/kov_buffer.h"

static const unsigned char* make_fold_table() {
  static unsigned char t[256];
  for (int i = 0; i < 256; i++) t[i] = static_cast<unsigned char>(i);
  for (int c = 'A'; c <= 'Z'; c++) t[c] = static_cast<unsigned char>(c + 32);
  // Latin-1 0xC0-0xFF: each letter to its base lower-case ASCII letter.
  static const char latin[] =
      "aaaaaaaceeeeiiii"   // C0-CF
      "dnooooox" "ouuuuyb" "b"  // D0-DF
      "aaaaaaaceeeeiiii"   // E0-EF
      "dnooooox" "ouuuuyb" "b";  // F0-FF
  for (int i = 0; i < 64; i++) t[0xC0 + i] = static_cast<unsigned char>(latin[i]);
  t[0x0B] = 0x0D;
  t[0xA2] = 0xA3;
  return t;
}

const unsigned char* const KovBuffer::_iso2ascii = make_fold_table();

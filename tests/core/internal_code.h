#pragma once
// The internal code of a UTF-8 text, as loading makes it.
#include <cstdint>
#include <string>

#include "core/char_code.h"

inline std::string internal_code_of(const std::string& utf8) {
  std::string out(utf8.size(), '\0');
  int64_t n = decode_utf8(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(),
                          reinterpret_cast<unsigned char*>(&out[0]), KEEP_CR, false);
  out.resize(n);
  return out;
}

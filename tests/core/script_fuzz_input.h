#pragma once
// One fuzz input through the diff-script reader and writer. The input is an
// old text, a 0 byte, and the rest: the rest is applied to the old text as a
// script (which must be refused or applied, never overrun), then taken as a
// new text whose script from the old one must rebuild it byte for byte.
// Without a 0 byte the whole input is a script over a fixed old text. Shared
// by the libFuzzer target (fuzz/) and the seeded run of the test suite.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/diff.h"

// The old text of inputs without their own.
inline const std::string& script_fuzz_base() {
  static const std::string base = "one\ntwo\nthree\n\nfive\n    six\nseven";
  return base;
}

// Applies script to old; true when it was accepted (out then holds the text).
inline bool script_fuzz_apply(const std::string& old, const unsigned char* script, size_t n,
                              std::string& out) {
  Buffer base(reinterpret_cast<const unsigned char*>(old.data()), static_cast<int>(old.size()));
  FILE* f = fmemopen(n ? const_cast<unsigned char*>(script) : nullptr, n ? n : 1, "rb");
  if (!f) return false;
  unsigned char* text = nullptr;
  int len = base.apply_script(f, text);
  fclose(f);
  if (!text) return false;
  out.assign(reinterpret_cast<char*>(text), size_t(len));
  free(text);
  return true;
}

// The script that turns old into next; written is false when the writer failed.
inline std::string script_fuzz_script(const std::string& old, const std::string& next, bool& written) {
  TextDiff d(reinterpret_cast<const unsigned char*>(old.data()), static_cast<int>(old.size()),
             reinterpret_cast<const unsigned char*>(next.data()), static_cast<int>(next.size()), false);
  d.m.process(false);
  char* data = nullptr;
  size_t length = 0;
  FILE* f = open_memstream(&data, &length);
  written = f && d.m.print_script(f);
  if (f) fclose(f);
  std::string script(data ? data : "", data ? length : 0);
  free(data);
  return script;
}

// Returns false when the writer and the reader disagree (a fault to report).
inline bool script_fuzz_one(const uint8_t* data, size_t size) {
  const uint8_t* zero = static_cast<const uint8_t*>(memchr(data, 0, size));
  std::string old = zero ? std::string(reinterpret_cast<const char*>(data), size_t(zero - data))
                         : script_fuzz_base();
  const uint8_t* rest = zero ? zero + 1 : data;
  size_t n = size - size_t(rest - data);
  std::string ignored;
  script_fuzz_apply(old, rest, n, ignored);

  std::string next(reinterpret_cast<const char*>(rest), n), rebuilt;
  bool written = false;
  std::string script = script_fuzz_script(old, next, written);
  return written &&
         script_fuzz_apply(old, reinterpret_cast<const unsigned char*>(script.data()), script.size(), rebuilt) &&
         rebuilt == next;
}

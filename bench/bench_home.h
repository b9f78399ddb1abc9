#pragma once
// A benchmark's private HOME: undo logs and configuration never touch the
// real home folder.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/kov_buffer.h"

inline std::string private_home() {
  char tmpl[] = "/tmp/orvn-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return std::string();
  setenv("HOME", tmpl, 1);
  KovBuffer::home_dir = tmpl;
  return tmpl;
}

// A whole file's bytes; empty when it cannot be read.
inline std::string read_whole_file(const std::string& path) {
  std::string s;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char b[65536];
    size_t n;
    while ((n = fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
    fclose(f);
  }
  return s;
}

inline double elapsed_ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

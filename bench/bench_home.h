#pragma once
// A benchmark's private HOME: undo logs and configuration never touch the
// real home folder.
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

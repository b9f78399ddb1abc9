#pragma once
// A benchmark's private HOME: undo logs and configuration never touch the
// real home folder.
#include <cstdlib>
#include <string>

#include <vector>

#include "core/kov_buffer.h"
#include "modes/config_parser.h"
#include "modes/kov_mode.h"

inline std::string private_home() {
  char tmpl[] = "/tmp/orvn-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return std::string();
  setenv("HOME", tmpl, 1);
  KovBuffer::home_dir = tmpl;
  return tmpl;
}

// The modes of the built-in configuration, as the program starts with them.
inline void load_builtin_modes() {
  size_t size = 0;
  const char* text = builtin_config(&size);
  std::vector<char> cfg(text, text + size);
  cfg.push_back(0);
  KovMode::exit_on_syntax = false;
  KovMode::anasyn(cfg.data());
}

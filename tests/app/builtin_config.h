#pragma once
// The built-in configuration parsed, with configuration errors not fatal;
// returns what the parser wrote on standard error.
#include <gtest/gtest.h>

#include <string>

#include "modes/config_parser.h"
#include "modes/kov_mode.h"

inline std::string load_builtin_config() {
  reset_config_state();
  KovMode::exit_on_syntax = false;
  size_t size = 0;
  const char* text = builtin_config(&size);
  std::string cfg(text, size);
  testing::internal::CaptureStderr();
  KovMode::anasyn(&cfg[0]);
  return testing::internal::GetCapturedStderr();
}

#pragma once
// The built-in configuration parsed afresh, for tests of windows that use
// its modes.
#include <gtest/gtest.h>

#include <string>

#include "modes/config_parser.h"
#include "modes/kov_mode.h"

// What parsing printed: empty when it parsed cleanly.
inline std::string parse_builtin_config() {
  reset_config_state();
  KovMode::exit_on_syntax = false;
  size_t size = 0;
  const char* text = builtin_config(&size);
  std::string cfg(text, size);
  testing::internal::CaptureStderr();
  KovMode::anasyn(&cfg[0]);
  return testing::internal::GetCapturedStderr();
}

#pragma once
// Helpers shared by the configuration tests: a clean parser state, and
// parsing a text with errors reported but not fatal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modes/config_lexer.h"
#include "modes/config_parser.h"
#include "modes/global_options.h"

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_config_state();
    KovMode::exit_on_syntax = false;
    KovMode::config_file = "test.rc";
  }
  void TearDown() override {
    reset_config_state();
    KovMode::exit_on_syntax = true;
  }
  // Parses text; returns what went to standard error.
  std::string parse(const std::string& text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    testing::internal::CaptureStderr();
    KovMode::anasyn(buf.data());
    return testing::internal::GetCapturedStderr();
  }
  // Parses the built-in configuration text; what went to standard error.
  std::string parse_builtin_config() {
    size_t size = 0;
    const char* text = builtin_config(&size);
    EXPECT_NE(text, nullptr);
    KovMode::config_file = nullptr;
    return text ? parse(std::string(text, size)) : "no built-in configuration";
  }
  static const ModeInfo* mode(const char* name) {
    for (int i = 0; i < KovMode::n_mode_definitions; i++)
      if (std::string(KovMode::mode_definitions[i]->name) == name) return KovMode::mode_definitions[i];
    return nullptr;
  }
  static const UserCommandText* user_command(const char* name) {
    for (int i = 0; i < n_user_cmd_text; i++)
      if (std::string(user_cmd_text[i].name) == name) return &user_cmd_text[i];
    return nullptr;
  }
};

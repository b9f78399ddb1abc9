#pragma once
// A fresh temporary HOME for one test program, so that undo logs and
// configuration files never land in the real home folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/kov_buffer.h"

class TempHome : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/orvn-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("HOME", dir_.c_str(), 1);
    KovBuffer::home_dir = dir_;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }
  std::string dir_;
};

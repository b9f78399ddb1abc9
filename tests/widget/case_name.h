#pragma once
// Readable names for table-driven cases: the case's `what` with every
// character that a test name cannot hold turned into '_'.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

struct CaseName {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& info) const {
    std::string s = info.param.what;
    for (char& c : s)
      if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return s + "_" + std::to_string(info.index);
  }
};

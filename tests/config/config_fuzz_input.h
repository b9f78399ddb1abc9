#pragma once
// One fuzz input through the configuration lexer, parser and value decoders,
// with errors not fatal; everything parsed is freed again afterwards. Shared
// by the libFuzzer target (fuzz/) and the seeded run of the test suite.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "modes/config_lexer.h"
#include "modes/config_parser.h"
#include "modes/global_options.h"

inline void parse_fuzz_input(const uint8_t* data, size_t size) {
  reset_config_state();
  KovMode::exit_on_syntax = false;
  KovMode::config_file = "fuzz";
  std::vector<char> text(data, data + size);
  text.push_back(0);
  KovMode::anasyn(text.data());

  // The decoders on the raw input, as a value.
  std::string value(text.data());
  std::vector<char> work(value.begin(), value.end());
  work.push_back(0);
  uint32_t a = 0, b = 0;
  GOptionRec row = {"fuzz", &a, &b, GOPT_COLOUR, 0};
  scan_colour(work.data(), &row, static_cast<int>(value.size()), true);
  get_ul_list(work.data(), true);
  int key = 0, other = 0, mask = 0;
  char* v = work.data();
  get_modifier_key(key, other, v, true);
  v = work.data();
  modifier_specs(mask, v, true);
  free_par(decode_par(work.data()));
  std::vector<char> expanded(4096);
  expand_variables(work.data(), expanded.data(), static_cast<int>(expanded.size()));
  std::vector<char> subst(work.begin(), work.end());
  subst.resize(subst.size() + 64, 0);
  KovMode::subst_vars(subst.data(), static_cast<int>(subst.size()));
  clean_continued(work.data());

  reset_config_state();
  KovMode::config_file = nullptr;
}

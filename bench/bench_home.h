#pragma once
// A benchmark's private HOME: undo logs and configuration never touch the
// real home folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <FL/Fl.H>

#include "core/kov_buffer.h"
#include "core/kov_widget.h"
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

// The middle figure of several runs: one slow run (a busy machine) does not
// move it.
inline double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline double elapsed_ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Benchmarks that open windows need an X display; without one they say how
// to get it and do nothing.
inline bool have_display(const char* bench) {
  if (getenv("DISPLAY")) return true;
  printf("%s needs an X display: run it under xvfb-run\n", bench);
  return false;
}

// The display, the built-in modes and the command table, as the program
// starts with them.
inline void start_like_the_program() {
  Fl::screen_count();
  load_builtin_modes();
  KovWidget::init_command_table();
}

#pragma once
#include "../app/file_bytes.h"
// Small dictionaries written into a private HOME, and an editing widget whose
// mode names them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <sys/stat.h>

#include "../keys/editor_fixture.h"
#include "modes/kov_mode.h"
#include "spelling/alias.h"

inline std::string home() { return KovBuffer::home_dir; }

inline void write_text(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

inline void write_gzip(const std::string& path, const std::string& text) {
  gzFile g = gzopen(path.c_str(), "wb");
  ASSERT_TRUE(g);
  gzwrite(g, text.data(), static_cast<unsigned>(text.size()));
  gzclose(g);
}

inline std::string read_gzip(const std::string& path) {
  gzFile g = gzopen(path.c_str(), "rb");
  if (!g) return "<missing>";
  std::string s;
  char buf[4096];
  int n;
  while ((n = gzread(g, buf, sizeof buf)) > 0) s.append(buf, n);
  gzclose(g);
  return s;
}


inline char* owned(const std::string& s) {
  char* p = new char[s.size() + 1];
  memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// A fresh folder per test, so that the process-wide dictionary cache never
// hands one test another's file.
inline std::string fresh_dir() {
  static int n = 0;
  std::string d = home() + "/d" + std::to_string(++n);
  mkdir(d.c_str(), 0700);
  return d;
}

// Latin-1 text from a UTF-8 literal (tests are written in UTF-8).
inline std::string L1(const char* utf8) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p; p++) {
    if (*p < 0x80) out += static_cast<char>(*p);
    else if ((*p & 0xE0) == 0xC0 && p[1]) {
      out += static_cast<char>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
      p++;
    }
  }
  return out;
}

// A list parsed as a main dictionary is (sorted when out of order, the order
// reported); the table is freed with it.
struct ParsedList {
  explicit ParsedList(std::string text) : text_(std::move(text)) {
    table = KovMode::make_alias_table(reinterpret_cast<unsigned char*>(&text_[0]), count, true, &copy, false,
                                      &resorted);
  }
  ~ParsedList() {
    free(table);
    free(copy);
  }
  ParsedList(const ParsedList&) = delete;
  ParsedList& operator=(const ParsedList&) = delete;
  std::string text_;
  Alias* table = nullptr;
  unsigned char* copy = nullptr;
  int count = 0;
  bool resorted = false;
};

inline std::string raw_bytes(const std::string& path) { return slurp(path); }

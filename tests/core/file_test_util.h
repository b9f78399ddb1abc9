#pragma once
// Helpers of the file tests: a private temporary home folder for the whole
// test program (undo logs land there), files as byte strings, and a key
// prompt that answers what a test sets.
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/kov_buffer.h"
#include "modes/global_option_vars.h"

namespace filetest {

inline std::string& temp_home_path() {
  static std::string dir;
  return dir;
}

// Removes a folder and everything in it, links as links.
inline void remove_tree(const std::string& dir) {
  nftw(dir.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

inline void remove_temp_home() { remove_tree(temp_home_path()); }

inline const std::string& temp_home() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/orvn-files-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    std::string d = tmpl;
    temp_home_path() = d;
    atexit(remove_temp_home);
    setenv("HOME", d.c_str(), 1);
    KovBuffer::home_dir = d;
    return d;
  }();
  return dir;
}

inline std::string path_in_home(const std::string& name) { return temp_home() + "/" + name; }

inline void write_bytes(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  ASSERT_EQ(fclose(f), 0);
}

inline std::string read_bytes(const std::string& path) {
  std::string s;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  char buf[65536];
  size_t k;
  while ((k = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, k);
  fclose(f);
  return s;
}

inline void insert(KovBuffer& b, const std::string& s) {
  b.insert_string(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()), nullptr);
}

inline std::string text_of(const KovBuffer& b) {
  return std::string(reinterpret_cast<const char*>(b.text_start), b.length());
}

// The key prompt of the tests: answers `answer`, or cancels when `cancel`.
struct KeyPrompt {
  static inline std::string answer = "secret";
  static inline bool cancel = false;
  static inline int asked = 0;
  static bool ask(KovBuffer*, char* out, int size) {
    asked++;
    if (cancel) return false;
    snprintf(out, size, "%s", answer.c_str());
    return true;
  }
  // Every test starts with no key, this prompt, and no start-up.
  static void reset(const std::string& a = "secret") {
    answer = a;
    cancel = false;
    asked = 0;
    KovBuffer::crypt_key[0] = 0;
    KovBuffer::aes_key.clear();
    KovBuffer::ask_key = ask;
    KovBuffer::at_startup = false;
    KovSettings::aes_crypt = true;
  }
};

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_home();
    KeyPrompt::reset();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir = path_in_home(name);
    // Empty whatever a run of the same test left (--gtest_repeat).
    remove_tree(dir);
    mkdir(dir.c_str(), 0700);
  }
  std::string file(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
};

}  // namespace filetest

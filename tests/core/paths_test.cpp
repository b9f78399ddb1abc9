// Absolute paths, short names and the clean-up of temporary folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/paths.h"

class PathFunctions : public ::testing::Test {
 protected:
  // Each test sees HOME set to /home/u. had_home_ tells an unset HOME apart from an empty one, so
  // TearDown restores the value or unsets the variable as it found it.
  void SetUp() override {
    const char* h = getenv("HOME");
    saved_ = h ? h : "";
    had_home_ = h != nullptr;
    setenv("HOME", "/home/u", 1);
  }
  void TearDown() override {
    if (had_home_) setenv("HOME", saved_.c_str(), 1); else unsetenv("HOME");
  }
  std::string saved_;
  bool had_home_ = false;
};

TEST_F(PathFunctions, Abspath) {
  struct Case { const char* dir; const char* name; const char* result; };
  // A null dir resolves against the working folder. ".." above the root stays at "/", repeated '/'
  // collapse and a trailing '/' is dropped. An unknown "~name" is kept as a plain component under
  // "/", while "a..." and "b.." are ordinary names.
  const Case cases[] = {
      {nullptr, "~", "/home/u"},
      {nullptr, "~/a/./b//c/../d", "/home/u/a/b/d"},
      {"/x/y", "../../..", "/"},
      {"/x", "/etc/passwd", "/etc/passwd"},
      {"/x", "[scratch]", "[scratch]"},
      {nullptr, "~nosuchuser/f", "/~nosuchuser/f"},
      {"/x", "a...", "/x/a..."},
      {"/x", "b..", "/x/b.."},
      {"/x", "", "/x"},
      {"/", ".", "/"},
      {"/a/b", "../c/./", "/a/c"},
      {"/x", "//y//z/", "/y/z"},
      {nullptr, "~root/f", "/root/f"},
      {"/x", "[a/b]", "/x/[a/b]"},   // only a whole "[name]" is special
      {"/x", "[a]b", "/x/[a]b"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(abspath(c.dir, c.name), c.result) << (c.dir ? c.dir : "(cwd)") << " + " << c.name;
}

TEST_F(PathFunctions, AbspathReusesOneBufferAndNeverOverflowsIt) {
  // Each call returns the same buffer, so the second result overwrites the first. A name far
  // longer than the buffer is cut to under 256 bytes.
  char* first = abspath("/x", "a");
  char* second = abspath("/y", "b");
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "/y/b");
  std::string longname(1000, 'n');
  char* r = abspath("/x", longname.c_str());
  EXPECT_LT(strlen(r), 256u);
}

TEST_F(PathFunctions, Shortname) {
  struct Case { const char* home; const char* path; const char* result; };
  // "~" replaces HOME only when a whole path component follows it, so /home/user2 stays as it is.
  // A trailing '/' in HOME is ignored.
  const Case cases[] = {
      {"/home/u", "/home/u", "~"},
      {"/home/u", "/home/u/a/b", "~/a/b"},
      {"/home/u", "/etc/x", "/etc/x"},
      {"/home/u", "/home/user2/f", "/home/user2/f"},  // not inside the home folder
      {"", "/home/u/a", "/home/u/a"},
      {"/home/u/", "/home/u/a", "~/a"},   // a trailing '/' in HOME
      {"/home/u/", "/home/u", "~"},
  };
  for (const Case& c : cases) {
    setenv("HOME", c.home, 1);
    char* s = shortname(c.path);
    EXPECT_STREQ(s, c.result) << c.path;
    // shortname returns an array allocated with new[], which the caller frees with delete[].
    delete[] s;
  }
  unsetenv("HOME");
  char* s = shortname("/home/u/a");
  EXPECT_STREQ(s, "/home/u/a");
  delete[] s;
  EXPECT_EQ(shortname(nullptr), nullptr);
}

// A folder holding only files named U-1 and U-2 is removed entirely. When another file is present,
// only the U- files go, and the test then removes the leftover file and folder itself.
TEST_F(PathFunctions, CleanDirRemovesOnlyUndoLogs) {
  char tmpl[] = "/tmp/orvn-clean-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/U-1") << "x";
  std::ofstream(dir + "/U-2") << "x";
  clean_dir(dir.c_str());
  EXPECT_NE(access(dir.c_str(), F_OK), 0);

  char tmpl2[] = "/tmp/orvn-clean-XXXXXX";
  std::string dir2 = mkdtemp(tmpl2);
  std::ofstream(dir2 + "/U-1") << "x";
  std::ofstream(dir2 + "/keep") << "x";
  clean_dir(dir2.c_str());
  EXPECT_EQ(access((dir2 + "/keep").c_str(), F_OK), 0);
  EXPECT_NE(access((dir2 + "/U-1").c_str(), F_OK), 0);
  unlink((dir2 + "/keep").c_str());
  rmdir(dir2.c_str());
}

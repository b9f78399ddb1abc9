// Glob patterns, suffix lists and the plain folder lister.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <string>

#include "dialogs/query.h"

TEST(FileMatch, Glob) {
  struct Case { const char* pattern; const char* name; bool match; };
  // Each case gives a pattern, a name and whether filename_match accepts it: matching is
  // case-sensitive, "?" needs exactly one character, and an unclosed "[" matches itself literally.
  const Case cases[] = {
      {"*.c", "a.c", true},      {"*.c", "a.h", false},     {"*", "", true},
      {"*x*y", "axbby", true},   {"*x*y", "axbb", false},   {"a?c", "abc", true},
      {"a?c", "ac", false},      {"?", "", false},          {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},   {"[]x", "x", false},       {"[]x", "]x", false},
      {"[x", "[x", true},        {"[abz]", "z", true},      {"abc", "abcd", false},
      {"ABC", "abc", false},     {"[a-c]*d", "cxyd", true}, {"*.[ch]", "x.h", true},
      {"*.C", "a.c", false},     {"a*b*c", "aXbYc", true},  {"a*b*c", "aXbY", false},
      {"*a", "bab", false},      {"a*", "a", true},         {"*?*", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Query::filename_match(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

TEST(FileMatch, ManyStarsStayFast) {
  // A long run of one letter against many stars: the time bound catches a matcher whose work grows
  // with every way the stars can split the name.
  std::string name(255, 'a');
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(Query::filename_match("*a*a*a*a*b", name.c_str()));
  EXPECT_TRUE(Query::filename_match("*a*a*a*a*a", name.c_str()));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
}

TEST(FileMatch, Suffixes) {
  // Patterns are split on runs of spaces, as the doubled space shows.
  EXPECT_TRUE(Query::match_suffixes("*.c  *.h", "x.h"));
  EXPECT_FALSE(Query::match_suffixes("*.c *.h", "x.o"));
  // An empty list matches only the empty name, and a list of only spaces matches nothing.
  EXPECT_TRUE(Query::match_suffixes("", ""));
  EXPECT_FALSE(Query::match_suffixes("", "x"));
  EXPECT_FALSE(Query::match_suffixes("   ", "x"));
}

TEST(FileMatch, PlainListerSkipsHiddenObjectsAndFolders) {
  char tmpl[] = "/tmp/orvn-list-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  // "o" lacks the ".o" suffix, so it is listed while b.o, the hidden file and the folder are not.
  for (const char* f : {"a.c", "b.o", ".hidden", "o"}) std::ofstream(dir + "/" + f) << "x";
  mkdir((dir + "/sub").c_str(), 0755);
  // A dangling link is still listed, as "broken" in the expected set shows.
  if (symlink("/nonexistent/target", (dir + "/broken").c_str()) != 0) FAIL();
  char* out[QUERY_MAX_ENTRIES];
  static char buffer[QUERY_ENTRY_BLOCK];
  int n = Query::list_files(dir.c_str(), out, buffer, nullptr);
  // std::max keeps the -1 error return from building a range of negative length.
  std::set<std::string> got(out, out + std::max(n, 0));
  EXPECT_EQ(got, (std::set<std::string>{"a.c", "o", "broken"}));
  int inodes[QUERY_MAX_ENTRIES];
  // With an inode array passed, every entry comes back as a path starting with the folder.
  n = Query::list_files(dir.c_str(), out, buffer, inodes);
  ASSERT_EQ(n, 3);
  for (int i = 0; i < n; i++) EXPECT_EQ(std::string(out[i]).rfind(dir + "/", 0), 0u);
  // A folder that cannot be opened gives -1.
  EXPECT_EQ(Query::list_files("/nonexistent-folder-x", out, buffer, nullptr), -1);
  std::string rm = "rm -rf '" + dir + "'";
  EXPECT_EQ(system(rm.c_str()), 0);
}

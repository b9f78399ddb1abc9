// The words of the project's file list: every name a repository accepts is
// written so that it reads back whole, and lists typed by hand read as
// blank-separated words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "repository/file_list.h"

// Each name is first checked against its exact written word, then every word is joined into one
// text and read back, which must give the names in the same order.
TEST(FileList, WrittenNamesReadBackWhole) {
  struct Case {
    std::string name, word;
  };
  // Names with blanks at an end or inside, a leading quote or control bytes get quoted; inside
  // quotes a quote or backslash takes a backslash and control bytes become three octal digits (tab
  // 011, DEL 177).
  const std::vector<Case> cases = {
      {"a.txt", "a.txt"},
      {"it's.txt", "it's.txt"},
      {"'tis.txt", "'tis.txt"},
      {"-dash.txt", "-dash.txt"},
      {"back\\slash", "back\\slash"},
      {"a\"b", "a\"b"},
      {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
      {"my notes.txt", "\"my notes.txt\""},
      {"  lead", "\"  lead\""},
      {"trail ", "\"trail \""},
      {"\"q\".txt", "\"\\\"q\\\".txt\""},
      {"a \\ b", "\"a \\\\ b\""},
      {"tab\there", "\"tab\\011here\""},
      {"line\nend", "\"line\\012end\""},
      {"cr\r", "\"cr\\015\""},
      {"del\x7f", "\"del\\177\""},
  };
  std::string text;
  std::vector<std::string> want;
  for (const Case& c : cases) {
    EXPECT_EQ(file_list_word(c.name), c.word) << c.name;
    // want.size() is the current case's index, so cases 2, 5, 8 and so on end a line and the
    // others are followed by three blanks; the reader must accept both separators.
    text += file_list_word(c.name) + (want.size() % 3 == 2 ? "\n" : "   ");
    want.push_back(c.name);
  }
  std::vector<std::string> got;
  std::string bad;
  ASSERT_TRUE(file_list_names(text, got, bad)) << bad;
  EXPECT_EQ(got, want);
}

TEST(FileList, ListsAsTyped) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
    const char* bad;  // null: the list reads
  };
  // A closing quote must be followed by a blank or the end, else the whole word is reported; \400
  // is above a byte and \12 has only two digits, so both keep their digits.
  const std::vector<Case> cases = {
      {"", {}, nullptr},
      {" \n\t\n", {}, nullptr},
      {"one.txt  two.txt\nthree.txt\n", {"one.txt", "two.txt", "three.txt"}, nullptr},
      {"\tx\r\n y", {"x", "y"}, nullptr},
      {"a\"b c", {"a\"b", "c"}, nullptr},
      {"\"a b\"\"c\"", {}, "\"a b\"\"c\""},
      {"\"x\"y z", {}, "\"x\"y"},
      {"ok \"open name\nnext", {}, "\"open name"},
      {"\"\\q\\\\\"", {"q\\"}, nullptr},
      {"\"\\400\"", {"400"}, nullptr},  // no byte: the digits as they are
      {"\"\\12\"", {"12"}, nullptr},
      {"\"\"", {""}, nullptr},
      {"\"end\\", {}, "\"end\\"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    std::string bad;
    bool ok = file_list_names(c.text, got, bad);
    // The list reads exactly when no bad word is expected; a failure is checked by the word it
    // reports, a success by its names.
    EXPECT_EQ(ok, c.bad == nullptr) << c.text;
    if (c.bad) EXPECT_EQ(bad, c.bad) << c.text;
    else EXPECT_EQ(got, c.names) << c.text;
  }
}

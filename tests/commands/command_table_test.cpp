// The command table and its two lookups, by name and by function.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/kov_widget.h"

namespace {

// Wraps the lookup form of intern. A null slot and a slot that holds null both come back as
// nullptr, so the tests need not care which one an unknown name gives.
KeyCommand* lookup(const char* name) {
  KeyCommand** slot = KovWidget::intern(name, static_cast<int>(strlen(name)), true);
  return slot ? *slot : nullptr;
}

// The table is filled once, before the first test of the suite. The lookups by name and by
// function read that table, so they would find nothing before it is filled.
class CommandTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { KovWidget::init_command_table(); }
};

// The end row is found by its null name, so 168 named rows come before it. The checked indices pin
// the order of the rows and not only the count. The end row's function is null too.
TEST_F(CommandTable, HasAllRowsInOrderEndedByAnEmptyRow) {
  int n = 0;
  while (KovWidget::all_cmd[n].name) n++;
  EXPECT_EQ(n, 168);
  EXPECT_STREQ(KovWidget::all_cmd[0].name, "forward-char");
  EXPECT_STREQ(KovWidget::all_cmd[13].name, "goto-line");
  EXPECT_STREQ(KovWidget::all_cmd[59].name, "emacs-kill-line");
  EXPECT_STREQ(KovWidget::all_cmd[134].name, "repeat-command");
  EXPECT_STREQ(KovWidget::all_cmd[144].name, "multiplier");
  EXPECT_STREQ(KovWidget::all_cmd[158].name, "unbound-command");
  EXPECT_STREQ(KovWidget::all_cmd[167].name, "cycle-gzip-encrypt");
  EXPECT_EQ(KovWidget::all_cmd[168].cmd, nullptr);
}

// Rows are matched by pointer, so each name must lead back to its own row and not to an equal
// copy. Rows without a function are documentation rows, and they are left out of the reverse
// check.
TEST_F(CommandTable, EveryNameFindsItsOwnRowAndEveryFunctionItsName) {
  std::set<std::string> names;
  for (KeyCommand* row = KovWidget::all_cmd; row->name; row++) {
    EXPECT_TRUE(names.insert(row->name).second) << "duplicate " << row->name;
    EXPECT_EQ(lookup(row->name), row) << row->name;
    if (row->cmd) {
      EXPECT_STREQ(KovWidget::command_name(row->cmd), row->name);
    }
  }
}

// Each of these names is the start of a longer name, such as copy and copy-buffer. The lookup must
// still return the row whose name is exactly the one given.
TEST_F(CommandTable, ShorterNamesAreNotTakenForLongerOnes) {
  for (const char* name : {"copy", "undo", "yank", "new-line", "forward-search", "backward-search"}) {
    KeyCommand* row = lookup(name);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_STREQ(row->name, name);
  }
}

// A match must cover the whole stored name and no more. Partial names, the empty name and a name
// with extra text after a real one all give nullptr.
TEST_F(CommandTable, PrefixesOfNamesAreUnknown) {
  for (const char* name : {"ta", "bac", "pro", "find-open", "indent-lin", "", "forward-char-x"})
    EXPECT_EQ(lookup(name), nullptr) << name;
}

// When lookup is off, intern still returns a slot for an unknown name. That slot holds null, and a
// new row could be placed there.
TEST_F(CommandTable, InternWithoutLookupOnlyGivesAFreeSlot) {
  KeyCommand** slot = KovWidget::intern("no-such-command", 15, false);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(*slot, nullptr);
}

// The empty name gives 11, the starting value. Each byte then multiplies the value by 19 and XORs
// in the byte.
TEST_F(CommandTable, NameHash) {
  EXPECT_EQ(KovWidget::hash("", 0), 11);
  // (11 * 19) ^ 'a' = 209 ^ 97 = 176
  EXPECT_EQ(KovWidget::hash("a", 1), 176);
  // A Latin-1 byte counts as negative; the result stays in 0..511.
  int h = KovWidget::hash("\xe9\xe9\xe9", 3);
  EXPECT_GE(h, 0);
  EXPECT_LT(h, 512);
}

// The closing-bracket commands go past the bracket that closes the first
// opening one at or after the cursor, whatever encloses the cursor: the help
// must say so, as a user reads it before trying the key.
TEST_F(CommandTable, ClosingBracketHelpSaysWhichBracketItFinds) {
  for (const char* name : {"find-closing-par", "find-closing-brace", "find-closing-bracket"}) {
    KeyCommand* row = lookup(name);
    ASSERT_NE(row, nullptr) << name;
    ASSERT_NE(row->help, nullptr) << name;
    std::string help = row->help;
    // The help must not say that the command finds the bracket enclosing the cursor. It must name
    // the next opening one instead.
    EXPECT_EQ(help.find("enclosing"), std::string::npos) << name << ": " << help;
    EXPECT_NE(help.find("next opening"), std::string::npos) << name << ": " << help;
  }
}

// A documentation row can be found by name, has help text, and runs nothing.
TEST_F(CommandTable, DocumentationRowsHaveNoFunctionButHelp) {
  for (const char* name : {"insert-emoji", "insert-symbol"}) {
    KeyCommand* row = lookup(name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->cmd, nullptr);
    EXPECT_NE(row->help, nullptr);
  }
  // These rows have a function but no help text.
  for (const char* name : {"insert-string", "insert-numarg", "debug", "key-stroke"})
    EXPECT_EQ(lookup(name)->help, nullptr) << name;
  // The help text is compared whole, with the tag at its start kept as part of it.
  EXPECT_STREQ(lookup("toggle-line-numbers")->help,
               "</a>Show/Hide the line numbers on the left side of the window");
}

// An input for get_arg and the text it should return.
struct ArgCase {
  const char* in;
  const char* out;
};

class GetArg : public ::testing::TestWithParam<ArgCase> {};

// get_arg takes a writable buffer, so each input is first copied into a 64-byte array.
TEST_P(GetArg, Normalises) {
  char buf[64];
  snprintf(buf, sizeof buf, "%s", GetParam().in);
  EXPECT_STREQ(KovWidget::get_arg(buf), GetParam().out);
}

// A plain word comes back unchanged. Surrounding double quotes are removed. Leading blanks and
// tabs are skipped, and anything after the closing quote is dropped. A lone quote is kept. A quote
// that is not at the start leaves the text as it is.
INSTANTIATE_TEST_SUITE_P(Cases, GetArg,
                         ::testing::Values(ArgCase{"clipboard", "clipboard"},
                                           ArgCase{"\"C-style\"", "C-style"},
                                           ArgCase{"  \t\"selection\" rest", "selection"},
                                           ArgCase{" awm", "awm"},
                                           ArgCase{"\"", "\""},
                                           ArgCase{"a \"b\"", "a \"b\""}));

}  // namespace

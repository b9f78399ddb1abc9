// Configuration files edited line by line: loading, the .bak copy, replacing
// and appending, undo and redo with the value re-applied, writing back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "../app/file_bytes.h"
#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "modes/config_file.h"
#include "modes/global_options.h"
#include "modes/kov_mode.h"
#include "../unprivileged.h"

namespace {

// Fixture giving each test its own temporary folder and an rc path in it, with the file table, the
// history and the no_orvnrc flag cleared before and after every test.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orvn-cfgfile-XXXXXX";
    dir = mkdtemp(tmpl);
    rc = dir + "/orvnrc";
    // The table and history are cleared first, because name2conf finds an already registered path
    // again rather than reading it anew. Clearing on_change keeps edits here from calling a
    // handler left by earlier code.
    ConfigFile::reset();
    ConfigFile::on_change = nullptr;
    KovEdit::no_orvnrc = false;
    sort_global_options();
  }
  // Clears the table again and resets no_orvnrc, so no loaded file or flag carries over into a
  // later test.
  void TearDown() override {
    ConfigFile::reset();
    KovEdit::no_orvnrc = false;
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }
  // Writes text to rc and registers it. A failed registration records a failed expectation and
  // returns null, which the callers check with ASSERT_NE before using the file.
  ConfigFile* load(const std::string& text) {
    spit(rc, text);
    int i = ConfigFile::name2conf(rc.c_str(), true);
    EXPECT_GE(i, 0);
    return i >= 0 ? ConfigFile::cf_files[i] : nullptr;
  }
  // Joins the in-memory lines, each followed by "\n". A last line that had no newline in the file
  // therefore also ends with one.
  static std::string lines_of(const ConfigFile* f) {
    std::string s;
    for (int i = 0; i < f->n; i++) s += std::string(f->lines[i]) + "\n";
    return s;
  }
  std::string dir, rc;
};

// The text has four lines, one of them empty, and the last has no newline. All four become entries
// with their newlines removed.
TEST_F(ConfigFileTest, LoadingSplitsLinesAndKeepsTheFileAndABackup) {
  ConfigFile* f = load("set a = 1\n\n  tabsize: 4\nlast");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->n, 4);
  // Four loaded lines give a capacity of 104. With the empty file's 100 below, this shows 100
  // spare slots are kept beyond the lines read.
  EXPECT_EQ(f->capacity, 104);
  EXPECT_STREQ(f->lines[1], "");
  EXPECT_STREQ(f->lines[3], "last");
  // A freshly loaded file counts as matching its disk copy. Each successful replace_line clears
  // this mark.
  EXPECT_EQ(f->up_to_date, 1);
  // The file itself is untouched and its copy sits beside it.
  EXPECT_EQ(slurp(rc), "set a = 1\n\n  tabsize: 4\nlast");
  EXPECT_EQ(slurp(rc + ".bak"), "set a = 1\n\n  tabsize: 4\nlast");
  // The same path is found again, not loaded twice.
  EXPECT_EQ(ConfigFile::name2conf(rc.c_str(), true), f->index);
  EXPECT_EQ(ConfigFile::n_cf_files, 1);
}

TEST_F(ConfigFileTest, EmptyFileHasNoLinesAndRoomToAppend) {
  ConfigFile* f = load("");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->n, 0);
  EXPECT_EQ(f->capacity, 100);
  // Line number 0 appends a new line instead of replacing one, so even a file with no lines
  // accepts it.
  ASSERT_TRUE(f->replace_line(0, "set x = 1", nullptr, -1));
  EXPECT_EQ(lines_of(f), "set x = 1\n");
}

TEST_F(ConfigFileTest, MissingOrUnfitFilesAreNotRegistered) {
  std::string absent = dir + "/absent";
  EXPECT_EQ(ConfigFile::name2conf(absent.c_str(), true), -1);
  EXPECT_EQ(ConfigFile::name2conf(absent.c_str(), false), -1);
  EXPECT_EQ(ConfigFile::name2conf(dir.c_str(), true), -1);  // a folder
  spit(rc, std::string("a\0b\n", 4));                   // NUL bytes would be lost on writing back
  EXPECT_EQ(ConfigFile::name2conf(rc.c_str(), true), -1);
  EXPECT_EQ(ConfigFile::n_cf_files, 0);
  testing::internal::CaptureStderr();
  // Editing through a path that cannot be registered prints "error: " and the path, and fails. It
  // records no history.
  EXPECT_FALSE(ConfigFile::replace_line(absent.c_str(), 1, "x = 1", nullptr, -1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: " + absent + "\n");
  EXPECT_EQ(ConfigFile::history, nullptr);
}

TEST_F(ConfigFileTest, TheTableHoldsEightFiles) {
  std::string paths[9];
  for (int i = 0; i < 9; i++) {
    paths[i] = dir + "/rc" + std::to_string(i);
    spit(paths[i], "x\n");
    // Each of the first eight paths gets the next index, 0 to 7. The ninth gets -1 because the
    // table is full.
    EXPECT_EQ(ConfigFile::name2conf(paths[i].c_str(), true), i < 8 ? i : -1) << i;
  }
}

TEST_F(ConfigFileTest, ReplaceKeepsIndentationAndUndoRedoSwapLines) {
  ConfigFile* f = load("defmode C {\n\ttabsize: 4\n}\n");
  ASSERT_TRUE(f->replace_line(2, "tabsize: 8", nullptr, -1));
  EXPECT_STREQ(f->lines[1], "\ttabsize: 8");
  EXPECT_EQ(f->up_to_date, 0);
  ASSERT_NE(ConfigFile::history, nullptr);
  // The history entry holds the whole old line and the old value "4". Undo puts back the line, and
  // the value can be re-applied.
  EXPECT_STREQ(ConfigFile::history->line_text, "\ttabsize: 4");
  EXPECT_STREQ(ConfigFile::history->value, "4");

  EXPECT_TRUE(ConfigFile::undo());
  EXPECT_STREQ(f->lines[1], "\ttabsize: 4");
  // After undo the same entry holds "8", the value redo will bring back. The entry swaps its
  // contents with the file line each time.
  EXPECT_STREQ(ConfigFile::history->value, "8");
  // A second undo fails because there is only one entry. Likewise only one redo succeeds.
  EXPECT_FALSE(ConfigFile::undo());
  EXPECT_TRUE(ConfigFile::redo());
  EXPECT_STREQ(f->lines[1], "\ttabsize: 8");
  EXPECT_STREQ(ConfigFile::history->value, "4");
  EXPECT_FALSE(ConfigFile::redo());
}

// Only the value changes: whatever stands before the option on its line
// stays, and a continued value goes whole, its lines left empty so that
// every later line keeps its number.
struct LineShape {
  const char* file;
  int line;
  const char* statement;
  const char* after;  // null: refused
};

TEST_F(ConfigFileTest, ReplacingRewritesOnlyTheValueOfTheNamedOption) {
  const LineShape shapes[] = {
      {"fontsize = 12\n", 1, "fontsize = 14", "fontsize = 14\n"},
      {"if (SCREEN_WIDTH >= 1000) fontsize = 12\n", 1, "fontsize = 14",
       "if (SCREEN_WIDTH >= 1000) fontsize = 14\n"},
      {"if (x) {\n} else fontsize = 12\n", 2, "fontsize = 14", "if (x) {\n} else fontsize = 14\n"},
      {"defmode X { tabsize: 4\n}\n", 1, "tabsize: 8", "defmode X { tabsize: 8\n}\n"},
      {"\ttabsize=4\n", 1, "tabsize: 8", "\ttabsize=8\n"},
      {"a = 1 \\\n  2 \\\n# note\n  3\nb = 4\n", 1, "a = 9", "a = 9\n\n\n\nb = 4\n"},
      {"a =\n\n   1\nb = 4\n", 1, "a = 9", "a = 9\n\n\nb = 4\n"},
      {"xfontsize = 1 fontsize = 2\n", 1, "fontsize = 3", "xfontsize = 1 fontsize = 3\n"},
      {"if (fontsize == 1) x = 2\n", 1, "fontsize = 3", nullptr},
      {"}\n", 1, "lift_width = 3", nullptr},
  };
  for (const LineShape& c : shapes) {
    SCOPED_TRACE(c.file);
    // Every case loads the same rc path, so without a reset name2conf would hand back the file
    // loaded for the previous case instead of reading the new text.
    ConfigFile::reset();
    ConfigFile* f = load(c.file);
    ASSERT_NE(f, nullptr);
    // replace_line must succeed exactly for the cases with an expected result. A refused case
    // leaves the lines as loaded.
    EXPECT_EQ(f->replace_line(c.line, c.statement, nullptr, -1), c.after != nullptr);
    EXPECT_EQ(lines_of(f), c.after ? c.after : c.file);
    if (!c.after) continue;
    // Undo must restore the exact original text, including every line that a continued value had
    // emptied.
    EXPECT_TRUE(ConfigFile::undo());
    EXPECT_EQ(lines_of(f), c.file);
    EXPECT_TRUE(ConfigFile::redo());
    EXPECT_EQ(lines_of(f), c.after);
  }
}

TEST_F(ConfigFileTest, LinesOutsideTheFileAreRefused) {
  ConfigFile* f = load("a\nb\n");
  // The file has two lines, so 3 is past its end and -1 is negative. Both are refused without a
  // history entry and without clearing up_to_date.
  EXPECT_FALSE(f->replace_line(3, "c", nullptr, -1));
  EXPECT_FALSE(f->replace_line(-1, "c", nullptr, -1));
  EXPECT_EQ(ConfigFile::history, nullptr);
  EXPECT_EQ(f->up_to_date, 1);
}

TEST_F(ConfigFileTest, UndoOfAnAppendLeavesAnEmptyLine) {
  ConfigFile* f = load("a\n");
  ASSERT_TRUE(f->replace_line(0, "b = 1", nullptr, -1));
  EXPECT_EQ(lines_of(f), "a\nb = 1\n");
  EXPECT_TRUE(ConfigFile::undo());
  // Undoing the append leaves an empty line in its place rather than removing it, so the line
  // count stays 2.
  EXPECT_EQ(lines_of(f), "a\n\n");
  EXPECT_TRUE(ConfigFile::redo());
  EXPECT_EQ(lines_of(f), "a\nb = 1\n");
}

TEST_F(ConfigFileTest, ANewEditDropsWhatWasUndone) {
  ConfigFile* f = load("x = 1\ny = 2\n");
  // Trace: edit x to 3 and y to 4, then undo (y is back to 2). Then edit x to 5, which starts from
  // "x = 3". The undone y edit can no longer be redone. Two undos take x from 5 to 3 and then to
  // 1, and a third undo finds nothing.
  ASSERT_TRUE(f->replace_line(1, "x = 3", nullptr, -1));
  ASSERT_TRUE(f->replace_line(2, "y = 4", nullptr, -1));
  EXPECT_TRUE(ConfigFile::undo());
  ASSERT_TRUE(f->replace_line(1, "x = 5", nullptr, -1));
  EXPECT_FALSE(ConfigFile::redo());
  EXPECT_EQ(lines_of(f), "x = 5\ny = 2\n");
  EXPECT_TRUE(ConfigFile::undo());
  EXPECT_TRUE(ConfigFile::undo());
  EXPECT_FALSE(ConfigFile::undo());
  EXPECT_EQ(lines_of(f), "x = 1\ny = 2\n");
}

TEST_F(ConfigFileTest, AppendsGrowPastTheRoomOfTheLoad) {
  ConfigFile* f = load("");
  // 150 appends go past the 100 spare slots of the empty load. The file must grow, and every line
  // must reach the disk as one newline-ended line.
  for (int i = 0; i < 150; i++) ASSERT_TRUE(f->replace_line(0, "k = v", nullptr, -1)) << i;
  EXPECT_EQ(f->n, 150);
  ASSERT_TRUE(f->write_back());
  std::string text = slurp(rc);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 150);
}

TEST_F(ConfigFileTest, WritingBackReplacesTheFileAndKeepsPermissions) {
  ConfigFile* f = load("x = 1\n");
  // The permission is changed after loading, so the check below shows that writing back keeps the
  // mode the file has on disk.
  chmod(rc.c_str(), 0600);
  ASSERT_TRUE(f->replace_line(1, "x = 2", nullptr, -1));
  // update writes the changed file and sets its mark again. The .bak copy keeps the text as first
  // loaded.
  ConfigFile::update();
  EXPECT_EQ(f->up_to_date, 1);
  EXPECT_EQ(slurp(rc), "x = 2\n");
  EXPECT_EQ(slurp(rc + ".bak"), "x = 1\n");
  struct stat st;
  ASSERT_EQ(stat(rc.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Nothing else is left in the folder: the temporary file was renamed.
  std::string cmd = "test $(ls -A '" + dir + "' | wc -l) -eq 2";
  EXPECT_EQ(system(cmd.c_str()), 0);
}

TEST_F(ConfigFileTest, WritingThroughALinkReplacesTheTarget) {
  std::string real = dir + "/real";
  spit(real, "x = 1\n");
  // rc is a link to real. Editing and updating through rc must change real's text while rc stays a
  // link, as lstat checks.
  ASSERT_EQ(symlink(real.c_str(), rc.c_str()), 0);
  int i = ConfigFile::name2conf(rc.c_str(), true);
  ASSERT_GE(i, 0);
  ASSERT_TRUE(ConfigFile::cf_files[i]->replace_line(1, "x = 2", nullptr, -1));
  ConfigFile::update();
  struct stat st;
  ASSERT_EQ(lstat(rc.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(slurp(real), "x = 2\n");
}

TEST_F(ConfigFileTest, AFailedWriteLeavesTheFileAndTheMark) {
  ConfigFile* f = load("x = 1\n");
  ASSERT_TRUE(f->replace_line(1, "x = 2", nullptr, -1));
  UnprivilegedWriter user;
  user.give(dir);
  // The folder is made 0500, so no entry can be created in it while update runs inside user.run.
  // The lambda returns the mark and the captured stderr as one string.
  chmod(dir.c_str(), 0500);
  std::string said = user.run([&] {
    testing::internal::CaptureStderr();
    ConfigFile::update();
    std::string err = testing::internal::GetCapturedStderr();
    return "up to date " + std::to_string(f->up_to_date) + ": " + err;
  });
  // Write permission is restored before the checks so TearDown can remove the folder's entries.
  chmod(dir.c_str(), 0700);
  // The mark must stay 0, the file must keep its old text, and an error must have been printed.
  EXPECT_EQ(said.rfind("up to date 0: ", 0), 0u) << said;
  EXPECT_EQ(slurp(rc), "x = 1\n");
  EXPECT_NE(said.find("error"), std::string::npos) << said;
}

TEST_F(ConfigFileTest, NothingIsWrittenWithTheBuiltInConfiguration) {
  ConfigFile* f = load("x = 1\n");
  // With no_orvnrc set, update leaves the disk alone, but the edit itself still changes the line
  // in memory.
  KovEdit::no_orvnrc = true;
  ASSERT_TRUE(f->replace_line(1, "x = 2", nullptr, -1));
  ConfigFile::update();
  EXPECT_EQ(slurp(rc), "x = 1\n");
  EXPECT_STREQ(f->lines[0], "x = 2");
}

// Undo and redo put the value of the line back into the running program.
TEST_F(ConfigFileTest, UndoAndRedoReapplyAGlobalOption) {
  // The row of the global option is passed to replace_line, and this is what lets undo and redo
  // put the value back into the running program.
  int row = KovMode::get_global_option_index("case_sensitive");
  ASSERT_GE(row, 0);
  bool saved = KovWidget::case_sensitive;
  ConfigFile* f = load("case_sensitive = true\n");
  // The running value is set to match the new statement. The checks after undo and redo then show
  // the value being applied, not left over. The saved value is restored at the end.
  KovWidget::case_sensitive = false;
  ASSERT_TRUE(f->replace_line(1, "case_sensitive = false", nullptr, row));
  EXPECT_TRUE(ConfigFile::undo());
  EXPECT_TRUE(KovWidget::case_sensitive);
  EXPECT_TRUE(ConfigFile::redo());
  EXPECT_FALSE(KovWidget::case_sensitive);
  KovWidget::case_sensitive = saved;
}

TEST_F(ConfigFileTest, UndoOfAnAppendRestoresThePreviousValue) {
  int row = KovMode::get_global_option_index("pdf_fontsize");
  ASSERT_GE(row, 0);
  int saved = KovWidget::pdf_font_size;
  ConfigFile* f = load("");
  KovWidget::pdf_font_size = 11;
  // The last argument, "9", is the value from before the append. The appended line has no old
  // text, so undo re-applies 9 from this.
  ASSERT_TRUE(f->replace_line(0, "pdf_fontsize = 11", nullptr, row, "9"));
  EXPECT_TRUE(ConfigFile::undo());
  EXPECT_EQ(KovWidget::pdf_font_size, 9);
  EXPECT_TRUE(ConfigFile::redo());
  EXPECT_EQ(KovWidget::pdf_font_size, 11);
  KovWidget::pdf_font_size = saved;
}

}  // namespace

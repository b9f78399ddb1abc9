// The command line: geometries, search strings, switches and their errors.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/kov_edit.h"
#include "app/startup.h"
#include "../config/option_value_table.h"

namespace {

// argv from words, kept alive for the call.
struct Args {
  // Each pointer aims into a string held by words_, which is never changed after this loop, so
  // argv() stays valid for as long as the Args lives; the trailing null gives argv[argc] ==
  // nullptr as in a real argument vector.
  explicit Args(std::vector<std::string> words) : words_(std::move(words)) {
    for (auto& w : words_) ptrs_.push_back(&w[0]);
    ptrs_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return ptrs_.data(); }
  std::vector<std::string> words_;
  std::vector<char*> ptrs_;
};

// Whatever f returns is dropped, so callers record results through variables captured by reference
// in the lambda.
std::string captured_stderr(const std::function<void()>& f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(CommandLine, Geometry) {
  struct Case { const char* text; bool ok; int w, h, x, y; };
  // The expected offsets show how they are stored: +N becomes N+1 and -N becomes -(N+1), so "+0-0"
  // gives x = 1 and y = -1, and "80x30-5+10" gives x = -6 and y = 11; a spec with no WxH leaves w
  // and h at -1. A single offset, a bare width and the empty string are refused.
  const Case cases[] = {
      {"80x30", true, 80, 30, 0, 0},
      {"+0-0", true, -1, -1, 1, -1},
      {"80x30-5+10", true, 80, 30, -6, 11},
      {"-3-4", true, -1, -1, -4, -5},
      {"80x30+5", false, 0, 0, 0, 0},
      {"x30", false, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0},
      {"80", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int w, h, x, y;
    bool ok = KovEdit::parse_geometry(c.text, w, h, x, y);
    EXPECT_EQ(ok, c.ok) << c.text;
    // The outputs are compared only when both sides agree on success, since after a failure w, h,
    // x and y may be left unset.
    if (ok && c.ok) {
      EXPECT_EQ(w, c.w) << c.text;
      EXPECT_EQ(h, c.h) << c.text;
      EXPECT_EQ(x, c.x) << c.text;
      EXPECT_EQ(y, c.y) << c.text;
    }
  }
}

TEST(CommandLine, BadGeometryMessage) {
  Args a({"orvn", "-g", "80x30+5"});
  int i = 1;
  // i starts at 1, the switch itself, and anl_geometry reads the word after it; with no word after
  // -g the second message shows an empty spec.
  std::string err = captured_stderr([&] { EXPECT_FALSE(anl_geometry(a.argv(), a.argc(), i, 0)); });
  EXPECT_EQ(err, "invalid geometry: '-g 80x30+5' (-g [WxH][+-X+-Y])\n");
  Args b({"orvn", "-g"});
  i = 1;
  err = captured_stderr([&] { EXPECT_FALSE(anl_geometry(b.argv(), b.argc(), i, 0)); });
  EXPECT_EQ(err, "Bad geometry spec: '' (+-X+-Y)\n");
}

// Sizes given on the command line obey the ranges of the options they set.
TEST(CommandLine, SizesOutOfTheirRangeAreRefused) {
  // Every case has at least three words, because words_[2] labels a failure.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"orvn", "-f", "9000", "a.c"}, "fontsize out of range [1, 4320] : 9000\n"},
      {{"orvn", "-f", "0"}, "fontsize out of range [1, 4320] : 0\n"},
      {{"orvn", "-fontsize", "-5"}, "fontsize out of range [1, 4320] : -5\n"},
      {{"orvn", "-fontsize", "x4"}, "integer value expected, got: 'x4'\n"},
      {{"orvn", "-g", "40000x30"}, "num_columns out of range [1, 32767] : 40000\n"},
      {{"orvn", "-g", "80x0"}, "num_lines out of range [1, 32767] : 0\n"},
  };
  for (const Case& c : cases) {
    Args a(c.args);
    StartupState s;
    int status = 0;
    // A status of 1 means second_pass refused the command line; the message names the option
    // behind the switch and its range.
    std::string err = captured_stderr([&] { status = second_pass(a.argc(), a.argv(), s); });
    EXPECT_EQ(status, 1) << a.words_[2];
    EXPECT_EQ(err, c.message) << a.words_[2];
  }
}

// The sizes of the table of option values given on the command line: the
// same numbers are taken and refused, with the same words, as in the
// configuration file.
TEST(CommandLine, TheValueTableOnTheCommandLine) {
  auto rows = option_value_table();
  ASSERT_GT(rows.size(), 50u) << "the table cannot be read";
  int tried = 0;
  for (const OptionValueRow& r : rows) {
    // plain holds only for a non-empty value made of digits alone.
    bool plain = !r.value.empty() && r.value.find_first_not_of("0123456789") == std::string::npos;
    bool size = plain && r.value[0] != '0';  // a geometry starts with its width
    std::vector<std::vector<std::string>> lines;
    // Only rows without a mode are turned into command lines.
    if (r.mode) continue;
    if (r.option == "fontsize") {
      lines.push_back({"orvn", "-fontsize", r.value});
      // The short -f is tried only for digit or negative values and with a file after it, since
      // SecondPass shows that "-f a.c" takes a.c as a file rather than a size.
      if (plain || r.value[0] == '-') lines.push_back({"orvn", "-f", r.value, "a.c"});
    } else if (r.option == "num_columns" && size) {
      lines.push_back({"orvn", "-g", r.value + "x30"});
    } else if (r.option == "num_lines" && plain) {  // "80x0" is a geometry
      lines.push_back({"orvn", "-g", "80x" + r.value});
    }
    for (const auto& words : lines) {
      SCOPED_TRACE(r.where() + " as " + words[1] + " " + words[2]);
      tried++;
      Args a(words);
      StartupState s;
      // -1 is what second_pass returns when the start goes on, which an accepted value must give.
      int status = -1;
      std::string err = captured_stderr([&] { status = second_pass(a.argc(), a.argv(), s); });
      if (r.accepted) {
        EXPECT_EQ(status, -1) << "the start goes on";
        EXPECT_EQ(err, "");
        // The accepted value is read back from where second_pass stores it: font_size in the
        // state, width and height in files[0].
        int given = r.option == "fontsize" ? s.font_size : r.option == "num_columns" ? files[0].w : files[0].h;
        EXPECT_EQ(std::to_string(given), r.outcome);
      } else {
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err, r.outcome + "\n");
      }
    }
  }
  // At least 15 command lines must have been built, so a table that loses its rows fails here
  // instead of passing with nothing checked.
  EXPECT_GE(tried, 15);
}

TEST(CommandLine, SearchStringEscapesAndLimit) {
  Args a({"orvn", "-s", "a\\tb\\n\\\\x\\q"});
  int i = 1;
  ASSERT_TRUE(anl_sstring(a.argv(), a.argc(), i, 0));
  EXPECT_EQ(i, 2);
  EXPECT_STREQ(files[0].search, "a\tb\n\\xq");
  Args b({"orvn", "-s", std::string(100, 'z')});
  i = 1;
  ASSERT_TRUE(anl_sstring(b.argv(), b.argc(), i, 0));
  // A 100-character string is cut to 63 characters.
  EXPECT_EQ(strlen(files[0].search), 63u);
  Args c({"orvn", "-s", "-x"});
  i = 1;
  // A word beginning with '-' is not taken as the string to search.
  std::string err = captured_stderr([&] { EXPECT_FALSE(anl_sstring(c.argv(), c.argc(), i, 0)); });
  EXPECT_EQ(err, "Error: -s option needs a string to be searched.\n");
}

TEST(CommandLine, DiffNeedsTwoFiles) {
  char left[512], right[512];
  Args a({"orvn", "-D", "one"});
  int i = 1;
  // With one file after -D the call fails; with two, both paths are copied out and i ends on the
  // second, 3.
  std::string err = captured_stderr([&] { EXPECT_FALSE(anl_diff_string(a.argv(), a.argc(), i, left, right)); });
  EXPECT_EQ(err, "Error: -D(iff) option needs two files to compare.\n");
  Args b({"orvn", "-D", "/x/a", "/y/b"});
  i = 1;
  ASSERT_TRUE(anl_diff_string(b.argv(), b.argc(), i, left, right));
  EXPECT_STREQ(left, "/x/a");
  EXPECT_STREQ(right, "/y/b");
  EXPECT_EQ(i, 3);
}

TEST(CommandLine, PortNumbers) {
  EXPECT_EQ(port_number(0, false), 50000u);
  EXPECT_EQ(port_number(0, true), 51000u);
  // For 1000, (1000 * 13251) % 43 = 13251000 % 43 = 34, so the port is 50034.
  EXPECT_EQ(port_number(1000, false), 50000u + (1000u * 13251u) % 43u);
}

TEST(CommandLine, SecondPass) {
  struct Case { std::vector<std::string> args; int status; int font; bool fundamental; int files; };
  // Status -1 lets the start go on and 1 stops it; "0x10" is read as hexadecimal, giving 16, while
  // -f followed by a file name sets no size but sets fundamental.
  const Case cases[] = {
      {{"orvn", "-f", "12", "a.c"}, -1, 12, false, 1},
      {{"orvn", "-f", "a.c"}, -1, 0, true, 1},
      {{"orvn", "-fontsize", "0x10"}, -1, 16, false, 0},
      {{"orvn", "-no-s", "-no-", "-no-l", "-no-r", "x"}, -1, 0, false, 1},
      {{"orvn", "-f"}, 1, 0, false, 0},
      {{"orvn", "-7"}, 1, 0, false, 0},
      {{"orvn", "-alt-displayX"}, 1, 0, false, 0},
      {{"orvn", "-no-splashes"}, 1, 0, false, 0},
      {{"orvn", "-w", "f"}, -1, 0, false, 0},  // files go to the waiting client
      {{"orvn", "a.c", std::string(300, 'n')}, 1, 0, false, 0},  // never cut into another name
  };
  for (const Case& c : cases) {
    Args a(c.args);
    StartupState s;
    // Only second_pass runs here, so the wait flag that -w needs is set in the state by hand.
    if (a.words_[1] == "-w") s.wait = true;
    int status;
    captured_stderr([&] { status = second_pass(a.argc(), a.argv(), s); });
    EXPECT_EQ(status, c.status) << a.words_[1];
    // The state is checked only when the start goes on.
    if (status >= 0) continue;
    EXPECT_EQ(s.font_size, c.font) << a.words_[1];
    EXPECT_EQ(s.fundamental, c.fundamental) << a.words_[1];
    // n_files is global, so each case depends on second_pass counting its files from zero.
    EXPECT_EQ(n_files, c.files) << a.words_[1];
  }
}

TEST(CommandLine, UnknownSwitchPrintsItsNameAndTheUsage) {
  Args a({"orvn", "-zz"});
  StartupState s;
  std::string err = captured_stderr([&] { EXPECT_EQ(second_pass(a.argc(), a.argv(), s), 1); });
  EXPECT_EQ(err, std::string("orvn: unknown switch: '-zz'\n") + usage_text);
}

TEST(CommandLine, FirstPass) {
  StartupState s;
  Args w({"orvn", "-w"});
  // -w with no file is refused by first_pass itself, with a usage line.
  std::string err = captured_stderr([&] { EXPECT_EQ(first_pass(w.argc(), w.argv(), s), 1); });
  EXPECT_EQ(err, "usage: orvn [options] -w file_1 ... file_N\n");
  StartupState t;
  Args d({"orvn", "-no-", "-d", "-a"});
  // first_pass returns -1 to go on, setting one flag per switch here; -d with -q makes it return
  // 0.
  EXPECT_EQ(first_pass(d.argc(), d.argv(), t), -1);
  EXPECT_TRUE(t.no_fork);
  EXPECT_TRUE(t.daemon);
  EXPECT_TRUE(t.alt_display);
  StartupState q;
  Args dq({"orvn", "-d", "-q"});
  EXPECT_EQ(first_pass(dq.argc(), dq.argv(), q), 0);
}

TEST(CommandLine, CryptedFile) {
  char path[] = "/tmp/orvn-crypt-XXXXXX";
  // mkstemp creates the file under a unique name; it is closed and then rewritten through
  // ofstream.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  { std::ofstream(path, std::ios::binary) << std::string("\xa4\x7f\xb1\x47rest", 8); }
  // With these four leading bytes the file is reported as crypted; plain text is not.
  EXPECT_TRUE(crypted_file(path));
  { std::ofstream(path, std::ios::binary) << "plain text"; }
  EXPECT_FALSE(crypted_file(path));
  unlink(path);
  // A path that cannot be opened is also reported as crypted.
  EXPECT_TRUE(crypted_file(path));  // cannot be opened
  // A FIFO (named in a state file, say) is never opened: it would wait.
  ASSERT_EQ(mkfifo(path, 0600), 0);
  EXPECT_TRUE(crypted_file(path));
  unlink(path);
}

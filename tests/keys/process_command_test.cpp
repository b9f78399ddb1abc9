// The command of process-buffer gets the file's name as one word, whatever
// quotes or letters the template puts around %f and %b: a name holding
// "$(...)", backquotes, quotes and backslashes runs nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/process_command.h"
#include "core/shell_quote.h"

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return in ? s.str() : "<missing>";
}

class ProcessCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/orvn-process-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // The program the templates run: it writes its folder and each of its
    // arguments on a line of their own.
    recorder = dir + "/record";
    // The script names its outputs from $0, so every run writes record.cwd and record.args beside
    // itself, with one argument per line.
    std::ofstream(recorder) << "#!/bin/sh\npwd >\"$0.cwd\"\nfor a; do printf '%s\\n' \"$a\"; done >\"$0.args\"\n";
    ASSERT_EQ(chmod(recorder.c_str(), 0755), 0);
  }
  // The folder name is quoted before it goes into the rm command given to the shell.
  void TearDown() override { ASSERT_EQ(system(("rm -rf " + shell_quote(dir)).c_str()), 0); }
  std::string dir, recorder;
};

TEST_F(ProcessCommand, TheNameIsOneWordWhereverTheTemplatePutsIt) {
  const std::vector<std::string> names = {
      "a$(touch MARK).tex",
      "it's \"q\" `touch MARK` \\n \\101 $HOME ${1}.tex",
      "plain.tex",
  };
  struct Case {
    const char* tail;                        // the template after the recorder
    // Builds the expected arguments from the full path and from the path cut at its last dot.
    std::vector<std::string> (*args)(const std::string& file, const std::string& base);
  };
  const Case cases[] = {
      {" %f", [](const std::string& f, const std::string&) { return std::vector<std::string>{f}; }},
      {" \"%f\"", [](const std::string& f, const std::string&) { return std::vector<std::string>{f}; }},
      {" '%f'", [](const std::string& f, const std::string&) { return std::vector<std::string>{f}; }},
      {" %b", [](const std::string&, const std::string& b) { return std::vector<std::string>{b}; }},
      {" %b.dvi '%b'.pdf \"%b\".ps", [](const std::string&, const std::string& b) {
         return std::vector<std::string>{b + ".dvi", b + ".pdf", b + ".ps"};
       }},
      {" --in=%f x%by \"to %b.pdf\" 'at %f now'", [](const std::string& f, const std::string& b) {
         return std::vector<std::string>{"--in=" + f, "x" + b + "y", "to " + b + ".pdf", "at " + f + " now"};
       }},
      {" \"$(basename %f)\" `cat %f`x", [](const std::string& f, const std::string&) {
         // The file holds "text\n", and command substitution drops the trailing newline, so `cat
         // %f`x gives "textx".
         return std::vector<std::string>{f.substr(f.rfind('/') + 1), "textx"};
       }},
      {" %x now", [](const std::string&, const std::string&) { return std::vector<std::string>{"now"}; }},
      {" %f && touch done", [](const std::string& f, const std::string&) { return std::vector<std::string>{f}; }},
  };
  for (const std::string& n : names) {
    std::string file = dir + "/" + n;
    // For example, ".../plain.tex" gives ".../plain", the value that %b stands for.
    std::string base = file.substr(0, file.rfind('.'));
    std::ofstream(file) << "text\n";
    for (const Case& c : cases) {
      SCOPED_TRACE(n + " | " + c.tail);
      // Both outputs are removed first, so a record left by the previous case cannot pass for this
      // one, and a MARK is blamed on this case only.
      unlink((recorder + ".args").c_str());
      unlink((dir + "/MARK").c_str());
      std::string line = process_command_line((recorder + c.tail).c_str(), file.c_str());
      EXPECT_EQ(system(line.c_str()), 0) << line;
      std::string want;
      for (const std::string& a : c.args(file, base)) want += a + "\n";
      EXPECT_EQ(read_all(recorder + ".args"), want) << line;
      // Run in the file's folder.
      EXPECT_EQ(read_all(recorder + ".cwd"), dir + "\n");
      EXPECT_NE(access((dir + "/MARK").c_str(), F_OK), 0) << "the name ran a command: " << line;
    }
  }
  // The "&& touch done" case must have run its own command, so the quoting has to leave the
  // template's shell syntax working.
  EXPECT_EQ(access((dir + "/done").c_str(), F_OK), 0) << "the template's own commands run";
}

}  // namespace

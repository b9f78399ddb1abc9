/*
 * Exercises the configuration parser through the parse helper, whose returned diagnostics are
 * compared with "" or searched for a message, then checks the globals, mode definitions, variables
 * and user commands the text left behind. It covers conditions and their operands, defmode with
 * its base and the lines of its options, set and variable expansion, defcmd steps, statement
 * errors and nesting limits. It also covers how include names are resolved, diagnostics across
 * included files, subst_vars and the reading of UTF-8 and single-byte files. IncludeTest adds a
 * temporary folder per test, so included files can be written there and removed afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app/kov_edit.h"
#include "config_test_util.h"
#include "core/kov_widget.h"
#include "core/resources.h"
#include "modes/global_option_vars.h"

namespace {

using W = KovWidget;
using E = KovEdit;

// The expectations need the Linux branch of the first condition and the else branch of the second.
// A system name is compared both quoted and bare.
TEST_F(ConfigTest, ConditionWithElseOnSeparateLines) {
  std::string err = parse(
      "if (SYSTEM == \"Linux\")\n"
      "  fontsize = 20\n"
      "else\n"
      "  fontsize = 30\n"
      "if (SYSTEM == MacOSX) {\n"
      "  pdf_fontsize = 7\n"
      "} else {\n"
      "  pdf_fontsize = 9\n"
      "}\n");
  EXPECT_EQ(err, "");
  // The fontsize option sets default_font_size, and pdf_fontsize sets pdf_font_size.
  EXPECT_EQ(KovWidget::default_font_size, 20);
  EXPECT_EQ(W::pdf_font_size, 9);
}

TEST_F(ConfigTest, ElseIfChains) {
  // The expected 12 means the first test is false and the first else-if matches, so the last else
  // is skipped.
  parse("if (LANG == \"xx\") fontsize = 11\nelse if (LANG == \"en\") fontsize = 12\nelse fontsize = 13\n");
  EXPECT_EQ(KovWidget::default_font_size, 12);
}

TEST_F(ConfigTest, NotNegatesTheWholeConjunction) {
  // ALT_DISPLAY is "false", so (ALT_DISPLAY == "false" && USER == "nobody-at-all")
  // is false; "!" before it must make the whole condition true.
  parse("if (! ALT_DISPLAY == \"false\" && USER == \"nobody-at-all\") fontsize = 11\nelse fontsize = 12\n");
  EXPECT_EQ(KovWidget::default_font_size, 11);
}

TEST_F(ConfigTest, ConditionOperands) {
  // Fixed screen values make SCREEN_WIDTH 1920, SCREEN_COUNT 2 and ALT_DISPLAY true for the
  // conditions below. They are set back afterwards for later tests.
  KovEdit::scr_w = 1920;
  E::n_screens = 2;
  E::alt_display = true;
  struct {
    const char* cond;
    bool value;
    bool error;
  } cases[] = {
      {"SCREEN_WIDTH > 1000", true, false},
      {"SCREEN_WIDTH < 1000", false, false},
      {"SCREEN_WIDTH >= 1920 && SCREEN_WIDTH <= 1920", true, false},
      {"SCREEN_WIDTH == \"1920\"", false, true},
      {"\"abc\" < \"abd\"", true, false},
      {"ALT_DISPLAY", true, false},
      {"ROOT || ALT_DISPLAY", true, false},
      {"(ALT_DISPLAY) && LANG == ENG", true, false},
      {"LANG != ENG", false, false},
      {"UNKNOWN_NAME == \"\"", true, false},
      {"SCREEN_COUNT", true, false},
      {"SCREEN_COUNT == 1", false, false},
      {"LANG ENG", false, true},
      {"LANG == ENG ENG", false, true},
  };
  for (auto& c : cases) {
    // Each case starts from cleared state with errors reported rather than fatal. It then checks
    // whether the condition raised fontsize from 10 to 11.
    reset_config_state();
    KovMode::exit_on_syntax = false;
    std::string err = parse(std::string("fontsize = 10\nif (") + c.cond + ") fontsize = 11\n");
    EXPECT_EQ(KovWidget::default_font_size, c.value ? 11 : 10) << c.cond;
    EXPECT_EQ(!err.empty(), c.error) << c.cond << ": " << err;
  }
  KovEdit::scr_w = 1280;
  E::n_screens = 0;
  E::alt_display = false;
}

TEST_F(ConfigTest, ModeDefinitionsAreKeptWithTheirPlaces) {
  // The defmode inside a false condition must not be recorded. Both the "=" and the ":" forms
  // count as options, and the line of each option is kept in where.
  std::string err = parse(
      "defmode C {\n"
      "  suffix = *.c *.h\n"
      "  tabsize: 8\n"
      "}\n"
      "if (SYSTEM == Windows) {\n"
      "  defmode Never { suffix = *.x\n }\n"
      "}\n"
      "defmode C++ : C {\n"
      "  keywords = \\\n"
      "     class StandardStyle\n"
      "}\n");
  EXPECT_EQ(err, "");
  ASSERT_EQ(KovMode::n_mode_definitions, 2);
  const ModeInfo* c = mode("C");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->base, nullptr);
  ASSERT_EQ(c->options.size(), 2u);
  EXPECT_STREQ(c->options[0].name, "suffix");
  EXPECT_STREQ(c->options[0].value, "*.c *.h");
  EXPECT_EQ(c->options[0].where, 2u);
  EXPECT_EQ(c->options[1].where, 3u);
  const ModeInfo* cc = mode("C++");
  ASSERT_NE(cc, nullptr);
  EXPECT_STREQ(cc->base, "C");
  EXPECT_EQ(mode("Never"), nullptr);
}

// A mode option continued by a backslash at the line end reads as one line,
// as a global option does; the options whose lines are entries (keywords,
// key bindings) keep their lines.
TEST_F(ConfigTest, ContinuedModeOptionsReadAsOneLine) {
  std::string err = parse(
      "defmode Notes {\n"
      "  suffix = *.notes \\\n"
      "\t*.memo\n"
      "  process_command = make \\\n"
      "# the target\n"
      "     %b\n"
      "  tabsize = 6\n"
      "}\n");
  EXPECT_EQ(err, "");
  const ModeInfo* m = mode("Notes");
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->suffix, nullptr);
  EXPECT_STREQ(m->suffix, "*.notes *.memo");
  ASSERT_NE(m->process_command, nullptr);
  EXPECT_STREQ(m->process_command, "make %b");
  EXPECT_EQ(m->tabsize, 6);
}

TEST_F(ConfigTest, NestedDefmodeIsRefused) {
  std::string err = parse("defmode A {\n  defmode B { suffix = *.b\n }\n  suffix = *.a\n}\n");
  EXPECT_NE(err.find("test.rc:2: \033[m Cannot nest 'defmode'"), std::string::npos) << err;
  EXPECT_EQ(mode("B"), nullptr);
  ASSERT_NE(mode("A"), nullptr);
  EXPECT_EQ(mode("A")->options.size(), 1u);
}

TEST_F(ConfigTest, SetVariablesAndExpansion) {
  // The continued value keeps its newlines and tabs but loses the backslashes and the comment
  // line. It starts with a newline because nothing follows "=" on the first line.
  std::string err = parse(
      "set words = \\\n"
      "# a comment line\n"
      "\tint KeywordStyle\\\n"
      "\tchar KeywordStyle\n"
      "set words = never used\n"
      "set one = 1\n");
  EXPECT_EQ(err, "");
  // The second set of words counts as a third entry. The expansion still uses the first value, in
  // variables[0].
  ASSERT_EQ(n_variables, 3);
  EXPECT_STREQ(variables[0].value, "\n\tint KeywordStyle\n\tchar KeywordStyle");
  char out[256];
  ASSERT_NE(expand_variables("$words   \n$one$ $unknown x", out, sizeof out), nullptr);
  // The blanks between $words and the newline are gone. $one followed by $ and the unknown
  // $unknown stay as written.
  EXPECT_STREQ(out, "\n\tint KeywordStyle\n\tchar KeywordStyle\n$one$ $unknown x");
  EXPECT_EQ(expand_variables("$words", out, 10), nullptr) << "a result that does not fit is refused";
}

TEST_F(ConfigTest, SetErrors) {
  EXPECT_NE(parse("set 12 = x\n").find("syntax error: set var = value"), std::string::npos);
  EXPECT_NE(parse("set x : y\n").find("syntax error: param = val"), std::string::npos);
  std::string text;
  // 130 sets go past the limit: 127 variables are kept and the rest are reported.
  for (int i = 0; i < 130; i++) text += "set v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  EXPECT_NE(parse(text).find("too many variables (max = 127)"), std::string::npos);
  EXPECT_EQ(n_variables, 127);
}

TEST_F(ConfigTest, UserCommandSteps) {
  std::string err = parse(
      "defcmd open-prev-line () {\n"
      "  \"Open a line above the current one\"\n"
      "  insert-string (\"abc\");\n"
      "  beginning-of-line ();\n"
      "  next-line (4);\n"
      "  load-file (\"x.c\");\n"
      "}\n");
  EXPECT_EQ(err, "");
  const UserCommandText* u = user_command("open-prev-line");
  ASSERT_NE(u, nullptr);
  EXPECT_STREQ(u->doc, "Open a line above the current one");
  struct {
    const char* command;
    int count;
    const char* argument;
  } want[] = {{"insert-string", 3, "abc"}, {"beginning-of-line", 1, nullptr},
              {"next-line", 4, nullptr}, {"load-file", 0, "x.c"}};
  int i = 0;
  // The steps end with an entry whose command is null. The assertion stops a list without that end
  // from being read past four.
  for (; u->steps[i].command; i++) {
    ASSERT_LT(i, 4);
    EXPECT_STREQ(u->steps[i].command, want[i].command);
    EXPECT_EQ(u->steps[i].count, want[i].count) << i;
    if (want[i].argument)
      EXPECT_STREQ(u->steps[i].argument, want[i].argument);
    else
      EXPECT_EQ(u->steps[i].argument, nullptr);
  }
  EXPECT_EQ(i, 4);
}

TEST_F(ConfigTest, UserCommandErrors) {
  EXPECT_NE(parse("defcmd x () { a ({); }\n").find("string, integer or ')' expected, got: '{'"), std::string::npos);
  EXPECT_NE(parse("defcmd 12 () { }\n").find("'<ident>' expected, got: '12'"), std::string::npos);
  EXPECT_NE(parse("defcmd y () { a () }\n").find("';' expected, got: '}'"), std::string::npos);
  std::string text = "defcmd long () {\n";
  // 512 steps go past the limit of 511: the first 511 are kept and the rest are reported.
  for (int i = 0; i < 512; i++) text += " next-line ();\n";
  text += "}\n";
  std::string err = parse(text);
  EXPECT_NE(err.find("user command too long (> 511)"), std::string::npos);
  const UserCommandText* u = user_command("long");
  ASSERT_NE(u, nullptr);
  int n = 0;
  while (u->steps[n].command) n++;
  EXPECT_EQ(n, 511);
}

TEST_F(ConfigTest, StatementErrors) {
  struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"fontsize 12\n", "syntax error: '=' or ':' expected, got <integer>: '12'"},
      {"fontsize\n", "syntax error: '=' or ':' expected, got EOF: 'EOF'"},
      {"no_such_option = 1\n", "unknown global option: 'no_such_option'"},
      {"}\n", "syntax error"},
      {"if x == y) fontsize = 1\n", "syntax error: if: '(' missing"},
      {"if (x == y fontsize = 1\n", "boolean connector ('&&' or '||') or ')' expected"},
      {"if (x) { fontsize = 1\n", "'}' expected, got: 'EOF'"},
      {"defmode { }\n", "defmode: name expected, got: '{'"},
      {"defmode A : { }\n", "defmode: base mode name expected, got: '{'"},
      {"defmode A B { }\n", "syntax error: defmode name [: name] { ... }"},
      {"*fontsize = 1\n", "syntax error: unexpected character '*'"},
  };
  for (auto& c : cases) {
    std::string err = parse(c.text);
    EXPECT_NE(err.find(c.message), std::string::npos) << c.text << " -> " << err;
    // Each case runs on cleared state, so an error in one case cannot affect the next.
    reset_config_state();
  }
}

TEST_F(ConfigTest, CarriageReturnsDoNotHang) {
  std::string err = parse("fontsize = 13\r\nif (x == y) {\r\n  lift_width = 3\r\n}\r\n");
  // A carriage return after a statement is reported as an unexpected character, and the parse must
  // still come to an end.
  EXPECT_NE(err.find("unexpected character '\\x0d'"), std::string::npos) << err;
}

TEST_F(ConfigTest, DeepNestingEndsTheParse) {
  std::string text;
  // 5000 open blocks followed by 20000 levels of parentheses and negations must end the parse with
  // the depth message.
  for (int i = 0; i < 5000; i++) text += "if (x == x) {";
  for (int i = 0; i < 5000; i++) text += "(((!";
  std::string err = parse(text);
  EXPECT_NE(err.find("nested too deep"), std::string::npos);
}

class IncludeTest : public ConfigTest {
 protected:
  std::string dir;
  void SetUp() override {
    ConfigTest::SetUp();
    char tmpl[] = "/tmp/orvn-include-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    ConfigTest::TearDown();
    std::string cmd = "rm -rf " + dir;
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  std::string write(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    // The temporary stream writes the text and closes when the statement ends, before the path is
    // used.
    std::ofstream(path) << text;
    return path;
  }
};

// The manual's example, as written there, run from a configuration file
// whose folder holds "file"; the bare and the quoted forms, ~ and relative
// names.
TEST_F(IncludeTest, TheManualsExampleWorksAsWritten) {
  size_t size = 0;
  const char* page = reinterpret_cast<const char*>(find_resource("manual/man1.html", &size));
  ASSERT_NE(page, nullptr);
  std::string html(page, size);
  // The example is cut from the first <tt> after "include " in the built-in manual. Adding 4 skips
  // the tag, so the text tested is exactly what the manual shows.
  size_t at = html.find("<tt>include ");
  ASSERT_NE(at, std::string::npos);
  at += 4;
  std::string example = html.substr(at, html.find("</tt>", at) - at);
  ASSERT_EQ(example, "include \"file\"");

  write("file", "lift_width = 17\n");
  std::string main_rc = write("main.rc", "");
  // The relative name "file" resolves against the folder of config_file, which is the test folder.
  KovMode::config_file = main_rc.c_str();
  EXPECT_EQ(parse(example + "\n"), "");
  EXPECT_EQ(KovWidget::lift_width, 17);

  // A home folder of the test's own for the ~ names.
  const char* old_home = getenv("HOME");
  std::string saved_home = old_home ? old_home : "";
  mkdir((dir + "/home").c_str(), 0700);
  // HOME is pointed at a folder of the test, so both ~ forms find orvn-include-test.rc there. The
  // old value is put back at the end.
  setenv("HOME", (dir + "/home").c_str(), 1);
  std::string at_home = dir + "/home/orvn-include-test.rc";
  std::ofstream(at_home) << "lift_width = 21\n";
  mkdir((dir + "/sub").c_str(), 0700);
  write("sub/inner.rc", "lift_width = 23\n");
  struct {
    std::string line;
    int lift_width;   // 0: refused
    const char* message;
  } cases[] = {
      {"include file", 17, ""},
      {"include \"sub/inner.rc\"  ", 23, ""},
      {"include sub/inner.rc", 23, ""},
      {"include \"~/orvn-include-test.rc\"", 21, ""},
      {"include ~/orvn-include-test.rc", 21, ""},
      {"include \"" + dir + "/file\"", 17, ""},
      {"include \"file\" x", 0, "include: \"file name\" expected, got: '\"file\" x'"},
      {"include \"file", 0, "include: \"file name\" expected, got: '\"file'"},
      {"include \"\"", 0, "include: file name expected"},
      {"include \"missing\"", 0, "cannot open include file: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // lift_width is set to 5 before each line. A refused include must leave it at 5, while each
    // accepted one sets the included file's value.
    KovWidget::lift_width = 5;
    std::string err = parse(c.line + "\n");
    if (*c.message) EXPECT_NE(err.find(c.message), std::string::npos) << err;
    else EXPECT_EQ(err, "");
    EXPECT_EQ(KovWidget::lift_width, c.lift_width ? c.lift_width : 5);
  }
  // The message names the full path, the folder of the configuration file joined with the relative
  // name.
  EXPECT_NE(parse("include \"missing\"\n").find("cannot open include file: " + dir + "/missing\n"),
            std::string::npos);
  if (old_home) setenv("HOME", saved_home.c_str(), 1);
  else unsetenv("HOME");
}

TEST_F(IncludeTest, ErrorsNameTheRightFileAndLine) {
  std::string inner = write("inner.rc", "\n\nbad_option = 1\n");
  std::string err = parse("fontsize = 10\ninclude " + inner + "\n\nlift_width x\ninclude " + dir +
                          "/missing.rc\n");
  EXPECT_NE(err.find(inner + ":3: \033[m unknown global option: 'bad_option'"), std::string::npos) << err;
  EXPECT_NE(err.find("test.rc:4: \033[m syntax error: '=' or ':' expected"), std::string::npos) << err;
  EXPECT_NE(err.find("test.rc:5: \033[m cannot open include file: " + dir + "/missing.rc"), std::string::npos)
      << err;
}

TEST_F(IncludeTest, PlaceOfDefinitionIsTheFileBeingRead) {
  std::string inner = write("inner.rc", "lift_width = 3\n");
  // test.rc is entered as the file being read, so options set directly in the parsed text are
  // attributed to it.
  KovMode::included_files[0] = new char[8];  // freed by reset_config_state
  strcpy(KovMode::included_files[0], "test.rc");
  KovMode::n_included_files = 1;
  parse("include " + inner + "\nfontsize = 10\n");
  char* file;
  // get_global_option_ln gives the line of the setting and, through file, the file it was read
  // from. An unknown option gives -1.
  EXPECT_EQ(KovMode::get_global_option_ln("lift_width", file), 1);
  EXPECT_EQ(std::string(file), inner);
  EXPECT_EQ(KovMode::get_global_option_ln("fontsize", file), 2);
  EXPECT_STREQ(file, "test.rc");
  EXPECT_EQ(KovMode::get_global_option_ln("no_such", file), -1);
  EXPECT_EQ(KovWidget::lift_width, 3);
}

TEST_F(IncludeTest, RecursiveAndTooDeepIncludesAreRefused) {
  std::string a = dir + "/a.rc";
  // a.rc includes b.rc, which includes a.rc again. The second entry into a.rc is refused while
  // a.rc is still being read.
  write("a.rc", "include " + dir + "/b.rc\n");
  write("b.rc", "include " + a + "\n");
  std::string err = parse("include " + a + "\n");
  EXPECT_NE(err.find("include of a file already being read refused: " + a), std::string::npos) << err;

  reset_config_state();
  KovMode::config_file = "test.rc";
  // d0.rc to d70.rc form one chain of 71 nested includes, deeper than the 64 allowed.
  for (int i = 0; i < 70; i++)
    write("d" + std::to_string(i) + ".rc", "include " + dir + "/d" + std::to_string(i + 1) + ".rc\n");
  write("d70.rc", "fontsize = 1\n");
  err = parse("include " + dir + "/d0.rc\n");
  EXPECT_NE(err.find("(max = 64)"), std::string::npos) << err;
}

TEST_F(IncludeTest, DefmodeInAFileIncludedFromAModeIsRefused) {
  std::string inner = write("inner.rc", "defmode Inner { suffix = *.i\n}\nfontsize = 16\n");
  // The include inside Outer refuses the defmode in the included file, yet the global option after
  // it is still applied. Outer keeps only its own suffix.
  std::string err = parse("defmode Outer {\n  include " + inner + "\n  suffix = *.o\n}\n");
  EXPECT_NE(err.find("Cannot nest 'defmode'"), std::string::npos) << err;
  EXPECT_EQ(mode("Inner"), nullptr);
  ASSERT_NE(mode("Outer"), nullptr);
  EXPECT_EQ(mode("Outer")->options.size(), 1u);
  EXPECT_EQ(KovWidget::default_font_size, 16) << "an included text sets global options";
}

TEST_F(ConfigTest, SubstVars) {
  W::user_name = "ann";
  char s[64] = "scp $(USER)@host:$(SCREEN_WIDTH)/$(NOPE)";
  // Only $(USER) is replaced, by user_name. Other names in $( ) stay as written.
  KovMode::subst_vars(s, sizeof s);
  EXPECT_STREQ(s, "scp ann@host:$(SCREEN_WIDTH)/$(NOPE)");
  char t[16] = "$(USER) $(USER";
  KovMode::subst_vars(t, sizeof t);
  EXPECT_STREQ(t, "$(USER) $(USER") << "a reference without ')' leaves the string unchanged";
  char u[12] = "a $(USER)";
  W::user_name = "a-long-user-name";
  // Trace: "a " plus the 16-character name needs 18 bytes and a terminator, more than the 12-byte
  // buffer, so the string is left unchanged.
  KovMode::subst_vars(u, sizeof u);
  EXPECT_STREQ(u, "a $(USER)") << "a result that does not fit is refused";
  // user_name is cleared so no later test sees the test value.
  W::user_name = nullptr;
}

}  // namespace

namespace {

class FileTextTest : public ConfigTest {};

TEST_F(FileTextTest, Utf8FilesAreReadInTheInternalCode) {
  char tmpl[] = "/tmp/orvn-utf8-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  std::ofstream(dir + "/u.rc") << "pdf_viewer_cmd = caf\xc3\xa9\n";
  std::ofstream(dir + "/l.rc") << "scp_cmd = caf\xe9\n";
  // The UTF-8 file's two-byte sequence must arrive as the single byte the other file holds as it
  // is. The third include names the folder itself.
  std::string err = parse("include " + dir + "/u.rc\ninclude " + dir + "/l.rc\ninclude " + dir + "\n");
  EXPECT_STREQ(KovWidget::pdf_viewer_cmd, "caf\xe9");
  EXPECT_STREQ(KovWidget::scp_cmd, "caf\xe9");
  EXPECT_NE(err.find("cannot read include file: " + dir), std::string::npos) << "a folder is no include file";
  std::string cmd = "rm -rf " + dir;
  EXPECT_EQ(system(cmd.c_str()), 0);
}

}  // namespace

namespace {

TEST_F(ConfigTest, UserCommandStepsNameKnownCommands) {
  std::string err = parse("defcmd c () {\n  next-line ();\n  no-such-command (2);\n  yank ();\n}\n");
  EXPECT_NE(err.find("test.rc:3: \033[m unknown command: 'no-such-command'"), std::string::npos) << err;
  const UserCommandText* u = user_command("c");
  ASSERT_NE(u, nullptr);
  EXPECT_STREQ(u->steps[0].command, "next-line");
  EXPECT_STREQ(u->steps[1].command, "yank");
  EXPECT_EQ(u->steps[2].command, nullptr);
}

}  // namespace

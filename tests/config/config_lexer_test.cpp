/*
 * Checks the configuration lexer token by token: the kind and text of what next_lex returns, the
 * line number it records, raw values read to the end of a line, the messages of expect and syntax,
 * and the exit on a syntax error when exiting is enabled. Tables of input and expected output run
 * as parameterized suites on the ConfigTest fixture. lex_all drives next_lex in its normal mode up
 * to LEX_EOF, renders each token with lex_text, frees it with free_lex and collects stderr. kinds
 * turns the tokens into one comparable line of "kind[text]" items.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_test_util.h"

namespace {

struct Tok {
  TLex kind;
  std::string text;  // identifier or string text, or the number
};

// Every ordinary token of text up to the end.
std::vector<Tok> lex_all(const std::string& text, std::string* errors = nullptr) {
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back(0);
  char* p = buf.data();
  std::vector<Tok> out;
  testing::internal::CaptureStderr();
  // The guard bounds the loop at 1000 tokens. The check below fails the test if a call returns
  // without moving p.
  for (int guard = 0; guard < 1000; guard++) {
    char* v;
    int len;
    char* before = p;
    TLex t = next_lex(p, v, len, false);
    if (t == LEX_EOF) break;
    EXPECT_GT(p, before) << "the lexer must always move";
    char text_buf[128];
    // The token is rendered into a local buffer before free_lex releases its value.
    out.push_back({t, lex_text(t, v, len, text_buf, sizeof text_buf)});
    free_lex(t, v, len);
  }
  std::string err = testing::internal::GetCapturedStderr();
  if (errors) *errors = err;
  return out;
}

std::string kinds(const std::vector<Tok>& toks) {
  std::string s;
  // Kinds are named through the ltypes table. In "<ident>[x] )[)]", a keyword or operator shows as
  // its own text and any other token as its class.
  for (const Tok& t : toks) s += std::string(s.empty() ? "" : " ") + ltypes[t.kind] + "[" + t.text + "]";
  return s;
}

class LexerTable : public ConfigTest, public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(LexerTable, Tokens) {
  EXPECT_EQ(kinds(lex_all(GetParam().first)), GetParam().second) << GetParam().first;
}

// The cases show that a keyword needs a blank after it ("if(x)" is an identifier) and that a
// single & or | reads as && or ||. They also show that 4294967297 wraps to 1 (2^32 + 1), that a
// backslash and newline inside a string become one blank, and that a carriage return or a high
// byte is a one-byte identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, LexerTable,
    ::testing::Values(
        std::make_pair("if(x)", "<ident>[if] ([(] <ident>[x] )[)]"),
        std::make_pair("if (x)", "if[if] ([(] <ident>[x] )[)]"),
        std::make_pair("-12", "<integer>[-12]"),
        std::make_pair("+12", "<ident>[+12]"),
        std::make_pair("a & b && c", "<ident>[a] &&[&&] <ident>[b] &&[&&] <ident>[c]"),
        std::make_pair("a | b || c", "<ident>[a] ||[||] <ident>[b] ||[||] <ident>[c]"),
        std::make_pair("== != ! <= >= < > = : ; { }",
                       "==[==] !=[!=] ![!] <=[<=] >=[>=] <[<] >[>] =[=] :[:] ;[;] {[{] }[}]"),
        std::make_pair("settings set\tx include_directive", "<ident>[settings] set[set] <ident>[x] <ident>[include_directive]"),
        std::make_pair("C++ Objective-C++ line_comment", "<ident>[C++] <ident>[Objective-C++] <ident>[line_comment]"),
        std::make_pair("\"a\\\"b\"", "<string>[a\"b]"),
        std::make_pair("\"a\\\\n\"", "<string>[a\\\\n]"),
        std::make_pair("\"one\\\n    two\"", "<string>[one two]"),
        std::make_pair("x # comment ( ;\ny", "<ident>[x] <ident>[y]"),
        std::make_pair("4294967297", "<integer>[1]"),
        std::make_pair("*x", "<ident>[*] <ident>[x]"),
        std::make_pair("a\r\nb", "<ident>[a] <ident>[\\x0d] <ident>[b]"),
        std::make_pair("\xe9t\xe9", "<ident>[\\xe9] <ident>[t] <ident>[\\xe9]")));

TEST_F(ConfigTest, UnterminatedStringIsReportedAndLexingGoesOn) {
  std::string err;
  // The first string ends at the newline. Lexing carries on with the next line, where the second
  // string ends at the end of the text.
  auto toks = lex_all("\"abcdef\nnext \"ab", &err);
  EXPECT_EQ(kinds(toks), "<string>[abcdef] <ident>[next] <string>[ab]");
  // The message quotes at most the first four characters after the quote, followed by " ...", and
  // names the line where the string began.
  EXPECT_NE(err.find("test.rc:1: \033[m unterminated string: '\"abcd ...'"), std::string::npos) << err;
  EXPECT_NE(err.find("test.rc:2: \033[m unterminated string: '\"ab ...'"), std::string::npos) << err;
  EXPECT_TRUE(KovMode::syntax_error);
}

TEST_F(ConfigTest, LineNumbersNameTheLineOfTheToken) {
  char text[] = "a\n\n# c\nb \"x\\\ny\" c\nd";
  char* p = text;
  char* v;
  int len;
  int lines[5];
  for (int& l : lines) {
    TLex t = next_lex(p, v, len, false);
    free_lex(t, v, len);
    l = config_line_number;
  }
  EXPECT_EQ(lines[0], 1);  // a
  EXPECT_EQ(lines[1], 4);  // b
  EXPECT_EQ(lines[2], 4);  // the string starts on line 4
  EXPECT_EQ(lines[3], 5);  // c, after the continued string
  EXPECT_EQ(lines[4], 6);  // d
}

struct RawCase {
  const char* text;
  TLex kind;
  const char* value;  // null: no value
  const char* rest;   // what follows
};

class RawTable : public ConfigTest, public ::testing::WithParamInterface<RawCase> {};

TEST_P(RawTable, Value) {
  const RawCase& c = GetParam();
  std::vector<char> buf(c.text, c.text + strlen(c.text) + 1);
  char* p = buf.data();
  char* v;
  int len;
  // With the raw flag, next_lex reads the rest of the line as a value. The cases show leading
  // blanks and empty lines skipped, trailing blanks and a carriage return kept, and backslash
  // continuations kept verbatim with their comment lines. A value at the end of the text comes
  // with LEX_EOF, and only blanks give no value.
  TLex t = next_lex(p, v, len, true);
  EXPECT_EQ(t, c.kind);
  if (c.value) {
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string(v), c.value);
    EXPECT_EQ(len, static_cast<int>(strlen(c.value)));
  } else {
    EXPECT_EQ(v, nullptr);
  }
  // p must be left just past the newline that ended the value.
  EXPECT_STREQ(p, c.rest);
  free_lex(t, v, len);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RawTable,
    ::testing::Values(
        RawCase{" value with blanks  \nnext", LEX_STRING, "value with blanks  ", "next"},
        RawCase{"\n\n   on the next line\nx", LEX_STRING, "on the next line", "x"},
        RawCase{"a \\\n# comment\n\tb\nc", LEX_STRING, "a \\\n# comment\n\tb", "c"},
        RawCase{"true\r\nx", LEX_STRING, "true\r", "x"},
        RawCase{"at the end", LEX_EOF, "at the end", ""},
        RawCase{"  \n ", LEX_EOF, nullptr, ""}));

TEST_F(ConfigTest, ExpectNamesTheTokenByItsKind) {
  struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"x", "'(' expected, got: 'x'"},
      {"42", "'(' expected, got: '42'"},
      {"}", "'(' expected, got: '}'"},
      {"", "'(' expected, got: 'EOF'"},
      {"\"s\"", "'(' expected, got: 's'"},
  };
  for (auto& c : cases) {
    std::vector<char> buf(c.text, c.text + strlen(c.text) + 1);
    char* p = buf.data();
    char* v;
    int len;
    testing::internal::CaptureStderr();
    // The message names the token found by its text, a string by its contents and the end of the
    // text as EOF.
    EXPECT_FALSE(expect(LEX_LPAR, p, v, len));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    reset_lexer();
  }
}

TEST_F(ConfigTest, DiagnosticFormat) {
  config_line_number = 12;
  KovMode::config_file = "f";
  testing::internal::CaptureStderr();
  syntax("bad %s", "thing");
  // The "file:line: " prefix is wrapped in bold red and a reset escape. The message follows, then
  // a newline.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\033[1;31mf:12: \033[m bad thing\n");
  EXPECT_TRUE(KovMode::syntax_error);
}

TEST(ConfigDeathTest, ErrorAtStartUpEndsTheProgram) {
  KovMode::exit_on_syntax = true;
  // With exit_on_syntax set, one diagnostic ends the process with status 1, and the message must
  // appear on stderr.
  EXPECT_EXIT(syntax("fatal"), ::testing::ExitedWithCode(1), "fatal");
}

}  // namespace

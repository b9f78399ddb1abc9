// Commands that change characters, on a UTF-8 file: the case commands and
// the three ways of overwriting act on whole characters, and the saved file
// is valid UTF-8 holding the text the user asked for.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "../valid_utf8.h"
#include "editor_fixture.h"

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Utf8Letters : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    path = std::string(getenv("HOME")) + "/letters.txt";
  }
  // The file's text after the keys, as saved; the buffer must load as UTF-8.
  std::string after(const std::string& utf8, const char* keys, void (*extra)(KovWidget*) = nullptr) {
    std::ofstream(path, std::ios::binary) << utf8;
    Editor ed;
    if (!ed.w->KovBuffer::load_file(path.c_str())) return "(not loaded)";
    if (!ed.w->utf8_charset) return "(not loaded as UTF-8)";
    ed.letters_as_text = letters_as_text;
    EXPECT_TRUE(ed.keys(keys)) << keys;
    if (extra) extra(ed.w);
    if (!ed.w->KovBuffer::write_file(path.c_str())) return "(not saved)";
    return read_all(path);
  }
  std::string path;
  bool letters_as_text = false;  // letters in the keys are typed as a keyboard sends them
};

TEST_F(Utf8Letters, CaseCommandsChangeWholeLetters) {
  struct Case {
    const char* text;
    const char* keys;
    const char* saved;  // by Unicode's case rules
  } cases[] = {
      {"Привет αβγ\n", "$El$El$El$El", "привет αβγ\n"},
      {"Привет αβγ\n", "$Eu$Eu", "ПРИВЕТ ΑΒΓ\n"},
      {"αβγ\n", "$Ec", "Αβγ\n"},
      {"привет\n", "^F^F$Ec", "Привет\n"},
      {"ΟΔΟΣ ΣΟΦΟΣ\n", "$El$El", "οδος σοφος\n"},
      {"中文 emoji\xF0\x9F\x98\x80 \xF0\x9F\x9A\x80go\n", "$Eu$Eu$Eu",
       "中文 EMOJI\xF0\x9F\x98\x80 \xF0\x9F\x9A\x80GO\n"},
      {"élan ÉTÉ Noël œuvre\n", "$Eu$El$Eu$Eu", "ÉLAN été NOËL ŒUVRE\n"},
      {"łódź ÿes\n", "$Eu$Eu", "ŁÓDŹ ŸES\n"},
      {"中\n", "$Ec", "中\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.keys);
    std::string saved = after(c.text, c.keys);
    EXPECT_TRUE(valid_utf8(saved)) << saved;
    EXPECT_EQ(saved, c.saved);
  }
}

TEST_F(Utf8Letters, OverwritingReplacesWholeCharacters) {
  struct Case {
    const char* text;
    const char* keys;
    const char* saved;
  } cases[] = {
      // Replace mode: x over α, Right over β, y over γ.
      {"αβγ\n", "$E^Rx^Fy", "xβy\n"},
      {"中文字\n", "$E^Rab", "ab字\n"},
      {"\xF0\x9F\x9A\x80\xF0\x9F\x9A\x80x\n", "$E^Rab", "abx\n"},
      {"\xF0\x9F\x98\x80é\n", "$E^Rab", "ab\n"},
      {"Привет\n", "$E^Rab", "abивет\n"},
      {"ω\n", "$E^Rxyz", "xyz\n"},  // the line end is not overwritten
      {"αβγ\n", "$E^Rxy^_", "xβγ\n"},  // undo gives back the whole character
      // Word-replace: the word's characters, then insertion after it.
      {"Привет мир\n", "$E;abc", "abcвет мир\n"},
      {"αβ γ\n", "$E;abcd", "abcd γ\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.keys);
    std::string saved = after(c.text, c.keys);
    EXPECT_TRUE(valid_utf8(saved)) << saved;
    EXPECT_EQ(saved, c.saved);
  }
  // self-replace, which no built-in key calls.
  std::string saved = after("ωψ\n", "", [](KovWidget* w) {
    w->self_replace(1, key_arg('z'));
    w->self_replace(1, key_arg('q'));
  });
  EXPECT_TRUE(valid_utf8(saved)) << saved;
  EXPECT_EQ(saved, "zq\n");
}

// A letter kept as raw UTF-8 (Cyrillic, Greek, CJK) comes from the keyboard
// as text; its key code holds only the first byte. Typed, repeated with ^C,
// counted or ending an octal entry, the whole letter goes in, never a lone
// byte: ^C after ж put "Ð".
TEST_F(Utf8Letters, TypedLettersAreRepeatedWhole) {
  struct Case {
    const char* text;
    const char* keys;
    const char* saved;
  } cases[] = {
      {"é\n", "ж", "жé\n"},
      {"é\n", "ж^C", "жжé\n"},
      {"é\n", "α$E2^C", "αααé\n"},
      {"é\n", "$E2中^C", "中中中中é\n"},
      {"é\n", "\xF0\x9F\x9A\x80^C", "\xF0\x9F\x9A\x80\xF0\x9F\x9A\x80é\n"},
      {"é\n", "^Qж", "жé\n"},
      {"αβγ\n", "$E^Rж^C", "жжγ\n"},
      {"abé\n", "$E^Rω^C^C^C", "ωωωω\n"},
  };
  letters_as_text = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.keys);
    std::string saved = after(c.text, c.keys);
    EXPECT_TRUE(valid_utf8(saved)) << saved;
    EXPECT_EQ(saved, c.saved);
  }
}

// Typed and pasted text goes in as the user wrote it: in a UTF-8 buffer the
// Greek mu stays U+03BC; only an ISO-8859-1 buffer, which cannot hold it,
// takes the micro sign instead.
TEST_F(Utf8Letters, PastedGreekStaysGreek) {
  std::string saved = after("\xC3\xA9\n", "", [](KovWidget* w) {
    std::string greek = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 ";  // "Ωμέγα "
    w->paste(&greek[0], static_cast<int>(greek.size()));
  });
  EXPECT_TRUE(valid_utf8(saved)) << saved;
  EXPECT_EQ(saved, "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xC3\xA9\n");
  Editor ed;
  std::string mu = "\xCE\xBC";
  ed.w->paste(&mu[0], 2);
  EXPECT_EQ(ed.marked(), "\xB5|");
}

}  // namespace

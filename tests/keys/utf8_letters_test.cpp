// Commands that change characters, on a UTF-8 file: the case commands and
// the three ways of overwriting act on whole characters, and the saved file
// is valid UTF-8 holding the text the user asked for.
#include <FL/Fl.H>

#include <cstdio>
#include <cstring>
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
      // Undo puts α back: the region mark, carried along, is after it, not
      // inside it (^W killed α's first byte and left "±").
      {"αβγ€ Привет\n", "^X^X$E^R^A^Q017^-^W", "βγ€ Привет\n"},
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
      // Emoji of the internal code share their byte with the special keys
      // (0x80 is Left): typed, they are text all the same.
      {"é\n", "x\xF0\x9F\x98\x80y", "x\xF0\x9F\x98\x80yé\n"},
      {"é\n", "\xF0\x9F\x98\x82$E2^C", "\xF0\x9F\x98\x82\xF0\x9F\x98\x82\xF0\x9F\x98\x82é\n"},
      {"abé\n", "$E^R\xF0\x9F\x98\x83", "\xF0\x9F\x98\x83" "bé\n"},
      // Т typed over €, undone and redone: the point is after Т, and ß goes
      // over the blank (it went inside Т and saved "Ðß word").
      {"€ word\n", "$E^RТ^_^=ß", "Тßword\n"},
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

// Text typed as a keyboard sends it: each character as its UTF-8 with the key.
void type(KovWidget* w, const std::string& utf8) {
  static char text[8];
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    size_t k = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t cp = k == 1 ? c : c & (0xFF >> (k + 1));
    for (size_t j = 1; j < k; j++) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + j]) & 63);
    snprintf(text, sizeof text, "%s", utf8.substr(i, k).c_str());
    Fl::e_keysym = 0x1000000 + static_cast<int>(cp);  // X's keysym of a Unicode letter
    Fl::e_text = text;
    Fl::e_length = static_cast<int>(k);
    Fl::e_state = 0;
    w->handle(FL_KEYDOWN);
    i += k;
  }
}

std::string internal(const KovWidget* w) {
  return std::string(reinterpret_cast<const char*>(w->text_start), w->length());
}

// A Latin-1 letter is one byte in the text, and so are the emoji, the euro
// sign, oe and the Latin-1 signs (0x80-0xBF); a letter byte followed by such
// bytes reads as one UTF-8 sequence. Whatever brings them together, the file
// must hold the characters typed, and undo and redo must give back each text.
TEST_F(Utf8Letters, LettersStayApartFromTheCodesAfterThem) {
  struct Case {
    const char* text;
    // Key notation; text in braces is typed as a keyboard sends it, text in
    // brackets pasted (emoji have no key of their own).
    const char* steps;
    const char* saved;  // the characters the user typed, in UTF-8
  } cases[] = {
      // A letter typed before the codes.
      {"œ\n", "{ß}", "ßœ\n"},
      {"😀\n", "{É}", "É😀\n"},
      {"€€\n", "{é}", "é€€\n"},
      {"±\n", "{Ü}", "Ü±\n"},
      {"😀😀😀\n", "{ô}", "ô😀😀😀\n"},
      // Characters kept as raw UTF-8 typed before them.
      {"€\n", "{ж}", "ж€\n"},
      {"œ\n", "{🚀}", "🚀œ\n"},
      {"€\n", "{ж}^B{É}", "Éж€\n"},
      // Codes typed after a letter.
      {"É\n", "^E{€}", "É€\n"},
      {"ß\n", "^E[😀]", "ß😀\n"},
      {"é€\n", "^F[😀]", "é😀€\n"},
      {"Ç\n", "^E[€😀]", "Ç€😀\n"},
      {"Ā\n", "^E[Ê€€]", "ĀÊ€€\n"},
      {"Ü\n", "^E{±²}", "Ü±²\n"},
      // Deleting what stood between.
      {"Éx€\n", "^F^D", "É€\n"},
      {"Éx€\n", "^F^F^H", "É€\n"},
      {"ßжœ\n", "^F^D", "ßœ\n"},
      {"Éab😀\n", "^F$E2^D", "É😀\n"},
      {"Üab±\n", "^F^@^F^F^W", "Ü±\n"},
      // Yanked next to them.
      {"É\n€\n", "^K^N^Y", "\nÉ€\n"},
      {"€\nÉ\n", "^K^N^E^Y", "\nÉ€\n"},
      {"ß\nœ\n", "^K^N^Y^Y", "\nßßœ\n"},
      {"É\n€\n", "^N^K^P^E$^Y^A", "É€\n\n"},
      {"€\nÉ\n", "^K^N^K^Y$^Y", "\n€\n"},
      // Changing case.
      {"ẞ€\n", "$El", "ß€\n"},
      {"ÉŒ€\n", "$El", "éœ€\n"},
      {"É😀\n", "$El", "é😀\n"},
      // Overwriting.
      {"xœ\n", "$E^R{ß}", "ßœ\n"},
      {"жœ\n", "$E^R{ß}", "ßœ\n"},
      {"x€\n", "$E^R{ж}", "ж€\n"},
      {"Éxy€\n", "$E^R^F{±}", "É±y€\n"},
      {"Éx€\n", "$E^R^F{²}", "É²€\n"},
      // Completed from the text's words, the word ending in a letter
      // before the codes (the next command makes the completion final).
      {"€ ÷xÉ\n", "{÷}^I^A", "÷xÉ€ ÷xÉ\n"},
      {"😀 ÷xÉ\n", "{÷}^I^A", "÷xÉ😀 ÷xÉ\n"},
      {"€ ÷xÉ\n", "{÷}^I^I^A", "÷€ ÷xÉ\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.steps);
    std::ofstream(path, std::ios::binary) << c.text;
    Editor ed;
    ASSERT_TRUE(ed.w->KovBuffer::load_file(path.c_str()));
    ASSERT_TRUE(ed.w->utf8_charset);
    std::string loaded = internal(ed.w);
    for (const char* p = c.steps; *p;) {
      bool typed = *p == '{', pasted = *p == '[';
      const char* end = typed ? strchr(p, '}') : pasted ? strchr(p, ']') : strpbrk(p, "{[");
      if (!end) end = p + strlen(p);
      std::string part(p + (typed || pasted), end);
      if (typed) {
        type(ed.w, part);
      } else if (pasted) {
        ed.w->open_undo_group();  // as the paste command does
        ed.w->paste(&part[0], static_cast<int>(part.size()));
      } else {
        EXPECT_TRUE(ed.keys(part.c_str()));
      }
      p = typed || pasted ? end + 1 : end;
    }
    ASSERT_TRUE(ed.w->KovBuffer::write_file(path.c_str()));
    std::string saved = read_all(path);
    EXPECT_TRUE(valid_utf8(saved)) << saved;
    EXPECT_EQ(saved, c.saved);
    // Undo back to the loaded text, byte for byte, then redo to the end.
    std::string edited = internal(ed.w);
    int undone = 0;
    while (internal(ed.w) != loaded && undone < 20 && ed.w->undo(1, nullptr)) undone++;
    EXPECT_EQ(internal(ed.w), loaded) << "after " << undone << " undos";
    for (int i = 0; i < undone; i++) ed.w->redo(1, nullptr);
    EXPECT_EQ(internal(ed.w), edited);
    ASSERT_TRUE(ed.w->KovBuffer::write_file(path.c_str()));
    EXPECT_EQ(read_all(path), c.saved) << "after undo and redo";
  }
}

// Replace-all rewrites many places at once: the letters before and after
// each replacement stay the letters they were.
TEST_F(Utf8Letters, ReplaceAllKeepsLettersApart) {
  std::ofstream(path, std::ios::binary) << "Éx€ Éx€ ßyœ yœ\n";
  Editor ed;
  ASSERT_TRUE(ed.w->KovBuffer::load_file(path.c_str()));
  ASSERT_TRUE(ed.w->utf8_charset);
  std::string loaded = internal(ed.w);
  // The x and y of the internal text; x goes, y becomes ß.
  ReplacementList r;
  for (size_t i = 0; i < loaded.size(); i++) {
    if (loaded[i] == 'x') {
      ASSERT_TRUE(r.add(int64_t(i), int64_t(i) + 1, "", 0));
    } else if (loaded[i] == 'y') {
      ASSERT_TRUE(r.add(int64_t(i), int64_t(i) + 1, "\xDF", 1));
    }
  }
  ASSERT_TRUE(ed.w->replace_ranges(r, 0));
  ASSERT_TRUE(ed.w->KovBuffer::write_file(path.c_str()));
  std::string saved = read_all(path);
  EXPECT_TRUE(valid_utf8(saved)) << saved;
  EXPECT_EQ(saved, "É€ É€ ßßœ ßœ\n");
  int undone = 0;
  while (internal(ed.w) != loaded && undone < 20 && ed.w->undo(1, nullptr)) undone++;
  EXPECT_EQ(internal(ed.w), loaded);
}

// Undo takes a replace-all back one replacement at a time: each text it
// gives back on the way holds the letters that replacing one at a time
// showed there, the later matches still as they were.
TEST_F(Utf8Letters, ReplaceAllUndoneStepByStepKeepsLettersApart) {
  struct Case {
    const char* text;  // each x is a match; a _ is an empty match, and no text
    const char* replacement;  // internal code
    std::vector<const char*> saved;  // after the replace-all, then after each undo
  } cases[] = {
      // A letter put before codes that a later match still parts from the text after.
      {"x€€x\n", "\xE9", {"é€€é\n", "é€€x\n", "x€€x\n"}},
      // Empty matches, as w* finds them.
      {"_€_€_\n", "\xE9", {"é€é€é\n", "é€é€\n", "é€€\n", "€€\n"}},
      // What stood between a letter and a code deleted.
      {"Éx€ Éx€\n", "", {"É€ É€\n", "É€ Éx€\n", "Éx€ Éx€\n"}},
      // Codes put after a letter.
      {"éxa éxa\n", "\xA4\xA4", {"é€€a é€€a\n", "é€€a éxa\n", "éxa éxa\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The letters of these texts are one byte each once loaded: an empty
    // match's offset is the count of characters before it.
    std::string text;
    std::vector<int64_t> empty;
    int64_t chars = 0;
    for (const char* p = c.text; *p; p++) {
      if (*p == '_') empty.push_back(chars);
      else text += *p;
      chars += *p != '_' && (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
    }
    std::ofstream(path, std::ios::binary) << text;
    Editor ed;
    ASSERT_TRUE(ed.w->KovBuffer::load_file(path.c_str()));
    ASSERT_TRUE(ed.w->utf8_charset);
    std::string loaded = internal(ed.w);
    ASSERT_EQ(static_cast<int64_t>(loaded.size()), chars);
    ReplacementList r;
    const int len = static_cast<int>(strlen(c.replacement));
    size_t e = 0;
    for (int64_t i = 0; i < chars; i++) {
      for (; e < empty.size() && empty[e] == i; e++) {
        ASSERT_TRUE(r.add(i, i, c.replacement, len));
      }
      if (loaded[i] == 'x') {
        ASSERT_TRUE(r.add(i, i + 1, c.replacement, len));
      }
    }
    ASSERT_EQ(e, empty.size());
    ASSERT_TRUE(ed.w->replace_ranges(r, 0));
    for (size_t step = 0; step < c.saved.size(); step++) {
      ASSERT_TRUE(ed.w->KovBuffer::write_file(path.c_str()));
      std::string saved = read_all(path);
      EXPECT_TRUE(valid_utf8(saved)) << saved;
      EXPECT_EQ(saved, c.saved[step]) << "after " << step << " undos";
      if (step + 1 < c.saved.size()) {
        EXPECT_TRUE(ed.w->undo(1, nullptr));
      }
    }
    EXPECT_EQ(internal(ed.w), loaded);
  }
}

// An ISO-8859-1 buffer holds one byte per character: nothing joins there.
TEST_F(Utf8Letters, Latin1BufferKeepsItsBytes) {
  std::ofstream(path, std::ios::binary) << "\xE9t\xE9 \xBA\n";  // été º
  Editor ed;
  ASSERT_TRUE(ed.w->KovBuffer::load_file(path.c_str()));
  ASSERT_FALSE(ed.w->utf8_charset);
  EXPECT_TRUE(ed.keys("$>^B^B"));
  type(ed.w, "ß");
  EXPECT_TRUE(ed.keys("^D"));
  type(ed.w, "\xC2\xB1");  // ±
  ASSERT_TRUE(ed.w->KovBuffer::write_file(path.c_str()));
  EXPECT_EQ(read_all(path), "\xE9t\xE9 \xDF\xB1\n");
}

}  // namespace

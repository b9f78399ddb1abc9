// Choosing a file's mode: the magic test, the order of trial scores, the
// choice by suffix, content and priority, and applying a mode to a view.
#include <FL/Fl.H>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <string>

#include "colour_fixture.h"
#include "core/file_formats.h"
#include "core/kov_widget.h"
#include "modes/mode_choice.h"

// Tests how a file's mode is chosen and applied. re_search counts the lines of a text that match a
// magic expression, and score_comp with sort_by_trial_score orders candidates by trial score and
// priority. KovWidget::set_mode picks a mode from a file's name, folder and content, including
// gzip and enciphered files. The ModeChoiceTest fixture writes files under $HOME/files and asks a
// fresh widget which mode it takes, some tests first defining modes with parse. Global state such
// as the KovBuffer key and the count_unknown_words hook is changed inside the tests that need it
// and put back before they end.
void fl_open_display();  // FLTK's, declared by its X11 header, whose macros clash with the test framework's

namespace {

// One row of the magic table: the pattern, the text searched, the count re_search must return (-1
// for a refused pattern) and whether re_search must report the pattern as limited to a line range.
struct MagicCase {
  const char* name;
  const char* magic;
  const char* text;
  int expected;
  bool ranged;
};

class MagicTest : public ::testing::TestWithParam<MagicCase> {};

TEST_P(MagicTest, CountsMatchingLines) {
  const MagicCase& c = GetParam();
  // Starts at the opposite of the expected flag, so the second expectation fails unless re_search
  // writes the flag.
  bool ranged = !c.ranged;
  // Anything re_search prints on stderr, as for the ill-formed cases, is captured and thrown away.
  testing::internal::CaptureStderr();
  int n = re_search(c.magic, c.text, c.text + strlen(c.text), ranged);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(n, c.expected);
  EXPECT_EQ(ranged, c.ranged);
}

// A leading "N:" or "N,M:" limits the count to those lines: "3:^foo" counts only line three,
// "2,3:^foo" gives 2, and the empty range "5,3" gives -1. A negative alternative such as "!^b"
// makes the count 0 when a line in range matches it, so "a\na\nb" gives 0, while with "1:" the b
// on line two is outside and the a counts once.
INSTANTIATE_TEST_SUITE_P(
    Cases, MagicTest,
    ::testing::Values(
        MagicCase{"one_per_line_and_alternative", "^#include |^int main(", "#include <a>\n#include <b>\nint main(\n", 3, false},
        MagicCase{"anywhere_in_the_line", "printf", "x\n  printf(1);\nprintf\n", 2, false},
        MagicCase{"line_three_only", "3:^foo", "foo\nfoo\nfoo\nfoo\n", 1, true},
        MagicCase{"line_three_only_misses", "3:^foo", "foo\nfoo\nbar\nfoo\n", 0, true},
        MagicCase{"a_range", "2,3:^foo", "foo\nfoo\nfoo\nfoo\n", 2, true},
        MagicCase{"negative_rejects", "^a|!^b", "a\na\nb\n", 0, false},
        MagicCase{"negative_outside_the_range", "1:^a|!^b", "a\nb\n", 1, true},
        MagicCase{"empty_range", "5,3:^a", "a\n", -1, true},
        MagicCase{"number_without_colon_is_a_pattern", "42", "x 42\n", 1, true},
        MagicCase{"ill_formed", "^[ab", "a\n", -1, false},
        MagicCase{"newline_at_the_end", "^end$", "x\nend\n", 1, false},
        MagicCase{"last_line_without_newline", "^end", "x\nend", 1, false},
        // The editor's regular expressions, not the colouring patterns.
        MagicCase{"plus_is_a_plain_character", "a+b", "aab\na+b\nab\n", 1, false},
        MagicCase{"dollar_inside_is_a_plain_character", "x$y", "x$y\nxy\n", 1, false},
        MagicCase{"back_reference", "\\(ab\\)\\1", "abab\nab\naabb\n", 1, false},
        MagicCase{"bracket_first_in_a_set", "^[]x]", "]\nx\ny\n", 2, false},
        MagicCase{"star_repeats", "^ab*c$", "ac\nabbbc\nabd\n", 2, false}),
    [](const ::testing::TestParamInfo<MagicCase>& i) { return std::string(i.param.name); });

// A 1500-character magic is refused with -1 even though the text matches it literally.
TEST(MagicLimits, ATooLongMagicIsRefused) {
  bool ranged;
  std::string magic(1500, 'a');
  std::string text = magic + "\n";
  EXPECT_EQ(re_search(magic.c_str(), text.c_str(), text.c_str() + text.size(), ranged), -1);
}

// Scores 0, 3 and 6 make score_comp go round in a circle; the sort still
// gives one order whatever order the candidates come in.
TEST(ScoreOrder, SortingIsTheSameForEveryOrderOfTheCandidates) {
  // Each pair is set so that score_comp puts the first argument ahead. b goes before a on priority
  // 5 against 9, since scores 3 and 0 are within four points. c goes before b the same way, yet a
  // goes before c because 6 is more than four points above 0.
  KovMode a, b, c;
  a.trial_score = 0;
  a.priority = 9;
  b.trial_score = 3;
  b.priority = 5;
  c.trial_score = 6;
  c.priority = 1;
  ASSERT_LT(score_comp(&b, &a), 0);
  ASSERT_LT(score_comp(&c, &b), 0);
  ASSERT_LT(score_comp(&a, &c), 0);
  // Starting from the pointers sorted by address, next_permutation visits all six orders of the
  // three candidates.
  std::vector<KovMode*> order = {&a, &b, &c};
  std::sort(order.begin(), order.end());
  do {
    std::vector<KovMode*> cand = order;
    sort_by_trial_score(cand);
    // Within 4 points of the best (a and b) the lower priority wins.
    EXPECT_EQ(cand, (std::vector<KovMode*>{&b, &a, &c}));
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(ScoreOrder, ScoresWithinFourPointsGoByPriority) {
  KovMode a, b;
  // Example: 10 and 12.5 differ by 2.5, within four points, so priority 2 beats 6; once b has 20
  // the gap is 10 and the lower score goes first.
  a.trial_score = 10.0f;
  b.trial_score = 12.5f;
  a.priority = 6;
  b.priority = 2;
  EXPECT_GT(score_comp(&a, &b), 0) << "b first: lower priority";
  b.trial_score = 20.0f;
  EXPECT_LT(score_comp(&a, &b), 0) << "a first: lower score";
}

class ModeChoiceTest : public ColourTest {
 protected:
  std::string dir;
  // Opens the display before any widget is built and makes the folder every test writes into;
  // SetUp fails if mkdir fails.
  void SetUp() override {
    ColourTest::SetUp();
    fl_open_display();
    dir = std::string(getenv("HOME")) + "/files";
    ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  }
  // Writes the text to a file in the test folder and returns its path, even when the file cannot
  // be opened, so the failure shows in the expectation only.
  std::string write(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!f) return path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return path;
  }
  // Lets a fresh widget choose the mode of the file at path; a file that does not exist gives a
  // null FILE*, which is passed to set_mode as it is, so only the name is left to decide. Gives
  // the empty string when no mode is set.
  std::string chosen(const std::string& path) {
    KovWidget w(0, 0, 300, 200);
    FILE* f = fopen(path.c_str(), "rb");
    w.set_mode(f, path.c_str(), false);
    if (f) fclose(f);
    return w.mode ? w.mode->name : "";
  }
};

TEST_F(ModeChoiceTest, BySuffixAndByContent) {
  EXPECT_EQ(chosen(write("a.c", "whatever\n")), "C");
  EXPECT_EQ(chosen(write("a.py", "")), "Python");
  EXPECT_EQ(chosen(dir + "/new.sh"), "Shell") << "a file that does not exist yet";
  EXPECT_EQ(chosen(write("script", "#!/bin/sh\necho\n")), "Shell");
  EXPECT_EQ(chosen(write("prog", "#include <stdio.h>\nint main(void) {}\n")), "C");
  // The explicit length of 14 keeps the NUL bytes, which the string would otherwise stop at.
  EXPECT_EQ(chosen(write("binary", std::string("\x7f" "ELF\0\0\0\x01\x02\x03\0\0\0", 14))), "Fundamental");
}

TEST_F(ModeChoiceTest, AGzipFileIsChosenByTheSuffixBeforeGzAndItsContent) {
  // The ".gz" extends the last pattern of the list only.
  std::string path = dir + "/lexer.l.gz";
  gzFile gz = gzopen(path.c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  gzputs(gz, "int x;\n");
  gzclose(gz);
  EXPECT_EQ(chosen(path), "C");
  path = dir + "/nosuffix.gz";
  gz = gzopen(path.c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  gzputs(gz, "#!/usr/bin/python3\nprint(1)\n");
  gzclose(gz);
  EXPECT_EQ(chosen(path), "Python") << "magic reads the inflated text";
}

TEST_F(ModeChoiceTest, AnEncipheredFileIsReadWithTheKeyAlreadyGiven) {
  KovBuffer::hash("a key phrase");
  KovBuffer::encrypt_setup();
  KovBuffer::crypt_setup();
  // The plain text starts with a shell line, so the Shell magic can match only once the bytes
  // after AES_MAGIC are deciphered.
  std::string plain = "#!/bin/sh\necho " + std::string(40000, 'x') + "\n";
  ByteArray out(AES_MAGIC, AES_MAGIC + 4);
  ASSERT_TRUE(KovBuffer::encrypt_buffer(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), out));
  std::string path = write("secret", std::string(out.begin(), out.end()));
  EXPECT_EQ(chosen(path), "Shell");
  // Clearing both keys leaves the same file with nothing to decipher it.
  KovBuffer::crypt_key[0] = 0;
  KovBuffer::aes_key.clear();
  KovBuffer::at_startup = true;  // no key and no question: the enciphered bytes decide
  EXPECT_EQ(chosen(path), "Fundamental");
  // Restores the flag for the tests that follow.
  KovBuffer::at_startup = false;
}

TEST_F(ModeChoiceTest, SuffixCandidatesFilteredByMagicThenPriority) {
  // parse returns its messages, so an empty result means all five definitions were accepted.
  ASSERT_EQ(parse("defmode A {\n  suffix = *.x\n  magic = ^foo\n}\n"
                  "defmode B {\n  suffix = *.x\n}\n"
                  "defmode P {\n  suffix = *.y\n  priority = 7\n}\n"
                  "defmode Q {\n  suffix = *.y\n  priority = 3\n}\n"
                  "defmode R {\n  suffix = *.y\n  priority = 3\n}\n"),
            "");
  EXPECT_EQ(chosen(write("t.x", "foo\nfoo\nfoo\n")), "A") << "three matches against none";
  EXPECT_EQ(chosen(write("u.x", "bar\n")), "B") << "equal counts: the later one";
  EXPECT_EQ(chosen(write("t.y", "text\n")), "R") << "lowest priority, the later among equals";
}

// Files of the built-in modes whose name, or folder, says their language
// even where their content is too short to: the suffix of a mode built on
// another (German : Text) refines the base's, and system scripts and C++
// headers without a suffix are known by where they live.
TEST_F(ModeChoiceTest, AModesOwnSuffixOrFolderDecidesWhereTheContentSaysNothing) {
  struct Case {
    const char* path;  // under the test folder
    const char* text;
    const char* mode;
  };
  const Case cases[] = {
      {"notes.de.txt", "", "German"},
      {"brief.de.txt", "Hello,\nsee you.\n", "German"},
      {"notes.txt", "", "Text"},
      {"usr/share/bash-completion/completions/tar",
       "_tar()\n{\n    local cur prev\n} &&\n    complete -F _tar tar\n", "Shell"},
      {"etc/profile", "if [ \"${PS1-}\" ]; then\n  PS1='$ '\nfi\n", "Shell"},
      {"usr/include/c++/12/vector", "#pragma GCC system_header\n#include <bits/stl_vector.h>\n", "C++"},
      {"usr/include/c++/12/bits/stl_vector.h", "#ifndef _STL_VECTOR_H\n#define _STL_VECTOR_H 1\n", "C++"},
      {"usr/include/stdio.h", "#ifndef _STDIO_H\n#define _STDIO_H 1\n", "C"},
  };
  for (const Case& c : cases) {
    std::string path = dir + "/" + c.path;
    // Each file's parent folder is made first, deep paths such as usr/include/c++/12/bits
    // included; the folder is quoted for the shell.
    std::string folder = path.substr(0, path.rfind('/'));
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(c.text, f);
    fclose(f);
    EXPECT_EQ(chosen(path), c.mode) << c.path;
  }
}

// Trial spelling: unknown words per hundred by mode name.
float trial_unknown[2];
// Replaces the spelling count during the test: 1000 words, and ten times the entry for the mode
// whose name starts with E (index 0) or for any other (index 1). The unknown words per hundred
// thus equal the entry: 12.5 gives 125 of 1000.
bool fake_count(KovWidget* w, int& words, int& unknown) {
  words = 1000;
  unknown = static_cast<int>(trial_unknown[w->mode->name[0] == 'E' ? 0 : 1] * 10);
  return true;
}

TEST_F(ModeChoiceTest, ModesWithDictionariesAreTriedByTheirUnknownWords) {
  ASSERT_EQ(parse("defmode English {\n  suffix = *.z\n  main_dictionary = /nonexistent/en.dic\n  priority = 4\n}\n"
                  "defmode Other {\n  suffix = *.z\n  main_dictionary = /nonexistent/xx.dic\n  priority = 6\n}\n"),
            "");
  std::string path = write("words.z", "some words of a text\n");
  // Kept so the real hook can be put back at the end of the test.
  auto* real_count = KovWidget::count_unknown_words;
  KovWidget::count_unknown_words = fake_count;
  // 30 against 5 unknown words per hundred is a gap of 25, so the lower score wins despite Other's
  // priority of 6.
  trial_unknown[0] = 30;
  trial_unknown[1] = 5;
  EXPECT_EQ(chosen(path), "Other") << "far fewer unknown words";
  // 12.5 against 10 is a gap of 2.5, inside four points, so English wins on priority 4 against 6.
  trial_unknown[0] = 12.5f;
  trial_unknown[1] = 10;
  EXPECT_EQ(chosen(path), "English") << "within 4 points: the lower priority";
  KovWidget::count_unknown_words = nullptr;
  EXPECT_EQ(chosen(path), "English") << "without spelling every score is 100";
  KovWidget::count_unknown_words = real_count;
}

TEST_F(ModeChoiceTest, ApplyingAModeTakesItsDisplaySettings) {
  KovWidget w(0, 0, 300, 200);
  KovMode* c = mode_named("C");
  // Given a mode pointer, set_mode sets both mode and mode_in_force and copies the tab size. Each
  // style takes the mode's colour and, as its font, the low byte of the mode's style attribute.
  w.set_mode(c, true);
  EXPECT_EQ(w.mode, c);
  EXPECT_EQ(w.mode_in_force, c);
  EXPECT_EQ(w.tab_equiv, c->tab_size);
  int kw = KovMode::string2style("KeywordStyle");
  EXPECT_EQ(w.colours[w.styles[kw].colour], c->colour[kw]);
  EXPECT_EQ(w.styles[kw].font, c->style_attr[kw] & 0xff);
}

TEST_F(ModeChoiceTest, TheSubmodeOfAStyleIsActiveInsideIt) {
  ASSERT_EQ(parse("defmode Inner {\n}\n"
                  "defmode Outer {\n  string = \"<<\" \">>\" true true false false\n  string_submode = Inner\n}\n"),
            "");
  finish_modes();
  KovWidget w(0, 0, 300, 200);
  KovMode* outer = mode_named("Outer");
  w.set_mode(outer, true);
  int code = KovMode::string2style("StringStyle");
  int seen = -1;
  // The lambda cannot capture, so it stores the code it is given in numarg, and numarg shows
  // whether show_submode called it.
  w.style_change_cb = [](KovWidget* v, int c) { v->numarg = c; };
  w.numarg = -1;
  // With 0x40 set, the callback still gets the plain style code, and mode_in_force becomes the
  // submode Inner while mode stays Outer.
  w.show_submode(code | 0x40);
  seen = w.numarg;
  EXPECT_EQ(seen, code);
  EXPECT_EQ(w.mode_in_force, mode_named("Inner"));
  EXPECT_EQ(w.mode, outer);
  w.numarg = -1;
  w.show_submode(code);
  EXPECT_EQ(w.numarg, -1) << "the same style code changes nothing";
  // Code 0 puts the outer mode back in force.
  w.show_submode(0);
  EXPECT_EQ(w.mode_in_force, outer);
}

}  // namespace

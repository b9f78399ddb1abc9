// fix-spelling: accent variants and words one edit away.
#include <FL/Enumerations.H>

#include "dialogs/menu_kov.h"
#include "spell_fixture.h"

namespace {

// Each test gets a new folder holding a small main dictionary, a mode named "T" that reads it, and
// an Editor showing that mode; without an X display the test is skipped.
class FixSpelling : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    dir = fresh_dir();
    // The list gives ab to af (five words one letter from "ag"), two accented spellings, and
    // house, mot and word, which the one-edit cases aim at.
    write_text(dir + "/main", L1("ab\nac\nad\nae\naf\nc\xC3\xB4te\ncot\xC3\xA9\nhouse\nmot\nword\n"));
    strcpy(mode.name, "T");
    mode.main_dictionary = owned(dir + "/main");
    mode.att_flags[0] = 4;
    ed = new Editor;
    // The mode is a member of the fixture, so it outlives ed, which TearDown deletes first.
    ed->w->mode = ed->w->mode_in_force = &mode;
  }
  void TearDown() override {
    delete ed;
    // accented_variants_only is static, so a test that clears it would change the tests after it;
    // it is set back to true here whatever the test did.
    KovWidget::accented_variants_only = true;
  }
  Editor* ed = nullptr;
  KovMode mode;
  std::string dir;
};

TEST_F(FixSpelling, ACorrectWordLosesItsUnderline) {
  ed->load("the mot| is\n");
  // Offset 5 is the "o" of "the mot"; 0x20 marks it as underlined, and the check below shifts by
  // five, so every bit from 0x20 up must be cleared.
  ed->w->style_start[5] |= 0x20;
  ASSERT_TRUE(ed->w->fix_spelling(1, nullptr));
  EXPECT_EQ(ed->w->last_message, "Correct spelling.");
  EXPECT_EQ(ed->w->style_start[5] >> 5, 0);
}

struct EditCase {
  const char* name;
  const char* before;
  const char* after;
};

class OneEdit : public FixSpelling, public ::testing::WithParamInterface<EditCase> {};

TEST_P(OneEdit, ASingleNearSpellingReplacesTheWord) {
  // Once this is cleared, the search takes words one edit away and not only accent variants; each
  // case has one such word, so the text is replaced without a menu.
  KovWidget::accented_variants_only = false;
  ed->load(GetParam().before);
  ASSERT_TRUE(ed->w->fix_spelling(1, nullptr)) << ed->w->last_message;
  EXPECT_EQ(ed->marked(), GetParam().after);
}

const EditCase edit_cases[] = {
    {"swapped", "a hosue| b", "a house| b"},
    {"replaced", "a wurd| b", "a word| b"},
    {"removed", "a hoouse| b", "a house| b"},
    {"inserted", "a wrd| b", "a word| b"},
    {"capital_kept", "Hosue| b", "House| b"},
};
INSTANTIATE_TEST_SUITE_P(Cases, OneEdit, ::testing::ValuesIn(edit_cases),
                         [](const testing::TestParamInfo<EditCase>& i) { return std::string(i.param.name); });

TEST_F(FixSpelling, RefusalsAndMessages) {
  ed->load("x| zzzzzz\n");
  EXPECT_FALSE(ed->w->fix_spelling(1, nullptr));  // one letter
  // Offset 8 is just after "zzzzzz" in "x zzzzzz", so the second try is on the longer word.
  ed->w->set_point(ed->w->text_start + 8);
  KovWidget::accented_variants_only = false;
  EXPECT_FALSE(ed->w->fix_spelling(1, nullptr));
  EXPECT_EQ(ed->w->last_message, "No spelling found.");
  EXPECT_EQ(ed->marked(), "x zzzzzz|\n");
}

TEST_F(FixSpelling, AShortWordWithManyNeighboursIsRefused) {
  // Every word of one to three letters but "ab": 129 of them are one edit
  // away from it.
  std::string many;
  // The outer loop adds the one-letter words, the middle loop the two-letter ones and the inner
  // loop the three-letter ones, each on its own line.
  for (char a = 'a'; a <= 'z'; a++) {
    many += std::string{a, '\n'};
    for (char b = 'a'; b <= 'z'; b++) {
      if (a != 'a' || b != 'b') many += std::string{a, b, '\n'};
      for (char c = 'a'; c <= 'z'; c++) many += std::string{a, b, c, '\n'};
    }
  }
  write_text(dir + "/many", many);
  // The fixture's list came from owned() and is released with delete[] before the new one takes
  // its place; dicts_loaded is cleared so the mode reads its dictionaries again.
  delete[] mode.main_dictionary;
  mode.main_dictionary = owned(dir + "/many");
  mode.dicts_loaded = false;
  KovWidget::accented_variants_only = false;
  ed->load("ab| b\n");
  EXPECT_FALSE(ed->w->fix_spelling(1, nullptr));
  EXPECT_EQ(ed->w->last_message, "More than 128 spellings");
  EXPECT_EQ(ed->marked(), "ab| b\n");
}

}  // namespace

namespace {

// Several near spellings open the in-text menu; Return takes the highlighted
// one, which replaces the word.
TEST_F(FixSpelling, SeveralSpellingsAreOfferedInTheMenu) {
  KovWidget::accented_variants_only = false;
  ed->load("x ag| y\n");  // ab, ac, ad, ae, af are one letter away
  ASSERT_TRUE(ed->w->fix_spelling(1, nullptr)) << ed->w->last_message;
  ASSERT_NE(ed->w->menu, nullptr);
  EXPECT_GE(static_cast<MenuKov*>(ed->w->menu)->count, 5);
  EXPECT_STREQ(static_cast<MenuKov*>(ed->w->menu)->entries[0], "ab");
  // Down moves the highlight from "ab", the first entry, to the next one, "ac", which Enter then
  // takes.
  static_cast<MenuKov*>(ed->w->menu)->keyboard(FL_Down);
  ASSERT_EQ(static_cast<MenuKov*>(ed->w->menu)->keyboard(FL_Enter), 0);
  ed->w->close_menu();
  EXPECT_EQ(ed->marked(), "x ac| y\n");
}

}  // namespace

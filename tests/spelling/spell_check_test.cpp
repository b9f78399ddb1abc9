// The whole-buffer check, typo correction while typing, the personal
// dictionary command and switching spelling on and off.
#include "spell_fixture.h"

#include "core/char_code.h"

namespace {

class Spelling : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    dir = fresh_dir();
    // French by its sample words, which the elision rule asks for.
    // "th\xC3\xA9" (tea) is French, "the" English: one word modulo accents.
    write_text(dir + "/main", L1("abasourdi\nai\nc\xC3\xB4te\ncot\xC3\xA9\n\xC3\xA9" "cran\n\xC3\xA9" "crans\n\xC3\xA9l\xC3\xA8ve\n\xC3\xA9lev\xC3\xA9\nil\nle\nmot\nplusieurs\nth\xC3\xA9\n"));
    write_text(dir + "/alt", "Noe\ndear\near\nhouse\no\nor\nthe\nthorough\nto\nuncranked\nyawing\n");  // English
    write_text(dir + "/perso", "orvn\n");
    strcpy(mode.name, "T");
    mode.main_dictionary = owned(dir + "/main");
    mode.alt_dictionary = owned(dir + "/alt");
    mode.user_dictionary = owned(dir + "/perso");
    mode.att_flags[0] = 4;
    ed = new Editor;
    ed->w->mode = ed->w->mode_in_force = &mode;
  }
  void TearDown() override {
    delete ed;
    KovWidget::strict_accent_check = true;
  }
  // The underline kind of the word at its first occurrence (-1 when absent).
  int kind(const std::string& word) {
    std::string text(reinterpret_cast<char*>(ed->w->text_start), ed->w->length());
    size_t at = text.find(word);
    if (at == std::string::npos) return -1;
    int k = ed->w->style_start[at] >> 5;
    for (size_t i = 1; i < word.size(); i++)
      if ((ed->w->style_start[at + i] >> 5) != k) return -2;  // the whole word carries one kind
    return k;
  }
  std::string text() { return std::string(reinterpret_cast<char*>(ed->w->text_start), ed->w->length()); }
  Editor* ed = nullptr;
  KovMode mode;
  std::string dir;
};

TEST_F(Spelling, CheckUnderlinesEachKindAndKeepsTheStyleCode) {
  ed->load(L1("le mot zzz the cote ecran eleve orvn Bob le\n|"));
  size_t zzz = text().find("zzz");
  for (int i = 0; i < 3; i++) ed->w->style_start[zzz + i] = 3;
  mode.att_flags[3] = 4;  // a coloured style that is checked too
  ASSERT_TRUE(ed->w->check_spelling(1, nullptr));
  EXPECT_EQ(kind("le "), 0);
  EXPECT_EQ(kind("zzz"), 1);                  // unknown
  EXPECT_EQ(ed->w->style_start[zzz] & 0x1F, 3);
  EXPECT_EQ(kind("the"), 4);                  // the other language's
  EXPECT_EQ(kind("cote"), 2);                 // côte or coté
  EXPECT_EQ(kind("ecran"), 3);                // only écran
  EXPECT_EQ(kind("orvn"), 0);                 // personal
  EXPECT_EQ(kind("Bob"), 0);                  // a name inside a sentence is not checked

  KovWidget::strict_accent_check = false;
  ASSERT_TRUE(ed->w->check_spelling(1, nullptr));
  EXPECT_EQ(kind("cote"), 1);
  EXPECT_EQ(kind("ecran"), 1);
  EXPECT_EQ(kind("the"), 4);
}

// A word is known only whole: a beginning or a lengthening of a dictionary
// word is not, and the accented forms of a word are those of the same
// length ("ecran" has one, écran; écrans is another word).
TEST_F(Spelling, OnlyWholeDictionaryWordsAreKnown) {
  ed->load(L1("le mot ecran plusi abasourdis abasourdi le\n|"));
  ASSERT_TRUE(ed->w->check_spelling(1, nullptr));
  EXPECT_EQ(kind("ecran"), 3);
  EXPECT_EQ(kind("plusi"), 1);
  EXPECT_EQ(kind("abasourdis"), 1);
  EXPECT_EQ(kind("mot"), 0);
  EXPECT_EQ(kind(" abasourdi "), 0);
}

TEST_F(Spelling, SentenceStartsAreCheckedInLowerCaseAndUncheckedStylesAreSkipped) {
  ed->load(L1("Mot le. Zzz le qqq le\n|"));
  size_t q = text().find("qqq");
  for (int i = 0; i < 3; i++) ed->w->style_start[q + i] = 5;  // a style without the spelling flag
  ASSERT_TRUE(ed->w->check_spelling(1, nullptr));
  EXPECT_EQ(kind("Mot"), 0);
  EXPECT_EQ(kind("Zzz"), 1);
  EXPECT_EQ(kind("qqq"), 0);
  // The silent count sees the same words and marks nothing.
  ed->w->clear_underlines(ed->w->text_start, ed->w->text_end);
  ASSERT_TRUE(ed->w->check_spelling(2, nullptr));
  EXPECT_EQ(ed->w->words_checked, 3);  // mot (as Mot), le, Zzz
  EXPECT_EQ(ed->w->words_wrong, 1);
  EXPECT_EQ(kind("Zzz"), 0);
}

TEST_F(Spelling, TheWordJustFinishedTakesItsOnlyAccentuation) {
  ed->load(L1("le ecran |"));
  ASSERT_TRUE(ed->w->check_spelling(1, nullptr));
  EXPECT_EQ(ed->marked(), L1("le \xC3\xA9" "cran |"));
}

struct TypedCase {
  const char* name;
  const char* typed;
  const char* expected;  // text with the point, UTF-8
  const char* word;      // a word whose underline kind is checked
  int kind;
};

class Typing : public Spelling, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(Typing, CorrectsWhileTyping) {
  const TypedCase& c = GetParam();
  ed->load("|");
  ed->w->spell_on = 1;
  ASSERT_TRUE(ed->keys(c.typed));
  EXPECT_EQ(ed->marked(), L1(c.expected));
  if (c.word) {
    EXPECT_EQ(kind(L1(c.word)), c.kind);
  }
}

const TypedCase typed_cases[] = {
    {"single_accentuation", "le ecran ", "le \xC3\xA9" "cran |", "\xC3\xA9" "cran", 0},
    {"elision_with_a_known_rest", "jai ", "j'ai |", nullptr, 0},
    {"elision_after_qu", "quil ", "qu'il |", nullptr, 0},
    {"no_elision_for_an_unknown_rest", "xai ", "xai |", "xai", 1},
    {"shared_vowels_take_their_accent", "eleve ", "\xC3\xA9leve |", "\xC3\xA9leve", 2},
    {"other_language", "the ", "the |", "the", 4},
    // A word the other dictionary knows exactly is never rewritten: neither
    // into a French accentuation nor by the elision rule (d + ear, t + o).
    {"other_language_capitalised", "The ", "The |", "The", 4},
    {"no_elision_of_a_known_word", "Dear ", "Dear |", "Dear", 4},
    {"no_elision_of_a_short_known_word", "to ", "to |", "to", 4},
    {"unknown_word_while_typing", "zz", "zz|", "zz", 1},
};
INSTANTIATE_TEST_SUITE_P(Cases, Typing, ::testing::ValuesIn(typed_cases),
                         [](const testing::TestParamInfo<TypedCase>& i) { return std::string(i.param.name); });

// In a UTF-8 text a letter of another script is one character of the word
// it stands in, never a Latin-1 letter of it: a letter typed against 한
// (ED 95 9C in the text, whose first byte is the Latin-1 í) is no "ai" to
// correct, and 한 stays whole.
TEST_F(Spelling, ALetterTypedAgainstAnotherScriptChangesNoCharacter) {
  struct Case {
    const char* text;   // UTF-8, '|' the point
    const char* keys;
    const char* saved;  // UTF-8, as typed
  } cases[] = {
      {"x|한국어y", "a", "xa|한국어y"},
      {"|한국어", "a", "a|한국어"},
      {"|y한국어", "$E^Ra", "a|한국어"},
      {"한|국어", "a ", "한a |국어"},
  };
  auto convert = [](const std::string& s, bool to_internal) {
    std::string out(4 * s.size() + 1, '\0');
    const unsigned char* in = reinterpret_cast<const unsigned char*>(s.data());
    unsigned char* o = reinterpret_cast<unsigned char*>(&out[0]);
    out.resize(to_internal ? decode_utf8(in, s.size(), o, KEEP_CR, false) : KovBuffer::iso2utf8(in, o, s.size()));
    return out;
  };
  auto marked = [&](const std::string& m, bool to_internal) {
    size_t at = m.find('|');
    return convert(m.substr(0, at), to_internal) + "|" + convert(m.substr(at + 1), to_internal);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.keys);
    delete ed;
    ed = new Editor;
    ed->w->mode = ed->w->mode_in_force = &mode;
    ed->w->utf8_charset = 1;
    ed->load(marked(c.text, true));
    ed->w->spell_on = 1;
    ASSERT_TRUE(ed->keys(c.keys));
    EXPECT_EQ(marked(ed->marked(), false), c.saved);
  }
}

// The whole-text check (run when a search highlight ends, and at each
// switch) reads a letter of another script whole too. Read byte by byte, the
// first byte of 한 (ED 95 9C) is the Latin-1 í and that of 随 (E9 9A 8F) é:
// "a한" would be "aí", whose only accentuation "ai" was written over that
// byte, and "zz随" an unknown "zzé" underlined up to inside the character.
TEST_F(Spelling, TheWholeTextCheckReadsALetterOfAnotherScriptWhole) {
  struct Case {
    const char* text;  // UTF-8 (as held in a UTF-8 buffer: no Latin-1 letters), '|' the point
    const char* word;  // its underline kind must be 0 on every byte
  } cases[] = {
      {"le a\xED\x95\x9C |", "a\xED\x95\x9C"},
      {"le l\xE9\x9A\x8F |", "l\xE9\x9A\x8F"},
      {"le zz\xE9\x9A\x8F mot|", "zz\xE9\x9A\x8F"},
      {"\xE9\x9A\x8F" "ecran le|", "\xE9\x9A\x8F" "ecran"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    delete ed;
    ed = new Editor;
    ed->w->mode = ed->w->mode_in_force = &mode;
    ed->w->utf8_charset = 1;
    ed->load(c.text);
    ed->w->spell_on = 1;
    ASSERT_TRUE(ed->w->check_spelling(1, nullptr));
    EXPECT_EQ(ed->marked(), c.text);
    EXPECT_EQ(kind(c.word), 0);
    EXPECT_EQ(kind("le"), 0);  // the check ran: a known word
  }
}

// A deletion leaves the letters the user kept: the word left is underlined,
// not rewritten into its only accentuation.
TEST_F(Spelling, ADeletionRewritesNoLetter) {
  struct Case {
    const char* start;  // UTF-8, with the point
    const char* keys;
    const char* left;
    const char* word;
    int kind;
  } cases[] = {
      {"No\xC3\xABl|", "^H", "No\xC3\xAB|", "No\xC3\xAB", 3},
      {"No\xC3\xAB|l", "^D", "No\xC3\xAB|", "No\xC3\xAB", 3},
      {"No\xC3\xABl|", "$E2^H", "No|", nullptr, 0},
  };
  ed->w->alt_lang = true;  // an English session
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    ed->w->spell_on = 0;
    ed->w->clear_buffer();
    ed->load(L1(c.start));
    ed->w->spell_on = 1;
    ASSERT_TRUE(ed->keys(c.keys));
    EXPECT_EQ(ed->marked(), L1(c.left));
    if (c.word) {
      EXPECT_EQ(kind(L1(c.word)), c.kind);
    }
  }
}

TEST_F(Spelling, ElisionIsFrenchOnly) {
  ed->load("|");
  ed->w->spell_on = 1;
  ASSERT_TRUE(ed->keys("Mor "));
  EXPECT_EQ(ed->marked(), "M'or |") << "or is known, in the English dictionary";
  ed->w->clear_buffer();
  ed->load("|");
  ed->w->alt_lang = true;  // English first
  ASSERT_TRUE(ed->keys("Mor jai "));
  EXPECT_EQ(ed->marked(), "Mor jai |");
  EXPECT_EQ(kind("Mor"), 1);
}

TEST_F(Spelling, AddWordToDictWritesRechecksAndRefusesAWordAlreadyThere) {
  ed->load(L1("le zzz le \xC3\xB6rvn\n"));
  ASSERT_TRUE(ed->w->check_spelling(1, nullptr));
  EXPECT_EQ(kind("zzz"), 1);
  ed->w->set_point(ed->w->text_start + 4);
  ASSERT_TRUE(ed->w->add_word_to_dict(1, nullptr));
  EXPECT_EQ(ed->w->last_message, "'zzz' added to the personal dictionary");
  EXPECT_EQ(kind("zzz"), 0);
  EXPECT_EQ(read_gzip(dir + "/perso"), "orvn\nzzz\n");

  ed->w->set_point(ed->w->text_start + 12);  // on örvn: orvn is there with other accents
  EXPECT_FALSE(ed->w->add_word_to_dict(1, nullptr));
  EXPECT_EQ(ed->w->last_message, L1("'\xC3\xB6rvn' is already in the T mode personal dictionary"));
  EXPECT_EQ(read_gzip(dir + "/perso"), "orvn\nzzz\n");
}

TEST_F(Spelling, ToggleSwitchesOnWithACheckAndOffClearingTheMarks) {
  ed->load("le zzz\n|");
  ASSERT_TRUE(ed->w->toggle_check_spelling(1, nullptr));
  EXPECT_TRUE(ed->w->spell_on);
  EXPECT_EQ(ed->w->lang_changes, 2);
  EXPECT_EQ(kind("zzz"), 1);
  ASSERT_TRUE(ed->w->toggle_check_spelling(1, nullptr));
  EXPECT_FALSE(ed->w->spell_on);
  EXPECT_EQ(kind("zzz"), 0);
}

TEST_F(Spelling, AModeWithoutAReadableDictionaryLeavesSpellingOffWithOneMessage) {
  KovMode bare;
  strcpy(bare.name, "Bare");
  std::string missing = dir + "/missing_dict.gz";
  bare.main_dictionary = owned(missing);
  ed->w->mode = ed->w->mode_in_force = &bare;
  ed->load("le zzz\n|");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ed->w->toggle_check_spelling(1, nullptr));
  EXPECT_FALSE(ed->w->toggle_check_spelling(1, nullptr));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Cannot read dictionary: '" + missing + "'\n");
  EXPECT_FALSE(ed->w->spell_on);
  EXPECT_EQ(ed->w->last_message, "No dictionary in the Bare mode");
  // Typing goes on quietly.
  ed->w->spell_on = 1;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(ed->keys("ab "));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ed->marked(), "le zzz\nab |");
  ed->w->mode = ed->w->mode_in_force = &mode;
}

TEST_F(Spelling, AnUnreadableDictionaryIsSaidOnceInTheWindow) {
  std::string missing = dir + "/missing_alt.gz";
  delete[] mode.alt_dictionary;
  mode.alt_dictionary = owned(missing);
  ed->load("le zzz\n|");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(ed->w->toggle_check_spelling(1, nullptr));   // the main one still serves
  EXPECT_EQ(ed->w->last_message, "Cannot read dictionary: '" + missing + "'");
  ed->w->message(nullptr);
  ASSERT_TRUE(ed->w->toggle_check_spelling(1, nullptr));
  ASSERT_TRUE(ed->w->toggle_check_spelling(1, nullptr));
  ASSERT_TRUE(ed->keys("ab "));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot read dictionary: '" + missing + "'\n");
  EXPECT_EQ(ed->w->last_message, "");
}

TEST_F(Spelling, EndingASearchHighlightBringsTheSpellingMarksBack) {
  ed->load("le zzz mot\n|");
  ASSERT_TRUE(ed->w->toggle_check_spelling(1, nullptr));
  ed->w->highlight_string(reinterpret_cast<unsigned char*>(const_cast<char*>("mot")));
  EXPECT_EQ(kind("mot"), 7);
  ed->w->highlight_string(nullptr);
  EXPECT_EQ(kind("mot"), 0);
  EXPECT_EQ(kind("zzz"), 1);
}

TEST_F(Spelling, InferenceChoosesTheDictionaryThatKnowsMoreWords) {
  ed->load("the house the zzz\n|");
  ed->w->spell_on = 1;
  EXPECT_EQ(ed->w->infer_language_inner(), 1);
  EXPECT_TRUE(ed->w->alt_lang);
  EXPECT_EQ(ed->w->lang_changes, 1);
  ed->w->clear_buffer();
  ed->load("le mot il zzz\n|");
  EXPECT_EQ(ed->w->infer_language_inner(), 1);
  EXPECT_FALSE(ed->w->alt_lang);
}

}  // namespace

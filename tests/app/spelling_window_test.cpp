// Spelling as a new user meets it: the built-in configuration in a real
// editing window, with the dictionaries that tools/install-dictionaries
// builds from the system's word lists in the private home's ~/.orvn/dict.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/kov_edit.h"
#include "builtin_config.h"
#include "core/kov_widget.h"
#include "modes/config_parser.h"
#include "modes/kov_mode.h"

namespace {

std::string home_dir() { return getenv("HOME"); }

// The user's language decides the Text mode's dictionaries: English alone,
// or French first with English as the alternate language.
class SpellingWindow : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    // Built once per build folder and copied: each test runs in a process of
    // its own, and building them takes seconds.
    std::string cmd = std::string(ORVN_SOURCE_DIR) + "/cmake/cached_dictionaries.sh '" + home_dir() +
                      "/.orvn/dict' '" + ORVN_BINARY_DIR + "' > /dev/null";
    installed = system(cmd.c_str());
  }
  void SetUp() override {
    ASSERT_EQ(installed, 0) << "the word-list packages of the Makefile must be installed";
    saved_lang = KovWidget::user_lang;
    KovWidget::user_lang = GetParam();
    ASSERT_EQ(parse_builtin_config(), "");
    dir = home_dir() + "/spelling_" + GetParam();
    mkdir(dir.c_str(), 0755);
    win = new KovEdit(80, 20, -1, -1, -1, nullptr);
    Fl::wait(0.01);
  }
  void TearDown() override {
    while (KovEdit::the_windows) KovEdit::the_windows->close(2, false);
    Fl::wait(0.01);
    reset_config_state();
    KovMode::exit_on_syntax = true;
    KovWidget::user_lang = saved_lang;
  }
  KovWidget* view() { return win->view; }
  // Writes the file and opens it as load-file does; true when it loaded.
  bool open(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    bool loaded = view()->load_file(1, &path[0]);
    // The spelling comes just after the first screen: wait until it has.
    for (int i = 0; i < 500 && view()->spelling_waits; i++) Fl::wait(0.01);
    EXPECT_FALSE(view()->spelling_waits) << "the spelling never came after the first screen";
    return loaded;
  }
  // The underline kind of the first occurrence of word (-1 when absent).
  int kind(const std::string& word) {
    std::string text(reinterpret_cast<char*>(view()->text_start), view()->length());
    size_t at = text.find(word);
    if (at == std::string::npos) return -1;
    int k = view()->style_start[at] >> 5;
    for (size_t i = 1; i < word.size(); i++)
      if ((view()->style_start[at + i] >> 5) != k) return -2;
    return k;
  }
  bool flag_shown(const char* image) { return win->spell_btn->image() == KovEdit::icon(image); }
  std::string mode_name() { return view()->mode ? view()->mode->name : ""; }

  static int installed;
  const char* saved_lang = nullptr;
  std::string dir;
  KovEdit* win = nullptr;
};
int SpellingWindow::installed = -1;

const char* const english_letter =
    "Dear friend,\n\nThank you for the thorough report. The figures were recieved on time and\n"
    "the commitee will meet on Monday to dicsuss them.\n";

TEST_P(SpellingWindow, AnEnglishTextOpensWithItsMisspellingsUnderlined) {
  ASSERT_TRUE(open("letter.txt", english_letter)) << view()->last_message;
  EXPECT_EQ(mode_name(), "Text");
  ASSERT_TRUE(view()->spell_on);
  EXPECT_EQ(view()->spell_language(), 1);
  EXPECT_TRUE(flag_shown("ukflag.png"));
  for (const char* wrong : {"recieved", "commitee", "dicsuss"}) EXPECT_EQ(kind(wrong), 1) << wrong;
  for (const char* right : {"thorough", "report", "figures", "meet", "them"}) EXPECT_EQ(kind(right), 0) << right;
  // The words of the file are offered by completion.
  ASSERT_NE(view()->word_list, nullptr);
  EXPECT_FALSE(view()->list_for_spelling);
  // Spelling off shows another icon and clears the marks.
  ASSERT_TRUE(view()->toggle_check_spelling(1, nullptr));
  EXPECT_TRUE(flag_shown("nsp.png"));
  EXPECT_EQ(win->spell_btn->box(), FL_NO_BOX);
  EXPECT_EQ(kind("recieved"), 0);
}

// The first screen does not wait for the dictionaries: the file shows at
// once, and its misspellings and the language's flag come just after.
TEST_P(SpellingWindow, TheMisspellingsFollowTheFirstScreen) {
  std::string path = dir + "/first.txt";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs(english_letter, f);
  fclose(f);
  ASSERT_TRUE(win->window->shown());
  int64_t painted = view()->painted_px;
  ASSERT_TRUE(view()->load_file(1, &path[0])) << view()->last_message;
  EXPECT_TRUE(view()->spelling_waits);
  EXPECT_EQ(kind("recieved"), 0) << "checked before the first screen";
  for (int i = 0; i < 500 && view()->spelling_waits; i++) Fl::wait(0.01);
  ASSERT_FALSE(view()->spelling_waits);
  EXPECT_GT(view()->painted_px, painted) << "the window was never painted";
  for (const char* wrong : {"recieved", "commitee", "dicsuss"}) EXPECT_EQ(kind(wrong), 1) << wrong;
  EXPECT_EQ(kind("thorough"), 0);
  EXPECT_TRUE(flag_shown("ukflag.png"));
  ASSERT_NE(view()->word_list, nullptr);
}

TEST_P(SpellingWindow, SpellingWithADictionaryOfNoKnownLanguageStillShowsItIsOn) {
  std::string own = dir + "/own_dict";
  FILE* f = fopen(own.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("apple\nbanana\n", f);
  fclose(f);
  ASSERT_TRUE(open("fruit.txt", "apple banana cherry\n")) << view()->last_message;
  testing::internal::CaptureStderr();
  view()->mode->load_dictionary(&own[0], KovMode::DICT_MAIN);
  view()->mode->load_dictionary(nullptr, KovMode::DICT_ALT);
  testing::internal::GetCapturedStderr();
  view()->alt_lang = false;
  if (view()->spell_on) {
    ASSERT_TRUE(view()->toggle_check_spelling(1, nullptr));
  }
  EXPECT_EQ(win->spell_btn->box(), FL_NO_BOX);
  ASSERT_TRUE(view()->toggle_check_spelling(1, nullptr));
  EXPECT_EQ(view()->spell_language(), -1);
  EXPECT_TRUE(flag_shown("nsp.png"));
  EXPECT_NE(win->spell_btn->box(), FL_NO_BOX) << "on looks other than off";
  EXPECT_EQ(kind("cherry"), 1);
}

TEST_P(SpellingWindow, TypingAnEnglishWordGetsNoFrenchApostrophe) {
  ASSERT_TRUE(open("letter.txt", english_letter)) << view()->last_message;
  view()->set_point(view()->text_end);
  for (char c : std::string("Mor ")) view()->key_to_command(static_cast<unsigned char>(c));
  std::string text(reinterpret_cast<char*>(view()->text_start), view()->length());
  EXPECT_EQ(text, std::string(english_letter) + "Mor ");
}

TEST_P(SpellingWindow, TextWithoutAKnownNameTakesAModeWithADictionary) {
  std::string gpl;
  if (FILE* f = fopen("/usr/share/common-licenses/GPL-3", "rb")) {
    char b[4096];
    size_t n;
    while ((n = fread(b, 1, sizeof b, f)) > 0) gpl.append(b, n);
    fclose(f);
  }
  ASSERT_FALSE(gpl.empty());
  ASSERT_TRUE(open("COPYING", gpl)) << view()->last_message;
  EXPECT_EQ(mode_name(), "Text");
}

TEST_P(SpellingWindow, CandidateModesAreTriedByTheWordsTheirDictionariesKnow) {
  // Two modes claim the name; the French one ranks first by priority.
  std::string extra = "defmode Notes_fr : Text {\n  suffix = *.notes\n  priority = 2\n"
                      "  main_dictionary = ~/.orvn/dict/french_dict.gz\n}\n"
                      "defmode Notes_en : Text {\n  suffix = *.notes\n  priority = 3\n"
                      "  main_dictionary = ~/.orvn/dict/english_dict.gz\n}\n";
  testing::internal::CaptureStderr();
  KovMode::anasyn(&extra[0]);
  ASSERT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(open("minutes.notes", english_letter)) << view()->last_message;
  EXPECT_EQ(mode_name(), "Notes_en");
  ASSERT_TRUE(open("compte.notes", "Nous avons re\xE7u plusieurs lettres de la mairie, elles seront lues demain.\n"))
      << view()->last_message;
  EXPECT_EQ(mode_name(), "Notes_fr");
}

// Above about 3 MB a text is too large to check: it opens at once, its
// colouring left for idle time as any large file's, not done whole before
// the first screen only to learn that no word will be checked.
TEST_P(SpellingWindow, ATextTooLargeToCheckIsNotColouredWholeBeforeItShows) {
  std::string big;
  while (big.size() < 3300000) big += "The \"editor\" opens a file and shows its first screen.\n";
  ASSERT_TRUE(open("large.txt", big)) << view()->last_message;
  EXPECT_EQ(mode_name(), "Text");
  EXPECT_FALSE(view()->spell_on);
  EXPECT_GE(view()->colour_pending_from, 0) << "coloured whole while opening";
  view()->finish_colouring();
  size_t last_quote = big.rfind('"');
  EXPECT_NE(view()->style_start[last_quote - 1] & 31, 0) << "the last quotation is coloured in the end";
}

INSTANTIATE_TEST_SUITE_P(Lang, SpellingWindow, ::testing::Values("en", "fr"));

using FrenchUser = SpellingWindow;

TEST_P(FrenchUser, AFrenchTextIsInferredFrenchAndAnEnglishOneEnglish) {
  const std::string french = "Bonjour,\n\nNous avons re\xE7u plusieurs lettres de la mairie. "
                             "Elles seront lues demain matin.\n";
  ASSERT_TRUE(open("lettre.txt", french)) << view()->last_message;
  EXPECT_EQ(mode_name(), "Text");
  ASSERT_TRUE(view()->spell_on);
  EXPECT_FALSE(view()->alt_lang);
  EXPECT_EQ(view()->spell_language(), 0);
  EXPECT_TRUE(flag_shown("frflag.png"));
  EXPECT_EQ(kind("plusieurs"), 0);

  ASSERT_TRUE(open("letter.txt", english_letter)) << view()->last_message;
  EXPECT_TRUE(view()->alt_lang);
  EXPECT_EQ(view()->spell_language(), 1);
  EXPECT_TRUE(flag_shown("ukflag.png"));
  EXPECT_EQ(kind("recieved"), 1);
  EXPECT_EQ(kind("thorough"), 0);
}

TEST_P(FrenchUser, FrenchProseWithoutAKnownNameOpensInAFrenchMode) {
  const std::string french = "Le conseil municipal s'est r\xE9uni hier soir. Les habitants ont pos\xE9 "
                             "plusieurs questions sur les travaux de la route et sur la nouvelle \xE9" "cole.\n";
  ASSERT_TRUE(open("compte-rendu", french)) << view()->last_message;
  EXPECT_EQ(mode_name(), "Text");
  EXPECT_FALSE(view()->alt_lang);
}

INSTANTIATE_TEST_SUITE_P(Lang, FrenchUser, ::testing::Values("fr"));

}  // namespace

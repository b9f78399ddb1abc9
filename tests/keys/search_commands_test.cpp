// The search and query-replace commands in an editing window: messages,
// the repeat record, defaults offered again, highlight and emoji search.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "window_fixture.h"
#include "../x_keys.h"

#include <FL/x.H>
#include <X11/keysym.h>

namespace {

class SearchCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    KovWidget::case_sensitive = true;
    KovWidget::highlight_all_found = false;
    // The direction of the last search is editor-wide: start each test as
    // the program starts, whichever test searched backward before.
    KovWidget::prev_was_forward = true;
    ed = new WindowEditor;
  }
  void TearDown() override {
    delete ed;
    KovWidget::case_sensitive = true;
  }
  KovWidget* w() { return ed->view(); }
  const std::string& said() { return w()->last_message; }
  WindowEditor* ed = nullptr;
};

TEST_F(SearchCommands, RepeatCommandSearchesTheAcceptedAnswerWithoutAsking) {
  ed->load("|one two one two one");
  ed->keys("^S^S^A^Kone^M");
  EXPECT_EQ(ed->marked(), "one| two one two one");
  EXPECT_STREQ(KovBuffer::search_pattern, "one");
  size_t asked = ed->asked.size();
  ed->keys("^C");
  EXPECT_EQ(ed->marked(), "one two one| two one");
  ed->keys("^C");
  EXPECT_EQ(ed->marked(), "one two one two one|");
  EXPECT_EQ(ed->asked.size(), asked);
  ed->keys("^C");
  EXPECT_EQ(said(), "Search Fails");
}

// A letter kept as raw UTF-8, typed into the incremental search, is sought
// whole: the search moved on its first byte and left the point inside the
// letter, where the next typed character split it.
TEST_F(SearchCommands, IncrementalSearchForATypedLetterEndsAfterTheLetter) {
  w()->utf8_charset = 1;
  ed->letters_as_text = true;
  ed->load("|ßbж bж");
  ed->keys("^S^Sж^Mc");
  EXPECT_EQ(ed->marked(), "ßbжc| bж");
  ed->keys("^Sж^Mc");
  EXPECT_EQ(ed->marked(), "ßbжc bжc|");
}

TEST_F(SearchCommands, FailingAndCancelledSearchesSaySo) {
  ed->load("|abc");
  ed->keys("^Sz");
  EXPECT_EQ(said(), "Search Aborted");  // the prompt was still open when the keys ran out
  EXPECT_EQ(ed->marked(), "|abc");
  ed->keys("^Sx^M");
  EXPECT_EQ(said(), "Search Fails");
  EXPECT_EQ(ed->marked(), "|abc");
}

// A search that fails puts the point back where it began; the next line
// motion aims at that column, not at the column of a match the search
// passed and the screen showed meanwhile (the question draws the window
// between the keys typed into it).
TEST_F(SearchCommands, ALineMotionAfterAFailedSearchAimsAtThePointsColumn) {
  ed->load("abc|d\nxxxxxx\nxay\n");
  ed->keys("^S^Saa^M^N");
  EXPECT_EQ(ed->marked(), "abcd\nxxx|xxx\nxay\n");
}

TEST_F(SearchCommands, IncrementalSearchFoldsCaseWhenTheOptionIsOff) {
  KovWidget::case_sensitive = false;
  ed->load("|une \xC9" "COLE");
  ed->keys("^S^S^A^Kecole^M");
  EXPECT_EQ(ed->marked(), "une \xC9" "COLE|");
  KovWidget::case_sensitive = true;
  ed->keys("$<^S^S^A^Kecole^M");
  EXPECT_EQ(said(), "Search Fails");
}

TEST_F(SearchCommands, UpAndDownWalkTheMatchesInThePrompt) {
  ed->load("|ab ab ab");
  ed->keys("^Sab$D$D$U^M");
  EXPECT_EQ(ed->marked(), "ab |ab ab");
  EXPECT_EQ(w()->highlight_start, w()->text_start + 3);
  EXPECT_EQ(w()->highlight_end, w()->text_start + 5);
}

TEST_F(SearchCommands, TheHighlightOutlivesOneCommandOnly) {
  ed->load("|xx ab yy");
  ed->keys("^Sab^M");
  EXPECT_NE(w()->highlight_start, nullptr);
  ed->keys("^F");
  EXPECT_NE(w()->highlight_start, nullptr);
  ed->keys("^F");
  EXPECT_EQ(w()->highlight_start, nullptr);
}

TEST_F(SearchCommands, HighlightAllFoundMarksEveryOccurrenceUntilTheHighlightEnds) {
  KovWidget::highlight_all_found = true;
  ed->load("|ab x ab x ab");
  ed->keys("^Sab^M");
  auto kind = [this](int at) { return w()->style_start[at] >> 5; };
  EXPECT_EQ(kind(0), 7);
  EXPECT_EQ(kind(6), 7);
  EXPECT_EQ(kind(11), 7);
  EXPECT_EQ(kind(3), 0);
  ed->keys("^J");  // next-underlined-word visits the matches and keeps them
  EXPECT_EQ(ed->marked(), "ab x ab| x ab");
  ed->keys("^J");
  EXPECT_EQ(ed->marked(), "ab x ab x ab|");
  EXPECT_EQ(kind(0), 7);
  ed->keys("^B^B");
  EXPECT_EQ(kind(0), 0);
  EXPECT_EQ(kind(11), 0);
  KovWidget::highlight_all_found = false;
}

TEST_F(SearchCommands, HighlightAllFoundMarksWhatTheSearchFinds) {
  KovWidget::highlight_all_found = true;
  // Two occurrences as the search sees them: one across the soft break that
  // folding puts in place of a blank, one in capitals.
  std::string text = std::string(40, 'a') + " " + std::string(40, 'b') + "\nA B b";
  auto kind = [this](size_t at) { return w()->style_start[at] >> 5; };
  ed->keys("$E^W");
  for (bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "case-sensitive" : "folding case");
    KovWidget::case_sensitive = exact;
    ed->load("|" + text);
    w()->fold_page();
    ASSERT_EQ(w()->style_start[40], SOFT_BREAK);
    ed->keys("$<^S^S^A^Ka$Sb^M");
    EXPECT_EQ(kind(39), 7);
    EXPECT_EQ(kind(41), 7);
    EXPECT_EQ(w()->style_start[40], SOFT_BREAK);  // still a soft break: saved as a blank
    size_t capitals = text.find("A B");
    for (size_t i = capitals; i < capitals + 3; i++) EXPECT_EQ(kind(i), exact ? 0 : 7) << i;
    EXPECT_EQ(kind(38), 0);
    EXPECT_EQ(kind(42), 0);
    ed->keys("^B^B^B");
    EXPECT_EQ(kind(39), 0);
    EXPECT_EQ(w()->style_start[40], SOFT_BREAK);
    w()->clear_buffer();
  }
  KovWidget::highlight_all_found = false;
}

TEST_F(SearchCommands, AnEditEndsTheHighlightAtOnce) {
  ed->load("|xx ab yy");
  ed->keys("^Sab^M");
  ed->keys("z");
  EXPECT_EQ(w()->highlight_start, nullptr);
}

TEST_F(SearchCommands, RegexpSearchesHighlightAndReportErrors) {
  ed->load("|cat\ndog dog dog");
  ed->keys("$>^S^B^A^Kdog^M");
  EXPECT_EQ(ed->marked(), "cat\n|dog dog dog");
  EXPECT_EQ(w()->highlight_end, w()->text_start + 7);
  ed->keys("^S^F^A^K\\\\(x^M");
  EXPECT_EQ(said(), "unmatched \\(");
  ed->keys("^S^F^A^Kzz^M");
  EXPECT_EQ(said(), "Regular expression not found");
  ed->keys("^S^F^A^K^G");
  EXPECT_EQ(said(), "Search Aborted");
}

TEST_F(SearchCommands, EmojiSearchBothWays) {
  ed->load("a|\x81 b \x90 c");
  bool ok = w()->forward_search_emoji(1, nullptr);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ed->marked(), "a\x81 b |\x90 c");
  EXPECT_FALSE(w()->forward_search_emoji(1, nullptr));
  EXPECT_EQ(said(), "No emoji found.");
  EXPECT_TRUE(w()->backward_search_emoji(1, nullptr));
  EXPECT_EQ(ed->marked(), "a|\x81 b \x90 c");
}

// In a UTF-8 buffer the bytes of emoji codes also continue raw sequences
// (閑 is E9 96 91, 間 E9 96 93): the search stops only at the emoji.
TEST_F(SearchCommands, EmojiSearchPassesOverTheInsideOfCharacters) {
  w()->utf8_charset = 1;
  ed->load("|\xE9\x96\x91 \x80 \xE9\x96\x93");
  EXPECT_TRUE(w()->forward_search_emoji(1, nullptr));
  EXPECT_EQ(ed->marked(), "\xE9\x96\x91 |\x80 \xE9\x96\x93");
  EXPECT_FALSE(w()->forward_search_emoji(1, nullptr));
  EXPECT_FALSE(w()->backward_search_emoji(1, nullptr));
  EXPECT_EQ(ed->marked(), "\xE9\x96\x91 |\x80 \xE9\x96\x93");
}

TEST_F(SearchCommands, StringArgumentsSearchAtOnce) {
  ed->load("|ab cd ab");
  std::string pat = "ab";
  EXPECT_TRUE(w()->default_search('x', &pat[0]));
  EXPECT_EQ(ed->marked(), "ab| cd ab");
  char none[8] = "";
  EXPECT_TRUE(w()->default_search('x', none));  // an empty string succeeds where it is
  EXPECT_EQ(ed->marked(), "ab| cd ab");
  ed->keys("$>");
  EXPECT_TRUE(w()->backward_search('x', &pat[0]));
  EXPECT_EQ(ed->marked(), "ab cd |ab");
  EXPECT_EQ(w()->highlight_end, w()->point + 2);
}

TEST_F(SearchCommands, QueryReplaceCountsAndOffersTheCombinedAnswerAgain) {
  ed->load("|a.a.a.a");
  ed->keys("$E%/a/b/^M^M^M");
  EXPECT_EQ(w()->pending_state, 24);
  EXPECT_EQ(w()->qrepl_count, 2);
  ed->keys("^R");
  EXPECT_EQ(ed->marked(), "b.b.b.b|");
  EXPECT_EQ(said(), "4 occurrences replaced");
  EXPECT_EQ(w()->pending_state, 0);
  EXPECT_EQ(w()->highlight_start, nullptr);
  // The combined answer comes back as the default: accepted as it is.
  ed->keys("$<$E%^M");
  EXPECT_EQ(said(), "Search Fails");
  ed->load("|a");
  ed->keys("$<$E%^M^L");
  EXPECT_EQ(ed->marked(), "b|b.b.b.b");
  EXPECT_EQ(said(), "1 occurrence replaced");
}

TEST_F(SearchCommands, QueryReplaceAtTheEndWaitsForUndoOrExit) {
  ed->load("|x y x");
  ed->keys("$E%^A^Kx^M^A^Kz^M^M^M");
  EXPECT_EQ(ed->marked(), "z y z|");
  EXPECT_EQ(said(), "Undo: ^U, ^-   Exit: ^G   ");
  EXPECT_EQ(w()->qrepl_state, 2);
  ed->keys("q");  // ignored: nothing typed
  EXPECT_EQ(ed->marked(), "z y z|");
  ed->keys("^U");
  EXPECT_EQ(w()->qrepl_state, 1);
  EXPECT_EQ(ed->marked(), "z y x|");
  EXPECT_EQ(said(), "Skip: SP   Change: CR   Repl-all: ^R   Undo: ^U, ^-   Exit: ^G   Repl-last: ^L");
  ed->keys("^G");
  EXPECT_EQ(said(), "1 occurrence replaced");
  EXPECT_EQ(w()->pending_state, 0);
  // Each replacement was its own undo group.
  ed->keys("^_");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(w()->text_start), w()->length()), "x y x");
}

TEST_F(SearchCommands, RegexpQueryReplaceKeepsCaretsAtLineStartsAndSaysWhyItGaveUp) {
  ed->load("|aaa\nax\n");
  ed->keys("$E\\$^A^K\\^a^M^A^Kb^M^R");
  EXPECT_EQ(ed->marked(), "baa\nb|x\n");
  EXPECT_EQ(said(), "2 occurrences replaced");
  w()->clear_buffer();
  ed->load("|" + std::string(300, 'a'));
  ed->keys("$E\\$^A^K\\\\(a*\\\\)a*a*a*a*a*a*\\\\1b^M^A^Kx^M");
  EXPECT_EQ(said(), "Regular expression too costly to match");
  EXPECT_EQ(w()->pending_state, 0);
}

// A replacement is put in whole or not at all: one that does not fit its
// 255 bytes, or whose expansion passes 256, is refused and nothing changes.
TEST_F(SearchCommands, AReplacementThatDoesNotFitIsRefusedNotCut) {
  const std::string x255(255, 'x'), x256(256, 'x');
  std::string foo85;
  for (int i = 0; i < 85; i++) foo85 += "foo";
  struct Case {
    const char* what;
    const char* start;     // the text before, the point marked
    std::string keys;
    const char* message;   // said once the keys are typed
    std::string text;      // the text afterwards
  } cases[] = {
      {"literal, 256 bytes", "|foo foo", "$E%^A^Kfoo^M^A^K" + x256 + "^M", "re too long.", "foo foo"},
      {"regexp, 256 bytes", "|foo foo", "$E\\$^A^Kfoo^M^A^K" + x256 + "^M", "re too long.", "foo foo"},
      {"combined, 256 bytes", "|foo foo", "$E%^A^K/foo/" + x256 + "/^M", "re too long.", "foo foo"},
      {"regexp, expansion of 300", "|foo foo", "$E\\$^A^Kfoo^M^A^K" + std::string(100, '&') + "^M",
       "re too long.", "foo foo"},
      // The first match expands to 100 bytes and is replaced; the second
      // would give 300 and stays.
      {"regexp, second expansion too long", "|f foo", "$E\\$^A^Kfo*^M^A^K" + std::string(100, '&') + "^M^M",
       "re too long.", std::string(100, 'f') + " foo"},
      // Replace-all checks every expansion before it changes anything.
      {"replace-all, a later expansion too long", "|f foo", "$E\\$^A^Kfo*^M^A^K" + std::string(100, '&') + "^M^R",
       "re too long.: 0 occurrence replaced", "f foo"},
      {"literal, 255 bytes fit", "|foo foo", "$E%^A^Kfoo^M^A^K" + x255 + "^M^R", "2 occurrences replaced",
       x255 + " " + x255},
      {"regexp, expansion of 256 fits", "|foo", "$E\\$^A^Kfoo^M^A^K" + std::string(85, '&') + "x^M^R",
       "1 occurrence replaced", foo85 + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w()->clear_buffer();
    ed->load(c.start);
    ed->keys(c.keys.c_str());
    EXPECT_EQ(said(), c.message);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(w()->text_start), w()->length()), c.text);
    if (w()->pending_state == 24) ed->keys("^G");
    EXPECT_EQ(w()->pending_state, 0);
  }
}

// A click while a match is offered ends query-replace as ^G does: the
// offered match is no longer highlighted and the count is said.
TEST_F(SearchCommands, AClickDuringQueryReplaceEndsItAsCtrlGDoes) {
  ed->load("|a b a b a");
  ed->keys("$E%^A^Ka^M^A^Kc^M^M");
  ASSERT_EQ(w()->pending_state, 24);
  ASSERT_NE(w()->highlight_start, nullptr);
  Fl::e_x = w()->x() + 5;
  Fl::e_y = w()->y() + 5;
  Fl::e_x_root = Fl::e_x;
  Fl::e_y_root = Fl::e_y;
  Fl::e_keysym = FL_Button + 1;
  Fl::e_state = 0;
  w()->handle(FL_PUSH);
  w()->handle(FL_RELEASE);
  EXPECT_EQ(w()->pending_state, 0);
  EXPECT_EQ(w()->qrepl_state, 0);
  EXPECT_EQ(w()->highlight_start, nullptr);
  EXPECT_EQ(said(), "1 occurrence replaced");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(w()->text_start), w()->length()), "c b a b a");
  // The next keys are keys again.
  ed->keys("^Ex");
  EXPECT_EQ(ed->marked(), "c b a b ax|");
}

// Each window of the fixture starts as the program does: the pattern a
// window searched before is not the default of the next window's search,
// so a search typed there and repeated with Down finds the next match as
// the real program does, instead of failing on the two patterns joined.
TEST_F(SearchCommands, AFreshWindowSearchesTwiceAsTheProgramDoes) {
  ed->load("|ab ab");
  ed->keys("^S^Sab^M");
  ASSERT_STREQ(KovBuffer::search_pattern, "ab");
  delete ed;
  ed = new WindowEditor;
  ed->load("|one two one two one");
  ed->keys("^S^Stwo^M^S^S$D^M");
  EXPECT_EQ(ed->marked(), "one two one two| one");
  EXPECT_NE(said(), "Search Fails");
}

// A Ctrl+G key press waiting in the X queue, as when the user types it
// while a long command runs.
void type_ctrl_g_ahead(KovWidget* w) {
  queue_key_press(fl_xid(w->window()), XK_g, ControlMask);
  XSync(fl_display, False);
}

TEST_F(SearchCommands, ReplaceAllStopsOnCtrlGAndKeepsWhatItReplaced) {
  const int total = 1000;
  for (const char* start : {"$E%", "$E\\$"}) {
    SCOPED_TRACE(start);
    ed->load("|" + std::string(total, 'a'));
    ed->keys((std::string(start) + "^A^Ka^M^A^Kb^M").c_str());
    ASSERT_EQ(w()->pending_state, 24);
    type_ctrl_g_ahead(w());
    ed->keys("^R");
    EXPECT_FALSE(w()->interrupt_requested());  // the press was taken by the replace-all
    int n = 0;
    ASSERT_EQ(sscanf(said().c_str(), "Search Aborted: %d occurrences replaced", &n), 1) << said();
    EXPECT_GT(n, 0);
    EXPECT_LT(n, total);
    auto text = [this] { return std::string(reinterpret_cast<char*>(w()->text_start), w()->length()); };
    EXPECT_TRUE(text() == std::string(n, 'b') + std::string(total - n, 'a'));
    EXPECT_EQ(w()->offset(w()->point), n);
    EXPECT_EQ(w()->pending_state, 0);
    EXPECT_EQ(w()->highlight_start, nullptr);
    // Each replacement still undoes alone.
    ed->keys("^_");
    EXPECT_TRUE(text() == std::string(n - 1, 'b') + std::string(total - n + 1, 'a'));
    w()->clear_buffer();
  }
}

TEST_F(SearchCommands, ReplaceAllThatGivesUpPartWaySaysWhyBesideTheCount) {
  ed->load("|ab\n" + std::string(300, 'a') + "b");
  ed->keys("$E\\$^A^K\\\\(a*\\\\)a*a*a*a*a*a*\\\\1b^M^A^Kx^M");
  ASSERT_EQ(w()->pending_state, 24);
  ed->keys("^R");
  EXPECT_EQ(said(), "Regular expression too costly to match: 1 occurrence replaced");
  EXPECT_EQ(ed->marked(), "x|\n" + std::string(300, 'a') + "b");
  EXPECT_EQ(w()->pending_state, 0);
}

TEST_F(SearchCommands, QueryReplaceRefusesAReadOnlyBuffer) {
  ed->load("|a");
  w()->read_only = 1;
  EXPECT_FALSE(w()->query_replace(1, nullptr));
  EXPECT_TRUE(ed->asked.empty());
  w()->read_only = 0;
}

}  // namespace

namespace {

void spit(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

TEST_F(SearchCommands, GrepFileOpensEachMatchingFileAtItsFirstMatchingLine) {
  // A long folder name: listed paths must not be cut.
  std::string dir = std::string(getenv("HOME")) + "/grep-" + std::string(60, 'd');
  mkdir(dir.c_str(), 0755);
  spit(dir + "/one.txt", "alpha\nbeta gamma\ngamma\n");
  spit(dir + "/two.txt", "nothing here\n");
  spit(dir + "/three.txt", "x\ny\nz gamma\n");
  KovWidget* origin = w();
  snprintf(origin->cur_dir, sizeof origin->cur_dir, "%s/", dir.c_str());
  std::string re = "gam*a$";
  EXPECT_TRUE(origin->grep_file(1, &re[0]));
  EXPECT_EQ(origin->last_message, "2 matches found.");
  EXPECT_EQ(ed->win->tab_count(), 3);
  KovWidget* shown = ed->win->view;
  ASSERT_NE(shown->file_name, nullptr);
  std::string name = shown->file_name;
  std::string before(reinterpret_cast<char*>(shown->text_start), shown->point - shown->text_start);
  std::string expect = name.find("one.txt") != std::string::npos ? "alpha\n" : "x\ny\n";
  EXPECT_EQ(before, expect) << name;

  // Again: the tabs already holding the files are used.
  EXPECT_TRUE(origin->grep_file(1, &re[0]));
  EXPECT_EQ(ed->win->tab_count(), 3);
  std::string none = "zzz";
  EXPECT_FALSE(origin->grep_file(1, &none[0]));
  EXPECT_EQ(origin->last_message, "No match found.");
  std::string bad = "[x";
  EXPECT_FALSE(origin->grep_file(1, &bad[0]));
  EXPECT_EQ(origin->last_message, "Error: missing ]");
}

TEST_F(SearchCommands, GrepFileThatGivesUpSaysWhyAndOpensNothing) {
  std::string home = getenv("HOME");
  std::string costly = home + "/grep-costly", big = home + "/grep-big";
  mkdir(costly.c_str(), 0755);
  mkdir(big.c_str(), 0755);
  spit(costly + "/slow.txt", "x\n" + std::string(300, 'a') + "\nb\n");
  std::string lines;
  while (lines.size() < (3u << 20)) lines += "abcabc\n";
  spit(big + "/big.txt", lines + "zzz\n");
  KovWidget* origin = w();
  struct Case {
    const std::string* dir;
    const char* re;
    bool ctrl_g;
    const char* why;
  } cases[] = {
      {&costly, "\\(a*\\)a*a*a*a*a*a*\\1b", false, "Regular expression too costly to match"},
      {&big, "zzz", true, "Search Aborted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.re);
    snprintf(origin->cur_dir, sizeof origin->cur_dir, "%s/", c.dir->c_str());
    if (c.ctrl_g) type_ctrl_g_ahead(origin);
    std::string re = c.re;
    EXPECT_FALSE(origin->grep_file(1, &re[0]));
    EXPECT_EQ(origin->last_message, c.why);
    EXPECT_EQ(ed->win->tab_count(), 1);
    EXPECT_FALSE(origin->interrupt_requested());
  }
}

}  // namespace

namespace {

// A window closed while the search asks: nothing of it is touched after.
TEST(SearchQuestions, AWindowClosedDuringTheQuestionIsLeftAlone) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  for (const char* keys : {"^S^S", "$E%", "^S^F"}) {
    KovEdit* e = new KovEdit(60, 20, -1, -1, -1, nullptr);
    Fl::wait(0.01);
    KovWidget* v = e->view;
    static int closed;
    closed = 0;
    auto closer = [](void* data) {
      KovEdit* win = static_cast<KovEdit*>(data);
      if (win->query && win->query->active) {  // runs inside the question
        closed++;
        win->close(2, false);
      }
    };
    Fl::add_timeout(0.02, closer, e);
    std::vector<int> codes;
    ASSERT_TRUE(parse_keys(keys, codes));
    for (int c : codes) v->key_to_command(c);  // the last key asks; the window goes meanwhile
    Fl::remove_timeout(closer, e);
    bool open = false;
    for (KovEdit* w = KovEdit::the_windows; w; w = w->next) open = open || w == e;
    EXPECT_EQ(closed, 1) << keys;
    EXPECT_FALSE(open) << keys;
    EXPECT_FALSE(KovWidget::_goodbye_) << keys;  // the dispatcher saw it and cleared it
    while (KovEdit::the_windows) KovEdit::the_windows->close(2, false);
    Fl::wait(0.01);
  }
}

}  // namespace

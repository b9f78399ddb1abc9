// A window split in two panes over one buffer, driven by the keys of the
// pane that has them.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "../valid_utf8.h"
#include "window_fixture.h"

namespace {

class SplitPane : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    ed = new WindowEditor;
  }
  void TearDown() override { delete ed; }
  // Keys typed in the second pane, as its own key handler would run them.
  static void keys_in(KovWidget* pane, std::initializer_list<int> codes) {
    for (int c : codes) pane->key_to_command(c);
  }
  WindowEditor* ed = nullptr;
};

// ^X^G typed in the second pane joins the panes; that pane's own dispatcher
// went on with the deleted widget (a crash, caught by the signal handler).
TEST_F(SplitPane, JoinedByTheKeysOfTheSecondPane) {
  ed->load("|abc");
  ed->keys("^X^G");
  KovWidget* p2 = ed->win->second_pane();
  ASSERT_NE(p2, nullptr);
  keys_in(p2, {'W', 24, 7});   // typed there, then ^X^G from there
  EXPECT_EQ(ed->win->second_pane(), nullptr);
  ed->keys("^Ez");
  EXPECT_EQ(ed->marked(), "Wabcz|");
}

// close-window typed in the second pane closes the window's only tab.
TEST_F(SplitPane, ClosedFromTheSecondPane) {
  ed->load("|abc");
  ed->keys("$E~^X^G");   // unmodified: closed without a question
  KovWidget* p2 = ed->win->second_pane();
  ASSERT_NE(p2, nullptr);
  KovEdit* win = ed->win;
  keys_in(p2, {24, 3});   // ^X^C
  bool open = false;
  for (KovEdit* e = KovEdit::the_windows; e; e = e->next) open |= e == win;
  EXPECT_FALSE(open);
  ed->win = nullptr;
}

// A yank-previous in one pane is logged only when the yank is final; a key
// typed in the other pane made it final without logging it, so undo left the
// yanked text. Typed as a character, and inside a multi-key input (^Q, then
// ^J ends the octal code and is put as itself).
TEST_F(SplitPane, YankPreviousThenTypingInTheOtherPaneUndoesToTheFirstText) {
  for (std::vector<int> typed : {std::vector<int>{'W'}, std::vector<int>{17, 10}}) {
    delete ed;
    ed = new WindowEditor;
    ed->view()->push_undo_off();   // the text is there as a file's is, not an edit
    ed->load("|ab\n");
    ed->view()->pop_undo_off();
    ed->keys("^K^X^G");
    KovWidget* p2 = ed->win->second_pane();
    ASSERT_NE(p2, nullptr);
    for (size_t i = 0; i + 1 < typed.size(); i++) p2->key_to_command(typed[i]);
    ed->keys("$^Y");   // yanks "ab" as the last yank that yank-previous may replace
    p2->key_to_command(typed.back());
    for (int i = 0; i < 6; i++) ed->keys("^_");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ed->view()->text_start), ed->view()->length()), "ab\n")
        << typed.size() << " keys typed";
  }
}

// The same for a word completed in one pane, then an undo in the other.
TEST_F(SplitPane, CompletionInOnePaneThenUndoInTheOtherGivesTheFirstText) {
  ed->view()->push_undo_off();
  ed->load("x25 |");
  ed->view()->pop_undo_off();
  ed->keys("^X^G");
  KovWidget* p2 = ed->win->second_pane();
  ASSERT_NE(p2, nullptr);
  p2->set_point(p2->text_end);
  keys_in(p2, {'x', 9});   // x, then ^I completes it from the word before
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(p2->text_start), p2->length()), "x25 x25");
  for (int i = 0; i < 6; i++) ed->keys("^_");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ed->view()->text_start), ed->view()->length()), "x25 ");
}

// Folding in one pane turns blanks before the other pane's point into line
// ends: that pane's current line must count them (it stayed behind, and
// line motion there started from a wrong row).
TEST_F(SplitPane, FoldingInOnePaneKeepsTheCurrentLineOfTheOther) {
  std::string words;
  for (int i = 0; i < 80; i++) words += "word ";
  ed->load("|" + words + "\nend");
  ed->keys("^X^G");
  KovWidget* p2 = ed->win->second_pane();
  ASSERT_NE(p2, nullptr);
  keys_in(p2, {27, '>'});   // Esc >: the end of the text
  ed->keys("$E^W");   // wrap mode: the first pane folds its page
  ed->view()->fold_page();
  int newlines = static_cast<int>(std::count(p2->text_start, p2->point, '\n'));
  ASSERT_GT(newlines, 1);
  EXPECT_EQ(p2->cur_line, newlines);
}

// A keyboard macro that joins the panes, run from the second pane: the
// macro went on with the deleted pane (a use after free).
TEST_F(SplitPane, MacroThatJoinsThePanesRunFromTheSecondPane) {
  ed->load("|abc");
  ed->keys("^X(^X^Gx^X)");   // recorded while it splits the window and types
  KovWidget* p2 = ed->win->second_pane();
  ASSERT_NE(p2, nullptr);
  keys_in(p2, {24, 5});   // ^X^E there
  EXPECT_EQ(ed->win->second_pane(), nullptr);
  ed->keys("^Ez");
  EXPECT_EQ(ed->marked(), "xabcz|");
}

// The second pane reads and writes the text as the first does: a UTF-8 or
// CR LF file, split, changed by keys typed in the second pane and saved from
// there, is written as it was read. The second pane took the text for
// ISO-8859-1 with LF ends: a case change there made "Î±" of "α", replace
// mode overwrote one byte of a letter, and a save wrote ISO-8859-1.
TEST_F(SplitPane, TheSecondPaneReadsAndWritesTheTextAsTheFirst) {
  struct Case {
    const char* file;
    const char* keys;   // typed in the second pane
    const char* saved;
  } cases[] = {
      {"ΑΒΓ жук\n", "$El", "αβγ жук\n"},
      {"αβγ ЖУК\n", "$Eu$Eu", "ΑΒΓ ЖУК\n"},
      {"中文字é\n", "$E^Rab", "ab字é\n"},
      {"élan\r\nnoël\r\n", "$Eu", "ÉLAN\r\nnoël\r\n"},
  };
  std::string path = std::string(getenv("HOME")) + "/split.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.keys);
    delete ed;
    ed = new WindowEditor;
    std::ofstream(path, std::ios::binary) << c.file;
    ASSERT_TRUE(ed->view()->KovBuffer::load_file(path.c_str()));
    ed->keys("^X^G");
    KovWidget* p2 = ed->win->second_pane();
    ASSERT_NE(p2, nullptr);
    std::vector<int> codes;
    ASSERT_TRUE(parse_keys(c.keys, codes));
    for (int code : codes) p2->key_to_command(code);
    ASSERT_TRUE(p2->KovBuffer::write_file(path.c_str()));
    std::ifstream in(path, std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_TRUE(valid_utf8(saved.str())) << saved.str();
    EXPECT_EQ(saved.str(), c.saved);
  }
}

// A read-only text split is read-only in both panes: typing in the second
// pane changed a file the editor holds as not to be written (a file being
// edited elsewhere, or one without write permission).
TEST_F(SplitPane, AReadOnlyTextIsReadOnlyInTheSecondPane) {
  ed->load("|abc");
  ed->view()->read_only = 1;
  ed->keys("^X^G");
  KovWidget* p2 = ed->win->second_pane();
  ASSERT_NE(p2, nullptr);
  keys_in(p2, {'x', 'y'});
  ed->keys("z");
  EXPECT_EQ(ed->marked(), "|abc");
  EXPECT_TRUE(p2->read_only);
}

// Both panes show one text and save it: toggle-iso-utf8 typed in the second
// pane changed only the first, so the panes read the bytes apart.
TEST_F(SplitPane, CharsetToggledInEitherPaneChangesBoth) {
  std::string path = std::string(getenv("HOME")) + "/toggle.txt";
  std::ofstream(path, std::ios::binary) << "élan\n";
  ASSERT_TRUE(ed->view()->KovBuffer::load_file(path.c_str()));
  ASSERT_TRUE(ed->view()->utf8_charset);
  ed->keys("^X^G");
  KovWidget* p2 = ed->win->second_pane();
  ASSERT_NE(p2, nullptr);
  std::vector<int> codes;
  ASSERT_TRUE(parse_keys("$E^U", codes));
  for (int code : codes) p2->key_to_command(code);
  EXPECT_FALSE(ed->view()->utf8_charset);
  EXPECT_FALSE(p2->utf8_charset);
  for (int code : codes) ed->view()->key_to_command(code);
  EXPECT_TRUE(ed->view()->utf8_charset);
  EXPECT_TRUE(p2->utf8_charset);
}

// A character typed over a shorter one in one pane (α, two bytes in the
// text, over ÿ, one) must not leave the other pane's point inside it: what
// is typed there went between α's two bytes and saved as "Îÿ±".
TEST_F(SplitPane, OverwritingInOnePaneLeavesTheOtherPointAfterWholeLetters) {
  ed->view()->utf8_charset = 1;
  ed->load("|\xFF");  // ÿ
  ed->keys("^X^G");
  KovWidget* p2 = ed->win->second_pane();
  ASSERT_NE(p2, nullptr);
  p2->set_point(p2->text_end);
  ed->keys("$E;");
  type_letter(ed->view(), "\xCE\xB1");  // α
  type_letter(p2, "\xC3\xBF");          // ÿ
  std::string text(reinterpret_cast<const char*>(p2->text_start), p2->length());
  std::string saved(4 * text.size(), '\0');
  saved.resize(KovBuffer::iso2utf8(reinterpret_cast<const unsigned char*>(text.data()),
                                   reinterpret_cast<unsigned char*>(&saved[0]), text.size()));
  EXPECT_EQ(saved, "\xCE\xB1\xC3\xBF");  // αÿ, as typed
}

}  // namespace

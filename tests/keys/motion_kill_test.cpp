// Motion, mark, kill and undo commands seen through their messages and the
// state they leave: what the key cases cannot show.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "modes/kov_mode.h"

namespace {

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test is skipped before any Editor is built, so every test body can use ed and w without
    // a null check.
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    ed.reset(new Editor);
    // w is taken from the Editor and is valid only while ed holds it; tests reach into it directly
    // to set flags and call commands.
    w = ed->w;
  }
  // Most tests judge a command by the status message it leaves here, which persists until the next
  // command writes one.
  std::string msg() const { return w->last_message; }
  std::unique_ptr<Editor> ed;
  KovWidget* w = nullptr;
};

TEST_F(Commands, ForwardCharPastTheEndReportsAndStays) {
  ed->load("abcd|ef");
  // A count of 5 with only two characters ahead cannot be met, so the move is refused whole: the
  // message is set and the point stays at offset 4. The same holds backward with 9 against four
  // characters behind.
  ed->keys("$E5^F");
  EXPECT_EQ(msg(), "End of Buffer");
  EXPECT_EQ(ed->marked(), "abcd|ef");
  ed->keys("$E9^B");
  EXPECT_EQ(msg(), "Beginning of Buffer");
  EXPECT_EQ(ed->marked(), "abcd|ef");
}

TEST_F(Commands, EdgeMessagesOfLinesWordsAndPages) {
  ed->load("one\ntw|o");
  ed->keys("^N");
  EXPECT_EQ(msg(), "Bottom of Buffer");
  ed->keys("$E2^P");
  EXPECT_EQ(msg(), "Top of Buffer");
  ed->keys("$E>$Ef");
  EXPECT_EQ(msg(), "End of Buffer");
  ed->keys("$E<$Eb");
  EXPECT_EQ(msg(), "Beginning of Buffer");
  ed->keys("^V");
  EXPECT_EQ(msg(), "Last Page");
  ed->keys("$Ev");
  EXPECT_EQ(msg(), "First Page");
  ed->keys("^J");
  EXPECT_EQ(msg(), "Navigation Fails");
}

// Successive vertical moves aim at the column of the first one, through a
// line too short to hold it.
TEST_F(Commands, VerticalMotionKeepsTheGoalColumn) {
  // The goal is column 4 of "abcdef". "xy" is too short, so the point lands at its end (column 2).
  // The next line is long enough, so the point returns to column 4. After ^B the goal becomes 3,
  // which gives "xy|" and then "abc|def".
  ed->load("abcd|ef\nxy\nabcdefgh");
  ed->keys("^N");
  EXPECT_EQ(ed->marked(), "abcdef\nxy|\nabcdefgh");
  ed->keys("^N");
  EXPECT_EQ(ed->marked(), "abcdef\nxy\nabcd|efgh");
  ed->keys("^B^P");   // a horizontal move sets a new goal
  EXPECT_EQ(ed->marked(), "abcdef\nxy|\nabcdefgh");
  ed->keys("^P");
  EXPECT_EQ(ed->marked(), "abc|def\nxy\nabcdefgh");
}

TEST_F(Commands, SelectionArgumentExtendsOneCharacterAtATime) {
  ed->load("a|bcdef");
  char arg[] = "selection";
  // Calling the command directly, the first argument carries the key code 65 rather than a count,
  // and the string argument selects selection mode.
  EXPECT_TRUE(w->forward_char(65, arg));   // bound with a string: the key code, not a count
  EXPECT_TRUE(w->keep_selection);
  // Cleared by hand to stand in for the dispatcher between two keys; with the flag left set, the
  // second call would not extend the first selection.
  w->keep_selection = false;
  EXPECT_TRUE(w->forward_char(65, arg));
  // Two steps from offset 1 give the selection [1,3), whose text "bc" is also placed in
  // clipboard_text.
  EXPECT_EQ(ed->marked(), "abc|def");
  EXPECT_EQ(w->sel_start - w->text_start, 1);
  EXPECT_EQ(w->sel_end - w->text_start, 3);
  EXPECT_TRUE(w->sel_active);
  EXPECT_EQ(KovBuffer::clipboard_text, "bc");
  EXPECT_TRUE(w->backward_char(66, arg));
  EXPECT_EQ(w->sel_end - w->text_start, 2);
  // Once the selection is no longer shown, the next extension starts afresh.
  w->sel_active = 0;
  // With the selection no longer shown, the anchor restarts at the point (offset 2) instead of
  // staying at 1.
  EXPECT_TRUE(w->forward_char(65, arg));
  EXPECT_EQ(w->sel_start - w->text_start, 2);
  w->set_point(w->text_end);
  EXPECT_FALSE(w->forward_char(65, arg));
  EXPECT_EQ(msg(), "End of Buffer");
}

TEST_F(Commands, ABoundSelectionArgumentIgnoresTheTypedCount) {
  KovMode keys;
  // The default table is copied before ^A is rebound, so the shared default stays untouched; the
  // copy is deleted at the end of the test.
  keys.keymap = KovWidget::override_keymap("^A forward-char(selection)\n",
                                           KovWidget::duplicate_keymap(KovWidget::default_trans_table));
  w->mode = &keys;
  ed->load("|abcdef");
  // The typed count 4 is ignored, so two presses move exactly two characters, and the anchor stays
  // at the text start.
  ed->keys("$E4^A^A");
  EXPECT_EQ(ed->marked(), "ab|cdef");
  EXPECT_EQ(w->sel_start, w->text_start);
  EXPECT_TRUE(w->sel_active);
  ed->keys("^F");   // any other command drops it
  EXPECT_FALSE(w->sel_active);
  w->mode = w->mode_in_force;
  KovWidget::delete_keymap(keys.keymap);
}

TEST_F(Commands, LineEndsInAFoldedLine) {
  // One line of words wider than the widget: folded, its rows end at soft
  // breaks (the folding a draw would do, which keys now do before they run).
  std::string line;
  // 60 copies of an 8-character phrase give a 480-character line, wider than the widget, so it
  // must fold.
  for (int i = 0; i < 60; i++) line += "one two ";
  ed->load("|" + line + "\nnext");
  // Wrap mode is a toggle with argument 1: this call turns it on and the last call of the test
  // turns it off again.
  w->toggle_wrap_mode(1, nullptr);
  w->lay_out_for_command();
  std::vector<int64_t> breaks;
  // Soft breaks are recorded in style_start at the same index as the text, so the rows can be read
  // back from there.
  for (int64_t i = 0; i < int64_t(line.size()); i++)
    if (w->style_start[i] == SOFT_BREAK) breaks.push_back(i);
  ASSERT_GE(breaks.size(), 2u) << "the line folds";
  w->set_point(w->text_start + 1);
  // Plain ^E stops at the end of the first row; the $ form goes to the end of the file line (480).
  // Likewise, ^A goes to the row start just after the last break, and $^A goes to the line start.
  ed->keys("^E");
  EXPECT_EQ(w->point - w->text_start, breaks.front());
  ed->keys("$^E");
  EXPECT_EQ(w->point - w->text_start, int64_t(line.size()));
  ed->keys("^A");
  EXPECT_EQ(w->point - w->text_start, breaks.back() + 1);
  ed->keys("$^A");
  EXPECT_EQ(w->point, w->text_start);
  w->toggle_wrap_mode(1, nullptr);
}

TEST_F(Commands, EmptyLinesForwardAndBack) {
  // The offsets are: a0 \n1 \n2 b3 \n4 c5 \n6 \n7 \n8 d9, with the point at 4. The empty lines
  // ahead start at 7 and 8, and when none is left the point goes to text_end.
  ed->load("a\n\nb|\nc\n\n\nd");
  EXPECT_TRUE(w->next_empty_line(1, key_arg(0)));
  EXPECT_EQ(w->point - w->text_start, 7);
  EXPECT_TRUE(w->next_empty_line(1, key_arg(0)));
  EXPECT_EQ(w->point - w->text_start, 8);
  EXPECT_TRUE(w->next_empty_line(1, key_arg(0)));   // none left: the end
  EXPECT_EQ(w->point, w->text_end);
  // From the end, two empty lines back are 8 and then 7. Asking for 5 from 7 finds only the one at
  // 2, and running out leaves the point at text_start.
  EXPECT_TRUE(w->prev_empty_line(2, key_arg(0)));
  EXPECT_EQ(w->point - w->text_start, 7);
  EXPECT_TRUE(w->prev_empty_line(5, key_arg(0)));
  EXPECT_EQ(w->point, w->text_start);
}

TEST_F(Commands, TheMarkRingWrapsAfterSeven) {
  ed->load("|abcdefghij");
  // Marks 1 to 7 are set at offsets 0 to 6, one per ^F.
  for (int i = 1; i <= 7; i++) {
    ed->keys("^Z");
    EXPECT_EQ(msg(), "Mark #" + std::to_string(i) + " Set");
    ed->keys("^F");
  }
  EXPECT_EQ(w->marks_in_use, 7);
  // The eighth mark reuses number 1 and moves it to offset 7. A second ^Z at the same place
  // reports the existing number instead of taking another.
  ed->keys("^Z");
  EXPECT_EQ(msg(), "Mark #1 Set");
  EXPECT_EQ(w->mark[1] - w->text_start, 7);
  ed->keys("^Z");
  EXPECT_EQ(msg(), "Already marked (#1)");
  ed->keys("^F^Z");
  EXPECT_EQ(msg(), "Mark #2 Set");
}

TEST_F(Commands, AMarkTwiceAtOnePlace) {
  ed->load("ab|c");
  ed->keys("^Z^Z");
  EXPECT_EQ(msg(), "Already marked (#1)");
}

TEST_F(Commands, GotoNextMarkCyclesThroughMarkZero) {
  ed->load("|abcdef");
  // ^@ sets mark 0, which is kept apart from the numbered ring.
  ed->keys("^F^Z^F^F^Z^@$E>");   // marks 1 and 2 at 1 and 3; mark 0 at 3
  ed->keys("^X^J");
  EXPECT_EQ(msg(), "Mark #1");
  EXPECT_EQ(w->point - w->text_start, 1);
  ed->keys("^X^J");
  EXPECT_EQ(msg(), "Mark #2");
  // After the last numbered mark, the cycle visits mark 0 before starting over.
  ed->keys("^X^J");
  EXPECT_EQ(msg(), "Mark #0");
  EXPECT_EQ(w->point - w->text_start, 3);
  // Setting mark 0 reports no number, unlike ^Z.
  ed->keys("^@");
  EXPECT_EQ(msg(), "Mark Set");
}

TEST_F(Commands, BracketsSkipStringsOnlyWhenTheModeAsks) {
  KovMode quoting;
  quoting.quote_in_attributes = 1;
  // The offsets are: {0 space1 "2 }3 "4 space5 }6. Without quoting, the quoted } at 3 is the
  // match; with quote_in_attributes set, it is passed over and the match is the } at 6.
  ed->load("|{ \"}\" }");
  ed->keys("^S}");
  EXPECT_EQ(ed->marked(), "{ \"}|\" }");
  // The mode is swapped through mode_in_force and restored at the end, so later tests see the
  // editor's own mode.
  w->mode_in_force = &quoting;
  w->set_point(w->text_start);
  ed->keys("^S}");
  EXPECT_EQ(ed->marked(), "{ \"}\" }|");
  ed->keys("^S{");
  EXPECT_EQ(ed->marked(), "|{ \"}\" }");
  w->mode_in_force = w->mode;
}

TEST_F(Commands, GotoLineCountsTheFilesLinesWhenFolded) {
  ed->load("one two\nthree\nfour|");
  // Turning the blank at 3 into a soft break splits "one two" on screen while it stays a single
  // line of the file.
  w->style_start[3] = SOFT_BREAK;
  w->text_start[3] = '\n';   // "one\ntwo" is one line of the file
  w->folded = 1;
  ed->keys("$E2^G");
  EXPECT_EQ(w->point - w->text_start, 8);
  ed->keys("$E1^G");
  EXPECT_EQ(w->point, w->text_start);
  EXPECT_FALSE(w->goto_line(4, key_arg(7)));
  w->folded = 0;
}

// A tall text in a view of known height: pages, scrolling and centring.
class View : public Commands {
 protected:
  void SetUp() override {
    Commands::SetUp();
    // When Commands::SetUp skipped the test, w is null and nothing further may run.
    if (!w) return;
    std::string text;
    // The text ends in a newline, so the lines table has 101 entries, with an empty line at index
    // 100.
    for (int i = 0; i < 100; i++) text += "line " + std::to_string(i) + "\n";
    ed->load("|" + text);
    // Ten rows high, as the draw (or a command) measures it.
    w->size(w->w(), 4 + 10 * w->line_height);
    w->visible_lines = 10;
    w->make_lines(false);
  }
  int line() { return w->point_line(); }
};

TEST_F(View, PagesMoveTheViewAndThePoint) {
  // A page is 9 lines here (one row of overlap): 0→9, two pages 9→27, back one 27→18, and nine
  // back clamps to 0.
  ed->keys("^V");
  EXPECT_EQ(w->top_line, 9);
  EXPECT_EQ(line(), 9);
  ed->keys("$E2^V");
  EXPECT_EQ(w->top_line, 27);
  ed->keys("$Ev");
  EXPECT_EQ(w->top_line, 18);
  EXPECT_EQ(line(), 18);
  ed->keys("$E9$Ev");   // never above the first line
  EXPECT_EQ(w->top_line, 0);
  EXPECT_EQ(line(), 0);
}

TEST_F(View, NextPageNearTheEndStopsOnTheLastLine) {
  w->top_line = 88;
  w->set_point(w->lines[95]);
  // Here the page shrinks to 5 lines: the top goes 88→93 and the point goes 95→100, the last line.
  // The next page finds nothing left.
  ed->keys("^V");   // the step shrinks to reach the last line
  EXPECT_EQ(w->top_line, 93);
  EXPECT_EQ(line(), 100);
  ed->keys("^V");
  EXPECT_EQ(msg(), "Last Page");
}

TEST_F(View, ScrollingMovesThePointWithTheView) {
  // At the top, scrolling down fails. Scrolling up moves the point along with the top line, and an
  // oversized scroll down clamps at 0 yet still succeeds.
  EXPECT_FALSE(w->scroll_down(1, key_arg(0)));
  EXPECT_EQ(line(), 0);
  EXPECT_TRUE(w->scroll_up(3, key_arg(0)));
  EXPECT_EQ(w->top_line, 3);
  EXPECT_EQ(line(), 3);
  EXPECT_TRUE(w->scroll_down(5, key_arg(0)));
  EXPECT_EQ(w->top_line, 0);
  EXPECT_EQ(line(), 0);
  w->set_point(w->text_end);
  EXPECT_FALSE(w->scroll_up(1, key_arg(0)));
}

TEST_F(View, CenterCurlinePlacesTheLine) {
  w->set_point(w->lines[50]);
  struct { int arg, top; } cases[] = {{1, 45}, {4, 50}, {16, 41}, {3, 47}};
  for (auto c : cases) {
    w->center_curline(c.arg, key_arg(12));
    EXPECT_EQ(w->top_line, c.top) << "argument " << c.arg;
  }
  w->set_point(w->lines[2]);
  w->center_curline(1, key_arg(12));
  EXPECT_EQ(w->top_line, 0);
}

struct IndentCase {
  const char* line;   // the line before the new one; the point at its end
  // When true, the indentation is worked out from the line's syntax; when false, the line's own
  // leading blanks are copied, as the "f() {" pair shows (6 against 2).
  bool smart;
  int column;
};

TEST_F(Commands, IndentationOfTheNextLine) {
  // With a tab equivalent of 4, a leading tab counts as column 4, so "\t  x" gives 6.
  w->set_tab_equiv(4);
  const IndentCase cases[] = {
    {"    if (x)", true, 8},
    {"    while(x)", true, 4},
    {"do {", true, 4},
    {"do x;", true, 4},
    {"    x = 1;", true, 4},
    {"  f() {", true, 6},
    {"  f() {", false, 2},
    {"\tx", true, 4},
    {"\t  x", true, 6},
    {"{ { }", true, 4},
    {"} }", true, 0},
    {"} else {", true, 4},
    {"default: x", true, 4},
  };
  for (const IndentCase& c : cases) {
    // Each case starts from an empty buffer with the point at the end of the line, which is where
    // get_indent reads from.
    w->clear_buffer();
    ed->load(std::string(c.line) + "|");
    EXPECT_EQ(w->get_indent(c.smart), c.column) << c.line;
  }
}

TEST_F(Commands, IndentationTellsWhetherToUseTabs) {
  KovMode tabs;
  tabs.indent_with_tabs = 1;
  w->mode = &tabs;
  bool use = false;
  ed->load("\tx\n    y\nz|");
  // The third argument selects the line to measure. Offset 1 lies in "\tx" (tab-indented), and
  // offset 6 lies in "    y" (blank-indented), so use follows the line.
  EXPECT_EQ(w->get_indent(false, &use, w->text_start + 1), 4);
  EXPECT_TRUE(use);
  EXPECT_EQ(w->get_indent(false, &use, w->text_start + 6), 4);
  EXPECT_FALSE(use);   // the line indents with blanks
  // "z" has no indentation to follow, so the mode's indent_with_tabs decides.
  EXPECT_EQ(w->get_indent(false, &use), 0);
  EXPECT_TRUE(use);    // no indentation: the mode decides
  w->mode = w->mode_in_force;
}

// --- kill commands ---

TEST_F(Commands, KillChainIsOneEntryAndOneUndo) {
  ed->load("|abc\ndef");
  // A Command record closes the load's group, so the single ^_ below undoes only the kills.
  w->undo_write_block(UNDO_COMMAND, 0, nullptr, 0, nullptr);   // the load is a group of its own
  ed->keys("$Ek");   // an entry below the chain
  int64_t below = KovBuffer::cur_killed_blk;
  ed->keys("^K");
  // The second kill reports the chain's total (3 + 1), not its own single newline.
  EXPECT_EQ(msg(), "3 chars removed");
  ed->keys("^K");
  EXPECT_EQ(msg(), "4 chars removed");
  EXPECT_EQ(ed->marked(), "|def");
  // Stepping one entry down reaches the copy made before the chain, which shows that both kills
  // were joined into one entry.
  EXPECT_EQ(w->up_kill_stack(1), 1);
  EXPECT_EQ(KovBuffer::cur_killed_blk, below);   // the joined entry lies on the one before it
  ed->keys("^_");
  EXPECT_EQ(ed->marked(), "|abc\ndef");
}

TEST_F(Commands, KillAtALineEndTakesTheNewlineAlone) {
  ed->load("abc|\ndef\n");
  // With the point at a line end, ^K removes only the newline. The next ^K starts a fresh kill of
  // "def".
  ed->keys("^K");
  EXPECT_EQ(msg(), "1 char removed");
  ed->keys("^K");   // not a chain: an ordinary kill
  EXPECT_EQ(msg(), "3 chars removed");
  EXPECT_EQ(ed->marked(), "abc|\n");
}

TEST_F(Commands, KillWithACountTakesWholeLines) {
  ed->load("a\nb|c\nd\ne");
  // With a count, the kill starts at the line start, so it takes "bc\nd\n" (5 characters),
  // including the "b" before the point.
  ed->keys("$E2^K");
  EXPECT_EQ(msg(), "5 chars removed");
  EXPECT_EQ(ed->marked(), "a\n|e");
}

TEST_F(Commands, EmacsKillLineSecondPressTakesTheWholeLine) {
  ed->load("x\nab|c\ny");
  EXPECT_TRUE(w->emacs_kill_line(1, key_arg(0)));
  EXPECT_EQ(msg(), "1 char removed");
  // kill_append is set by hand in place of the dispatcher. With it, the second press takes the
  // rest of the line and reports the whole line's 4 characters as one entry.
  w->kill_append = true;   // the dispatcher keeps it between two presses
  EXPECT_TRUE(w->emacs_kill_line(1, key_arg(0)));
  EXPECT_EQ(msg(), "4 chars removed");
  EXPECT_EQ(ed->marked(), "x\n|y");
  ed->keys("^Y");   // the whole line came off as one entry
  EXPECT_EQ(ed->marked(), "x\nabc\n|y");
}

TEST_F(Commands, EmacsKillLineAfterKillingNothingPutsNothingBack) {
  ed->load("x\nab\n|");
  // Even a failed first press leaves kill_append set. The second call, at text_end, fails and
  // clears it, and nothing is removed.
  EXPECT_FALSE(w->emacs_kill_line(1, key_arg(0)));
  EXPECT_TRUE(w->kill_append);
  EXPECT_FALSE(w->emacs_kill_line(1, key_arg(0)));   // at the text end: the chain ends
  EXPECT_FALSE(w->kill_append);
  EXPECT_EQ(ed->marked(), "x\nab\n|");
}

TEST_F(Commands, YankPreviousAfterAYankWalksDownThenStartsAgain) {
  ed->load("|a\nb\nc");
  // Each ^K leaves its line's newline, so "\n\n" remains and the yank goes after it.
  ed->keys("^K^N^K^N^K");   // kills a, b, c: c on top
  ed->keys("^Y");
  EXPECT_EQ(ed->marked(), "\n\nc|");
  ed->keys("$^Y");
  EXPECT_EQ(ed->marked(), "\n\nb|");
  ed->keys("$^Y");
  EXPECT_EQ(ed->marked(), "\n\na|");
  while (w->yank_chain_len > 0) ed->keys("$^Y");   // past whatever earlier tests left
  EXPECT_EQ(ed->marked(), "\n\n|");
  ed->keys("$^Y");   // from the top again
  EXPECT_EQ(ed->marked(), "\n\nc|");
}

TEST_F(Commands, DiffPaneYanksNoLines) {
  ed->load("|a\nb");
  // A count of 2 on the first line takes "a\nb" as a single entry. In a diff pane, ^Y refuses to
  // insert it because it spans lines.
  ed->keys("$E2^K");   // "a\nb" as one item
  w->diff_pane = 1;
  ed->keys("^Y");
  EXPECT_EQ(ed->marked(), "|");
  w->diff_pane = 0;
}

TEST_F(Commands, KillsRefuseInReadOnlyBuffersCopiesDoNot) {
  ed->load("|abc");
  w->read_only = 1;
  // Every key here would remove or insert text, so in a read-only buffer the text and point are
  // unchanged.
  ed->keys("^K^W^Y^R^X^K");
  EXPECT_EQ(ed->marked(), "|abc");
  // A copy does not change the text, so it still runs, and undo has nothing of it to reverse.
  ed->keys("$Ek");
  EXPECT_EQ(msg(), "3 chars copied");
  ed->keys("^_");
  EXPECT_EQ(ed->marked(), "|abc");
  w->read_only = 0;
}

TEST_F(Commands, CopyMessagesAndTheClipboardArgument) {
  ed->load("ab|c\n");
  // The copy runs from the point to the line end: one character, "c".
  ed->keys("$Ek");
  EXPECT_EQ(msg(), "1 char copied");
  ed->keys("^E");
  EXPECT_FALSE(w->copy_line(1, key_arg(0)));
  EXPECT_EQ(msg(), "0 char copied");
  w->set_point(w->text_start);
  KovBuffer::clipboard_text.clear();
  char arg[] = "clipboard";
  // The "clipboard" argument sends the line to clipboard_text. Without it, as in the point-mark
  // copy below, clipboard_text keeps "abc".
  EXPECT_TRUE(w->copy_line(1, arg));
  EXPECT_EQ(KovBuffer::clipboard_text, "abc");
  w->mark[0] = w->text_start + 2;
  EXPECT_TRUE(w->copy_point_mark(1, key_arg(0)));
  EXPECT_EQ(msg(), "2 chars copied");
  EXPECT_EQ(KovBuffer::clipboard_text, "abc");   // without the argument, not to the clipboard
  w->mark[0] = w->point;
  EXPECT_FALSE(w->copy_point_mark(1, arg));
  // Even when the copy fails on an empty region, the flag the argument set is already reset.
  EXPECT_EQ(w->kill_to_clipboard, 0);   // the one-shot flag does not wait for the next kill
}

TEST_F(Commands, DeleteBeglineAndItsCallback) {
  // It is static because the callback is a captureless lambda and cannot hold a reference.
  static int removed = 0;
  w->changed_cb = [](KovBuffer*, int, int n, int) { removed = n; };
  ed->load("xy\nab|c");
  EXPECT_TRUE(w->delete_begline(1, key_arg(28)));
  // The count comes back negative for a removal: two characters, "ab".
  EXPECT_EQ(removed, -2);
  EXPECT_EQ(ed->marked(), "xy\n|c");
  // At the line start there is nothing to remove, so the call fails.
  EXPECT_FALSE(w->delete_begline(1, key_arg(28)));
  w->changed_cb = nullptr;
}

TEST_F(Commands, WipeWithoutARegionFailsQuietly) {
  ed->load("ab|c");
  w->mark[0] = w->point;
  w->last_message.clear();
  // An empty region fails without writing a message, so the cleared message stays empty.
  EXPECT_FALSE(w->wipe_point_mark(1, key_arg(23)));
  EXPECT_EQ(msg(), "");
  w->mark[0] = w->text_start;
  EXPECT_TRUE(w->wipe_point_mark(1, key_arg(23)));
  EXPECT_EQ(msg(), "2 chars removed");
}

TEST_F(Commands, PopKillStackAndCopyTop) {
  ed->load("|one two");
  // Mark at 0, forward one word, wipe the region: "one " goes onto the kill stack.
  ed->keys("^@$Ef^W");   // kills "one "
  EXPECT_TRUE(w->copy_top_kill_stack(1, key_arg(0)));
  EXPECT_EQ(KovBuffer::clipboard_text, "one ");
  EXPECT_TRUE(w->pop_kill_stack(1, key_arg(0)));
  // A count far beyond the stack's depth is refused.
  EXPECT_FALSE(w->pop_kill_stack(1000000, key_arg(0)));
}

TEST_F(Commands, ClearBufferDropsTheNameAndUndoBringsItBack) {
  static const char* told = "unset";
  w->filename_cb = [](KovBuffer*, const char* s) { told = s; };
  ed->load("ab|c");
  // set_file_name is called after load, so the clear below has a name to drop and record.
  w->set_file_name("/tmp/orvn-clear-test.txt");
  ed->keys("^X^K");
  EXPECT_EQ(ed->marked(), "|");
  EXPECT_EQ(w->file_name, nullptr);
  // Clearing the buffer tells the callback null as the new name, and undo brings back both the
  // text and the name.
  EXPECT_EQ(told, nullptr);
  ed->keys("^_");
  EXPECT_EQ(ed->marked(), "ab|c");
  ASSERT_NE(w->file_name, nullptr);
  EXPECT_STREQ(w->file_name, "/tmp/orvn-clear-test.txt");
  w->filename_cb = nullptr;
}

TEST_F(Commands, ClearingAnEmptyBufferWritesNoNames) {
  w->set_file_name("/tmp/orvn-empty.txt");
  int64_t before = w->undo_end;
  ed->keys("^X^K");
  // With no text and no name change worth writing, the log grows by exactly one Command record.
  EXPECT_EQ(w->undo_end - before, UNDO_HEADER + UNDO_LINK);   // the Command record alone
  EXPECT_STREQ(w->file_name, "/tmp/orvn-empty.txt");
}

TEST_F(Commands, CopyWithoutSelection) {
  ed->load("abc|");
  EXPECT_FALSE(w->copy(1, key_arg(0)));
  EXPECT_EQ(msg(), "No selection.");
}

TEST_F(Commands, CopyBufferAnswersFalse) {
  ed->load("ab\ncd|");
  ed->keys("$^C");
  // The whole text is copied, and its line break is kept.
  EXPECT_EQ(msg(), "Buffer copied to the clipboard");
  EXPECT_EQ(KovBuffer::clipboard_text, "ab\ncd");
}

// --- undo ---

TEST_F(Commands, UndoPastTheBottomReportsAndRestores) {
  // Three typed characters give three undo steps. Undoing 5 stops at the bottom with a message and
  // an empty buffer, and a further undo fails.
  ed->keys("abc");
  EXPECT_EQ(ed->marked(), "abc|");
  ed->keys("$E5^_");
  EXPECT_EQ(msg(), "Bottom of Undo Stack");
  EXPECT_EQ(ed->marked(), "|");
  EXPECT_FALSE(w->undo(1, key_arg(31)));
  // Two redos bring back "ab". Nine overshoot, so the top is reported after all three are redone.
  ed->keys("$E2^=");
  EXPECT_EQ(ed->marked(), "ab|");
  ed->keys("$E9^=");
  EXPECT_EQ(msg(), "Top of Undo Stack");
  EXPECT_EQ(ed->marked(), "ab|c");   // at the last insertion redone
}

TEST_F(Commands, UndoRefusesInReadOnlyBuffers) {
  ed->keys("ab");
  w->read_only = 1;
  // Both directions fail and the text stays as typed.
  EXPECT_FALSE(w->undo(1, key_arg(31)));
  EXPECT_FALSE(w->redo(1, key_arg(31)));
  EXPECT_EQ(ed->marked(), "ab|");
  w->read_only = 0;
}

TEST_F(Commands, UndoOfAFileSwapRereadsItsWritability) {
  char path[] = "/tmp/orvn-ro-XXXXXX";
  // mkstemp fills the X's with a unique name. The file is made read-only so the writability reread
  // on undo can be observed.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  chmod(path, 0444);
  static int told = -1;
  w->modified_cb = [](KovBuffer*, int m) { told = m; };
  // The log of a buffer whose file was swapped: walking back it meets a
  // name, the text, and the name before that (the read-only file).
  const char other[] = "/tmp/orvn-other-name";
  // The hand-written log, in order, is a Command record, the read-only name, the loaded text, and
  // then another name record with a different second argument.
  w->undo_write_block(UNDO_COMMAND, 0, nullptr, 0, nullptr);
  w->undo_write_block(UNDO_FILENAME, 0, reinterpret_cast<unsigned char*>(path),
                      static_cast<int>(strlen(path)), nullptr);
  ed->load("x|");
  w->undo_write_block(UNDO_FILENAME, 1, reinterpret_cast<const unsigned char*>(other),
                      static_cast<int>(strlen(other)), nullptr);
  w->set_file_name("/tmp/orvn-now");
  // One undo removes the text and restores the earlier name; read_only is taken from that file's
  // permissions, and modified_cb is told the new modified state.
  ed->keys("^_");
  EXPECT_EQ(ed->marked(), "|");
  EXPECT_STREQ(w->file_name, path);
  EXPECT_EQ(w->read_only, geteuid() == 0 ? 0 : 1);   // root may write anything
  EXPECT_EQ(told, w->modified);
  unlink(path);
  w->read_only = 0;
  w->modified_cb = nullptr;
}

TEST_F(Commands, DiffUndoNeedsADiffWindow) {
  // Outside a diff window, both diff undo and diff redo fail, and the first leaves a message.
  EXPECT_FALSE(w->diff_undo(1, key_arg(0)));
  EXPECT_EQ(msg(), "Not in a diff window");
  EXPECT_FALSE(w->diff_redo(1, key_arg(0)));
}

// --- the X selection through the server ---

// Runs a Python/Tk client on the same display; its output is read while the
// event loop keeps serving our side of the selection.
class XClient {
 public:
  explicit XClient(const std::string& script) {
    // The script is wrapped in single quotes for the shell, so it must contain none; the scripts
    // below use only double quotes.
    std::string cmd = "/usr/bin/python3 -c '" + script + "' 2>/dev/null";
    f_ = popen(cmd.c_str(), "r");
    // Non-blocking reads let wait_for drain what is there and return to the event loop, which must
    // keep running to serve this process's side of the selection.
    if (f_) fcntl(fileno(f_), F_SETFL, O_NONBLOCK);
  }
  ~XClient() {
    if (f_) pclose(f_);
  }
  // Waits, running the event loop, until the output holds `until`.
  bool wait_for(const std::string& until, double seconds) {
    // The time limit counts 0.02 s steps of Fl::wait, not wall-clock time. Output is appended to
    // out, and the search runs over everything read so far.
    if (!f_) return false;
    for (double t = 0; t < seconds; t += 0.02) {
      Fl::wait(0.02);
      char buf[256];
      ssize_t k;
      while ((k = read(fileno(f_), buf, sizeof buf)) > 0) out.append(buf, k);
      if (out.find(until) != std::string::npos) return true;
    }
    return false;
  }
  std::string out;

 private:
  FILE* f_ = nullptr;
};

// This is true when the interpreter exits 0 after importing tkinter.
bool have_tk() { return system("/usr/bin/python3 -c 'import tkinter' >/dev/null 2>&1") == 0; }

class XSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    if (!have_tk()) GTEST_SKIP() << "needs python3 with tkinter as a second X client";
    win.reset(new Fl_Window(300, 200));
    // The widget is made while the new window's group is open, so the window takes it as a child
    // and deletes it along with itself.
    w = new KovWidget(0, 0, 300, 200);
    win->end();
    win->show();
    // The pause lets the window be mapped before any selection is owned.
    Fl::wait(0.1);
  }
  std::unique_ptr<Fl_Window> win;
  KovWidget* w = nullptr;
};

// Other test programs may share the display and take the selection in
// between; a mismatch is tried again a few times before it counts.
constexpr int ATTEMPTS = 5;

std::string read_selection(const char* which) {
  XClient reader(std::string("import tkinter as tk, sys\n"
                             "r = tk.Tk(); r.withdraw()\n"
                             "sys.stdout.write(\"[\" + r.selection_get(selection=\"") +
                 which + "\") + \"]\")\n");
  // The brackets mark where the answer ends. On timeout, whatever was read is returned behind a
  // prefix, so the mismatch shows in the failure.
  return reader.wait_for("]", 10) ? reader.out : "(no answer) " + reader.out;
}

TEST_F(XSelection, CopyServesTheSelectionToAnotherClient) {
  std::string text = "copied \xe9t\xe9";   // ISO-8859-1 in the text, UTF-8 on the wire
  w->insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), nullptr);
  std::string got;
  // Each attempt re-selects the whole text and copies again, because another client may have taken
  // PRIMARY in between.
  for (int i = 0; i < ATTEMPTS && got != "[copied \xc3\xa9t\xc3\xa9]"; i++) {
    w->sel_start = w->text_start;
    w->sel_end = w->text_end;
    w->sel_active = 1;
    ASSERT_TRUE(w->copy(1, key_arg(0)));
    got = read_selection("PRIMARY");
  }
  EXPECT_EQ(got, "[copied \xc3\xa9t\xc3\xa9]");
}

TEST_F(XSelection, CopyBufferFillsTheClipboard) {
  std::string text = "whole\nbuffer";
  w->insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), nullptr);
  std::string got;
  for (int i = 0; i < ATTEMPTS && got != "[whole\nbuffer]"; i++) {
    // copy_buffer returns false even when it fills CLIPBOARD.
    EXPECT_FALSE(w->copy_buffer(1, key_arg(0)));
    got = read_selection("CLIPBOARD");
  }
  EXPECT_EQ(got, "[whole\nbuffer]");
}

TEST_F(XSelection, PasteAsksTheOwnerAndInsertsWhenItArrives) {
  std::string got;
  for (int i = 0; i < ATTEMPTS && got != "from tk \xa4"; i++) {
    w->clear_buffer();
    // The Tk client owns PRIMARY, serves slices of its string for each offset and length asked,
    // prints "ready" once it owns the selection, and quits after 2000 ms.
    XClient owner(
        "import tkinter as tk, sys\n"
        "r = tk.Tk(); r.withdraw()\n"
        "r.selection_handle(lambda off, n: \"from tk \\u20ac\"[int(off):int(off) + int(n)], selection=\"PRIMARY\")\n"
        "r.selection_own(selection=\"PRIMARY\")\n"
        "sys.stdout.write(\"ready\"); sys.stdout.flush()\n"
        "r.after(2000, r.destroy); r.mainloop()\n");
    ASSERT_TRUE(owner.wait_for("ready", 10)) << owner.out;
    EXPECT_TRUE(w->paste(1, key_arg(0)));
    // The paste is answered through the event loop, so the text arrives after paste returns; this
    // polls up to 100 times for it.
    for (int k = 0; k < 100 && w->length() == 0; k++) Fl::wait(0.02);
    // The test expects the non-ASCII character from the owner as the single byte \xa4 in the
    // buffer.
    got.assign(reinterpret_cast<char*>(w->text_start), w->length());
  }
  EXPECT_EQ(got, "from tk \xa4");
}

}  // namespace

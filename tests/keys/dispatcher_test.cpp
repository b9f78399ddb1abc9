// The dispatcher's states and bookkeeping, seen through the widget's fields.
#include <cstring>

#include "editor_fixture.h"
#include "modes/kov_mode.h"

namespace {

class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    ed = new Editor;
  }
  void TearDown() override {
    delete ed;
    KovWidget::checkpoint_interval = 0;
  }
  // A mode whose keymap is the Fundamental one with a few more bindings.
  void bind(const char* text) {
    mode.keymap = KovWidget::override_keymap(text, KovWidget::duplicate_keymap(KovWidget::default_trans_table));
    ed->w->mode = &mode;
  }
  ~Dispatcher() override { KovWidget::delete_keymap(mode.keymap); }
  Editor* ed = nullptr;
  KovMode mode;
};

TEST_F(Dispatcher, EscDigitsAccumulateTheArgument) {
  ed->keys("$E2");
  EXPECT_EQ(ed->w->pending_state, 26);
  EXPECT_EQ(ed->w->numarg, 2);
  ed->keys("5");
  EXPECT_EQ(ed->w->numarg, 25);
  EXPECT_EQ(ed->w->last_message, "Esc-25");
  ed->keys("x");
  EXPECT_EQ(ed->w->pending_state, 0);
  EXPECT_EQ(ed->w->numarg, 1);
  EXPECT_EQ(ed->marked(), std::string(25, 'x') + "|");
}

// The number typed before an octal code counts its characters; the key
// after them has no number of its own (a bare ^G goes nowhere).
TEST_F(Dispatcher, AnOctalCodeUsesTheNumberTypedBeforeIt) {
  ed->load("ab\n|cd");
  ed->keys("$E3^Q101^G");
  EXPECT_EQ(ed->marked(), "ab\nAAA|cd");
  EXPECT_FALSE(ed->w->number_typed);
}

TEST_F(Dispatcher, TheArgumentSaturatesInsteadOfOverflowing) {
  ed->keys("$E99999999999999");
  EXPECT_EQ(ed->w->numarg, 1000000000);
  ed->w->pending_state = 0;
  ed->w->numarg = 1;
  for (int i = 0; i < 20; i++) ed->keys("^U");
  EXPECT_EQ(ed->w->numarg, 1000000000);
}

TEST_F(Dispatcher, PrefixKeysEchoTheirName) {
  ed->keys("^X");
  EXPECT_EQ(ed->w->pending_state, 27);
  EXPECT_EQ(ed->w->last_message, "^X");
  ed->keys("a");
  EXPECT_EQ(ed->w->pending_state, 0);
  EXPECT_EQ(ed->w->last_message, "Invalid Command");
  ed->keys("$E");
  EXPECT_EQ(ed->w->last_message, "Esc-");
}

TEST_F(Dispatcher, ASecondPrefixShowsOnlyItsOwnName) {
  bind("^X^Ra insert-string(deep)\n");
  ed->keys("^X^R");
  EXPECT_EQ(ed->w->last_message, "^R");
  ed->keys("a");
  EXPECT_EQ(ed->marked(), "deep|");
}

TEST_F(Dispatcher, UnboundKeysBehindCtrlSRunDefaultSearch) {
  // The key itself is searched at once, before the prompt would open (a
  // bare widget has none).
  ed->load("|a x x");
  ed->keys("^Sx");
  EXPECT_EQ(ed->marked(), "a x| x");
}

TEST_F(Dispatcher, BoundStringsAreInsertedOnceAndRepeated) {
  bind("^A insert-string(hi)\n");
  ed->keys("^U^A");
  EXPECT_EQ(ed->marked(), "hi|");
  ed->keys("^C");
  EXPECT_EQ(ed->marked(), "hihi|");
}

TEST_F(Dispatcher, DocumentationOnlyBindingsDoNothing) {
  bind("^A insert-emoji\n");
  ed->load("a|b");
  ed->keys("^A");
  EXPECT_EQ(ed->marked(), "a|b");
}

TEST_F(Dispatcher, KillAppendEndsWithAnyOtherCommandMultiplierIncluded) {
  ed->w->kill_append = true;
  ed->keys("^U");
  EXPECT_FALSE(ed->w->kill_append);
}

TEST_F(Dispatcher, SelectionIsDroppedUnlessKept) {
  ed->load("abc|");
  ed->w->sel_start = ed->w->text_start;
  ed->w->sel_end = ed->w->text_start + 1;
  ed->w->sel_active = 1;
  ed->w->keep_selection = true;
  ed->keys("^]");
  EXPECT_TRUE(ed->w->sel_active);
  EXPECT_FALSE(ed->w->keep_selection);
  ed->keys("^]");
  EXPECT_FALSE(ed->w->sel_active);
}

TEST_F(Dispatcher, MouseCancelsAPendingSequence) {
  ed->keys("^X");
  ed->w->cancel_key_state();
  EXPECT_EQ(ed->w->pending_state, 0);
  ed->keys("^F");  // forward-char in the main map, not load-file behind ^X
  EXPECT_EQ(ed->w->last_message, "End of Buffer");
}

// A prefix key is not a command of its own: the command behind it sees the
// state its key found, as if it had one key.
TEST_F(Dispatcher, AKillBehindAPrefixChainsOnItsSecondPress) {
  bind("^X^K kill-end-of-line\n");
  ed->load("ab|cd\nef\n");
  ed->keys("^X^K^X^K");
  EXPECT_EQ(ed->marked(), "ab|ef\n");
  ed->keys("^Y");
  EXPECT_EQ(ed->marked(), "abcd\n|ef\n");  // one kill-stack entry
}

TEST_F(Dispatcher, ACopyBehindAPrefixSeesTheSelection) {
  bind("^X^W copy\n");
  ed->load("abc|");
  ed->w->sel_start = ed->w->text_start;
  ed->w->sel_end = ed->w->text_start + 2;
  ed->w->sel_active = 1;
  ed->keys("^X^W");
  EXPECT_NE(ed->w->last_message, "No selection.");
  EXPECT_EQ(ed->w->last_cmd, static_cast<KovCmd>(&KovWidget::copy));
  EXPECT_FALSE(ed->w->sel_active);  // dropped after the copy, as after any command
}

TEST_F(Dispatcher, ASearchHighlightOutlivesAPrefixKey) {
  ed->load("|abc abc");
  ed->w->set_highlight(ed->w->text_start, ed->w->text_start + 3);
  ed->keys("^F");  // stands for the search that set it
  ed->keys("^F");  // the command after the search: the highlight stays
  EXPECT_NE(ed->w->highlight_start, nullptr);
  ed->keys("^X");
  EXPECT_NE(ed->w->highlight_start, nullptr);
  ed->keys("^G");
  EXPECT_EQ(ed->w->highlight_start, nullptr);
}

class Recording : public Dispatcher {
 protected:
  void TearDown() override {
    if (ed) ed->w->stop_macro_recording("");
    Dispatcher::TearDown();
  }
  void SetUp() override {
    Dispatcher::SetUp();
    if (!ed) return;
    ed->w->stop_macro_recording("");  // frees what an earlier test left
    ed->w->recording_macro = true;
  }
};

TEST_F(Recording, SucceedingCommandsAreAppended) {
  ed->keys("$E3ab");
  ASSERT_EQ(KovWidget::macro_length, 2);
  EXPECT_EQ(KovWidget::macro_buffer[0].cmd, &KovWidget::self_insert);
  EXPECT_EQ(KovWidget::macro_buffer[0].count, 3);
  EXPECT_EQ(arg_key(KovWidget::macro_buffer[0].arg), 'a');
  EXPECT_EQ(KovWidget::macro_buffer[1].count, 1);
}

TEST_F(Recording, AFailingCommandStopsAndEmptiesTheMacro) {
  ed->keys("ab^]");
  EXPECT_FALSE(ed->w->recording_macro);
  EXPECT_EQ(KovWidget::macro_length, 0);
  EXPECT_EQ(ed->w->last_message, "Error during macro collection");
}

TEST_F(Recording, CommandsThatAnswerFalseOnSuccessDoNotStopIt) {
  ed->keys("a$E^R$E~b");
  EXPECT_TRUE(ed->w->recording_macro);
  // The typed letters, and between them the mode the toggle changed.
  ASSERT_EQ(KovWidget::macro_length, 3);
  EXPECT_EQ(KovWidget::macro_buffer[0].cmd, &KovWidget::self_insert);
  EXPECT_EQ(KovWidget::macro_buffer[1].cmd, &KovWidget::replay_key_state);
  EXPECT_EQ(KovWidget::macro_buffer[2].cmd, &KovWidget::self_insert);
}

TEST_F(Recording, StringArgumentsAreCopiedIntoTheMacro) {
  bind("^A insert-string(hi)\n");
  ed->keys("^A");
  ASSERT_EQ(KovWidget::macro_length, 1);
  EXPECT_STREQ(static_cast<char*>(KovWidget::macro_buffer[0].arg), "hi");
  EXPECT_NE(KovWidget::macro_buffer[0].arg, ed->w->repeat_step.arg);
}

TEST_F(Recording, The255thStepStopsRecording) {
  for (int i = 0; i < 254; i++) ed->keys("a");
  EXPECT_TRUE(ed->w->recording_macro);
  EXPECT_EQ(KovWidget::macro_length, 254);
  ed->keys("a");
  EXPECT_FALSE(ed->w->recording_macro);
  EXPECT_EQ(KovWidget::macro_length, 0);
  EXPECT_EQ(ed->w->last_message, "Too much commands in macro");
}

TEST_F(Dispatcher, AutoSaveComesRoundPastFifteenChanges) {
  KovWidget::checkpoint_interval = 16;
  // Every 15 changes the language re-check runs; it must not restart the
  // auto-save period.
  for (int i = 0; i < 15; i++) ed->keys("a");
  EXPECT_EQ(ed->w->after_changes() & 1, 0);
  ed->keys("a");
  EXPECT_EQ(ed->w->after_changes() & 1, 1);
}

TEST_F(Dispatcher, NoAutoSaveWithoutAPeriod) {
  for (int i = 0; i < 40; i++) ed->keys("a");
  EXPECT_EQ(ed->w->after_changes() & 1, 0);
}

}  // namespace

namespace {

// yank-previous inserts without logging; the dispatcher enters the final text
// in the undo log, so undo takes it away again.
class PendingYank : public Dispatcher {
 protected:
  void yank_previous_of(const char* text) {
    ed->w->write_killed_block(reinterpret_cast<const unsigned char*>(text), static_cast<int>(strlen(text)),
                              nullptr);
    ASSERT_TRUE(ed->w->yank_previous_());
  }
  void undo_all() {
    bool changed = false;
    while (ed->w->undo_block(changed)) {
    }
  }
};

TEST_F(PendingYank, IsLoggedBeforeTheNextCommand) {
  ASSERT_NE(ed->w->undo_fp, nullptr);
  ed->load("ab|");
  yank_previous_of("XYZ");
  ed->keys("c");
  EXPECT_EQ(ed->marked(), "abXYZc|");
  EXPECT_EQ(ed->w->last_yanked_len, 0);
  undo_all();
  EXPECT_EQ(ed->marked().find("XYZ"), std::string::npos) << ed->marked();
}

TEST_F(PendingYank, IsLoggedBeforeAClickMovesThePoint) {
  ASSERT_NE(ed->w->undo_fp, nullptr);
  ed->load("ab|");
  yank_previous_of("XYZ");
  ed->w->cancel_key_state();
  ed->w->set_point(ed->w->text_start);
  ed->keys("c");
  EXPECT_EQ(ed->marked(), "c|abXYZ");
  undo_all();
  EXPECT_EQ(ed->marked().find("XYZ"), std::string::npos) << ed->marked();
}

}  // namespace

namespace {

TEST_F(Dispatcher, EachKindOfWidgetHasItsBuiltInMap) {
  ed->keys("^-");
  EXPECT_EQ(ed->w->last_message, "Bottom of Undo Stack");  // undo in the main map
  // The panes of a diff window take the mode "Diff", which starts from the diff map.
  KovMode diff_mode;
  diff_mode.keymap = KovWidget::diff_trans_table;
  KovMode* own_mode = ed->w->mode;
  ed->w->mode = &diff_mode;
  ed->w->diff_pane = 1;
  ed->keys("^-");
  EXPECT_EQ(ed->w->last_message, "Not in a diff window");  // diff-undo, not undo
  ed->w->mode = own_mode;
  Fl_Window win(200, 30);
  KovWidget mono(0, 0, 200, 30, true);
  win.end();
  static int handed = -1;
  mono.keystroke_cb = [](KovWidget*, int key) { handed = key; };
  mono.key_to_command(13);
  EXPECT_EQ(handed, 13);  // Return goes to the prompt, it inserts nothing
  mono.key_to_command('x');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mono.text_start), mono.length()), "x");
  win.remove(mono);
}

}  // namespace

namespace {

TEST_F(Dispatcher, ATypedArgumentCarriesOverAPrefixKey) {
  bind("^X^A insert-numarg\n");
  ed->keys("$E3^X");
  EXPECT_EQ(ed->w->numarg, 3);
  EXPECT_TRUE(ed->w->number_typed);
  ed->keys("^A");
  EXPECT_EQ(ed->w->numarg, 1);
  EXPECT_FALSE(ed->w->number_typed);
}

}  // namespace

namespace {

TEST_F(Dispatcher, InsertStringNeverReadsPastItsText) {
  char text[] = "ab";
  EXPECT_TRUE(ed->w->insert_string(100, text));
  EXPECT_EQ(ed->marked(), "ab|");
  EXPECT_FALSE(ed->w->insert_string(3, key_arg('x')));  // no string: nothing inserted
  EXPECT_EQ(ed->marked(), "ab|");
}

}  // namespace

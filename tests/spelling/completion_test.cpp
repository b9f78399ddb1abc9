// expand-alias: candidates from the alias table, the buffer, the personal
// and the main dictionary, cycling, acceptance and undo.
#include "spell_fixture.h"

namespace {

class Completion : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    strcpy(mode.name, "C");
    mode.keymap = KovWidget::override_keymap("^I expand-alias\n",
                                             KovWidget::duplicate_keymap(KovWidget::default_trans_table));
    ed = new Editor;
    ed->w->mode = ed->w->mode_in_force = &mode;
  }
  void TearDown() override {
    delete ed;
    KovWidget::delete_keymap(mode.keymap);
    mode.keymap = nullptr;
  }
  void dictionaries() {
    std::string dir = fresh_dir();
    write_text(dir + "/main", "formal\nformat\nfortune\n");
    write_gzip(dir + "/main-fq.gz", "2\tfortune\n");
    write_text(dir + "/perso", "forge\n");
    mode.main_dictionary = owned(dir + "/main");
    mode.user_dictionary = owned(dir + "/perso");
  }
  Editor* ed = nullptr;
  KovMode mode;
};

TEST_F(Completion, BufferWordsComeNearestFirstAndThePrefixComesBack) {
  ed->load("foobar fozzy fo\nfo|");
  ASSERT_TRUE(ed->keys("^I"));
  EXPECT_EQ(ed->marked(), "foobar fozzy fo\nfozzy|");
  EXPECT_EQ(ed->w->last_message, "=> Current buffer");
  ed->keys("^I");
  EXPECT_EQ(ed->marked(), "foobar fozzy fo\nfoobar|");
  ed->keys("^I");
  EXPECT_EQ(ed->marked(), "foobar fozzy fo\nfo|");
  // Without other sources the next press starts the buffer again.
  ed->keys("^I");
  EXPECT_EQ(ed->marked(), "foobar fozzy fo\nfozzy|");
}

TEST_F(Completion, AnEmptyPrefixOrNoCandidateInsertsTheKey) {
  ed->load("foobar |");
  ed->keys("^I");
  EXPECT_EQ(ed->marked(), "foobar \t|");
  ed->keys("qq^I");
  EXPECT_EQ(ed->marked(), "foobar \tqq\t|");
}

TEST_F(Completion, AcceptedCompletionIsOneUndoGroup) {
  ed->load("foobar\nfo|");
  ed->keys("^Ix");
  EXPECT_EQ(ed->marked(), "foobar\nfoobarx|");
  ASSERT_TRUE(ed->w->undo(1, nullptr));
  EXPECT_EQ(ed->marked(), "foobar\nfoobar|");
  ASSERT_TRUE(ed->w->undo(1, nullptr));
  EXPECT_EQ(ed->w->length(), 9);  // "foobar\nfo"
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ed->w->text_start), 9), "foobar\nfo");
}

TEST_F(Completion, DictionaryWordsComeByUseAndKeepACapital) {
  dictionaries();
  ed->load("for|");
  ed->keys("^I");
  EXPECT_EQ(ed->marked(), "forge|");
  EXPECT_EQ(ed->w->last_message, "=> Personal dictionary");
  ed->keys("^I");  // the personal dictionary is done: the prefix is back
  EXPECT_EQ(ed->marked(), "for|");
  ed->keys("^I");
  EXPECT_EQ(ed->marked(), "fortune|");  // taken twice before
  EXPECT_EQ(ed->w->last_message, "=> Main dictionary");
  ed->keys("^I");
  EXPECT_EQ(ed->marked(), "formal|");
  ed->keys(" ");  // accepted: its use count grows
  EXPECT_EQ(mode.dict_freq[0][0], 1);
  ed->w->clear_buffer();
  ed->load("For|");
  // The personal dictionary keeps case; the main one is searched in lower
  // case and the capital comes back.
  ed->keys("^I");
  EXPECT_EQ(ed->marked(), "Fortune|");
}

TEST_F(Completion, AliasTemplatesPlaceTheCursorAndIndent) {
  mode.alias_text = owned("if\tif (|*) {|+|i}\nwh\twhile\\|x\n");
  ed->load("    if|");
  ed->keys("^I");
  EXPECT_EQ(ed->marked(), "    if (|) {\n        \n    }");
  EXPECT_EQ(ed->w->last_message, "=> Alias table");
  ed->w->clear_buffer();
  ed->load("w|");
  ed->keys("^I");  // alias_prefix: a prefix of the key is enough
  EXPECT_EQ(ed->marked(), "while|x|");
}

TEST_F(Completion, FromAliasTableNeedsTheWholeKeyAndAppendsTheKey) {
  mode.alias_text = owned("if\tif (|*)\n");
  KovMap* km = mode.keymap;
  mode.keymap = KovWidget::override_keymap("^I expand-alias(from_alias_table)\n", km);
  ed->load("i|");
  ed->keys("^I");
  EXPECT_EQ(ed->marked(), "i\t|");
  ed->w->clear_buffer();
  ed->load("if|");
  ed->keys("^I");
  EXPECT_EQ(ed->marked(), "if (|)\t");
}

TEST_F(Completion, PatternKeysReplaceTheirMatchBeforeTheCursor) {
  mode.alias_text = owned("x[0-9]*\tX&\n^d\\([a-z]*\\)\tdef \\1(|*):\n");
  ed->load("ax12|");
  ed->keys("^I");
  EXPECT_EQ(ed->marked(), "aXx12|");
  ed->keys("^I");  // no other key matches: the typed text comes back
  EXPECT_EQ(ed->marked(), "ax12|");
  ed->w->close_completion(false);
  ed->w->clear_buffer();
  ed->load("dfoo|");
  ed->keys("^I");
  EXPECT_EQ(ed->marked(), "def foo(|):");
  ed->w->close_completion(false);
  ed->w->clear_buffer();
  ed->load("a dfoo|");  // '^': only at a line start
  ed->keys("^I");
  EXPECT_EQ(ed->marked(), "a dfoo\t|");
}

TEST_F(Completion, ARecordedCompletionReplaysAsItsEdit) {
  ed->load("foobar\n|");
  KovWidget* w = ed->w;
  KovWidget::clear_macro();
  w->recording_macro = true;
  ed->keys("fo^I.");
  w->recording_macro = false;
  EXPECT_EQ(ed->marked(), "foobar\nfoobar.|");
  // Replayed step by step in the same buffer: a second completed word.
  int steps = KovWidget::macro_length;
  for (int i = 0; i < steps; i++) {
    const CommandStep& st = KovWidget::macro_buffer[i];
    (w->*st.cmd)(st.count, st.arg);
  }
  EXPECT_EQ(ed->marked(), "foobar\nfoobar.foobar.|");
  KovWidget::clear_macro();
}

}  // namespace

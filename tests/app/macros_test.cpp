// The keyboard macro in a real editing window: recording and compaction,
// replay as one undo group, saving and loading, and user commands.
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include <fstream>
#include <sstream>
#include <string>

#include "../keys/editor_fixture.h"
#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "modes/config_parser.h"
#include "modes/kov_mode.h"

namespace {

// The private HOME and the display come from the environment the file
// command tests of this program register.
std::string home() { return getenv("HOME"); }

std::string text_of(KovWidget* w) {
  return std::string(reinterpret_cast<const char*>(w->text_start), w->length());
}

class MacroTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e = new KovEdit(60, 10, -1, -1, -1, nullptr);
    v = e->view;
  }
  void TearDown() override { e->close(2, false); Fl::wait(0.01); }
  void keys(const char* spec) {
    for (const char* p = spec; *p;) {
      int code = KovWidget::next_key(p);
      ASSERT_GE(code, 0) << spec;
      v->key_to_command(code);
    }
  }
  // A file name in HOME that nothing holds yet: saving over an existing file
  // asks whether to overwrite it, and no one here would answer (a second run
  // of the same test in one process finds the file of the first).
  std::string unused_path(const char* name) {
    std::string path = home() + "/" + name;
    remove(path.c_str());
    return path;
  }
  KovEdit* e = nullptr;
  KovWidget* v = nullptr;
};

TEST_F(MacroTest, RecordingCompactsRunsOfOneCommand) {
  v->start_macro_learn(1, nullptr);
  EXPECT_EQ(v->last_message, "Start Macro Collection");
  keys("abc^B^B^B");
  v->stop_macro_learn(1, nullptr);
  EXPECT_EQ(v->last_message, "Stop Macro Collection");
  ASSERT_EQ(KovWidget::macro_length, 2);
  EXPECT_EQ(KovWidget::macro_buffer[0].cmd, static_cast<KovCmd>(&KovWidget::insert_string));
  EXPECT_EQ(KovWidget::macro_buffer[0].count, 3);
  EXPECT_STREQ(static_cast<const char*>(KovWidget::macro_buffer[0].arg), "abc");
  EXPECT_EQ(KovWidget::macro_buffer[1].count, 3);
  EXPECT_EQ(text_of(v), "abc");
  EXPECT_EQ(v->point - v->text_start, 0);
  // Replayed twice, as two undo groups.
  ASSERT_TRUE(v->exec_macro(2, nullptr));
  EXPECT_EQ(text_of(v), "abcabcabc");
  bool fc;
  ASSERT_TRUE(v->undo_block(fc));
  EXPECT_EQ(text_of(v), "abcabc");
}

// An undo inside the macro takes back one typed key's group, and the keys
// before it are kept apart for that; the replay itself stays one undo group
// for each repetition, also in the log's Step records an undo after it walks over.
TEST_F(MacroTest, ReplayThatUndoesIsStillOneGroup) {
  keys("q");
  v->start_macro_learn(1, nullptr);
  keys("ab^_c");
  v->stop_macro_learn(1, nullptr);
  ASSERT_EQ(KovWidget::macro_length, 4);   // a, b, undo, c: not "ab" in one step
  EXPECT_EQ(text_of(v), "qac");
  ASSERT_TRUE(v->exec_macro(2, nullptr));
  EXPECT_EQ(text_of(v), "qacacac");
  bool fc;
  ASSERT_TRUE(v->undo_block(fc));
  EXPECT_EQ(text_of(v), "qacac");
  ASSERT_TRUE(v->undo_block(fc));
  EXPECT_EQ(text_of(v), "qac");
  ASSERT_TRUE(v->redo_block(fc));
  EXPECT_EQ(text_of(v), "qacac");
  ASSERT_TRUE(v->redo_block(fc));
  EXPECT_EQ(text_of(v), "qacacac");
}

TEST_F(MacroTest, DeletionsReplayWithoutFillingTheKillStack) {
  v->insert_string(reinterpret_cast<const unsigned char*>("123456"), 6, nullptr);
  v->set_point(v->text_start);
  v->start_macro_learn(1, nullptr);
  keys("^D^D^D");
  v->stop_macro_learn(1, nullptr);
  ASSERT_EQ(KovWidget::macro_length, 1);
  EXPECT_EQ(KovWidget::macro_buffer[0].count, -3);
  int64_t top = KovWidget::cur_killed_blk;
  ASSERT_TRUE(v->exec_macro(1, nullptr));
  EXPECT_EQ(text_of(v), "");
  EXPECT_EQ(KovWidget::cur_killed_blk, top);
}

TEST_F(MacroTest, SaveWritesConfigurationTextAndLoadReadsItBack) {
  v->insert_string(reinterpret_cast<const unsigned char*>(" one two three"), 14, nullptr);
  v->set_point(v->text_start);
  v->start_macro_learn(1, nullptr);
  keys("say \"hi\"$E2$Ef");
  v->stop_macro_learn(1, nullptr);
  std::string path = unused_path("m.orvn");
  std::string arg = path;
  ASSERT_TRUE(v->save_macro(1, &arg[0]));
  std::stringstream saved;
  saved << std::ifstream(path).rdbuf();
  EXPECT_EQ(saved.str(),
            "defcmd saved-macro () {\n"
            "\tinsert-string (\"say \\\"hi\\\"\");\n"
            "\tforward-word (2);\n"
            "}\n");
  int steps = KovWidget::macro_length;
  v->start_macro_learn(1, nullptr);  // empties the macro
  v->stop_macro_learn(1, nullptr);
  EXPECT_EQ(KovWidget::macro_length, 0);
  ASSERT_TRUE(v->load_macro(1, &arg[0]));
  EXPECT_EQ(KovWidget::macro_length, steps);
  for (int i = 0; i < n_user_cmd_text; i++) EXPECT_STRNE(user_cmd_text[i].name, "saved-macro");
}

// With nothing recorded, a replay however often repeated fails at once and
// leaves the undo log as it was: no empty undo group per repetition.
TEST_F(MacroTest, ReplayWithNoMacroFailsAtOnce) {
  v->start_macro_learn(1, nullptr);
  v->stop_macro_learn(1, nullptr);
  ASSERT_EQ(KovWidget::macro_length, 0);
  int64_t end = v->undo_end;
  EXPECT_FALSE(v->exec_macro(1000, nullptr));
  EXPECT_EQ(v->undo_end, end);
  EXPECT_EQ(v->last_message, "No macro recorded");
}

TEST_F(MacroTest, MessagesAndRefusals) {
  EXPECT_TRUE(v->exec_macro(0, nullptr));
  v->stop_macro_learn(1, nullptr);
  EXPECT_EQ(v->last_message, "Not in Macro Collection");
  v->start_macro_learn(1, nullptr);
  v->start_macro_learn(1, nullptr);
  EXPECT_EQ(v->last_message, "Already in Macro Collection");
  EXPECT_FALSE(v->exec_macro(1, nullptr));
  EXPECT_EQ(v->last_message, "No macro execution allowed while in collection phase!");
  v->stop_macro_learn(1, nullptr);
  std::string missing = home() + "/none.orvn";
  EXPECT_FALSE(v->load_macro(1, &missing[0]));
  EXPECT_EQ(v->last_message, "Cannot open '" + missing + "'");
  std::string name = "no-such-command";
  EXPECT_FALSE(v->exec_user_cmd(1, &name[0]));
  EXPECT_EQ(v->last_message, "User command not found");
}

TEST_F(MacroTest, UserCommandRunsItsStepsAsOneUndoGroup) {
  char text[] = "defcmd twice-x () { insert-string (\"x\"); insert-string (\"x\"); }";
  KovMode::anasyn(text);
  std::string name = "twice-x";
  ASSERT_TRUE(v->exec_user_cmd(1, &name[0]));
  EXPECT_EQ(text_of(v), "xx");
  bool fc;
  ASSERT_TRUE(v->undo_block(fc));
  EXPECT_EQ(text_of(v), "");
}

// Steps whose string argument says what they do replay as recorded, each
// with its own argument, after compaction, saving and loading.
TEST_F(MacroTest, StepsWithStringArgumentsKeepThem) {
  KovMap* map = KovWidget::make_keymap(
      "^T\tinsert-string(xyz)\n$$R\tforward-char(selection)\n^F\tforward-char\n", true);
  KovMap*& in_use = v->mode && v->mode->keymap ? v->mode->keymap : KovWidget::default_trans_table;
  KovMap* keep = in_use;
  in_use = map;
  v->insert_string(reinterpret_cast<const unsigned char*>("0123456789"), 10, nullptr);
  v->set_point(v->text_start);
  v->start_macro_learn(1, nullptr);
  keys("^T^T$$R$$R^F");
  v->stop_macro_learn(1, nullptr);
  in_use = keep;
  KovWidget::delete_keymap(map);
  EXPECT_EQ(text_of(v), "xyzxyz0123456789");
  ASSERT_EQ(KovWidget::macro_length, 5);
  EXPECT_STREQ(static_cast<const char*>(KovWidget::macro_buffer[1].arg), "xyz");
  EXPECT_STREQ(static_cast<const char*>(KovWidget::macro_buffer[3].arg), "selection");
  std::string path = unused_path("strings.orvn");
  std::string arg = path;
  ASSERT_TRUE(v->save_macro(1, &arg[0]));
  ASSERT_TRUE(v->load_macro(1, &arg[0]));
  for (std::string how : {"recorded", "loaded"}) {
    v->clear_buffer();
    v->insert_string(reinterpret_cast<const unsigned char*>("0123456789"), 10, nullptr);
    v->set_point(v->text_start);
    ASSERT_TRUE(v->exec_macro(1, nullptr)) << how;
    EXPECT_EQ(text_of(v), "xyzxyz0123456789") << how;
    EXPECT_EQ(v->point - v->text_start, 9) << how;   // two characters selected, one more
    if (how == "recorded") {
      std::string again = path;
      ASSERT_TRUE(v->load_macro(1, &again[0]));
    }
  }
}

TEST_F(MacroTest, AccentsTypedAsPairsReplayAsTyped) {
  KovMap* map = KovWidget::make_keymap("'\treplace-char(e\xE9)\n", true);
  KovMap*& in_use = v->mode && v->mode->keymap ? v->mode->keymap : KovWidget::default_trans_table;
  KovMap* keep = in_use;
  in_use = map;
  v->start_macro_learn(1, nullptr);
  keys("e'x'");
  v->stop_macro_learn(1, nullptr);
  in_use = keep;
  KovWidget::delete_keymap(map);
  EXPECT_EQ(text_of(v), "\xE9x'");
  std::string path = unused_path("accents.orvn");
  std::string arg = path;
  ASSERT_TRUE(v->save_macro(1, &arg[0]));
  ASSERT_TRUE(v->load_macro(1, &arg[0]));
  ASSERT_TRUE(v->exec_macro(1, nullptr));
  EXPECT_EQ(text_of(v), "\xE9x'\xE9x'");
}

// Typing longer than one step's text (a count of 9000 after a letter, a
// count of 9000 alone) is replayed whole, and saved and loaded whole.
TEST_F(MacroTest, LongTypingReplaysAndSavesWhole) {
  for (const char* typed : {"y$E9000x", "$E9000x"}) {
    SCOPED_TRACE(typed);
    v->set_point(v->text_start);
    v->delete_char(static_cast<int>(v->length()));
    v->start_macro_learn(1, nullptr);
    keys(typed);
    v->stop_macro_learn(1, nullptr);
    const std::string once = text_of(v);
    ASSERT_EQ(once.size(), typed[0] == 'y' ? 9001u : 9000u);
    ASSERT_TRUE(v->exec_macro(1, nullptr));
    EXPECT_EQ(text_of(v), once + once);
    std::string path = unused_path("long.orvn");
    std::string arg = path;
    ASSERT_TRUE(v->save_macro(1, &arg[0]));
    ASSERT_TRUE(v->load_macro(1, &arg[0]));
    ASSERT_TRUE(v->exec_macro(1, nullptr));
    EXPECT_EQ(text_of(v), once + once + once);
  }
}

// Writes a macro file; the text as given.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST_F(MacroTest, LoadTakesOnlyCommandDefinitions) {
  char* viewer_before = KovWidget::pdf_viewer_cmd;
  std::string path = home() + "/evil.orvn";
  write_file(path,
             "pdf_viewer_cmd = \"touch /tmp/orvn-owned\"\n"
             "defcmd saved-macro () {\n\tinsert-string (\"x\");\n}\n");
  int before = KovWidget::macro_length;
  EXPECT_FALSE(v->load_macro(1, &path[0]));
  EXPECT_EQ(v->last_message, "Not a macro file: '" + path + "'");
  EXPECT_EQ(KovWidget::pdf_viewer_cmd, viewer_before);
  EXPECT_EQ(KovWidget::macro_length, before);
  for (int i = 0; i < n_user_cmd_text; i++) EXPECT_STRNE(user_cmd_text[i].name, "saved-macro");
  write_file(path, "defmode Evil {\n}\n");
  EXPECT_FALSE(v->load_macro(1, &path[0]));
  EXPECT_EQ(KovEdit::name2mode("Evil"), nullptr);
}

TEST_F(MacroTest, LoadNeverCutsAFile) {
  std::string path = home() + "/long.orvn";
  // Without a final newline the closing brace is the last byte and stays.
  write_file(path, "defcmd saved-macro () {\n\tinsert-string (\"ab\");\n}");
  ASSERT_TRUE(v->load_macro(1, &path[0]));
  ASSERT_EQ(KovWidget::macro_length, 1);
  // A file longer than a macro file may be is refused, not cut.
  std::string body = "defcmd saved-macro () {\n";
  while (body.size() < 10300) body += "\tforward-char (1);\n";
  write_file(path, body + "}\n");
  EXPECT_FALSE(v->load_macro(1, &path[0]));
  EXPECT_EQ(v->last_message, "Macro file too long: '" + path + "'");
  EXPECT_EQ(KovWidget::macro_length, 1);
}

TEST_F(MacroTest, ACommandThatCallsItselfStops) {
  char text[] = "defcmd again () { insert-string (\"y\"); exec-user-cmd (\"again\"); }";
  KovMode::anasyn(text);
  std::string name = "again";
  ASSERT_TRUE(v->exec_user_cmd(1, &name[0]));
  EXPECT_EQ(v->last_message, "Commands nested too deep");
  EXPECT_EQ(text_of(v), std::string(32, 'y'));
  bool fc;
  ASSERT_TRUE(v->undo_block(fc));   // one undo group
  EXPECT_EQ(text_of(v), "");
}

}  // namespace

// Modes in a real editing window with the built-in configuration: loading a
// file chooses and colours its mode, select-mode asks for one by name,
// infer-mode chooses again from the text.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "app/kov_edit.h"
#include "builtin_config.h"
#include "file_bytes.h"
#include "app/startup.h"
#include "core/kov_widget.h"
#include "dialogs/query.h"
#include "modes/config_parser.h"
#include "modes/kov_mode.h"

namespace {

class ModeCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(parse_builtin_config(), "");
    dir = std::string(getenv("HOME")) + "/modes";
    mkdir(dir.c_str(), 0755);
    win = new KovEdit(60, 20, -1, -1, -1, nullptr);
    Fl::wait(0.01);
  }
  void TearDown() override {
    while (KovEdit::the_windows) KovEdit::the_windows->close(2, false);
    Fl::wait(0.01);
    Fl::remove_timeout(answer_tick, this);
    reset_config_state();
    KovMode::exit_on_syntax = true;
  }
  KovWidget* view() { return win->view; }
  // Runs cmd while the prompt line's question gets `answer` (cancelled when empty).
  bool answering(const std::string& answer, bool (KovWidget::*cmd)(int, void*)) {
    answer_ = answer;
    Fl::add_timeout(0.01, answer_tick, this);
    bool r = (view()->*cmd)(1, nullptr);
    Fl::remove_timeout(answer_tick, this);
    return r;
  }
  static void answer_tick(void* data) {
    auto* self = static_cast<ModeCommands*>(data);
    Query* q = self->win->query;
    if (q && q->active) {
      self->asked_ = q->label_box->label();
      if (self->answer_.empty()) {
        q->cancel();
      } else {
        q->input->clear_buffer();
        q->input->insert_string(reinterpret_cast<const unsigned char*>(self->answer_.data()),
                                static_cast<int>(self->answer_.size()), nullptr);
        q->confirm();
      }
    }
    Fl::repeat_timeout(0.01, answer_tick, data);
  }
  std::string dir;
  KovEdit* win = nullptr;
  std::string answer_;
  std::string asked_;
};

int style_at(KovWidget* w, int offset) { return w->style_start[offset] & 31; }

TEST_F(ModeCommands, LoadingAFileChoosesAndColoursItsMode) {
  std::string path = dir + "/prog.c";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("int main(void) { return 0; } /* done */\n", f);
  fclose(f);
  ASSERT_TRUE(view()->load_named_file(1, path.c_str()) == KovWidget::LOAD_OK);
  ASSERT_NE(view()->mode, nullptr);
  EXPECT_STREQ(view()->mode->name, "C");
  EXPECT_STREQ(win->mode_label, "C");
  EXPECT_EQ(style_at(view(), 0), KovMode::string2style("TypeStyle"));
  EXPECT_EQ(style_at(view(), 17), KovMode::string2style("KeywordStyle"));
  EXPECT_EQ(style_at(view(), 30), KovMode::string2style("BlockCommentStyle"));
}

// A large file shows its first screen coloured at once; the rest of its
// colouring waits for idle time, and ends as a whole colouring would.
TEST_F(ModeCommands, ALargeFileIsColouredWhereShownFirstAndTheRestInIdleTime) {
  std::string path = dir + "/large.c";
  std::string text;
  while (text.size() < (400u << 10)) text += "int main(void) { return 0; } /* done */\n";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(text.c_str(), f);
  fclose(f);
  ASSERT_TRUE(view()->load_named_file(1, path.c_str()) == KovWidget::LOAD_OK);
  ASSERT_STREQ(view()->mode->name, "C");
  EXPECT_GE(view()->colour_pending_from, 0) << "coloured whole while opening";
  view()->colour_view();
  EXPECT_EQ(style_at(view(), 17), KovMode::string2style("KeywordStyle"));
  int last = static_cast<int>(text.size()) - 40;
  view()->finish_colouring();
  EXPECT_EQ(view()->colour_pending_from, -1);
  EXPECT_EQ(style_at(view(), last), KovMode::string2style("TypeStyle"));
  EXPECT_EQ(style_at(view(), last + 17), KovMode::string2style("KeywordStyle"));
  EXPECT_EQ(style_at(view(), last + 30), KovMode::string2style("BlockCommentStyle"));
}

// A numbered copy ("._#NAME#1", made when another session's copy had the
// plain name) comes back in the mode of its file, as loading the file
// itself gives it, not in the mode its own name would choose.
TEST_F(ModeCommands, ANumberedBackupComesBackInItsFilesMode) {
  for (const char* name : {"Makefile", "notes.md", "script.py", "prog.c"}) {
    SCOPED_TRACE(name);
    std::string real = dir + "/" + name;
    spit(real, "some text\n");
    ASSERT_TRUE(KovWidget::load_and_go(view(), real.c_str(), 0, 0, true));
    KovMode* own = view()->mode;
    std::string backup = dir + "/._#" + name + "#1";
    spit(backup, "other text\n");
    ASSERT_TRUE(KovWidget::load_and_go(view(), backup.c_str(), 0, 0, true));
    ASSERT_NE(view()->mode, own) << "the copy's own name must choose another mode for this test to tell";
    fix_name(win, backup.c_str(), real.c_str());
    EXPECT_EQ(view()->mode, own);
    EXPECT_STREQ(view()->file_name, real.c_str());
  }
}

TEST_F(ModeCommands, SelectModeTakesANameOrAPrefix) {
  EXPECT_TRUE(answering("pyth", &KovWidget::select_mode));
  EXPECT_EQ(asked_, "Select Mode:");
  EXPECT_STREQ(view()->mode->name, "Python");
  EXPECT_STREQ(win->mode_label, "Python");
  EXPECT_TRUE(answering("no such mode", &KovWidget::select_mode));
  EXPECT_STREQ(view()->mode->name, "Fundamental");
  EXPECT_FALSE(answering("", &KovWidget::select_mode)) << "cancelled";
}

TEST_F(ModeCommands, InferModeReadsTheText) {
  std::string text = "#!/bin/sh\necho one\n";
  view()->insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), nullptr);
  EXPECT_FALSE(view()->infer_mode(1, nullptr)) << "64 bytes or fewer";
  text = "echo two three four five six seven eight nine ten eleven twelve\n";
  view()->insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), nullptr);
  view()->style_start[12] |= 0x20;
  EXPECT_TRUE(view()->infer_mode(1, nullptr));
  EXPECT_STREQ(view()->mode->name, "Shell");
  EXPECT_EQ(view()->style_start[12] & 0xE0, 0) << "underlines go while spelling is off";
}

TEST_F(ModeCommands, TheLabelShowsTheSubmodeUnderTheCursor) {
  std::string extra =
      "defmode Inner {\n}\n"
      "defmode Outer {\n  string = \"<<\" \">>\" true true false false\n  string_submode = Inner\n}\n";
  testing::internal::CaptureStderr();
  KovMode::anasyn(&extra[0]);
  ASSERT_EQ(testing::internal::GetCapturedStderr(), "");
  finish_modes();
  view()->set_mode(KovEdit::name2mode("Outer"), true);
  std::string text = "a <<b>> c\n";
  view()->insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), nullptr);
  view()->set_point(view()->text_start + 2);
  view()->key_to_command(6);  // ^F: onto the second '<'
  EXPECT_STREQ(win->mode_label, "(Inner) Outer");
  for (int i = 0; i < 5; i++) view()->key_to_command(6);
  EXPECT_STREQ(win->mode_label, "Outer");
}

// A new file is written in the character set of the user's locale, and the
// status bar says so before anything is typed: UTF-8 in a UTF-8 locale,
// ISO-8859-1 otherwise.
TEST_F(ModeCommands, ANewFileIsWrittenInTheLocalesCharacterSet) {
  struct Case {
    const char* charset;  // as $LANG gives it after the '.'
    const char* icon;
    const char* saved;
  } cases[] = {
      {"UTF-8", "utf8.png", "No\xC3\xABl\n"},
      {"utf8", "utf8.png", "No\xC3\xABl\n"},
      {"ISO-8859-1", "iso1.png", "No\xEBl\n"},
  };
  const char* kept = KovWidget::user_charset;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    KovWidget::user_charset = c.charset;
    while (KovEdit::the_windows) KovEdit::the_windows->close(2, false);
    ASSERT_EQ(parse_builtin_config(), "");
    win = new KovEdit(60, 20, -1, -1, -1, nullptr);
    std::string path = dir + "/new" + std::to_string(++n) + ".txt";
    ASSERT_EQ(view()->load_named_file(0, path.c_str()), KovWidget::LOAD_OK);
    EXPECT_EQ(win->charset_btn->image(), KovEdit::icon(c.icon));
    std::string typed = "No\xEBl\n";  // as the keys put it in the text
    view()->insert_string(reinterpret_cast<const unsigned char*>(typed.data()), static_cast<int>(typed.size()),
                          nullptr);
    view()->save_same_file(1, nullptr);
    ASSERT_EQ(view()->last_message.rfind("Buffer saved", 0), 0u) << view()->last_message;
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[64];
    size_t got = fread(buf, 1, sizeof buf, f);
    fclose(f);
    EXPECT_EQ(std::string(buf, got), c.saved);
  }
  KovWidget::user_charset = kept;
}

}  // namespace

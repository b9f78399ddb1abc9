// Editing global options from the help window: the answer typed in its
// prompt line reaches the running program and the configuration file.
#include <FL/Fl.H>

#include <fstream>
#include <sstream>
#include <string>

#include "../keys/editor_fixture.h"
#include "dialogs/query.h"
#include "help/kov_manual.h"
#include "modes/config_file.h"
#include "modes/global_options.h"
#include "modes/kov_mode.h"

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Answers the next question of the help prompt line with `text`, or
// cancels it when text is null.
struct Answer {
  const char* text;
};

void answer_cb(void* data) {
  Answer* a = static_cast<Answer*>(data);
  Query* q = help_query();
  if (!q || !q->active) {
    // Waits as long as the question takes to come; the test removes the
    // timeout once the edit returns.
    Fl::repeat_timeout(0.01, answer_cb, data);
    return;
  }
  if (!a->text) {
    q->cancel();
    return;
  }
  q->input->clear_buffer();
  q->input->insert_string(reinterpret_cast<const unsigned char*>(a->text), (int)strlen(a->text), nullptr);
  q->confirm();
}

class OptionEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    char tmpl[] = "/tmp/orvn-optedit-XXXXXX";
    dir = mkdtemp(tmpl);
    rc = dir + "/orvnrc";
    std::ofstream(rc) << "# options\npdf_fontsize = 10\n";
    saved_file = KovMode::included_files[0];
    saved_n = KovMode::n_included_files;
    KovMode::included_files[0] = const_cast<char*>(rc.c_str());
    if (KovMode::n_included_files < 1) KovMode::n_included_files = 1;
    sort_global_options();
    size_row = KovMode::get_global_option_index("pdf_fontsize");
    frame_row = KovMode::get_global_option_index("pdf_frame");
    ASSERT_GE(size_row, 0);
    ASSERT_GE(frame_row, 0);
    KovMode::g_options[size_row].where = 2;  // file 0, line 2
    KovMode::g_options[frame_row].where = 0;  // never set
    saved_size = KovWidget::pdf_font_size;
    saved_frame = KovWidget::pdf_frame;
    KovWidget::pdf_font_size = 10;
    ConfigFile::reset();
    show_manual_cb(-1, nullptr);
    for (int i = 0; i < 20; i++) Fl::wait(0.01);
    ASSERT_NE(help_query(), nullptr);
  }
  void TearDown() override {
    if (dir.empty()) return;
    ConfigFile::reset();
    KovMode::included_files[0] = saved_file;
    KovMode::n_included_files = saved_n;
    KovWidget::pdf_font_size = saved_size;
    KovWidget::pdf_frame = saved_frame;
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }
  void edit(const char* option, Answer& a) {
    Fl::add_timeout(0.01, answer_cb, &a);
    char name[64];
    snprintf(name, sizeof name, "%s", option);
    KovMode::edit_global_option(name);
    Fl::remove_timeout(answer_cb, &a);
  }
  std::string dir, rc;
  char* saved_file = nullptr;
  int saved_n = 0, size_row = -1, frame_row = -1, saved_size = 0;
  bool saved_frame = false;
};

TEST_F(OptionEditTest, AnIntegerIsAppliedAndItsLineRewritten) {
  Answer a{"12"};
  edit("pdf_fontsize", a);
  EXPECT_EQ(KovWidget::pdf_font_size, 12);
  ASSERT_EQ(ConfigFile::n_cf_files, 1);
  EXPECT_STREQ(ConfigFile::cf_files[0]->lines[1], "pdf_fontsize = 12");
  ConfigFile::update();
  EXPECT_EQ(read_all(rc), "# options\npdf_fontsize = 12\n");
  EXPECT_EQ(read_all(rc + ".bak"), "# options\npdf_fontsize = 10\n");
  // The help window's undo key puts the old value back.
  EXPECT_TRUE(ConfigFile::undo());
  EXPECT_EQ(KovWidget::pdf_font_size, 10);
}

TEST_F(OptionEditTest, TheCurrentValueOrACancelWritesNothing) {
  Answer same{"10"};
  edit("pdf_fontsize", same);
  Answer cancel{nullptr};
  edit("pdf_fontsize", cancel);
  EXPECT_EQ(KovWidget::pdf_font_size, 10);
  EXPECT_EQ(ConfigFile::history, nullptr);
  EXPECT_EQ(read_all(rc), "# options\npdf_fontsize = 10\n");
}

TEST_F(OptionEditTest, AnOptionNeverSetIsAppendedToTheMainFile) {
  KovWidget::pdf_frame = false;
  Answer a{"true"};
  edit("pdf_frame", a);
  EXPECT_TRUE(KovWidget::pdf_frame);
  ConfigFile::update();
  EXPECT_EQ(read_all(rc), "# options\npdf_fontsize = 10\npdf_frame = true\n");
  // Undoing the append restores the value from before it.
  EXPECT_TRUE(ConfigFile::undo());
  EXPECT_FALSE(KovWidget::pdf_frame);
}

}  // namespace

// The configuration window: with show_config_file set, an edited option's
// file is shown, read-only, at the changed line; making that view writable
// ends option editing.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/kov_edit.h"
#include "file_bytes.h"
#include "core/kov_widget.h"
#include "dialogs/query.h"
#include "modes/config_file.h"
#include "modes/config_parser.h"
#include "modes/global_options.h"
#include "modes/kov_mode.h"

namespace {

// The buffer's bytes run from text_start for length() bytes.
std::string text_of(KovWidget* w) { return std::string(reinterpret_cast<const char*>(w->text_start), w->length()); }

// Lines are numbered from 1, one more for each newline before point.
int line_of_point(KovWidget* w) {
  int line = 1;
  for (const unsigned char* p = w->text_start; p < w->point; p++)
    if (*p == '\n') line++;
  return line;
}

class ConfigWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    // The counter gives each test its own rc file under HOME, so no test reads a file another one
    // wrote.
    static int n = 0;
    rc = std::string(getenv("HOME")) + "/cfgwin" + std::to_string(++n) + ".rc";
    // help_fontsize sits behind a condition on the third line, so an edit must find and rewrite a
    // line that is not a plain assignment.
    std::ofstream(rc) << "# settings\nlift_width = 12\nif (\"a\" == \"a\") help_fontsize = 13\n";
    ConfigFile::reset();
    reset_config_state();
    // With exit_on_syntax off a syntax error sets syntax_error instead of ending the program; the
    // captured text is shown only if the assertion fails.
    KovMode::exit_on_syntax = false;
    testing::internal::CaptureStderr();
    load_prefs(rc.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(KovMode::syntax_error) << err;
    KovMode::show_config_file = true;
    KovMode::allow_edit_config = true;
    KovEdit::no_orvnrc = false;
    ConfigFile::on_change = config_file_changed;
    // One ordinary window exists before each test, so the configuration window can be told apart
    // from it.
    win = new KovEdit(60, 20, -1, -1, -1, nullptr);
    Fl::wait(0.01);
  }
  void TearDown() override {
    while (KovEdit::the_windows) KovEdit::the_windows->close(2, false);
    Fl::wait(0.01);
    ConfigFile::reset();
    ConfigFile::on_change = nullptr;
    reset_config_state();
    KovMode::exit_on_syntax = true;
    KovMode::show_config_file = false;
    KovMode::allow_edit_config = true;
    KovMode::the_config_window = nullptr;
  }
  static bool edit(const char* name, const char* value) {
    // An option is edited by name through its index, as an option edit from the interface would
    // be.
    return KovMode::set_global_option_text(KovMode::get_global_option_index(name), value);
  }
  std::string rc;
  KovEdit* win = nullptr;
};

TEST_F(ConfigWindow, AnEditShowsTheEditedFileReadOnlyAtTheChangedLine) {
  ASSERT_TRUE(edit("help_fontsize", "17"));
  KovEdit* cw = KovMode::the_config_window;
  ASSERT_NE(cw, nullptr);
  EXPECT_NE(cw, win);
  // name2conf gives the loaded file's index, under which cf_kov holds its view.
  int i = ConfigFile::name2conf(rc.c_str(), false);
  ASSERT_GE(i, 0);
  KovWidget* v = ConfigFile::cf_kov[i];
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(cw->tab_of(v) != nullptr, true);
  // The view shows the file as written, with the change, at its line.
  std::string expected = "# settings\nlift_width = 12\nif (\"a\" == \"a\") help_fontsize = 17\n";
  EXPECT_EQ(slurp(rc), expected);
  EXPECT_EQ(text_of(v), expected);
  EXPECT_EQ(line_of_point(v), 3);
  EXPECT_TRUE(v->read_only);
  EXPECT_FALSE(v->modified);

  // A second edit of the same file reuses the view and moves to its line.
  ASSERT_TRUE(edit("lift_width", "9"));
  EXPECT_EQ(KovMode::the_config_window, cw);
  EXPECT_EQ(ConfigFile::cf_kov[i], v);
  EXPECT_EQ(line_of_point(v), 2);
  EXPECT_NE(text_of(v).find("lift_width = 9\n"), std::string::npos);

  // Undo shows the file as it was again.
  ASSERT_TRUE(ConfigFile::undo());
  EXPECT_NE(text_of(v).find("lift_width = 12\n"), std::string::npos);
  EXPECT_EQ(KovWidget::lift_width, 12);
}

// The file is shown in the mode that opening it would choose, coloured as
// the configuration language, not as plain text.
TEST_F(ConfigWindow, TheViewShowsTheFileInItsOwnMode) {
  // Both modes are defined in the rc file itself; Settings, matching the *.rc suffix, is the mode
  // the view must end up in.
  std::ofstream(rc) << "lift_width = 12\ndefmode Fundamental {\n\ttabsize = 4\n}\n"
                       "defmode Settings {\n\tsuffix = *.rc\n\tpriority = 5\n}\n";
  ConfigFile::reset();
  reset_config_state();
  testing::internal::CaptureStderr();
  load_prefs(rc.c_str());
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(KovMode::syntax_error) << err;
  KovMode::show_config_file = true;
  ASSERT_TRUE(edit("lift_width", "9"));
  KovWidget* v = ConfigFile::cf_kov[ConfigFile::name2conf(rc.c_str(), false)];
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->mode, nullptr);
  EXPECT_STREQ(v->mode->name, "Settings");
  EXPECT_NE(text_of(v).find("lift_width = 9\n"), std::string::npos);
  EXPECT_TRUE(v->read_only);
}

TEST_F(ConfigWindow, MakingTheViewWritableEndsOptionEditing) {
  ASSERT_TRUE(edit("lift_width", "9"));
  KovWidget* v = ConfigFile::cf_kov[ConfigFile::name2conf(rc.c_str(), false)];
  ASSERT_NE(v, nullptr);
  // Once the view is writable, allow_edit_config is off: the next edit is refused, update writes
  // nothing, and lift_width keeps 9.
  v->toggle_read_only(1, nullptr);
  EXPECT_FALSE(v->read_only);
  EXPECT_FALSE(KovMode::allow_edit_config);
  std::string before = slurp(rc);
  EXPECT_FALSE(edit("lift_width", "7"));
  ConfigFile::update();
  EXPECT_EQ(slurp(rc), before);
  EXPECT_EQ(KovWidget::lift_width, 9);
}

TEST_F(ConfigWindow, AClosedConfigurationWindowIsMadeAgain) {
  ASSERT_TRUE(edit("lift_width", "9"));
  KovEdit* cw = KovMode::the_config_window;
  ASSERT_NE(cw, nullptr);
  // Closing the configuration window must clear the_config_window, or the next edit would not make
  // a new one.
  cw->close(2, false);
  Fl::wait(0.01);
  ASSERT_TRUE(edit("lift_width", "8"));
  ASSERT_NE(KovMode::the_config_window, nullptr);
  KovWidget* v = ConfigFile::cf_kov[ConfigFile::name2conf(rc.c_str(), false)];
  ASSERT_NE(v, nullptr);
  EXPECT_NE(text_of(v).find("lift_width = 8\n"), std::string::npos);
}

TEST_F(ConfigWindow, SizeAndColourOptionsChangeTheWindowsAtOnce) {
  // The appended lines give the four options a value in the file, so editing them works while no
  // configuration window is shown.
  KovMode::show_config_file = false;
  std::ofstream(rc, std::ios::app)
      << "fontsize = 14\ngui_fontsize = 14\nquery_fontsize = 14\ngui_foreground = #ffffff\n";
  ConfigFile::reset();
  reset_config_state();
  testing::internal::CaptureStderr();
  load_prefs(rc.c_str());
  testing::internal::GetCapturedStderr();
  KovMode::show_config_file = false;
  ASSERT_TRUE(edit("fontsize", "18"));
  EXPECT_EQ(win->view->font_size, 18);
  ASSERT_TRUE(edit("query_fontsize", "11"));
  EXPECT_EQ(win->query->input->font_size, 11);
  ASSERT_TRUE(edit("gui_fontsize", "20"));
  EXPECT_EQ(win->version_box->labelsize(), 20);
  EXPECT_EQ(win->current_tab->label_btn->labelsize(), 20);
  ASSERT_TRUE(edit("gui_foreground", "#102030"));
  // The colour #102030 appears as 0x10203000, the FLTK encoding of an RGB colour with the low byte
  // zero.
  EXPECT_EQ(win->mode_btn->labelcolor(), 0x10203000u);
  EXPECT_EQ(win->current_tab->label_btn->labelcolor(), 0x10203000u);
}

TEST_F(ConfigWindow, NothingIsShownWhenTheOptionIsOff) {
  KovMode::show_config_file = false;
  ASSERT_TRUE(edit("lift_width", "9"));
  // With show_config_file off the edit still succeeds, but no window is made and win stays the
  // only one.
  EXPECT_EQ(KovMode::the_config_window, nullptr);
  EXPECT_EQ(KovEdit::the_windows, win);
  EXPECT_EQ(win->next, nullptr);
}

}  // namespace

// Option values as the manual shows them, and value texts applied to modes
// and global options as undo and redo do.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "modes/global_options.h"
#include "modes/kov_mode.h"

namespace {

// One colour case: the packed colour value, whether a second colour is passed, that second colour,
// and the text expected back.
struct RgbCase {
  unsigned colour;
  bool has_second;
  unsigned second;
  const char* text;
};

class RgbText : public ::testing::TestWithParam<RgbCase> {};

TEST_P(RgbText, Formats) {
  const RgbCase& c = GetParam();
  char buf[256];
  unsigned second = c.second;
  // The local copy exists so a pointer can be passed; without a second colour the pointer is null.
  // The int cast turns 0xff000000 negative, and it must still print as #ff0000.
  EXPECT_STREQ(KovMode::rgb_option2string(buf, (int)c.colour, c.has_second ? &second : nullptr), c.text);
}

// The cases show the top three bytes printed as #rrggbb. A nonzero low byte adds a bracket, as
// 0x23 gives "[dashdot 2]" and 0x10 gives "[solid 1]", and a second colour follows after a space.
INSTANTIATE_TEST_SUITE_P(Colours, RgbText,
                         ::testing::Values(RgbCase{0xff000000, false, 0, "#ff0000"},
                                           RgbCase{0x00000000, false, 0, "#000000"},
                                           RgbCase{0x12345600, true, 0xabcdef00, "#123456 #abcdef"},
                                           RgbCase{0x12345601, false, 0, "#123456 [dash 0]"},
                                           RgbCase{0x12345623, false, 0, "#123456 [dashdot 2]"},
                                           RgbCase{0xffffff10, false, 0, "#ffffff [solid 1]"}));

struct ValueCase {
  int code;
  const char* text;
};

class ModeValue : public ::testing::TestWithParam<ValueCase> {
 protected:
  // Fills one mode with known values so that each code below has a fixed expected text; code 2 is
  // left unset and reads as "".
  void SetUp() override {
    m.suffix = copy("*.c *.h");
    m.utf8 = 1;
    m.priority = 7;
    m.tab_size = 8;
    m.wrap_column = 72;
    m.user_font_size[2] = -3;
    m.auto_wrap = 1;
    m.indent_with_tabs = 0;
    // 2|8 reads back as "misspell, accented" under code 5; the apply tests below read 4|16 as
    // "mult_spell, alt_lang".
    m.jump_type = 2 | 8;
    // Code 9 prints this as "()[]", so the space, tab and newline are left out of the text.
    m.colour_delimiters = copy(" \t\n()[]");
  }
  // Modes own their strings.
  static char* copy(const char* s) {
    char* c = new char[strlen(s) + 1];
    memcpy(c, s, strlen(s) + 1);
    return c;
  }
  KovMode m;
};

TEST_P(ModeValue, Text) {
  char buf[256];
  EXPECT_STREQ(m.get_mode_option_value(GetParam().code, buf), GetParam().text) << GetParam().code;
}

INSTANTIATE_TEST_SUITE_P(Codes, ModeValue,
                         ::testing::Values(ValueCase{0, "*.c *.h"}, ValueCase{2, ""}, ValueCase{1, "utf8"},
                                           ValueCase{3, "7"}, ValueCase{15, "8"}, ValueCase{8, "72"},
                                           ValueCase{26, "-3"}, ValueCase{32, "true"}, ValueCase{39, "false"},
                                           ValueCase{5, "misspell, accented"}, ValueCase{9, "()[]"},
                                           ValueCase{7, "noedit"}, ValueCase{12, "noedit"},
                                           ValueCase{80, "style"}, ValueCase{110, "colour"},
                                           ValueCase{140, "submode"}));

// A registry of three modes: Fundamental, C inheriting from it, and Text
// setting its own tab size.
class ModeOptionApply : public ::testing::Test {
 protected:
  // The registry is global, so the previous pointers and count are saved here and put back in
  // TearDown, even when a test fails.
  void SetUp() override {
    saved_n = KovEdit::n_modes;
    for (int i = 0; i < 3; i++) saved[i] = KovEdit::the_modes[i];
    snprintf(fundamental.name, sizeof fundamental.name, "Fundamental");
    snprintf(c.name, sizeof c.name, "C");
    snprintf(text.name, sizeof text.name, "Text");
    c.base = &fundamental;
    // An option_source entry names the mode that a value follows; C follows Fundamental for codes
    // 15 and 32.
    c.option_source[15] = &fundamental;  // tabsize inherited
    c.option_source[32] = &fundamental;  // auto_wrap inherited
    // Text follows C for code 32 only, so a change in Fundamental reaches Text through two steps.
    text.option_source[32] = &c;         // through C
    KovEdit::the_modes[0] = &fundamental;
    KovEdit::the_modes[1] = &c;
    KovEdit::the_modes[2] = &text;
    KovEdit::n_modes = 3;
  }
  void TearDown() override {
    for (int i = 0; i < 3; i++) KovEdit::the_modes[i] = saved[i];
    KovEdit::n_modes = saved_n;
  }
  KovMode fundamental, c, text;
  KovMode* saved[3];
  int saved_n = 0;
};

TEST_F(ModeOptionApply, InheritingModesFollowTheEditedMode) {
  char v[] = "2";
  // Undo applies text, not numbers: "2" is read and then passed on to every mode that follows
  // Fundamental for code 15.
  fundamental.unre_mode_option(15, v);
  EXPECT_EQ(fundamental.tab_size, 2);
  EXPECT_EQ(c.tab_size, 2);
  EXPECT_EQ(text.tab_size, 4);  // set by Text itself
  char yes[] = "true";
  fundamental.unre_mode_option(32, yes);
  EXPECT_EQ(text.auto_wrap, 1);  // inherited through C
}

TEST_F(ModeOptionApply, ModeOwnOptionsStayInTheMode) {
  // Even with a source set, priority (code 3) is not passed on, so C keeps 5.
  c.option_source[3] = &fundamental;
  char v[] = "9";
  fundamental.unre_mode_option(3, v);
  EXPECT_EQ(fundamental.priority, 9);
  EXPECT_EQ(c.priority, 5);
}

TEST_F(ModeOptionApply, ValuesThatDoNotReadChangeNothing) {
  char bad[] = "wide";
  c.unre_mode_option(15, bad);
  EXPECT_EQ(c.tab_size, 4);
  char kinds[] = "misspell, nonsense";
  // One bad word refuses the whole list; jump_type keeps 127 and the valid "misspell" is not
  // applied alone.
  c.unre_mode_option(5, kinds);
  EXPECT_EQ(c.jump_type, 127);
  char colour[] = "red";
  // Code 107 is the colour of style slot 3, as colour[3] shows.
  c.unre_mode_option(107, colour);
  EXPECT_EQ(c.colour[3], 0u);
}

TEST_F(ModeOptionApply, FlagsColoursAndStrings) {
  char iso[] = "iso-8859";
  c.utf8 = 1;
  c.unre_mode_option(1, iso);
  EXPECT_EQ(c.utf8, 0);
  char colours[] = "#102030 #405060";
  c.unre_mode_option(107, colours);
  EXPECT_EQ(c.colour[3], 0x10203000u);
  EXPECT_EQ(c.pdf_colour[3], 0x40506000u);
  char cmd[] = "make %b";
  c.unre_mode_option(10, cmd);
  ASSERT_NE(c.process_command, nullptr);
  EXPECT_STREQ(c.process_command, "make %b");
  char kinds[] = "mult_spell, alt_lang";
  c.unre_mode_option(5, kinds);
  EXPECT_EQ(c.jump_type, 4 | 16);
  // A value continued over lines, as undo takes it back from the file.
  char continued[] = "make \\\n\t%f";
  c.unre_mode_option(10, continued);
  EXPECT_STREQ(c.process_command, "make %f");
}

TEST(GlobalOptionApply, TypesReadTheirValues) {
  // Option rows are looked up by name only after the table is sorted.
  sort_global_options();
  int row = KovMode::get_global_option_index("pdf_fontsize");
  ASSERT_GE(row, 0);
  // These statics are shared by every test, so each one is saved and put back.
  int saved = KovWidget::pdf_font_size;
  char bad[] = "big";
  KovWidget::pdf_font_size = 10;
  KovMode::unre_global_option(row, bad);
  EXPECT_EQ(KovWidget::pdf_font_size, 10);
  char twelve[] = "12";
  KovMode::unre_global_option(row, twelve);
  EXPECT_EQ(KovWidget::pdf_font_size, 12);
  KovWidget::pdf_font_size = saved;

  row = KovMode::get_global_option_index("case_sensitive");
  ASSERT_GE(row, 0);
  bool saved_case = KovWidget::case_sensitive;
  char no[] = "false", yes[] = "true";
  KovMode::unre_global_option(row, no);
  EXPECT_FALSE(KovWidget::case_sensitive);
  KovMode::unre_global_option(row, yes);
  EXPECT_TRUE(KovWidget::case_sensitive);
  KovWidget::case_sensitive = saved_case;

  // Rows outside the table are ignored.
  KovMode::unre_global_option(-1, yes);
  // -1 and n_g_options are the first indexes outside each end of the table.
  KovMode::unre_global_option(KovMode::n_g_options, yes);
}

TEST(GlobalOptionApply, AnUnknownCommentStyleKeepsThePreviousName) {
  sort_global_options();
  int row = KovMode::get_global_option_index("linecomment_name");
  ASSERT_GE(row, 0);
  char* before = KovMode::linecomment_name;
  int idx = KovMode::line_comment_idx;
  char unknown[] = "NoSuchStyle";
  KovMode::unre_global_option(row, unknown);
  // The pointer itself is compared, so a refused name must leave the same string in place and not
  // a copy of it.
  EXPECT_EQ(KovMode::linecomment_name, before);
  EXPECT_EQ(KovMode::line_comment_idx, idx);
}

}  // namespace

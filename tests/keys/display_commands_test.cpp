// Commands that change how a buffer is shown or edited, through their keys.
#include <gtest/gtest.h>

#include "editor_fixture.h"

TEST(DisplayCommands, TabEquivalentRefusesTooLargeAndOneRestoresTheDefault) {
  Editor ed;
  ed.load("a\tb|");
  // A count of 30 is above the limit of 25 that the message names, so the tab equivalent is
  // refused and the message reports both numbers.
  ASSERT_TRUE(ed.keys("$E30$^T"));
  EXPECT_EQ(ed.w->last_message, "Tab equvalent too large: 30 (> 25)");
  int before = ed.w->tab_equiv;
  ASSERT_TRUE(ed.keys("$E8$^T"));
  EXPECT_EQ(ed.w->tab_equiv, 8);
  // With no count typed, the command puts back the widget's default tab equivalent.
  ASSERT_TRUE(ed.keys("$^T"));
  EXPECT_EQ(ed.w->tab_equiv, KovWidget::default_tab_equiv);
  (void)before;
}

TEST(DisplayCommands, ToggleMessagesAndFlags) {
  Editor ed;
  ed.load("text|");
  struct Step { KovCmd cmd; const char* message; };
  const Step steps[] = {
      {&KovWidget::toggle_read_only, "Read only buffer"},
      {&KovWidget::toggle_read_only, "Read/Write buffer"},
      {&KovWidget::toggle_replace_mode, "Replace mode"},
      {&KovWidget::toggle_replace_mode, "Insert mode"},
      {&KovWidget::toggle_word_replace_mode, "Entering word replace submode"},
      {&KovWidget::toggle_word_replace_mode, "Leaving word replace submode"},
  };
  // Each toggle runs twice in a row, so every flag is switched on and then off again; this is why
  // read_only ends false.
  for (const Step& s : steps) {
    (ed.w->*s.cmd)(1, nullptr);
    EXPECT_EQ(ed.w->last_message, s.message);
  }
  EXPECT_FALSE(ed.w->read_only);
  bool numbers = ed.w->line_numbers;
  ed.w->toggle_line_numbers(1, nullptr);
  EXPECT_NE(bool(ed.w->line_numbers), numbers);
  ed.w->binary_display(1, nullptr);
  EXPECT_TRUE(ed.w->code_display);
  ed.w->change_fontsize(0, const_cast<char*>("+ and more, a string argument"));
  EXPECT_EQ(ed.w->last_message, "font size = " + std::to_string(ed.w->font_size));
}

TEST(DisplayCommands, WrapModeOffUnfoldsTheBuffer) {
  Editor ed;
  std::string words;
  // 200 five-byte words make one 1000-byte line with no newline in it.
  for (int i = 0; i < 200; i++) words += "word ";
  ed.load(words + "|");
  ed.w->toggle_wrap_mode(1, nullptr);
  // Wrap mode plus fold_page breaks the long line into rows by writing newlines into the text.
  ed.w->fold_page();
  int breaks = 0;
  for (unsigned char* p = ed.w->text_start; p < ed.w->text_end; p++) breaks += *p == '\n';
  EXPECT_GT(breaks, 0);
  // Turning wrap mode off again must take out every newline that the folding wrote.
  ed.w->toggle_wrap_mode(1, nullptr);
  for (unsigned char* p = ed.w->text_start; p < ed.w->text_end; p++) ASSERT_NE(*p, '\n');
}

// Line and word counts.
#include <gtest/gtest.h>

#include "editor_fixture.h"

TEST(Counters, WordsOfTheRegionAndLines) {
  Editor ed;
  ed.load("a b  c|\nsecond\n");
  ed.w->mark[0] = ed.w->text_start;
  // The region runs from the buffer start to the point after "c": three words despite the double
  // space.
  ed.w->word_counter(1, nullptr);
  EXPECT_EQ(ed.w->last_message, "3 words in the region");
  ed.w->line_counter(1, nullptr);
  EXPECT_EQ(ed.w->last_message, "1 / 3");
}

// The store's layout: lines, hashes, growth, sharing and whole-text access.
#include <cstring>

#include "store_fixture.h"

TEST(TextStore, EmptyTextHasOneLine) {
  KovBuffer b;
  b.make_lines(false);
  EXPECT_EQ(b.line_count, 1);
  EXPECT_EQ(b.lines[0], b.text_start);
  // For empty text the index still holds one line, and the entry past it is text_start + 1, which
  // is text_end + 1 here.
  EXPECT_EQ(b.lines[1], b.text_start + 1);
  EXPECT_EQ(b.num_line(b.text_start), 1);
  expect_store_sound(b);
}

TEST(TextStore, TrailingNewlineMakesAnEmptyLastLine) {
  KovBuffer b;
  ins(b, "a\n");
  b.make_lines(false);
  ASSERT_EQ(b.line_count, 2);
  // A text ending in a newline has a second, empty line that starts at text_end itself.
  EXPECT_EQ(b.lines[1], b.text_end);
  EXPECT_EQ(b.line_bsearch(b.text_end, 0, b.line_count), 1);
  // With an empty search range of 0 to 0, the search finds no line and returns -1.
  EXPECT_EQ(b.line_bsearch(b.text_start, 0, 0), -1);
  EXPECT_EQ(b.cur_line, 1);
}

TEST(TextStore, SoftBreakCountsForTheIndexButNotForLineNumbers) {
  KovBuffer b;
  ins(b, "ab\ncd\nef");
  // Offset 2 is the first newline in "ab\ncd\nef"; its style byte is set here as the colouriser
  // would set it.
  b.style_start[2] = SOFT_BREAK;  // the first newline
  b.make_lines(false);
  EXPECT_EQ(b.line_count, 3);
  EXPECT_EQ(b.num_line(b.text_end), 2);
  goto_offset(b, 7);
  b.set_cur_line();
  EXPECT_EQ(b.cur_line, 2);
}

TEST(TextStore, LineHashes) {
  struct Case { const char* line; uint64_t exact; };
  // Each byte gives h = h * 12347 ^ byte * 19, starting from 11. For "a" (97) that is (11 * 12347)
  // ^ (97 * 19); "ab" then folds in 98 the same way.
  const uint64_t a = (11ull * 12347) ^ (97ull * 19);
  const Case cases[] = {
      {"", 11},
      {"a", a},
      {"ab", (a * 12347) ^ (98ull * 19)},
      {"\xff", (11ull * 12347) ^ (255ull * 19)},  // bytes are unsigned
  };
  for (const Case& c : cases) {
    auto p = reinterpret_cast<const unsigned char*>(c.line);
    EXPECT_EQ(line_hash(p, p + strlen(c.line)), c.exact) << c.line;
  }
  KovBuffer b;
  ins(b, "a b\n\ta\tb \nab\n");
  b.lines_dirty = 1;
  b.make_lines(true);
  EXPECT_NE(b.line_hashes[0], b.line_hashes[1]);
  // The three lines differ only in spaces and tabs, so their no-blanks hashes agree while the
  // exact hashes differ.
  EXPECT_EQ(b.line_hashes_nb[0], b.line_hashes_nb[1]);
  EXPECT_EQ(b.line_hashes_nb[1], b.line_hashes_nb[2]);
  EXPECT_EQ(b.line_hashes[2], line_hash(reinterpret_cast<const unsigned char*>("ab"),
                                        reinterpret_cast<const unsigned char*>("ab") + 2));
  // The five entries past the last line stay zero.
  for (int i = b.line_count; i <= b.line_count + 4; i++) EXPECT_EQ(b.line_hashes[i], 0u);
}

TEST(TextStore, GrowthIsTriggeredWhenRoomEqualsTheInsertion) {
  KovBuffer::first_alloc = 16;
  struct Case { int before; int n; bool grows; };
  // capacity is 15: an insertion of n grows when 15 - before <= n.
  const Case cases[] = {{0, 14, false}, {0, 15, true}, {5, 9, false}, {5, 10, true}, {14, 1, true}};
  for (const Case& c : cases) {
    KovBuffer b;
    ins(b, std::string(c.before, 'x'));
    ASSERT_EQ(b.capacity, 15);
    ins(b, std::string(c.n, 'y'));
    // Growth gives (15 + n) * 6 / 5 - 1. For before 5 and n 10, the room is 10, which is not more
    // than n, so capacity becomes 25 * 6 / 5 - 1 = 29.
    int64_t expected = c.grows ? (15 + c.n) * 6 / 5 - 1 : 15;
    EXPECT_EQ(b.capacity, expected) << c.before << "+" << c.n;
    expect_store_sound(b);
  }
  KovBuffer::first_alloc = 4096;
}

TEST(TextStore, RegrowthKeepsBothPanesAtTheirOffsets) {
  KovBuffer::first_alloc = 16;
  KovBuffer a;
  ins(a, "0123456789");
  KovBuffer b(false, &a);
  goto_offset(b, 4);
  b.mark[0] = b.text_start + 2;
  goto_offset(a, 10);
  a.mark[9] = nullptr;
  a.mark[8] = a.text_start + 7;
  // 110 bytes do not fit in 15, so the shared store moves; offsets are checked rather than old
  // pointers.
  ins(a, std::string(100, 'z'));  // regrows
  EXPECT_EQ(b.text_start, a.text_start);
  EXPECT_EQ(b.point - b.text_start, 4);
  EXPECT_EQ(b.mark[0] - b.text_start, 2);
  EXPECT_EQ(a.mark[8] - a.text_start, 7);
  EXPECT_EQ(a.mark[9], nullptr);  // unset marks stay unset
  EXPECT_EQ(text_of(b), "0123456789" + std::string(100, 'z'));
  expect_store_sound(a);
  expect_store_sound(b);
  KovBuffer::first_alloc = 4096;
}

TEST(TextStore, ValueNeedsRoomForTheTerminator) {
  KovBuffer b;
  ins(b, "hello");
  char out[8];
  memset(out, '#', sizeof out);
  // A size of 5 holds "hello" but no terminator, so value returns 0 and leaves out unwritten.
  EXPECT_EQ(b.value(out, 5), 0);
  EXPECT_EQ(out[0], '#');  // untouched
  EXPECT_NE(b.value(out, 6), 0);
  EXPECT_STREQ(out, "hello");
}

TEST(TextStore, SingleLineStoresNewlinesAsNoBreakSpace) {
  KovBuffer b(true);
  ins(b, "a\nb");
  EXPECT_EQ(text_of(b), "a\xa0" "b");
  EXPECT_EQ(b.undo_fp, nullptr);  // no log at all
  char out[8];
  ASSERT_NE(b.value(out, sizeof out), 0);
  EXPECT_STREQ(out, "a\nb");
  unsigned char repl[] = "x\ny";
  b.value(repl);
  EXPECT_EQ(text_of(b), "x\xa0y");
}

TEST(TextStore, ModifiedFlagReachesTwinAndCallbackOnlyOnChange) {
  static int calls;
  calls = 0;
  KovBuffer a;
  KovBuffer b(false, &a);
  a.modified_cb = [](KovBuffer*, int) { calls++; };
  ins(a, "x");
  ins(a, "y");
  EXPECT_TRUE(b.modified);
  EXPECT_EQ(calls, 1);
  a.modify_buffer(false);
  EXPECT_FALSE(b.modified);
  EXPECT_EQ(calls, 2);
}

TEST(TextStore, CurrentTimeCountsFromTheEditorEpoch) {
  uint64_t t = current_time();
  uint64_t unix_us = uint64_t(time(nullptr)) * 1000000u;
  // The time is in microseconds, and the allowed slack of 2e6 is two seconds.
  EXPECT_NEAR(double(t), double(unix_us - 946681200ull * 1000000u), 2e6);
}

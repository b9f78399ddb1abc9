// The editing primitives: what each does to text, point, marks and twin.
#include <cstring>

#include "store_fixture.h"

// A twin pane built on `a` shares its text, so `a`'s edits move `b`'s marks and point too. A mark
// that equals the insertion point moves past the new text, while `b`'s point, sitting exactly
// there, stays at 2.
TEST(Insert, MarkAtPointMovesButTwinPointAtPointStays) {
  KovBuffer a;
  ins(a, "abcd");
  KovBuffer b(false, &a);
  goto_offset(a, 2);
  goto_offset(b, 2);
  a.mark[0] = a.text_start + 2;
  b.mark[0] = b.text_start + 2;
  ins(a, "XY");
  EXPECT_EQ(a.mark[0] - a.text_start, 4);
  EXPECT_EQ(b.mark[0] - b.text_start, 4);
  EXPECT_EQ(b.point - b.text_start, 2);  // only strictly after moves
  // `a`'s point is 4 after "XY", so the newline lands before `b`'s point at 6: the point goes to 7
  // and `cur_line` counts the new line above it.
  goto_offset(b, 6);
  ins(a, "\n");
  EXPECT_EQ(b.point - b.text_start, 7);
  EXPECT_EQ(b.cur_line, 1);
  expect_store_sound(b);
}

TEST(Delete, RefusesPastTheEndAndKeepsTheSentinel) {
  KovBuffer b;
  ins(b, "abc\ndef");
  goto_offset(b, 4);
  // Four bytes asked but only three remain after offset 4: refused whole, not clipped.
  EXPECT_EQ(b.delete_char(4), 0);
  EXPECT_EQ(text_of(b), "abc\ndef");
  // The byte at `text_end` stays a newline after a deletion.
  EXPECT_EQ(b.delete_char(3), 1);
  EXPECT_EQ(text_of(b), "abc\n");
  EXPECT_EQ(*b.text_end, '\n');
  EXPECT_EQ(b.delete_char(1), 0);
}

// Deleting 3 at point 2 removes offsets 2 to 4. Marks in that span and one at its end fall back to
// the point, marks after it shift down by 3, and a mark at the point stays.
TEST(Delete, MarksInsideTheRangeGoToThePoint) {
  KovBuffer b;
  ins(b, "0123456789");
  b.mark[1] = b.text_start + 3;
  b.mark[2] = b.text_start + 5;  // == point + k: moves to the point
  b.mark[3] = b.text_start + 8;
  b.mark[4] = b.text_start + 2;  // == point: stays
  goto_offset(b, 2);
  b.delete_char(3);
  EXPECT_EQ(b.mark[1] - b.text_start, 2);
  EXPECT_EQ(b.mark[2] - b.text_start, 2);
  EXPECT_EQ(b.mark[3] - b.text_start, 5);
  EXPECT_EQ(b.mark[4] - b.text_start, 2);
}

// A negative count kills forward onto the kill stack. With `folded` set, the newline styled
// SOFT_BREAK is recorded as a space, so the yank gives "ab cd".
TEST(Delete, NegativeCountKillsAndSoftBreaksGoOutAsBlanks) {
  KovBuffer b;
  ins(b, "ab\ncd");
  b.style_start[2] = SOFT_BREAK;
  b.folded = 1;
  goto_offset(b, 0);
  ASSERT_EQ(b.delete_char(-5), 1);
  EXPECT_EQ(text_of(b), "");
  ASSERT_GT(b.yank(1), 0);
  EXPECT_EQ(text_of(b), "ab cd");
}

// Overwriting stops short of a newline. When the replacement would reach a line end or the
// sentinel, it is inserted instead.
TEST(ReplaceString, OverwritesKeepingStylesButInsertsAcrossALineEnd) {
  KovBuffer b;
  ins(b, "abc\nd");
  b.style_start[0] = 7;
  goto_offset(b, 0);
  b.replace_string(reinterpret_cast<const unsigned char*>("XY"), 2);
  EXPECT_EQ(text_of(b), "XYc\nd");
  EXPECT_EQ(b.style_start[0], 7);
  b.replace_string(reinterpret_cast<const unsigned char*>("12"), 2);  // "c\n": inserts
  EXPECT_EQ(text_of(b), "XY12c\nd");
  goto_offset(b, 6);
  b.replace_string(reinterpret_cast<const unsigned char*>("zz"), 2);  // reaches the sentinel
  EXPECT_EQ(text_of(b), "XY12c\nzzd");
}

TEST(KillLine, Table) {
  struct Case { const char* text; int at; int n; int result; const char* after; };
  // `result` is what kill_line returns: a byte count, -1 for a lone newline removed, and 0 for
  // nothing done.
  const Case cases[] = {
      {"one\ntwo\n", 1, 1, 4, "two\n"},       // whole line from its start
      {"one\ntwo", 5, 1, 3, "one\n"},         // last line without newline
      {"one\ntwo\nthree", 0, 2, 8, "three"},  // two lines
      {"one\ntwo", 0, 3, 0, "one\ntwo"},      // not enough lines: nothing
      {"one\ntwo", 1, 0, 2, "o\ntwo"},        // to the end of the line
      {"one\ntwo", 1, -1, 3, "otwo"},         // newline included
      {"one\ntwo", 3, 0, -1, "onetwo"},       // at a newline: the newline
      {"one", 3, 0, 0, "one"},                // at the end: nothing
  };
  for (const Case& c : cases) {
    KovBuffer b;
    ins(b, c.text);
    goto_offset(b, c.at);
    EXPECT_EQ(b.kill_line(c.n), c.result) << c.text << " @" << c.at << " n=" << c.n;
    EXPECT_EQ(text_of(b), c.after) << c.text << " @" << c.at << " n=" << c.n;
    expect_store_sound(b);
  }
}

TEST(WordDeletion, ForwardAndBackward) {
  KovBuffer b;
  ins(b, "alpha beta  gamma");
  goto_offset(b, 5);
  // Forward deletion from the end of "alpha" takes the blank and "beta", leaving the second blank.
  EXPECT_EQ(b.delete_word(1), 1);
  EXPECT_EQ(text_of(b), "alpha  gamma");
  goto_offset(b, 12);
  EXPECT_EQ(b.rubout_word(1), 1);
  EXPECT_EQ(text_of(b), "alpha  ");
  EXPECT_EQ(b.point - b.text_start, 7);
  goto_offset(b, 0);
  EXPECT_EQ(b.rubout_word(1), 0);  // nothing before the point
}

// In a diff pane, word deletion and region wipe both refuse a span holding a newline, and return
// 0.
TEST(WordDeletion, DiffPaneRefusesToCrossALine) {
  KovBuffer b;
  ins(b, "ab\ncd");
  b.diff_pane = 1;
  goto_offset(b, 2);
  EXPECT_EQ(b.delete_word(1), 0);
  EXPECT_EQ(text_of(b), "ab\ncd");
  b.mark[0] = b.text_start + 4;
  EXPECT_EQ(b.wipe_point_mark(), 0);
}

TEST(Region, WipeAndSelection) {
  KovBuffer b;
  ins(b, "0123456789");
  b.mark[0] = b.text_start + 2;
  goto_offset(b, 6);
  // The region runs from the lower of mark and point, and the point ends at its start.
  EXPECT_EQ(b.wipe_point_mark(), 4);
  EXPECT_EQ(text_of(b), "016789");
  EXPECT_EQ(b.point - b.text_start, 2);
  static int changed_len;
  b.changed_cb = [](KovBuffer*, int, int len, int) { changed_len = len; };
  // Start above end still deletes offsets 1 to 4, reports that length to `changed_cb`, and clears
  // the selection.
  b.sel_start = b.text_start + 5;
  b.sel_end = b.text_start + 1;
  EXPECT_EQ(b.delete_selection(), 4);
  EXPECT_EQ(text_of(b), "09");
  EXPECT_EQ(changed_len, 4);
  EXPECT_EQ(b.sel_start, nullptr);
}

TEST(Clear, EmptiesBothPanes) {
  KovBuffer a;
  ins(a, "x\ny\nz");
  KovBuffer b(false, &a);
  // The first call empties the text and returns 1, while an already empty buffer returns 0. The
  // twin's point, end and line follow.
  EXPECT_EQ(a.clear_buffer(), 1);
  EXPECT_EQ(a.clear_buffer(), 0);
  EXPECT_EQ(b.point, b.text_start);
  EXPECT_EQ(b.text_end, a.text_start);
  EXPECT_EQ(b.cur_line, 0);
  expect_store_sound(b);
}

TEST(CopyLine, PushesTheRestOfTheLineWithoutChangingIt) {
  KovBuffer b;
  ins(b, "keep this\nnext");
  goto_offset(b, 5);
  // From offset 5 the rest of the line is "this", 4 bytes, newline not included. At the line end
  // there is nothing to copy.
  EXPECT_EQ(b.copy_line(), 4);
  EXPECT_EQ(text_of(b), "keep this\nnext");
  goto_offset(b, 9);
  EXPECT_EQ(b.copy_line(), 0);
  goto_offset(b, 14);
  EXPECT_EQ(b.yank(1), 4);
  EXPECT_EQ(text_of(b), "keep this\nnextthis");
}

TEST(Replace, LogsTheOverwriteSoUndoRestoresIt) {
  KovBuffer b;
  ins(b, "hello world");
  // A command boundary is opened first, so one undo_block reverts exactly the 5-byte overwrite
  // that grew to 6.
  b.undo_write_block(UNDO_COMMAND, 0, nullptr, 0, nullptr);
  b.replace(b.text_start + 6, 5, reinterpret_cast<const unsigned char*>("there!"), 6);
  EXPECT_EQ(text_of(b), "hello there!");
  bool changed;
  ASSERT_TRUE(b.undo_block(changed));
  EXPECT_EQ(text_of(b), "hello world");
}

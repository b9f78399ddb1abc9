// The kill stack: record bytes, yank by depth, popping and yank-previous.
#include <cstring>
#include <string>
#include <vector>

#include "store_fixture.h"

static void kill_range(KovBuffer& b, int from, int len) {
  goto_offset(b, from);
  b.delete_char(-len);
}

TEST(KillStack, RecordLayout) {
  KovBuffer b;
  int64_t start = ftello(KovBuffer::kstack_fp);
  fseeko(KovBuffer::kstack_fp, 0, SEEK_END);
  start = ftello(KovBuffer::kstack_fp);
  b.write_killed_block(reinterpret_cast<const unsigned char*>("xyz"), 3, nullptr);
  ASSERT_EQ(KovBuffer::cur_killed_blk, start + 15);
  unsigned char rec[15];
  fseeko(KovBuffer::kstack_fp, start, SEEK_SET);
  ASSERT_EQ(fread(rec, 1, 15, KovBuffer::kstack_fp), 15u);
  int32_t n;
  int64_t link;
  memcpy(&n, rec, 4);
  memcpy(&link, rec + 7, 8);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(memcmp(rec + 4, "xyz", 3), 0);
  EXPECT_EQ(link, start);
}

TEST(KillStack, YankByDepthAndPop) {
  KovBuffer b;
  ins(b, "first second third");
  kill_range(b, 0, 6);    // "first "
  kill_range(b, 0, 7);    // "second "
  EXPECT_EQ(text_of(b), "third");
  goto_offset(b, 5);
  EXPECT_EQ(b.yank(2), 6);
  EXPECT_EQ(text_of(b), "thirdfirst ");
  EXPECT_EQ(b.up_kill_stack(1), 1);
  EXPECT_EQ(b.yank(1), 6);  // the item below the former top
  EXPECT_EQ(text_of(b), "thirdfirst first ");
  kill_range(b, 0, 5);      // a new kill goes on top, the popped one below it
  EXPECT_EQ(b.yank(1), 5);
  EXPECT_EQ(b.yank(2), 7);
  EXPECT_EQ(text_of(b), "thirdsecond first first ");
}

TEST(KillStack, PopPastTheBottomLeavesTheTop) {
  KovBuffer b;
  int64_t top = KovBuffer::cur_killed_blk;
  EXPECT_EQ(b.up_kill_stack(1000000), 0);
  EXPECT_EQ(KovBuffer::cur_killed_blk, top);
  EXPECT_EQ(b.yank(1000000), 0);
}

TEST(KillStack, DiffPaneDoesNotYankLines) {
  KovBuffer b;
  ins(b, "a\nb");
  kill_range(b, 0, 2);
  b.diff_pane = 1;
  EXPECT_EQ(b.yank(1), 2);  // the length, but nothing inserted
  EXPECT_EQ(text_of(b), "b");
}

TEST(KillStack, ClipboardOneShotAndOption) {
  KovBuffer b;
  ins(b, "abcdef");
  KovBuffer::clipboard_text.clear();
  kill_range(b, 0, 1);
  EXPECT_EQ(KovBuffer::clipboard_text, "");
  b.kill_to_clipboard = 1;
  kill_range(b, 0, 2);
  EXPECT_EQ(KovBuffer::clipboard_text, "bc");
  EXPECT_FALSE(b.kill_to_clipboard);
  KovBuffer::also_clipboard = true;
  kill_range(b, 0, 1);
  EXPECT_EQ(KovBuffer::clipboard_text, "d");
  KovBuffer::also_clipboard = false;
  kill_range(b, 0, 1);
  EXPECT_EQ(b.top_ks_to_clipb(), 1);
  EXPECT_EQ(KovBuffer::clipboard_text, "e");
}

TEST(YankPrevious, CyclesOlderItemsThenStartsAgain) {
  // A kill stack of its own: the process-wide one holds whatever earlier
  // tests killed, in whatever order they ran, and may be deeper than a walk
  // to its bottom should take.
  if (KovBuffer::kstack_fp) fclose(KovBuffer::kstack_fp);
  KovBuffer::kstack_fp = nullptr;
  KovBuffer::cur_killed_blk = 0;
  KovBuffer b;
  ins(b, "AB");
  kill_range(b, 0, 1);  // "A"
  kill_range(b, 0, 1);  // "B", the top
  ASSERT_EQ(text_of(b), "");
  EXPECT_TRUE(b.yank_previous_());
  EXPECT_EQ(text_of(b), "B");
  EXPECT_TRUE(b.yank_previous_());
  EXPECT_EQ(text_of(b), "A");
  int guard = 0;
  while (b.yank_previous_() && guard++ < 1000) {
  }
  EXPECT_EQ(text_of(b), "");  // past the bottom: the last item removed
  EXPECT_TRUE(b.yank_previous_());
  EXPECT_EQ(text_of(b), "B");  // from the top again
}

TEST(YankPrevious, DoesNothingAfterOtherEdits) {
  KovBuffer b;
  ins(b, "xy");
  kill_range(b, 0, 2);
  ins(b, "keep");
  EXPECT_TRUE(b.yank_previous_());
  EXPECT_EQ(text_of(b), "keepxy");
  ins(b, "!");               // unrelated edit: the yanked text is no longer before the point
  EXPECT_FALSE(b.yank_previous_());
  EXPECT_EQ(text_of(b), "keepxy!");
  goto_offset(b, 0);
  EXPECT_TRUE(b.yank_previous_());  // starts afresh from the top
  EXPECT_EQ(text_of(b), "xykeepxy!");
}

// The items from the top down, as far as `depth`.
static std::vector<std::string> top_items(int depth) {
  std::vector<std::string> items;
  for (int i = 1; i <= depth; i++) {
    KovBuffer y;
    if (y.yank(i) == 0) break;
    items.push_back(text_of(y));
  }
  return items;
}

// What the journal notes, done again from the same stack, leaves the same
// items: bytes of any value (a zero, bytes above 0x7F), pops and a dropped top.
TEST(KillStack, JournalDoneAgainLeavesTheSameItems) {
  KovBuffer b;
  b.write_killed_block(reinterpret_cast<const unsigned char*>("below"), 5, nullptr);
  int64_t base = KovBuffer::cur_killed_blk;
  std::string noted;
  KovBuffer::kill_journal = &noted;
  const unsigned char odd[] = {'a', 0, 0xE9, 0xFF, '\n'};
  b.write_killed_block(odd, 5, nullptr);
  b.write_killed_block(reinterpret_cast<const unsigned char*>("xy"), 2, nullptr);
  b.up_kill_stack(1);
  b.write_killed_block(reinterpret_cast<const unsigned char*>("z"), 1, nullptr);
  b.drop_kill_top();
  b.write_killed_block(reinterpret_cast<const unsigned char*>("last"), 4, nullptr);
  KovBuffer::kill_journal = nullptr;
  std::vector<std::string> recorded = top_items(3);
  ASSERT_EQ(recorded.size(), 3u);
  // A push lies on every record in the file, the popped "xy" too.
  EXPECT_EQ(recorded[0], "last");
  EXPECT_EQ(recorded[1], "xy");
  EXPECT_EQ(recorded[2], std::string(reinterpret_cast<const char*>(odd), 5));

  KovBuffer::cur_killed_blk = base;
  EXPECT_TRUE(b.apply_kill_journal(noted.c_str()));
  EXPECT_EQ(top_items(3), recorded);
  // A damaged note does nothing it cannot read.
  EXPECT_FALSE(b.apply_kill_journal("P6;"));
  EXPECT_FALSE(b.apply_kill_journal("Q;"));
  EXPECT_FALSE(b.apply_kill_journal("P61"));
}

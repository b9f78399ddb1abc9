// Many replacements in one pass against the same replacements made one at a
// time with the primitives (the point to the match's end, a Command record,
// the point to its start, a deletion, an insertion): the same text, styles,
// point, marks, twin pane and current lines, and undo and redo that take
// back and bring back one replacement at a time as theirs do, from a log
// that grows by a few bytes a replacement beside the bytes it changed.
#include <cstring>
#include <vector>

#include "store_fixture.h"

namespace {

struct Swap {
  int64_t start, end;
  std::string by;
};

struct Case {
  const char* name;
  std::string text;            // '~' is a soft break
  std::vector<Swap> swaps;
  int64_t twin_point;
  std::vector<int64_t> marks;  // marks 0.. of both panes, at these offsets
  int64_t step_after = 0;      // the point ends this far past the last replacement
};

// A text with its soft breaks, both panes' marks set, the point at the
// first match's end, a Command record written as the loop's start does.
void setup(KovBuffer& b, KovBuffer& twin, const Case& c) {
  std::string t = c.text;
  for (char& ch : t)
    if (ch == '~') ch = '\n';
  ins(b, t);
  for (size_t i = 0; i < c.text.size(); i++)
    if (c.text[i] == '~') b.style_start[i] = SOFT_BREAK, b.folded = 1;
  for (size_t i = 0; i < c.text.size(); i++)
    if (c.text[i] == 'S') b.style_start[i] = 5;  // a styled byte: a deletion must log its style
  b.modified = 0;
  b.set_point(b.text_start + 1);  // the current line is counted from a point that moves
  goto_offset(twin, c.twin_point);
  for (size_t i = 0; i < c.marks.size(); i++) {
    b.mark[i] = b.text_start + c.marks[i];
    twin.mark[i] = b.text_start + std::min<int64_t>(c.text.size(), c.marks[i] + 1);
  }
  goto_offset(b, c.swaps.front().end);
}

void expect_same(KovBuffer& a, KovBuffer& ta, KovBuffer& b, KovBuffer& tb) {
  EXPECT_EQ(text_of(a), text_of(b));
  EXPECT_EQ(styles_of(a), styles_of(b));
  EXPECT_EQ(a.point - a.text_start, b.point - b.text_start);
  EXPECT_EQ(a.cur_line, b.cur_line);
  EXPECT_EQ(ta.point - ta.text_start, tb.point - tb.text_start);
  EXPECT_EQ(ta.cur_line, tb.cur_line);
  for (int i = 0; i < 10; i++) {
    EXPECT_EQ(a.mark[i] ? a.mark[i] - a.text_start : -1, b.mark[i] ? b.mark[i] - b.text_start : -1) << "mark " << i;
    EXPECT_EQ(ta.mark[i] ? ta.mark[i] - ta.text_start : -1, tb.mark[i] ? tb.mark[i] - tb.text_start : -1)
        << "twin mark " << i;
  }
  EXPECT_EQ(a.modified, b.modified);
  EXPECT_EQ(a.edit_count, b.edit_count);
  expect_store_sound(a);
  expect_store_sound(ta);
}

const Case cases[] = {
    {"apart", "one two one two", {{0, 3, "1"}, {8, 11, "1"}}, 5, {0, 3, 9, 15}},
    {"touching", "ababab", {{0, 2, "x"}, {2, 4, "xyz"}, {4, 6, ""}}, 3, {0, 2, 4, 6, 1}},
    {"empty matches", "abc", {{0, 0, "-"}, {1, 1, "-"}, {2, 2, "-"}, {3, 3, "-"}}, 1, {0, 1, 3}},
    {"empty after a match", "aab", {{0, 2, "X"}, {2, 2, "Y"}}, 2, {2, 1, 0}, 1},
    {"empty by empty", "ab", {{0, 0, ""}, {1, 1, ""}}, 1, {1}, 1},
    {"newlines and a soft break", "ab~cd\nef\ngh", {{1, 4, "\n\n"}, {6, 8, ""}, {9, 10, "x\ny"}}, 7,
     {2, 7, 11}},
    {"styled bytes deleted", "aSSbSS", {{1, 3, "q"}, {4, 6, ""}}, 6, {3, 5}},
    {"the text grows past its room", std::string(100, '.'),
     {{10, 11, std::string(3000, 'a')}, {50, 50, std::string(3000, 'b')}, {99, 100, "\n"}}, 60, {10, 50, 100}},
    {"everything goes", "xxxx", {{0, 4, ""}}, 2, {0, 2, 4}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReplaceRanges : public ::testing::TestWithParam<Case> {};

TEST_P(ReplaceRanges, AsIfMadeOneAtATime) {
  const Case& c = GetParam();
  int64_t keep_alloc = KovBuffer::first_alloc;
  KovBuffer::first_alloc = 4096;
  KovBuffer a, b;
  KovBuffer ta(false, &a), tb(false, &b);
  setup(a, ta, c);
  setup(b, tb, c);

  ReplacementList r;
  for (const Swap& s : c.swaps) ASSERT_TRUE(r.add(s.start, s.end, s.by.data(), static_cast<int64_t>(s.by.size())));
  int64_t shift = 0, last_end = 0;
  for (const Swap& s : c.swaps) {
    goto_offset(b, s.end + shift);
    b.undo_write_block(UNDO_COMMAND, static_cast<int>(b.point - b.text_start), nullptr, 0, nullptr);
    goto_offset(b, s.start + shift);
    b.delete_char(static_cast<int>(s.end - s.start));
    b.insert_string(reinterpret_cast<const unsigned char*>(s.by.data()), static_cast<int>(s.by.size()), nullptr);
    shift += s.by.size() - (s.end - s.start);
    last_end = b.point - b.text_start;
  }
  goto_offset(b, last_end + c.step_after);

  size_t log_before = log_bytes(a).size();
  ASSERT_TRUE(a.replace_ranges(r, last_end + c.step_after));
  expect_same(a, ta, b, tb);
  // A few bytes a replacement, beside the bytes it takes away (twice when
  // they have styles) and those it puts in; nothing by nothing changes
  // nothing and leaves a Command record alone.
  size_t bound = 0;
  for (const Swap& s : c.swaps)
    bound += s.end == s.start && s.by.empty() ? UNDO_HEADER + UNDO_LINK : 12 + 2 * (s.end - s.start) + s.by.size();
  EXPECT_LE(log_bytes(a).size() - log_before, bound);

  // Undo takes back one replacement at a time, to the text as it was, and
  // redo brings them back one at a time.
  std::string blanked = c.text;
  for (char& ch : blanked)
    if (ch == '~') ch = ' ';
  bool changed;
  int groups = 0;
  auto expect_step = [&](const char* what, int i) {
    EXPECT_EQ(text_of(a), text_of(b)) << what << " " << i;
    EXPECT_EQ(styles_of(a), styles_of(b)) << what << " " << i;
    EXPECT_EQ(a.point - a.text_start, b.point - b.text_start) << what << " " << i;
    EXPECT_EQ(a.modified, b.modified) << what << " " << i;
  };
  for (size_t i = 0; i < c.swaps.size(); i++) {
    if (c.swaps[i].start == c.swaps[i].end && c.swaps[i].by.empty()) continue;  // nothing to take back
    ASSERT_TRUE(a.undo_block(changed));
    ASSERT_TRUE(b.undo_block(changed));
    expect_step("after undo", ++groups);
  }
  EXPECT_EQ(text_of(a), blanked);
  for (int i = 1; i <= groups; i++) {
    ASSERT_TRUE(a.redo_block(changed));
    ASSERT_TRUE(b.redo_block(changed));
    expect_step("after redo", i);
  }
  KovBuffer::first_alloc = keep_alloc;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceRanges, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           std::string n = i.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// The undo history numbers a replace-all's records as it numbers every
// record: one after another as the sequence counter gave them out. A long
// match logged as three records of its own and a replacement that lists
// nothing (an insertion) take their numbers too. Expected: the records
// each replacement makes, numbered in turn after the two of the typing.
TEST(ReplaceRangesHistory, NumbersEveryRecordInTurn) {
  struct Record {
    const char* kind;
    int64_t n;  // bytes it lists
  };
  std::vector<Record> expected = {{"Command", 0}};
  std::string text;
  for (int i = 0; i < 150; i++) text += "ab ";
  const int64_t long_at = static_cast<int64_t>(text.size()), long_len = 40000;
  text += std::string(long_len, 'L');
  for (int i = 0; i < 100; i++) text += "ab ";
  expected.push_back({"Insert", static_cast<int64_t>(text.size())});
  ReplacementList r;
  for (int64_t at = 0; at < static_cast<int64_t>(text.size()); at++) {
    if (at == long_at) {
      ASSERT_TRUE(r.add(at, at + long_len, "z", 1));
      expected.insert(expected.end(), {{"Command", 0}, {"Delete", long_len}, {"Insert", 1}});
      at += long_len - 1;
    } else if (text[at] == 'a') {
      ASSERT_TRUE(r.add(at, at + 1, "xy", 2));
      expected.push_back({"Replace", 1});
    } else if (at % 61 == 0) {
      ASSERT_TRUE(r.add(at, at, "+", 1));  // before a blank or a b: an empty match
      expected.push_back({"Replace", 0});
    }
  }
  KovBuffer b;
  b.undo_write_block(UNDO_COMMAND, 0, nullptr, 0, nullptr);
  ins(b, text);
  ASSERT_TRUE(b.replace_ranges(r, 0));

  std::string want;
  for (size_t k = expected.size(); k-- > 0;)
    if (expected[k].n > 0) want += std::to_string(k + 1) + ": " + expected[k].kind + " " + std::to_string(expected[k].n) + " chars\n";
  want += "\n";
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  b.undo_history(out);
  fclose(out);
  EXPECT_EQ(std::string(buf, len), want);
  free(buf);
  // The numbers that diff windows read, on both sides of the undo pointer.
  const uint32_t last = static_cast<uint32_t>(expected.size());
  EXPECT_EQ(b.get_undo_block_num(true), 2 * last);
  bool changed;
  ASSERT_TRUE(b.undo_block(changed));
  EXPECT_EQ(b.get_undo_block_num(false), 2 * last);
  EXPECT_EQ(b.get_undo_block_num(true), 2 * (last - 1));
}

}  // namespace

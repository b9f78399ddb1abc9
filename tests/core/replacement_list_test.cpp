// The packed replacement list gives back, forward and backward, the
// replacements put in: values of one varint byte and of several (gaps,
// lengths and new texts past 127 bytes and past 16 KiB), empty ones, and
// ones that start where the one before ends.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/replacement_list.h"

namespace {

struct Put {
  int64_t start, end;
  std::string by;
};

void expect_item(const ReplacementList& list, const ReplacementList::Item& x, const Put& p, int64_t at, size_t i) {
  EXPECT_EQ(x.start, p.start) << i;
  EXPECT_EQ(x.end, p.end) << i;
  EXPECT_EQ(x.at, at) << i;
  ASSERT_EQ(x.len, static_cast<int64_t>(p.by.size())) << i;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(list.pool()) + x.at, x.len), p.by) << i;
}

TEST(ReplacementList, ReadsBackWhatWasPutInBothWays) {
  std::mt19937 rng(7);
  const int64_t sizes[] = {0, 1, 2, 127, 128, 300, 16383, 16384, 70001, 1 << 21};
  auto pick = [&] { return sizes[rng() % (sizeof sizes / sizeof *sizes)]; };
  std::vector<Put> put;
  ReplacementList list;
  int64_t end = 0, growth = 0;
  for (int i = 0; i < 400; i++) {
    Put p;
    p.start = end + (rng() % 3 == 0 ? 0 : pick());
    p.end = p.start + (rng() % 2 ? pick() % 1000 : pick());
    p.by = std::string(static_cast<size_t>(rng() % 4 == 0 ? pick() % 5000 : pick() % 200), static_cast<char>('a' + i % 26));
    ASSERT_TRUE(list.add(p.start, p.end, p.by.data(), static_cast<int64_t>(p.by.size())));
    growth += static_cast<int64_t>(p.by.size()) - (p.end - p.start);
    end = p.end;
    put.push_back(p);
  }
  ASSERT_EQ(list.count(), static_cast<int64_t>(put.size()));
  EXPECT_EQ(list.growth(), growth);
  EXPECT_FALSE(list.add(end - 1, end + 5, "x", 1)) << "before the end of the last one";

  std::vector<int64_t> at(put.size() + 1, 0);
  for (size_t i = 0; i < put.size(); i++) at[i + 1] = at[i] + static_cast<int64_t>(put[i].by.size());
  ReplacementList::Cursor c = list.begin();
  for (size_t i = 0; i < put.size(); i++, c.next()) {
    ASSERT_FALSE(c.at_end());
    expect_item(list, *c, put[i], at[i], i);
    EXPECT_EQ(c.next_adjoins(), i + 1 < put.size() && put[i + 1].start == put[i].end) << i;
  }
  EXPECT_TRUE(c.at_end());
  c = list.last();
  for (size_t i = put.size(); i-- > 0; c.prev()) {
    expect_item(list, *c, put[i], at[i], i);
    EXPECT_EQ(c.first(), i == 0);
    if (i == 0) break;
  }
  // Moved whole: the list left behind is empty.
  ReplacementList moved = std::move(list);
  EXPECT_EQ(moved.count(), static_cast<int64_t>(put.size()));
  EXPECT_TRUE(list.empty());
}

}  // namespace

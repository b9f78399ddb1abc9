// Random edits on two panes of one store, checked after every step against a
// plain string: text, sentinels, style parity, line index, current lines,
// marks, and undo/redo against the sequence of texts the edits produced.
#include <algorithm>
#include <random>
#include <vector>

#include "store_fixture.h"

namespace {

int newlines_before(const KovBuffer& b, const unsigned char* p) {
  return static_cast<int>(std::count(b.text_start, const_cast<unsigned char*>(p), '\n'));
}

void expect_matches(KovBuffer& b, const std::string& model) {
  ASSERT_EQ(text_of(b), model);
  expect_store_sound(b);
  ASSERT_EQ(b.cur_line, newlines_before(b, b.point));
  b.make_lines(false);
  int expected_lines = static_cast<int>(std::count(model.begin(), model.end(), '\n')) + 1;
  ASSERT_EQ(b.line_count, expected_lines);
  int line = 0;
  ASSERT_EQ(b.lines[0], b.text_start);
  for (size_t i = 0; i < model.size(); i++)
    if (model[i] == '\n') {
      ASSERT_EQ(b.lines[++line], b.text_start + i + 1);
    }
  ASSERT_EQ(b.lines[expected_lines], b.text_end + 1);
  // Hashes kept by the edits themselves match the lines they stand for.
  b.make_lines(true);
  for (int i = 0; i < expected_lines; i++) {
    ASSERT_EQ(b.line_hashes[i], line_hash(b.lines[i], b.text_end)) << "line " << i;
    ASSERT_EQ(b.line_hashes_nb[i], line_hash_no_blanks(b.lines[i], b.text_end)) << "line " << i;
  }
  for (int i = expected_lines; i < expected_lines + 5; i++) ASSERT_EQ(b.line_hashes[i], 0u);
}

class Model {
 public:
  explicit Model(unsigned seed) : rng_(seed) {}

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  std::string random_text() {
    static const char alphabet[] = "ab \n\txyz";
    std::string s(1 + pick(pick(4) == 0 ? 300 : 8), ' ');
    for (char& c : s) c = alphabet[pick(sizeof alphabet - 1)];
    return s;
  }

  void run(int steps) {
    KovBuffer::first_alloc = 16;
    KovBuffer a;
    KovBuffer b(false, &a);
    KovBuffer::first_alloc = 4096;
    KovBuffer* views[2] = {&a, &b};
    std::vector<std::string> states{""};
    size_t at = 0;
    std::vector<std::string> kills;
    for (int step = 0; step < steps; step++) {
      SCOPED_TRACE("step " + std::to_string(step));
      KovBuffer& v = *views[pick(2)];
      std::string text = states[at];
      int64_t p = v.point - v.text_start;
      std::string next = text;
      int op = pick(10);
      bool edits = true;
      auto command = [&] { v.undo_write_block(UNDO_COMMAND, static_cast<int>(p), nullptr, 0, nullptr); };
      if (op <= 2) {  // insert
        std::string s = random_text();
        next.insert(p, s);
        command();
        ins(v, s);
      } else if (op == 3 && p < int64_t(text.size())) {  // delete forward
        int k = 1 + pick(static_cast<int>(std::min<int64_t>(text.size() - p, 40)));
        next.erase(p, k);
        command();
        ASSERT_EQ(v.delete_char(k), 1);
      } else if (op == 4 && p < int64_t(text.size())) {  // kill
        int k = 1 + pick(static_cast<int>(std::min<int64_t>(text.size() - p, 40)));
        kills.push_back(text.substr(p, k));
        next.erase(p, k);
        command();
        ASSERT_EQ(v.delete_char(-k), 1);
      } else if (op == 5 && !kills.empty()) {  // yank
        int n = 1 + pick(static_cast<int>(std::min<size_t>(kills.size(), 3)));
        next.insert(p, kills[kills.size() - n]);
        command();
        ASSERT_EQ(v.yank(n), int(kills[kills.size() - n].size()));
      } else if (op == 6) {  // move, set marks
        edits = false;
        goto_offset(v, pick(static_cast<int>(text.size()) + 1));
        v.mark[pick(10)] = v.text_start + pick(static_cast<int>(text.size()) + 1);
      } else if (op == 7 && at > 0) {
        edits = false;
        bool fc;
        ASSERT_TRUE(v.undo_block(fc));
        at--;
      } else if (op == 8 && at + 1 < states.size()) {
        edits = false;
        bool fc;
        ASSERT_TRUE(v.redo_block(fc));
        at++;
      } else {
        edits = false;
      }
      if (edits && next != text) {
        states.resize(at + 1);
        states.push_back(next);
        at++;
      }
      ASSERT_NO_FATAL_FAILURE(expect_matches(a, states[at]));
      ASSERT_NO_FATAL_FAILURE(expect_matches(b, states[at]));
    }
    // Undo of everything gives the first text, redo of everything the last.
    bool fc;
    while (at > 0) {
      ASSERT_TRUE(a.undo_block(fc));
      at--;
      ASSERT_EQ(text_of(a), states[at]);
    }
    EXPECT_FALSE(a.undo_block(fc));
    EXPECT_EQ(text_of(b), "");
    while (at + 1 < states.size()) {
      ASSERT_TRUE(b.redo_block(fc));
      at++;
      ASSERT_EQ(text_of(b), states[at]);
    }
    EXPECT_EQ(text_of(a), states.back());
  }

 private:
  std::mt19937 rng_;
};

}  // namespace

// One test for each seed, so that each stays well inside the per-test time
// limit on a loaded machine.
class StoreModelSeed : public ::testing::TestWithParam<unsigned> {};

TEST_P(StoreModelSeed, RandomEditsOnTwoPanes) {
  Model m(GetParam());
  ASSERT_NO_FATAL_FAILURE(m.run(1500));
}

INSTANTIATE_TEST_SUITE_P(Seeds, StoreModelSeed, ::testing::Values(1u, 2u, 3u, 42u));

// Style bytes set inside the text (as the colouriser does) never reappear
// under text inserted later, wherever the text grew, shrank or moved.
TEST(StoreModel, StylesNeverLeakIntoNewText) {
  std::mt19937 rng(7);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  KovBuffer::first_alloc = 16;
  KovBuffer b;
  KovBuffer::first_alloc = 4096;
  std::string text, styles;
  for (int step = 0; step < 4000; step++) {
    SCOPED_TRACE("step " + std::to_string(step));
    int op = pick(4);
    int64_t len = static_cast<int64_t>(text.size());
    if (op == 0) {  // insert, often at the end
      int64_t at = pick(3) ? len : pick(static_cast<int>(len) + 1);
      std::string s(1 + pick(pick(5) == 0 ? 200 : 6), 'a' + pick(26));
      goto_offset(b, at);
      ins(b, s);
      text.insert(at, s);
      styles.insert(at, std::string(s.size(), '\0'));
    } else if (op == 1 && len > 0) {  // delete, often the tail
      int64_t at = pick(2) ? std::max<int64_t>(len - 1 - pick(50), 0) : pick(static_cast<int>(len));
      int k = 1 + pick(static_cast<int>(std::min<int64_t>(len - at, 60)));
      goto_offset(b, at);
      ASSERT_EQ(b.delete_char(k), 1);
      text.erase(at, k);
      styles.erase(at, k);
    } else if (op == 2 && len > 0) {  // colour some bytes
      for (int i = 0; i < 5; i++) {
        int64_t at = pick(static_cast<int>(len));
        unsigned char v = static_cast<unsigned char>(1 + pick(31));
        b.style_start[at] = v;
        styles[at] = static_cast<char>(v);
      }
    } else if (op == 3 && pick(20) == 0) {
      b.clear_buffer();
      text.clear();
      styles.clear();
    }
    ASSERT_EQ(text_of(b), text);
    ASSERT_EQ(std::string(reinterpret_cast<char*>(b.style_start), b.length()), styles);
    ASSERT_EQ(*b.style_end, 0);
  }
}

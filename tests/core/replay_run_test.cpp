// Many undo groups undone (and redone) by one command against the same
// groups undone one at a time: the same text, styles, point, current line,
// marks of both panes, modified flag, goal column, line index and undo log
// (its records and the position in it). The texts are loaded from files in
// UTF-8 and in Latin-1, edited by replace-alls and by runs of repeated
// edits, as a macro makes them.
#include <cstdio>
#include <string>
#include <vector>

#include "store_fixture.h"

namespace {

int64_t off(const KovBuffer& b, const unsigned char* p) { return p ? p - b.text_start : -1; }

// UTF-8 of Latin-1 letters as Latin-1: each two-byte sequence is one byte.
std::string latin1(const std::string& utf8) {
  std::string l;
  for (size_t i = 0; i < utf8.size(); i++) {
    unsigned char c = utf8[i];
    if (c >= 0xC0 && i + 1 < utf8.size()) {
      l += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      i++;
    } else {
      l += static_cast<char>(c);
    }
  }
  return l;
}

// German, French and Danish lines with their accents, in the file's charset.
std::string sample(bool utf8) {
  const char* lines[] = {
      "Grüße aus Köln, naïve café au lait\n",
      "Å være eller ikke å være: søster og bror\n",
      "über den Fluß, à la française, voilà\n",
      "ordinary ASCII line with a tab\there\n",
  };
  std::string s;
  for (int i = 0; i < 24; i++) s += lines[i % 4];
  return utf8 ? s : latin1(s);
}

// Every occurrence of `word` replaced by `by` in one pass, as replace-all
// makes it: one group per replacement.
void replace_all(KovBuffer& b, const std::string& word, const std::string& by) {
  std::string t = text_of(b);
  ReplacementList r;
  for (size_t at = t.find(word); at != std::string::npos; at = t.find(word, at + word.size()))
    ASSERT_TRUE(r.add(int64_t(at), int64_t(at + word.size()), by.data(), int64_t(by.size())));
  ASSERT_FALSE(r.empty());
  ASSERT_TRUE(b.replace_ranges(r, r.last()->end + r.growth()));
}

// A macro run: the same few edits repeated, each repetition one group (a
// Command record first) or all of them one group. `step` picks where each
// repetition edits.
enum class Where { Forward, Backward, Alternate };

void macro(KovBuffer& b, int times, Where where, bool one_group) {
  if (one_group) b.undo_write_block(UNDO_COMMAND, int(b.point - b.text_start), nullptr, 0, nullptr);
  for (int i = 0; i < times; i++) {
    int64_t len = b.length();
    int64_t at = 0;
    switch (where) {
      case Where::Forward: at = (i * 37) % len; break;
      case Where::Backward: at = len - 1 - (i * 37) % len; break;
      case Where::Alternate: at = i % 2 ? len - 3 - i % 5 : i % 7; break;
    }
    if (!one_group) b.undo_write_block(UNDO_COMMAND, int(b.point - b.text_start), nullptr, 0, nullptr);
    goto_offset(b, at);
    b.delete_char(2);
    ins(b, i % 3 ? "ab" : "\xe9t\xe9\n");
    if (i % 4 == 0) {
      b.style_start[b.point - b.text_start] = 7;  // a coloured byte the deletion logs
      b.delete_char(1);
    }
  }
}

struct Case {
  const char* name;
  bool utf8;                      // the file is UTF-8, else Latin-1
  void (*edit)(KovBuffer&);
  int count;                      // groups undone by one command, then redone
};

const Case cases[] = {
    {"replace_all_shorter_utf8", true,
     [](KovBuffer& b) { replace_all(b, latin1("ü"), "ue"); }, 60},
    {"replace_all_shorter_latin1", false,
     [](KovBuffer& b) { replace_all(b, latin1("ü"), "ue"); }, 60},
    {"replace_all_with_newlines", true,
     [](KovBuffer& b) { replace_all(b, ", ", ",\n  "); }, 1000},
    {"replace_all_deleting", false,
     [](KovBuffer& b) { replace_all(b, latin1("være"), ""); }, 20},
    {"two_replace_alls_then_past_the_load", true,
     [](KovBuffer& b) {
       replace_all(b, "e", "EE");
       replace_all(b, "EE", latin1("é"));
     },
     100000},
    {"part_of_a_replace_all", false,
     [](KovBuffer& b) { replace_all(b, "a", "[a]"); }, 33},
    {"macro_forward", true, [](KovBuffer& b) { macro(b, 60, Where::Forward, false); }, 60},
    {"macro_backward", false, [](KovBuffer& b) { macro(b, 60, Where::Backward, false); }, 45},
    {"macro_far_apart", true, [](KovBuffer& b) { macro(b, 300, Where::Alternate, false); }, 300},
    {"macro_one_group", false, [](KovBuffer& b) { macro(b, 200, Where::Forward, true); }, 1},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

struct Views {
  KovBuffer b;
  KovBuffer twin{false, &b};
};

void setup(Views& v, const Case& c, const std::string& path) {
  ASSERT_EQ(v.b.load_file(path.c_str()), 1);
  int64_t len = v.b.length();
  for (int64_t i = 0; i < len; i += 5) v.b.style_start[i] = 3;  // coloured, as a mode would
  for (int i = 0; i < 10; i++) {
    v.b.mark[i] = v.b.text_start + (len * i) / 9;
    v.twin.mark[i] = v.b.text_start + (len * (9 - i)) / 9;
  }
  goto_offset(v.twin, len / 2);
  goto_offset(v.b, len / 3);
  c.edit(v.b);
}

void expect_same(Views& x, Views& y, const char* when) {
  SCOPED_TRACE(when);
  KovBuffer& a = x.b;
  KovBuffer& b = y.b;
  expect_store_sound(a);
  ASSERT_EQ(text_of(a), text_of(b));
  EXPECT_EQ(styles_of(a), styles_of(b));
  EXPECT_EQ(off(a, a.point), off(b, b.point));
  EXPECT_EQ(a.cur_line, b.cur_line);
  EXPECT_EQ(a.modified, b.modified);
  EXPECT_EQ(a.goal_col_px, b.goal_col_px);
  EXPECT_EQ(a.edit_count, b.edit_count);
  EXPECT_STREQ(a.file_name ? a.file_name : "", b.file_name ? b.file_name : "");
  for (int i = 0; i < 10; i++) {
    EXPECT_EQ(off(a, a.mark[i]), off(b, b.mark[i])) << "mark " << i;
    EXPECT_EQ(off(a, x.twin.mark[i]), off(b, y.twin.mark[i])) << "twin's mark " << i;
  }
  EXPECT_EQ(off(a, x.twin.point), off(b, y.twin.point));
  EXPECT_EQ(x.twin.cur_line, y.twin.cur_line);
  EXPECT_EQ(x.twin.text_end, a.text_end);
  EXPECT_EQ(ftello(a.undo_fp), ftello(b.undo_fp));
  EXPECT_EQ(a.undo_end, b.undo_end);
  EXPECT_EQ(log_bytes(a), log_bytes(b));
  a.make_lines(false);
  b.make_lines(false);
  ASSERT_EQ(a.line_count, b.line_count);
  for (int i = 0; i <= a.line_count; i++) ASSERT_EQ(off(a, a.lines[i]), off(b, b.lines[i])) << "line " << i;
}

class ReplayRun : public ::testing::TestWithParam<Case> {};

TEST_P(ReplayRun, ManyGroupsAtOnceAsOneByOne) {
  const Case& c = GetParam();
  std::string path = KovBuffer::home_dir + "/" + c.name + ".txt";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::string s = sample(c.utf8);
  fwrite(s.data(), 1, s.size(), f);
  fclose(f);
  int64_t keep_alloc = KovBuffer::first_alloc, keep_walk = KovBuffer::replay_walk_min;
  KovBuffer::first_alloc = 16;  // the rewrite grows the store too
  KovBuffer::replay_walk_min = 8;
  {
    Views run, single;
    setup(run, c, path);
    setup(single, c, path);
    expect_same(run, single, "after the edits");
    std::string edited = text_of(run.b);
    for (bool forward : {false, true}) {
      bool fc;
      int done_run = 0, done_single = 0;
      run.b.begin_replay_run();
      while (done_run < c.count && (forward ? run.b.redo_block(fc) : run.b.undo_block(fc))) done_run++;
      run.b.end_replay_run();
      while (done_single < c.count && (forward ? single.b.redo_block(fc) : single.b.undo_block(fc)))
        done_single++;
      EXPECT_EQ(done_run, done_single);
      expect_same(run, single, forward ? "after redo" : "after undo");
    }
    EXPECT_EQ(text_of(run.b), edited);
  }
  KovBuffer::first_alloc = keep_alloc;
  KovBuffer::replay_walk_min = keep_walk;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplayRun, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// Undone in one pass past a load, a text comes back into the store that the
// load made for a shorter file: when it fills that store exactly, the store
// grows first, as one group undone alone would grow it.
TEST(ReplayRunStore, ATextFillingTheStoreExactlyComesBackWhole) {
  std::string path = KovBuffer::home_dir + "/short.txt";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fputs("short\n", f);
  fclose(f);
  int64_t capacity;
  {
    KovBuffer probe;
    ASSERT_EQ(probe.load_file(path.c_str()), 1);
    capacity = probe.capacity;
  }
  for (int64_t len : {capacity - 1, capacity, capacity + 1}) {
    SCOPED_TRACE(len);
    KovBuffer b;
    std::string before;
    for (int64_t i = 0; i < len; i++) before += static_cast<char>(i % 60 == 59 ? '\n' : 'a' + i % 26);
    b.undo_write_block(UNDO_COMMAND, 0, nullptr, 0, nullptr);
    ins(b, before);
    b.undo_write_block(UNDO_COMMAND, int(len), nullptr, 0, nullptr);
    ASSERT_EQ(b.load_file(path.c_str()), 1);
    ASSERT_EQ(b.capacity, capacity) << "the load made a store of its own size";
    // Letters typed one by one into the loaded text, each a group, make the
    // run long enough to be written in one pass; undone with the load (one
    // group, the text typed before it a group of its own below), they bring
    // that text back.
    const int typed = 20;
    for (int i = 0; i < typed; i++) {
      b.undo_write_block(UNDO_COMMAND, int(b.point - b.text_start), nullptr, 0, nullptr);
      ins(b, "x");
    }
    bool fc;
    b.begin_replay_run();
    for (int i = 0; i <= typed; i++) EXPECT_TRUE(b.undo_block(fc));
    b.end_replay_run();
    expect_store_sound(b);
    EXPECT_TRUE(text_of(b) == before) << b.length() << " bytes came back";
  }
}

}  // namespace

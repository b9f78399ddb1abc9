// The line diff: similar-line matching, the command list, diff scripts that
// rebuild the new text (including texts without a final newline and damaged
// scripts), and the alignment of two diff panes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/diff.h"
#include "core/save_target.h"
#include "store_fixture.h"

namespace {

const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// ---- lookalike ----

struct LookCase {
  const char* a;
  const char* b;
  bool similar;
};

class Lookalike : public ::testing::TestWithParam<LookCase> {};

TEST_P(Lookalike, Decides) {
  std::string a = std::string(GetParam().a) + "\n", b = std::string(GetParam().b) + "\n";
  EXPECT_EQ(lookalike(U(a), int(a.size()), U(b), int(b.size())), GetParam().similar)
      << GetParam().a << " / " << GetParam().b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lookalike,
    ::testing::Values(LookCase{"abc", "abc", false},  // both short: never by lookalike
                      LookCase{"int value = 1234;", "int value = 1234;", true},
                      LookCase{"int value = 1234;", "int  value =  1234;", true},
                      LookCase{"int value = 1234567890;", "int value = 1234567890;;", true},
                      LookCase{"int value = 1234567890;", "int value = 1234X67890;", true},
                      LookCase{"int value = 1234;", "float other = 0.5;", false},
                      LookCase{"abcdefgh", "abcdefghijklmnopqrstuvwxyz", false},
                      LookCase{"abcdefghijklmnopqrstuvwxyz", "abcdefgh", false}));

// ---- scripts ----

std::string script_of(const std::string& a, const std::string& b) {
  TextDiff d(U(a), int(a.size()), U(b), int(b.size()), false);
  d.m.process(false);
  FILE* f = tmpfile();
  EXPECT_TRUE(d.m.print_script(f));
  rewind(f);
  std::string s;
  int c;
  while ((c = fgetc(f)) != EOF) s += char(c);
  fclose(f);
  return s;
}

// Applies script to a; "<malformed>" when refused.
std::string apply_to(const std::string& a, const std::string& script) {
  Buffer base(U(a), int(a.size()));
  FILE* f = tmpfile();
  fwrite(script.data(), 1, script.size(), f);
  rewind(f);
  unsigned char* out = nullptr;
  int n = base.apply_script(f, out);
  fclose(f);
  if (!out) return "<malformed>";
  std::string r(reinterpret_cast<char*>(out), size_t(n));
  free(out);
  return r;
}

const std::string TERMINATOR = std::string(45, '-') + "\n";

TEST(DiffScript, IdenticalTextsGiveAnEmptyScript) {
  std::string t = "one\ntwo\nthree\n";
  TextDiff d(U(t), int(t.size()), U(t), int(t.size()), false);
  d.m.process(false);
  EXPECT_EQ(d.m.ncmds, 0);
  std::string s = script_of(t, t);
  EXPECT_EQ(s, "0 0" + std::string(15, ' ') + "\n" + TERMINATOR);
  EXPECT_EQ(apply_to(t, s), t);
}

TEST(DiffScript, OneLineInsertedInTheMiddle) {
  std::string a = "one\ntwo\nfour\nfive\n", b = "one\ntwo\nthree\nfour\nfive\n";
  TextDiff d(U(a), int(a.size()), U(b), int(b.size()), false);
  d.m.process(false);
  ASSERT_EQ(d.m.ncmds, 1);
  EXPECT_EQ(d.m.cmds[0].type, DIFF_INSERT);
  EXPECT_EQ(d.m.cmds[0].a, 2);
  EXPECT_EQ(d.m.cmds[0].count, 1);
  EXPECT_EQ(script_of(a, b), "1 6" + std::string(15, ' ') + "\ni 3 (1) (6)\nthree\n" + TERMINATOR);
}

struct Pair {
  const char* a;
  const char* b;
};

class ScriptRoundTrip : public ::testing::TestWithParam<Pair> {};

TEST_P(ScriptRoundTrip, ApplyingGivesTheOtherText) {
  std::string a = GetParam().a, b = GetParam().b;
  EXPECT_EQ(apply_to(a, script_of(a, b)), b) << "from [" << a << "]";
  EXPECT_EQ(apply_to(b, script_of(b, a)), a) << "from [" << b << "]";
}

// The final-newline cases once lost or gained a newline: a last line has
// none, yet hashes like the same line with one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptRoundTrip,
    ::testing::Values(Pair{"", ""}, Pair{"", "a\nb\n"}, Pair{"x", "x\ny"}, Pair{"x\ny", "x\n"},
                      Pair{"x", "x\n"}, Pair{"a\nb\nc", "a\nb\nc\n"}, Pair{"p", "q\nr\ns"},
                      Pair{"a\nb\nc\nd\n", "d\nc\nb\na\n"}, Pair{"same\n", "same\n"},
                      Pair{"a\n\n\nb\n", "a\nb\n\n\n"}, Pair{"\n", ""},
                      Pair{"keep\nold\nkeep\n", "keep\nnew one\nand two\nkeep\n"}));

TEST(DiffScript, EqualHashesAreCheckedOnTheBytes) {
  std::string a = "one\ntwo\n", b = "uno\ndos\n";
  TextDiff d(U(a), int(a.size()), U(b), int(b.size()), false);
  // Every line hashing alike, as colliding lines would.
  for (int i = 0; i < d.m.na; i++) d.left.hashes[i] = 7;
  for (int j = 0; j < d.m.nb; j++) d.right.hashes[j] = 7;
  d.m.process(false);
  EXPECT_GT(d.m.ncmds, 0);
  FILE* f = tmpfile();
  ASSERT_TRUE(d.m.print_script(f));
  rewind(f);
  unsigned char* out = nullptr;
  int n = d.left.apply_script(f, out);
  fclose(f);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(n)), b);
  free(out);
}

// Texts with more differences than the search follows to the end: the
// script is still right, and the pane alignment still faces line to line.
TEST(DiffScript, ManyDifferencesStayCorrect) {
  std::string a, b, c;
  for (int i = 0; i < 6000; i++) {
    std::string line = "line " + std::to_string(i) + "\n";
    a += line;
    b += i % 3 == 0 ? "other " + line : line;
    c += "unrelated " + std::to_string(i * 7) + "\n";
  }
  EXPECT_EQ(apply_to(a, script_of(a, b)), b);
  EXPECT_EQ(apply_to(a, script_of(a, c)), c);
  EXPECT_EQ(apply_to(c, script_of(c, a)), a);
  KovBuffer l, r;
  ins(l, a);
  ins(r, c);
  l.diff(&r);
  l.make_lines(false);
  r.make_lines(false);
  EXPECT_EQ(l.line_count, r.line_count);
  l.clear_diff();
  r.clear_diff();
  EXPECT_EQ(text_of(l), a);
  EXPECT_EQ(text_of(r), c);
}

// An ending asked for in the middle of a search (stop true from its
// n-th question on) leaves the rest plainly different: the script is still
// right, whenever it comes.
static int stop_questions = 0, stop_from = 0;
static bool stop_after_some() { return ++stop_questions > stop_from; }

TEST(DiffScript, AStopAskedMidwayStillGivesACorrectScript) {
  std::string a, b;
  for (int i = 0; i < 3000; i++) {
    a += "line " + std::to_string(i) + "\n";
    b += i % 5 == 0 ? "same " + std::to_string(i) + "\n" : "other " + std::to_string(i * 3) + "\n";
  }
  for (int from : {0, 1, 3, 10}) {
    SCOPED_TRACE(from);
    stop_questions = 0;
    stop_from = from;
    TextDiff d(U(a), int(a.size()), U(b), int(b.size()), false);
    d.m.stop = stop_after_some;
    d.m.process(false);
    EXPECT_GT(stop_questions, from) << "the stop was never asked";
    FILE* f = tmpfile();
    ASSERT_TRUE(d.m.print_script(f));
    rewind(f);
    std::string script;
    for (int c; (c = fgetc(f)) != EOF;) script += char(c);
    fclose(f);
    EXPECT_EQ(apply_to(a, script), b);
  }
}

TEST(DiffScript, LongLinesSurvive) {
  std::string longline(10000, 'z');
  std::string a = "start\n" + longline + "\nend\n", b = "start\n" + longline + "y\n" + longline + "\nend";
  EXPECT_EQ(apply_to(a, script_of(a, b)), b);
}

TEST(DiffScript, RandomTextsRoundTrip) {
  std::mt19937 rng(12345);
  const char* pool[] = {"alpha", "beta", "gamma", "", "  indented", "delta\tx", "alpha "};
  auto random_text = [&]() {
    std::string t;
    int lines = int(rng() % 12);
    for (int i = 0; i < lines; i++) {
      t += pool[rng() % 7];
      if (i + 1 < lines || rng() % 2) t += '\n';
    }
    return t;
  };
  for (int round = 0; round < 400; round++) {
    std::string a = random_text(), b = random_text();
    ASSERT_EQ(apply_to(a, script_of(a, b)), b) << "round " << round << " from [" << a << "]";
  }
}

struct BadScript {
  const char* name;
  std::string script;
};

class MalformedScript : public ::testing::TestWithParam<BadScript> {};

TEST_P(MalformedScript, IsRefused) {
  EXPECT_EQ(apply_to("one\ntwo\nthree\n", GetParam().script), "<malformed>") << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedScript,
    ::testing::Values(
        BadScript{"unknown_letter", "0 0\nx 1 (1) (4)\n" + TERMINATOR},
        BadScript{"change_letter", "0 0\nc 1 (1) (4)\nuno\n" + TERMINATOR},
        BadScript{"no_header", ""},
        BadScript{"header_without_numbers", "zero\n" + TERMINATOR},
        BadScript{"command_without_numbers", "0 -4\nd one (1) (4)\n" + TERMINATOR},
        BadScript{"missing_inserted_line", "1 4\ni 1 (1) (4)\n"},
        BadScript{"no_terminator", "-1 -4\nd 1 (1) (4)\n"},
        BadScript{"delete_past_the_end", "-9 -14\nd 2 (9) (10)\n" + TERMINATOR},
        BadScript{"lines_out_of_order", "-2 -8\nd 3 (1) (6)\nd 1 (1) (4)\n" + TERMINATOR},
        // A header that understates the size must not let the text overrun.
        BadScript{"header_too_small", "0 -14\ni 1 (1) (30)\n" + std::string(29, 'w') + "\n" + TERMINATOR},
        BadScript{"header_too_large", "0 100\n" + TERMINATOR},
        BadScript{"number_overflows", "0 0\nd 99999999999999999999 (1) (4)\n" + TERMINATOR},
        BadScript{"header_number_overflows", "0 99999999999999999999999\n" + TERMINATOR},
        BadScript{"trailing_garbage", "-1 -4\nd 1 (1) (4) x\n" + TERMINATOR},
        BadScript{"byte_count_wrong", "1 4\ni 1 (2) (4)\nuno\n" + TERMINATOR},
        // The inserted bytes fit the header's size only before the old
        // lines ahead of them are copied in.
        BadScript{"insert_overruns_after_the_old_lines",
                  "1 0\ni 4 (1) (14)\n" + std::string(13, 'x') + "\n" + TERMINATOR},
        BadScript{"negative_size", "0 -15\n" + TERMINATOR},
        BadScript{"delete_byte_count_wrong", "-1 -4\nd 1 (1) (9)\n" + TERMINATOR}),
    [](const ::testing::TestParamInfo<BadScript>& i) { return std::string(i.param.name); });

// ---- pane alignment ----

// Each line of a pane as "<kind>:<text>", the kind being its first style byte.
std::vector<std::string> rows(KovBuffer& b) {
  b.make_lines(false);
  std::vector<std::string> r;
  for (int i = 0; i < b.line_count; i++) {
    unsigned char* p = b.lines[i];
    unsigned char* e = p;
    while (e < b.text_end && *e != '\n') e++;
    r.push_back(std::to_string(b.style_start[p - b.text_start]) + ":" +
                std::string(reinterpret_cast<char*>(p), size_t(e - p)));
  }
  return r;
}

struct AlignCase {
  const char* name;
  const char* left;
  const char* right;
  std::vector<std::string> left_rows, right_rows;
};

class PaneAlignment : public ::testing::TestWithParam<AlignCase> {};

TEST_P(PaneAlignment, RowsFaceEachOther) {
  const AlignCase& c = GetParam();
  KovBuffer l, r;
  ins(l, c.left);
  ins(r, c.right);
  l.diff(&r);
  EXPECT_EQ(rows(l), c.left_rows);
  EXPECT_EQ(rows(r), c.right_rows);
  expect_store_sound(l);
  expect_store_sound(r);
  EXPECT_EQ(l.point, l.text_start);
  // Taking the alignment out gives the texts back.
  goto_offset(l, l.length());  // the point and a mark follow the text
  l.mark[0] = l.text_end;
  l.clear_diff();
  r.clear_diff();
  expect_store_sound(l);
  expect_store_sound(r);
  EXPECT_EQ(l.point, l.text_end);
  EXPECT_EQ(l.mark[0], l.text_end);
  EXPECT_EQ(text_of(l), c.left);
  EXPECT_EQ(text_of(r), c.right);
  for (const std::string& row : rows(l)) EXPECT_EQ(row[0], '0');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PaneAlignment,
    ::testing::Values(
        AlignCase{"left_only", "a\nb\nc\n", "a\nc\n", {"0:a", "5:b", "0:c", "0:"}, {"0:a", "1:", "0:c", "0:"}},
        AlignCase{"right_only", "a\nc\n", "a\nb\nb2\nc\n", {"0:a", "1:", "1:", "0:c", "0:"},
                  {"0:a", "4:b", "4:b2", "0:c", "0:"}},
        AlignCase{"changed", "a\nxx\nc\n", "a\nyy\nc\n", {"0:a", "3:xx", "0:c", "0:"}, {"0:a", "3:yy", "0:c", "0:"}},
        AlignCase{"changed_and_more", "a\nxx\nc\n", "a\nyy\nzz\nc\n", {"0:a", "3:xx", "1:", "0:c", "0:"},
                  {"0:a", "3:yy", "4:zz", "0:c", "0:"}},
        AlignCase{"indentation_only", "if (x) {\nint value = 1;\n}\n", "if (x) {\n    int value = 1;\n}\n",
                  {"0:if (x) {", "6:int value = 1;", "0:}", "0:"},
                  {"0:if (x) {", "6:    int value = 1;", "0:}", "0:"}},
        AlignCase{"short_lines_blanks", "a b\nend\n", "ab\nend\n", {"6:a b", "0:end", "0:"}, {"6:ab", "0:end", "0:"}},
        AlignCase{"short_lines_differ", "ab\nend\n", "ac\nend\n", {"3:ab", "0:end", "0:"}, {"3:ac", "0:end", "0:"}},
        // Lines after a last line without newline: the fillers' newlines
        // follow it and are dropped again on save.
        AlignCase{"no_final_newline", "x\ny", "x\ny\nz", {"0:x", "0:y", "0:"}, {"0:x", "0:y", "4:z"}}),
    [](const ::testing::TestParamInfo<AlignCase>& i) { return std::string(i.param.name); });

TEST(PaneAlignmentScore, CountsIdenticalLines) {
  KovBuffer l, r;
  ins(l, "a\nb\nc\nd\n");
  ins(r, "a\nB\nc\nd\n");
  l.diff(&r);
  EXPECT_EQ(l.identity_score, 80);  // 4 of the 5 lines, the empty last one included
  EXPECT_EQ(l.last_message.rfind("Identity score: 80% (", 0), 0u) << l.last_message;
}

TEST(PaneAlignmentScore, FuzzyBudgetRunsOutToZero) {
  KovBuffer l, r;
  ins(l, "first line here\nsecond line here\n");
  std::string many;
  for (int i = 0; i < 200; i++) many += "unrelated text number " + std::to_string(i * 7919) + "\n";
  ins(r, many);
  l.diff(&r);
  EXPECT_EQ(l.identity_score, 0);
  EXPECT_EQ(l.last_message.rfind("Identity score: 0% (", 0), 0u);
  l.make_lines(false);
  r.make_lines(false);
  EXPECT_EQ(l.line_count, r.line_count);
}

TEST(PaneAlignmentScore, UndoIsNotRecordedForFillers) {
  KovBuffer l, r;
  ins(l, "a\nc\n");
  ins(r, "a\nb\nc\n");
  int64_t before = l.undo_end;
  l.diff(&r);
  EXPECT_EQ(l.undo_end, before);
  EXPECT_EQ(l.undo_off, 0);
  EXPECT_EQ(r.undo_off, 0);
}

}  // namespace

namespace {

// Line i of a and line j of b in the fuzzy memo: pairs far apart once shared
// a key (i * 100000 + j in 32 bits), so the decision for one pair answered
// for the other.
TEST(DiffMemo, KeysOfFarLinesDoNotCollide) {
  std::string a = "int value = compute(1234);\nsomething else entirely here\n", b;
  b += "int  value = compute(1234);\n";  // b[0] is like a[0] and not like a[1]
  for (int j = 1; j < 100000; j++) b += "filler " + std::to_string(j) + "\n";
  b += "int value = compute(1234);;\n";  // b[100000] is like a[0] too
  TextDiff d(U(a), int(a.size()), U(b), int(b.size()), true);
  EXPECT_FALSE(d.m.same(1, 0));      // key 100000 in 32 bits...
  EXPECT_TRUE(d.m.same(0, 100000));  // ...and so is this one's
  EXPECT_TRUE(d.m.same(0, 0));
  EXPECT_FALSE(d.m.same(1, 100000));
}

// A long pair at a fixed density of edits, split at the lines both texts
// hold once: every edit is found where it was made, as on a small text.
TEST(PaneAlignmentLong, EveryEditIsFoundInALongPair) {
  std::string a, b;
  int changed = 0, inserted = 0, deleted = 0;
  // Words that vary from line to line, as in real text: neighbouring lines
  // do not look alike.
  const char* const words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta",
                               "eta", "theta", "iota", "kappa", "lambda", "mu"};
  for (int i = 0; i < 30000; i++) {
    std::string line = std::to_string(i);
    uint32_t h = uint32_t(i) * 2654435761u;
    for (int w = 0; w < 5; w++, h = h * 1103515245u + 12345u) line += std::string(" ") + words[(h >> 16) % 12];
    line += "\n";
    a += line;
    if (i % 300 == 7) {
      b += "changed " + line;
      changed++;
    } else if (i % 300 == 107) {
      b += line + "inserted after " + std::to_string(i) + "\n";
      inserted++;
    } else if (i % 300 == 207) {
      deleted++;
    } else {
      b += line;
    }
  }
  KovBuffer l, r;
  ins(l, a);
  ins(r, b);
  l.diff(&r);
  auto count = [](KovBuffer& p, char kind) {
    int n = 0;
    for (const std::string& row : rows(p)) n += row[0] == kind && row[1] == ':';
    return n;
  };
  // A changed line may be matched as alike (6) or as changed (3).
  EXPECT_EQ(count(l, '3') + count(l, '6'), changed);
  EXPECT_EQ(count(r, '3') + count(r, '6'), changed);
  EXPECT_EQ(count(r, '4'), inserted);
  EXPECT_EQ(count(l, '1'), inserted);
  EXPECT_EQ(count(l, '5'), deleted);
  EXPECT_EQ(count(r, '1'), deleted);
  l.clear_diff();
  r.clear_diff();
  EXPECT_EQ(text_of(l), a);
  EXPECT_EQ(text_of(r), b);
}

// The debugging aid that writes a buffer's script to a file: never into the
// current folder (a "foo" of the user's there would be overwritten, or a
// link there followed), only into this user's private folder.
TEST(DiffScript, TheDebuggingScriptGoesToThePrivateFolderOnly) {
  char here[] = "/tmp/orvn-diffscript-XXXXXX";
  ASSERT_NE(mkdtemp(here), nullptr);
  std::string other = std::string(here) + "/other.txt";
  FILE* f = fopen(other.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("one\ntwo\nthree\n", f);
  fclose(f);
  std::string planted = std::string(here) + "/foo";
  f = fopen(planted.c_str(), "w");
  fputs("the user's own foo\n", f);
  fclose(f);
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(here), 0);
  KovBuffer b;
  ins(b, "one\nthree\n");
  bool ok = b.diff_script(other.c_str());
  ASSERT_EQ(chdir(old_cwd), 0);
  EXPECT_TRUE(ok);
  std::ifstream mine(planted);
  std::string first;
  std::getline(mine, first);
  EXPECT_EQ(first, "the user's own foo");
  std::ifstream script(private_tmp_dir() + "/foo");
  EXPECT_TRUE(script.good());
  std::string cmd = std::string("rm -rf '") + here + "'";
  EXPECT_EQ(system(cmd.c_str()), 0);
}

}  // namespace

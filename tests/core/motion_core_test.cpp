// Cursor motion on the bare store: characters (raw UTF-8 kept whole), words,
// logical lines, underlined words, brace depth and bracket matching.
#include <cstring>

#include "store_fixture.h"

namespace {

// Text with '|' marking the point.
void load(KovBuffer& b, const std::string& marked) {
  // The index of the '|' in the marked string is also the byte offset of the point in the text,
  // because nothing before the marker changes when it is erased; a string with no marker puts the
  // point at offset 0.
  size_t at = marked.find('|');
  std::string text = marked;
  if (at != std::string::npos) text.erase(at, 1);
  ins(b, text);
  goto_offset(b, at == std::string::npos ? 0 : at);
}

// This is the inverse of load: it puts a '|' at the point's offset from text_start, so one string
// comparison checks the text and the point together.
std::string marked(const KovBuffer& b) {
  std::string t = text_of(b);
  return t.insert(b.point - b.text_start, "|");
}

struct CharCase {
  const char* name;
  const char* text;   // '|' marks the point
  int chars;
  // The value is -1 when the walk passes the text end, or for backward_bytes the text start, as
  // four_byte_sequence shows with its point at 0.
  int forward_bytes;  // -1: the walk passes the text end
  int backward_bytes;
};

// Example: for "a\xc3\xa9|\xc3\xa9z", two characters forward are é (2 bytes) and z (1), giving 3,
// and two characters backward are é and a, also 3. A truncated E2 86 counts as two one-byte steps.
const CharCase char_cases[] = {
  {"plain", "ab|cd", 1, 1, 1},
  {"three_byte_sequence", "\xe2\x86\x92|\xe2\x86\x92x", 1, 3, 3},
  {"two_characters", "a\xc3\xa9|\xc3\xa9z", 2, 3, 3},
  {"four_byte_sequence", "|\xf0\x9f\x98\x80", 1, 4, -1},
  {"truncated_sequence_steps_bytes", "|\xe2\x86", 2, 2, -1},
  {"past_the_end", "ab|c", 2, -1, 2},
  {"lone_continuation_bytes", "\xa9\xa9|\xa9", 1, 1, 1},
  // The C3 before the point is a Latin-1 letter: the A9 before it is no
  // part of a sequence that ends at the point.
  {"continuation_after_complete_sequence", "\xc3\xa9\xa9|", 1, -1, 1},
  {"emoji_code_is_one_byte", "\x85|\x86", 1, 1, 1},
};

class CharWalk : public ::testing::TestWithParam<CharCase> {};

TEST_P(CharWalk, CountsBytesOfWholeCharacters) {
  const CharCase& c = GetParam();
  KovBuffer b;
  load(b, c.text);
  // Both walks are counted from the loaded point. If chars_forward had moved the point to the end,
  // four_byte_sequence would step back 4 bytes and not give -1.
  EXPECT_EQ(b.chars_forward(c.chars), c.forward_bytes);
  EXPECT_EQ(b.chars_backward(c.chars), c.backward_bytes);
}

INSTANTIATE_TEST_SUITE_P(Motion, CharWalk, ::testing::ValuesIn(char_cases),
                         [](const ::testing::TestParamInfo<CharCase>& i) { return std::string(i.param.name); });

// The point starts at 3 in "a\nb|c", one character before the end at 4.
TEST(Motion, CharacterMotionAtTheEdges) {
  KovBuffer b;
  load(b, "a\nb|c");
  EXPECT_EQ(b.forward_char(1), 1);
  EXPECT_EQ(b.point, b.text_end);
  EXPECT_EQ(b.forward_char(1), 0);
  EXPECT_EQ(b.point, b.text_end);
  // Five characters do not fit before the point, so the move fails. The next call needs exactly
  // four to reach the start, which shows the failed move left the point at the end.
  EXPECT_EQ(b.backward_char(5), 0);
  EXPECT_EQ(b.backward_char(4), 1);
  EXPECT_EQ(b.point, b.text_start);
  EXPECT_EQ(b.cur_line, 0);
  // Three characters from the start are a, the newline and b. Crossing the newline raises cur_line
  // from 0 to 1.
  EXPECT_EQ(b.forward_char(3), 1);
  EXPECT_EQ(b.cur_line, 1);
  expect_store_sound(b);
}

struct WordCase {
  const char* name;
  const char* before;
  // A pointer to forward_word, end_word or backward_word. All three take a count and return 1 on a
  // move and 0 when they cannot move.
  int (KovBuffer::*move)(int);
  int n;
  const char* after;
  int result;
};

// When fewer words than asked are ahead, forward_word still returns 1 and stops at the text end.
// It returns 0 only when the point is already at the end.
const WordCase word_cases[] = {
  {"forward_to_next_word", "|one, two", &KovBuffer::forward_word, 1, "one, |two", 1},
  {"forward_two", "o|ne two three", &KovBuffer::forward_word, 2, "one two |three", 1},
  {"forward_stops_at_end", "one |two", &KovBuffer::forward_word, 3, "one two|", 1},
  {"forward_at_end_fails", "one|", &KovBuffer::forward_word, 1, "one|", 0},
  {"end_of_word", "|one two", &KovBuffer::end_word, 1, "one| two", 1},
  {"end_of_second_word", "|one two", &KovBuffer::end_word, 2, "one two|", 1},
  {"backward_to_word_start", "one tw|o", &KovBuffer::backward_word, 1, "one |two", 1},
  {"backward_over_blanks", "one two  |", &KovBuffer::backward_word, 2, "|one two  ", 1},
  {"backward_at_start_fails", "|one", &KovBuffer::backward_word, 1, "|one", 0},
};

class WordMotion : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordMotion, MovesByWords) {
  const WordCase& c = GetParam();
  KovBuffer b;
  load(b, c.before);
  EXPECT_EQ((b.*c.move)(c.n), c.result);
  EXPECT_EQ(marked(b), c.after);
}

INSTANTIATE_TEST_SUITE_P(Motion, WordMotion, ::testing::ValuesIn(word_cases),
                         [](const ::testing::TestParamInfo<WordCase>& i) { return std::string(i.param.name); });

TEST(Motion, LogicalLinesPassOverSoftBreaks) {
  KovBuffer b;
  load(b, "top\none\ntwo|x\nlast");
  // Offsets run t0 o1 p2 \n3 o4 n5 e6 \n7 t8 w9 o10 x11 \n12, and the point is at 11. Because the
  // style byte at 7 is SOFT_BREAK, that newline ends no line: the line begins at 4 and ends at the
  // real newline at 12. From 13, the last line has no newline and runs to text_end.
  b.style_start[7] = SOFT_BREAK;   // the newline between "one" and "two"
  unsigned char* p = b.point;
  EXPECT_EQ(b.beginning_of_line(p) - b.text_start, 4);
  EXPECT_EQ(b.end_of_line(p) - b.text_start, 12);
  EXPECT_EQ(b.end_of_line(b.text_start + 13), b.text_end);
  EXPECT_EQ(b.beginning_of_line(b.text_start), b.text_start);
}

TEST(Motion, GotoLocationAndSwap) {
  KovBuffer b;
  load(b, "ab|cd");
  // Going to the current point, or past text_end, returns 0.
  EXPECT_EQ(b.goto_location(b.point), 0);
  EXPECT_EQ(b.goto_location(b.text_end + 1), 0);
  b.mark[0] = b.text_start;
  EXPECT_EQ(b.swap_point_mark(), 1);
  EXPECT_EQ(b.point, b.text_start);
  EXPECT_EQ(b.mark[0] - b.text_start, 2);
  b.mark[0] = b.point;
  // When the mark equals the point, swapping does nothing and returns 0.
  EXPECT_EQ(b.swap_point_mark(), 0);
}

// Underline kind k lives in the top three bits of the style byte.
void underline(KovBuffer& b, int from, int to, int kind) {
  // The whole style byte is replaced, so any other bits are cleared. Kind 7, for example, gives
  // 0xE0.
  for (int i = from; i < to; i++) b.style_start[i] = static_cast<unsigned char>(kind << 5);
}

TEST(Motion, UnderlinedWordsByKind) {
  KovBuffer b;
  load(b, "|aa bb cc dd");
  underline(b, 3, 5, 1);   // bb: kind 1
  underline(b, 9, 11, 7);  // dd: kind 7, a search match
  // The argument is a mask indexed by kind: 1 << 1 selects kind 1, 128 selects kind 7, and 0xFE
  // selects kinds 1 to 7. A successful move ends just past the run, for example offset 5 for "bb"
  // at 3 to 4. When no run of the selected kinds is left, the call returns 0 and the point stays.
  EXPECT_EQ(b._next_underlined_word(1 << 1), 1);
  EXPECT_EQ(marked(b), "aa bb| cc dd");
  EXPECT_EQ(b._next_underlined_word(1 << 1), 0);
  EXPECT_EQ(b._next_underlined_word(128), 1);
  EXPECT_EQ(marked(b), "aa bb cc dd|");
  EXPECT_EQ(b._prev_underlined_word(1 << 1), 1);
  EXPECT_EQ(marked(b), "aa bb| cc dd");
  EXPECT_EQ(b._prev_underlined_word(1 << 1), 0);
  goto_offset(b, 4);   // inside bb: the next word is past its run
  EXPECT_EQ(b._next_underlined_word(0xFE), 1);
  EXPECT_EQ(marked(b), "aa bb cc dd|");
}

struct LevelCase {
  const char* name;
  const char* text;   // '|' marks the point
  int level;
  int first_open;     // offset of the first outer brace, -1 when none
};

// Examples: a stray '}' never pushes the level below zero, and a line before the point that starts
// with "if", "do" or even "iffy" adds a level without a brace. When the keyword's own line holds
// the brace, as in "while (x) {", the level is 1, not 2.
const LevelCase level_cases[] = {
  {"top", "int a;|", 0, -1},
  {"inside_one", "f() {\n  |x", 1, 4},
  {"nested", "{ {\n|", 2, 0},
  {"closed_again", "{ }\n|", 0, 0},
  {"brace_in_string", "s = \"{\";\n|", 0, -1},
  {"brace_in_char", "c = '{';\n|", 0, -1},
  {"escaped_quote_in_string", "s = \"\\\"{\";\n|", 0, -1},
  {"brace_in_block_comment", "/* { */\n|", 0, -1},
  {"brace_in_line_comment", "// {\n|", 0, -1},
  {"stray_close_not_negative", "}\n{\n|", 1, 2},
  {"unbraced_if_indents", "{\n  if (x)\n|", 2, 0},
  {"unbraced_do", "do\n|", 1, -1},
  {"keyword_prefix_matches", "iffy\n|", 1, -1},
  {"keyword_line_with_brace", "while (x) {\n|", 1, 10},
  {"first_line_has_no_previous", "if (x)|", 0, -1},
};

class BlockLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(BlockLevel, CountsOpenBraces) {
  const LevelCase& c = GetParam();
  KovBuffer b;
  load(b, c.text);
  // This starts as nullptr so that -1 is expected whenever block_level sets no brace.
  unsigned char* first = nullptr;
  EXPECT_EQ(b.block_level(&first), c.level);
  EXPECT_EQ(first ? first - b.text_start : -1, c.first_open);
}

INSTANTIATE_TEST_SUITE_P(Motion, BlockLevel, ::testing::ValuesIn(level_cases),
                         [](const ::testing::TestParamInfo<LevelCase>& i) { return std::string(i.param.name); });

struct BracketCase {
  const char* name;
  const char* before;
  char open, close;
  // forward chooses find_close over find_open, and skip tells the search to pass over strings,
  // character literals and comments.
  bool forward, skip;
  const char* after;   // unchanged when there is no match
};

// A found close leaves the point just after it, and a found open leaves the point just before it.
// Without skipping, the brace inside the string counts, as in close_without_skipping.
const BracketCase bracket_cases[] = {
  {"close_skips_string", "|{ \"}\" }", '{', '}', true, true, "{ \"}\" }|"},
  {"close_without_skipping", "|{ \"}\" }", '{', '}', true, false, "{ \"}|\" }"},
  {"close_nested", "a|(b(c)d)e", '(', ')', true, true, "a(b(c)d)|e"},
  {"close_skips_char", "|[ ']' ]", '[', ']', true, true, "[ ']' ]|"},
  {"close_skips_block_comment", "|{ /* } */ }", '{', '}', true, true, "{ /* } */ }|"},
  {"close_skips_line_comment", "|{ // }\n}", '{', '}', true, true, "{ // }\n}|"},
  {"close_escaped_quote", "|{ \"\\\"}\" }", '{', '}', true, true, "{ \"\\\"}\" }|"},
  {"close_no_match", "|{ {", '{', '}', true, true, "|{ {"},
  {"close_no_open", "|abc", '{', '}', true, true, "|abc"},
  {"open_skips_string", "{ \"{\" }|", '{', '}', false, true, "|{ \"{\" }"},
  {"open_without_skipping", "{ \"{\" }|", '{', '}', false, false, "{ \"|{\" }"},
  {"open_nested", "(a(b)c)|", '(', ')', false, true, "|(a(b)c)"},
  {"open_skips_block_comment", "{ /* { */ }|", '{', '}', false, true, "|{ /* { */ }"},
  {"open_skips_line_comment", "{\nx // {\n}|", '{', '}', false, true, "|{\nx // {\n}"},
  {"open_escaped_quote", "{ \"\\\"{\" }|", '{', '}', false, true, "|{ \"\\\"{\" }"},
  {"open_no_match", "} }|", '{', '}', false, true, "} }|"},
};

class Brackets : public ::testing::TestWithParam<BracketCase> {};

TEST_P(Brackets, FindTheMatch) {
  const BracketCase& c = GetParam();
  KovBuffer b;
  load(b, c.before);
  int r = c.forward ? b.find_close(c.open, c.close, c.skip) : b.find_open(c.open, c.close, c.skip);
  // The text is never changed, so the markers differ exactly when the point moved. That is when 1
  // is expected, and a failed search leaves the point where it was.
  EXPECT_EQ(r, std::string(c.before) != c.after ? 1 : 0);
  EXPECT_EQ(marked(b), c.after);
}

INSTANTIATE_TEST_SUITE_P(Motion, Brackets, ::testing::ValuesIn(bracket_cases),
                         [](const ::testing::TestParamInfo<BracketCase>& i) { return std::string(i.param.name); });

TEST(Motion, FindOpenFromAPositionDoesNotMove) {
  KovBuffer b;
  load(b, "x (a) (b)| y");
  // The text is x0 (2 a3 )4 (6 b7 )8 with the point at 9. The result 7 is the point's distance
  // back to the '(' of "(a)" at offset 2, and the point itself stays at 9.
  EXPECT_EQ(b.find_open_('(', ')', b.text_start + 5, true), 7);   // the pair (a), from the point
  EXPECT_EQ(b.point - b.text_start, 9);
  EXPECT_EQ(b.find_open_('(', ')', b.text_start + 2, true), -1);
}

// A chained kill drops the first press's item; the joined item then lies on
// what was below it, not on the fragment.
TEST(KillStack, DroppingTheLastItemCutsItOff) {
  KovBuffer b;
  load(b, "|below abc\n");
  // The point is at 0, so these negative counts delete the characters after it.
  b.delete_char(-6);   // "below "
  b.delete_char(-3);   // "abc", the fragment
  // cur_killed_blk is read through the class, not the buffer. Dropping the top item must lower it
  // below where the fragment ended.
  int64_t fragment_end = KovBuffer::cur_killed_blk;
  EXPECT_EQ(b.drop_kill_top(), 1);
  EXPECT_LT(KovBuffer::cur_killed_blk, fragment_end);
  b.delete_char(-1);   // the joined item in its place
  EXPECT_EQ(b.yank(2), 6);
  EXPECT_EQ(text_of(b), "below ");
}

}  // namespace

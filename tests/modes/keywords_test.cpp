// Keyword tables built from keyword texts: hashing, second-style rules,
// pattern slots, list expansion and the messages of malformed lines.
#include <cstdio>
#include <cstring>
#include <string>

#include "../config/config_test_util.h"
#include "app/kov_edit.h"
#include "modes/kov_mode.h"

namespace {

class KeywordTest : public ConfigTest {
 protected:
  KovMode* m = nullptr;
  std::string err;
  void SetUp() override {
    ConfigTest::SetUp();
    ASSERT_EQ(parse("styles = KeywordStyle, ValueStyle, VariableStyle, TypeStyle\n"
                    "defmode Words {\n  colour_delimiters = ;()\n}\n"),
              "");
    m = KovEdit::name2mode("Words");
    ASSERT_NE(m, nullptr);
  }
  // The text is parsed anew on each call, and the messages it writes to stderr are captured into
  // err, which then holds only this call's output, so tests can compare it exactly.
  void build(const std::string& text) {
    testing::internal::CaptureStderr();
    m->make_keyword_table(text.c_str());
    err = testing::internal::GetCapturedStderr();
  }
  // A style of -1 makes intern only look a word up, returning -1 when it is absent; find turns
  // that into nullptr and otherwise points into the live table.
  const KeywordRec* find(const char* word) {
    int slot = m->intern(word, -1, static_cast<int>(strlen(word)), 0);
    return slot < 0 ? nullptr : &m->keyword_table[slot];
  }
  int code(const char* name) { return KovMode::string2style(name); }
  // The pattern slots run from KW_HASH_SLOTS up to KW_TABLE_SLOTS after the hash slots, and a len
  // of -2 marks an unused one, so this counts the slots holding a pattern or a length marker.
  int filled_patterns() {
    int n = 0;
    for (int i = KW_HASH_SLOTS; i < KW_TABLE_SLOTS; i++)
      if (m->keyword_table[i].len != -2) n++;
    return n;
  }
};

// The hash starts at 11 and folds each byte in as h = (h * 17 ^ byte) % 4096. A byte from 0x80 up
// counts as a negative signed char, so the xor can go negative and is brought back into 0..4095;
// for one byte h = 187 ^ byte.
TEST_F(KeywordTest, HashFollowsItsFormula) {
  EXPECT_EQ(KovMode::hash("", 0), 11);
  for (int c : {0x61, 0x7a, 0x7f, 0xe9, 0xff}) {
    char ch = static_cast<char>(c);
    int h = (187 ^ static_cast<signed char>(ch)) % 4096;
    if (h < 0) h += 4096;
    EXPECT_EQ(KovMode::hash(&ch, 1), h) << c;
  }
  EXPECT_EQ(KovMode::hash("ab", 2), ((11 * 17 ^ 'a') % 4096 * 17 ^ 'b') % 4096);
}

// Each rule sign is folded into style2: '>' keeps the style code, '<' negates it, '-' adds 100,
// and '?' is expected to leave the plain code. For this text one "Syntax..." line is the whole of
// the expected output.
TEST_F(KeywordTest, SecondStyleRulesAndRedefinitions) {
  build("if\tKeywordStyle\n"
        "set\tKeywordStyle\tValueStyle\t<\n"
        "let\tKeywordStyle\tValueStyle\t-\n"
        "new\tKeywordStyle\tTypeStyle\t?\n"
        "if\tTypeStyle\tTypeStyle\t>\n");
  EXPECT_EQ(err, "Syntax...\n");
  ASSERT_NE(find("if"), nullptr);
  EXPECT_EQ(find("if")->style, code("KeywordStyle")) << "the first definition's style stays";
  EXPECT_EQ(find("if")->style2, code("TypeStyle")) << "the last definition's rule wins";
  EXPECT_EQ(find("set")->style2, -code("ValueStyle"));
  EXPECT_EQ(find("let")->style2, code("ValueStyle") + 100);
  EXPECT_EQ(find("new")->style2, code("TypeStyle"));
  EXPECT_EQ(find("if")->origin, 0);
}

// Pattern slots are ordered by key from high to low: 6 for "x[ab]", 4 for the marker of "abc;"
// (its escaped delimiter kept), 3 for "a.c" and for the marker of "(x)", then -1 for the unbounded
// "[0-9]+". Words that hold delimiters go to the hash slots with origin 1.
TEST_F(KeywordTest, PatternsAreSortedByKeyAndDelimitedWordsGetMarkers) {
  build("[0-9]+\tValueStyle\n"
        "abc\\;\tKeywordStyle\n"
        "x[ab]\tTypeStyle\n"
        "a.c\tTypeStyle\n"
        "(x)\tVariableStyle\n");
  EXPECT_EQ(err, "");
  const KeywordRec* t = m->keyword_table + KW_HASH_SLOTS;
  // "x[ab]" counts 1 + 5 (its bracket with both ends, plus one): 6.
  ASSERT_NE(t[0].word, nullptr);
  EXPECT_STREQ(t[0].word, "x[ab]");
  EXPECT_EQ(t[0].len, 6);
  EXPECT_EQ(t[1].word, nullptr) << "a marker for the fixed words of length 4";
  EXPECT_EQ(t[1].len, 4);
  EXPECT_EQ(t[2].len, 3);  // "a.c" and the marker of "(x)" share the key
  EXPECT_EQ(t[4].len, -1);
  EXPECT_STREQ(t[4].word, "[0-9]+");
  ASSERT_NE(find("abc;"), nullptr);
  EXPECT_EQ(find("abc;")->origin, 1);
  EXPECT_EQ(find("(x)")->origin, 1);
}

// An unclosed bracket and an empty pattern are each reported and skipped, and the line after them
// is still stored.
TEST_F(KeywordTest, BadPatternsAreReportedAndSkipped) {
  build("[ab\tTypeStyle\n\"\"\tTypeStyle\nok\tTypeStyle\n");
  EXPECT_NE(err.find("Ill formed regexpr: [ab\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Null length regexpr: \n"), std::string::npos) << err;
  EXPECT_NE(find("ok"), nullptr);
}

TEST_F(KeywordTest, TheSixtyFourthPatternIsRefused) {
  std::string text;
  for (int i = 0; i < 64; i++) text += "p" + std::to_string(i) + "[0-9]*\tTypeStyle\n";
  build(text);
  EXPECT_EQ(filled_patterns(), 63);
  EXPECT_NE(err.find("Too many keywords in the regexpr table (max 64).\n"), std::string::npos) << err;
  EXPECT_EQ(m->keyword_table[KW_TABLE_SLOTS - 1].len, -2);
}

// A list name expands to its members, stored as literal words; an unknown list is reported and the
// line after it is kept.
TEST_F(KeywordTest, ListsExpandToTheirMembers) {
  build("$list_parm$\tVariableStyle\n$cst_values$\tValueStyle\n$glob_opts$\tKeywordStyle\n");
  EXPECT_EQ(err, "");
  ASSERT_NE(find("$loc_opts$"), nullptr) << "the dollars of a list name are literal";
  EXPECT_EQ(find("$loc_opts$")->style, code("VariableStyle"));
  EXPECT_NE(find("dashdot"), nullptr);
  EXPECT_NE(find("fontsize"), nullptr);
  // Style names are literal words: the dots of the internal names too, so
  // no pattern that matches any byte joins the pattern slots.
  build("$plain_styles$\tTypeStyle\n");
  EXPECT_EQ(err, "");
  ASSERT_NE(find("..dummy_line.."), nullptr);
  EXPECT_NE(find("KeywordStyle"), nullptr);
  EXPECT_EQ(filled_patterns(), 0);
  build("$no_such$\tKeywordStyle\nword\tKeywordStyle\n");
  EXPECT_NE(err.find("unknown list name: $no_such$"), std::string::npos) << err;
  EXPECT_NE(find("word"), nullptr);
}

// An unknown style name is reported but its word is kept with style 0. A line without a style, or
// with a style name that does not resolve, stores nothing, and no message is checked for those
// two.
TEST_F(KeywordTest, UnknownStylesAndMalformedLines) {
  build("w1\tNoSuchStyle\nw2\nw3\tKeyword9Style\nw4\tKeywordStyle\n");
  EXPECT_NE(err.find("Bad style name: NoSuchStyle"), std::string::npos) << err;
  ASSERT_NE(find("w1"), nullptr);
  EXPECT_EQ(find("w1")->style, 0);
  EXPECT_EQ(find("w2"), nullptr);
  EXPECT_EQ(find("w3"), nullptr);
  EXPECT_NE(find("w4"), nullptr);
  EXPECT_STREQ(KovMode::style2string(0), "StandardStyle");
  EXPECT_STREQ(KovMode::style2string(code("TypeStyle")), "TypeStyle");
  EXPECT_STREQ(KovMode::style2string(31), "??");
}

// A table never fills: past half full it doubles, so that 4,100 keywords and
// 50,000 learned words all stay and look-ups keep ending at an empty slot.
TEST_F(KeywordTest, TheTableGrowsInsteadOfOverflowing) {
  std::string text;
  for (int i = 0; i < 4100; i++) text += "k" + std::to_string(i) + "\tTypeStyle\n";
  build(text);
  EXPECT_EQ(err, "");
  for (int i = 0; i < 50000; i++) {
    std::string w = "learned_" + std::to_string(i);
    ASSERT_GE(m->intern(w.c_str(), code("ValueStyle"), static_cast<int>(w.size()), -1), 0) << w;
  }
  for (int i = 0; i < 4100; i++) {
    std::string w = "k" + std::to_string(i);
    const KeywordRec* r = find(w.c_str());
    ASSERT_NE(r, nullptr) << w;
    EXPECT_EQ(r->style, code("TypeStyle"));
    EXPECT_EQ(r->origin, 0);
  }
  ASSERT_NE(find("learned_49999"), nullptr);
  EXPECT_EQ(find("learned_49999")->origin, -1);
  EXPECT_EQ(find("learned_50000"), nullptr);
  // Doubling whenever the table is past half full keeps it at least twice the 54,100 words stored.
  EXPECT_GE(m->kw_hash_slots, 2 * (4100 + 50000));
  // Only learned words, stored with origin -1, are dropped; words from the keyword text have
  // origin 0 and stay.
  m->forget_learned_words();
  EXPECT_EQ(find("learned_7"), nullptr);
  EXPECT_NE(find("k4099"), nullptr);
}

// Emptying a learned word must not cut the probe chain of a word stored
// after it: both collide on their home slot.
TEST_F(KeywordTest, AWordBehindAnEmptiedSlotIsStillFound) {
  build("if\tKeywordStyle\n");
  char a[8] = "", b[8] = "";
  // Starting from "w0", look for the first later word with the same hash, trying up to 100,000
  // names.
  for (int i = 0; i < 100000 && !b[0]; i++) {
    char w[8];
    snprintf(w, sizeof w, "w%d", i);
    if (!a[0]) memcpy(a, w, sizeof w);
    else if (KovMode::hash(w, static_cast<int>(strlen(w))) == KovMode::hash(a, static_cast<int>(strlen(a))))
      memcpy(b, w, sizeof w);
  }
  ASSERT_TRUE(b[0]);
  // a is stored as learned (origin -1) and b with origin 0, so forgetting empties a's slot while b
  // lies further along the same probe chain.
  int sa = m->intern(a, code("ValueStyle"), static_cast<int>(strlen(a)), -1);
  int sb = m->intern(b, code("TypeStyle"), static_cast<int>(strlen(b)), 0);
  ASSERT_GE(sa, 0);
  ASSERT_GE(sb, 0);
  m->forget_learned_words();
  EXPECT_EQ(find(a), nullptr);
  ASSERT_NE(find(b), nullptr) << "the emptied slot ended the probe";
  EXPECT_EQ(find(b)->style, code("TypeStyle"));
  // The emptied slot is taken again, with no second-style rule left over.
  m->keyword_table[sa].style2 = 7;
  int again = m->intern(a, code("ValueStyle"), static_cast<int>(strlen(a)), -1);
  EXPECT_EQ(find(a)->style2, 0);
  EXPECT_GE(again, 0);
}

}  // namespace

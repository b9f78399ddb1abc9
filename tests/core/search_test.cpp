// Literal search in the text store, checked against a plain scan.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/char_bounds.h"
#include "core/char_code.h"
#include "store_fixture.h"

namespace {

const unsigned char* U(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

class Search : public ::testing::Test {
 protected:
  void SetUp() override { b.exact_case = true; }
  void load(const std::string& s, int64_t at = 0) {
    ins(b, s);
    goto_offset(b, at);
  }
  int64_t fwd(const char* pat) {
    unsigned char* p = b.forward_search(U(pat), b.point, b.text_end);
    return p ? b.offset(p) : -1;
  }
  int64_t bwd(const char* pat) {
    unsigned char* p = b.backward_search(U(pat), b.point, b.text_start);
    return p ? b.offset(p) : -1;
  }
  KovBuffer b;
};

struct FoldCase {
  const char* text;
  const char* pat;
  bool exact;
  int64_t end;  // offset just past the match, -1 none
};

TEST_F(Search, FoldsCaseAndAccentsUnlessExact) {
  const FoldCase cases[] = {
      {"une \xC9" "cole", "ecole", false, 9},     // École
      {"\xC9" "COLE", "ecole", false, 5},          // ÉCOLE
      {"\xC9" "cole", "ecole", true, -1},
      {"ecole", "ecole", true, 5},
      {"xx\xE7" "a", "CA", false, 4},               // ça
      {"ABC", "abc", true, -1},
  };
  for (const FoldCase& c : cases) {
    KovBuffer fresh;
    fresh.exact_case = c.exact;
    ins(fresh, c.text);
    goto_offset(fresh, 0);
    unsigned char* p = fresh.forward_search(U(c.pat), fresh.point, fresh.text_end);
    EXPECT_EQ(p ? fresh.offset(p) : -1, c.end) << c.text << " / " << c.pat;
  }
}

// In a UTF-8 buffer a match is whole characters, whichever form the store
// holds each in: "é 閑 é😀😀" loads as E9 20 E9 96 91 20 C3 A9 80 80 (the
// last é stays raw: its byte would join the emoji codes after it).
TEST_F(Search, InAUtf8BufferMatchesWholeCharactersBothWays) {
  b.utf8_charset = 1;
  load("\xE9 \xE9\x96\x91 \xC3\xA9\x80\x80");
  struct Step {
    bool forward, exact;
    const char* pat;
    int64_t from;
    int64_t start, end;  // the match, -1 none
  } steps[] = {
      {true, true, "\xE9", 0, 0, 1},       {true, true, "\xE9", 1, 6, 8},
      {false, true, "\xE9", 10, 6, 8},     {false, true, "\xE9", 6, 0, 1},
      {true, false, "E", 1, 6, 8},          {false, false, "E", 6, 0, 1},
      {false, true, "\x80", 10, 9, 10},    {false, true, "\x80", 9, 8, 9},
      {false, true, "\x80", 8, -1, -1},    {true, true, "\x96", 0, -1, -1},
      {true, true, "\xC3\xA9\x80", 0, 6, 9}, {true, true, "\xE9\x80", 0, 6, 9},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.forward ? "forward " : "backward ") + std::to_string(s.from));
    b.exact_case = s.exact;
    goto_offset(b, s.from);
    unsigned char* p = s.forward ? b.forward_search(U(s.pat), b.point, b.text_end)
                                 : b.backward_search(U(s.pat), b.point, b.text_start);
    // Forward gives the match's end, backward its start.
    EXPECT_EQ(p ? b.offset(p) : -1, s.forward ? s.end : s.start);
  }
}

TEST_F(Search, PatternLengthLimitIs256) {
  std::string pat(256, 'a');
  load("x" + pat + "y");
  EXPECT_EQ(fwd(pat.c_str()), 257);
  std::string longer(257, 'a');
  EXPECT_EQ(fwd(longer.c_str()), -1);
}

TEST_F(Search, MatchMustLieInsideTheRange) {
  load("abcabc");
  unsigned char* p = b.forward_search(U("abc"), b.text_start + 1, b.text_start + 5);
  EXPECT_EQ(p, nullptr);
  p = b.forward_search(U("abc"), b.text_start + 1, b.text_start + 6);
  EXPECT_EQ(p, b.text_start + 6);
}

TEST_F(Search, RepeatedForwardSearchesWalkTheOccurrences) {
  load("foo bar foo baz foo");
  EXPECT_TRUE(b.forward_search(U("foo"), true));
  EXPECT_EQ(b.offset(b.point), 3);
  EXPECT_TRUE(b.forward_search(U("foo"), true));
  EXPECT_EQ(b.offset(b.point), 11);
  EXPECT_TRUE(b.forward_search(U("foo"), true));
  EXPECT_EQ(b.offset(b.point), 19);
  EXPECT_FALSE(b.forward_search(U("foo"), true));
  EXPECT_STREQ(KovBuffer::search_pattern, "foo");
}

TEST_F(Search, BackwardFromTheStartOfAMatchFindsThePreviousOne) {
  load("ab ab ab", 6);
  EXPECT_EQ(bwd("ab"), 3);
  goto_offset(b, 3);
  EXPECT_EQ(bwd("ab"), 0);
  goto_offset(b, 0);
  EXPECT_EQ(bwd("ab"), -1);
}

TEST_F(Search, BackwardOneByteFoldedPatternDoesNotFindItselfAgain) {
  b.exact_case = false;
  load("a A a A", 6);
  EXPECT_TRUE(b.backward_search(U("a")));
  EXPECT_EQ(b.offset(b.point), 4);
  EXPECT_TRUE(b.backward_search(U("a")));
  EXPECT_EQ(b.offset(b.point), 2);
}

TEST_F(Search, AnyHighBytePatternStopsAfterEveryAccentedLetter) {
  load("d\xE9j\xE0 vu \xE7" "a");
  const unsigned char any[] = {0xF8, 0};
  std::vector<int64_t> stops;
  while (b.forward_search(any, true)) stops.push_back(b.offset(b.point));
  EXPECT_EQ(stops, (std::vector<int64_t>{2, 4, 9}));
  EXPECT_EQ(static_cast<unsigned char>(KovBuffer::search_pattern[0]), 0xF8);
  stops.clear();
  while (b.backward_search(any)) stops.push_back(b.offset(b.point));
  EXPECT_EQ(stops, (std::vector<int64_t>{8, 3, 1}));
}

TEST_F(Search, GetposFindsExactBytes) {
  load("alpha beta gamma");
  EXPECT_EQ(b.getpos("beta"), 10);
  EXPECT_EQ(b.getpos("BETA"), -1);
  EXPECT_EQ(b.getpos(""), -1);
}

// Random texts over a small alphabet: both scans agree with a plain scan,
// with and without folding, for patterns that change between searches (the
// skip tables are reset only where the previous pattern set them).
TEST_F(Search, AgreesWithAPlainScan) {
  std::mt19937 rng(7);
  const char alphabet[] = "abAB\xE1\xC1 ";
  for (int round = 0; round < 300; round++) {
    KovBuffer t;
    t.exact_case = round % 2;
    std::string text;
    int len = rng() % 60;
    for (int i = 0; i < len; i++) text += alphabet[rng() % 7];
    ins(t, text);
    std::string pat;
    int plen = 1 + rng() % 4;
    for (int i = 0; i < plen; i++) pat += alphabet[rng() % 7];
    auto eq = [&](unsigned char x, unsigned char y) {
      return t.exact_case ? x == y : KovBuffer::_iso2ascii[x] == KovBuffer::_iso2ascii[y];
    };
    auto match_at = [&](int i) {
      if (i < 0 || i + plen > len) return false;
      for (int k = 0; k < plen; k++)
        if (!eq(text[i + k], pat[k])) return false;
      return true;
    };
    int from = len ? rng() % (len + 1) : 0;
    int64_t want = -1;
    for (int i = from; i + plen <= len; i++)
      if (match_at(i)) {
        want = i + plen;
        break;
      }
    unsigned char* got = t.forward_search(U(pat.c_str()), t.text_start + from, t.text_end);
    ASSERT_EQ(got ? t.offset(got) : -1, want) << "forward '" << text << "' / '" << pat << "' from " << from;

    // Backward: the nearest match ending at or before the byte at `from`,
    // a match starting at `from` itself (exact or folded) excepted.
    bool on = match_at(from);
    int64_t bwant = -1;
    for (int i = on ? from - plen : from - plen + 1; i >= 0; i--) {
      if (i + plen > len) continue;
      if (match_at(i)) {
        bwant = i;
        break;
      }
    }
    got = t.backward_search(U(pat.c_str()), t.text_start + from, t.text_start);
    ASSERT_EQ(got ? t.offset(got) : -1, bwant) << "backward '" << text << "' / '" << pat << "' from " << from;
  }
}

}  // namespace

namespace {

// Random UTF-8 texts of whole characters, loaded as a file loads them: each
// match, forward and backward, exact and folded, is the one a plain search
// over the characters put in gives. The fold of each character is written
// down by the rules (A-Z to a-z, a Latin-1 letter to its base ASCII letter,
// beyond Latin-1 its lower case).
TEST(SearchUtf8, FindsWhatASearchOverTheCharactersFinds) {
  struct Char {
    const char* utf8;
    int folded;  // characters with the same number fold alike
  };
  const Char pool[] = {
      {"a", 0},  {"A", 0},  {"e", 1},  {u8"é", 1}, {u8"É", 1}, {"n", 2},  {u8"ñ", 2},
      {u8"Ж", 3}, {u8"ж", 3}, {u8"閑", 4}, {u8"間", 5}, {u8"😀", 6}, {u8"€", 7}, {u8"œ", 8},
      {u8"Œ", 8}, {" ", 9},  {u8"ß", 10}, {"b", 10}, {u8"🚀", 11}, {u8"ø", 12}, {"\n", 13},
  };
  const int n_pool = sizeof pool / sizeof pool[0];
  std::mt19937 rng(43);
  auto internal = [](const std::string& utf8) {
    std::string out(utf8.size(), '\0');
    out.resize(decode_utf8(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(),
                           reinterpret_cast<unsigned char*>(&out[0]), KEEP_CR, false));
    return out;
  };
  for (int round = 0; round < 400; round++) {
    bool exact = round % 2;
    int len = rng() % 120;
    std::vector<int> text(len);
    std::string utf8;
    for (int& c : text) utf8 += pool[c = rng() % n_pool].utf8;
    // A pattern from the text itself (one of its case and accent variants
    // when folding), or from anywhere.
    int m = 1 + rng() % 3;
    std::vector<int> pat(m);
    int from = len > m && rng() % 4 ? static_cast<int>(rng() % (len - m)) : -1;
    std::string pat_utf8;
    for (int k = 0; k < m; k++) {
      pat[k] = from >= 0 ? text[from + k] : static_cast<int>(rng() % n_pool);
      if (!exact && rng() % 2)
        for (int v = 0; v < n_pool; v++)
          if (pool[v].folded == pool[pat[k]].folded && rng() % 2) pat[k] = v;
      pat_utf8 += pool[pat[k]].utf8;
    }
    auto same = [&](int t, int p) { return exact ? t == p : pool[t].folded == pool[p].folded; };
    auto match_at = [&](int i) {
      if (i < 0 || i + m > len) return false;
      for (int k = 0; k < m; k++)
        if (!same(text[i + k], pat[k])) return false;
      return true;
    };
    KovBuffer b;
    b.utf8_charset = 1;
    b.exact_case = exact;
    ins(b, internal(utf8));
    // Byte offset of each character, read from the text.
    std::vector<int64_t> at;
    for (const unsigned char* p = b.text_start; p < b.text_end; p += char_len(p, b.text_end, true))
      at.push_back(p - b.text_start);
    ASSERT_EQ(static_cast<int>(at.size()), len) << utf8;
    at.push_back(b.length());
    std::string ipat = internal(pat_utf8);
    const unsigned char* P = reinterpret_cast<const unsigned char*>(ipat.c_str());
    SCOPED_TRACE(utf8 + " / " + pat_utf8 + (exact ? " exact" : " folded"));
    // Forward: each search from the end of the last match.
    int pos = 0;
    unsigned char* p = b.text_start;
    for (;;) {
      while (pos + m <= len && !match_at(pos)) pos++;
      unsigned char* e = b.forward_search(P, p, b.text_end);
      if (pos + m > len) {
        EXPECT_EQ(e, nullptr);
        break;
      }
      ASSERT_NE(e, nullptr) << "char " << pos;
      EXPECT_EQ(b.found_start - b.text_start, at[pos]);
      EXPECT_EQ(e - b.text_start, at[pos + m]);
      pos += m;
      p = e;
    }
    // Backward: each search from the start of the last match.
    int bound = len;
    p = b.text_end;
    for (;;) {
      int s = bound - m;
      while (s >= 0 && !match_at(s)) s--;
      unsigned char* f = b.backward_search(P, p, b.text_start);
      if (s < 0) {
        EXPECT_EQ(f, nullptr);
        break;
      }
      ASSERT_NE(f, nullptr) << "char " << s;
      EXPECT_EQ(f - b.text_start, at[s]);
      EXPECT_EQ(b.found_end - b.text_start, at[s + m]);
      bound = s;
      p = f;
    }
  }
}

}  // namespace

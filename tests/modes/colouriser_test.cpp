// Colouring with the built-in C mode: attributes, keywords, patterns and
// learned words byte by byte, and recolouring after edits.
#include <algorithm>
#include <cstdio>
#include <string>

#include "colour_fixture.h"
#include "../resident_memory.h"

namespace {

TEST_F(ColourTest, ACSnippetIsColouredByteByByte) {
  KovBuffer b;
  fill(b, mode_named("C"),
       "#include <stdio.h>\n"
       "/* block\n comment */ int x = 42;\n"
       "char *s = \"a \\\"q\\\" // no\";  // done\n"
       "struct Point p; Point q;\n");
  EXPECT_EQ(styles_of(b),
            "pppppppppppppppppp."
            "bbbbbbbbb"
            "bbbbbbbbbbb.ttt.....nn.."
            "tttt......sssssssssssssss...lllllll."
            "kkkkkk.CCCCC....CCCCC...."
            "");
}

TEST_F(ColourTest, EscapesOutsideAndInsideAttributes) {
  KovBuffer b;
  // A backslash before a quote outside a string: no string opens.
  fill(b, mode_named("C"), "x = \\\"abc;\n'\\''; int\n");
  EXPECT_EQ(styles_of(b), "..........." "hhhh..ttt.");
}

TEST_F(ColourTest, UnderlineBitsAndSoftBreaksAreKept) {
  KovBuffer b;
  KovMode* c = mode_named("C");
  b.mode = b.mode_in_force = c;
  type(b, "int a\n#define X\nint\n");
  b.style_start[0] |= 0x40;  // an underline kind on "i"
  b.style_start[5] = SOFT_BREAK;  // the newline after "int a" folds
  c->filter_buffer(&b, b.text_start, b.style_start, b.text_end);
  EXPECT_EQ(b.style_start[0], 0x40 | KovMode::string2style("TypeStyle"));
  // After a soft break a line-start pattern does not open.
  EXPECT_EQ(styles_of(b), "ttt..|..........ttt.");
}

TEST_F(ColourTest, TypingOpensAndClosesAMultiLineComment) {
  KovBuffer b;
  fill(b, mode_named("C"), "int a;\nint b;\nint c;\n");
  b.set_point(b.text_start);
  type(b, "/*");
  EXPECT_EQ(styles_of(b), "bbbbbbbbbbbbbbbbbbbbbbb");
  b.set_point(b.text_start + 8);  // after "/*int a;"
  type(b, "*/");
  EXPECT_EQ(styles_of(b), "bbbbbbbbbb.ttt....ttt....");
  // Deleting the opening recolours the lines after it back.
  b.set_point(b.text_start);
  b.delete_char(2);
  EXPECT_EQ(styles_of(b), "ttt......ttt....ttt....");
}

TEST_F(ColourTest, InsertingANewlineRecoloursOnlyUntilTheOldStateHolds) {
  KovBuffer b;
  std::string text;
  for (int i = 0; i < 50; i++) text += "int a; /* x */\n";
  fill(b, mode_named("C"), text);
  // A wrong style far below the edit stays: those lines were not coloured again.
  int far = static_cast<int>(b.length()) - 5;
  b.style_start[far] = 0;
  b.set_point(b.text_start + 6);
  type(b, "\nint");
  EXPECT_EQ(b.style_start[far + 4] & 31, 0);
  EXPECT_EQ(styles_of(b).substr(0, 23), "ttt....ttt.bbbbbbb.ttt.");
  // A change of state runs on to the end of the comment it opened.
  b.set_point(b.text_start);
  type(b, "/*\n");
  EXPECT_EQ(styles_of(b).substr(0, 26), "bbbbbbbbbbbbbbbbbbbbb.ttt.");
}

TEST_F(ColourTest, ANextWordRuleLeavesOnlyTheWholeTypedNameLearned) {
  KovBuffer b;
  KovMode* c = mode_named("C");
  fill(b, c, "\n");
  b.set_point(b.text_start);
  for (char ch : std::string("struct Point"))
    type(b, std::string(1, ch));
  EXPECT_GE(c->intern("Point", -1, 5, 0), 0);
  EXPECT_EQ(c->intern("Poin", -1, 4, 0), -1);
  EXPECT_EQ(c->intern("P", -1, 1, 0), -1);
  type(b, " p; Point q;");
  EXPECT_EQ(styles_of(b), "kkkkkk.CCCCC....CCCCC....");
}

TEST_F(ColourTest, PrefixesOfATypedNameNeverRemoveTheModesOwnKeywords) {
  KovBuffer b;
  ASSERT_EQ(parse("defmode K {\n"
                  "  string = \"\\\"\" \"\\\"\" true true false false\n"
                  "  keywords = Base\tClassNameStyle\\\n"
                  "\tclass\tKeywordStyle\tClassNameStyle\t>\n"
                  "}\n"),
            "");
  KovMode* k = mode_named("K");
  fill(b, k, "\n");
  b.set_point(b.text_start);
  for (char ch : std::string("class Based")) type(b, std::string(1, ch));
  EXPECT_GE(k->intern("Based", -1, 5, 0), 0);
  EXPECT_GE(k->intern("Base", -1, 4, 0), 0) << "a keyword of the mode's text was emptied";
}

TEST_F(ColourTest, AModeWithoutAttributesZeroesTheStylesOnce) {
  KovBuffer b;
  KovMode* f = KovEdit::the_modes[0];
  b.mode = f;
  b.no_colouring = 1;
  type(b, "abc\n");
  b.no_colouring = 0;
  b.style_start[1] = 7 | 0x20;
  f->filter_buffer(&b, b.text_start, b.style_start, b.text_end);
  EXPECT_EQ(b.style_start[1], 0x20);
  b.style_start[1] = 7;
  f->filter_buffer(&b, b.text_start, b.style_start, b.text_end);
  EXPECT_EQ(b.style_start[1], 7) << "cleared a second time";
}

TEST_F(ColourTest, StopFilteringLeavesTheStylesAlone) {
  KovBuffer b;
  fill(b, mode_named("C"), "int\n");
  KovMode::stop_filtering = true;
  b.set_point(b.text_start);
  type(b, "/*");
  KovMode::stop_filtering = false;
  EXPECT_EQ(styles_of(b), "..ttt.");
}

TEST_F(ColourTest, IncludedFilesTeachTheirNamesOnce) {
  std::string dir = std::string(getenv("HOME")) + "/inc";
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  FILE* f = fopen((dir + "/types.h").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("struct Shape { int n; };\n/* struct Hidden */\n", f);
  fclose(f);
  KovBuffer b;
  b.set_file_name((dir + "/main.c").c_str());
  fill(b, mode_named("C"),
       "#include \"types.h\"\n#include \"types.h\"\n#include \"missing.h\"\nShape s; Hidden h;\n");
  EXPECT_EQ(b.last_message, "included file 'missing.h' not found.");
  std::string st = styles_of(b);
  // The comment of the included file teaches nothing.
  EXPECT_EQ(st.substr(st.size() - 19), "CCCCC..............");
}

TEST_F(ColourTest, ClosingDelimiterAtALineEnd) {
  KovBuffer b;
  KovMode* c = mode_named("C");
  fill(b, c, "/* a\n b */\nint x; // c\nint\n");
  auto line_after = [&](int n) {
    unsigned char* p = b.text_start;
    for (int i = 0; i < n; i++) p = static_cast<unsigned char*>(memchr(p, '\n', b.text_end - p)) + 1;
    return p;
  };
  EXPECT_FALSE(c->end_of_closing_att(line_after(1)));
  EXPECT_TRUE(c->end_of_closing_att(line_after(2)));
  EXPECT_FALSE(c->end_of_closing_att(line_after(3))) << "a line comment's end is not coloured";
}

}  // namespace

namespace {

// Random edits recoloured as the editor does them give the same styles as
// colouring the whole text afresh.
TEST_F(ColourTest, EditsRecolourAsAFreshColouringWould) {
  ASSERT_EQ(parse("defmode R {\n"
                  "  colour_delimiters = ()\";/*#\n"
                  "  line_comment = \"//\" \"$\" true true true false\n"
                  "  block_comment = \"/\\*\" \"\\*/\" true true true false\n"
                  "  string = \"\\\"\" \"\\\"\" true true false false\n"
                  "  preprocessor = \"^#\" \"$\" true false false false\n"
                  "  keywords = int\tKeywordStyle\n"
                  "}\n"),
            "");
  KovMode* r = mode_named("R");
  const char* const tokens[] = {"/*", "*/", "\"", "\n", "//", "int ", "x ", "#", "\\", " ", "\n#a\n"};
  unsigned seed = 12345;
  auto next = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 20; round++) {
    KovBuffer b;
    fill(b, r, "int a;\n/* b */\n\"c\"\n#d\n// e\nint f;\n");
    for (int step = 0; step < 60; step++) {
      unsigned len = static_cast<unsigned>(b.length());
      b.set_point(b.text_start + next(len + 1));
      if (next(3) == 0 && len > 0) {
        unsigned room = static_cast<unsigned>(b.text_end - b.point);
        if (room) b.delete_char(static_cast<int>(1 + next(room < 3 ? room : 3)));
      } else {
        const char* t = tokens[next(sizeof tokens / sizeof tokens[0])];
        type(b, t);
      }
      std::string incremental = styles_of(b);
      r->colorise_buffer(b.text_start, b.style_start, b.text_end, 0, true);
      std::string fresh = styles_of(b);
      std::string text(reinterpret_cast<const char*>(b.text_start), b.length());
      ASSERT_EQ(incremental, fresh) << "round " << round << " step " << step << " text:\n" << text;
    }
  }
}

}  // namespace

namespace {

// A previous-word rule on a keyword at the very start of the text finds no
// word before it and reads nothing before the text.
TEST_F(ColourTest, APreviousWordRuleAtTheTextStartReadsNothingBeforeIt) {
  ASSERT_EQ(parse("defmode Arrow {\n"
                  "  colour_delimiters = =>\n"
                  "  string = \"\\\"\" \"\\\"\" true true false false\n"
                  "  keywords = =>\tKeywordStyle\tTypeStyle\t<\n"
                  "}\n"),
            "");
  KovBuffer b;
  fill(b, mode_named("Arrow"), "=> a\nname\n=> b\n");
  EXPECT_EQ(styles_of(b), "kk...tttt.kk...");
}

}  // namespace

namespace {

// A text that stays in the standard style, coloured whole as a loaded file
// is, writes none of its style bytes: a server holding many plain files
// holds no style pages for them. (Each mode once wrote every style byte,
// with the value it already had, and so paged in a second copy of the text.)
TEST_F(ColourTest, ColouringPlainTextLeavesItsStylePagesUnwritten) {
  std::string text;
  while (text.size() < (size_t(16) << 20)) text += "lorem ipsum dolor sit amet consectetur adipiscing elit sed\n";
  const char* modes[] = {nullptr, "Text", "C"};  // null: the mode without attributes
  for (const char* name : modes) {
    KovBuffer b;
    KovMode* m = name ? mode_named(name) : KovEdit::the_modes[0];
    ASSERT_NE(m, nullptr);
    b.undo_off = 1;
    b.mode = b.mode_in_force = m;
    b.no_colouring = 1;
    type(b, text);
    b.no_colouring = 0;
    int64_t before = resident_anon();
    KovBuffer::coloured_id = 0;
    m->filter_buffer(&b, b.text_start, b.style_start, b.text_end);
    int64_t grown = resident_anon() - before;
    EXPECT_LT(grown, int64_t(text.size() / 8)) << (name ? name : "without attributes");
    EXPECT_EQ(std::count(b.style_start, b.style_end, 0), b.length()) << (name ? name : "without attributes");
  }
}

}  // namespace

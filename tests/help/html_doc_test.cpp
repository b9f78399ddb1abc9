// The viewer's document model without a window: parsing, layout with fixed
// metrics, links, anchors and search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "help/html_doc.h"

namespace {

// Every character 8 pixels wide, lines 16 high with a descent of 4, at any size.
struct FixedMetrics : HtmlMetrics {
  // Each character counts as 8 pixels whatever the face or size, so "aaaa" is 32 wide and a blank
  // is 8.
  int width(int, int, const char*, int len) override { return len * 8; }
  // Lines are 16 high with a descent of 4, so the ascent the layout works with is 12.
  int height(int, int) override { return 16; }
  int descent(int, int) override { return 4; }
};

struct Doc : HtmlDoc {
  FixedMetrics fixed;
  // The metrics pointer aims at this object's own member, so it stays valid for the whole life of
  // the document, and it is set before any set_html call lays text out.
  Doc() { metrics = &fixed; }
  using HtmlDoc::face;
  using HtmlDoc::size;
};

// Renders the element sequence as a string: each word in brackets, each blank as an underscore,
// and any other kind as its numeric code in angle brackets. For example, "a<br> b" gives
// "[a]<6>[b]".
std::string words(const HtmlDoc& d) {
  std::string out;
  for (const Block* b : d.elements) {
    if (b->kind == BK_WORD) out += "[" + static_cast<const Word*>(b)->text + "]";
    else if (b->kind == BK_BLANK) out += "_";
    else out += "<" + std::to_string(b->kind) + ">";
  }
  return out;
}

// Returns the first word whose text matches exactly, so a repeated word yields its earliest
// occurrence; nullptr if there is none.
const Word* word(const HtmlDoc& d, const char* text) {
  for (const Block* b : d.elements)
    if (b->kind == BK_WORD && static_cast<const Word*>(b)->text == text) return static_cast<const Word*>(b);
  return nullptr;
}

}  // namespace

// A tag's code is its 1-based position in tag_names. Names that are unknown, in upper case, empty,
// or a known name with letters added ("fonts") all give 0.
TEST(HtmlTags, CodesFollowTheSortedTable) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {{"a", 1}, {"b", 2}, {"blockquote", 4}, {"font", 10}, {"kbd", 16},
               {"pre", 22}, {"tt", 30}, {"ul", 31}, {"bogus", 0}, {"A", 0}, {"", 0}, {"fonts", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(HtmlDoc::get_code(c.name, (int)strlen(c.name)), c.code) << c.name;
  // Each of the 31 table entries must map to its index plus one, so the table's order fixes the
  // codes: a tag inserted in the middle shifts the codes of every tag after it.
  for (int i = 0; i < 31; i++) {
    const char* n = HtmlDoc::tag_names[i];
    EXPECT_EQ(HtmlDoc::get_code(n, (int)strlen(n)), i + 1) << n;
  }
}

// A table of small documents and the element sequence each parses into.
struct ParseCase {
  const char* html;
  const char* elements;
};

class HtmlParse : public ::testing::TestWithParam<ParseCase> {};

// Every case is parsed at a width of 400, which is wide enough that no case wraps.
TEST_P(HtmlParse, Elements) {
  Doc d;
  ASSERT_TRUE(d.set_html(GetParam().html, 400));
  EXPECT_EQ(words(d), GetParam().elements) << GetParam().html;
}

// The title and the head leave nothing behind. An unknown entity loses only its ampersand. Table
// tags vanish. Stray closings are ignored, except that </ul> still yields a kind-8 element. A pre
// block collapses into one kind-13 element. A comment leaves a blank, and an empty anchor adds no
// element.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlParse,
    ::testing::Values(
        ParseCase{"one two", "[one]_[two]"},
        ParseCase{"<html><head><title>T x</title></head><body>hi</body></html>", "[hi]"},
        ParseCase{"a&nbsp;b", "[a b]"},
        ParseCase{"&lt;x&gt; &amp;&#63;", "[<x>]_[&?]"},
        ParseCase{"x&le;y", "[x\xe2\x89\xa4y]"},
        ParseCase{"&bogus; z", "[bogus;]_[z]"},
        ParseCase{"a<br> b", "[a]<6>[b]"},
        ParseCase{"a<p>\n\n b", "[a]<6>[b]"},
        ParseCase{"<center>c</center>", "<7>[c]<7>"},
        ParseCase{"<ul><li>x</li></ul>", "<8><9>[x]<9><8>"},
        ParseCase{"<table><tr><td>cell</td></tr></table>", "[cell]"},
        ParseCase{"<unknown attr=1>u</unknown>", "[u]"},
        ParseCase{"</b></font></ul></tt>x", "<8>[x]"},  // closings with nothing open
        ParseCase{"<b>bold <i>both</b> it</i>", "[bold]_[both]_[it]"},
        ParseCase{"<pre>\nl1\n  l2</pre>after", "<13>[after]"},
        ParseCase{"<!-- note --> t", "_[t]"},
        ParseCase{"<a href=#x>link</a><a name=x></a>end", "[link][end]"}));

// With base_size 14, size=-1 gives 13 and size=2 gives 15. Closing a font restores the enclosing
// size and colour, so M is back to 13 and colour 0, and N is back to 14.
TEST(HtmlParse, FacesSizesAndColours) {
  Doc d;
  d.base_size = 14;
  ASSERT_TRUE(d.set_html("<b>B</b><i>I</i><tt>T<b>TB</b></tt><kbd>K</kbd>"
                         "<font size=-1><font size=2 color=#a00000>S</font>M</font>N",
                         400));
  EXPECT_EQ(word(d, "B")->face, 9);
  EXPECT_EQ(word(d, "I")->face, 10);
  EXPECT_EQ(word(d, "T")->face, 4);
  EXPECT_EQ(word(d, "TB")->face, 5);
  EXPECT_EQ(word(d, "K")->face, 5);
  EXPECT_EQ(word(d, "S")->size, 15);  // base + 1
  EXPECT_EQ(word(d, "S")->colour, 0xa0000000u);
  EXPECT_EQ(word(d, "M")->size, 13);
  EXPECT_EQ(word(d, "M")->colour, 0u);
  EXPECT_EQ(word(d, "N")->size, 14);
}

TEST(HtmlParse, QuotedValuesReadLikeBareOnes) {
  Doc d;
  ASSERT_TRUE(d.set_html("<font color=\"#0000cc\">q</font>", 400));
  // Colours are stored as 0xRRGGBB00, one byte per channel with the low byte zero.
  EXPECT_EQ(word(d, "q")->colour, 0x0000cc00u);
}

// A dark background remaps the table's font colours (#a00000 becomes #c03030) but keeps unlisted
// ones. Text without a font colour takes the body's text colour.
TEST(HtmlParse, DarkBodyRemapsFontColours) {
  Doc d;
  ASSERT_TRUE(d.set_html("<body text=#ffffff bgcolor=#101010><font color=#a00000>r</font> "
                         "<font color=#123456>k</font> p</body>",
                         400));
  EXPECT_EQ(d.background, 0x10101000u);
  // bg_lum and select_colour are static, so the most recent set_html decides them; the light
  // document below switches the selection colour back.
  EXPECT_LT(HtmlDoc::bg_lum, 0.4);
  EXPECT_EQ(word(d, "r")->colour, 0xc0303000u);
  EXPECT_EQ(word(d, "k")->colour, 0x12345600u);  // not in the table
  EXPECT_EQ(word(d, "p")->colour, 0xffffff00u);
  EXPECT_EQ(HtmlDoc::select_colour, 0x70700000u);
  Doc light;
  ASSERT_TRUE(light.set_html("<body bgcolor=#zz>x</body>", 400));
  // An unreadable bgcolor falls back to white.
  EXPECT_EQ(light.background, 0xFFFFFF00u);
  EXPECT_EQ(HtmlDoc::select_colour, 0xffff0000u);
}

// A missing </head> only prints a warning: the parse still succeeds and the body is shown.
TEST(HtmlParse, MissingHeadCloseWarnsAndShowsTheBody) {
  Doc d;
  testing::internal::CaptureStderr();
  bool ok = d.set_html("<html><head><title>t</title><body>shown</body></html>", 400);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ok);
  EXPECT_EQ(err, "No </head>...\n");
  EXPECT_NE(word(d, "shown"), nullptr);
}

// Text after </html> makes set_html fail with "syntax error" and leaves no elements behind.
TEST(HtmlParse, TextAfterTheEndIsASyntaxError) {
  Doc d;
  testing::internal::CaptureStderr();
  bool ok = d.set_html("<body>x</body></html> trailing", 400);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "syntax error\n");
  EXPECT_FALSE(ok);
  EXPECT_TRUE(d.elements.empty());
}

// Results are not checked here: each malformed input only has to parse without crashing, and
// stderr is captured to keep warnings out of the output.
TEST(HtmlParse, HostileInputDoesNotCrash) {
  const char* inputs[] = {"<", "<a", "<a href", "<a href=", "<font color=#", "&", "&nbsp",
                          "<pre>never closed", "<img>", "<blockquote offset=zz>q", "<<<>>>",
                          "<ol><ol><ol><li><li></ol>"};
  for (const char* in : inputs) {
    Doc d;
    testing::internal::CaptureStderr();
    d.set_html(in, 100);
    testing::internal::GetCapturedStderr();
  }
  std::string deep;
  // Nesting 100 levels deep, with the closings in matching order, must still parse successfully.
  for (int i = 0; i < 100; i++) deep += "<font size=1><tt><ul>";
  deep += "x";
  for (int i = 0; i < 100; i++) deep += "</ul></tt></font>";
  Doc d;
  EXPECT_TRUE(d.set_html(deep.c_str(), 2000));
  std::string longword(20000, 'w');
  // At width 100, a 20000-character word is split across lines, and every character still appears
  // in plain.
  EXPECT_TRUE(d.set_html(longword.c_str(), 100));
  EXPECT_EQ(std::count(d.plain.begin(), d.plain.end(), 'w'), 20000);  // cut in pieces, nothing lost
}

// A link's target is the index of the element that follows its anchor. A link to a missing anchor
// stays a link, with target -1 and a null target_str. Targets beginning with "#$" keep their text
// after the "#" in target_str.
TEST(HtmlLinks, AnchorsAndTargets) {
  Doc d;
  ASSERT_TRUE(d.set_html("<a href=#sec2>go</a> <a href=#nowhere>dead</a> "
                         "<a href=#$@auto_update>opt</a> <a href=#$$1>C</a><p>"
                         "<a name=sec2></a>Target",
                         400));
  const Word* go = word(d, "go");
  ASSERT_TRUE(go->is_link);
  ASSERT_GE(go->target, 0);
  EXPECT_EQ(d.elements[go->target], word(d, "Target"));
  const Word* dead = word(d, "dead");
  EXPECT_TRUE(dead->is_link);
  EXPECT_EQ(dead->target, -1);
  EXPECT_EQ(dead->target_str, nullptr);
  EXPECT_STREQ(word(d, "opt")->target_str, "$@auto_update");
  EXPECT_STREQ(word(d, "C")->target_str, "$$1");
  EXPECT_FALSE(word(d, "Target")->is_link);
  EXPECT_EQ(d.anchor_element("sec2"), go->target);
  EXPECT_EQ(d.anchor_element("absent"), -1);
}

// Layout with 8-pixel characters, lines 16 high (ascent 12, descent 4).
TEST(HtmlLayout, WrapsAtTheWidth) {
  Doc d;
  // Room for "aaaa bbbb" (6 + 72 = 78) but not for a third word.
  ASSERT_TRUE(d.set_html("aaaa bbbb cccc", 80));
  const Word* a = word(d, "aaaa");
  const Word* b = word(d, "bbbb");
  const Word* c = word(d, "cccc");
  // The left margin is 6. "bbbb" starts after 32 for "aaaa" plus 8 for the blank.
  EXPECT_EQ(a->x, 6);
  EXPECT_EQ(b->x, 6 + 40);
  EXPECT_EQ(a->y, b->y);
  EXPECT_EQ(c->x, 6);
  EXPECT_EQ(c->y, a->y + 16);
  // In plain, a wrapped line ends with a newline in place of the blank.
  EXPECT_EQ(d.plain, "aaaa bbbb\ncccc");
  // Wider: one line.
  d.layout(400);
  EXPECT_EQ(word(d, "cccc")->y, word(d, "aaaa")->y);
  EXPECT_EQ(d.plain, "aaaa bbbb cccc");
}

TEST(HtmlLayout, FirstLineShowsBelowTheTop) {
  Doc d;
  ASSERT_TRUE(d.set_html("x", 100));
  // y is the baseline, so y minus the ascent is the line's top, which must not be above 0.
  EXPECT_GE(word(d, "x")->y - word(d, "x")->ascent, 0);
  EXPECT_EQ(d.content_height, 16);
}

TEST(HtmlLayout, BreaksListsQuotesAndCentre) {
  Doc d;
  ASSERT_TRUE(d.set_html("top<p>para<br>next<ul><li>item</li></ul>"
                         "<blockquote offset=20>quoted</blockquote>back<center>mid</center>",
                         200));
  const Word* top = word(d, "top");
  const Word* para = word(d, "para");
  const Word* next = word(d, "next");
  const Word* item = word(d, "item");
  // A paragraph adds the base size (14) on top of the 16-pixel line.
  EXPECT_EQ(para->y, top->y + 16 + 14);  // a line and the paragraph space (the size)
  EXPECT_EQ(next->y, para->y + 16);
  EXPECT_EQ(item->x, 6 + 40);
  EXPECT_GT(item->y, next->y);
  EXPECT_EQ(word(d, "quoted")->x, 6 + 20);
  EXPECT_EQ(word(d, "back")->x, 6);
  // "mid" is 24 wide, centred in 200 - 6.
  EXPECT_EQ(word(d, "mid")->x, 6 + (200 - 6 - 24) / 2);
  // The item bullet stands left of the text, on its line.
  const Block* bullet = nullptr;
  for (const Block* b : d.elements)
    if (b->kind == BK_ITEM && b->placed) bullet = b;
  ASSERT_NE(bullet, nullptr);
  // The item's text is indented by 40, and its bullet sits 16 to the left of the text, at x = 30.
  EXPECT_EQ(bullet->x, 6 + 40 - 16);
  EXPECT_EQ(bullet->y, item->y);
  EXPECT_EQ(static_cast<const Item*>(bullet)->depth, 1);
}

// An image taller than the text's 12-pixel ascent lowers the whole line's baseline so that its top
// stays at 0. The next line still follows 16 pixels below that baseline.
TEST(HtmlLayout, TallImageLowersItsLine) {
  Doc d;
  // ins.png is one of the program's icons; its height decides the line.
  ASSERT_TRUE(d.set_html("a <img src=/tmp/ins.png> b<br>c", 400));
  const Block* img = nullptr;
  for (const Block* b : d.elements)
    if (b->kind == BK_IMG) img = b;
  ASSERT_NE(img, nullptr);
  ASSERT_GT(img->ascent, 12);
  EXPECT_EQ(word(d, "a")->y, img->y);
  EXPECT_EQ(word(d, "b")->y, img->y);
  EXPECT_EQ(img->y - img->ascent, 0);  // the line grew by the extra height only
  EXPECT_EQ(word(d, "c")->y, img->y + 16);
}

// Offsets are added to the 24-pixel placeholder height, giving ascents of 28 and 34. The line
// takes the larger ascent once, not the sum of the two.
TEST(HtmlLayout, SecondTallerImageGrowsTheLineOnlyByTheDifference) {
  Doc d;
  // Placeholders are 24 high; offsets make them 28 and 34 above the baseline.
  ASSERT_TRUE(d.set_html("a <img src=x.png offset=4> <img src=y.png offset=10><br>b", 400));
  std::vector<const Block*> imgs;
  for (const Block* b : d.elements)
    if (b->kind == BK_IMG) imgs.push_back(b);
  ASSERT_EQ(imgs.size(), 2u);
  EXPECT_EQ(imgs[0]->y, imgs[1]->y);
  EXPECT_EQ(word(d, "a")->y, imgs[1]->y);
  EXPECT_EQ(imgs[1]->y - imgs[1]->ascent, 0);  // the line's top stays at the page's top
  EXPECT_EQ(word(d, "b")->y, imgs[1]->y + 16);
}

// A missing image becomes a 24 by 24 placeholder, raised by its offset: 24 + 3 gives an ascent of
// 27.
TEST(HtmlLayout, UnknownImageTakesThePlaceholder) {
  Doc d;
  ASSERT_TRUE(d.set_html("<img src=/tmp/main-window.png offset=3>", 400));
  ASSERT_EQ(d.elements.size(), 1u);
  EXPECT_EQ(d.elements[0]->w, 24);
  EXPECT_EQ(d.elements[0]->ascent, 27);
}

// Patterns are trimmed of surrounding white space, so "  the\t" finds both occurrences of "the". A
// hit may span a word, a blank and a word. hit_start and hit_end are character offsets within the
// word. A <br> counts as a newline, so "fox the" does not match across it. Empty patterns,
// patterns of only blanks and patterns of 257 characters find nothing. A search with no hits sets
// current_hit to -1.
TEST(HtmlSearch, FindsAcrossWordsAndBlanks) {
  Doc d;
  ASSERT_TRUE(d.set_html("the quick fox<br>the lazy dog", 400));
  EXPECT_EQ(d.search_forward("  the\t"), 2);
  EXPECT_EQ(d.current_hit, 0);
  EXPECT_EQ(d.search_forward("quick fox"), 1);
  ASSERT_EQ(d.hits[0].elements.size(), 3u);  // word, blank, word
  const Word* q = word(d, "quick");
  EXPECT_EQ(q->hit_start, 0);
  EXPECT_EQ(q->hit_end, 5);
  EXPECT_EQ(d.search_forward("ick"), 1);
  EXPECT_EQ(word(d, "quick")->hit_start, 2);
  EXPECT_EQ(word(d, "quick")->hit_end, 5);
  EXPECT_EQ(d.search_forward("fox the"), 0);  // the line break is a newline
  EXPECT_EQ(d.search_forward("fox\nthe"), 1);
  EXPECT_EQ(d.search_forward(""), 0);
  EXPECT_EQ(d.search_forward("   "), 0);
  EXPECT_EQ(d.search_forward(std::string(257, 'x').c_str()), 0);
  EXPECT_EQ(d.search_forward("absent"), 0);
  EXPECT_EQ(d.current_hit, -1);
}

// With three hits, navigation wraps around: forward from the last hit goes to 0, and back from 0
// goes to 2. The third hit is one line lower, so its top is 16 greater. Exactly one element
// carries the current-hit mark.
TEST(HtmlSearch, NavigateCyclesThroughHits) {
  Doc d;
  ASSERT_TRUE(d.set_html("ab ab<br>ab", 400));
  ASSERT_EQ(d.search_forward("ab"), 3);
  d.navigate(true);
  EXPECT_EQ(d.current_hit, 1);
  d.navigate(true);
  d.navigate(true);
  EXPECT_EQ(d.current_hit, 0);
  d.navigate(false);
  EXPECT_EQ(d.current_hit, 2);
  EXPECT_EQ(d.hit_top(2), d.hit_top(0) + 16);
  int current = 0;
  for (const Block* b : d.elements) current += b->current_hit;
  EXPECT_EQ(current, 1);
}

// find_all returns overlapping matches at byte offsets, so "aa" in "aaaa" is found at 0, 1 and 2.
// An empty text, an empty pattern, or a pattern longer than the text yields nothing. A non-ASCII
// byte is matched as a single byte.
TEST(HtmlSearch, FindAllTable) {
  struct Case {
    const char* text;
    const char* pattern;
    std::vector<int> found;
  } cases[] = {
      {"abcabc", "abc", {0, 3}}, {"aaaa", "aa", {0, 1, 2}}, {"abc", "abcd", {}},
      {"", "a", {}},             {"xyz", "", {}},           {"a\xe9" "b", "\xe9", {1}},
  };
  for (const Case& c : cases) EXPECT_EQ(find_all(c.text, c.pattern), c.found) << c.text;
}

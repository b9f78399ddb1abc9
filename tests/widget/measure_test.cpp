// Column measuring and hit-testing with a fixed measurer: every glyph is 10
// pixels wide except 'W' (41), so tab stops fall at multiples of 40.
#include "widget_fixture.h"

#include "case_name.h"

#include <FL/fl_draw.H>

#include <cstring>
#include <vector>

#include "app/kov_edit.h"
#include "core/draw_util.h"
#include "modes/kov_mode.h"
#include "../app/builtin_config.h"

namespace {

double fixed_width(const char* s, int n) {
  double w = 0;
  for (int i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80 && c <= 0xBF && i > 0) continue;   // continuation byte: same glyph
    w += c == 'W' ? 41 : 10;
  }
  return w;
}

class MeasureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = KovWidget::string_width;
    KovWidget::string_width = fixed_width;
    v.reset(new KovWidget(0, 0, 400, 300));
    v->set_tab_equiv(4);
  }
  void TearDown() override {
    v.reset();
    KovWidget::string_width = saved_;
  }
  void text(const std::string& s) {
    v->clear_buffer();
    put_text(*v, s);
    v->set_point(v->text_start);
  }
  int column(int to) { return v->get_column(v->text_start, v->text_start + to); }
  int hit(int px, bool inside) { return v->to_curcol(px, v->text_start, v->style_start, inside); }
  StringWidthFn saved_;
  std::unique_ptr<KovWidget> v;
};

TEST_F(MeasureTest, TabWidthFollowsTheBlankAndIsCapped) {
  EXPECT_EQ(v->tab_px, 40);
  v->set_tab_equiv(8);
  EXPECT_EQ(v->tab_px, 80);
  v->set_tab_equiv(40);
  EXPECT_EQ(v->tab_equiv, 32);
  EXPECT_EQ(v->tab_px, 320);
  v->set_tab_equiv(0);   // never a zero divisor
  EXPECT_GE(v->tab_px, 1);
}

struct ColumnCase {
  const char* what;
  const char* text;
  int to;
  int px;
};

const ColumnCase column_cases[] = {
  {"plain bytes", "abc", 3, 30},
  {"tab from the line start takes a full stop", "\tx", 1, 40},
  {"tab exactly at a stop takes a full stop", "abcd\tx", 5, 80},
  {"tab 1 pixel after a stop takes one less", "W\tx", 2, 80},
  {"tab mid-stop goes to the next stop", "a\tx", 2, 40},
  {"text after a tab", "\tab", 3, 60},
  {"walk stops at the newline", "ab\ncd", 5, 20},
  {"control byte shows as caret and letter", "\x1b", 1, 20},
  {"delete byte shows as itself", "\x7f", 1, 10},
  {"emoji code is a square of the font size", "\x80", 1, 14},
  {"raw two-byte UTF-8 is one glyph", "\xC3\xA9x", 3, 20},
  {"raw three-byte UTF-8 is one glyph", "\xE4\xB8\xAD", 3, 10},
  {"lone lead byte before a blank is a byte", "\xC3 ", 2, 20},
  {"left guillemet gains a quarter blank", "\xAB", 1, 12},
  {"right guillemet gains a quarter blank and a pixel", "\xBB", 1, 13},
};

class ColumnTable : public MeasureTest, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(ColumnTable, GetColumn) {
  const ColumnCase& c = GetParam();
  text(c.text);
  EXPECT_EQ(column(c.to), c.px) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Columns, ColumnTable, ::testing::ValuesIn(column_cases), CaseName());

TEST_F(MeasureTest, CodeDisplayMeasuresTheCodeForms) {
  text("A\x01\tB\nC");
  v->code_display = 1;
  EXPECT_EQ(column(1), 20);   // "A "
  EXPECT_EQ(column(2), 60);   // "001 "
  EXPECT_EQ(column(3), 80);   // tab to the next stop
  EXPECT_EQ(column(6), 100);  // the newline still ends the line
}

struct HitCase {
  const char* what;
  const char* text;
  int px;
  bool inside;
  int offset;
};

const HitCase hit_cases[] = {
  {"left of the text", "abc", 0, true, 0},
  {"inside the first glyph", "abc", 5, true, 0},
  {"after the first glyph", "abc", 5, false, 1},
  {"at a glyph's left edge", "abc", 10, true, 1},
  {"on a tab gives the offset after it", "ab\tcd", 25, true, 3},
  {"on a tab, outside mode too", "ab\tcd", 25, false, 3},
  {"after the tab's stop", "ab\tcd", 45, true, 3},
  {"inside a raw UTF-8 glyph gives its first byte", "x\xC3\xA9y", 15, true, 1},
  {"raw UTF-8, outside mode too", "x\xC3\xA9y", 15, false, 1},
  {"past the end of the line gives its newline", "ab\ncd", 500, true, 2},
  {"past the end of the text", "abc", 500, false, 3},
};

class HitTable : public MeasureTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(HitTable, ToCurcol) {
  const HitCase& c = GetParam();
  text(c.text);
  EXPECT_EQ(hit(c.px, c.inside), c.offset) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Hits, HitTable, ::testing::ValuesIn(hit_cases), CaseName());

TEST_F(MeasureTest, HitTestingInvertsColumns) {
  text("ab\tc\xC3\xA9 W\x01z");
  for (int off = 0; off < static_cast<int>(v->length()); off++) {
    if (v->text_start[off] >= 0x80 && v->text_start[off] <= 0xBF) continue;  // inside a glyph
    int px = column(off);
    // A click on a tab puts the point after it.
    int expected = v->text_start[off] == '\t' ? off + 1 : off;
    EXPECT_EQ(hit(px + 1, true), expected) << "offset " << off;
  }
}

TEST_F(MeasureTest, DisplayForms) {
  unsigned char out[4];
  unsigned char c = 0xA0;
  EXPECT_EQ(v->char_disp(c, out), 1);   // a no-break space in a multi-line view
  KovWidget mono(0, 0, 200, 24, true);
  ASSERT_EQ(mono.char_disp(c, out), 2);
  EXPECT_EQ(memcmp(out, "^J", 2), 0);
  c = 0xA4;
  ASSERT_EQ(v->char_disp(c, out), 3);
  EXPECT_EQ(memcmp(out, "\xE2\x82\xAC", 3), 0);
  c = 0x0A;
  v->code_display = 1;
  ASSERT_EQ(v->char_disp(c, out), 4);
  EXPECT_EQ(memcmp(out, "012 ", 4), 0);
}

TEST(GreekSlot, LettersBecomeGreek) {
  char out[16];
  int n = greek_encode("abg", 3, out);
  EXPECT_EQ(std::string(out, n), "\xCE\xB1\xCE\xB2\xCE\xB3");   // alpha beta gamma
  n = greek_encode("J[1", 3, out);
  EXPECT_EQ(std::string(out, n), "\xCF\x91[1");                 // vartheta, others unchanged
}

TEST(WidgetGeometry, ColumnsDoNotDependOnTheWidgetsPosition) {
  KovWidget left(0, 0, 500, 300), right(500, 0, 500, 300);
  EXPECT_GT(left.columns, 0);
  EXPECT_EQ(left.columns, right.columns);
}

TEST(WidgetGeometry, SingleLineWidgetHasItsOwnLook) {
  KovWidget mono(0, 0, 200, 24, true);
  EXPECT_EQ(mono.styles[0].font, 1);
  EXPECT_EQ(mono.background, KovWidget::mono_background_colour);
  EXPECT_EQ(mono.colours[0], KovWidget::mono_foreground_colour);
  EXPECT_EQ(mono.selection_colour, KovWidget::mono_selection_colour);
  EXPECT_EQ(mono.mode, KovWidget::mono_mode);
  EXPECT_EQ(mono.undo_fp, nullptr);
  KovWidget multi(0, 0, 200, 200);
  EXPECT_EQ(multi.mode, KovWidget::fundamental_mode);
  EXPECT_EQ(multi.colours[33], KovWidget::misspell_colour & ~0xFFu);
  EXPECT_EQ(multi.underline_look[1], KovWidget::misspell_colour & 0xFF);
  EXPECT_EQ(multi.styles[1].colour, 2);
  EXPECT_EQ(multi.styles[2].colour, 1);
  EXPECT_EQ(multi.colours[5], 0xFF000000u);
}

}  // namespace

namespace {

// A draw remembers positions along the point's line while measuring it; the
// skip of the scrolled-off part must land exactly where a full walk does.
TEST_F(MeasureTest, SkipOnALongLineAgreesWithAFullWalk) {
  std::string line;
  for (int i = 0; i < 30000; i++) line += i % 7 ? "ab\xC3\xA9 " : "\tW\x01";
  text(line + "\n");
  unsigned char* end = v->text_end - 1;
  for (double px : {0.0, 1234.0, 655360.0, 1000001.0, 2500000.0}) {
    draw_generation++;   // no remembered positions
    double x_plain;
    unsigned char* plain = skip_to_px(v.get(), v->text_start, end, px, x_plain);
    draw_generation++;
    v->get_column(v->text_start, end);   // remembers positions in this "draw"
    double x_marked;
    unsigned char* marked = skip_to_px(v.get(), v->text_start, end, px, x_marked);
    EXPECT_EQ(marked, plain) << px;
    EXPECT_DOUBLE_EQ(x_marked, x_plain) << px;
  }
}

}  // namespace

namespace {

// Columns along a long line are remembered between measures and kept in
// step with edits; after any edit they must be what a walk from the line's
// start gives. The reference is a fresh widget holding the same text.
struct LongLineEdit {
  const char* what;
  int at;              // offset of the edit
  int remove;          // bytes deleted there first
  const char* insert;  // then inserted there
};

const LongLineEdit long_line_edits[] = {
  {"a letter far into the line", 200000, 0, "x"},
  {"a wide letter: the shift is no whole tab stop", 150000, 0, "W"},
  {"a tab before later tabs", 70000, 0, "\t"},
  {"a wide letter near the start", 3, 0, "W"},
  {"a deletion across several marks", 100000, 180000, ""},
  {"a deletion of one byte", 250000, 1, ""},
  {"a raw UTF-8 letter", 131072, 0, "\xC3\xA9"},
  {"half a UTF-8 sequence removed", 65537, 1, ""},
  {"a newline splits the line", 300000, 0, "\n"},
  {"a long paste", 90000, 0, "WW\tW W\tW "},
  {"an overwrite", 120000, 3, "\tWW"},
};

class LongLineColumns : public MeasureTest, public ::testing::WithParamInterface<LongLineEdit> {};

TEST_P(LongLineColumns, AfterAnEditMeasureAsAFreshWalk) {
  const LongLineEdit& e = GetParam();
  std::string line;
  for (int i = 0; line.size() < 500000; i++) line += i % 7 ? "ab\xC3\xA9 " : (i % 3 ? "\tW\x01 " : "W\t");
  text(line + "\n");
  auto measure_along = [&](KovWidget* w) {
    std::vector<double> got;
    unsigned char* end = w->text_start;
    while (*end != '\n') end++;
    for (int64_t to = 0; to <= end - w->text_start; to += 12347) got.push_back(w->get_column(w->text_start, w->text_start + to));
    got.push_back(w->get_column(w->text_start, end));
    for (int px : {100, 70000, 655360, 1000001, 2500000, 4000000}) {
      got.push_back(w->to_curcol(px, w->text_start, w->style_start, true));
      double x;
      got.push_back(skip_to_px(w, w->text_start, end, px, x) - w->text_start);
      got.push_back(x);
    }
    return got;
  };
  measure_along(v.get());   // marks all along the line
  v->set_point(v->text_start + e.at);
  if (e.remove) v->delete_char(e.remove);
  if (*e.insert) put_text(*v, e.insert);
  std::vector<double> kept = measure_along(v.get());
  KovWidget fresh(0, 0, 400, 300);
  fresh.set_tab_equiv(4);
  put_text(fresh, widget_text(*v));
  EXPECT_EQ(kept, measure_along(&fresh)) << e.what;
  // Measured again after a second edit before the first one.
  v->set_point(v->text_start + 1000);
  put_text(*v, "W");
  fresh.set_point(fresh.text_start + 1000);
  put_text(fresh, "W");
  KovWidget fresh2(0, 0, 400, 300);
  fresh2.set_tab_equiv(4);
  put_text(fresh2, widget_text(*v));
  EXPECT_EQ(measure_along(v.get()), measure_along(&fresh2)) << e.what << ", then another edit";
}

INSTANTIATE_TEST_SUITE_P(Edits, LongLineColumns, ::testing::ValuesIn(long_line_edits), CaseName());

// Replace-all rewrites the text in one pass, not through the single edits:
// the columns remembered along the line must follow it as well.
TEST_F(MeasureTest, ColumnsAlongALongLineFollowAReplaceAll) {
  std::string line;
  for (int i = 0; line.size() < 400000; i++) line += i % 5 ? "ab\xC3\xA9 " : "\tW ";
  text(line + "\n");
  auto measure_along = [](KovWidget* w) {
    std::vector<double> got;
    unsigned char* end = w->text_start;
    while (*end != '\n') end++;
    for (int64_t to = 0; to <= end - w->text_start; to += 9973) got.push_back(w->get_column(w->text_start, w->text_start + to));
    got.push_back(w->get_column(w->text_start, end));
    return got;
  };
  measure_along(v.get());   // marks all along the line
  ReplacementList r;
  std::string pool = "W\t";   // as long as what it replaces: the length alone tells nothing
  for (int64_t at = 1000; at + 10 < static_cast<int64_t>(line.size()); at += 70001)
    ASSERT_TRUE(r.add(at, at + 2, pool.data(), static_cast<int64_t>(pool.size())));
  ASSERT_TRUE(v->replace_ranges(r, r.last()->start));
  KovWidget fresh(0, 0, 400, 300);
  fresh.set_tab_equiv(4);
  put_text(fresh, widget_text(*v));
  EXPECT_EQ(measure_along(v.get()), measure_along(&fresh));
}

}  // namespace

namespace {

// The horizontal scroll that keeps the point's column shown: left in whole
// tab steps (however far the point went back), right so that one tab stop
// stays free.
struct ScrollCase {
  const char* what;
  int col, hscroll, tab_px, width, expected;
};

const ScrollCase scroll_cases[] = {
  {"inside the area: unchanged", 300, 100, 64, 500, 100},
  {"at the left edge: unchanged", 100, 100, 64, 500, 100},
  {"just left of it: one step", 99, 100, 64, 500, 36},
  {"far left: whole steps", 100, 1000, 64, 500, 40},
  {"left of the first step: zero", 0, 1000, 64, 500, 0},
  {"a jump back along a line of megabytes", 1000, 1600000000, 64, 500, 960},
  {"right of the area", 700, 100, 64, 500, 264},
};

class ScrollTable : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(ScrollTable, KeepsTheColumnShown) {
  const ScrollCase& c = GetParam();
  EXPECT_EQ(hscroll_for(c.col, c.hscroll, c.tab_px, c.width), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Scroll, ScrollTable, ::testing::ValuesIn(scroll_cases), CaseName());

}  // namespace

namespace {

// Bold and italic glyphs are wider here, as they may be on screen: in C the
// keywords, strings and comments measure apart from the rest, so colouring
// moves columns as edits do.
double width_by_font(const char* s, int n) { return fixed_width(s, n) + n * ((fl_font() - FL_COURIER) & 3); }

TEST(LongColouredLineColumns, AfterEditsAndTheirRecolouringMeasureAsAFreshWalk) {
  ASSERT_EQ(parse_builtin_config(), "");
  KovMode* c = KovEdit::name2mode("C");
  ASSERT_NE(c, nullptr);
  StringWidthFn saved = KovWidget::string_width;
  KovWidget::string_width = width_by_font;
  std::string line;
  for (int i = 0; line.size() < 300000; i++) line += i % 4 ? "int x = 42; " : "\"text\" /* note */ return W; ";
  auto coloured = [&](const std::string& t) {
    std::unique_ptr<KovWidget> w(new KovWidget(0, 0, 400, 300));
    w->set_tab_equiv(4);
    w->set_mode(c, false);
    put_text(*w, t);
    w->finish_colouring();
    return w;
  };
  auto measure_along = [](KovWidget* w) {
    std::vector<double> got;
    unsigned char* end = w->text_start;
    while (*end != '\n') end++;
    for (int64_t to = 0; to <= end - w->text_start; to += 7919) got.push_back(w->get_column(w->text_start, w->text_start + to));
    for (int px : {100, 70000, 655360, 1000001}) got.push_back(w->to_curcol(px, w->text_start, w->style_start, true));
    return got;
  };
  std::unique_ptr<KovWidget> v = coloured(line + "\n");
  KovWidget plain(0, 0, 400, 300);
  plain.set_tab_equiv(4);
  put_text(plain, line + "\n");
  ASSERT_NE(measure_along(v.get()), measure_along(&plain)) << "the colours change the widths";
  const struct {
    const char* what;
    int at;
    const char* insert;
  } edits[] = {{"a quote turns strings inside out", 1000, "\""},
               {"a comment opened runs on", 60000, "/*"},
               {"a letter inside a word", 150001, "x"},
               {"a keyword made", 200000, " int "}};
  for (const auto& e : edits) {
    v->set_point(v->text_start + e.at);
    put_text(*v, e.insert);
    v->finish_colouring();
    std::vector<double> kept = measure_along(v.get());
    std::unique_ptr<KovWidget> fresh = coloured(widget_text(*v));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(v->style_start), v->length()),
              std::string(reinterpret_cast<char*>(fresh->style_start), fresh->length()))
        << e.what;
    EXPECT_EQ(kept, measure_along(fresh.get())) << e.what;
  }
  KovWidget::string_width = saved;
}

}  // namespace

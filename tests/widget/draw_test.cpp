// Drawing, checked on a few computed pixels of an offscreen capture: the
// cursor block, the selection fill, the long-line mark and the gutter.
#include "widget_fixture.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Capture {
  int w, h;
  std::vector<unsigned char> rgb;
  unsigned at(int x, int y) const {
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8);
  }
  // Writes a PPM when ORVN_SCREENSHOT names a folder (for looking at it).
  void save(const char* name) const {
    const char* dir = getenv("ORVN_SCREENSHOT");
    if (!dir) return;
    std::string path = std::string(dir) + "/" + name + ".ppm";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    fwrite(rgb.data(), 1, rgb.size(), f);
    fclose(f);
  }
};

Capture capture(KovWidget* v) {
  Capture c{v->w(), v->h(), {}};
  v->window()->make_current();
  Fl_Offscreen off = fl_create_offscreen(c.w, c.h);
  fl_begin_offscreen(off);
  v->draw();
  // Our own buffer: FLTK may read less than asked near a window's edge.
  c.rgb.assign(static_cast<size_t>(c.w) * c.h * 3, 0);
  fl_read_image(c.rgb.data(), 0, 0, c.w, c.h);
  fl_end_offscreen();
  fl_delete_offscreen(off);
  return c;
}

// Within 24 per channel: the X server may round colours.
bool near_colour(unsigned a, unsigned b, int tolerance = 24) {
  for (int s = 8; s <= 24; s += 8) {
    int d = static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

// Pixels of a colour in a box; a tolerance of 0 ignores the antialiased
// edges of glyphs.
int count_colour(const Capture& c, unsigned colour, int x0, int y0, int x1, int y1, int tolerance = 24) {
  int n = 0;
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, c.w), y1 = std::min(y1, c.h);
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += near_colour(c.at(x, y), colour, tolerance);
  return n;
}

class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ww.reset(new WidgetWindow(400, 200));
    v = ww->view;
  }
  std::unique_ptr<WidgetWindow> ww;
  KovWidget* v = nullptr;
};

TEST_F(DrawTest, CursorIsABlockInTheTextColourAtThePoint) {
  put_text(*v, "hello world\nsecond line\n");
  v->set_point(v->text_start + 6);
  v->has_focus = true;
  Capture c = capture(v);
  c.save("cursor");
  int lh = v->line_height;
  int cx = v->text_left + v->cur_col_px - v->hscroll;
  int row = v->rows_y;
  EXPECT_EQ(v->cur_col_px, v->get_column(v->text_start, v->text_start + 6));
  // The block covers most of its cell in the foreground colour; the glyph
  // drawn over it in the background colour takes some pixels.
  int cell = v->get_column(v->text_start + 6, v->text_start + 7);
  int fg = count_colour(c, v->colours[0], cx, row, cx + cell, row + lh);
  EXPECT_GT(fg, cell * lh / 3);
  // The row below the cursor's cell is background.
  EXPECT_TRUE(near_colour(c.at(cx + 1, row + 2 * lh - 2), v->background));
}

TEST_F(DrawTest, SelectionIsFilledInTheSelectionColour) {
  put_text(*v, "abcdefghij\nklmnopqrst\nuvwxyz\n");
  v->set_point(v->text_start);
  v->sel_start = v->text_start + 2;
  v->sel_end = v->text_start + 16;
  v->sel_active = 1;
  Capture c = capture(v);
  c.save("selection");
  int lh = v->line_height;
  int blank = v->blank_width();
  // Row 0 from column 2 on, row 1 up to column 5: inside the selection.
  int x_in0 = v->text_left + 8 * blank + blank / 2;
  int x_in1 = v->text_left + 1;
  EXPECT_GT(count_colour(c, v->selection_colour, x_in0, v->rows_y + 1, x_in0 + 3, v->rows_y + lh - 1), 0);
  EXPECT_GT(count_colour(c, v->selection_colour, x_in1, v->rows_y + lh + 1, x_in1 + 3, v->rows_y + 2 * lh - 1), 0);
  // Row 2 is outside it.
  EXPECT_EQ(count_colour(c, v->selection_colour, v->text_left, v->rows_y + 2 * lh + 1, v->text_left + 50,
                         v->rows_y + 3 * lh - 1),
            0);
}

TEST_F(DrawTest, LongLineEndsInTheMarkAndShortLinesDoNot) {
  put_text(*v, std::string(200, 'x') + "\nshort\n");
  v->set_point(v->text_end);
  Capture c = capture(v);
  c.save("long_line");
  unsigned mark = KovWidget::default_fold_mark_colour;   // long_line_colour unset
  int right = v->x() + v->w();
  int lh = v->line_height;
  EXPECT_GT(count_colour(c, mark, right - 9, v->rows_y, right - 1, v->rows_y + lh), 6);
  EXPECT_EQ(count_colour(c, mark, right - 9, v->rows_y + lh, right - 1, v->rows_y + 2 * lh), 0);
}

TEST_F(DrawTest, GutterNumbersLinesInTheirColour) {
  v->line_numbers = 1;
  put_text(*v, "one\ntwo\n");
  Capture c = capture(v);
  c.save("gutter");
  EXPECT_GT(v->gutter_width, 0);
  EXPECT_EQ(v->text_left, v->x() + v->gutter_width + 14);
  int lh = v->line_height;
  EXPECT_GT(count_colour(c, KovWidget::linenum_colour[0], v->x() + 4, v->rows_y, v->x() + 4 + v->gutter_width,
                         v->rows_y + lh),
            3);
  EXPECT_TRUE(near_colour(c.at(v->x() + v->gutter_width + 10, v->y() + 20), 0x80808000));
}

TEST_F(DrawTest, FoundTextShowsAsABoxUntilTheHighlightIsCleared) {
  put_text(*v, "find the word here\n");
  v->set_point(v->text_end);
  v->highlight_string(reinterpret_cast<unsigned char*>(const_cast<char*>("word")));
  EXPECT_EQ(v->style_start[9] >> 5, 7);
  Capture c = capture(v);
  c.save("highlight");
  int lh = v->line_height;
  EXPECT_GT(count_colour(c, v->highlight_colour, v->text_left, v->rows_y, v->text_left + 200, v->rows_y + lh, 0), 20);
  v->highlight_string(nullptr);
  EXPECT_EQ(v->style_start[9], 0);
  Capture d = capture(v);
  EXPECT_EQ(count_colour(d, v->highlight_colour, v->text_left, v->rows_y, v->text_left + 200, v->rows_y + lh, 0), 0);
}

TEST_F(DrawTest, SoftBrokenRowsShareTheirLogicalLineNumber) {
  v->line_numbers = 1;
  std::string words;
  // Long words leave room at the end of each row for the fold mark.
  for (int i = 0; i < 6; i++) words += "ab abcdefghijklmnopq ";
  put_text(*v, words + "\nnext\n");
  v->set_point(v->text_start);
  v->folded = 1;  // the long line folds into several rows as it is drawn
  Capture c = capture(v);
  c.save("folded");
  v->make_lines(false);
  int next_row = v->line_bsearch(v->text_end - 5, 0, v->line_count);
  ASSERT_GT(next_row, 1) << "the first line did not fold";
  int lh = v->line_height;
  int gx = v->x() + 4, gw = v->gutter_width;
  unsigned num = KovWidget::linenum_colour[0];
  auto row = [&](int r) { return count_colour(c, num, gx, v->rows_y + r * lh, gx + gw, v->rows_y + (r + 1) * lh); };
  EXPECT_GT(row(0), 3);
  EXPECT_EQ(row(1), 0);             // a row of the same logical line has no number
  EXPECT_GT(row(next_row), 3);      // the next logical line has its own
  // Soft breaks end their rows with a pilcrow in the fold-mark colour.
  EXPECT_GT(count_colour(c, v->colours[1], v->text_left, v->rows_y, v->x() + v->w(), v->rows_y + next_row * lh), 3);
}

TEST(MonoDraw, SingleLineShowsItsTextAndABarCursor) {
  WidgetWindow ww(300, 24, true);
  KovWidget* m = ww.view;
  put_text(*m, "ask\nme");   // the newline is kept as 0xA0 and shown as ^J
  EXPECT_EQ(m->text_start[3], 0xA0);
  Capture c = capture(m);
  c.save("mono");
  EXPECT_TRUE(near_colour(c.at(4, 12), m->background));
  int bar = m->text_left + m->cur_col_px - m->hscroll;
  EXPECT_GT(count_colour(c, 0xFF00FF00, bar, m->rows_y, bar + 2, m->rows_y + m->line_height, 0), 4);
  // Bold text in the foreground colour somewhere left of the cursor.
  EXPECT_GT(count_colour(c, m->colours[0], m->text_left, m->rows_y, bar, m->rows_y + m->line_height), 10);
}

TEST_F(DrawTest, CodeDisplayAndSpecialBytesLookRight) {
  put_text(*v, "a\tb\x01\x80\xAB\xA4\xC3\xA9\n");
  v->set_point(v->text_start);
  Capture c = capture(v);
  c.save("specials");
  v->code_display = 1;
  Capture d = capture(v);
  d.save("code_display");
  // The control byte shows in the colour of style 2 (the fold-mark colour).
  int lh = v->line_height;
  EXPECT_GT(count_colour(c, v->colours[v->styles[2].colour], v->text_left, v->rows_y, v->text_left + 300,
                         v->rows_y + lh),
            3);
  // In code display every byte after the tab shows as itself and a blank or
  // as three octal digits and a blank, one character cell of the fixed font
  // each: ink in the cells of digits and letters, none in the blanks'.
  v->set_fl_font(v->styles[0].font);
  double cw = fl_width("0");
  ASSERT_NEAR(fl_width("b 001 "), 6 * cw, 0.01) << "a fixed-width font";
  int after_a = static_cast<int>(2 * cw);
  double x0 = v->text_left + after_a + v->tab_px - after_a % v->tab_px;
  const std::string expected = "b 001 200 253 244 303 251 ";
  auto ink = [&](const Capture& k, double from, double to) {
    int n = 0;
    for (int y = v->rows_y; y < v->rows_y + lh; y++)
      for (int x = static_cast<int>(from) + 1; x < static_cast<int>(to) - 1; x++)
        n += !near_colour(k.at(x, y), v->background, 60);
    return n;
  };
  std::string seen;
  for (size_t i = 0; i < expected.size(); i++)
    seen += ink(d, x0 + i * cw, x0 + (i + 1) * cw) > 0 ? '#' : ' ';
  std::string wanted;
  for (char ch : expected) wanted += ch == ' ' ? ' ' : '#';
  EXPECT_EQ(seen, wanted) << "cells with ink after the tab, for \"" << expected << "\"";
  EXPECT_EQ(ink(d, x0 + expected.size() * cw, x0 + expected.size() * cw + 4 * cw), 0) << "nothing after the last";
  EXPECT_EQ(ink(d, v->text_left + 2 * cw, x0), 0) << "the tab is blank";
}

TEST_F(DrawTest, NoRowHeightNeverDivides) {
  put_text(*v, "a\nb\n");
  v->line_height = -3;   // a mode whose spacing eats the font height
  capture(v);
  EXPECT_GE(v->line_height, 1);
  v->line_height = 0;
  EXPECT_NE(v->coords2pos(10, 50), nullptr);
}

}  // namespace

// Drawing, checked on a few computed pixels of an offscreen capture: the
// cursor block, the selection fill, the long-line mark and the gutter.
#include "widget_fixture.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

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
  unsigned char* img = fl_read_image(nullptr, 0, 0, c.w, c.h);
  fl_end_offscreen();
  fl_delete_offscreen(off);
  c.rgb.assign(img, img + static_cast<size_t>(c.w) * c.h * 3);
  delete[] img;
  return c;
}

// Within 24 per channel: the X server may round colours.
bool near_colour(unsigned a, unsigned b) {
  for (int s = 8; s <= 24; s += 8) {
    int d = static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255);
    if (d < -24 || d > 24) return false;
  }
  return true;
}

int count_colour(const Capture& c, unsigned colour, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += near_colour(c.at(x, y), colour);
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

}  // namespace

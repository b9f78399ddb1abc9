#pragma once
// Small drawing helpers shared by the widget's painters. Colours are the
// program's 0xRRGGBB00 values, set as RGB so that black (0) is never taken
// for an FLTK colour-map index.
#include <FL/fl_draw.H>

#include <cstdint>

inline void set_rgb(unsigned c) {
  fl_color(static_cast<unsigned char>(c >> 24), static_cast<unsigned char>(c >> 16),
           static_cast<unsigned char>(c >> 8));
}

// a * weight + b * (1 - weight), channel by channel.
inline unsigned blend_rgb(unsigned a, unsigned b, double weight) {
  unsigned out = 0;
  for (int shift = 8; shift <= 24; shift += 8) {
    double ca = (a >> shift) & 255, cb = (b >> shift) & 255;
    unsigned v = static_cast<unsigned>(ca * weight + cb * (1 - weight) + 0.5);
    out |= (v > 255 ? 255 : v) << shift;
  }
  return out;
}

// Rectangles at whole pixels.
inline void fill_rect(float x, float y, float w, float h) {
  fl_rectf(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
}

// Re-encodes n bytes for the symbol font slot (Latin letters shown as Greek)
// as UTF-8 into out, which needs 2 bytes per input byte; returns the length.
int greek_encode(const char* s, int n, char* out);

// The horizontal scroll that keeps a column at col inside a text area of
// that width: left in tab steps, right so that one tab stop stays free.
inline int hscroll_for(int col, int hscroll, int tab_px, int width) {
  if (col < hscroll && hscroll > 0) {
    // As many whole steps as reach the column: a jump back along a long
    // line costs no step per tab stop.
    if (tab_px < 1) tab_px = 1;
    int64_t steps = (int64_t(hscroll) - col + tab_px - 1) / tab_px;
    int64_t left = int64_t(hscroll) - steps * tab_px;
    hscroll = left < 0 ? 0 : static_cast<int>(left);
  }
  if (col > hscroll + width) hscroll = col + tab_px - width;
  return hscroll;
}

// The top line that keeps the point's line pl among the rows shown: a point
// that left the page puts it half a page from the edge it crossed (at the
// edge with scroll_full_screen).
inline int followed_top(int top, int pl, int rows, bool full_screen) {
  int half = full_screen ? 0 : rows / 2;
  if (pl < top) top = pl - (rows - 1) + half;
  else if (pl >= top + rows) top = pl - half;
  if (top > pl) top = pl;
  if (top < 0) top = 0;
  return top;
}

// Bumped by every draw: positions remembered while measuring are valid only
// within the draw that measured them.
extern unsigned draw_generation;

class KovWidget;
// The width of the byte at p in the current font, as char_width gives it,
// from the widths kept per font (measured once).
float kept_char_width(KovWidget* w, unsigned char* p);
// First character of the line at or after pixel px (running x returned), as
// a draw skips what is scrolled off to the left.
unsigned char* skip_to_px(KovWidget* w, unsigned char* line, unsigned char* end, double px, double& x);

#pragma once
// Small drawing helpers shared by the widget's painters. Colours are the
// program's 0xRRGGBB00 values, set as RGB so that black (0) is never taken
// for an FLTK colour-map index.
#include <FL/fl_draw.H>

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

// Length of the well-formed UTF-8 sequence at p (2 to 4 bytes), or 0.
int raw_utf8_length(const unsigned char* p, const unsigned char* end);

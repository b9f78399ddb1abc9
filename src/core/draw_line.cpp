// Painting one line of text: runs of one style drawn with one call each, tabs,
// control bytes as a caret and a letter, symbols, emoji images, underlines,
// the end-of-line marks and the mark of a line wider than the window.
#include <FL/Fl.H>
#include <FL/Fl_Image.H>
#include <FL/fl_draw.H>

#include "core/char_code.h"
#include "core/draw_util.h"
#include "core/kov_widget.h"
#include "modes/kov_mode.h"

namespace {

// Longest run measured and drawn with one call.
constexpr int MAX_RUN = 512;

// Bytes that are not drawn as part of a run.
bool is_special(const KovWidget* w, unsigned char c) {
  if (c < 32 || (c >= 0x80 && c <= 0x9F)) return true;
  if (c == 0xAB || c == 0xBB) return true;
  if (c == 0xA4 || c == 0xAA || c == 0xB4 || c == 0xBA) return true;
  return c == 0xA0 && w->monoline;
}

void draw_emoji(int code, int x, int y) {
  int s = KovWidget::default_font_size;
  Fl_Image* img = KovWidget::emojis_resized[code & 31];
  if (img) {
    img->draw(x, y, s, s);
  } else {
    // No image loaded: a square keeps the place and the width.
    set_rgb(0xFFD04000);
    fl_rectf(x + 1, y + 1, s - 2, s - 2);
  }
}

}  // namespace

void KovWidget::draw_rect(float x, float y, float w, float h) {
  fl_rect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
}

void KovWidget::underline(float x, float y, float w, unsigned char& attr) {
  int kind = attr >> 5;
  if (kind == 7) {
    // Found text: a box under the glyphs.
    set_rgb(highlight_border_colour);
    draw_rect(x, y, w, line_height);
    set_rgb(highlight_colour);
    fill_rect(x + 1, y + 1, w - 2, line_height - 2);
    return;
  }
  if (kind < 1 || kind > 4 || colours[32 + kind] == 0) return;
  int look = underline_look[kind];
  int width = look >> 4;
  if (width == 0) width = 1;
  int u = ((mode ? mode->line_spacing_offset : 0) - 1) / 2;
  int ly = static_cast<int>(y) + line_height - u + width - 3;
  set_rgb(colours[32 + kind]);
  fl_line_style(look & 15, width);
  fl_line(static_cast<int>(x), ly, static_cast<int>(x + w), ly);
  fl_line_style(0);
}

// The triangle at the right edge of a line that goes on past it.
static void long_line_mark(KovWidget* w, int right, int y) {
  int s = KovWidget::default_font_size - 2;
  if (s < 4) s = 4;
  int bx = right - 9;
  set_rgb(w->background);
  fl_rectf(bx, y, 8, s);
  unsigned c = KovWidget::long_line_colour;
  if (c == 0xFFFFFFFF) c = KovWidget::default_fold_mark_colour;
  set_rgb(c);
  fl_polygon(bx, y, bx + 7, y + s / 2, bx, y + s);
}

// The pilcrow of a soft break or the mark of a diff filler line.
static void end_mark(KovWidget* w, unsigned char newline_style, float x, int base) {
  if (newline_style == SOFT_BREAK) {
    set_rgb(w->colours[1]);
    fl_draw("\xC2\xB6", 2, static_cast<int>(x) + 1, base);
  } else if (newline_style == FILLER_LINE) {
    set_rgb(w->colours[2]);
    fl_draw("\xC3\xB8", 2, static_cast<int>(x) + 1, base);
  }
}

int KovWidget::right_limit() {
  return x() + w() - (lift_always_visible && !monoline ? lift_width : 0);
}

void KovWidget::display_line(int X, int Y, int line) {
  if (code_display) {
    octal_display_line(X, Y, line);
    return;
  }
  unsigned char* p = lines[line];
  unsigned char* end = lines[line + 1] - 1;   // the newline that ends the line
  unsigned char* a = style_start + (p - text_start);
  int slot = styles[*a & 31].font;
  set_fl_font(slot);

  // Skip what is scrolled off to the left.
  double xr = 0;
  if (hscroll > 0) {
    p = skip_to_px(this, p, end, hscroll, xr);
    a = style_start + (p - text_start);
    set_fl_font(slot = styles[*a & 31].font);
  }
  if (p >= end && xr < hscroll && hscroll > 0) return;

  const int right = right_limit();
  const int base = Y + ascent;
  bool long_line = false;
  while (p < end) {
    float dx = static_cast<float>(X + xr - hscroll);
    if (dx >= right) {
      long_line = true;
      break;
    }
    unsigned char c = *p;
    unsigned char st = *a;
    if (c == '\t') {
      int xi = static_cast<int>(xr);
      double nx = xi + tab_px - xi % tab_px;
      if (st >> 5) underline(dx, Y, static_cast<float>(nx - xr), st);
      xr = nx;
      p++, a++;
      continue;
    }
    if (is_special(this, c)) {
      if (c >= 0x80 && c <= 0x9F) {
        draw_emoji(c, static_cast<int>(dx), Y);
        xr += default_font_size;
      } else if (c == 0xAB || c == 0xBB) {
        int s = styles[st & 31].font;
        if (s != slot) set_fl_font(slot = s);
        int q = tab_px / (4 * tab_equiv);
        if (c == 0xBB) xr += q + 1;
        float gw = static_cast<float>(string_width(reinterpret_cast<char*>(p), 1));
        set_rgb(colours[styles[st & 31].colour]);
        draw_string(reinterpret_cast<char*>(p), 1, static_cast<float>(X + xr - hscroll), base);
        xr += gw;
        if (c == 0xAB) xr += q;
      } else {
        unsigned char form[4];
        int n = char_disp(c, form);
        float cw = char_width(c, p);
        if (c >= 32) {   // a symbol: its own style's colour and underline
          if (st >> 5) underline(dx, Y, cw, st);
          set_rgb(colours[styles[st & 31].colour]);
        } else {         // a control byte: never underlined
          set_rgb(colours[styles[2].colour]);
        }
        fl_draw(reinterpret_cast<char*>(form), n, static_cast<int>(dx), base);
        xr += cw;
      }
      p++, a++;
      continue;
    }
    // A run of ordinary bytes with one style byte; it ends at the right edge
    // so that a very long line costs no more than the window's width.
    int s = styles[st & 31].font;
    if (s != slot) set_fl_font(slot = s);
    int n = 0;
    double rw = 0;
    while (p + n < end && a[n] == st && !is_special(this, p[n]) && p[n] != '\t' &&
           n < MAX_RUN && dx + rw < right) {
      int k = p[n] >= 0xC0 ? utf8_valid_len(p + n, end) : 0;
      rw += k ? string_width(reinterpret_cast<char*>(p + n), k) : kept_char_width(this, p + n);
      n += k ? k : 1;
    }
    if (st >> 5) underline(dx, Y, static_cast<float>(rw), st);
    set_rgb(colours[styles[st & 31].colour]);
    draw_string(reinterpret_cast<char*>(p), n, dx, base);
    xr += rw;
    p += n;
    a += n;
  }
  if (!long_line && X + xr - hscroll >= right && p < end) long_line = true;
  if (long_line) long_line_mark(this, right, Y);
  else end_mark(this, *a, static_cast<float>(X + xr - hscroll), base);
}

void KovWidget::octal_display_line(int X, int Y, int line) {
  unsigned char* p = lines[line];
  unsigned char* end = lines[line + 1] - 1;
  unsigned char* a = style_start + (p - text_start);
  const int right = right_limit();
  const int base = Y + ascent;
  int slot = -1;
  double xr = 0;
  bool long_line = false;
  for (; p < end; p++, a++) {
    float dx = static_cast<float>(X + xr - hscroll);
    if (dx >= right) {
      long_line = true;
      break;
    }
    if (*p == '\t') {
      int xi = static_cast<int>(xr);
      double nx = xi + tab_px - xi % tab_px;
      if (*a >> 5 && dx + nx - xr > X) underline(dx, Y, static_cast<float>(nx - xr), *a);
      xr = nx;
      continue;
    }
    int s = styles[*a & 31].font;
    if (s != slot) set_fl_font(slot = s);
    unsigned char form[4];
    int n = char_disp(*p, form);
    double cw = string_width(reinterpret_cast<char*>(form), n);
    if (dx + cw > X) {
      if (*a >> 5) underline(dx, Y, static_cast<float>(cw), *a);
      set_rgb(colours[styles[*a & 31].colour]);
      draw_string(reinterpret_cast<char*>(form), n, dx, base);
    }
    xr += cw;
  }
  if (long_line) long_line_mark(this, right, Y);
  else end_mark(this, *a, static_cast<float>(X + xr - hscroll), base);
}

void KovWidget::passwd_display_line(int X, int Y, int line) {
  unsigned char* p = lines[line];
  unsigned char* end = lines[line + 1] - 1;
  set_fl_font(styles[0].font);
  set_rgb(colours[styles[0].colour]);
  double star = string_width("*", 1);
  double xr = 0;
  for (; p < end; p++, xr += star)
    if (X + xr - hscroll >= X - star) draw_string("*", 1, static_cast<float>(X + xr - hscroll), Y + ascent);
}

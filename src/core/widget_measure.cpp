// How one byte of text is shown and how wide it is. Drawing, hit-testing and
// folding all measure through these functions, so a byte is measured the same
// way everywhere.
#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <cstring>

#include "core/kov_widget.h"

// --- the four measuring and drawing functions ---

static double fl_width_std(const char* s, int n) { return fl_width(s, n); }
static void fl_draw_std(const char* s, int n, float x, float y) {
  fl_draw(s, n, static_cast<int>(x), static_cast<int>(y));
}

// The symbol slot shows Latin letters as Greek ones, in the layout of the
// classic Symbol font: @ A-Z [ \ ] ^ _ ` a-z give these code points.
static const unsigned short greek_letters[59] = {
  0x390,                                                         // @
  0x391, 0x392, 0x3A7, 0x394, 0x395, 0x3A6, 0x393, 0x397, 0x399,  // A-I
  0x3D1, 0x39A, 0x39B, 0x39C, 0x39D, 0x39F, 0x3A0, 0x398, 0x3A1,  // J-R
  0x3A3, 0x3A4, 0x3A5, 0x3C2, 0x3A9, 0x39E, 0x3A8, 0x396,         // S-Z
  0, 0, 0, 0, 0,                                                 // [ \ ] ^ _ keep their code
  0x3B0,                                                         // `
  0x3B1, 0x3B2, 0x3C7, 0x3B4, 0x3B5, 0x3C6, 0x3B3, 0x3B7, 0x3B9,  // a-i
  0x3D5, 0x3BA, 0x3BB, 0x3BC, 0x3BD, 0x3BF, 0x3C0, 0x3B8, 0x3C1,  // j-r
  0x3C3, 0x3C4, 0x3C5, 0x3D6, 0x3C9, 0x3BE, 0x3C8, 0x3B6,         // s-z
};

// Re-encodes n bytes for the symbol slot as UTF-8 into out (3 bytes per
// input byte at most); returns the length.
int greek_encode(const char* s, int n, char* out) {
  int k = 0;
  for (int i = 0; i < n; i++) {
    unsigned c = static_cast<unsigned char>(s[i]);
    if (c >= 64 && c <= 122 && greek_letters[c - 64]) c = greek_letters[c - 64];
    if (c < 0x80) {
      out[k++] = static_cast<char>(c);
    } else {
      out[k++] = static_cast<char>(0xC0 | (c >> 6));
      out[k++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return k;
}

static double fl_width_greek(const char* s, int n) {
  char small[256];
  char* buf = n <= 128 ? small : new char[2 * n];
  double w = fl_width(buf, greek_encode(s, n, buf));
  if (buf != small) delete[] buf;
  return w;
}

static void fl_draw_greek(const char* s, int n, float x, float y) {
  char small[256];
  char* buf = n <= 128 ? small : new char[2 * n];
  fl_draw(buf, greek_encode(s, n, buf), static_cast<int>(x), static_cast<int>(y));
  if (buf != small) delete[] buf;
}

StringWidthFn KovWidget::string_width = fl_width_std;
DrawStringFn KovWidget::draw_string = fl_draw_std;

// Widths of single bytes in the current font, computed once per font: walking
// a long line measures every byte, and asking the font each time is slow.
namespace {
struct WidthCache {
  int font = -1, size = -1;
  StringWidthFn fn = nullptr;
  float w[256];
  bool known[256];
};
WidthCache width_cache;
int current_font = -1, current_size = -1;
}  // namespace

static float cached_width(const char* form, int n, unsigned char c) {
  if (n != 1) return static_cast<float>(KovWidget::string_width(form, n));
  WidthCache& wc = width_cache;
  if (wc.font != current_font || wc.size != current_size || wc.fn != KovWidget::string_width) {
    wc.font = current_font;
    wc.size = current_size;
    wc.fn = KovWidget::string_width;
    memset(wc.known, 0, sizeof wc.known);
  }
  if (!wc.known[c]) {
    wc.w[c] = static_cast<float>(KovWidget::string_width(form, 1));
    wc.known[c] = true;
  }
  return wc.w[c];
}

void KovWidget::set_fl_font(int slot) {
  if (slot < 0 || slot >= FONT_SLOTS) slot = 0;
  int size = font_delta[slot] + font_size;
  if (size < 1) size = 1;
  fl_font(font_id[slot], size);
  current_font = font_id[slot] | (slot == SYMBOL_SLOT ? 0x10000 : 0);
  current_size = size;
  current_slot = slot;
  // Tests install their own measurer; only the FLTK pair is swapped.
  bool std_pair = string_width == fl_width_std || string_width == fl_width_greek;
  if (std_pair) {
    string_width = slot == SYMBOL_SLOT ? fl_width_greek : fl_width_std;
    draw_string = slot == SYMBOL_SLOT ? fl_draw_greek : fl_draw_std;
  }
}

// UTF-8 of the four internal symbol codes.
static const char* symbol_utf8(unsigned char c) {
  switch (c) {
    case 0xA4: return "\xE2\x82\xAC";   // euro sign
    case 0xAA: return "\xC5\x92";       // capital ligature oe
    case 0xBA: return "\xC5\x93";       // small ligature oe
    case 0xB4: return "\xE2\x80\x99";   // right single quotation mark
    default: return nullptr;
  }
}

int KovWidget::char_disp(unsigned char& c, unsigned char* out) {
  if (code_display) {
    if (c >= 32 && c <= 126) {
      out[0] = c;
      out[1] = ' ';
      return 2;
    }
    out[0] = static_cast<unsigned char>('0' + (c >> 6));
    out[1] = static_cast<unsigned char>('0' + ((c >> 3) & 7));
    out[2] = static_cast<unsigned char>('0' + (c & 7));
    out[3] = ' ';
    return 4;
  }
  if (const char* u = symbol_utf8(c)) {
    int n = static_cast<int>(strlen(u));
    memcpy(out, u, n);
    return n;
  }
  if (c == 0xA0 && monoline) {
    out[0] = '^';
    out[1] = 'J';
    return 2;
  }
  if (c < 32) {
    out[0] = '^';
    out[1] = static_cast<unsigned char>(c + 64);
    return 2;
  }
  out[0] = c;
  return 1;
}

float KovWidget::char_width(unsigned char& c, unsigned char*) {
  if (!code_display && c >= 0x80 && c <= 0x9F) return static_cast<float>(default_font_size);
  unsigned char form[4];
  int n = char_disp(c, form);
  float w = cached_width(reinterpret_cast<char*>(form), n, c);
  if (!code_display) {
    float quarter = static_cast<float>(tab_px) / (4.0f * tab_equiv);
    if (c == 0xAB) w += quarter;
    else if (c == 0xBB) w += quarter + 1;
  }
  return w;
}

// Length of the well-formed UTF-8 sequence at p (2 to 4), or 0. `end` bounds
// the look-ahead; the newline sentinel after the text also stops it.
static int utf8_run(const unsigned char* p, const unsigned char* end) {
  int n;
  if (*p >= 0xC0 && *p <= 0xDF) n = 2;
  else if (*p >= 0xE0 && *p <= 0xEF) n = 3;
  else if (*p >= 0xF0 && *p <= 0xF7) n = 4;
  else return 0;
  if (end - p < n) return 0;
  for (int i = 1; i < n; i++)
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  return n;
}

int raw_utf8_length(const unsigned char* p, const unsigned char* end) { return utf8_run(p, end); }

// Shared walk of get_column and to_curcol: steps one character, returning its
// width and its byte length; a tab's width depends on the running position.
struct MeasureStep {
  double width;
  int bytes;
  bool tab;
};

static inline MeasureStep measure_step(KovWidget* w, unsigned char* p, double x) {
  unsigned char c = *p;
  if (c == '\t') {
    int xi = static_cast<int>(x);
    return {static_cast<double>(w->tab_px - xi % w->tab_px), 1, true};
  }
  if (w->code_display) {
    unsigned char form[4];
    int n = w->char_disp(c, form);
    return {KovWidget::string_width(reinterpret_cast<char*>(form), n), 1, false};
  }
  if (c >= 0x80 && c <= 0x9F) return {static_cast<double>(KovWidget::default_font_size), 1, false};
  if (c >= 0xC0) {
    int n = utf8_run(p, w->text_end);
    if (n) return {KovWidget::string_width(reinterpret_cast<char*>(p), n), n, false};
  }
  return {w->char_width(c, p), 1, false};
}

int KovWidget::get_column(unsigned char* from, unsigned char* to) {
  if (!from || !to) return 0;
  unsigned char* attr = style_start + (from - text_start);
  int slot = styles[*attr & 31].font;
  set_fl_font(slot);
  double x = 0;
  unsigned char* p = from;
  while (p < to && p < text_end && *p != '\n') {
    int s = styles[*attr & 31].font;
    if (s != slot) set_fl_font(slot = s);
    MeasureStep m = measure_step(this, p, x);
    if (m.tab) x = static_cast<int>(x);
    x += m.width;
    p += m.bytes;
    attr += m.bytes;
  }
  return static_cast<int>(x);
}

int KovWidget::to_curcol(int px, unsigned char* line, unsigned char* attr, bool inside) {
  if (px < 1 || !line) return 0;
  int slot = styles[*attr & 31].font;
  set_fl_font(slot);
  double x = 0;
  unsigned char* p = line;
  while (p < text_end && *p != '\n') {
    int s = styles[*attr & 31].font;
    if (s != slot) set_fl_font(slot = s);
    MeasureStep m = measure_step(this, p, x);
    if (m.tab) x = static_cast<int>(x);
    double next = x + m.width;
    if (next > px) {
      if (m.tab) return static_cast<int>(p - line) + 1;
      if (m.bytes > 1 || inside) return static_cast<int>(p - line);
      return static_cast<int>(p - line) + 1;
    }
    x = next;
    p += m.bytes;
    attr += m.bytes;
  }
  return static_cast<int>(p - line);
}

// How one byte of text is shown and how wide it is. Drawing, hit-testing and
// folding all measure through these functions, so a byte is measured the same
// way everywhere.
#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/char_bounds.h"
#include "core/char_code.h"
#include "core/column_index.h"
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

// The font set_fl_font made current last (the symbol slot marked apart, as
// it measures differently), so that width tables know when to refill.
namespace {
int current_font = -1, current_size = -1;
}  // namespace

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
  if (c == 0xA4 || c == 0xAA || c == 0xB4 || c == 0xBA) {
    const CodeRow& row = utf8_symbols[symbol_to_utf8(c)];
    memcpy(out, row.utf8, row.len);
    return row.len;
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
  float w = static_cast<float>(string_width(reinterpret_cast<char*>(form), n));
  if (!code_display) {
    float quarter = static_cast<float>(tab_px) / (4.0f * tab_equiv);
    if (c == 0xAB) w += quarter;
    else if (c == 0xBB) w += quarter + 1;
  }
  return w;
}

// Widths of whole bytes as char_width gives them, per font and layout: the
// walks below measure every byte of a line and must stay cheap on a line of
// megabytes, and a key measures no glyph measured before. A few tables are
// kept, one per font in use (a mode's styles switch between several on
// every row). Tabs and raw UTF-8 sequences are measured apart.
namespace {
struct ByteWidths {
  int font = -1, size = -1, tab_px = 0, tab_equiv = 0, emoji = 0;
  bool monoline = false, code_display = false;
  StringWidthFn fn = nullptr;
  float w[256];
  bool fits(int font_now, int size_now, const KovWidget* v) const {
    return font == font_now && size == size_now && fn == KovWidget::string_width && tab_px == v->tab_px &&
           tab_equiv == v->tab_equiv && monoline == (v->monoline != 0) && code_display == (v->code_display != 0) &&
           emoji == KovWidget::default_font_size;
  }
};
constexpr int WIDTH_TABLES = 24;
ByteWidths byte_widths[WIDTH_TABLES];
int last_table = 0, next_table = 0;
}  // namespace

static const float* width_table(KovWidget* w) {
  if (byte_widths[last_table].fits(current_font, current_size, w)) return byte_widths[last_table].w;
  for (int i = 0; i < WIDTH_TABLES; i++)
    if (byte_widths[i].fits(current_font, current_size, w)) {
      last_table = i;
      return byte_widths[i].w;
    }
  ByteWidths& b = byte_widths[last_table = next_table];
  next_table = (next_table + 1) % WIDTH_TABLES;
  b.font = current_font;
  b.size = current_size;
  b.fn = KovWidget::string_width;
  b.tab_px = w->tab_px;
  b.tab_equiv = w->tab_equiv;
  b.monoline = w->monoline != 0;
  b.code_display = w->code_display != 0;
  b.emoji = KovWidget::default_font_size;
  for (float& x : b.w) x = -1;
  return b.w;
}

static inline float byte_width(KovWidget* w, const float* table, unsigned char* p) {
  float x = table[*p];
  if (x < 0) {
    unsigned char c = *p;
    if (w->code_display) {
      unsigned char form[4];
      int n = w->char_disp(c, form);
      x = static_cast<float>(KovWidget::string_width(reinterpret_cast<char*>(form), n));
    } else {
      x = w->char_width(c, p);
    }
    const_cast<float*>(table)[c] = x;
  }
  return x;
}

float kept_char_width(KovWidget* w, unsigned char* p) { return byte_width(w, width_table(w), p); }

// One step of a walk along a line: the character at p, its width at the
// running position x, and its length in bytes (a raw UTF-8 sequence is one
// glyph). A tab's width depends on x; x is truncated first.
struct MeasureStep {
  double width;
  int bytes;
  bool tab;
};

static inline MeasureStep measure_step(KovWidget* w, const float* table, unsigned char* p, double x) {
  unsigned char c = *p;
  if (c == '\t') {
    int xi = static_cast<int>(x);
    return {static_cast<double>(w->tab_px - xi % w->tab_px), 1, true};
  }
  if (c >= 0xC0) {
    int n = char_len(p, w->text_end, !w->code_display);
    if (n > 1) return {KovWidget::string_width(reinterpret_cast<char*>(p), n), n, false};
  }
  return {byte_width(w, table, p), 1, false};
}

unsigned draw_generation = 0;

bool standard_measurer() { return KovWidget::string_width == fl_width_std || KovWidget::string_width == fl_width_greek; }

// Walks from `from` while the next character ends at or before `limit_px`
// and p stays before `to`; returns where it stopped with the running x.
// With `marks`, a mark is added each time the walk passes `next_mark`
// (an offset from `line`), which then moves one spacing further.
unsigned char* measure_walk(KovWidget* w, unsigned char* from, unsigned char* to, double limit_px, double& x,
                            bool* tab_seen, std::vector<ColumnMark>* marks, unsigned char* line,
                            int64_t next_mark) {
  unsigned char* attr = w->style_start + (from - w->text_start);
  unsigned char last_attr = *attr;
  int slot = w->styles[last_attr & 31].font;
  w->set_fl_font(slot);
  const float* table = width_table(w);
  unsigned char* p = from;
  bool tab = false;
  unsigned char* mark_at = marks ? line + next_mark : nullptr;
  while (p < to && p < w->text_end && *p != '\n') {
    if (*attr != last_attr) {
      last_attr = *attr;
      int s = w->styles[last_attr & 31].font;
      if (s != slot) {
        w->set_fl_font(slot = s);
        table = width_table(w);
      }
    }
    MeasureStep m = measure_step(w, table, p, x);
    double start = m.tab ? static_cast<int>(x) : x;
    if (start + m.width > limit_px) break;
    tab |= m.tab;
    x = start + m.width;
    p += m.bytes;
    attr += m.bytes;
    if (mark_at && p >= mark_at) {
      marks->push_back({p - line, x, tab, false, false});
      tab = false;
      mark_at = p + COLUMN_MARK_SPACING;
    }
  }
  if (tab_seen) *tab_seen = tab;
  return p;
}

static bool at_line_start(const KovWidget* w, const unsigned char* p) {
  return p == w->text_start || (p > w->text_start && p[-1] == '\n');
}

int KovWidget::get_column(unsigned char* from, unsigned char* to) {
  if (!from || !to) return 0;
  double x = 0;
  bool line_start = at_line_start(this, from);
  if (line_start) mark_long_line(from);
  if (to - from > COLUMN_MARK_SPACING && line_start) column_walk(this, from, to, 1e300, x);
  else measure_walk(this, from, to, 1e300, x);
  return static_cast<int>(x);
}

unsigned char* skip_to_px(KovWidget* w, unsigned char* line, unsigned char* end, double px, double& x) {
  x = 0;
  if (px >= COLUMN_FAR_PX && end - line > COLUMN_MARK_SPACING && at_line_start(w, line)) {
    return column_walk(w, line, end, px, x);
  }
  return measure_walk(w, line, end, px, x);
}

int KovWidget::to_curcol(int px, unsigned char* line, unsigned char* attr, bool inside) {
  if (px < 1 || !line) return 0;
  (void)attr;   // the walk reads the style bytes parallel to the line
  double x = 0;
  unsigned char* p = skip_to_px(this, line, text_end, px, x);
  if (p >= text_end || *p == '\n') return static_cast<int>(p - line);
  // p is the character whose span holds px, unless px lies exactly at its end.
  const float* table = width_table(this);
  MeasureStep m = measure_step(this, table, p, x);
  if (m.tab) return static_cast<int>(p - line) + 1;
  if (m.bytes > 1 || inside) return static_cast<int>(p - line);
  return static_cast<int>(p - line) + 1;
}

double KovWidget::measure_char(unsigned char* p, double x, int& bytes) {
  unsigned char attr = style_start[p - text_start];
  int slot = styles[attr & 31].font;
  // Folding measures byte by byte: the font is set only when it changes.
  if (slot != current_slot || fl_font() != font_id[slot] || fl_size() != std::max(1, font_delta[slot] + font_size))
    set_fl_font(slot);
  MeasureStep m = measure_step(this, width_table(this), p, x);
  bytes = m.bytes;
  double start = m.tab ? static_cast<int>(x) : x;
  return start + m.width - x;
}

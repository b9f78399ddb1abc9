// Exporting a pane to PDF: A4 pages with the margins, size and page
// furniture of the pdf_* options; each byte in the face and colour its style
// has on paper; the width rules of the screen (tab stops, caret forms,
// emoji squares, raw UTF-8 as one glyph, widened guillemets) in points.
// Lines are not folded: what passes the right edge is cut.
#include <cstdio>
#include <cstring>

#include "core/char_code.h"
#include "core/kov_widget.h"
#include "core/resources.h"
#include "core/save_target.h"
#include "modes/kov_mode.h"
#include "pdf/pdf_page.h"

const unsigned char* KovWidget::mem_emojis[32] = {};
unsigned KovWidget::mem_emojis_size[32] = {};
// Null: "_orvane.pdf" in this user's private folder (see preview_path).
const char* KovWidget::pdf_preview_path = nullptr;

void KovWidget::load_pdf_emojis() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  for (int k = 0; k < 32; k++) {
    if (mem_emojis[k]) continue;
    char path[32];
    snprintf(path, sizeof path, "emoji/e2%d%d.png", k / 8, k % 8);   // e200 is code 0x80
    size_t size = 0;
    const unsigned char* data = find_resource(path, &size);
    if (!data) continue;
    mem_emojis[k] = data;
    mem_emojis_size[k] = static_cast<unsigned>(size);
  }
}

static const float POINTS_PER_MM = 2.834645669291339f;

int KovWidget::pdf_face(int style) const {
  style &= 31;
  int slot = mode ? mode->pdf_font[style] : styles[style].font;
  if (slot < 0 || slot >= FONT_SLOTS) slot = 0;
  int face = font_id[slot];
  // A user font has no standard face: Courier of the same weight and slant.
  if (face < 0 || face > 12) face = 4 + (font_attr[slot] & 3);
  return face;
}

unsigned KovWidget::pdf_colour(int style) const {
  style &= 31;
  return mode ? mode->pdf_colour[style] : colours[styles[style].colour & 31];
}

void KovWidget::pdf_style(PDFPage* pdf, int style, int colour_style, float size) {
  pdf->set_font(pdf_face(style), size);
  pdf->colour(pdf_colour(colour_style));
}

// The byte that shows an internal code in the page's text encoding: the
// four symbols have their own places there.
static char paper_byte(unsigned char c) {
  switch (c) {
    case 0xA4: return '\x80';   // euro sign
    case 0xAA: return '\x8C';   // capital oe
    case 0xBA: return '\x9C';   // small oe
    case 0xB4: return '\x92';   // right single quotation mark
    default: return static_cast<char>(c);
  }
}

void KovWidget::print_line(PDFPage* pdf, float x0, float y, unsigned char* line, float size,
                           int tab_points) {
  unsigned char* end = static_cast<unsigned char*>(memchr(line, '\n', text_end - line + 1));
  const unsigned char* attr = style_start + (line - text_start);
  pdf_style(pdf, 0, 0, size);
  const float b = y + pdf->font_size * pdf->ascent / (pdf->ascent - pdf->descent);
  const float right = pdf->page_width() - 10;
  const int q = tab_points / (4 * (tab_equiv > 0 ? tab_equiv : 31));
  double x = 0;
  for (unsigned char* p = line; p < end;) {
    unsigned char c = *p;
    int style = attr[p - line] & 31;
    if (c == '\t') {
      int xi = static_cast<int>(x);
      x = xi + tab_points - xi % tab_points;
      p++;
      continue;
    }
    if (x0 + x >= right) return;   // the rest is past the right edge
    if (code_display) {
      unsigned char out[8] = {};
      int n = char_disp(c, out);
      pdf_style(pdf, style, style, size);
      pdf->print(reinterpret_cast<char*>(out), n, x0 + static_cast<float>(x), b);
      x += pdf->width(reinterpret_cast<char*>(out), n);
      p++;
      continue;
    }
    if (c < 32) {
      char caret[3] = {'^', static_cast<char>(c + 64), '\0'};
      pdf_style(pdf, style, 2, size);
      pdf->print(caret, x0 + static_cast<float>(x), b);
      x += static_cast<int>(pdf->width(caret, 2));
      p++;
      continue;
    }
    if (c >= 0x80 && c <= 0x9F) {
      int k = c - 0x80;
      float left = x0 + static_cast<float>(x);
      if (mem_emojis[k]) {
        pdf->print_emoji(k, mem_emojis[k], mem_emojis_size[k], left, y,
                         static_cast<float>(static_cast<int>(size)));
      } else {
        // No image yet: a square in the text's colour keeps the place.
        pdf_style(pdf, style, style, size);
        pdf->box(left + 1, y + 1, size - 2, size - 2);
      }
      x += size;
      p++;
      continue;
    }
    if (c == 0xAB || c == 0xBB) {
      char g[2] = {static_cast<char>(c), '\0'};
      pdf_style(pdf, style, style, size);
      if (c == 0xBB) x += q + 1;
      pdf->print(g, x0 + static_cast<float>(x), b);
      int advance = static_cast<int>(pdf->width(g, 1));
      x += c == 0xAB ? advance + q : advance;
      p++;
      continue;
    }
    // A run of bytes of one attribute, shown with one text operator.
    char run[512];
    int n = 0;
    const unsigned char a = attr[p - line];
    while (p < end && n < static_cast<int>(sizeof run) - 5 && attr[p - line] == a) {
      c = *p;
      if (c == '\t' || c < 32 || (c >= 0x80 && c <= 0x9F) || c == 0xAB || c == 0xBB) break;
      int k = c >= 0xC0 ? utf8_valid_len(p, end) : 0;
      if (k > 0) {   // raw UTF-8 goes out as its bytes, never split
        memcpy(run + n, p, static_cast<size_t>(k));
        n += k;
        p += k;
        continue;
      }
      run[n++] = paper_byte(c);
      p++;
    }
    run[n] = '\0';
    pdf_style(pdf, style, style, size);
    pdf->print(run, x0 + static_cast<float>(x), b);
    x += pdf->width(run, n);
  }
  if (end < text_end && style_start[end - text_start] == SOFT_BREAK) {
    pdf_style(pdf, 0, 2, size);
    pdf->print("\xB6", x0 + static_cast<float>(x) + 1, b);
  }
}

void KovWidget::print(PDFPage* pdf) {
  const float size = static_cast<float>(pdf_font_size);
  pdf->add_page();
  pdf_style(pdf, 0, 0, size);
  int n = tab_equiv > 0 ? tab_equiv : 31;
  char blanks[40];
  memset(blanks, ' ', sizeof blanks);
  if (n > static_cast<int>(sizeof blanks)) n = sizeof blanks;
  int tab_points = static_cast<int>(pdf->width(blanks, n));
  if (tab_points < 1) tab_points = 1;   // a divisor
  const float pw = pdf->page_width(), ph = pdf->page_height();
  const float h = pdf_hmargin * POINTS_PER_MM, v = pdf_vmargin * POINTS_PER_MM;
  int page_number = 1;
  pdf->begin_page(h, v, size, pw - 2 * h, ph - 2 * v, page_number);
  float y = v - 2;
  bool page_has_text = false;
  for (unsigned char* line = text_start;;) {
    float bottom = ph - (size * pdf->ascent / (pdf->ascent - pdf->descent) + size + v);
    // A page takes at least one line, so that margins too large for any
    // line cannot add pages for ever.
    if (y > bottom && page_has_text) {
      pdf->end_page();
      pdf->add_page();
      pdf->begin_page(h, v, size, pw - 2 * h, ph - 2 * v, ++page_number);
      y = v - 2;
    }
    print_line(pdf, h, y, line, size, tab_points);
    page_has_text = true;
    y += size;
    unsigned char* end = static_cast<unsigned char*>(memchr(line, '\n', text_end - line + 1));
    if (end >= text_end) break;
    line = end + 1;
  }
  pdf->end_page();
}

// Everything up to the finished document in libharu's memory stream; a
// library error on the way jumps back here. Only plain data lives in the
// frames between this one and libharu.
bool KovWidget::render_pdf(PDFPage& pdf) {
  if (setjmp(PDFPage::env)) return false;   // the handler disarmed itself
  if (!pdf.start()) return false;
  open_undo_group();
  print(&pdf);
  HPDF_SaveToStream(pdf.doc);
  PDFPage::armed = false;
  return true;
}

// Copies the document's stream to path, whole or not at all.
static bool write_document(HPDF_Doc doc, const char* path, bool follow_links) {
  SaveTarget file;
  if (!file.open_for(path, follow_links)) return false;
  HPDF_UINT32 left = HPDF_GetStreamSize(doc);
  if (left == 0) return false;
  static unsigned char chunk[65536];
  while (left > 0) {
    HPDF_UINT32 n = left < sizeof chunk ? left : sizeof chunk;
    HPDF_STATUS r = HPDF_ReadFromStream(doc, chunk, &n);
    if (n == 0 || n > left || (r != HPDF_OK && r != HPDF_STREAM_EOF)) return false;
    if (!write_all(file.fd, chunk, n)) return false;
    left -= n;
    if (r == HPDF_STREAM_EOF) break;
  }
  HPDF_ResetError(doc);
  return left == 0 && file.commit();
}

int KovWidget::export_to_PDF(const char* path, bool follow_links) {
  if (!path || !*path) return 0;
  finish_colouring();
  load_pdf_emojis();
  PDFPage pdf;
  pdf.doc = HPDF_New(PDFPage::error_handler, nullptr);
  if (!pdf.doc) return 0;
  bool ok = render_pdf(pdf) && write_document(pdf.doc, path, follow_links);
  PDFPage::armed = false;
  HPDF_Free(pdf.doc);
  return ok ? 1 : 0;
}

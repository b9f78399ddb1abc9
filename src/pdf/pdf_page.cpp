// The page writer over libharu.
#include "pdf/pdf_page.h"

#include <cstdio>
#include <cstring>

#include "core/kov_widget.h"

jmp_buf PDFPage::env;
bool PDFPage::armed = false;
bool PDFPage::tolerate = false;
HPDF_STATUS PDFPage::last_error = HPDF_OK;

// By FLTK font number: Helvetica, Courier and Times with their bold, italic
// and bold-italic forms, then Symbol.
const char* const PDFPage::font_name[13] = {
  "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
  "Courier",   "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
  "Times-Roman", "Times-Bold",   "Times-Italic",      "Times-BoldItalic",
  "Symbol",
};

// Text goes out in the Windows Latin-1 encoding: unlike ISO8859-15 it keeps
// every ISO-8859-1 character (the fractions, the broken bar, the diaeresis)
// and still has the euro sign, the two oe ligatures and the right quote
// that the internal code keeps in their place.
static const char* const TEXT_ENCODING = "WinAnsiEncoding";

int PDFPage::start() {
  if (!doc) return 0;
  armed = true;
  tolerate = false;
  last_error = HPDF_OK;
  HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
  return 1;
}

void HPDF_STDCALL PDFPage::error_handler(HPDF_STATUS error, HPDF_STATUS, void*) {
  last_error = error;
  if (armed && !tolerate) {
    armed = false;
    longjmp(env, 1);
  }
}

void PDFPage::add_page() {
  page = HPDF_AddPage(doc);
  HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
  // Origin at the top left corner: every y below is passed negated.
  HPDF_Page_Concat(page, 1, 0, 0, 1, 0, HPDF_Page_GetHeight(page));
  face = -1;
  rgb = -1;
}

void PDFPage::box(float x, float top, float w, float h) {
  HPDF_Page_SetLineWidth(page, 0.5);
  HPDF_Page_Rectangle(page, x, -top, w, -h);
  HPDF_Page_Stroke(page);
}

float PDFPage::page_width() const { return HPDF_Page_GetWidth(page); }
float PDFPage::page_height() const { return HPDF_Page_GetHeight(page); }

void PDFPage::begin_page(float left, float top, float size, float width, float height, int number) {
  HPDF_Page_GSave(page);
  if (KovWidget::pdf_frame) {
    colour(0, 0, 0);
    box(left - 4, top - 4, width + 8, height + 8 - size);
  }
  if (KovWidget::pdf_page_number) {
    char text[16];
    snprintf(text, sizeof text, "%d", number);
    set_font(1, 11);
    colour(0, 0, 0);
    print(text, left + width / 2, height + top + 16 - size);
  }
  HPDF_Page_Rectangle(page, left, -(top - 3), width, -(height + 6));
  HPDF_Page_Clip(page);
  HPDF_Page_EndPath(page);
}

void PDFPage::end_page() {
  HPDF_Page_GRestore(page);
  face = -1;
  rgb = -1;
}

void PDFPage::set_font_face(int n) {
  face = -1;   // the page keeps its font until set_font
  if (n == 12) {
    font = HPDF_GetFont(doc, font_name[12], nullptr);
    ascent = 20;
    descent = -10;
    return;
  }
  if (n < 0 || n > 12) n = 4;
  font = HPDF_GetFont(doc, font_name[n], TEXT_ENCODING);
  ascent = static_cast<float>(HPDF_Font_GetAscent(font));
  descent = static_cast<float>(HPDF_Font_GetDescent(font));
  if (ascent - descent <= 0) {  // never a zero divisor for the baseline
    ascent = 800;
    descent = -200;
  }
}

void PDFPage::set_font(int n, float size) {
  if (n == face && size == font_size) return;
  set_font_face(n);
  face = n;
  font_size = size;
  HPDF_Page_SetFontAndSize(page, font, size);
}

float PDFPage::width(const char* text, int n) {
  if (n < 0) n = static_cast<int>(strlen(text));
  HPDF_TextWidth tw = HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(text),
                                          static_cast<HPDF_UINT>(n));
  return static_cast<float>(tw.width) * font_size / 1000;
}

void PDFPage::colour(unsigned rgba) {
  colour(static_cast<int>(rgba >> 24), static_cast<int>((rgba >> 16) & 255),
         static_cast<int>((rgba >> 8) & 255));
}

void PDFPage::colour(int r, int g, int b) {
  long value = (static_cast<long>(r) << 16) | (g << 8) | b;
  if (value == rgb) return;
  rgb = value;
  HPDF_Page_SetRGBStroke(page, r / 255.0f, g / 255.0f, b / 255.0f);
  HPDF_Page_SetRGBFill(page, r / 255.0f, g / 255.0f, b / 255.0f);
}

void PDFPage::print(const char* text, float x, float y) {
  HPDF_Page_BeginText(page);
  HPDF_Page_MoveTextPos(page, x, -y);
  HPDF_Page_ShowText(page, text);
  HPDF_Page_EndText(page);
}

// n bytes of text; longer texts are cut (the line is clipped at the right
// edge long before).
void PDFPage::print(const char* text, int n, float x, float y) {
  char buf[1024];
  if (n < 0) n = static_cast<int>(strlen(text));
  if (n > static_cast<int>(sizeof buf) - 1) n = sizeof buf - 1;
  memcpy(buf, text, static_cast<size_t>(n));
  buf[n] = '\0';
  print(buf, x, y);
}

// Images that fail to load are noted and skipped: the export goes on.
bool PDFPage::draw_image(HPDF_Image image, float x, float y, float w) {
  if (!image) {
    HPDF_ResetError(doc);
    return false;
  }
  float iw = static_cast<float>(HPDF_Image_GetWidth(image));
  float ih = static_cast<float>(HPDF_Image_GetHeight(image));
  if (iw <= 0 || ih <= 0) return false;
  float h = ih * w / iw;
  HPDF_Page_DrawImage(page, image, x, -(y + h), w, h);
  return true;
}

bool PDFPage::print(const unsigned char* png, unsigned size, float x, float y, float w) {
  if (!png || size == 0) return false;
  tolerate = true;
  HPDF_Image image = HPDF_LoadPngImageFromMem(doc, png, size);
  tolerate = false;
  return draw_image(image, x, y, w);
}

bool PDFPage::print_emoji(int k, const unsigned char* png, unsigned size, float x, float y, float w) {
  if (k < 0 || k >= 32 || emoji_broken[k] || !png || size == 0) return false;
  if (!emoji_images[k]) {
    tolerate = true;
    emoji_images[k] = HPDF_LoadPngImageFromMem(doc, png, size);
    tolerate = false;
    if (!emoji_images[k]) emoji_broken[k] = true;
  }
  return draw_image(emoji_images[k], x, y, w);
}

bool PDFPage::print(const char* file, float x, float y, float w) {
  size_t n = file ? strlen(file) : 0;
  HPDF_Image image = nullptr;
  tolerate = true;
  if (n > 4 && strcmp(file + n - 4, ".png") == 0)
    image = HPDF_LoadPngImageFromFile(doc, file);
  else if (n > 4 && strcmp(file + n - 4, ".jpg") == 0)
    image = HPDF_LoadJpegImageFromFile(doc, file);
  else {
    tolerate = false;
    return false;
  }
  tolerate = false;
  return draw_image(image, x, y, w);
}

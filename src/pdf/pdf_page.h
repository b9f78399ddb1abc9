#pragma once
// The page writer of the PDF export: a thin layer over libharu that keeps
// the current page, font and size, and the coordinate flip that lets every
// caller measure y downwards from the top of the page.
//
// Library errors leave the export by longjmp to PDFPage::env, so the frames
// between the export and libharu hold only plain data.
#include <hpdf.h>

#include <csetjmp>

class PDFPage {
 public:
  HPDF_Page page = nullptr;     // the current page
  HPDF_Doc doc = nullptr;       // the document
  HPDF_Font font = nullptr;     // the current font
  float font_size = 0;          // the current font size, points
  float ascent = 0;             // the current font's ascent, per 1000
  float descent = 0;            // the current font's descent, per 1000 (negative)
  int face = -1;                // face of `font` on the page; -1 after a state change
  long rgb = -1;                // colour set on the page, 0xRRGGBB; -1 unknown
  HPDF_Image emoji_images[32] = {};      // each emoji's image, loaded once per document
  bool emoji_broken[32] = {};            // its image did not load

  static jmp_buf env;           // where a library error jumps back to
  static bool armed;            // env is valid: errors jump
  static bool tolerate;         // errors are noted and the drawing goes on
  static HPDF_STATUS last_error;  // the last error reported, jump or not
  static const char* const font_name[13];  // face names by FLTK font number

  int start();
  static void HPDF_STDCALL error_handler(HPDF_STATUS error, HPDF_STATUS detail, void* data);
  // Frame and page number as the options pdf_frame and pdf_page_num say,
  // then clipping to the text area.
  void begin_page(float left, float top, float size, float width, float height, int number);
  void set_font_face(int n);
  void set_font(int n, float size);        // face n current at size, on the page too
  float width(const char* text, int n);
  void colour(unsigned rgba);
  void colour(int r, int g, int b);
  void print(const char* text, float x, float y);
  void print(const char* text, int n, float x, float y);
  bool print(const unsigned char* png, unsigned size, float x, float y, float width);
  bool print(const char* file, float x, float y, float width);
  // Emoji k from its PNG, the image shared by every place it is drawn.
  bool print_emoji(int k, const unsigned char* png, unsigned size, float x, float y, float width);
  void box(float x, float top, float width, float height);  // stroked, top edge at y = top
  void add_page();
  void end_page();                         // restores the state saved by begin_page
  float page_width() const;
  float page_height() const;

 private:
  bool draw_image(HPDF_Image image, float x, float y, float width);
};

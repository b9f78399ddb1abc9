// Exporting a pane to PDF: pages, page furniture, faces and colours of the
// styles, the special bytes, and library errors that must end the export
// cleanly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/kov_widget.h"
#include "modes/kov_mode.h"
#include "pdf_reader.h"

namespace {

class PdfExport : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orvn-pdf-XXXXXX";
    dir = mkdtemp(tmpl);
    view.reset(new KovWidget(0, 0, 640, 480));
    saved_frame = KovWidget::pdf_frame;
    saved_number = KovWidget::pdf_page_number;
    saved_size = KovWidget::pdf_font_size;
    mode = view->mode;
    KovWidget::load_pdf_emojis();
    for (int k = 0; k < 32; k++) {
      saved_emoji[k] = KovWidget::mem_emojis[k];
      saved_emoji_size[k] = KovWidget::mem_emojis_size[k];
    }
    for (int s = 0; s < 32; s++) {
      saved_font[s] = mode->pdf_font[s];
      saved_colour[s] = mode->pdf_colour[s];
    }
  }
  void TearDown() override {
    view.reset();
    KovWidget::pdf_frame = saved_frame;
    KovWidget::pdf_page_number = saved_number;
    KovWidget::pdf_font_size = saved_size;
    for (int s = 0; s < 32; s++) {
      mode->pdf_font[s] = saved_font[s];
      mode->pdf_colour[s] = saved_colour[s];
    }
    for (int k = 0; k < 32; k++) {
      KovWidget::mem_emojis[k] = saved_emoji[k];
      KovWidget::mem_emojis_size[k] = saved_emoji_size[k];
    }
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }
  // Text in the given style, which the colouriser leaves as it is.
  void put(const std::string& s, unsigned char style = 0) {
    std::string st(s.size(), static_cast<char>(style));
    view->no_colouring = 1;
    view->insert_string(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()),
                        reinterpret_cast<const unsigned char*>(st.data()));
    view->no_colouring = 0;
  }
  // Exports to a file in the case's folder; its bytes, empty when none.
  std::string export_pdf(const char* name = "out.pdf", int* result = nullptr) {
    std::string path = dir + "/" + name;
    int r = view->export_to_PDF(path.c_str());
    if (result) *result = r;
    return access(path.c_str(), F_OK) == 0 ? slurp(path) : std::string();
  }
  std::string dir;
  std::unique_ptr<KovWidget> view;
  KovMode* mode = nullptr;
  bool saved_frame, saved_number;
  int saved_size;
  int saved_font[32];
  uint32_t saved_colour[32];
  const unsigned char* saved_emoji[32];
  unsigned saved_emoji_size[32];
};

std::string lines(int n, const char* text) {
  std::string s;
  for (int i = 0; i < n; i++) s += std::string(text) + "\n";
  return s;
}

TEST_F(PdfExport, SeveralPagesWithTheirNumbers) {
  // 11-point lines on A4 with 25 mm margins: 63 lines fill a page.
  put(lines(150, "just some words"));
  int r = 0;
  std::string pdf = export_pdf("three.pdf", &r);
  ASSERT_EQ(r, 1);
  ASSERT_GE(pdf.size(), 5u);
  EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
  EXPECT_EQ(count_pages(pdf), 3);
  std::string body = all_streams(pdf);
  for (const char* number : {"(1) Tj", "(2) Tj", "(3) Tj"}) EXPECT_NE(body.find(number), std::string::npos) << number;
  EXPECT_EQ(body.find("(4) Tj"), std::string::npos);
  EXPECT_EQ(count_of(body, "(just some words) Tj"), 150);
  EXPECT_NE(pdf.find("/Helvetica-Bold"), std::string::npos);   // the page numbers' face
  EXPECT_NE(pdf.find("/Courier"), std::string::npos);          // the text's
}

// The page break exactly. 11-point Courier lines (ascent 629, descent -157)
// on A4 (841.89 points) with 25 mm margins (70.87 points): line k prints at
// 68.87 + 11k until that passes 841.89 - (11 x 629/786 + 11 + 70.87), so 63
// lines fill a page; the empty line after the last newline is a line too.
TEST_F(PdfExport, APageTakesSixtyThreeLines) {
  KovWidget::pdf_page_number = false;
  const struct {
    int newlines, pages;
  } cases[] = {{62, 1}, {63, 2}, {125, 2}, {126, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.newlines);
    view->clear_buffer();
    put(lines(c.newlines, "x"));
    std::string pdf = export_pdf("count.pdf");
    EXPECT_EQ(count_pages(pdf), c.pages);
    EXPECT_EQ(count_of(all_streams(pdf), "(x) Tj"), c.newlines);
  }
}

TEST_F(PdfExport, PageFurnitureFollowsTheOptions) {
  put(lines(70, "no digits here"));
  KovWidget::pdf_page_number = false;
  KovWidget::pdf_frame = false;
  std::string plain = all_streams(export_pdf("plain.pdf"));
  EXPECT_EQ(plain.find("(1) Tj"), std::string::npos);
  EXPECT_EQ(plain.find("(2) Tj"), std::string::npos);
  EXPECT_EQ(count_of(plain, " S\n"), 0);   // nothing stroked
  KovWidget::pdf_page_number = true;
  KovWidget::pdf_frame = true;
  std::string framed = export_pdf("framed.pdf");
  EXPECT_EQ(count_pages(framed), 2);
  std::string body = all_streams(framed);
  EXPECT_NE(body.find("(2) Tj"), std::string::npos);
  EXPECT_EQ(count_of(body, " re\nS\n"), 2);   // one frame a page
}

TEST_F(PdfExport, EmptyBufferIsOnePage) {
  std::string pdf = export_pdf();
  EXPECT_EQ(count_pages(pdf), 1);
}

}  // namespace

namespace {

TEST_F(PdfExport, StylesPrintInTheirPaperFaceAndColour) {
  mode->pdf_font[3] = 1;               // mono bold
  mode->pdf_colour[3] = 0xFF000000;    // red
  mode->pdf_font[4] = 8;               // serif
  mode->pdf_colour[4] = 0x0000FF00;    // blue
  put("plain ");
  put("bold red", 3);
  put(" and ");
  put("serif blue", 4);
  put("\n");
  std::string pdf = export_pdf();
  std::string body = all_streams(pdf);
  EXPECT_NE(pdf.find("/Courier-Bold"), std::string::npos);
  EXPECT_NE(pdf.find("/Times-Roman"), std::string::npos);
  size_t red = body.find("1 0 0 rg");
  size_t bold = body.find("(bold red) Tj");
  size_t blue = body.find("0 0 1 rg");
  size_t serif = body.find("(serif blue) Tj");
  ASSERT_NE(red, std::string::npos);
  ASSERT_NE(bold, std::string::npos);
  ASSERT_NE(blue, std::string::npos);
  ASSERT_NE(serif, std::string::npos);
  EXPECT_LT(red, bold);
  EXPECT_LT(bold, blue);
  EXPECT_LT(blue, serif);
  // The screen's light foreground never reaches the paper: text is black.
  EXPECT_NE(body.find("0 0 0 rg"), std::string::npos);
  EXPECT_EQ(body.find("1 0.933"), std::string::npos);
}

struct BytesCase {
  const char* what;
  std::string text;
  std::string expected;    // in the page's content
};

class SpecialBytes : public PdfExport, public ::testing::WithParamInterface<BytesCase> {};

TEST_P(SpecialBytes, PrintAsTheScreenShowsThem) {
  KovWidget::pdf_page_number = false;
  put(GetParam().text);
  std::string body = all_streams(export_pdf());
  EXPECT_NE(body.find(GetParam().expected), std::string::npos) << body.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(
    Pdf, SpecialBytes,
    ::testing::Values(
        BytesCase{"control_byte_in_caret_form", std::string("a\001b"), "(^A) Tj"},
        BytesCase{"escape_in_caret_form", std::string("\033"), "(^\\133) Tj"},
        BytesCase{"euro_sign", std::string("5 \xA4"), "(5 \\200) Tj"},
        BytesCase{"oe_ligatures", std::string("\xAA and \xBA"), "(\\214 and \\234) Tj"},
        BytesCase{"right_quote", std::string("it\xB4s"), "(it\\222s) Tj"},
        BytesCase{"latin1_fractions_stay", std::string("\xBC \xBD \xBE \xE9"), "(\\274 \\275 \\276 \\351) Tj"},
        BytesCase{"raw_utf8_kept_whole", std::string("\xE6\x96\x87"), "(\\346\\226\\207) Tj"},
        BytesCase{"guillemets_apart", std::string("\xABq\xBB"), "(\\253) Tj"}),
    [](const ::testing::TestParamInfo<BytesCase>& i) { return std::string(i.param.what); });

TEST_F(PdfExport, SoftBreakShowsAPilcrow) {
  KovWidget::pdf_page_number = false;
  put("\nnext");
  view->style_start[0] = SOFT_BREAK;   // the first line is empty and folded
  std::string body = all_streams(export_pdf());
  EXPECT_EQ(count_of(body, "(\\266) Tj"), 1);
  EXPECT_NE(body.find("(next) Tj"), std::string::npos);
}

TEST_F(PdfExport, TabsAdvanceAndPrintNothing) {
  KovWidget::pdf_page_number = false;
  put("\t\t\t\n");
  std::string body = all_streams(export_pdf());
  EXPECT_EQ(count_of(body, " Tj"), 0);
}

TEST_F(PdfExport, LongLineIsCutAtTheRightEdge) {
  KovWidget::pdf_page_number = false;
  put(std::string(5000, 'w') + "\n" + std::string(5000, 'x') + "\nshort\n");
  std::string body = all_streams(export_pdf());
  EXPECT_LT(count_of(body, "w"), 1000);
  EXPECT_LT(count_of(body, "x"), 1000);
  EXPECT_NE(body.find("(short) Tj"), std::string::npos);
}

TEST_F(PdfExport, EmojisAreTheProgramsImages) {
  KovWidget::pdf_page_number = false;
  ASSERT_NE(KovWidget::mem_emojis[0], nullptr);
  ASSERT_NE(KovWidget::mem_emojis[31], nullptr);
  put("a\x80z\x80\n\x9F\n");
  std::string pdf = export_pdf();
  std::string body = all_streams(pdf);
  // One image (and its transparency mask) for each emoji used.
  EXPECT_EQ(count_of(pdf, "/SMask"), 2);
  EXPECT_EQ(count_of(pdf, "/Subtype /Image"), 4);
  EXPECT_EQ(count_of(body, " Do\n"), 3);           // drawn at each place
  EXPECT_NE(body.find("(z) Tj"), std::string::npos);
}

TEST_F(PdfExport, EmojiWithoutImageKeepsASquare) {
  KovWidget::pdf_page_number = false;
  KovWidget::pdf_frame = false;
  KovWidget::mem_emojis[0] = nullptr;
  put("a\x80z");
  std::string body = all_streams(export_pdf());
  EXPECT_EQ(count_of(body, " re\nS\n"), 1);
  EXPECT_NE(body.find("(a) Tj"), std::string::npos);
  EXPECT_NE(body.find("(z) Tj"), std::string::npos);
}

TEST_F(PdfExport, BrokenEmojiImageIsSkipped) {
  static const unsigned char not_png[] = "\x89PNG but not really an image";
  KovWidget::mem_emojis[0] = not_png;
  KovWidget::mem_emojis_size[0] = sizeof not_png;
  put("a\x80z\n");
  int r = 0;
  std::string body = all_streams(export_pdf("emoji.pdf", &r));
  EXPECT_EQ(r, 1);
  EXPECT_NE(body.find("(z) Tj"), std::string::npos);
}

// A library error (here a font size libharu refuses) ends the export with
// no file written; the next export works again.
TEST_F(PdfExport, LibraryErrorEndsTheExportCleanly) {
  put(lines(100, "text"));
  for (int bad : {0, -3, 5000}) {
    KovWidget::pdf_font_size = bad;
    int r = 7;
    std::string pdf = export_pdf("bad.pdf", &r);
    EXPECT_EQ(r, 0) << bad;
    EXPECT_TRUE(pdf.empty()) << bad;
  }
  KovWidget::pdf_font_size = 11;
  int r = 0;
  std::string pdf = export_pdf("good.pdf", &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(count_pages(pdf), 2);
  // Nothing of the failed tries is left in the folder.
  EXPECT_EQ(system(("test $(ls -A '" + dir + "' | wc -l) -eq 1").c_str()), 0);
}

TEST_F(PdfExport, UnwritableTargetFailsWithoutLeftovers) {
  put("new text\n");
  std::string folder = dir + "/a folder.pdf";
  mkdir(folder.c_str(), 0700);
  EXPECT_EQ(view->export_to_PDF(folder.c_str()), 0);
  EXPECT_EQ(view->export_to_PDF((dir + "/no/such/folder.pdf").c_str()), 0);
  EXPECT_EQ(view->export_to_PDF(""), 0);
  EXPECT_EQ(system(("test $(ls -A '" + dir + "' | wc -l) -eq 1").c_str()), 0);
}

// Margins wider than the page leave no room for text: every line takes a
// page of its own, and the export still ends.
TEST_F(PdfExport, MarginsLargerThanThePage) {
  int h = KovWidget::pdf_hmargin, v = KovWidget::pdf_vmargin;
  KovWidget::pdf_hmargin = 400;
  KovWidget::pdf_vmargin = 500;
  put(lines(3, "line"));
  int r = 0;
  std::string pdf = export_pdf("wide.pdf", &r);
  KovWidget::pdf_hmargin = h;
  KovWidget::pdf_vmargin = v;
  EXPECT_EQ(r, 1);
  EXPECT_EQ(count_pages(pdf), 4);   // three lines and the empty last one
}

TEST_F(PdfExport, ExportOpensAnUndoGroup) {
  put("abc\n");
  fflush(view->undo_fp);
  int64_t before = view->undo_end;
  view->export_to_PDF((dir + "/u.pdf").c_str());
  EXPECT_GT(view->undo_end, before);
  view->no_cmd_records = 1;
  before = view->undo_end;
  view->export_to_PDF((dir + "/u.pdf").c_str());
  EXPECT_EQ(view->undo_end, before);
}

}  // namespace

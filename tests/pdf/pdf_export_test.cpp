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
    for (auto& e : KovWidget::mem_emojis) e = nullptr;
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }
  void put(const std::string& s, unsigned char style = 0) {
    std::string st(s.size(), static_cast<char>(style));
    view->insert_string(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()),
                        reinterpret_cast<const unsigned char*>(st.data()));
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
};

std::string lines(int n, const char* text) {
  std::string s;
  for (int i = 0; i < n; i++) s += std::string(text) + "\n";
  return s;
}

TEST_F(PdfExport, SeveralPagesWithTheirNumbers) {
  // 11-point lines on A4 with 25 mm margins: 62 lines fill a page.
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

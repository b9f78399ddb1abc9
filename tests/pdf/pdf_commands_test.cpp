// export-to-PDF and view-PDF in a real editing window: the file name, the
// viewer's command line with the file quoted for the shell, and the preview
// file written without following what someone else left at its name.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "app/kov_edit.h"
#include "commands/pdf_commands.h"
#include "core/kov_widget.h"
#include "core/save_target.h"
#include "pdf_reader.h"

namespace {

struct NameCase {
  const char* file;
  const char* pdf;
};

class PdfName : public ::testing::TestWithParam<NameCase> {};

TEST_P(PdfName, DefaultAnswer) { EXPECT_EQ(pdf_name_for(GetParam().file), GetParam().pdf); }

INSTANTIATE_TEST_SUITE_P(Pdf, PdfName,
                         ::testing::Values(NameCase{"/home/u/notes.txt", "notes.pdf"},
                                           NameCase{"/home/u/archive.tar.gz", "archive.pdf"},
                                           NameCase{"/home/u.v/src.d/README", "README.pdf"},
                                           NameCase{"/home/u/.profile", ".profile.pdf"},
                                           NameCase{"plain", "plain.pdf"}, NameCase{nullptr, ""}));

// What /bin/sh makes of the viewer's command line: each argument the
// "viewer" (printf) receives, one a line.
std::string shell_arguments(const char* viewer, const char* file, const std::string& out) {
  char command[1024];
  if (!pdf_viewer_command(viewer, file, command, sizeof command)) return "<too long>";
  std::string line = command;
  line.erase(line.size() - 2);   // run it in the foreground here
  line += " > '" + out + "'";
  if (system(line.c_str()) != 0) return "<failed>";
  return slurp(out);
}

TEST(PdfViewerCommand, TheFileReachesTheViewerAsOneArgument) {
  char tmpl[] = "/tmp/orvn-pdfq-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string out = dir + "/args";
  for (const char* file : {"/tmp/_orvane.pdf", "/tmp/a b.pdf", "/tmp/it's.pdf", "/tmp/$(touch x).pdf",
                           "/tmp/a;b`c`|d&e.pdf", "/tmp/''\".pdf"}) {
    EXPECT_EQ(shell_arguments("printf '%s\\n'", file, out), std::string(file) + "\n") << file;
  }
  EXPECT_NE(access((dir + "/x").c_str(), F_OK), 0);
  char small[16];
  EXPECT_FALSE(pdf_viewer_command("evince", "/tmp/_orvane.pdf", small, sizeof small));
  char exact[1024];
  ASSERT_TRUE(pdf_viewer_command("evince --fullscreen", "/tmp/_orvane.pdf", exact, sizeof exact));
  EXPECT_STREQ(exact, "evince --fullscreen '/tmp/_orvane.pdf' &");
  std::string cmd = "rm -rf '" + dir + "'";
  if (system(cmd.c_str()) != 0) {
  }
}

class PdfCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orvn-pdfc-XXXXXX";
    dir = mkdtemp(tmpl);
    saved_viewer = KovWidget::pdf_viewer_cmd;
    saved_preview = KovWidget::pdf_preview_path;
    win = new KovEdit(60, 20, -1, -1, -1, nullptr);
    Fl::wait(0.01);
    std::string text = "some text for the page\n";
    view()->insert_string(reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()), nullptr);
  }
  void TearDown() override {
    while (KovEdit::the_windows) KovEdit::the_windows->close(2, false);
    Fl::wait(0.01);
    KovWidget::pdf_viewer_cmd = saved_viewer;
    KovWidget::pdf_preview_path = saved_preview;
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }
  KovWidget* view() { return win->view; }
  // A viewer that records the arguments it was started with.
  void fake_viewer() {
    script = dir + "/viewer.sh";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << dir
                          << "/args.tmp\"\nmv \"" << dir << "/args.tmp\" \"" << dir << "/args\"\n";
    chmod(script.c_str(), 0700);
    viewer_cmd = "'" + script + "'";
    KovWidget::pdf_viewer_cmd = &viewer_cmd[0];
  }
  // The viewer runs in the background: wait for what it wrote.
  std::string viewer_args() {
    std::string path = dir + "/args";
    for (int i = 0; i < 200 && access(path.c_str(), F_OK) != 0; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return slurp(path);
  }
  std::string dir, script, viewer_cmd;
  KovEdit* win = nullptr;
  char* saved_viewer = nullptr;
  const char* saved_preview = nullptr;
};

TEST_F(PdfCommands, ExportToTheNamedFile) {
  std::string path = dir + "/named.pdf";
  std::string arg = path;
  EXPECT_FALSE(view()->export_to_PDF(1, &arg[0]));
  std::string pdf = slurp(path);
  ASSERT_EQ(pdf.compare(0, 4, "%PDF"), 0);
  EXPECT_EQ(count_pages(pdf), 1);
  EXPECT_NE(all_streams(pdf).find("(some text for the page) Tj"), std::string::npos);
}

TEST_F(PdfCommands, ExportFailureIsReported) {
  std::string arg = dir + "/missing/folder/x.pdf";
  EXPECT_FALSE(view()->export_to_PDF(1, &arg[0]));
  EXPECT_EQ(view()->last_message, "Cannot create PdfDoc object");
}

TEST_F(PdfCommands, ViewWithoutViewer) {
  char empty[] = "";
  KovWidget::pdf_viewer_cmd = empty;
  EXPECT_FALSE(view()->view_PDF(1, nullptr));
  EXPECT_EQ(view()->last_message, "No PDF viewer defined.");
}

TEST_F(PdfCommands, ViewerGetsThePreviewAsOneQuotedArgument) {
  fake_viewer();
  std::string preview = dir + "/it's a $(preview).pdf";
  KovWidget::pdf_preview_path = preview.c_str();
  EXPECT_FALSE(view()->view_PDF(1, nullptr));
  EXPECT_EQ(viewer_args(), preview + "\n");
  EXPECT_EQ(slurp(preview).compare(0, 4, "%PDF"), 0);
}

// By default the preview goes to this user's private folder, readable by
// nobody else: never a fixed name in /tmp.
TEST_F(PdfCommands, PreviewIsPrivateToItsUser) {
  fake_viewer();
  KovWidget::pdf_preview_path = nullptr;
  view()->view_PDF(1, nullptr);
  const std::string& folder = private_tmp_dir();
  ASSERT_FALSE(folder.empty());
  std::string preview = folder + "/_orvane.pdf";
  EXPECT_EQ(viewer_args(), preview + "\n");
  struct stat st;
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(slurp(preview).compare(0, 4, "%PDF"), 0);
}

// Someone else's link at the preview's name: the preview replaces the link
// and the file it pointed to is left alone.
TEST_F(PdfCommands, PreviewNeverWritesThroughALink) {
  fake_viewer();
  std::string victim = dir + "/victim";
  std::ofstream(victim) << "precious";
  std::string preview = dir + "/_orvane.pdf";
  ASSERT_EQ(symlink(victim.c_str(), preview.c_str()), 0);
  KovWidget::pdf_preview_path = preview.c_str();
  view()->view_PDF(1, nullptr);
  EXPECT_EQ(slurp(victim), "precious");
  struct stat st;
  ASSERT_EQ(lstat(preview.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(slurp(preview).compare(0, 4, "%PDF"), 0);
  EXPECT_EQ(viewer_args(), preview + "\n");
}

// A link to a missing file is no way in either (the link would create it).
TEST_F(PdfCommands, PreviewNeverCreatesThroughADanglingLink) {
  fake_viewer();
  std::string target = dir + "/created-elsewhere";
  std::string preview = dir + "/_orvane.pdf";
  ASSERT_EQ(symlink(target.c_str(), preview.c_str()), 0);
  KovWidget::pdf_preview_path = preview.c_str();
  view()->view_PDF(1, nullptr);
  EXPECT_EQ(viewer_args(), preview + "\n");
  EXPECT_NE(access(target.c_str(), F_OK), 0);
  EXPECT_EQ(slurp(preview).compare(0, 4, "%PDF"), 0);
}

}  // namespace

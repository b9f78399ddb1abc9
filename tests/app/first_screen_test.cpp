// A large file opened in a new window: the window shows the file's first
// screen as soon as it is mapped, before the whole file is loaded, and the
// text it holds once the load has ended is the whole file's.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/kov_edit.h"
#include "app/startup.h"
#include "core/kov_widget.h"

namespace {

// The pixels of a part of the window, as the display holds them now.
std::vector<unsigned long> pixels(Fl_Window* win, int x, int y, int w, int h) {
  XSync(fl_display, False);
  std::vector<unsigned long> out;
  XImage* img = XGetImage(fl_display, fl_xid(win), x, y, w, h, AllPlanes, ZPixmap);
  if (!img) return out;
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++) out.push_back(XGetPixel(img, i, j));
  XDestroyImage(img);
  return out;
}

// Numbered lines up to at least `bytes`, each holding `extra`.
std::string lines_of(size_t bytes, const std::string& extra, const char* end) {
  std::string s;
  char head[32];
  for (int i = 1; s.size() < bytes; i++) {
    snprintf(head, sizeof head, "%07d ", i);
    s += head;
    s += "the first screen shows this line " + extra + end;
  }
  return s;
}

// Two-byte UTF-8 sequences as the internal code holds them: their code
// points (all below 256 here), one byte each.
std::string as_latin1(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) out += static_cast<char>(((c & 0x1F) << 6) | (s[++i] & 0x3F));
    else out += static_cast<char>(c);
  }
  return out;
}

std::string without_cr(std::string s) {
  std::string out;
  for (char c : s)
    if (c != '\r') out += c;
  return out;
}

class FirstScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    KovEdit::def_ncol = 70;
    KovEdit::def_nlin = 20;
    KovEdit::nw_near_pointer = false;
    KovWidget::multiple_edit = false;
  }
  void TearDown() override {
    while (KovEdit::the_windows) KovEdit::the_windows->close(2, false);
    Fl::wait(0.01);
  }
  static std::string write(const char* name, const std::string& bytes) {
    std::string p = KovBuffer::home_dir + "/" + name;
    FILE* f = fopen(p.c_str(), "wb");
    EXPECT_TRUE(f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    if (f) fclose(f);
    return p;
  }
  // Opens the file as a client's request does, in a new window.
  static KovEdit* open(const std::string& path) {
    Filereq r;
    memset(&r, 0, sizeof r);
    snprintf(r.name, sizeof r.name, "%s", path.c_str());
    r.w = r.h = -1;
    return load_files(&r, 1, false, -1, -1);
  }
};

TEST_F(FirstScreen, ALargeFileIsShownBeforeItsLoadEndsAndHoldsTheWholeFile) {
  std::string plain = lines_of(5u << 20, "and nothing else", "\n");
  std::string utf8 = lines_of(5u << 20, "d\xC3\xA9j\xC3\xA0 \xC3\xBC" "ber stra\xC3\x9F" "e", "\n");
  // CR LF line ends are dropped unless a bare line feed comes anywhere:
  // the start of a file of CR LF lines shows them dropped, and when a bare
  // line feed comes later the whole load shows them kept. A small file is
  // shown once loaded.
  std::string crlf = lines_of(5u << 20, "with CR LF", "\r\n");
  std::string mixed = "first line\r\n" + lines_of(5u << 20, "LF only", "\n");
  std::string crlf_then_lf = crlf + "a bare line feed\n";
  std::string small = lines_of(4096, "small", "\n");
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;  // the text once loaded
    bool early;        // shown before the load ends
  };
  const Case cases[] = {
      {"plain.txt", plain, plain, true},
      {"utf8.txt", utf8, as_latin1(utf8), true},
      {"crlf.txt", crlf, without_cr(crlf), true},
      {"mixed.txt", mixed, mixed, true},
      {"crlf-then-lf.txt", crlf_then_lf, crlf_then_lf, false},
      {"small.txt", small, small, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KovEdit* e = open(write(c.name, c.bytes));
    ASSERT_NE(e, nullptr);
    KovWidget* v = e->view;
    // Nothing has run the event loop yet: what the window shows was drawn
    // while the file was being opened.
    int x = v->x(), y = v->y(), w = v->w(), h = v->h() / 2;
    std::vector<unsigned long> early = pixels(e->window, x, y, w, h);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(v->text_start), v->length()), c.text);
    EXPECT_FALSE(v->modified);
    if (c.early) {
      // The text's top, drawn once the load is over, looks the same.
      e->window->wait_for_expose();
      for (int i = 0; i < 5; i++) Fl::wait(0.01);
      Fl::flush();
      std::vector<unsigned long> later = pixels(e->window, x, y, w, h);
      ASSERT_FALSE(later.empty());
      EXPECT_TRUE(early == later) << "the window did not show the first screen while the file was loading";
    }
    e->close(2, false);
  }
}

// The same as a new tab: of a window whose first file was small and which
// no event loop has drawn yet (a request naming two files), and of a window
// on the screen: a file dropped on it, read-file, and load-file into an
// empty tab. The tab shows the file's first screen while the rest is loaded;
// line ends that the start does not show as the whole file does wait for
// the whole load, and the window goes on showing what it showed.
TEST_F(FirstScreen, ALargeFileOpenedAsATabIsShownBeforeItsLoadEnds) {
  std::string plain = lines_of(5u << 20, "in a tab", "\n");
  std::string crlf = lines_of(5u << 20, "in a tab with CR LF", "\r\n");
  std::string crlf_then_lf = crlf + "a bare line feed\n";
  std::string small = write("small.txt", lines_of(4096, "small", "\n"));
  enum How { REQUEST, DROP, READ_FILE, LOAD_FILE };
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;  // the text once loaded
    How how;           // REQUEST: the window was not on the screen before
    bool early;        // the tab is shown before the load ends
  };
  const Case cases[] = {
      {"plain-new.txt", plain, plain, REQUEST, true},
      {"plain-drawn.txt", plain, plain, DROP, true},
      {"crlf-drawn.txt", crlf, without_cr(crlf), DROP, true},
      {"crlf-then-lf.txt", crlf_then_lf, crlf_then_lf, DROP, false},
      {"plain-read.txt", plain, plain, READ_FILE, true},
      {"crlf-read.txt", crlf, without_cr(crlf), READ_FILE, true},
      {"plain-load.txt", plain, plain, LOAD_FILE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string big = write(c.name, c.bytes);
    KovEdit* e = nullptr;
    if (c.how != REQUEST) {
      e = open(small);
      ASSERT_NE(e, nullptr);
      if (c.how == LOAD_FILE) e->add_tab(e->plus_btn, nullptr);
      e->window->wait_for_expose();
      for (int i = 0; i < 5; i++) Fl::wait(0.01);
      std::string arg = big;  // a command may edit its argument
      bool ok = c.how == DROP        ? KovWidget::load_and_go(e->view, big.c_str(), 0, 0, true)
                : c.how == READ_FILE ? e->view->read_file(1, &arg[0])  // 1: as a key gives them
                                     : e->view->load_file(1, &arg[0]);
      ASSERT_TRUE(ok);
    } else {
      Filereq r[2];
      memset(r, 0, sizeof r);
      snprintf(r[0].name, sizeof r[0].name, "%s", small.c_str());
      snprintf(r[1].name, sizeof r[1].name, "%s", big.c_str());
      r[0].w = r[0].h = r[1].w = r[1].h = -1;
      e = load_files(r, 2, false, -1, -1);
      ASSERT_NE(e, nullptr);
      // The request's first file is the current tab again.
      static_cast<TabBtn*>(e->tabs->child(1))->set_current();
    }
    ASSERT_EQ(e->tab_count(), 2);
    KovWidget* v = e->view;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(v->text_start), v->length()), c.text);
    EXPECT_FALSE(v->modified);
    int x = v->x(), y = v->y(), w = v->w(), h = v->h() / 2;
    // Nothing has run the event loop since the load began.
    std::vector<unsigned long> early = pixels(e->window, x, y, w, h);
    e->window->wait_for_expose();
    for (int i = 0; i < 5; i++) Fl::wait(0.01);
    Fl::flush();
    std::vector<unsigned long> later = pixels(e->window, x, y, w, h);
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(early == later, c.early) << (c.early ? "the tab did not show the first screen while the file was loading"
                                                   : "the tab was shown before its line ends were known");
    e->close(2, false);
  }
}

}  // namespace

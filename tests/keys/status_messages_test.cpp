// What an editing window says: the label of its status box after commands
// run by their keys, the echo of prefix keys and numeric arguments, and the
// clearing on every third key.
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "app/packs.h"
#include "window_fixture.h"
// After the test headers: Xlib's macros clash with them.
#include <FL/fl_draw.H>
#include <FL/x.H>

namespace {

class StatusBox : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    KovWidget::case_sensitive = true;
    ed = new WindowEditor;
  }
  void TearDown() override { delete ed; }
  std::string status() const {
    const char* l = ed->win->version_box->label();
    return l ? l : "";
  }
  WindowEditor* ed = nullptr;
};

TEST_F(StatusBox, CommandsSayWhatTheyDid) {
  ed->load("|one two\nthree four five\nsix\n");
  ed->keys("^@");
  EXPECT_EQ(status(), "Mark Set");
  ed->keys("^N^X=");
  EXPECT_EQ(status(), "2 / 4");
  ed->keys("^A^X^X^X-");   // the region is the first line and its newline
  EXPECT_EQ(status(), "2 words in the region");
}

TEST_F(StatusBox, AFailedSearchSaysSo) {
  ed->load("|alpha beta\n");
  ed->keys("^S^Szeta^M");
  EXPECT_EQ(status(), "Search Fails");
  EXPECT_EQ(ed->marked(), "|alpha beta\n");
}

TEST_F(StatusBox, AFailedIncrementalSearchSaysSoAndDropsTheEarlierMatch) {
  ed->load("|one abc two abd");
  ed->keys("^Sab");   // cancelled: the match stays, highlighted
  EXPECT_EQ(ed->marked(), "one ab|c two abd");
  EXPECT_NE(ed->view()->highlight_start, nullptr);
  ed->keys("^Sabq^M");
  EXPECT_EQ(status(), "Search Fails");
  EXPECT_EQ(ed->view()->highlight_start, nullptr);
  EXPECT_EQ(ed->marked(), "one ab|c two abd");
}

TEST_F(StatusBox, QueryReplaceShowsItsKeysThenTheCount) {
  ed->load("|a b a b a");
  ed->keys("$E%a^Mz^M");
  EXPECT_EQ(status(),
            "Skip: SP   Change: CR   Repl-all: ^R   Undo: ^U, ^-   Exit: ^G   Repl-last: ^L");
  ed->keys("^R");
  EXPECT_EQ(status(), "3 occurrences replaced");
  EXPECT_EQ(ed->marked(), "z b z b z|");
}

TEST_F(StatusBox, ASaveRefusedForWantOfAKeySaysSo) {
  char path[] = "/tmp/orvn-status-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ed->load("|secret");
  ed->view()->set_file_name(path);
  ed->view()->file_flags |= KovBuffer::FILE_CIPHER;
  struct stat st;
  ASSERT_EQ(stat(path, &st), 0);
  ed->view()->file_time = st.st_mtime;   // as when loaded: no overwrite question
  KovBuffer::crypt_key[0] = '\0';
  ed->keys("^X^S");   // the key question is cancelled
  EXPECT_EQ(status().rfind("Not saved: no key to encipher", 0), 0u) << status();
  ASSERT_EQ(stat(path, &st), 0);
  EXPECT_EQ(st.st_size, 0);   // nothing written in clear
  unlink(path);
}

// The status bar drawn offscreen, as rows of RGB bytes.
std::vector<unsigned char> draw_status_bar(KovEdit* win) {
  OK_Pack* bar = win->status;
  std::vector<unsigned char> rgb(static_cast<size_t>(bar->w()) * bar->h() * 3, 0);
  win->window->make_current();
  Fl_Offscreen off = fl_create_offscreen(win->window->w(), win->window->h());
  fl_begin_offscreen(off);
  bar->draw();
  fl_read_image(rgb.data(), bar->x(), bar->y(), bar->w(), bar->h());
  fl_end_offscreen();
  fl_delete_offscreen(off);
  return rgb;
}

// A message wider than its box (query-replace's keys in a narrow window)
// stays inside it: drawn over the icons and the mode button, it was left
// there by the next, shorter message, which redraws only its box.
TEST_F(StatusBox, AMessageWiderThanItsBoxIsDrawnOnlyInside) {
  KovEdit* win = ed->win;
  win->show_message("");
  std::vector<unsigned char> empty = draw_status_bar(win);
  win->show_message(
      "Skip: SP   Change: CR   Repl-all: ^R   Undo: ^U, ^-   Exit: ^G   Repl-last: ^L "
      "Skip: SP   Change: CR   Repl-all: ^R   Undo: ^U, ^-   Exit: ^G   Repl-last: ^L");
  std::vector<unsigned char> full = draw_status_bar(win);
  ASSERT_EQ(empty.size(), full.size());
  int left = win->version_box->x() - win->status->x();
  int right = left + win->version_box->w();
  int outside = 0, inside = 0;
  for (int y = 0; y < win->status->h(); y++)
    for (int x = 0; x < win->status->w(); x++) {
      size_t i = (static_cast<size_t>(y) * win->status->w() + x) * 3;
      bool same = memcmp(&empty[i], &full[i], 3) == 0;
      (x >= left && x < right ? inside : outside) += !same;
    }
  EXPECT_GT(inside, 0);   // the message is there
  EXPECT_EQ(outside, 0);
  // Its beginning is what shows: the first pixels of the box carry text.
  int first_columns = 0;
  for (int y = 0; y < win->status->h(); y++)
    for (int x = left; x < left + 20; x++) {
      size_t i = (static_cast<size_t>(y) * win->status->w() + x) * 3;
      first_columns += memcmp(&empty[i], &full[i], 3) != 0;
    }
  EXPECT_GT(first_columns, 0);
}

TEST_F(StatusBox, APrefixEchoGoesWhenItsCommandEndsWithoutAMessage) {
  char tmpl[] = "/tmp/orvn-status-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string kept = dir + "/kept.txt";
  FILE* f = fopen(kept.c_str(), "w");
  ASSERT_TRUE(f);
  fputs("old\n", f);
  fclose(f);
  ed->load("|new text");
  // write-file onto an existing file, answered no: nothing is written and
  // nothing said, and the ^X that began it is gone.
  std::string keys = "^X^W" + kept + "^Mn^M";
  ASSERT_TRUE(ed->keys(keys.c_str()));
  ASSERT_EQ(ed->asked.size(), 2u);
  EXPECT_EQ(ed->asked.back(), "File exists, overwrite? [Y/n]");
  EXPECT_EQ(ed->open_question(), nullptr);
  EXPECT_EQ(status(), "");
  FILE* r = fopen(kept.c_str(), "r");
  char buf[16] = "";
  ASSERT_TRUE(r && fgets(buf, sizeof buf, r));
  fclose(r);
  EXPECT_STREQ(buf, "old\n");
  EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST_F(StatusBox, PrefixKeysAndNumbersEchoThenClearAfterThreeKeys) {
  ed->load("|abcdefgh");
  ed->keys("^X");
  EXPECT_EQ(status(), "^X");
  ed->keys("=");
  EXPECT_EQ(status(), "1 / 1");
  ed->keys("$E");
  EXPECT_EQ(status(), "Esc-");
  ed->keys("1");
  EXPECT_EQ(status(), "Esc-1");
  ed->keys("0");
  EXPECT_EQ(status(), "Esc-10");
  ed->keys("^G^U");   // goto-line 10 stays; ^U is four
  EXPECT_EQ(status(), "Esc-4");
  ed->keys("^F");
  EXPECT_EQ(ed->marked(), "abcd|efgh");
  // A message stays for at most three further keys.
  ed->keys("^@");
  EXPECT_EQ(status(), "Mark Set");
  ed->keys("^B^B^B");
  EXPECT_EQ(status(), "");
}

}  // namespace

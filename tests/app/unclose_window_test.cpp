// A closed tab brought back with unclose-window is the buffer it was: the
// same character set, line ends, compression and cipher, mode and colours,
// file time, modified flag and point, so that editing and saving it writes
// the file as the buffer would have before it was closed, without asking.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../question_answers.h"
#include "../keys/editor_fixture.h"
#include "app/kov_edit.h"
#include "builtin_config.h"
#include "core/kov_widget.h"
#include "dialogs/query.h"
#include "file_bytes.h"
#include "modes/config_parser.h"
#include "modes/kov_mode.h"

namespace {

// HOME, the display and the command table: the environment that
// file_commands_test.cpp registers for this program.

std::string text_of(KovWidget* w) { return std::string(reinterpret_cast<const char*>(w->text_start), w->length()); }

std::string styles_of(KovWidget* w) {
  w->finish_colouring();
  return std::string(reinterpret_cast<const char*>(w->style_start), w->length());
}

// What a shell command prints (gzip, the peer for compressed files).
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t k;
  while ((k = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, k);
  pclose(p);
  return out;
}

// The key prompt: counts the questions and answers another key than the
// file's, so that a save that asks writes what the file's key cannot read.
int keys_asked = 0;
bool other_key(KovBuffer*, char* out, int size) {
  keys_asked++;
  snprintf(out, size, "%s", "not the file's key");
  return true;
}

void set_key(const char* phrase) {
  KovBuffer::hash(phrase);
  KovBuffer::encrypt_setup();
  KovBuffer::crypt_setup();
}

struct Case {
  const char* name;      // the file's name
  std::string bytes;     // its contents as the editor reads them (before gzip)
  bool gzip;             // stored compressed
  bool cipher;           // stored enciphered with the key "secret"
  const char* mode;      // the mode the load chooses
  std::string saved;     // its contents after "x" is typed at the start and saved
  bool coloured;         // the mode colours some of the text
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class UncloseWindow : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_EQ(parse_builtin_config(), "");
    static int n = 0;
    dir = std::string(getenv("HOME")) + "/unclose" + std::to_string(++n);
    mkdir(dir.c_str(), 0755);
    KovWidget::multiple_edit = false;
    KovBuffer::crypt_key[0] = 0;
    KovBuffer::aes_key.clear();
    saved_ask_ = KovBuffer::ask_key;
    KovBuffer::ask_key = other_key;
    keys_asked = 0;
    win = new KovEdit(60, 20, -1, -1, -1, nullptr);
    Fl::wait(0.01);
  }
  void TearDown() override {
    while (KovEdit::the_windows) KovEdit::the_windows->close(2, false);
    Fl::wait(0.01);
    KovBuffer::ask_key = saved_ask_;
    KovBuffer::crypt_key[0] = 0;
    KovBuffer::aes_key.clear();
    reset_config_state();
    KovMode::exit_on_syntax = true;
  }
  KovWidget* view() { return win->view; }

  // Runs cmd while its questions get the answers (see QuestionAnswers).
  void with_answers(std::vector<std::string> answers, const std::function<void()>& cmd) {
    qa.answering(std::move(answers), cmd);
  }

  std::string dir;
  KovEdit* win = nullptr;
  QuestionAnswers qa;
  std::vector<std::string>& asked_ = qa.asked;
  KovBuffer::AskKeyFn saved_ask_ = nullptr;
};

std::string on_disk(const Case& c, const std::string& path) {
  if (c.cipher) {
    // Read back with the file's key by a buffer of its own.
    set_key("secret");
    KovBuffer b;
    if (!b.load_file(path.c_str())) return "(unreadable)";
    return std::string(reinterpret_cast<const char*>(b.text_start), b.length());
  }
  if (c.gzip) return run("gzip -dc '" + path + "'");
  return slurp(path);
}

TEST_P(UncloseWindow, BringsBackTheBufferAsItWas) {
  const Case& c = GetParam();
  std::string path = dir + "/" + c.name;
  if (c.cipher) {
    // Written enciphered by the editor itself, as a save would.
    set_key("secret");
    KovBuffer b;
    b.insert_string(reinterpret_cast<const unsigned char*>(c.bytes.data()), static_cast<int>(c.bytes.size()),
                    nullptr);
    b.file_flags = KovBuffer::FILE_ASCII | KovBuffer::FILE_CIPHER;
    ASSERT_TRUE(b.write_file(path.c_str()));
  } else if (c.gzip) {
    spit(path + ".plain", c.bytes);
    ASSERT_EQ(system(("gzip -c '" + path + ".plain' > '" + path + "'").c_str()), 0);
  } else {
    spit(path, c.bytes);
  }
  std::string disk_before = slurp(path);

  // The first tab holds some text: the file opens in a tab of its own.
  view()->insert_string(reinterpret_cast<const unsigned char*>("other"), 5, nullptr);
  std::string arg = path;
  ASSERT_TRUE(view()->read_file(1, &arg[0])) << view()->last_message;
  KovWidget* v = view();
  ASSERT_STREQ(v->mode->name, c.mode);
  const int flags = v->file_flags;
  const int utf8 = v->utf8_charset, dos = v->dos_line_ends, folded = v->folded;
  const int64_t time = v->file_time, nsec = v->file_time_nsec;
  const std::string text = text_of(v), styles = styles_of(v);
  if (c.coloured) {
    ASSERT_NE(styles.find_first_not_of('\0'), std::string::npos) << "the mode colours the file";
  }
  v->set_point(v->text_start + 3);  // the point comes back where it was
  v->set_cur_line();

  with_answers({}, [&] { win->close(1, true); });  // ^X^C on a tab
  EXPECT_TRUE(asked_.empty()) << "an unmodified tab closes without a question";
  Fl::wait(0.05);  // the view goes, and its log is kept for unclose
  ASSERT_EQ(win->tab_count(), 1);
  // Meanwhile the key is forgotten, as after a file that a wrong key could not read.
  KovBuffer::crypt_key[0] = 0;
  KovBuffer::aes_key.clear();

  int newest = static_cast<int>(KovBuffer::last_filename.size()) - 1;
  with_answers({std::to_string(newest)}, [&] { view()->unclose_window(1, nullptr); });
  ASSERT_EQ(asked_.size(), 1u);
  ASSERT_EQ(win->tab_count(), 2);
  v = view();
  EXPECT_EQ(text_of(v), text);
  ASSERT_STREQ(v->file_name, path.c_str());
  EXPECT_STREQ(v->mode->name, c.mode);
  EXPECT_EQ(v->file_flags, flags);
  EXPECT_EQ(v->utf8_charset, utf8);
  EXPECT_EQ(v->dos_line_ends, dos);
  EXPECT_EQ(v->folded, folded);
  EXPECT_EQ(v->file_time, time);
  EXPECT_EQ(v->file_time_nsec, nsec);
  EXPECT_FALSE(v->modified);
  EXPECT_EQ(v->offset(v->point), 3);
  EXPECT_EQ(styles_of(v), styles) << "coloured as before";
  EXPECT_FALSE(v->read_only);

  // Edited and saved: no question, and the file keeps its encoding.
  v->set_point(v->text_start);
  v->insert_string(reinterpret_cast<const unsigned char*>("x"), 1, nullptr);
  EXPECT_TRUE(v->modified);
  with_answers({}, [&] { v->save_same_file(1, nullptr); });
  EXPECT_TRUE(asked_.empty()) << asked_[0];
  EXPECT_EQ(keys_asked, 0) << "the buffer's key came back with it";
  EXPECT_FALSE(v->modified) << v->last_message;
  EXPECT_NE(slurp(path), disk_before);
  EXPECT_EQ(on_disk(c, path), c.saved);
}

// A buffer that had no file comes back without one: a save asks for a
// name instead of writing "Untitled-<id>" where the editor was started.
TEST_F(UncloseWindow, AnUnnamedBufferComesBackUnnamedAndModified) {
  view()->insert_string(reinterpret_cast<const unsigned char*>("first tab"), 9, nullptr);
  win->add_tab(win->plus_btn, nullptr);
  KovWidget* v = view();
  v->open_undo_group();
  v->insert_string(reinterpret_cast<const unsigned char*>("typed, never saved\n"), 19, nullptr);
  ASSERT_TRUE(v->modified);
  with_answers({"y"}, [&] { win->close(1, true); });
  ASSERT_EQ(asked_.size(), 1u) << "a modified tab asks before it closes";
  Fl::wait(0.05);
  ASSERT_EQ(win->tab_count(), 1);
  int newest = static_cast<int>(KovBuffer::last_filename.size()) - 1;
  std::string listed = KovBuffer::last_filename.rbegin()->second.name;
  EXPECT_EQ(listed.rfind("Untitled-", 0), 0u) << listed;
  with_answers({std::to_string(newest)}, [&] { view()->unclose_window(1, nullptr); });
  v = view();
  EXPECT_EQ(text_of(v), "typed, never saved\n");
  EXPECT_EQ(v->file_name, nullptr);
  EXPECT_TRUE(v->modified);
  EXPECT_STREQ(win->current_tab->label_btn->label(), "*Untitled");
  bool changed;
  ASSERT_TRUE(v->undo_block(changed));
  EXPECT_EQ(text_of(v), "") << "its history came back with it";
}

const std::string cafe_utf8 = "Caf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9\x65\n";
const std::string cafe_latin1 = "Caf\xe9 cr\xe8me br\xfbl\xe9\x65\n";
const std::string header =
    "#ifndef HEAD_H\n#define HEAD_H\n/* a comment */\nint head(const char* s);\n#endif\n";

INSTANTIATE_TEST_SUITE_P(
    Files, UncloseWindow,
    ::testing::Values(Case{"utf8.txt", cafe_utf8, false, false, "Text", "x" + cafe_utf8, false},
                      Case{"latin1.txt", cafe_latin1, false, false, "Text", "x" + cafe_latin1, false},
                      Case{"dos.txt", "one\r\ntwo\r\n", false, false, "Text", "xone\r\ntwo\r\n", false},
                      Case{"packed.log.gz", cafe_utf8, true, false, "Text", "x" + cafe_utf8, false},
                      Case{"head.h", header, false, false, "C", "x" + header, true},
                      Case{"secret.txt", "kept secret\n", false, true, "Text", "xkept secret\n", false}),
    [](const ::testing::TestParamInfo<Case>& i) {
      std::string n = i.param.name;
      for (char& ch : n)
        if (ch == '.') ch = '_';
      return n;
    });

}  // namespace

// The file commands in a real editing window: loading with undo, saving with
// the file's encoding and line ends kept, writing under a new name, the
// prompt-line questions, auto-save, the per-folder umask and reopening a
// closed tab.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../question_answers.h"
#include "../keys/editor_fixture.h"
#include "file_bytes.h"
#include "app/kov_edit.h"
#include "app/startup.h"
#include "app/state_file.h"
#include "core/kov_widget.h"
#include "dialogs/query.h"
#include "modes/global_option_vars.h"

namespace {

TempHomeAndDisplay* const env = static_cast<TempHomeAndDisplay*>(
    ::testing::AddGlobalTestEnvironment(new TempHomeAndDisplay));
const std::string& home() { return env->dir_; }  // the private HOME

std::string text_of(KovWidget* w) {
  return std::string(reinterpret_cast<const char*>(w->text_start), w->length());
}

void put(KovWidget* w, const std::string& s) {
  w->insert_string(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()),
                   nullptr);
}

// A string argument as a key binding would give it (the command may edit it).
struct Arg {
  explicit Arg(const std::string& s) : text(s) {}
  void* get() { return &text[0]; }
  std::string text;
};

class FileCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    dir = home() + "/case" + std::to_string(++n);
    mkdir(dir.c_str(), 0755);
    KovWidget::multiple_edit = false;
    KovEdit::dir_umask = nullptr;
    win = new KovEdit(60, 20, -1, -1, -1, nullptr);
    Fl::wait(0.01);
  }
  void TearDown() override {
    while (KovEdit::the_windows) KovEdit::the_windows->close(2, false);
    Fl::wait(0.01);
  }
  KovWidget* view() { return win->view; }
  std::string path(const char* name) { return dir + "/" + name; }
  // Writes a file and loads it with load-file; its path.
  std::string load_new(const char* name, const std::string& bytes) {
    std::string f = path(name);
    spit(f, bytes);
    Arg a(f);
    EXPECT_TRUE(view()->load_file(1, a.get())) << view()->last_message;
    return f;
  }
  std::string tilde_path(const char* name) { return "~" + dir.substr(home().size()) + "/" + name; }

  // Runs cmd while its questions get the answers (see QuestionAnswers).
  bool with_answers(std::vector<std::string> answers, const std::function<bool()>& cmd) {
    return qa.answering(std::move(answers), cmd);
  }

  std::string dir;
  KovEdit* win = nullptr;
  QuestionAnswers qa;
  std::vector<std::string>& asked_ = qa.asked;
};

TEST_F(FileCommands, LoadThenUndoRestoresTheTextAndTheName) {
  spit(path("a.txt"), "first file\n");
  spit(path("b.txt"), "second\nfile\n");
  Arg a(path("a.txt")), b(path("b.txt"));
  ASSERT_TRUE(view()->load_file(1, a.get()));
  EXPECT_EQ(text_of(view()), "first file\n");
  EXPECT_EQ(view()->last_message, "ASCII text");
  EXPECT_EQ(std::string(win->window->label()), tilde_path("a.txt"));
  put(view(), "edit ");

  ASSERT_TRUE(view()->load_file(1, b.get()));
  EXPECT_EQ(text_of(view()), "second\nfile\n");
  EXPECT_STREQ(view()->file_name, path("b.txt").c_str());
  EXPECT_FALSE(view()->modified);
  EXPECT_EQ(std::string(view()->cur_dir), tilde_path(""));

  bool file_changed = false;
  ASSERT_TRUE(view()->undo_block(file_changed));
  EXPECT_TRUE(file_changed);
  EXPECT_EQ(text_of(view()), "edit first file\n");
  EXPECT_STREQ(view()->file_name, path("a.txt").c_str());
  EXPECT_TRUE(view()->modified);
}

TEST_F(FileCommands, MissingAndUnreadableFiles) {
  put(view(), "keep me");
  Arg missing(path("none.txt"));
  EXPECT_FALSE(view()->load_file(1, missing.get()));
  EXPECT_EQ(view()->last_message, "File not found: none.txt");
  EXPECT_EQ(text_of(view()), "keep me");

  // A folder cannot be read as a file, even where a new name would start
  // an empty buffer: the buffer stays as it was.
  mkdir(path("sub").c_str(), 0755);
  Arg folder(path("sub"));
  EXPECT_FALSE(view()->load_file(0, folder.get()));
  EXPECT_EQ(text_of(view()), "keep me");
  EXPECT_EQ(view()->file_name, nullptr);

  // A name that exists in no way other than as a missing file is refused
  // with its reason, even with numarg 0.
  spit(path("plain"), "x");
  Arg under_file(path("plain") + "/x");
  EXPECT_FALSE(view()->load_file(0, under_file.get()));
  EXPECT_EQ(view()->last_message, "Cannot open x: Not a directory");
  EXPECT_EQ(view()->file_name, nullptr);

  // numarg 0 starts an empty buffer of a new name, and undo takes it back.
  Arg fresh(path("new.txt"));
  ASSERT_TRUE(view()->load_file(0, fresh.get()));
  EXPECT_EQ(text_of(view()), "");
  EXPECT_STREQ(view()->file_name, path("new.txt").c_str());
  bool changed;
  view()->undo_block(changed);
  EXPECT_EQ(text_of(view()), "keep me");
  EXPECT_EQ(view()->file_name, nullptr);
}

// A FIFO would wait for a writer with every window frozen, a device may act
// on being opened: both are refused before anything opens them, by every
// command that reads a file.
TEST_F(FileCommands, NonRegularFilesAreRefusedWithoutOpeningThem) {
  std::string fifo = path("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  put(view(), "keep me");
  struct Case { const char* what; std::string name; std::function<bool(void*)> cmd; };
  const Case cases[] = {
      {"load-file", fifo, [this](void* a) { return view()->load_file(0, a); }},
      {"load-file, existing only", fifo, [this](void* a) { return view()->load_file(1, a); }},
      {"read-file", fifo, [this](void* a) { return view()->read_file(0, a); }},
      {"insert-file", fifo, [this](void* a) { return view()->insert_file(0, a); }},
      {"a device", "/dev/null", [this](void* a) { return view()->load_file(0, a); }},
  };
  for (const Case& c : cases) {
    Arg a(c.name);
    // The fixture's process would hang here, were the FIFO opened.
    EXPECT_FALSE(c.cmd(a.get())) << c.what;
    EXPECT_EQ(view()->last_message, "Not a regular file: " + c.name.substr(c.name.rfind('/') + 1))
        << c.what;
    EXPECT_EQ(win->tab_count(), 1) << c.what;
    EXPECT_EQ(text_of(view()), "keep me") << c.what;
    view()->last_message.clear();
  }
}

// A save cut short leaves ".NAME.orvn-XXXXXX"; the next save of NAME takes
// its own leftovers away, and nobody else's files.
TEST_F(FileCommands, ASaveRemovesLeftoversOfCutShortSaves) {
  std::string f = load_new("kept.txt", "one\n");
  spit(path(".kept.txt.orvn-AbC123"), "half");
  spit(path(".kept.txt.orvn-toolong1"), "other");
  spit(path(".other.txt.orvn-AbC123"), "other file's");
  put(view(), "two\n");
  view()->save_same_file(1, nullptr);
  EXPECT_EQ(slurp(f), "two\none\n");
  EXPECT_FALSE(exists(path(".kept.txt.orvn-AbC123")));
  EXPECT_TRUE(exists(path(".kept.txt.orvn-toolong1")));
  EXPECT_TRUE(exists(path(".other.txt.orvn-AbC123")));
}

TEST_F(FileCommands, CycleGzipEncryptMarksTheBufferModified) {
  std::string f = load_new("plain.txt", "text\n");
  ASSERT_FALSE(view()->modified);
  EXPECT_TRUE(view()->cycle_gzip_encrypt(1, nullptr));
  EXPECT_EQ(view()->last_message, "Compressed");
  EXPECT_TRUE(view()->modified) << "the file on disk is not compressed yet";
  EXPECT_STREQ(win->current_tab->label_btn->label(), "*plain.txt");
  view()->save_same_file(1, nullptr);
  EXPECT_FALSE(view()->modified);
  EXPECT_EQ(slurp(f).compare(0, 2, "\x1f\x8b"), 0) << "saved compressed";
}

// An enciphered file read without its key (the question cancelled), or
// deciphered with a wrong key into what is no text, is read-only: ^X^S
// leaves the file as it is, without a question.
TEST_F(FileCommands, AnEncipheredFileReadWithoutItsKeyIsNeverWrittenOver) {
  struct Case {
    const char* what;
    std::vector<std::string> load_answers;  // the file name, then the key or a cancel
  };
  std::string f = path("secret.txt");
  const Case cases[] = {{"key question cancelled", {f, ""}}, {"a wrong key", {f, "wr0ng"}}};
  install_key_question();  // in the prompt line, as the editor asks it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Enciphered with k3y, a text that the key wr0ng turns into bytes of no
    // character set: the wrong key's garbage is made here by enciphering it
    // with wr0ng, so that wr0ng gives it back exactly.
    spit(f, "");
    Arg a(f);
    ASSERT_TRUE(view()->load_file(1, a.get()));
    put(view(), "deciphered wrongly \xF7\xB2 \xA9\xFE\n");
    view()->file_flags = KovBuffer::FILE_ISO | KovBuffer::FILE_CIPHER;
    KovBuffer::crypt_key[0] = 0;
    with_answers({"wr0ng"}, [&] { return view()->save_same_file(1, nullptr); });
    std::string before = slurp(f);
    ASSERT_EQ(before.compare(0, 2, "\xA4\x7F"), 0) << "not enciphered";
    KovBuffer::crypt_key[0] = 0;
    view()->clear_buffer();
    view()->modify_buffer(false);

    std::vector<std::string> answers = c.load_answers;
    if (answers[1].empty()) answers.pop_back();  // a question beyond the answers is cancelled
    with_answers(answers, [&] { return view()->load_file(1, nullptr); });
    EXPECT_TRUE(view()->read_only);
    asked_.clear();
    with_answers({}, [&] { return view()->save_same_file(1, nullptr); });
    EXPECT_TRUE(asked_.empty()) << "asked " << asked_[0];
    EXPECT_EQ(view()->last_message, "Read only buffer");
    EXPECT_EQ(slurp(f), before);
    view()->toggle_read_only(1, nullptr);
  }
}

TEST_F(FileCommands, ANameTooLongForAPathIsRefusedNotCut) {
  put(view(), "text\n");
  std::string name = dir + "/" + std::string(300, 'w');
  Arg p(name);
  EXPECT_FALSE(view()->write_file(1, p.get()));
  EXPECT_EQ(view()->last_message, "File name too long");
  EXPECT_EQ(view()->file_name, nullptr);
  EXPECT_TRUE(view()->modified);
}

TEST_F(FileCommands, LoadAsksTheNameInThePromptLine) {
  spit(path("asked.txt"), "asked\n");
  bool ok = with_answers({path("asked.txt")}, [&] { return view()->load_file(1, nullptr); });
  EXPECT_TRUE(ok);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0], "Open File:");
  EXPECT_EQ(text_of(view()), "asked\n");
  EXPECT_TRUE(KovWidget::do_save_state);
  // A cancelled question loads nothing.
  EXPECT_FALSE(with_answers({}, [&] { return view()->load_file(1, nullptr); }));
  EXPECT_EQ(text_of(view()), "asked\n");
}

// The toolkit's chooser window titled `title`, answered with a name (or
// closed when the name is empty) from inside its modal loop.
struct ChooserAnswer {
  const char* title;
  std::string name;
  bool seen = false;
};

static void walk(Fl_Group* g, Fl_Input*& input, Fl_Return_Button*& ok) {
  for (int i = 0; i < g->children(); i++) {
    Fl_Widget* w = g->child(i);
    if (!input) input = dynamic_cast<Fl_Input*>(w);
    if (!ok) ok = dynamic_cast<Fl_Return_Button*>(w);
    if (Fl_Group* sub = w->as_group()) walk(sub, input, ok);
  }
}

static void answer_chooser(void* data) {
  auto* a = static_cast<ChooserAnswer*>(data);
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (!w->label() || strcmp(w->label(), a->title) != 0 || !w->shown()) continue;
    a->seen = true;
    Fl_Input* input = nullptr;
    Fl_Return_Button* ok = nullptr;
    walk(w, input, ok);
    if (a->name.empty() || !input || !ok) {
      w->hide();
    } else {
      input->value(a->name.c_str());
      ok->do_callback();
    }
    return;
  }
  Fl::repeat_timeout(0.02, answer_chooser, data);
}

TEST_F(FileCommands, TheNativeChooserAsksWhenChosen) {
  spit(path("native.txt"), "native\n");
  bool was = KovWidget::use_native_fsel;
  KovWidget::use_native_fsel = true;
  Fl::option(Fl::OPTION_FNFC_USES_GTK, false);   // the toolkit's own chooser, which a test can drive
  ChooserAnswer a{"Open File", path("native.txt")};
  Fl::add_timeout(0.05, answer_chooser, &a);
  bool ok = with_answers({}, [&] { return view()->load_file(1, nullptr); });
  Fl::remove_timeout(answer_chooser, &a);
  EXPECT_TRUE(a.seen);
  EXPECT_TRUE(asked_.empty()) << "the prompt line asked too";
  EXPECT_TRUE(ok) << view()->last_message;
  EXPECT_EQ(text_of(view()), "native\n");
  // Closed without a name: nothing is loaded, and the prompt line stays shut.
  ChooserAnswer none{"Open File", ""};
  Fl::add_timeout(0.05, answer_chooser, &none);
  EXPECT_FALSE(with_answers({}, [&] { return view()->load_file(1, nullptr); }));
  Fl::remove_timeout(answer_chooser, &none);
  EXPECT_TRUE(none.seen);
  EXPECT_TRUE(asked_.empty());
  KovWidget::use_native_fsel = was;
}

TEST_F(FileCommands, EscFourCtrlXCtrlFLoadsVerbatimThroughTheKeys) {
  spit(path("bin.dat"), std::string("\x01\x02\xff\n", 4));
  with_answers({path("bin.dat")}, [&] {
    for (int key : {27, int('4'), 24, 6}) view()->key_to_command(key);
    return true;
  });
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0], "Open File:");
  EXPECT_EQ(text_of(view()), std::string("\x01\x02\xff\n", 4));
  EXPECT_EQ(view()->file_flags, KovBuffer::FILE_RAW);
  EXPECT_EQ(view()->mode, KovWidget::fundamental_mode);
}

TEST_F(FileCommands, VerbatimLoadKeepsTheBytes) {
  spit(path("crlf.txt"), "a\r\nb\r\n");
  Arg a(path("crlf.txt"));
  ASSERT_TRUE(view()->load_file(4, a.get()));
  EXPECT_EQ(text_of(view()), "a\r\nb\r\n");
  EXPECT_EQ(view()->file_flags, KovBuffer::FILE_RAW);
  EXPECT_TRUE(view()->code_display);
  EXPECT_EQ(view()->last_message, "Binary Data");
  ASSERT_TRUE(view()->load_file(1, a.get()));
  EXPECT_EQ(text_of(view()), "a\nb\n");
  EXPECT_EQ(view()->last_message, "ASCII text with CR+LF line terminators");
}

TEST_F(FileCommands, SaveKeepsEncodingLineEndsAndMode) {
  std::string f = path("utf.txt");
  spit(f, "caf\xc3\xa9\r\nend\r\n");
  chmod(f.c_str(), 0640);
  Arg a(f);
  ASSERT_TRUE(view()->load_file(1, a.get()));
  EXPECT_EQ(view()->last_message, "UTF8 Unicode text with CR+LF line terminators");
  view()->set_point(view()->text_end);
  put(view(), "\xe9t\xe9\n");
  ASSERT_TRUE(view()->modified);
  EXPECT_FALSE(view()->save_same_file(1, nullptr));  // the command's result is always false
  EXPECT_EQ(slurp(f), "caf\xc3\xa9\r\nend\r\n\xc3\xa9t\xc3\xa9\r\n");
  EXPECT_FALSE(view()->modified);
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(view()->file_time, static_cast<int64_t>(st.st_mtime));

  // Undo brings the former contents back on disk.
  bool changed;
  view()->undo_block(changed);
  EXPECT_EQ(slurp(f), "caf\xc3\xa9\r\nend\r\n");
}

// Undo of a save brings the old file back and the buffer is modified again;
// redo writes the text once more, and the buffer is as saved: unmodified.
TEST_F(FileCommands, RedoOfASaveLeavesTheBufferUnmodified) {
  std::string f = load_new("redo.txt", "old\n");
  view()->open_undo_group();
  view()->set_point(view()->text_end);
  put(view(), "new\n");
  view()->open_undo_group();
  view()->save_same_file(1, nullptr);
  ASSERT_EQ(slurp(f), "old\nnew\n");
  ASSERT_FALSE(view()->modified);
  ASSERT_TRUE(view()->undo(1, nullptr));
  EXPECT_EQ(slurp(f), "old\n");
  EXPECT_TRUE(view()->modified) << "the text differs from the file again";
  ASSERT_TRUE(view()->redo(1, nullptr));
  EXPECT_EQ(slurp(f), "old\nnew\n");
  EXPECT_FALSE(view()->modified) << "the text is the file's";
  EXPECT_EQ(text_of(view()), "old\nnew\n");
  // Undone twice, the typing goes too: the text is the file's as loaded.
  ASSERT_TRUE(view()->undo(1, nullptr));
  ASSERT_TRUE(view()->undo(1, nullptr));
  EXPECT_EQ(text_of(view()), "old\n");
  EXPECT_EQ(slurp(f), "old\n");
  EXPECT_FALSE(view()->modified);
}

TEST_F(FileCommands, SaveAsksWhenAnotherProgramChangedTheFile) {
  std::string f = load_new("shared.txt", "mine\n");
  put(view(), "x");
  spit(f, "theirs\n");
  struct utimbuf tb = {1000000, 1000000};
  utime(f.c_str(), &tb);

  with_answers({"n"}, [&] { return view()->save_same_file(1, nullptr); });
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0], "Modified by another app, overwrite? [Y/n]");
  EXPECT_EQ(view()->last_message, "File not overwritten");
  EXPECT_EQ(slurp(f), "theirs\n");
  EXPECT_TRUE(view()->modified);

  with_answers({"Yes"}, [&] { return view()->save_same_file(1, nullptr); });
  EXPECT_EQ(slurp(f), "xmine\n");
  EXPECT_FALSE(view()->modified);
}

// Another file put at the name, with the very time of the one loaded: a
// symbolic link to another file, a file renamed over it, the same file
// grown. Each is another file than the one loaded, and the save asks
// before writing over it.
TEST_F(FileCommands, SaveAsksWhenAnotherFileWithTheSameTimeTookTheName) {
  struct Case {
    const char* what;
    std::function<void(const std::string& f, const std::string& other)> change;
  };
  const Case cases[] = {
      {"a symbolic link to another file",
       [](const std::string& f, const std::string& other) {
         ASSERT_EQ(unlink(f.c_str()), 0);
         ASSERT_EQ(symlink(other.c_str(), f.c_str()), 0);
       }},
      {"another file renamed over it",
       [](const std::string& f, const std::string& other) {
         ASSERT_EQ(rename(other.c_str(), f.c_str()), 0);
       }},
      {"the same file, longer",
       [](const std::string& f, const std::string&) { spit(f, "mine, and more of theirs\n"); }},
  };
  const struct timespec same[2] = {{1000000, 500}, {1000000, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string f = path("same-time.txt"), other = path("other.txt");
    unlink(f.c_str());
    spit(f, "mine\n");
    spit(other, "theirs\n");
    ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), same, 0), 0);
    Arg a(f);
    ASSERT_TRUE(view()->load_file(1, a.get()));
    put(view(), "x");
    c.change(f, other);
    ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), same, 0), 0);
    std::string before = slurp(f);
    asked_.clear();
    with_answers({"n"}, [&] { return view()->save_same_file(1, nullptr); });
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0], "Modified by another app, overwrite? [Y/n]");
    EXPECT_EQ(slurp(f), before);
    EXPECT_TRUE(view()->modified);
    view()->modify_buffer(false);
  }
}

// Another program's write within the second of the load (a formatter run
// on save, say) is a change too: the times differ only in nanoseconds. Our
// own save in the same second is not.
TEST_F(FileCommands, SaveAsksWhenAnotherProgramChangedTheFileWithinTheSameSecond) {
  std::string f = path("fmt.txt");
  spit(f, "mine\n");
  struct timespec loaded[2] = {{1000000, 100}, {1000000, 100}};
  ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), loaded, 0), 0);
  Arg a(f);
  ASSERT_TRUE(view()->load_file(1, a.get()));
  put(view(), "x");
  spit(f, "theirs\n");
  struct timespec theirs[2] = {{1000000, 900}, {1000000, 900}};
  ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), theirs, 0), 0);

  with_answers({"n"}, [&] { return view()->save_same_file(1, nullptr); });
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0], "Modified by another app, overwrite? [Y/n]");
  EXPECT_EQ(slurp(f), "theirs\n");

  with_answers({"Yes"}, [&] { return view()->save_same_file(1, nullptr); });
  EXPECT_EQ(slurp(f), "xmine\n");
  asked_.clear();
  put(view(), "y");
  with_answers({}, [&] { return view()->save_same_file(1, nullptr); });
  EXPECT_TRUE(asked_.empty()) << "asked after our own save: " << asked_[0];
  EXPECT_EQ(slurp(f), "xymine\n");
}

TEST_F(FileCommands, WriteFileToANewNameThenUndoRemovesIt) {
  std::string a = path("orig.txt"), b = path("copy.txt");
  spit(a, "text\n");
  Arg arg_a(a);
  ASSERT_TRUE(view()->load_file(1, arg_a.get()));
  put(view(), "more ");
  Arg arg_b(b);
  EXPECT_FALSE(view()->write_file(1, arg_b.get()));
  EXPECT_EQ(slurp(b), "more text\n");
  EXPECT_EQ(slurp(a), "text\n");
  EXPECT_STREQ(view()->file_name, b.c_str());
  EXPECT_EQ(std::string(win->window->label()), tilde_path("copy.txt"));
  EXPECT_FALSE(view()->modified);

  bool changed;
  view()->undo_block(changed);
  EXPECT_FALSE(exists(b));
  EXPECT_STREQ(view()->file_name, a.c_str());
  EXPECT_TRUE(view()->modified);
  EXPECT_EQ(text_of(view()), "more text\n");
}

TEST_F(FileCommands, WriteFileConfirmsAnExistingFile) {
  std::string f = path("there.txt");
  spit(f, "old\n");
  put(view(), "new\n");
  with_answers({f, "n"}, [&] { return view()->write_file(1, nullptr); });
  ASSERT_EQ(asked_.size(), 2u);
  EXPECT_EQ(asked_[0], "Write File:");
  EXPECT_EQ(asked_[1], "File exists, overwrite? [Y/n]");
  EXPECT_EQ(slurp(f), "old\n");
  EXPECT_EQ(view()->file_name, nullptr);

  with_answers({f, "y"}, [&] { return view()->write_file(1, nullptr); });
  EXPECT_EQ(slurp(f), "new\n");
  EXPECT_STREQ(view()->file_name, f.c_str());
  // An unnamed buffer's save-same-file asks a name as write-file does.
  win->add_tab(win->plus_btn, nullptr);
  put(view(), "unnamed\n");
  with_answers({path("named.txt")}, [&] { return view()->save_same_file(1, nullptr); });
  EXPECT_EQ(slurp(path("named.txt")), "unnamed\n");
}

// The folder of an open file is deleted: saving it says the folder is gone,
// keeps the buffer modified, and works again once the folder is back.
TEST_F(FileCommands, SavingIntoADeletedFolderSaysSo) {
  std::string sub = path("gone");
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  std::string f = load_new("gone/notes.txt", "notes\n");
  put(view(), "more ");
  ASSERT_EQ(unlink(f.c_str()), 0);
  ASSERT_EQ(rmdir(sub.c_str()), 0);
  // Asked first whether to write over what changed on disk (it is gone).
  with_answers({"y"}, [&] { return view()->save_same_file(1, nullptr); });
  EXPECT_EQ(view()->last_message, "No folder " + sub + ": the file is not saved");
  EXPECT_TRUE(view()->modified);
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  with_answers({"y"}, [&] { return view()->save_same_file(1, nullptr); });
  EXPECT_FALSE(view()->modified);
  EXPECT_EQ(slurp(f), "more notes\n");
}

TEST_F(FileCommands, AFailingSaveLeavesTheBufferModifiedAndSaysSo) {
  std::string f = load_new("ok.txt", "ok\n");
  put(view(), "changed ");
  int64_t log_end = view()->undo_end;

  // A folder that does not exist: named first, not taken for a refusal.
  Arg nowhere(dir + "/no/such/folder/f.txt");
  view()->write_file(1, nowhere.get());
  EXPECT_EQ(view()->last_message, "No folder " + dir + "/no/such/folder: the file is not saved");
  EXPECT_TRUE(view()->modified);
  EXPECT_STREQ(view()->file_name, f.c_str());
  EXPECT_EQ(view()->undo_end, log_end);

  // A target that passes the check but cannot be written (a folder): the
  // write fails, the name and the undo log are as before.
  mkdir(path("adir").c_str(), 0755);
  Arg folder(path("adir"));
  view()->write_file(1, folder.get());
  EXPECT_EQ(view()->last_message.rfind("Cannot save adir", 0), 0u) << view()->last_message;
  EXPECT_TRUE(view()->modified);
  EXPECT_STREQ(view()->file_name, f.c_str());
  EXPECT_EQ(view()->undo_end, log_end);
  EXPECT_EQ(slurp(f), "ok\n");
}

TEST_F(FileCommands, AutoSaveWritesBesideTheFile) {
  put(view(), "draft");
  EXPECT_FALSE(view()->auto_save_file());
  EXPECT_EQ(view()->last_message, "Cannot auto-save the buffer: no filename provided");

  std::string f = load_new("doc.txt", "doc\n");
  put(view(), "new ");
  EXPECT_TRUE(view()->auto_save_file());
  EXPECT_EQ(slurp(f + "#"), "new doc\n");
  EXPECT_EQ(slurp(f), "doc\n");
  EXPECT_EQ(view()->last_message, "auto saved in '" + f + "#'");
  EXPECT_TRUE(view()->modified);  // the file itself is still unsaved
}

TEST_F(FileCommands, AutoSaveFailuresAreShown) {
  std::string f = load_new("busy.txt", "b\n");
  mkdir((f + "#").c_str(), 0755);  // the auto-save name is taken by a folder
  EXPECT_TRUE(view()->auto_save_file());
  EXPECT_EQ(view()->last_message.rfind("Cannot save busy.txt#", 0), 0u) << view()->last_message;

  // A name that "#" would push past the limit is not cut into another name.
  std::string long_name = dir + "/" + std::string(600, 'n');
  view()->set_file_name(long_name.c_str());
  EXPECT_TRUE(view()->auto_save_file());
  EXPECT_EQ(view()->last_message, "Cannot auto-save the buffer: its file name is too long");
}

TEST_F(FileCommands, TheDispatcherAutoSavesAfterCheckpointChanges) {
  std::string f = load_new("typed.txt", "\n");
  KovWidget::checkpoint_interval = 3;
  view()->autosave_base = view()->edit_count;  // the load's own changes are not counted here
  view()->key_to_command('a');
  view()->key_to_command('b');
  EXPECT_FALSE(exists(f + "#"));
  view()->key_to_command('c');
  KovWidget::checkpoint_interval = 0;
  EXPECT_EQ(slurp(f + "#"), "abc\n");
}

struct TildeCase {
  const char* below_home;  // appended to the home folder
  const char* expected;    // with the home folder as "~"
};

void PrintTo(const TildeCase& c, std::ostream* os) { *os << '"' << c.below_home << '"'; }

class Tilde : public ::testing::TestWithParam<TildeCase> {};

TEST_P(Tilde, WritesTheHomeFolderAsTilde) {
  std::string p = home() + GetParam().below_home;
  std::vector<char> buf(p.begin(), p.end());
  buf.push_back('\0');
  KovWidget::tilde(buf.data());
  std::string expected = GetParam().expected;
  if (expected[0] != '~') expected = home() + expected;
  EXPECT_EQ(std::string(buf.data()), expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, Tilde,
                         ::testing::Values(TildeCase{"/a/b", "~/a/b"}, TildeCase{"", "~"},
                                           TildeCase{"/", "~/"},
                                           TildeCase{"x/y", "x/y"}));  // a sibling, not inside

TEST_F(FileCommands, DirUmaskAppliesToFilesCreatedInItsFolder) {
  mkdir((home() + "/private").c_str(), 0755);
  static char option[] = "/nowhere(022):~/private(077)";
  KovEdit::dir_umask = option;
  EXPECT_EQ(KovWidget::decode_umask((home() + "/private/x").c_str()), 077);
  EXPECT_EQ(KovWidget::decode_umask((dir + "/x").c_str()), -1);
  put(view(), "secret\n");
  Arg p(home() + "/private/s.txt");
  view()->write_file(1, p.get());
  struct stat st;
  ASSERT_EQ(stat((home() + "/private/s.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  KovEdit::dir_umask = nullptr;
}

struct UmaskCase {
  const char* option;
  int expected;
};

void PrintTo(const UmaskCase& c, std::ostream* os) { *os << '"' << c.option << '"'; }

class DecodeUmask : public ::testing::TestWithParam<UmaskCase> {};

TEST_P(DecodeUmask, ParsesTheEntryOfTheFolder) {
  mkdir((home() + "/um").c_str(), 0755);
  std::string opt = GetParam().option;
  KovEdit::dir_umask = &opt[0];
  EXPECT_EQ(KovWidget::decode_umask((home() + "/um/file").c_str()), GetParam().expected) << opt;
  KovEdit::dir_umask = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Entries, DecodeUmask,
                         ::testing::Values(UmaskCase{"~/um(027)", 027},
                                           UmaskCase{"~/other(077):~/um(002)", 002},
                                           UmaskCase{"~/um(0)", 0},
                                           UmaskCase{"~/um/(077)", -1},     // text must be equal
                                           UmaskCase{"~/um(077", -1},       // no ')'
                                           UmaskCase{"~/um(9)", -1},        // not octal
                                           UmaskCase{"~/um()", -1},
                                           UmaskCase{"~/um", -1},
                                           UmaskCase{"", -1}));

TEST_F(FileCommands, ReadFileUsesAnEmptyUnnamedTabElseANewOne) {
  spit(path("one.txt"), "1\n");
  spit(path("two.txt"), "2\n");
  Arg one(path("one.txt")), two(path("two.txt")), none(path("none.txt"));
  ASSERT_TRUE(view()->read_file(1, one.get()));
  EXPECT_EQ(win->tab_count(), 1);
  EXPECT_EQ(text_of(view()), "1\n");
  ASSERT_TRUE(view()->read_file(1, two.get()));
  EXPECT_EQ(win->tab_count(), 2);
  EXPECT_EQ(text_of(view()), "2\n");
  // A file that cannot be read adds no tab and says nothing.
  view()->last_message.clear();
  EXPECT_FALSE(view()->read_file(1, none.get()));
  EXPECT_EQ(win->tab_count(), 2);
  EXPECT_EQ(view()->last_message, "");
  // A file shown by a tab of this window: that tab comes to the front.
  KovWidget* second = view();
  EXPECT_FALSE(second->read_file(1, one.get()));
  EXPECT_EQ(win->tab_count(), 2);
  EXPECT_EQ(text_of(view()), "1\n");
}

TEST_F(FileCommands, MultipleEditOpensAgainReadOnly) {
  std::string f = path("twice.txt");
  spit(f, "t\n");
  Arg a(f), b(f);
  ASSERT_TRUE(view()->read_file(1, a.get()));
  KovWidget::multiple_edit = true;
  ASSERT_TRUE(view()->read_file(1, b.get()));
  EXPECT_EQ(win->tab_count(), 2);
  EXPECT_TRUE(view()->read_only);
  EXPECT_EQ(view()->last_message, "File 'twice.txt' already being edited");
  KovWidget::multiple_edit = false;
}

TEST_F(FileCommands, AFileOpenInAnotherWindowIsShownThere) {
  std::string f = path("elsewhere.txt");
  spit(f, "e\n");
  Arg a(f), b(f);
  ASSERT_TRUE(view()->load_file(1, a.get()));
  KovEdit* other = new KovEdit(40, 10, -1, -1, -1, nullptr);
  EXPECT_FALSE(other->view->load_file(1, b.get()));
  EXPECT_EQ(win->view->last_message, "File already being edited here!");
  EXPECT_EQ(other->view->file_name, nullptr);
  // Opened in a tab of its own (numarg 0, as at start-up): that tab goes again.
  win->view->last_message.clear();
  EXPECT_FALSE(KovWidget::load_and_go(other->view, f.c_str(), 0, 0, true));
  EXPECT_EQ(other->tab_count(), 1);
  EXPECT_EQ(win->view->last_message, "File already being edited here!");
  EXPECT_FALSE(KovWidget::_goodbye_);
  // A window whose only tab goes, goes with it.
  KovEdit* third = new KovEdit(40, 10, -1, -1, -1, nullptr);
  EXPECT_FALSE(KovWidget::load_and_go(third->view, f.c_str(), 0, 0, false));
  for (KovEdit* e = KovEdit::the_windows; e; e = e->next) EXPECT_NE(e, third);
  Fl::wait(0.01);
}

TEST_F(FileCommands, InsertFileAtThePoint) {
  spit(path("part.txt"), "middle ");
  put(view(), "start end");
  view()->set_point(view()->text_start + 6);
  Arg p(path("part.txt"));
  ASSERT_TRUE(view()->insert_file(1, p.get()));
  EXPECT_EQ(text_of(view()), "start middle end");
  view()->read_only = 1;
  EXPECT_FALSE(view()->insert_file(1, p.get()));
}

TEST_F(FileCommands, LoadSameFileReloads) {
  std::string f = load_new("again.txt", "v1\n");
  put(view(), "edit");
  spit(f, "v2\n");
  ASSERT_TRUE(view()->load_same_file(1, nullptr));
  EXPECT_EQ(text_of(view()), "v2\n");
  EXPECT_FALSE(view()->modified);
  bool changed;
  view()->undo_block(changed);
  EXPECT_EQ(text_of(view()), "editv1\n");
}

TEST_F(FileCommands, LoadAndGoPutsThePointAndOpensTabs) {
  spit(path("g1.txt"), "line1\nline2\nline3\n");
  spit(path("g2.txt"), "other\n");
  ASSERT_TRUE(KovWidget::load_and_go(view(), path("g1.txt").c_str(), 6, 1, false));
  EXPECT_EQ(view()->point - view()->text_start, 6);
  EXPECT_EQ(view()->top_line, 1);
  // Loaded with undo off: nothing to undo.
  bool changed;
  EXPECT_FALSE(view()->undo_block(changed));
  EXPECT_EQ(view()->undo_off, 0);
  ASSERT_TRUE(KovWidget::load_and_go(view(), path("g2.txt").c_str(), 999, 0, true));
  EXPECT_EQ(win->tab_count(), 2);
  EXPECT_EQ(view()->point, view()->text_end);
  EXPECT_FALSE(KovWidget::load_and_go(view(), path("g1.txt").c_str(), 0, 0, true));
  EXPECT_EQ(win->tab_count(), 2);  // already shown: that tab comes forward
}

TEST_F(FileCommands, FixNameTurnsABackupBackIntoItsBuffer) {
  std::string backup = path("._#notes.txt");
  spit(backup, "unsaved work\n");
  ASSERT_TRUE(KovWidget::load_and_go(view(), backup.c_str(), 0, 0, false));
  fix_name(win, backup.c_str());
  EXPECT_TRUE(exists(backup)) << "kept until the buffer is saved or closed";
  EXPECT_EQ(view()->backup_file, backup);
  EXPECT_STREQ(view()->file_name, path("notes.txt").c_str());
  EXPECT_TRUE(view()->modified);
  EXPECT_STREQ(win->current_tab->label_btn->label(), "*notes.txt");

  std::string untitled = path("._#0");
  spit(untitled, "no name\n");
  ASSERT_TRUE(KovWidget::load_and_go(view(), untitled.c_str(), 0, 0, true));
  fix_name(win, untitled.c_str());
  EXPECT_EQ(view()->file_name, nullptr);
  EXPECT_STREQ(win->current_tab->label_btn->label(), "*Untitled");
  EXPECT_STREQ(win->window->label(), "Type esc-esc for help") << "not the backup's name";

  // Kept in the private backup folder: a save offers the folder a new
  // buffer offers, not that one.
  ASSERT_EQ(mkdir(backup_dir().c_str(), 0700) == 0 || errno == EEXIST, true);
  std::string kept = backup_dir() + "/._#0";
  spit(kept, "kept privately\n");
  ASSERT_TRUE(KovWidget::load_and_go(view(), kept.c_str(), 0, 0, true));
  fix_name(win, kept.c_str());
  KovEdit* fresh = new KovEdit(60, 20, -1, -1, -1, nullptr);
  EXPECT_STREQ(view()->cur_dir, fresh->view->cur_dir);
  fresh->close(2, false);
  unlink(kept.c_str());
}

TEST_F(FileCommands, UncloseWindowBringsBackAClosedTab) {
  std::string f = path("closed.txt");
  spit(f, "closed text\n");
  Arg a(f);
  ASSERT_TRUE(view()->read_file(1, a.get()));
  view()->open_undo_group();
  put(view(), "edited ");
  win->add_tab(win->plus_btn, nullptr);
  TabBtn* first = nullptr;
  for (int i = 0; i < win->tabs->children(); i++)
    if (static_cast<TabBtn*>(win->tabs->child(i))->view->file_name) {
      first = static_cast<TabBtn*>(win->tabs->child(i));
      break;
    }
  ASSERT_NE(first, nullptr);
  win->remove_tab(first);
  Fl::wait(0.05);  // the view goes, and its log is kept for unclose
  ASSERT_EQ(win->tab_count(), 1);
  size_t kept = KovBuffer::last_filename.size();
  ASSERT_GE(kept, 1u);
  // The newest closed buffer is the last entry.
  int index = static_cast<int>(kept) - 1;
  EXPECT_FALSE(with_answers({std::to_string(index)}, [&] { return view()->unclose_window(1, nullptr); }));
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0], "Window to restore");
  EXPECT_EQ(win->tab_count(), 2);
  EXPECT_EQ(text_of(view()), "edited closed text\n");
  EXPECT_STREQ(view()->file_name, f.c_str());
  EXPECT_TRUE(view()->modified);
  EXPECT_EQ(KovBuffer::last_filename.size(), kept - 1);
  // Its undo history came back with it.
  bool changed;
  ASSERT_TRUE(view()->undo_block(changed));
  EXPECT_EQ(text_of(view()), "closed text\n");
}

}  // namespace

// The undo log: record bytes, groups, undo and redo, loads and saves, and
// what happens when the log cannot be written or read back.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "store_fixture.h"

template <typename T>
static T field(const std::string& s, size_t at) {
  T v;
  memcpy(&v, s.data() + at, sizeof v);
  return v;
}

static void command(KovBuffer& b) {
  b.undo_write_block(UNDO_COMMAND, static_cast<int>(b.point - b.text_start), nullptr, 0, nullptr);
}

TEST(UndoLog, RecordLayout) {
  KovBuffer b;
  command(b);
  ASSERT_EQ(b.undo_end, 41);  // a record without text
  ins(b, "ab\n");
  std::string s = log_bytes(b);
  ASSERT_EQ(s.size(), 41u + 41u + 2 * 3);
  EXPECT_EQ(field<uint32_t>(s, 0), UNDO_COMMAND);
  EXPECT_EQ(field<int64_t>(s, 33), 0);         // back link of the first record
  size_t r = 41;
  EXPECT_EQ(field<uint32_t>(s, r + 0), UNDO_INSERT);
  EXPECT_EQ(uint8_t(s[r + 4]), 0);             // not modified before
  EXPECT_EQ(field<int32_t>(s, r + 5), 1);      // line after the insertion
  EXPECT_EQ(field<uint32_t>(s, r + 13), 4u);   // sequence: 2, then 4
  EXPECT_EQ(field<uint32_t>(s, 13), 2u);
  EXPECT_EQ(field<uint32_t>(s, r + 17), 0u);   // offset
  EXPECT_EQ(field<int32_t>(s, r + 29), 3);
  EXPECT_EQ(s.substr(r + 33, 3), "ab\n");
  EXPECT_EQ(s.substr(r + 36, 3), std::string(3, '\0'));
  EXPECT_EQ(field<int64_t>(s, r + 39), 41);
}

TEST(UndoLog, GroupBitGivesOddSequenceNumbers) {
  KovBuffer b;
  command(b);
  b.group_bit = 1;
  command(b);
  command(b);
  b.group_bit = 0;
  command(b);
  std::string s = log_bytes(b);
  EXPECT_EQ(field<uint32_t>(s, 13), 2u);
  EXPECT_EQ(field<uint32_t>(s, 41 + 13), 5u);
  EXPECT_EQ(field<uint32_t>(s, 82 + 13), 7u);
  EXPECT_EQ(field<uint32_t>(s, 123 + 13), 8u);
}

TEST(UndoLog, UndoAndRedoWalkCommandGroups) {
  KovBuffer b;
  command(b);
  ins(b, "one ");
  command(b);
  ins(b, "two ");
  ins(b, "three");
  command(b);
  goto_offset(b, 0);
  b.delete_char(4);
  bool fc;
  ASSERT_TRUE(b.undo_block(fc));
  EXPECT_EQ(text_of(b), "one two three");
  ASSERT_TRUE(b.undo_block(fc));
  EXPECT_EQ(text_of(b), "one ");
  EXPECT_EQ(b.point - b.text_start, 4);
  ASSERT_TRUE(b.undo_block(fc));
  EXPECT_EQ(text_of(b), "");
  EXPECT_FALSE(b.modified);  // as it was before the first command
  EXPECT_FALSE(b.undo_block(fc));
  ASSERT_TRUE(b.redo_block(fc));
  EXPECT_EQ(text_of(b), "one ");
  EXPECT_TRUE(b.modified);
  ASSERT_TRUE(b.redo_block(fc));
  EXPECT_EQ(text_of(b), "one two three");
  ASSERT_TRUE(b.redo_block(fc));
  EXPECT_EQ(text_of(b), "two three");
  EXPECT_FALSE(b.redo_block(fc));
}

TEST(UndoLog, NewRecordAfterUndoDropsTheRedoHistory) {
  KovBuffer b;
  command(b);
  ins(b, "abc");
  command(b);
  ins(b, "def");
  bool fc;
  ASSERT_TRUE(b.undo_block(fc));
  command(b);
  ins(b, "X");
  EXPECT_FALSE(b.redo_block(fc));
  EXPECT_EQ(text_of(b), "abcX");
}

TEST(UndoLog, SoftBreakComesBackAsABlank) {
  KovBuffer b;
  ins(b, "ab\ncd");
  b.style_start[2] = SOFT_BREAK;
  command(b);
  goto_offset(b, 0);
  b.delete_char(5);
  bool fc;
  ASSERT_TRUE(b.undo_block(fc));
  EXPECT_EQ(text_of(b), "ab cd");
  EXPECT_EQ(b.style_start[2], 0);
}

// The records a file load writes, with a new file name set afterwards.
static void simulate_load(KovBuffer& b, const std::string& text, const char* new_name) {
  command(b);
  auto name = [&] {
    b.undo_write_block(UNDO_FILENAME, 0, reinterpret_cast<unsigned char*>(b.file_name),
                       static_cast<int>(b.file_name_len), nullptr);
  };
  name();
  b.clear_buffer();
  b.no_colouring = 1;
  ins(b, text);
  b.no_colouring = 0;
  goto_offset(b, 0);
  b.modify_buffer(false);
  name();
  b.undo_write_block(UNDO_MOVECUR, 0, nullptr, 0, nullptr);
  b.set_file_name(new_name);
}

TEST(UndoLog, UndoOfALoadRestoresTextAndNameAndReportsTheSwap) {
  KovBuffer b;
  b.set_file_name("/tmp/first.txt");
  ins(b, "old text");
  simulate_load(b, "new text", "/tmp/second.txt");
  bool fc = false;
  ASSERT_TRUE(b.undo_block(fc));
  EXPECT_TRUE(fc);
  EXPECT_EQ(text_of(b), "old text");
  EXPECT_STREQ(b.file_name, "/tmp/first.txt");
  ASSERT_TRUE(b.redo_block(fc));
  EXPECT_TRUE(fc);
  EXPECT_EQ(text_of(b), "new text");
  // Redo gives back the name of the loaded file, not the one it replaced:
  // a later save must not write the new text over the old file.
  EXPECT_STREQ(b.file_name, "/tmp/second.txt");
}

TEST(UndoLog, SavedFileRecordBringsBackOrRemovesTheFile) {
  KovBuffer b;
  std::string dir = KovBuffer::home_dir;
  std::string existing = dir + "/saved.txt", fresh = dir + "/fresh.txt";
  { std::ofstream(existing) << "before"; }
  ins(b, "after");
  command(b);
  b.undo_write_saved_file(existing.c_str());
  ASSERT_TRUE(b.write_file(existing.c_str()));
  command(b);
  b.undo_write_saved_file(fresh.c_str());
  ASSERT_TRUE(b.write_file(fresh.c_str()));
  bool fc;
  ASSERT_TRUE(b.undo_block(fc));
  EXPECT_NE(access(fresh.c_str(), F_OK), 0);
  EXPECT_EQ(b.last_message, "Deleting: fresh.txt");
  ASSERT_TRUE(b.undo_block(fc));
  std::stringstream got;
  got << std::ifstream(existing).rdbuf();
  EXPECT_EQ(got.str(), "before");
  EXPECT_EQ(b.last_message, "Retrieving: saved.txt");
  ASSERT_TRUE(b.redo_block(fc));
  std::stringstream again;
  again << std::ifstream(existing).rdbuf();
  EXPECT_EQ(again.str(), "after");
}

// Saving over a device or a pipe keeps no old contents: reading /dev/zero
// never ends and opening a pipe with no writer never returns. The call runs
// in a child so that a fault shows as a failure within the deadline.
TEST(UndoLog, SavingOverADeviceOrAPipeRecordsNothingAndReturns) {
  std::string fifo = std::string(KovBuffer::home_dir) + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << fifo << ": " << strerror(errno);
  // Gone at the end whatever the outcome: a repeated run makes it again.
  struct Remove {
    const std::string& path;
    ~Remove() { unlink(path.c_str()); }
  } remove_fifo{fifo};
  for (const std::string& path : {std::string("/dev/zero"), fifo}) {
    SCOPED_TRACE(path);
    KovBuffer b;
    ins(b, "text");
    command(b);
    int64_t before = b.undo_end;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      b.undo_write_saved_file(path.c_str());
      _exit(b.undo_end == before ? 0 : 1);
    }
    int status = -1;
    for (int i = 0; i < 200 && waitpid(child, &status, WNOHANG) == 0; i++) usleep(50000);
    if (waitpid(child, &status, WNOHANG) == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "still reading after 10 s";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a record was written";
  }
}

TEST(UndoLog, FilesArePrivate) {
  KovBuffer b;
  struct stat st;
  ASSERT_EQ(stat(KovBuffer::undo_dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string log = KovBuffer::undo_dir() + "/U-" + std::to_string(b.buf_id);
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Quitting removes the folder, and a test or a user may change HOME: the
// next log made finds it missing and makes it again, private, so that
// unclose-window can still find the log there.
TEST(UndoLog, AMissingFolderIsMadeAgainForTheNextLog) {
  std::string cmd = "rm -rf '" + KovBuffer::undo_dir() + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
  KovBuffer b;
  command(b);
  ins(b, "logged");
  fflush(b.undo_fp);
  struct stat st;
  ASSERT_EQ(stat(KovBuffer::undo_dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string log = KovBuffer::undo_dir() + "/U-" + std::to_string(b.buf_id);
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  EXPECT_GT(st.st_size, 0);
  bool fc;
  ASSERT_TRUE(b.undo_block(fc));
  EXPECT_EQ(text_of(b), "");
}

// A link planted at the folder's name is not followed: the logs would land
// in a folder others may read. Undo still works from a temporary file.
TEST(UndoLog, AFolderNameThatIsALinkIsNotUsed) {
  std::string dir = KovBuffer::undo_dir();
  std::string elsewhere = dir + "-elsewhere";
  std::string cmd = "rm -rf '" + dir + "' '" + elsewhere + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), dir.c_str()), 0);
  {
    KovBuffer b;
    command(b);
    ins(b, "logged");
    bool fc;
    ASSERT_TRUE(b.undo_block(fc));
    EXPECT_EQ(text_of(b), "");
  }
  std::string none = "rmdir '" + elsewhere + "'";  // fails when anything was written there
  EXPECT_EQ(system(none.c_str()), 0);
  unlink(dir.c_str());
}

TEST(UndoLog, ClosingKeepsTheLogAndTheName) {
  uint32_t id;
  {
    KovBuffer b;
    id = b.buf_id;
    ins(b, "unsaved");
  }
  EXPECT_EQ(KovBuffer::last_filename[id].name, "Untitled-" + std::to_string(id));
  EXPECT_TRUE(KovBuffer::last_filename[id].unnamed);
  std::string log = KovBuffer::undo_dir() + "/U-" + std::to_string(id);
  EXPECT_EQ(access(log.c_str(), F_OK), 0);
}

TEST(UndoLog, AFullDiskStopsLoggingWithOneMessage) {
  KovBuffer b;
  ins(b, "kept");
  fclose(b.undo_fp);
  b.undo_fp = fopen("/dev/full", "w+");
  ASSERT_NE(b.undo_fp, nullptr);
  b.undo_end = 0;
  command(b);
  EXPECT_TRUE(b.undo_broken);
  EXPECT_NE(b.last_message.find("undo is off"), std::string::npos);
  b.last_message.clear();
  ins(b, " more");  // the text still changes, silently
  EXPECT_EQ(text_of(b), "kept more");
  EXPECT_EQ(b.last_message, "");
  bool fc;
  EXPECT_FALSE(b.undo_block(fc));
  EXPECT_EQ(text_of(b), "kept more");
}

TEST(UndoLog, ACorruptRecordStopsUndoAndLeavesTheText) {
  struct Damage { size_t at; uint32_t value; const char* what; };
  const Damage cases[] = {
      {41 + 17, 9999, "offset past the text"},
      {41 + 29, 1000000, "length past the log"},
      {41 + 33 + 6, 7, "back link"},
  };
  for (const Damage& d : cases) {
    KovBuffer b;
    command(b);
    ins(b, "abc");
    fflush(b.undo_fp);
    int64_t keep = ftello(b.undo_fp);
    fseeko(b.undo_fp, d.at, SEEK_SET);
    fwrite(&d.value, 4, 1, b.undo_fp);
    fflush(b.undo_fp);
    fseeko(b.undo_fp, keep, SEEK_SET);
    bool fc;
    EXPECT_FALSE(b.undo_block(fc)) << d.what;
    EXPECT_EQ(text_of(b), "abc") << d.what;
    EXPECT_NE(b.last_message.find("undo stops"), std::string::npos) << d.what;
  }
}

TEST(UndoLog, HistoryListsRecordsWithText) {
  KovBuffer b;
  command(b);
  ins(b, "abc");
  goto_offset(b, 0);
  b.delete_char(1);
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  b.undo_history(out);
  fclose(out);
  EXPECT_STREQ(buf, "3: Delete 1 chars\n2: Insert 3 chars\n\n");
  free(buf);
  EXPECT_EQ(b.get_undo_block_num(true), 6u);
  EXPECT_EQ(b.get_undo_block_num(false), 0u);
}

// A log left in the folder by another process (alive, or dead without
// cleaning up) is never opened again as a new buffer's log: its records
// stay as they were, and the new buffer takes the next free number.
TEST(UndoLog, AnotherProcessLogIsNeverReused) {
  mkdir(KovBuffer::undo_dir().c_str(), 0700);
  uint32_t next = KovBuffer::kov_current_id;
  std::vector<std::string> left;
  for (uint32_t id = next; id < next + 3; id++) {
    std::string log = KovBuffer::undo_dir() + "/U-" + std::to_string(id);
    std::ofstream(log) << "records of process " << id;
    ASSERT_EQ(access(log.c_str(), F_OK), 0) << log;
    left.push_back(log);
  }
  KovBuffer b;
  command(b);
  ins(b, "mine");
  fflush(b.undo_fp);
  EXPECT_GE(b.buf_id, next + 3);
  for (uint32_t i = 0; i < left.size(); i++) {
    std::ifstream in(left[i]);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "records of process " + std::to_string(next + i)) << left[i];
    unlink(left[i].c_str());
  }
}

// A save as the save command makes it: the old file logged, the text
// written, and what the write left noted.
static void logged_save(KovBuffer& b, const std::string& path) {
  command(b);
  b.undo_write_saved_file(path.c_str());
  ASSERT_TRUE(b.write_file(path.c_str()));
  b.undo_note_saved_file(path.c_str());
}

static std::string file_text(const std::string& path) {
  std::stringstream s;
  s << std::ifstream(path, std::ios::binary).rdbuf();
  return s.str();
}

// The log keeps one copy of the overwritten file: the record is the header,
// times and path (padded to an even length) and the old bytes, once; and
// undo gives those bytes back whole, for odd and even lengths alike.
TEST(UndoLog, ASaveLogsOneCopyOfTheOldFile) {
  struct Case {
    const char* name;  // file name in the home folder
    int64_t old_size;  // -1: no file before the save
  } cases[] = {
      {"a.txt", 0}, {"a.txt", 1}, {"ab.txt", 1}, {"a.txt", 2}, {"odd.txt", 4097},
      {"big.txt", 3 << 20}, {"new.txt", -1}, {"new1.txt", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.old_size));
    std::string path = KovBuffer::home_dir + "/" + c.name;
    unlink(path.c_str());
    std::string old;
    for (int64_t i = 0; i < c.old_size; i++) old.push_back(char('a' + i * 7 % 26 + (i % 61 == 0 ? 200 : 0)));
    if (c.old_size >= 0) std::ofstream(path, std::ios::binary) << old;
    KovBuffer b;
    ins(b, "the new text");
    command(b);
    int64_t before = b.undo_end;
    b.undo_write_saved_file(path.c_str());
    int64_t path_bytes = int64_t(path.size()) + 1;
    int64_t image = 20 + path_bytes + (c.old_size > 0 ? c.old_size : 0);
    int64_t expected = 41 + image + image % 2;
    EXPECT_EQ(b.undo_end - before, expected);
    ASSERT_TRUE(b.write_file(path.c_str()));
    b.undo_note_saved_file(path.c_str());
    bool fc;
    ASSERT_TRUE(b.undo_block(fc));
    if (c.old_size < 0) {
      EXPECT_NE(access(path.c_str(), F_OK), 0);
    } else {
      EXPECT_TRUE(file_text(path) == old) << "old contents not given back";
    }
    ASSERT_TRUE(b.redo_block(fc));
    EXPECT_EQ(file_text(path), "the new text");
    // The record reads back through the common layout: undo history walks it.
    ASSERT_TRUE(b.undo_block(fc));
    ASSERT_TRUE(b.undo_block(fc));
    EXPECT_EQ(text_of(b), "");
  }
}

// Answers the questions the buffer asks, and keeps them.
struct ScriptedHost : WindowHost {
  bool answer = false;
  std::vector<std::string> asked;
  void show_message(const char*) override {}
  bool forces_fundamental(KovBuffer*) override { return false; }
  void mode_changed(KovBuffer*) override {}
  void submode_changed(KovBuffer*) override {}
  bool ask_yes_no(const char* q, bool) override {
    asked.push_back(q);
    return answer;
  }
};

// Undo and redo of a save look at the file first: when another program
// wrote or removed it since, they ask before writing over it, and on No
// stop before the save with the file as the other program left it.
TEST(UndoLog, UndoOfASaveAsksWhenTheFileChangedOnDisk) {
  enum Change { NONE, APPEND, REMOVE, SAME_SIZE };
  struct Case {
    const char* what;
    Change change;
    bool answer;
    bool asked;          // the question was asked
    bool restored;       // the file holds the text before the save again
  } cases[] = {
      {"unchanged", NONE, false, false, true},
      {"appended, no", APPEND, false, true, false},
      {"appended, yes", APPEND, true, true, true},
      {"removed, no", REMOVE, false, true, false},
      {"removed, yes", REMOVE, true, true, true},
      {"rewritten at the same size, no", SAME_SIZE, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = KovBuffer::home_dir + "/watched.txt";
    std::ofstream(path, std::ios::binary) << "first\n";
    ScriptedHost host;
    host.answer = c.answer;
    KovBuffer b;
    b.host = &host;
    ins(b, "first\nsecond\n");
    logged_save(b, path);
    std::string outside = "first\nsecond\n";
    if (c.change == APPEND) {
      std::ofstream(path, std::ios::app) << "from another program\n";
      outside += "from another program\n";
    } else if (c.change == REMOVE) {
      unlink(path.c_str());
    } else if (c.change == SAME_SIZE) {
      struct timespec pause = {0, 20000000};
      nanosleep(&pause, nullptr);  // a later time stamp, even on a coarse clock
      std::ofstream(path, std::ios::binary) << "FIRST\nSECOND\n";
      outside = "FIRST\nSECOND\n";
    }
    bool fc;
    bool undone = b.undo_block(fc);
    EXPECT_EQ(!host.asked.empty(), c.asked);
    if (!host.asked.empty()) {
      EXPECT_EQ(host.asked[0], "Modified by another app, overwrite? [y/N]");
    }
    if (c.restored) {
      EXPECT_TRUE(undone);
      EXPECT_EQ(file_text(path), "first\n");
      continue;
    }
    EXPECT_FALSE(undone);
    EXPECT_EQ(b.last_message, "File not overwritten: watched.txt changed on disk, undo stops here");
    if (c.change == REMOVE) {
      EXPECT_NE(access(path.c_str(), F_OK), 0);
    } else {
      EXPECT_EQ(file_text(path), outside);
    }
    // Asked again at the next undo, not passed over.
    host.asked.clear();
    EXPECT_FALSE(b.undo_block(fc));
    EXPECT_EQ(host.asked.size(), 1u);
    EXPECT_EQ(text_of(b), "first\nsecond\n");
  }
}

TEST(UndoLog, RedoOfASaveAsksWhenTheFileChangedOnDisk) {
  std::string path = KovBuffer::home_dir + "/redone.txt";
  std::ofstream(path, std::ios::binary) << "old\n";
  ScriptedHost host;
  KovBuffer b;
  b.host = &host;
  ins(b, "new\n");
  logged_save(b, path);
  bool fc;
  ASSERT_TRUE(b.undo_block(fc));
  ASSERT_EQ(file_text(path), "old\n");
  EXPECT_TRUE(host.asked.empty());
  // Untouched since the undo: redo writes unasked.
  ASSERT_TRUE(b.redo_block(fc));
  EXPECT_TRUE(host.asked.empty());
  EXPECT_EQ(file_text(path), "new\n");
  ASSERT_TRUE(b.undo_block(fc));
  std::ofstream(path, std::ios::app) << "outside\n";
  EXPECT_FALSE(b.redo_block(fc));
  EXPECT_EQ(host.asked.size(), 1u);
  EXPECT_EQ(file_text(path), "old\noutside\n");
  EXPECT_EQ(b.last_message, "File not overwritten: redone.txt changed on disk, redo stops here");
  host.answer = true;
  EXPECT_TRUE(b.redo_block(fc));
  EXPECT_EQ(file_text(path), "new\n");
}

static struct timespec mtime_of(const std::string& path) {
  struct stat st{};
  stat(path.c_str(), &st);
  return st.st_mtim;
}

// Two saves of one file undone and redone in a row: each step finds the file
// as the step before left it (to the nanosecond), so nothing is asked, and
// the file comes back byte for byte with the times it had.
TEST(UndoLog, TwoSavesUndoneAndRedoneInARowAskNothing) {
  std::string path = KovBuffer::home_dir + "/twice.txt";
  std::ofstream(path, std::ios::binary) << "zero\n";
  // A time with nanoseconds, as most file systems keep them.
  struct timespec t0[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t0, 0), 0);
  ScriptedHost host;
  KovBuffer b;
  b.host = &host;
  ins(b, "one\n");
  logged_save(b, path);
  struct timespec t1 = mtime_of(path);
  struct timespec pause = {0, 20000000};
  nanosleep(&pause, nullptr);
  ins(b, "two\n");
  logged_save(b, path);
  ASSERT_EQ(file_text(path), "one\ntwo\n");
  bool fc;
  ASSERT_TRUE(b.undo_block(fc));
  EXPECT_EQ(file_text(path), "one\n");
  EXPECT_EQ(mtime_of(path).tv_sec, t1.tv_sec);
  EXPECT_EQ(mtime_of(path).tv_nsec, t1.tv_nsec);
  ASSERT_TRUE(b.undo_block(fc));
  EXPECT_EQ(file_text(path), "zero\n");
  EXPECT_EQ(mtime_of(path).tv_nsec, 123456789);
  EXPECT_TRUE(host.asked.empty()) << host.asked[0];
  ASSERT_TRUE(b.redo_block(fc));
  ASSERT_TRUE(b.redo_block(fc)) << b.last_message << " " << host.asked.size();
  EXPECT_EQ(file_text(path), "one\ntwo\n");
  EXPECT_TRUE(host.asked.empty()) << host.asked[0];
  // A real change from outside is still asked about.
  ASSERT_TRUE(b.undo_block(fc));
  nanosleep(&pause, nullptr);
  std::ofstream(path, std::ios::app) << "outside\n";
  EXPECT_FALSE(b.undo_block(fc));
  EXPECT_EQ(host.asked.size(), 1u);
  EXPECT_EQ(file_text(path), "one\noutside\n");
}

// Many buffers hold few descriptors: past the limit the logs used longest
// ago are closed, and each comes back where it was when its buffer needs
// it, undo and redo walking the same groups as if it had stayed open.
TEST(UndoLog, ManyBuffersShareAFewOpenLogs) {
  size_t keep = KovBuffer::max_open_logs;
  KovBuffer::max_open_logs = 3;
  size_t before = KovBuffer::open_log_count();
  {
    std::vector<std::unique_ptr<KovBuffer>> bufs;
    for (int i = 0; i < 8; i++) {
      bufs.emplace_back(new KovBuffer);
      KovBuffer& b = *bufs.back();
      command(b);
      ins(b, "one" + std::to_string(i) + " ");
      command(b);
      ins(b, "two");
      EXPECT_LE(KovBuffer::open_log_count(), 3u);
    }
    int open_fds = 0;
    for (auto& b : bufs) open_fds += b->undo_fp != nullptr;
    EXPECT_LE(open_fds, 3);
    for (int i = 0; i < 8; i++) {
      KovBuffer& b = *bufs[i];
      bool fc;
      ASSERT_TRUE(b.undo_block(fc)) << i;
      EXPECT_EQ(text_of(b), "one" + std::to_string(i) + " ");
      ASSERT_TRUE(b.redo_block(fc)) << i;
      EXPECT_EQ(text_of(b), "one" + std::to_string(i) + " two");
      command(b);
      ins(b, "!");
    }
    for (int i = 0; i < 8; i++) {
      KovBuffer& b = *bufs[(i * 5) % 8];
      bool fc;
      ASSERT_TRUE(b.undo_block(fc));
      ASSERT_TRUE(b.undo_block(fc));
      ASSERT_TRUE(b.undo_block(fc));
      EXPECT_EQ(text_of(b), "");
      EXPECT_FALSE(b.undo_block(fc));
    }
  }
  EXPECT_EQ(KovBuffer::open_log_count(), before);
  KovBuffer::max_open_logs = keep;
}

// A signal asking the program to end in the middle of an undo or a redo:
// the group walked so far is taken back, so that the text (and what a
// backup keeps of it) is one the user had; the next undo or redo, once
// nothing asks to end, walks the whole group.
TEST(UndoLog, AGroupCutShortByASignalIsTakenBack) {
  KovBuffer b;
  command(b);
  ins(b, "base ");
  command(b);
  for (int i = 0; i < 20; i++) ins(b, std::to_string(i % 10));
  command(b);
  const std::string after = "base 01234567890123456789";
  ASSERT_EQ(text_of(b), after);
  int64_t end_pointer = b.undo_pointer();
  bool fc;
  KovBuffer::end_asked = 1;
  EXPECT_TRUE(b.undo_block(fc));
  EXPECT_EQ(KovBuffer::end_asked, 1) << "the request to end stays";
  KovBuffer::end_asked = 0;
  EXPECT_EQ(text_of(b), after);
  EXPECT_EQ(b.undo_pointer(), end_pointer);
  EXPECT_TRUE(b.modified);
  ASSERT_TRUE(b.undo_block(fc));
  EXPECT_EQ(text_of(b), "base ");
  int64_t undone_pointer = b.undo_pointer();
  KovBuffer::end_asked = 1;
  EXPECT_TRUE(b.redo_block(fc));
  KovBuffer::end_asked = 0;
  EXPECT_EQ(text_of(b), "base ");
  EXPECT_EQ(b.undo_pointer(), undone_pointer);
  ASSERT_TRUE(b.redo_block(fc));
  EXPECT_EQ(text_of(b), after);
  ASSERT_TRUE(b.undo_block(fc));
  ASSERT_TRUE(b.undo_block(fc));
  EXPECT_EQ(text_of(b), "");
}

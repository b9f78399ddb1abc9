// Saving: what the text becomes in the file, and saves that fail must leave
// the old file as it was and the buffer modified.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "../unprivileged.h"
#include "core/copy_journal.h"
#include "core/save_target.h"
#include "file_test_util.h"

namespace {

using namespace filetest;

int entries_in(const std::string& dir) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.');
    closedir(d);
  }
  return n;
}

TEST_F(FileTest, SoftBreaksAreBlanksAndFillerLinesAreDropped) {
  struct Case {
    bool crlf, utf8;
    std::string expected;
  };
  const Case cases[] = {
      {false, false, "one two\n\xE9t\xE9\n"},
      {true, false, "one two\r\n\xE9t\xE9\r\n"},
      {true, true, "one two\r\n\xC3\xA9t\xC3\xA9\r\n"},
      {false, true, "one two\n\xC3\xA9t\xC3\xA9\n"},
  };
  // Saves text with soft breaks and filler lines at the given newlines.
  auto saved = [&](const Case& c, const std::string& text, int soft, int filler) {
    KovBuffer b;
    insert(b, text);
    b.style_start[soft] = SOFT_BREAK;
    b.style_start[filler] = FILLER_LINE;
    b.dos_line_ends = c.crlf;
    b.utf8_charset = c.utf8;
    EXPECT_TRUE(b.write_file(file("out").c_str()));
    return read_bytes(file("out"));
  };
  for (const Case& c : cases) {
    EXPECT_EQ(saved(c, "one\ntwo\nfiller\n\xE9t\xE9\n", 3, 14), c.expected);
    // A filler line first, a soft break last, no final newline.
    EXPECT_EQ(saved(c, "\nab\nc\xE9", 3, 0), c.utf8 ? "ab c\xC3\xA9" : "ab c\xE9");
  }
}

// A long UTF-8 text is encoded piece by piece: soft breaks, filler lines and
// line ends come out as in a short one wherever the pieces meet.
TEST_F(FileTest, ALongUtf8TextSavesLineByLineAsAShortOneDoes) {
  std::mt19937 rng(5);
  const char letters[] = {'a', 'b', ' ', '\xE9', '\xFC', '\xD6'};
  std::string text;
  std::vector<unsigned char> kinds;  // per line: 0 plain, SOFT_BREAK, FILLER_LINE
  while (text.size() < (size_t(1) << 20)) {
    size_t len = rng() % 7 == 0 ? 3000 + rng() % 300000 : rng() % 120;  // some longer than a piece
    for (size_t i = 0; i < len; i++) text += letters[rng() % sizeof letters];
    text += '\n';
    unsigned r = rng() % 10;
    kinds.push_back(r == 0 ? SOFT_BREAK : r == 1 ? FILLER_LINE : 0);
  }
  for (bool crlf : {false, true}) {
    KovBuffer b;
    insert(b, text);
    std::string expected, line;
    size_t k = 0;
    for (size_t i = 0; i < text.size(); i++) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c != '\n') {
        if (c < 0x80) line += char(c);
        else line += {'\xC3', static_cast<char>(c - 0x40)};
        continue;
      }
      b.style_start[i] = kinds[k];
      if (kinds[k] == SOFT_BREAK) expected += line + " ";
      else if (kinds[k] != FILLER_LINE) expected += line + (crlf ? "\r\n" : "\n");
      line.clear();
      k++;
    }
    b.dos_line_ends = crlf;
    b.utf8_charset = 1;
    ASSERT_TRUE(b.write_file(file("out").c_str()));
    EXPECT_TRUE(read_bytes(file("out")) == expected) << "crlf " << crlf;
  }
}

TEST_F(FileTest, LineEndsFollowTheSwitchNotTheFile) {
  write_bytes(file("dos"), "a\r\nb\r\n");
  KovBuffer b;
  ASSERT_EQ(b.load_file(file("dos").c_str()), 1);
  b.dos_line_ends = 0;
  ASSERT_TRUE(b.write_file(file("unix").c_str()));
  EXPECT_EQ(read_bytes(file("unix")), "a\nb\n");
}

TEST_F(FileTest, NoKeyMeansNoSaveAndTheOldFileStays) {
  write_bytes(file("x"), "old contents\n");
  KovBuffer b;
  ASSERT_EQ(b.load_file(file("x").c_str()), 1);
  insert(b, "new ");
  b.file_flags |= KovBuffer::FILE_CIPHER;
  for (bool at_startup : {false, true}) {
    KeyPrompt::cancel = true;
    KovBuffer::at_startup = at_startup;
    EXPECT_FALSE(b.write_file(file("x").c_str()));
    EXPECT_NE(b.last_message.find("no key"), std::string::npos) << b.last_message;
    EXPECT_EQ(read_bytes(file("x")), "old contents\n");
    EXPECT_TRUE(b.modified);
  }
  EXPECT_EQ(KeyPrompt::asked, 1);  // never at start-up
  EXPECT_EQ(entries_in(dir), 1);
}

// A device is written where it is, never replaced by a rename. The full
// device is the test's own node in its folder where it may make one (root);
// otherwise it is reached through a link to the system's, and the save runs
// as a user who may not replace a system file, so that a fault in the save
// can never replace a file of the machine.
TEST_F(FileTest, AFullDeviceFailsTheSaveAndStaysInItsPlace) {
  std::string full = file("full");
  bool own = false;
  if (mknod(full.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0) {
    // A device the container may not open is no full device: use the link.
    int fd = open(full.c_str(), O_WRONLY);
    own = fd >= 0 && write(fd, "x", 1) < 0 && errno == ENOSPC;
    if (fd >= 0) close(fd);
    if (!own) unlink(full.c_str());
  }
  UnprivilegedWriter writer;
  if (!own) {
    if (geteuid() == 0 && !writer.switched()) GTEST_SKIP() << "no device node of our own and no other user";
    full = writer.dir + "/full";
    ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
    writer.give(full);
  }
  struct stat before;
  ASSERT_EQ(stat(full.c_str(), &before), 0);
  ASSERT_TRUE(S_ISCHR(before.st_mode));
  auto save = [&] {
    KovBuffer b;
    insert(b, "text that does not fit\n");
    bool saved = b.write_file(full.c_str());
    return std::string(saved ? "saved" : "failed") + (b.modified ? " modified: " : " unmodified: ") +
           b.last_message;
  };
  std::string said = own ? save() : writer.run(save);
  EXPECT_EQ(said.find("failed modified: Cannot save full"), 0u) << said;
  struct stat after;
  ASSERT_EQ(stat(full.c_str(), &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(entries_in(own ? dir : writer.dir), 1) << "a temporary file was left";
}

// A pipe or a socket put in the file's place is refused at once, with or
// without a reader on the pipe, in plain and enciphered saves alike: opening
// a pipe without a reader would wait for one with every window frozen.
TEST_F(FileTest, APipeOrSocketInTheFilesPlaceIsRefusedWithoutWaiting) {
  std::string fifo = file("pipe"), sock = file("sock");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(system(("python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind(\"" + sock +
                    "\")'").c_str()), 0);
  struct Case { const char* what; std::string path; bool reader; int flags; };
  const Case cases[] = {
      {"a pipe", fifo, false, 0},
      {"a pipe with a reader", fifo, true, 0},
      {"a pipe, compressed", fifo, false, KovBuffer::FILE_GZIP},
      {"a socket", sock, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int reader = c.reader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(10);
      KovBuffer b;
      insert(b, "edit\n");
      b.file_flags = c.flags;
      bool ok = b.write_file(c.path.c_str());
      std::string want = "Not a regular file: " + c.path.substr(c.path.rfind('/') + 1);
      _exit(ok ? 1 : b.last_message != want ? 2 : !b.modified ? 3 : 0);
    }
    int status = -1;
    for (int i = 0; i < 100 && waitpid(child, &status, WNOHANG) == 0; i++) usleep(50000);
    if (waitpid(child, &status, WNOHANG) == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the save still waits after 5 s";
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "status " << status << " (1 saved, 2 another message, 3 not modified)";
    }
    if (reader >= 0) close(reader);
    struct stat st;
    ASSERT_EQ(lstat(c.path.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << "the pipe or socket was replaced";
  }
}

// A file size limit makes the write fail part way: the old file must stay
// whole, no temporary file may be left, and the program must live on.
TEST_F(FileTest, ASizeLimitLeavesTheOldFileIntact) {
  std::string path = file("x");
  std::string old(1000, 'o');
  write_bytes(path, old);
  fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    KovBuffer b;
    if (b.load_file(path.c_str()) != 1) _exit(2);
    std::string more(20000, 'n');
    insert(b, more);
    struct rlimit lim = {8192, 8192};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(3);
    if (b.write_file(path.c_str())) _exit(4);
    if (b.last_message.find("Cannot save") == std::string::npos) _exit(5);
    if (!b.modified) _exit(6);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_bytes(path), old);
  EXPECT_EQ(entries_in(dir), 1);
}

TEST_F(FileTest, SavingKeepsModeAndSymbolicLinks) {
  std::string target = file("real"), link = file("link");
  write_bytes(target, "v1\n");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  KovBuffer b;
  ASSERT_EQ(b.load_file(link.c_str()), 1);
  insert(b, "v2 ");
  ASSERT_TRUE(b.write_file(link.c_str())) << b.last_message;
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(read_bytes(target), "v2 v1\n");
  EXPECT_EQ(entries_in(dir), 2);
}

TEST_F(FileTest, ANewFileFollowsTheUmask) {
  mode_t old = umask(027);
  KovBuffer b;
  insert(b, "x");
  bool ok = b.write_file(file("new").c_str());
  umask(old);
  ASSERT_TRUE(ok);
  struct stat st;
  ASSERT_EQ(stat(file("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FileTest, AFileThatCannotBeWrittenIsNotReplaced) {
  UnprivilegedWriter user;
  std::string ro = user.dir + "/ro";
  write_bytes(ro, "old\n");
  ASSERT_EQ(chmod(ro.c_str(), 0444), 0);
  user.give(ro);
  std::string said = user.run([&] {
    KovBuffer b;
    insert(b, "new\n");
    return std::string(b.write_file(ro.c_str()) ? "saved: " : "refused: ") + b.last_message;
  });
  EXPECT_EQ(said.rfind("refused: ", 0), 0u) << said;
  EXPECT_NE(said.find("Permission denied"), std::string::npos) << said;
  EXPECT_EQ(read_bytes(ro), "old\n");
}

// Saves `text` at `path` as the writing user: "saved: " or "refused: ",
// then the message the save left.
std::string save_as(const UnprivilegedWriter& user, const std::string& path, const std::string& text) {
  return user.run([&] {
    KovBuffer b;
    insert(b, text);
    return std::string(b.write_file(path.c_str()) ? "saved: " : "refused: ") + b.last_message;
  });
}

TEST_F(FileTest, AFolderThatCannotBeWrittenIsReported) {
  UnprivilegedWriter user;
  std::string sub = user.dir + "/ro";
  ASSERT_EQ(mkdir(sub.c_str(), 0500), 0);
  user.give(sub);
  std::string said = save_as(user, sub + "/f", "x");
  EXPECT_EQ(said.rfind("refused: ", 0), 0u) << said;
  EXPECT_NE(said.find("Cannot save"), std::string::npos) << said;
  EXPECT_EQ(entries_in(sub), 0);
  chmod(sub.c_str(), 0700);
}

// The temporary file cannot be made beside it, so the file is rewritten in
// place: the user may write it, and is not refused.
TEST_F(FileTest, AWritableFileInAFolderThatCannotBeWrittenIsSaved) {
  UnprivilegedWriter user;
  std::string sub = user.dir + "/ro";
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  write_bytes(sub + "/f", "old\n");
  ASSERT_EQ(chmod(sub.c_str(), 0500), 0);
  user.give(sub);
  std::string said = save_as(user, sub + "/f", "new text\n");
  EXPECT_EQ(said.rfind("saved: ", 0), 0u) << said;
  EXPECT_EQ(read_bytes(sub + "/f"), "new text\n");
  EXPECT_EQ(entries_in(sub), 1);
  // A shorter text leaves nothing of the longer one behind it.
  said = save_as(user, sub + "/f", "s\n");
  EXPECT_EQ(said.rfind("saved: ", 0), 0u) << said;
  EXPECT_EQ(read_bytes(sub + "/f"), "s\n");
  chmod(sub.c_str(), 0700);
}

// Rewritten where it is, a file whose new text cannot be written whole
// (here a file size limit between the old and the new length) is left with
// its old bytes, and the save is reported as failed.
TEST_F(FileTest, ASaveInPlaceThatFailsLeavesTheOldFile) {
  UnprivilegedWriter user;
  std::string sub = user.dir + "/ro";
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  const std::string old_text = "the old text, which must survive\n";
  write_bytes(sub + "/f", old_text);
  ASSERT_EQ(chmod(sub.c_str(), 0500), 0);
  user.give(sub);
  std::string said = user.run([&] {
    struct rlimit was;
    getrlimit(RLIMIT_FSIZE, &was);
    struct rlimit small = was;
    small.rlim_cur = 64;
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    KovBuffer b;
    insert(b, std::string(500, 'n') + "\n");
    bool saved = b.write_file((sub + "/f").c_str());
    setrlimit(RLIMIT_FSIZE, &was);
    signal(SIGXFSZ, old_handler);
    return std::string(saved ? "saved: " : "refused: ") + b.last_message;
  });
  EXPECT_EQ(said.rfind("refused: ", 0), 0u) << said;
  EXPECT_EQ(read_bytes(sub + "/f"), old_text);
  EXPECT_EQ(entries_in(sub), 1);
  chmod(sub.c_str(), 0700);
}

// A save whose final rename is refused: another user's entry in a sticky
// folder (as /tmp is), which the user may write but not replace. The save
// fails, the entry keeps its bytes and no temporary file stays beside it;
// the same for the private files (state file, history), written without
// following links.
TEST_F(FileTest, ARefusedRenameFailsTheSaveAndLeavesNothingBehind) {
  UnprivilegedWriter user;
  if (!user.switched()) GTEST_SKIP() << "needs root, to make another user's file for the writing user";
  std::string sticky = user.dir + "/shared";
  ASSERT_EQ(mkdir(sticky.c_str(), 0700), 0);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);  // root's, as /tmp
  std::string theirs = sticky + "/theirs";
  write_bytes(theirs, "their text\n");
  ASSERT_EQ(chmod(theirs.c_str(), 0666), 0);  // writable, but not the writer's to replace
  std::string said = save_as(user, theirs, "mine\n");
  EXPECT_EQ(said.rfind("refused: ", 0), 0u) << said;
  EXPECT_EQ(read_bytes(theirs), "their text\n");
  EXPECT_EQ(entries_in(sticky), 1) << "a temporary file was left";
  said = user.run([&] {
    return std::string(write_private_file(theirs, "mine\n", 5) ? "saved" : "refused");
  });
  EXPECT_EQ(said, "refused");
  EXPECT_EQ(read_bytes(theirs), "their text\n");
  EXPECT_EQ(entries_in(sticky), 1) << "a temporary file was left";
}

// A folder at the name of a private file: the rename over it fails, for
// every user, and the folder stays as it was.
TEST_F(FileTest, APrivateFileOverAFolderFailsAndLeavesNothingBehind) {
  std::string dir = path_in_home("private-over-folder");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  std::string name = dir + "/state";
  ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
  write_bytes(name + "/inside", "kept");
  EXPECT_FALSE(write_private_file(name, "text", 4));
  struct stat st;
  ASSERT_EQ(lstat(name.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(read_bytes(name + "/inside"), "kept");
  EXPECT_EQ(entries_in(dir), 1) << "a temporary file was left";
  remove_tree(dir);
}

// Saving through a symbolic link writes the file at the end of its chain,
// also when that file was deleted: it is made again, and every link stays.
TEST_F(FileTest, ASaveThroughLinksWritesTheFileTheyName) {
  struct Case {
    const char* what;
    std::string link_to;  // what the link holds; "link1" is a link to "real"
    bool real_exists;
  };
  const Case cases[] = {
      {"a link to a file", "real", true},
      {"a link to a deleted file", "real", false},
      {"a link by its full path to a deleted file", file("real"), false},
      {"a link to a link to a deleted file", "link1", false},
      {"a link into a folder, to a deleted file", "sub/../real", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    remove_tree(dir);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(file("sub").c_str(), 0700), 0);
    if (c.real_exists) write_bytes(file("real"), "old\n");
    ASSERT_EQ(symlink("real", file("link1").c_str()), 0);
    ASSERT_EQ(symlink(c.link_to.c_str(), file("link").c_str()), 0);
    KovBuffer b;
    insert(b, "new text\n");
    ASSERT_TRUE(b.write_file(file("link").c_str())) << b.last_message;
    for (const char* name : {"link", "link1"}) {
      struct stat st;
      ASSERT_EQ(lstat(file(name).c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << name << " is no link any more";
    }
    EXPECT_EQ(read_bytes(file("real")), "new text\n");
    EXPECT_EQ(entries_in(dir), 4) << "a temporary file was left";
  }
}

// A file with several names keeps its inode: every name shows the new
// text, and the file keeps its mode. A failure leaves every name with the
// old text.
TEST_F(FileTest, AFileWithSeveralNamesIsWrittenWhereItIs) {
  std::string a = file("a"), b = file("b");
  write_bytes(a, "old text of both names\n");
  ASSERT_EQ(chmod(a.c_str(), 0640), 0);
  ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
  struct stat before, after;
  ASSERT_EQ(stat(a.c_str(), &before), 0);
  KovBuffer buf;
  ASSERT_EQ(buf.load_file(a.c_str()), 1);
  insert(buf, "new ");
  ASSERT_TRUE(buf.write_file(a.c_str())) << buf.last_message;
  ASSERT_EQ(stat(a.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(read_bytes(a), "new old text of both names\n");
  EXPECT_EQ(read_bytes(b), "new old text of both names\n");
  // Shorter: nothing of the longer text stays behind it.
  KovBuffer s;
  insert(s, "s\n");
  ASSERT_TRUE(s.write_file(b.c_str())) << s.last_message;
  EXPECT_EQ(read_bytes(a), "s\n");
  EXPECT_EQ(entries_in(dir), 2) << "a temporary file was left";

  // Too large for the size limit: both names keep the old text.
  fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    KovBuffer big;
    insert(big, std::string(20000, 'n'));
    struct rlimit lim = {8192, 8192};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(3);
    _exit(big.write_file(a.c_str()) ? 4 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(read_bytes(a), "s\n");
  EXPECT_EQ(read_bytes(b), "s\n");
  EXPECT_EQ(entries_in(dir), 2) << "a temporary file was left";
}

#if defined(__x86_64__)
// From here on, this process may create no file anywhere: the kernel
// answers EPERM, as a folder marked immutable does.
bool refuse_new_files() {
  struct sock_filter f[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 1, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_CREAT, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog prog = {static_cast<unsigned short>(sizeof f / sizeof f[0]), f};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog, 0, 0) == 0;
}
#endif

// A writable file whose folder takes no new entry, whatever the refusal:
// not allowed (EACCES, a folder without write permission, as an
// unprivileged user), not permitted (EPERM, an immutable folder; or no new
// file anywhere). The file is rewritten where it stands, with every name
// it has.
TEST_F(FileTest, AWritableFileInAFolderThatRefusesNewEntriesIsSaved) {
  enum Refusal { NOT_ALLOWED, IMMUTABLE, NO_NEW_FILE };
  struct Case {
    const char* what;
    Refusal refusal;
  };
  const Case cases[] = {{"not allowed", NOT_ALLOWED},
                        {"immutable folder", IMMUTABLE},
                        {"no new file anywhere", NO_NEW_FILE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnprivilegedWriter user;
    std::string sub = user.dir + "/refusing";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    write_bytes(sub + "/f", "old text\n");
    ASSERT_EQ(link((sub + "/f").c_str(), (sub + "/g").c_str()), 0);
    user.give(sub);
    std::function<std::string()> save;
    auto saved = [&](const std::string& text) {
      return [&, text] {
        KovBuffer b;
        insert(b, text);
        return std::string(b.write_file((sub + "/f").c_str()) ? "saved: " : "refused: ") + b.last_message;
      };
    };
    std::string said, said_shorter;
    if (c.refusal == NOT_ALLOWED) {
      ASSERT_EQ(chmod(sub.c_str(), 0500), 0);
      said = user.run(saved("new text, longer\n"));
      said_shorter = user.run(saved("s\n"));
      chmod(sub.c_str(), 0700);
    } else if (c.refusal == IMMUTABLE) {
      if (system(("chattr +i '" + sub + "' 2>/dev/null").c_str()) != 0) {
        std::cout << "[ SKIPPED  ] no immutable folder can be made here\n";
        continue;
      }
      said = saved("new text, longer\n")();
      said_shorter = saved("s\n")();
      ASSERT_EQ(system(("chattr -i '" + sub + "'").c_str()), 0);
    } else {
#if defined(__x86_64__)
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      fflush(nullptr);
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(fds[0]);
        std::string out;
        if (!refuse_new_files()) {
          out = "no filter";
        } else if (open((dir + "/probe").c_str(), O_WRONLY | O_CREAT, 0600) >= 0 || errno != EPERM) {
          out = "the filter lets files be made";
        } else {
          out = saved("new text, longer\n")() + "\n";
          out += saved("s\n")();
        }
        if (write(fds[1], out.data(), out.size())) {
        }
        _exit(0);
      }
      close(fds[1]);
      std::string out;
      char piece[512];
      for (ssize_t k; (k = read(fds[0], piece, sizeof piece)) > 0;) out.append(piece, size_t(k));
      close(fds[0]);
      waitpid(pid, nullptr, 0);
      size_t nl = out.find('\n');
      ASSERT_NE(nl, std::string::npos) << out;
      said = out.substr(0, nl);
      said_shorter = out.substr(nl + 1);
#else
      continue;
#endif
    }
    EXPECT_EQ(said.rfind("saved: ", 0), 0u) << said;
    EXPECT_EQ(said_shorter.rfind("saved: ", 0), 0u) << said_shorter;
    EXPECT_EQ(read_bytes(sub + "/f"), "s\n");
    EXPECT_EQ(read_bytes(sub + "/g"), "s\n");
    EXPECT_EQ(entries_in(sub), 2);
  }
}

// What saves cut short (a kill) left beside the file, of itself or of a copy
// kept of it ("._#NAME"), goes at the next save; a temporary file another
// save is writing (locked) stays, and so do other files' leftovers.
TEST_F(FileTest, ASaveRemovesWhatCutShortSavesOfItsFileLeft) {
  std::string f = file("f");
  write_bytes(f, "old\n");
  const std::string gone[] = {".f.orvn-AbC123", ".._#f.orvn-Zz9x0Q", ".._#f#2.orvn-q1W2e3"};
  const std::string kept[] = {".g.orvn-AbC123", ".._#g.orvn-AbC123", ".f.orvn-toolong1", ".f.orvn-Locked"};
  for (const std::string& n : gone) write_bytes(file(n), std::string(1000, 'h'));
  for (const std::string& n : kept) write_bytes(file(n), "x");
  int held = open(file(".f.orvn-Locked").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  KovBuffer b;
  insert(b, "new\n");
  ASSERT_TRUE(b.write_file(f.c_str())) << b.last_message;
  close(held);
  for (const std::string& n : gone) EXPECT_NE(access(file(n).c_str(), F_OK), 0) << n << " stayed";
  for (const std::string& n : kept) EXPECT_EQ(access(file(n).c_str(), F_OK), 0) << n << " was removed";
  EXPECT_EQ(read_bytes(f), "new\n");
}

// A file rewritten in place from its copy, and the process ended inside
// the copy (its note's lock let go): the copy is told and kept, also by a
// later save of the file, until the file holds the copy's text; while the
// process lives, nothing is told.
TEST_F(FileTest, ACopyCutShortIsToldAndKeptUntilItsFileHoldsItsText) {
  std::string f = file("f"), copy = file(".f.orvn-Cut123");
  write_bytes(f, "new te");
  write_bytes(copy, "new text\n");
  std::string note;
  int held = -1;
  ASSERT_TRUE(note_copy_start({f, copy}, note, held));
  EXPECT_TRUE(cut_short_copies().empty()) << "a live copy was taken for a cut-short one";
  close(held);  // the process is gone, its note stays
  for (int start = 0; start < 2; start++) {
    std::vector<CopyNote> told = cut_short_copies();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].target, f);
    EXPECT_EQ(told[0].copy, copy);
    KovBuffer b;
    insert(b, "other\n");
    ASSERT_TRUE(b.write_file(f.c_str())) << b.last_message;
    EXPECT_EQ(read_bytes(copy), "new text\n") << "a save removed the copy";
  }
  write_bytes(f, "new text\n");
  EXPECT_TRUE(cut_short_copies().empty());
  EXPECT_NE(access(copy.c_str(), F_OK), 0) << "the copy stayed once the file held its text";
  EXPECT_NE(access(note.c_str(), F_OK), 0) << "the note stayed";
}

}  // namespace

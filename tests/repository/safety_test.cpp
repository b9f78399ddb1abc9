// What a repository never loses: commits cut short at every write leave each
// earlier version restorable byte for byte; restores never write over a file
// that is not theirs to write and keep the file's mode; the repository's own
// names are refused as project files; a pull of damaged files changes
// nothing.
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <string>
#include <vector>

#include "repo_fixture.h"

namespace {

int step_now = 0, fail_at = 0;
std::vector<std::string> steps_seen;

bool failing_step(const char* step) {
  steps_seen.push_back(step);
  return ++step_now != fail_at;
}


// The texts of the two files at versions 1 to 4; the second is binary.
std::string text_at(int v) {
  std::string t;
  for (int i = 0; i < 40; i++) t += "line " + std::to_string(i) + (i % 7 == v ? " changed in " + std::to_string(v) : "") + "\n";
  return t;
}
std::string bytes_at(int v) {
  std::string b;
  for (int i = 0; i < 300; i++) b += static_cast<char>((i * 37 + v * 11) & 0xff);
  return b;
}

}  // namespace

class InterruptedCommit : public RepoTest, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    repository_write_step = saved;
    RepoTest::TearDown();
  }
  // Every version up to `upto` restores byte for byte: the older ones
  // beside the working files, the current one over missing working files.
  void expect_all_versions(int upto) {
    Project* p = reload();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->version, uint32_t(upto));
    for (int v = 1; v <= upto; v++) {
      std::string a = dir + "/a.txt", b = dir + "/b.bin";
      // Without working files: a file unchanged since v would be taken as
      // already restored.
      unlink(a.c_str());
      unlink(b.c_str());
      if (v < upto) {
        a = dir + "/" + std::to_string(v) + "-a.txt";
        b = dir + "/" + std::to_string(v) + "-b.bin";
      }
      EXPECT_EQ(p->get_project_version(uint32_t(v)), 2) << "version " << v;
      EXPECT_EQ(read_file(a), text_at(v)) << "version " << v;
      EXPECT_EQ(read_file(b), bytes_at(v)) << "version " << v;
      if (v < upto) {
        unlink(a.c_str());
        unlink(b.c_str());
      }
    }
  }
  bool (*saved)(const char*) = repository_write_step;
};

// Each commit writes two version files and the master file, each in three
// steps (create, write, rename): the table fails each step in turn.
TEST_P(InterruptedCommit, EarlierVersionsStayRestorable) {
  write_file(dir + "/a.txt", text_at(1));
  write_file(dir + "/b.bin", bytes_at(1));
  Project* p = create({"a.txt", "b.bin"});
  ASSERT_TRUE(p->entries[1].type & BINARY_STORAGE);
  for (int v = 2; v <= 3; v++) {
    write_file(dir + "/a.txt", text_at(v));
    write_file(dir + "/b.bin", bytes_at(v));
    ASSERT_EQ(commit(p), 2);
  }
  write_file(dir + "/a.txt", text_at(4));
  write_file(dir + "/b.bin", bytes_at(4));
  step_now = 0;
  fail_at = GetParam();
  steps_seen.clear();
  repository_write_step = failing_step;
  int r = p->commit([](void*, const char*) {}, nullptr);
  repository_write_step = saved;
  // A failed step ends the writing of its file; a failed version file is
  // reported and the commit goes on with the next file.
  size_t expected_steps = fail_at <= 6 ? 6 + (fail_at - 1) % 3 + 1 : size_t(fail_at);
  ASSERT_EQ(steps_seen.size(), expected_steps);
  EXPECT_EQ(leftovers(dir + "/.orvnvers"), "");
  // A failed master file leaves the project at version 3; a failed
  // version file is reported and the other one recorded as version 4.
  bool master_failed = fail_at > 6;
  EXPECT_EQ(r, master_failed ? -1 : 1);
  EXPECT_EQ(p->version, master_failed ? 3u : 4u);
  // As after a crash at that step: the next run reads the disk.
  int versions = master_failed ? 3 : 4;
  std::string a4 = read_file(dir + "/a.txt"), b4 = read_file(dir + "/b.bin");
  if (versions == 4) {
    // One file did not make version 4: its version-4 text is its version 3.
    Project* q = reload();
    bool a_recorded = q->entries[0].version == 4;
    unlink((dir + "/a.txt").c_str());
    unlink((dir + "/b.bin").c_str());
    EXPECT_EQ(q->get_project_version(4), 2);
    EXPECT_EQ(read_file(dir + "/a.txt"), text_at(a_recorded ? 4 : 3));
    EXPECT_EQ(read_file(dir + "/b.bin"), bytes_at(a_recorded ? 3 : 4));
    for (int v = 1; v <= 3; v++) {
      // Without working files: a file unchanged since v would be taken as
      // already restored.
      unlink((dir + "/a.txt").c_str());
      unlink((dir + "/b.bin").c_str());
      EXPECT_EQ(q->get_project_version(uint32_t(v)), 2);
      EXPECT_EQ(read_file(dir + "/" + std::to_string(v) + "-a.txt"), text_at(v));
      EXPECT_EQ(read_file(dir + "/" + std::to_string(v) + "-b.bin"), bytes_at(v));
      unlink((dir + "/" + std::to_string(v) + "-a.txt").c_str());
      unlink((dir + "/" + std::to_string(v) + "-b.bin").c_str());
    }
    return;
  }
  expect_all_versions(3);
  // The commit made again, whole: version 4 joins the others.
  write_file(dir + "/a.txt", a4);
  write_file(dir + "/b.bin", b4);
  ASSERT_EQ(commit(reload()), 2);
  expect_all_versions(4);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, InterruptedCommit, ::testing::Range(1, 10));

// ---- restores ----

TEST_F(RepoTest, RestoreNeverWritesOverAnotherFile) {
  write_file(dir + "/a.txt", "one\n");
  Project* p = create({"a.txt"});
  write_file(dir + "/a.txt", "two\n");
  ASSERT_EQ(commit(p), 1);
  // The name an old version would take is held by a file of the user's.
  write_file(dir + "/1-a.txt", "mine\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(p->get_project_version(1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "1-a.txt exists, not overwritten\n");
  EXPECT_EQ(restore_blocked, "1-a.txt");
  EXPECT_EQ(read_file(dir + "/1-a.txt"), "mine\n");
  // A link of that name is not followed either.
  unlink((dir + "/1-a.txt").c_str());
  ASSERT_EQ(symlink((home + "/elsewhere").c_str(), (dir + "/1-a.txt").c_str()), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(p->get_project_version(1), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(file_exists(home + "/elsewhere"));
  unlink((dir + "/1-a.txt").c_str());
  EXPECT_EQ(p->get_project_version(1), 1);
  EXPECT_EQ(restore_blocked, "");
  EXPECT_EQ(read_file(dir + "/1-a.txt"), "one\n");
}

TEST_F(RepoTest, RestoreKeepsAWorkingFileChangedSinceTheCommit) {
  write_file(dir + "/a.txt", "committed\n");
  Project* p = create({"a.txt"});
  // Edited since, with a time no later than the record's: the text alone
  // tells that it is the user's.
  write_file(dir + "/a.txt", "edited\n");
  struct utimbuf old_times = {1000, 1000};
  ASSERT_EQ(utime((dir + "/a.txt").c_str(), &old_times), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(p->get_project_version(1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "a.txt changed since the last commit, not overwritten\n");
  EXPECT_TRUE(files_not_overwritten);
  EXPECT_EQ(read_file(dir + "/a.txt"), "edited\n");
}

TEST_F(RepoTest, RestoreKeepsTheExecuteBit) {
  write_file(dir + "/run.sh", "echo one\n");
  chmod((dir + "/run.sh").c_str(), 0750);
  Project* p = create({"run.sh"});
  write_file(dir + "/run.sh", "echo two\n");
  ASSERT_EQ(commit(p), 1);
  // An old version beside the script is a script too.
  ASSERT_EQ(p->get_project_version(1), 1);
  struct stat st;
  ASSERT_EQ(stat((dir + "/1-run.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  // The current version put back over the script keeps its mode.
  Project* q = reload();
  write_file(dir + "/run.sh", "echo one\n");  // back to an older text, as the repository wrote it
  q->entries[0].work_checksum = project_checksum(reinterpret_cast<const unsigned char*>("echo one\n"), 9);
  q->entries[0].work_size = 9;
  struct utimbuf old_times = {1000, 1000};
  utime((dir + "/run.sh").c_str(), &old_times);
  ASSERT_EQ(q->get_project_version(2), 1);
  EXPECT_EQ(read_file(dir + "/run.sh"), "echo two\n");
  ASSERT_EQ(stat((dir + "/run.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
}

// A working file that is a symbolic link (to a private file elsewhere)
// stays a link: the restore writes the file it names and keeps its mode.
TEST_F(RepoTest, RestoreWritesThroughALinkAndKeepsItsMode) {
  std::string elsewhere = home + "/private";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  std::string real = elsewhere + "/notes.txt", work = dir + "/notes.txt";
  write_file(real, "one\n");
  ASSERT_EQ(chmod(real.c_str(), 0600), 0);
  ASSERT_EQ(symlink(real.c_str(), work.c_str()), 0);
  Project* p = create({"notes.txt"});
  write_file(work, "two\n");
  ASSERT_EQ(commit(p), 1);
  Project* q = reload();
  // Back to the older text, as the repository wrote it: the current
  // version is put back through the link.
  write_file(work, "one\n");
  q->entries[0].work_checksum = project_checksum(reinterpret_cast<const unsigned char*>("one\n"), 4);
  q->entries[0].work_size = 4;
  struct utimbuf old_times = {1000, 1000};
  ASSERT_EQ(utime(real.c_str(), &old_times), 0);
  ASSERT_EQ(q->get_project_version(2), 1);
  struct stat st;
  ASSERT_EQ(lstat(work.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a plain file";
  EXPECT_EQ(read_file(real), "two\n");
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(leftovers(elsewhere) + leftovers(dir), "");
  // An older version beside it is a new plain file, no more readable than
  // the file it comes from.
  ASSERT_EQ(q->get_project_version(1), 1);
  ASSERT_EQ(lstat((dir + "/1-notes.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(read_file(dir + "/1-notes.txt"), "one\n");
  // A link to nothing is left alone and the failure is told.
  ASSERT_EQ(unlink(real.c_str()), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(q->get_project_version(2), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "notes.txt not written: No such file or directory\n");
  ASSERT_EQ(lstat(work.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_FALSE(file_exists(real));
}

// ---- names ----

TEST_F(RepoTest, RepositoryNamesAreRefused) {
  Project* p = create({});
  for (const char* name : {"_cmd_", "__rmaster", "__rbase", "__rwork", "_proj_", ".orvn-tmp-x"}) {
    write_file(dir + "/" + name, "x\n");
    EXPECT_FALSE(p->add_entry(name)) << name;
    EXPECT_NE(p->name_problem(name), nullptr) << name;
  }
  EXPECT_EQ(p->count, 0u);
  std::string long_name(64, 'n');
  EXPECT_STREQ(p->name_problem(long_name.c_str()), "File name too long for the repository: '%s'");
  EXPECT_EQ(p->name_problem(std::string(63, 'n').c_str()), nullptr);
  EXPECT_EQ(p->name_problem("_other_"), nullptr);
  // The settings file is still the settings file.
  EXPECT_TRUE(p->write_settings());
  EXPECT_EQ(read_file(p->cmd_file).rfind("scp_cmd=", 0), 0u);
}

// A version file as a hostile master could send it: the script of the
// older version inserts more bytes than its header makes room for, after
// the old lines before it. The restore refuses it; nothing is written.
TEST_F(RepoTest, CraftedScriptOverrunIsRefused) {
  std::string text;
  for (int i = 0; i < 100; i++) text += std::string(59, 'a' + i % 26) + "\n";  // 6000 bytes
  write_file(dir + "/a.txt", text);
  Project* p = create({"a.txt"});
  write_file(dir + "/a.txt", text + "end\n");
  ASSERT_EQ(commit(p), 1);
  std::string vf = read_file(dir + "/.orvnvers/a.txt");
  // The first record's script, from its header line to the terminator.
  size_t script = vf.find('\n', vf.find('\n', vf.find('\n') + 1) + 1) + 1;
  size_t end = vf.find(std::string(45, '-'), script);
  ASSERT_NE(end, std::string::npos) << vf;
  std::string crafted = "1 0" + std::string(15, ' ') + "\ni 101 (1) (6000)\n" + std::string(5999, 'x') + "\n";
  std::string bad = vf.substr(0, script) + crafted + vf.substr(end);
  // The offsets after the script move with it.
  long shift = long(crafted.size()) - long(end - script);
  std::string next = std::to_string(std::stol(vf.substr(0, 15)) + shift);
  next.resize(15, ' ');
  bad.replace(0, 15, next);
  write_file(dir + "/.orvnvers/a.txt", bad);
  Project* q = reload();
  EXPECT_EQ(q->get_project_version(1), -2);
  EXPECT_FALSE(file_exists(dir + "/1-a.txt"));
}

// The remote master for real: a private sshd on 127.0.0.1 (started by
// start_sshd.shlib) whose logins start in a folder of the test, reached as
// "orvnmaster:" with "scp -q -p" exactly as the options give them. Create,
// commit and push from one home, check-in, commit and push from another,
// pull into the first: the master's files and both repositories agree byte
// for byte. Skipped, with the reason, only when sshd cannot run here.
#include <signal.h>

#include <cstdio>
#include <string>

#include "repo_fixture.h"

class RemoteMaster : public RepoTest {
 protected:
  void SetUp() override {
    RepoTest::SetUp();
    state = home + "/sshd";
    std::string cmd = "sh " + shell_quote(std::string(ORVN_SOURCE_DIR) + "/tests/repository/start_sshd.shlib") +
                      " " + shell_quote(state) + " " + shell_quote(home) + " 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[4096];
    std::string out;
    while (fgets(buf, sizeof buf, f)) out += buf;
    int st = pclose(f);
    started = true;
    if (out.rfind("skip:", 0) == 0) GTEST_SKIP() << "the remote master cannot be tried here: " << out;
    ASSERT_EQ(st, 0) << out;
    saved_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (state + "/bin:" + saved_path).c_str(), 1);
    remote = state + "/remote/proj/.orvnvers/";
  }
  void TearDown() override {
    if (started) {
      std::string pid = read_file(state + "/sshd/pid");
      if (pid != "<missing>" && atoi(pid.c_str()) > 0) kill(atoi(pid.c_str()), SIGTERM);
      if (!saved_path.empty()) setenv("PATH", saved_path.c_str(), 1);
    }
    use_home(home);
    RepoTest::TearDown();
  }
  // The repository files of a project folder agree with the master's.
  void expect_same_as_master(const std::string& project_dir, std::initializer_list<const char*> names) {
    for (const char* n : names)
      EXPECT_EQ(read_file(project_dir + "/.orvnvers/" + n), read_file(remote + n)) << n;
    EXPECT_EQ(read_file(project_dir + "/.orvnvers/_proj_"), read_file(remote + "_proj_"));
  }
  void as_written(Project* p) {
    snprintf(p->scp_cmd, sizeof p->scp_cmd, "scp -q -p");
    snprintf(p->master_host, sizeof p->master_host, "orvnmaster:");
  }
  bool started = false;
  std::string state, remote, saved_path;
};

TEST_F(RemoteMaster, CreateCommitPushCheckInPull) {
  std::string binary;
  for (int i = 0; i < 700; i++) binary += static_cast<char>((i * 131) & 0xff);
  write_file(dir + "/a.txt", "first line\nsecond line\n");
  write_file(dir + "/b.bin", binary);

  // Create: the repository goes to the master, which has no project yet.
  Project* a = create({"a.txt", "b.bin"});
  as_written(a);
  EXPECT_FALSE(a->master_has_project());
  a->scp_cmd[0] = a->master_host[0] = 0;
  ASSERT_TRUE(a->write_settings());  // the master's copy carries empty settings
  as_written(a);
  ASSERT_TRUE(a->copy_to_master());
  ASSERT_TRUE(a->write_settings());
  expect_same_as_master(dir, {"a.txt", "b.bin"});
  EXPECT_EQ(read_file(remote + "_cmd_"), "scp_cmd=\nmaster_host=\n");
  EXPECT_TRUE(a->master_has_project());

  // Commit and push (tar through ssh).
  write_file(dir + "/a.txt", "first line\nsecond line, changed\nthird\n");
  ASSERT_EQ(commit(a), 1);
  ASSERT_EQ(a->update_repo(false), 0);
  expect_same_as_master(dir, {"a.txt", "b.bin"});

  // Another home checks the project in from the master.
  std::string home_b = home + "/other", dir_b = home_b + "/proj";
  ASSERT_EQ(system(("mkdir -p " + shell_quote(dir_b) + " && cp -r " + shell_quote(home + "/.ssh") + " " +
                    shell_quote(home_b + "/.ssh")).c_str()),
            0);
  use_home(home_b);
  Project probe(dir_b.c_str());
  as_written(&probe);
  Project* b = check_out(probe, dir_b);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->write_settings());
  EXPECT_EQ(b->get_project_version(b->version), 2);
  EXPECT_EQ(read_file(dir_b + "/a.txt"), read_file(dir + "/a.txt"));
  EXPECT_EQ(read_file(dir_b + "/b.bin"), binary);
  EXPECT_EQ(b->update_repo(true), 5);  // nothing new on the master

  // It commits version 3 and pushes it.
  binary[10] ^= 0x55;
  write_file(dir_b + "/b.bin", binary);
  write_file(dir_b + "/a.txt", "first line\nfrom the other home\nthird\n");
  ASSERT_EQ(commit(b), 2);
  ASSERT_EQ(b->update_repo(false), 0);
  expect_same_as_master(dir_b, {"a.txt", "b.bin"});

  // The first home pulls in a new run: its repository becomes the master's.
  use_home(home);
  for (Project* q = Project::rmthead; q; q = q->next) owned.insert(q);
  Project::rmthead = nullptr;
  ASSERT_EQ(a->update_repo(true), 0);
  EXPECT_EQ(a->version, 3u);
  expect_same_as_master(dir, {"a.txt", "b.bin"});
  EXPECT_EQ(a->get_project_version(3), 2);
  EXPECT_EQ(read_file(dir + "/a.txt"), "first line\nfrom the other home\nthird\n");
  EXPECT_EQ(read_file(dir + "/b.bin"), binary);
  EXPECT_EQ(a->get_project_version(1), 2);
  EXPECT_EQ(read_file(dir + "/1-a.txt"), "first line\nsecond line\n");
  // And its next commit goes back to the master.
  write_file(dir + "/a.txt", "fourth version\n");
  ASSERT_EQ(commit(a), 1);
  ASSERT_EQ(a->update_repo(false), 0);
  expect_same_as_master(dir, {"a.txt", "b.bin"});
}

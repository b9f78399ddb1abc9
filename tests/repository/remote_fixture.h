#pragma once
// A private sshd on 127.0.0.1 (started by start_sshd.shlib) whose logins
// start in a folder of the test, reached as "orvnmaster:" with "scp -q -p"
// exactly as the options give them. Skipped, with the reason, only when
// sshd cannot run here.
#include <signal.h>

#include <cstdio>
#include <string>

#include "repo_fixture.h"
#include "core/shell_quote.h"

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


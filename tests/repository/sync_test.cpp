// The master repository through its local form (cp into a folder), the
// composed commands of the remote form, and names that a shell would read.
#include <sys/wait.h>

#include <string>
#include <vector>

#include "repo_fixture.h"

namespace {

std::vector<std::string> commands;
std::string fetched_master;  // what a fake fetch of the master file delivers

int record_only(const std::string& cmd, size_t limit) {
  if (cmd.size() >= limit) return -1;
  commands.push_back(cmd);
  size_t at = cmd.rfind("__rmaster'");
  if (at != std::string::npos) {
    size_t start = cmd.rfind(" '", at) + 2;
    write_file(cmd.substr(start, at + 9 - start), fetched_master);
  }
  return 0;
}

int counting_shell(const std::string& cmd, size_t limit) {
  commands.push_back(cmd);
  if (cmd.size() >= limit) return -1;
  int st = system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}


}  // namespace

class SyncTest : public RepoTest {
 protected:
  void SetUp() override {
    RepoTest::SetUp();
    commands.clear();
    run_shell = counting_shell;
    master = home + "/master root/";
    home_b = home + "/other";
    mkdir(home_b.c_str(), 0777);
    mkdir((home_b + "/proj").c_str(), 0777);
  }
  void TearDown() override {
    run_shell = saved_shell;
    use_home(home);
    RepoTest::TearDown();
  }
  // A project in this HOME, created on the local master as
  // create-repository does it.
  Project* create_on_master(const std::vector<std::string>& names) {
    Project* p = create(names);
    EXPECT_TRUE(p->prepare_local_root(master.c_str(), true));
    EXPECT_STREQ(p->scp_cmd, "cp -p");
    EXPECT_FALSE(p->master_has_project());
    p->write_settings();
    EXPECT_TRUE(p->copy_to_master());
    return p;
  }
  // The project checked out of the master in the second home, which
  // becomes HOME.
  Project* check_out_in_b() {
    use_home(home_b);
    Project probe((home_b + "/proj").c_str());
    if (!probe.prepare_local_root(master.c_str(), false)) return nullptr;
    return check_out(probe, home_b + "/proj");
  }
  int (*saved_shell)(const std::string&, size_t) = run_shell;
  std::string master, home_b;
};

TEST(ShellQuote, Cases) {
  EXPECT_EQ(shell_quote("plain"), "'plain'");
  EXPECT_EQ(shell_quote("it's;rm -rf x"), "'it'\\''s;rm -rf x'");
  EXPECT_EQ(shell_quote(""), "''");
}

TEST_F(SyncTest, CheckInCommitPushAndPullBetweenTwoHomes) {
  write_file(dir + "/a.txt", "from A\n");
  write_file(dir + "/b.txt", "stays\n");
  Project* a = create_on_master({"a.txt", "b.txt"});
  EXPECT_TRUE(file_exists(master + "proj/.orvnvers/_proj_"));
  EXPECT_TRUE(a->master_has_project());
  EXPECT_FALSE(file_exists(dir + "/__rmaster"));

  // Another home checks the project out of the master.
  std::string dir_b = home_b + "/proj";
  Project* b = check_out_in_b();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->get_project_version(b->version), 2);
  EXPECT_EQ(read_file(dir_b + "/a.txt"), "from A\n");
  EXPECT_EQ(read_file(dir_b + "/b.txt"), "stays\n");

  // B commits version 2 and pushes it.
  write_file(dir_b + "/a.txt", "from B\nsecond line\n");
  ASSERT_EQ(commit(b), 1);
  EXPECT_EQ(b->update_repo(false), 0);
  EXPECT_EQ(b->update_repo(false), 5);  // nothing new since

  // A pulls it: the version file comes and the working file follows.
  use_home(home);
  size_t before = commands.size();
  EXPECT_EQ(a->update_repo(true), 0);
  EXPECT_EQ(a->version, 2u);
  EXPECT_TRUE(a->state & PROJECT_SYNCED);
  EXPECT_FALSE(a->state & PROJECT_RESTORED);
  EXPECT_EQ(a->get_project_version(2), 1);
  EXPECT_EQ(read_file(dir + "/a.txt"), "from B\nsecond line\n");
  EXPECT_TRUE(a->entries[0].flags & ENTRY_REWRITTEN);
  EXPECT_EQ(a->get_project_version(1), 1);
  EXPECT_EQ(read_file(dir + "/1-a.txt"), "from A\n");
  // The reloaded master file matches the master's.
  EXPECT_EQ(read_file(a->master_file), read_file(master + "proj/.orvnvers/_proj_"));

  size_t fetches = 0;
  for (size_t i = before; i < commands.size(); i++) fetches += commands[i].find("__rmaster") != std::string::npos;
  EXPECT_EQ(fetches, 1u);
  // Every synchronisation compares with the master as it is now: a second
  // one fetches its master file again, and sees what B pushed meanwhile.
  EXPECT_EQ(a->update_repo(true), 5);
  use_home(home_b);
  write_file(dir_b + "/b.txt", "changed by B\n");
  ASSERT_EQ(commit(b), 1);
  ASSERT_EQ(b->update_repo(false), 0);
  use_home(home);
  EXPECT_EQ(a->update_repo(true), 0);
  EXPECT_EQ(a->version, 3u);
  EXPECT_EQ(read_file(a->master_file), read_file(master + "proj/.orvnvers/_proj_"));
}

TEST_F(SyncTest, PushIsRefusedWhenTheMasterIsAhead) {
  write_file(dir + "/a.txt", "1\n");
  Project* a = create_on_master({"a.txt"});
  std::string master_file = master + "proj/.orvnvers/_proj_";
  std::string m = read_file(master_file);
  write_file(master_file, "5" + m.substr(1));  // the master went on to version 5
  write_file(dir + "/a.txt", "2\n");
  ASSERT_EQ(commit(a), 1);
  std::string master_version = read_file(master + "proj/.orvnvers/a.txt");
  EXPECT_EQ(a->update_repo(false), REPO_MOVED_ON);
  // Nothing reached the master: its version file is as it was.
  EXPECT_EQ(read_file(master + "proj/.orvnvers/a.txt"), master_version);
}

TEST_F(SyncTest, NoMasterAndFailedCopies) {
  write_file(dir + "/a.txt", "1\n");
  Project* a = create({"a.txt"});
  a->master_host[0] = 0;
  EXPECT_EQ(a->update_repo(true), 1);
  snprintf(a->master_host, sizeof a->master_host, "%s", (home + "/nowhere/").c_str());
  snprintf(a->scp_cmd, sizeof a->scp_cmd, "cp -p");
  EXPECT_EQ(a->update_repo(true), 2);
  EXPECT_FALSE(a->prepare_local_root((home + "/nowhere").c_str(), false));
}

TEST_F(SyncTest, NamesWithQuotesAndSemicolonsReachNoShell) {
  const char* odd = "it's;touch pwned";
  write_file(dir + "/" + odd, "odd\n");
  write_file(dir + "/plain", "plain\n");
  Project* a = create_on_master({"plain"});
  ASSERT_TRUE(a->add_entry(odd));
  ASSERT_TRUE(a->write_master_file(true));
  ASSERT_TRUE(a->send_file(odd));
  EXPECT_EQ(read_file(master + "proj/.orvnvers/" + odd), read_file(dir + "/.orvnvers/" + odd));
  write_file(dir + "/" + odd, "odd, changed\n");
  ASSERT_EQ(commit(a), 1);
  EXPECT_EQ(a->update_repo(false), 0);
  EXPECT_EQ(read_file(master + "proj/.orvnvers/" + odd), read_file(dir + "/.orvnvers/" + odd));
  EXPECT_FALSE(file_exists("pwned"));
  EXPECT_FALSE(file_exists(dir + "/.orvnvers/pwned"));
  EXPECT_FALSE(file_exists(master + "proj/.orvnvers/pwned"));
  // A name that looks like an option is copied as a file.
  const char* dash = "-r";
  write_file(dir + "/" + dash, "dash\n");
  ASSERT_TRUE(a->add_entry(dash));
  ASSERT_TRUE(a->write_master_file(true));
  ASSERT_TRUE(a->send_file(dash));
  write_file(dir + "/" + dash, "dash, changed\n");
  ASSERT_EQ(commit(a), 1);
  EXPECT_EQ(a->update_repo(false), 0);
  EXPECT_EQ(read_file(master + "proj/.orvnvers/" + dash), read_file(dir + "/.orvnvers/" + dash));
}

TEST_F(SyncTest, RemoteCommandsAsComposed) {
  run_shell = record_only;
  write_file(dir + "/notes.txt", "n\n");
  Project* a = create({"notes.txt"});
  snprintf(a->scp_cmd, sizeof a->scp_cmd, "scp -q -p");
  snprintf(a->master_host, sizeof a->master_host, "box:");
  // The master has version 1 of the project.
  FILE* f = tmpfile();
  a->save(f, false);
  rewind(f);
  char buf[4096];
  size_t n = fread(buf, 1, sizeof buf, f);
  fclose(f);
  fetched_master.assign(buf, n);
  write_file(dir + "/notes.txt", "n2\n");
  ASSERT_EQ(commit(a), 1);
  EXPECT_EQ(a->update_repo(false), 0);
  ASSERT_EQ(commands.size(), 2u);
  std::string vers = dir + "/.orvnvers/";
  // Fetch, then push: the names reach the shell quoted, after the base
  // and the master file, through ssh to a script on the master.
  EXPECT_NE(commands[0].find("scp -q -p 'box:proj/.orvnvers/_proj_' '" + vers + "__rmaster'"), std::string::npos)
      << commands[0];
  std::string push = "( tar zcf - --no-unquote -C '" + vers + "' __rbase '_proj_' './notes.txt' 2>'";
  EXPECT_EQ(commands[1].substr(0, push.size()), push);
  EXPECT_NE(commands[1].find("' | ssh -q 'box' 'sh -c "), std::string::npos) << commands[1];
  EXPECT_NE(commands[1].find("orvn '\\''proj/.orvnvers/'\\'' '\\''_proj_'\\''"), std::string::npos) << commands[1];
  // The pull of the local form: the read runs here, in the master's folder.
  commands.clear();
  snprintf(a->scp_cmd, sizeof a->scp_cmd, "cp -p");
  snprintf(a->master_host, sizeof a->master_host, "/srv/repo/");
  ProjectEntry kept = a->entries[0];
  a->version = a->entries[0].version = 3;  // the master went on
  a->entries[0].checksum ^= 1;
  FILE* g = tmpfile();
  a->save(g, false);
  rewind(g);
  n = fread(buf, 1, sizeof buf, g);
  fclose(g);
  fetched_master.assign(buf, n);
  a->version = 2;
  a->entries[0] = kept;
  // The files go to a staging folder; none arrived here, so nothing changes.
  EXPECT_EQ(a->update_repo(true), REPO_CHANGED);
  EXPECT_EQ(a->version, 2u);
  ASSERT_GE(commands.size(), 2u);
  std::string head = "( sh -c '";
  EXPECT_EQ(commands[1].substr(0, head.size()), head);
  EXPECT_NE(commands[1].find("' orvn '/srv/repo/proj/.orvnvers/' '_proj_' 30 10 './notes.txt' >'" + vers + ".orvn-pull-"),
            std::string::npos)
      << commands[1];
  EXPECT_EQ(leftovers(vers), "");  // the staging folder went
}

// The longest host and the longest project path make whole commands: the
// command's room grows with the paths, nothing is cut or refused.
TEST_F(SyncTest, LongPathsMakeWholeCommands) {
  run_shell = record_only;
  std::string deep = home;
  while (deep.size() < 200) deep += "/folder-of-a-long-name";
  ASSERT_EQ(system(("mkdir -p " + shell_quote(deep)).c_str()), 0);
  dir = deep;
  write_file(dir + "/a", "1\n");
  Project* a = create({"a"});
  ASSERT_TRUE(a->paths_fit);
  std::string host(240, 'h');
  snprintf(a->master_host, sizeof a->master_host, "%s:", host.c_str());
  snprintf(a->scp_cmd, sizeof a->scp_cmd, "scp -q -p");
  EXPECT_TRUE(a->copy_to_master());
  // The project's folder is made on the master, then the repository copied in.
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0], "ssh -q '" + host + "' mkdir -p " + shell_quote(shell_quote(a->rel(a->dir))));
  EXPECT_NE(commands[1].find(host + ":" + a->rel(a->dir)), std::string::npos) << commands[1];
  EXPECT_NE(commands[1].find(a->vers_dir), std::string::npos);
}

// A pull whose version file arrives damaged replaces nothing: the local
// repository stays byte for byte as it was, and a good copy later comes in.
TEST_F(SyncTest, DamagedPullChangesNothing) {
  write_file(dir + "/a.txt", "one\ntwo\nthree\n");
  Project* a = create_on_master({"a.txt"});
  std::string dir_b = home_b + "/proj";
  Project* b = check_out_in_b();
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->get_project_version(1), 1);
  write_file(dir_b + "/a.txt", "one\n2\nthree\nfour\n");
  ASSERT_EQ(commit(b), 1);
  ASSERT_EQ(b->update_repo(false), 0);
  use_home(home);

  std::string on_master = master + "proj/.orvnvers/a.txt";
  std::string good = read_file(on_master);
  std::string local_before = read_file(dir + "/.orvnvers/a.txt");
  std::string master_before = read_file(a->master_file);
  // The script of version 1 damaged: a count that does not fit.
  std::string bad = good;
  size_t at = bad.find("d 2 (1)");
  ASSERT_NE(at, std::string::npos) << bad;
  bad.replace(at, 7, "d 2 (9)");
  write_file(on_master, bad);
  EXPECT_EQ(a->update_repo(true), 7);
  EXPECT_EQ(a->version, 1u);
  EXPECT_EQ(read_file(dir + "/.orvnvers/a.txt"), local_before);
  EXPECT_EQ(read_file(a->master_file), master_before);
  EXPECT_EQ(leftovers(dir + "/.orvnvers"), "");
  // A latest text that is not the one the master file announces.
  bad = good;
  at = bad.rfind("four");
  bad.replace(at, 4, "FOUR");
  write_file(on_master, bad);
  EXPECT_EQ(a->update_repo(true), 7);
  EXPECT_EQ(read_file(dir + "/.orvnvers/a.txt"), local_before);

  write_file(on_master, good);
  EXPECT_EQ(a->update_repo(true), 0);
  EXPECT_EQ(a->version, 2u);
  EXPECT_EQ(read_file(dir + "/.orvnvers/a.txt"), good);
  EXPECT_EQ(a->get_project_version(2), 1);
  EXPECT_EQ(read_file(dir + "/a.txt"), "one\n2\nthree\nfour\n");
  EXPECT_EQ(leftovers(dir + "/.orvnvers"), "");
}

// A master file that announces more files than it holds (cut while it was
// copied by hand, a full disk) is never taken as the whole list: neither
// an update nor a push works from it, and nothing changes here.
TEST_F(SyncTest, MasterListReadShortChangesNothing) {
  write_file(dir + "/a.txt", "a\n");
  write_file(dir + "/b.txt", "b\n");
  Project* a = create_on_master({"a.txt", "b.txt"});
  std::string remote = master + "proj/.orvnvers/_proj_";
  std::string whole = read_file(remote);
  write_file(remote, whole.substr(0, whole.rfind("'b.txt'")));
  std::string here = read_file(a->master_file);
  EXPECT_EQ(a->update_repo(true), REPO_CUT);
  write_file(dir + "/a.txt", "a two\n");
  ASSERT_EQ(commit(a), 1);
  std::string committed = read_file(a->master_file);
  EXPECT_EQ(a->update_repo(false), REPO_CUT);
  EXPECT_EQ(read_file(a->master_file), committed);
  EXPECT_NE(committed, here);
  EXPECT_EQ(read_file(remote), whole.substr(0, whole.rfind("'b.txt'")));
}

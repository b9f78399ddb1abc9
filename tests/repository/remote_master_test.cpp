// The remote master for real: a private sshd on 127.0.0.1 (started by
// start_sshd.shlib) whose logins start in a folder of the test, reached as
// "orvnmaster:" with "scp -q -p" exactly as the options give them. Create,
// commit and push from one home, check-in, commit and push from another,
// pull into the first: the master's files and both repositories agree byte
// for byte. Skipped, with the reason, only when sshd cannot run here.
#include "remote_fixture.h"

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

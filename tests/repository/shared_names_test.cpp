// Names a shell or a quoted list might stop at (an apostrophe, a space, a
// leading dash) stay in the project through commits, restarts and a
// checkout from the master over the private sshd, driven through the keys.
#include "shared_master.h"

TEST_F(SharedMaster, EveryAcceptedNameSurvivesCommitsRestartsAndACheckout) {
  // Sorted as the repository sorts them (byte order).
  const std::vector<std::string> names = {
      "  lead.txt", "\"q\".txt", "'tis.txt", "--.txt", "-dash.txt", "O'Brien.txt", "a.txt", "back\\slash.txt",
      "caf\xc3\xa9.txt", "it's.txt",  "my  notes.txt", "tab\there.txt", "trail ", "z.txt"};
  for (const std::string& n : names) write_file(dir + "/" + n, n + " first\n");
  // The list the keys write, saved as it is, makes the repository here and
  // on the master.
  keys(view(), {CTRL_S, CTRL_L}, {dir});
  KovWidget* list = view();
  ASSERT_STREQ(list->file_name, (dir + "/_flist_").c_str());
  keys(list, {CTRL_X, CTRL_S});
  ASSERT_FALSE(list->modified);
  keys(list, {CTRL_S, CTRL_P}, {"r", "orvnmaster"});
  EXPECT_EQ(view()->last_message, "Project proj created.");
  Project* p = Project::search(dir.c_str(), Project::head);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->count, names.size());
  for (uint32_t i = 0; i < p->count; i++) EXPECT_EQ(p->entries[i].name, names[i]);
  wait_master_idle();
  EXPECT_EQ(master_version(), 1);

  KovWidget* v = open(dir + "/a.txt");
  const char* rounds[] = {"second", "third"};
  for (int r = 0; r < 2; r++) {
    SCOPED_TRACE(rounds[r]);
    for (const std::string& n : names) write_file(dir + "/" + n, n + " " + rounds[r] + "\n");
    commit_keys(v);
    EXPECT_EQ(v->last_message, "Project proj: version " + std::to_string(r + 2) + " commited (" +
                                   std::to_string(names.size()) + " files modified)");
    // The program starts again: the project is read from its files.
    Project* q = reload();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->count, names.size());
    EXPECT_EQ(q->version, static_cast<uint32_t>(r + 2));
    for (const std::string& n : names) {
      int i = q->find_entry(n.c_str());
      ASSERT_GE(i, 0) << n;
      EXPECT_EQ(q->entries[i].version, static_cast<uint32_t>(r + 2)) << n;
    }
  }
  wait_master_idle();
  EXPECT_EQ(read_file(remote + "_proj_"), read_file(dir + "/.orvnvers/_proj_"));
  EXPECT_EQ(master_version(), 3);
  // Every file of every version comes back here, byte for byte.
  keys(v, {CTRL_S, CTRL_V}, {"2"});
  EXPECT_EQ(v->last_message, std::to_string(names.size()) + " files recovered");
  keys(v, {CTRL_S, CTRL_V}, {"1"});
  EXPECT_EQ(v->last_message, std::to_string(names.size()) + " files recovered");
  for (const std::string& n : names) {
    EXPECT_EQ(read_file(dir + "/1-" + n), n + " first\n") << n;
    EXPECT_EQ(read_file(dir + "/2-" + n), n + " second\n") << n;
  }
  std::string home_c = other_home("c");
  for (const std::string& n : names) EXPECT_EQ(read_file(home_c + "/proj/" + n), n + " third\n") << n;
  use_home(home);
}

// A master host beginning with '-' would reach ssh as an option (here one
// that runs a command): it is refused when given and when read from the
// settings, and nothing is made or run.
TEST_F(SharedMaster, MasterHostBeginningWithADashIsRefused) {
  std::string ran = home + "/proxy-ran";
  std::string host = "-oProxyCommand=touch " + ran + ";";
  const char* refused = "A master host may not begin with '-'.";
  write_file(dir + "/a.txt", "a\n");
  write_file(dir + "/_flist_", "a.txt\n");
  KovWidget* list = open(dir + "/_flist_");
  answering({"r", host}, [&] { list->create_repository(1, nullptr); });
  // Made, the repository would have closed the list's tab.
  ASSERT_FALSE(file_exists(dir + "/.orvnvers"));
  EXPECT_EQ(list->last_message, refused);

  // check-in in a folder without a repository asks for the master too.
  std::string other = home + "/other";
  ASSERT_EQ(mkdir(other.c_str(), 0777), 0);
  write_file(other + "/x.txt", "x\n");
  KovWidget* x = open(other + "/x.txt");
  update_keys(x, {"r", host});
  EXPECT_EQ(x->last_message, refused);
  EXPECT_FALSE(file_exists(other + "/.orvnvers"));

  // Settings written by hand or by an older build.
  Project* p = create({"a.txt"});
  snprintf(p->scp_cmd, sizeof p->scp_cmd, "scp -q -p");
  snprintf(p->master_host, sizeof p->master_host, "%s:", host.c_str());
  ASSERT_TRUE(p->write_settings());
  KovWidget* a = open(dir + "/a.txt");
  write_file(dir + "/a.txt", "a2\n");
  commit_keys(a);
  EXPECT_EQ(a->last_message, refused + std::string(" Version 2 kept here only."));
  update_keys(a);
  EXPECT_EQ(a->last_message, refused);
  EXPECT_FALSE(file_exists(ran));
}

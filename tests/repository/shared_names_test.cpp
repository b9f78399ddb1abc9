// Names a shell or a quoted list might stop at (an apostrophe, a space, a
// leading dash) stay in the project through commits, restarts and a
// checkout from the master over the private sshd, driven through the keys.
#include "shared_master.h"

TEST_F(SharedMaster, EveryAcceptedNameSurvivesCommitsRestartsAndACheckout) {
  const std::vector<std::string> names = {"-dash.txt", "O'Brien.txt", "a.txt", "it's.txt", "my notes.txt", "z.txt"};
  for (const std::string& n : names) write_file(dir + "/" + n, n + " first\n");
  create_on_master({"-dash.txt", "O'Brien.txt", "a.txt", "it's.txt", "my notes.txt", "z.txt"});
  KovWidget* v = open(dir + "/a.txt");
  const char* rounds[] = {"second", "third"};
  for (int r = 0; r < 2; r++) {
    SCOPED_TRACE(rounds[r]);
    for (const std::string& n : names) write_file(dir + "/" + n, n + " " + rounds[r] + "\n");
    commit_keys(v);
    EXPECT_EQ(v->last_message, "Project proj: version " + std::to_string(r + 2) + " commited (6 files modified)");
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
  std::string home_c = other_home("c");
  for (const std::string& n : names) EXPECT_EQ(read_file(home_c + "/proj/" + n), n + " third\n") << n;
  use_home(home);
}

// Two homes change one file over the private sshd, through the keys: no
// committed line is lost without a word. An update names the files changed
// on both sides, keeps this home's text and puts the master's beside it; a
// commit of a file that never saw the master's newer version asks first.
#include "shared_master.h"

namespace {

const char* const HELD_QUESTION = "f.txt changed on the master since your copy: commit over it [y/N]";

// The project of another home read again from its files, as its next run
// would.
void restart(std::set<Project*>& owned) {
  for (Project* p = Project::head; p; p = p->next) owned.insert(p);
  Project::head = nullptr;
}

}  // namespace

// A and B both commit a line to f from version 1; A's reaches the master
// first.
TEST_F(SharedMaster, OneFileCommittedInTwoHomesIsNeverJoinedSilently) {
  write_file(dir + "/f.txt", "one\n");
  create_on_master({"f.txt"});
  std::string home_a = home, home_b = other_home("b");
  std::string dir_b = home_b + "/proj";

  use_home(home_a);
  KovWidget* a_view = commit_version_2("f.txt", "one\nA's line\n");

  use_home(home_b);
  write_file(dir_b + "/f.txt", "one\nB's line\n");
  KovWidget* b_view = open(dir_b + "/f.txt");
  commit_keys(b_view);
  EXPECT_EQ(b_view->last_message,
            "The master has moved on: update the project first. Version 2 kept here only.");

  // B's update keeps B's text and says so; the master's text is beside it.
  update_keys(b_view);
  EXPECT_EQ(b_view->last_message, "Version 2: see 2-f.txt; f.txt kept, changed on both sides");
  expect_fits(b_view->last_message);
  EXPECT_EQ(read_file(dir_b + "/f.txt"), "one\nB's line\n");
  EXPECT_EQ(text_of(b_view), "one\nB's line\n");
  EXPECT_EQ(read_file(dir_b + "/2-f.txt"), "one\nA's line\n");
  wait_master_idle();
  EXPECT_EQ(master_version(), 2);
  EXPECT_EQ(read_file(remote + "_proj_"), read_file(dir + "/.orvnvers/_proj_"));

  // Asked again after a restart: still not the master's, still told.
  restart(owned);
  update_keys(b_view);
  EXPECT_EQ(b_view->last_message, "Version 2: see 2-f.txt; f.txt kept, changed on both sides");

  // Committing it as it is asks; no leaves the master as it was.
  commit_keys(b_view);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], HELD_QUESTION);
  EXPECT_EQ(b_view->last_message, "f.txt not committed: the master has a newer version.");
  expect_fits(b_view->last_message);
  EXPECT_EQ(master_version(), 2);

  // B takes the master's text: up to date. B's line added to it is
  // committed without a question, and A gets both lines.
  write_file(dir_b + "/f.txt", read_file(dir_b + "/2-f.txt"));
  update_keys(b_view);
  EXPECT_EQ(b_view->last_message, "Files and local repository are up to date.");
  write_file(dir_b + "/f.txt", "one\nA's line\nB's line\n");
  commit_keys(b_view);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(b_view->last_message, "Project proj: version 3 commited (1 files modified)");
  EXPECT_EQ(master_version(), 3);

  use_home(home_a);
  update_keys(a_view);
  EXPECT_EQ(a_view->last_message, "Files and local repository are up to date.");
  EXPECT_EQ(read_file(dir + "/f.txt"), "one\nA's line\nB's line\n");
  EXPECT_EQ(text_of(a_view), "one\nA's line\nB's line\n");
}

// A commits a line to f; B, whose buffer of f holds edits, updates and
// keeps them, saves and commits: A's line is not undone without a word.
TEST_F(SharedMaster, EditsKeptThroughAnUpdateAreNotCommittedOverTheMastersVersion) {
  write_file(dir + "/f.txt", "one\n");
  write_file(dir + "/g.txt", "g\n");
  create_on_master({"f.txt", "g.txt"});
  std::string home_a = home, home_b = other_home("b");
  std::string dir_b = home_b + "/proj";

  use_home(home_a);
  commit_version_2("f.txt", "one\nA's line\n");

  use_home(home_b);
  KovWidget* b_view = open(dir_b + "/f.txt");
  keys(b_view, {'B'});  // "Update project [y/N]": no
  ASSERT_EQ(asked.size(), 1u);
  update_keys(b_view);  // "drop the edits": no
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(b_view->last_message, "Version 2: see 2-f.txt; f.txt kept, changed on both sides");
  EXPECT_EQ(text_of(b_view), "Bone\n");
  EXPECT_EQ(read_file(dir_b + "/2-f.txt"), "one\nA's line\n");

  // B saves and commits with g changed too: g goes, f waits.
  write_file(dir_b + "/f.txt", text_of(b_view));
  write_file(dir_b + "/g.txt", "g from B\n");
  commit_keys(b_view);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], HELD_QUESTION);
  EXPECT_EQ(b_view->last_message, "Version 3 commited (1 files); f.txt not: the master's is newer");
  expect_fits(b_view->last_message);
  wait_master_idle();
  EXPECT_EQ(master_version(), 3);

  // The master's newest f still has A's line.
  std::string home_c = other_home("c");
  EXPECT_EQ(read_file(home_c + "/proj/f.txt"), "one\nA's line\n");
  EXPECT_EQ(read_file(home_c + "/proj/g.txt"), "g from B\n");

  // Told, B commits over it: said yes to, B's text is the newest.
  use_home(home_b);
  keys(b_view, {CTRL_S, CTRL_K}, {"y"});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(b_view->last_message, "Project proj: version 4 commited (1 files modified)");
  EXPECT_EQ(master_version(), 4);
  use_home(home_a);
}

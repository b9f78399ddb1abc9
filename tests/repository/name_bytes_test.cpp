// Names that an archiver, a shell or a copy program could read as escapes
// or quoting go to the master and come back byte for byte: pushed, read
// back by an update, and checked out in a second home, over a master
// folder (cp) and over the private sshd (scp, ssh, tar).
#include "shared_master.h"

namespace {

// Backslashes before digits, letters and at the end, quotes, blanks and
// letters beyond ASCII: every one is a name create-repository accepts.
const std::vector<std::string> odd_names = {
    "a.txt",
    "back\\101slash",
    "n\\nx.txt",
    "tab\\t and \\\\ two",
    "\\x41.txt",
    "end\\",
    "q\"uote\".txt",
    "it's.txt",
    "$HOME `id` $(id).txt",
    "star*?[a].txt",
    "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.txt",
    "latin1 \xe9t\xe9.txt",
};

std::string text_of_version(const std::string& name, int v) { return name + " at version " + std::to_string(v) + "\n"; }

}  // namespace

class NameBytes : public SharedMaster {
 protected:
  // Version 1 of every name, made here and copied to the master.
  Project* start(bool remote_master) {
    for (const std::string& n : odd_names) write_file(dir + "/" + n, text_of_version(n, 1));
    if (remote_master) return create_on_master(odd_names);
    master = home + "/master root/";
    Project* p = create(odd_names);
    EXPECT_TRUE(p->prepare_local_root(master.c_str(), true));
    EXPECT_TRUE(p->write_settings());
    EXPECT_TRUE(p->copy_to_master());
    return p;
  }
  // The master's repository folder.
  std::string at_master() const { return master.empty() ? remote : master + "proj/.orvnvers/"; }
  // A second home checked out of the master, with its project.
  Project* second_home(const std::string& name) {
    if (master.empty()) {
      other_home(name);
      return Project::get((home + "/" + name + "/proj/x").c_str());
    }
    std::string h = home + "/" + name;
    EXPECT_EQ(mkdir(h.c_str(), 0777), 0);
    EXPECT_EQ(mkdir((h + "/proj").c_str(), 0777), 0);
    use_home(h);
    Project probe((h + "/proj").c_str());
    EXPECT_TRUE(probe.prepare_local_root(master.c_str(), false));
    Project* p = check_out(probe, h + "/proj");
    if (p) {
      EXPECT_TRUE(p->write_settings());
      EXPECT_GE(p->get_project_version(p->version), 0);
    }
    return p;
  }
  void round_trip(bool remote_master) {
    Project* a = start(remote_master);
    ASSERT_NE(a, nullptr);
    // Version 2 is made here and pushed.
    for (const std::string& n : odd_names) write_file(dir + "/" + n, text_of_version(n, 2));
    ASSERT_EQ(commit(a), static_cast<int>(odd_names.size()));
    ASSERT_EQ(a->update_repo(false), 0) << update_repo_message(a->update_repo(false));
    for (const std::string& n : odd_names)
      EXPECT_EQ(read_file(at_master() + n), read_file(dir + "/.orvnvers/" + n)) << n;
    EXPECT_EQ(read_file(at_master() + "_proj_"), read_file(dir + "/.orvnvers/_proj_"));

    // A second home has every file of version 2, and version 1 beside it.
    Project* b = second_home("b");
    ASSERT_NE(b, nullptr);
    std::string dir_b = home + "/b/proj/";
    EXPECT_EQ(b->version, 2u);
    EXPECT_EQ(b->get_project_version(1), static_cast<int>(odd_names.size()));
    for (const std::string& n : odd_names) {
      EXPECT_EQ(read_file(dir_b + n), text_of_version(n, 2)) << n;
      EXPECT_EQ(read_file(dir_b + "1-" + n), text_of_version(n, 1)) << n;
    }
    // Version 3 from there, taken here by an update (the master's tar).
    for (const std::string& n : odd_names) write_file(dir_b + n, text_of_version(n, 3));
    ASSERT_EQ(commit(b), static_cast<int>(odd_names.size()));
    ASSERT_EQ(b->update_repo(false), 0);
    use_home(home);
    ASSERT_EQ(a->update_repo(true), 0) << update_repo_message(a->update_repo(true));
    EXPECT_EQ(a->version, 3u);
    EXPECT_EQ(a->get_project_version(a->version), static_cast<int>(odd_names.size()));
    for (const std::string& n : odd_names) {
      EXPECT_EQ(read_file(dir + "/.orvnvers/" + n), read_file(dir_b + ".orvnvers/" + n)) << n;
      EXPECT_EQ(read_file(dir + "/" + n), text_of_version(n, 3)) << n;
    }
  }
  std::string master;  // the master folder; empty for the sshd's
};

TEST_F(NameBytes, ThroughAMasterFolder) { round_trip(false); }

TEST_F(NameBytes, ThroughTheSshMaster) { round_trip(true); }

// A version file this side cannot read stops the push before anything
// changes on the master; the message names the file and the program first.
TEST_F(NameBytes, UnreadableVersionFileIsNamedAndTheMasterKeepsItsVersion) {
  Project* a = start(false);
  ASSERT_NE(a, nullptr);
  std::map<std::string, std::string> master_before = snapshot(at_master());
  for (const std::string& n : odd_names) write_file(dir + "/" + n, text_of_version(n, 2));
  ASSERT_EQ(commit(a), static_cast<int>(odd_names.size()));
  // Lost after the commit, as a disk error would lose it.
  ASSERT_EQ(unlink((dir + "/.orvnvers/n\\nx.txt").c_str()), 0);
  EXPECT_EQ(a->update_repo(false), REPO_PROGRAM);
  std::string said = update_repo_message(REPO_PROGRAM);
  EXPECT_EQ(said.rfind("tar: ", 0), 0u) << said;
  EXPECT_NE(said.find("nx.txt: Cannot"), std::string::npos) << said;
  EXPECT_EQ(snapshot(at_master()), master_before);
  EXPECT_EQ(leftovers(dir + "/.orvnvers"), "");
}

// add-to-project copies each name to the master with the copy command
// alone (scp, or cp): the names arrive as they are, and a second home has
// them.
TEST_F(NameBytes, AddedOneByOneOverTheSshMaster) {
  write_file(dir + "/a.txt", "a\n");
  Project* a = create_on_master({"a.txt"});
  for (const std::string& n : odd_names) {
    if (n == "a.txt") continue;
    write_file(dir + "/" + n, text_of_version(n, 1));
    ASSERT_TRUE(a->add_entry(n.c_str())) << n;
    ASSERT_TRUE(a->write_master_file(true));
    ASSERT_TRUE(a->send_file(n.c_str())) << n;
    EXPECT_EQ(read_file(remote + n), read_file(dir + "/.orvnvers/" + n)) << n;
  }
  Project* b = second_home("b");
  ASSERT_NE(b, nullptr);
  for (const std::string& n : odd_names) {
    if (n == "a.txt") continue;
    EXPECT_EQ(read_file(home + "/b/proj/" + n), text_of_version(n, 1)) << n;
  }
}

// Projects: checksums, paths, the master and settings files, the entry table.
#include <cstring>

#include "repo_fixture.h"
#include "repository/check_in.h"

// The empty input gives 11, which the other expected values here show as the seed that is
// multiplied by 12347 before a byte is mixed in.
TEST(ProjectChecksum, KnownValues) {
  EXPECT_EQ(project_checksum(nullptr, 0), 11u);
  const unsigned char a[] = {'a'};
  // For 'a' (97) the expected value is 135817 (11 * 12347) XOR 1843 (97 * 19).
  EXPECT_EQ(project_checksum(a, 1), (11ull * 12347) ^ (97ull * 19));
  // Bytes above 127 count as negative numbers.
  const unsigned char e[] = {0xE9};
  // 0xE9 read as signed is 233 - 256 = -23, so the term is -437, sign-extended to 64 bits before
  // the XOR.
  EXPECT_EQ(project_checksum(e, 1), (11ull * 12347) ^ static_cast<uint64_t>(-23LL * 19));
}

// The master file takes the last directory component between underscores ("b" becomes "_b_"). A
// new project starts at version 1 with no entries.
TEST(ProjectPaths, FormedFromTheDirectory) {
  Project p("/a/b");
  EXPECT_STREQ(p.vers_dir, "/a/b/.orvnvers/");
  EXPECT_STREQ(p.master_file, "/a/b/.orvnvers/_b_");
  EXPECT_STREQ(p.cmd_file, "/a/b/.orvnvers/_cmd_");
  EXPECT_EQ(p.version, 1u);
  EXPECT_EQ(p.count, 0u);
}

// A 251-character directory overflows the path fields: paths_fit is false and get returns null
// instead of a project with shortened paths.
TEST(ProjectPaths, TooLongIsRefusedNotCut) {
  std::string d = "/" + std::string(250, 'x');
  Project p(d.c_str());
  EXPECT_FALSE(p.paths_fit);
  EXPECT_EQ(Project::get((d + "/f").c_str()), nullptr);
}

// base cuts at the last slash and keeps no trailing slash; a name without a directory, or one
// directly under the root, gives null.
TEST(ProjectBase, DirectoryPart) {
  char out[256];
  ASSERT_NE(Project::base("/a/b/c.txt", out, sizeof out), nullptr);
  EXPECT_STREQ(out, "/a/b");
  EXPECT_EQ(Project::base("c.txt", out, sizeof out), nullptr);
  EXPECT_EQ(Project::base("/c.txt", out, sizeof out), nullptr);
}

TEST_F(RepoTest, EmptyFileFirstRecord) {
  write_file(dir + "/empty", "");
  Project* p = create({"empty"});
  // An empty file's checksum is the seed, 11.
  EXPECT_EQ(p->entries[0].checksum, 11u);
  EXPECT_EQ(p->entries[0].size, 0u);
  std::string v = read_file(dir + "/.orvnvers/empty");
  // Each field is left-aligned in 15 columns and ends with a newline, so every line is 16 bytes;
  // this first one holds 16.
  EXPECT_EQ(v.substr(0, 16), "16             \n");
  // header, size 0, count 1, table (16, version 1)
  size_t h = v.find('\n', 16);
  EXPECT_EQ(v.substr(h + 1), "0              \n1              \n16       1     \n");
}

TEST_F(RepoTest, MasterFileRoundTrip) {
  write_file(dir + "/a.txt", "alpha\n");
  write_file(dir + "/b.bin", std::string("\x00\x01\x02\xff", 4));
  Project* p = create({"a.txt", "b.bin"});
  std::string m = read_file(p->master_file);
  size_t eol = m.find('\n');
  ASSERT_NE(eol, std::string::npos);
  // The master file's first line ends with 20 blanks.
  EXPECT_EQ(m.substr(eol - 20, 20), std::string(20, ' '));
  // Names are written between single quotes and followed by a space.
  EXPECT_NE(m.find("'a.txt' "), std::string::npos);
  Project* q = reload();
  ASSERT_NE(q, nullptr);
  ASSERT_EQ(q->count, 2u);
  EXPECT_STREQ(q->entries[1].name, "b.bin");
  EXPECT_EQ(q->entries[0].checksum, p->entries[0].checksum);
  EXPECT_EQ(q->entries[1].type, p->entries[1].type);
  EXPECT_TRUE(q->entries[1].type & BINARY_STORAGE);
  EXPECT_EQ(q->time, p->time);
  // A second get finds the same object.
  EXPECT_EQ(Project::get((dir + "/a.txt").c_str()), q);
}

TEST_F(RepoTest, ShortMasterFileKeepsTheEntriesReadWhole) {
  write_file(dir + "/a", "x");
  Project* p = create({"a"});
  FILE* f = fopen(p->master_file, "w");
  // The header claims 5 entries, but only 'a' has all five fields. Reading keeps version 3 and
  // just the one whole entry.
  fprintf(f, "3 42 5%20s\n'a' 4 1 1 123\n'b' 4 1\n", "");
  fclose(f);
  Project* q = reload();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->version, 3u);
  EXPECT_EQ(q->count, 1u);
  EXPECT_STREQ(q->entries[0].name, "a");
}

TEST_F(RepoTest, SettingsFile) {
  write_file(dir + "/a", "x");
  Project* p = create({"a"});
  // An empty value after '=' is kept as an empty string rather than being skipped.
  write_file(p->cmd_file, "scp_cmd=\nmaster_host=box:\n");
  Project* q = reload();
  ASSERT_NE(q, nullptr);
  EXPECT_STREQ(q->scp_cmd, "");
  EXPECT_STREQ(q->master_host, "box:");
}

TEST_F(RepoTest, TableLimitAndNames) {
  Project* p = create({});
  write_file(dir + "/f", "1");
  // The same name is accepted every time: only the table size limits adding.
  for (int i = 0; i < PROJECT_MAX_FILES; i++) ASSERT_TRUE(p->add_entry("f"));
  EXPECT_FALSE(p->add_entry("f"));  // the 513th
  EXPECT_EQ(p->count, static_cast<uint32_t>(PROJECT_MAX_FILES));
  Project* r = create({});
  std::string long_name(64, 'n');
  write_file(dir + "/" + long_name, "1");
  // A 64-character name, a path that climbs out with "..", and a file that does not exist are all
  // refused, leaving the count at 0.
  EXPECT_FALSE(r->add_entry(long_name.c_str()));
  EXPECT_FALSE(r->add_entry("../escape"));
  EXPECT_FALSE(r->add_entry("missing"));
  EXPECT_EQ(r->count, 0u);
}

TEST_F(RepoTest, RemoveEntryDeletesTheVersionFile) {
  write_file(dir + "/a", "1");
  write_file(dir + "/b", "2");
  write_file(dir + "/c", "3");
  Project* p = create({"a", "b", "c"});
  // Removing "b" shifts "c" down to index 1, and a second removal of "b" finds nothing.
  EXPECT_TRUE(p->remove_entry("b"));
  EXPECT_FALSE(p->remove_entry("b"));
  ASSERT_EQ(p->count, 2u);
  EXPECT_STREQ(p->entries[1].name, "c");
  EXPECT_FALSE(file_exists(dir + "/.orvnvers/b"));
}

// Quitting waits for the background check-in and gives back the saves it
// diverted to "-bkp": nothing typed is left in a side file.
TEST_F(RepoTest, FinishingTheCheckInPutsDivertedSavesBack) {
  std::string f = dir + "/diverted.txt";
  write_file(f, "as the check-in left it\n");
  write_file(f + "-bkp", "saved while it ran\n");
  note_diverted_save(f);
  // Once finished, the "-bkp" content has replaced the file and the "-bkp" file is gone.
  EXPECT_TRUE(finish_background_check_in(5));
  EXPECT_EQ(read_file(f), "saved while it ran\n");
  EXPECT_NE(access((f + "-bkp").c_str(), F_OK), 0);
}

// Lists written by earlier builds are read as they are: names holding
// apostrophes, trailing blanks or a newline, each between plain quotes.
// The newline is no longer taken, and a list read short says so.
TEST_F(RepoTest, ListsWrittenBeforeAreReadAsTheyAre) {
  write_file(dir + "/a", "x");
  Project* p = create({"a"});
  // The second name copies the shape of the fields that follow, so reading must not end a name at
  // its first "' ".
  const std::string names[] = {"it's", "x' 4 1 1 5", "two words ", "new\nline", "-dash", "z"};
  std::string list = "7 42 6" + std::string(20, ' ') + "\n";
  for (const std::string& n : names) list += "'" + n + "' 4 3 2 1234\n";
  write_file(p->master_file, list);
  Project* q = reload();
  ASSERT_NE(q, nullptr);
  ASSERT_EQ(q->count, 6u);
  EXPECT_FALSE(q->list_cut);
  for (uint32_t i = 0; i < 6; i++) {
    EXPECT_EQ(q->entries[i].name, names[i]);
    EXPECT_EQ(q->entries[i].checksum, 1234u) << names[i];
  }
  // Written again, the list is the same bytes.
  ASSERT_TRUE(q->write_master_file(false));
  EXPECT_EQ(read_file(q->master_file), list);

  write_file(dir + "/new\nname", "x");
  // name_problem returns a printf-style message for a name holding a newline, and add_entry
  // refuses that name.
  EXPECT_STREQ(q->name_problem("new\nname"), "Cannot add '%s' to the project.");
  EXPECT_FALSE(q->add_entry("new\nname"));
  EXPECT_EQ(q->count, 6u);

  // 'b' has only three fields, so reading stops after 'a' and sets list_cut.
  write_file(p->master_file, "7 42 3" + std::string(20, ' ') + "\n'a' 4 1 1 123\n'b' 4 1\n'c' 4 1 1 5\n");
  q = reload();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->count, 1u);
  EXPECT_TRUE(q->list_cut);
}

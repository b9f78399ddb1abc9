// Commit and restore: every committed version comes back byte for byte.
#include <utime.h>

#include <random>
#include <vector>

#include "repo_fixture.h"
#include "repository/line_script.h"

namespace {

// Writes the script to a temporary file and rewinds it so apply_line_script reads from its start;
// the applied text is returned and, when ok is given, whether the script was accepted.
std::string run_script(const std::string& old, const std::string& script, bool* ok = nullptr) {
  FILE* f = tmpfile();
  fwrite(script.data(), 1, script.size(), f);
  rewind(f);
  std::vector<unsigned char> out;
  bool r = apply_line_script(reinterpret_cast<const unsigned char*>(old.data()), old.size(), f, out);
  fclose(f);
  if (ok) *ok = r;
  return std::string(out.begin(), out.end());
}

// The script that turns text a into text b.
std::string script(const std::string& a, const std::string& b) {
  return make_line_script(reinterpret_cast<const unsigned char*>(a.data()), a.size(),
                          reinterpret_cast<const unsigned char*>(b.data()), b.size());
}

// Makes the file's time a second later than anything recorded so far, so
// that a restore sees the working file as edited after the commit.
void touch_later(const std::string& path, int seconds) {
  // Both the access and the modification time become the current time plus `seconds`.
  struct utimbuf t;
  t.actime = t.modtime = time(nullptr) + seconds;
  utime(path.c_str(), &t);
}

}  // namespace

TEST(LineScript, IdenticalTextsGiveAnEmptyScript) {
  std::string s = script("a\nb\n", "a\nb\n");
  // The header line "0 0" is padded with spaces to 18 characters plus its newline (19 bytes), and
  // the script ends with a line of 45 dashes (46 bytes); nothing lies between them.
  EXPECT_EQ(s, std::string("0 0") + std::string(15, ' ') + "\n" + std::string(45, '-') + "\n");
  EXPECT_EQ(run_script("a\nb\n", s), "a\nb\n");
}

TEST(LineScript, OneInsertedLine) {
  std::string s = script("a\nc\n", "a\nb\nc\n");
  // Taking off the 19-byte header and the 46-byte terminator leaves only the body: the insert
  // record and the inserted line.
  EXPECT_EQ(s.substr(19, s.size() - 19 - 46), "i 2 (1) (2)\nb\n");
  EXPECT_EQ(s.substr(0, 4), "1 2 ");
}

TEST(LineScript, MalformedScriptsAreRefused) {
  bool ok = true;
  // Each case breaks a different check; a refused script must also leave the output empty.
  const char* cases[] = {
      "",                                      // no header
      "0 0\nx 1 (1) (1)\n-----\n",             // unknown command
      "0 0\nd 9 (1) (2)\n-----\n",             // past the text
      "1 2\ni 1 (1) (5)\nab\n",                // inserted text cut short
      "0 -2\nd 1 (1) (2)\n",                   // no terminator
  };
  for (const char* c : cases) {
    std::string r = run_script("a\nb\n", c, &ok);
    EXPECT_FALSE(ok) << c;
    EXPECT_TRUE(r.empty());
  }
  // An empty result is a result, not a failure.
  std::string s = script("a\n", "");
  EXPECT_EQ(run_script("a\n", s, &ok), "");
  EXPECT_TRUE(ok);
}

TEST(LineScript, RandomEditsRoundTrip) {
  // The fixed seed makes all 400 rounds the same on every run.
  std::mt19937 rng(7);
  const char* words[] = {"x", "y", "z", "", "longer line", "y"};
  for (int round = 0; round < 400; round++) {
    std::string a, b;
    int na = static_cast<int>(rng() % 12), nb = static_cast<int>(rng() % 12);
    for (int i = 0; i < na; i++) a += std::string(words[rng() % 6]) + "\n";
    b = a;
    for (int e = 0; e < nb; e++) {
      // Edits land at any byte offset, not only at line starts, so lines get split and joined; an
      // erase at the very end is moved to offset 0.
      size_t at = b.empty() ? 0 : rng() % (b.size() + 1);
      if (rng() % 2) b.insert(at, std::string(words[rng() % 6]) + "\n");
      else if (!b.empty()) b.erase(at < b.size() ? at : 0, 1 + rng() % 3);
    }
    // Dropping the last byte of either text covers texts without a final newline.
    if (rng() % 3 == 0 && !b.empty()) b.pop_back();  // no final newline
    if (rng() % 4 == 0 && !a.empty()) a.pop_back();
    bool ok = false;
    EXPECT_EQ(run_script(a, script(a, b), &ok), b) << "round " << round;
    EXPECT_TRUE(ok);
  }
}

TEST_F(RepoTest, CommitTwiceWithoutChangeIsUpToDate) {
  write_file(dir + "/a.txt", "one\n");
  Project* p = create({"a.txt"});
  std::string before = read_file(dir + "/.orvnvers/a.txt");
  // Commit returns 0 when no file changed; neither the project version nor the version file moves.
  EXPECT_EQ(commit(p), 0);
  EXPECT_EQ(p->version, 1u);
  EXPECT_EQ(read_file(dir + "/.orvnvers/a.txt"), before);
}

TEST_F(RepoTest, VersionFileLayoutAfterOneChange) {
  write_file(dir + "/a.txt", "one\ntwo\n");
  Project* p = create({"a.txt"});
  write_file(dir + "/a.txt", "one\n2\n");
  ASSERT_EQ(commit(p), 1);
  std::string v = read_file(dir + "/.orvnvers/a.txt");
  // The file opens with a 16-byte field holding the offset of the latest record; the first record
  // starts at offset 16.
  unsigned latest = static_cast<unsigned>(atoi(v.c_str()));
  size_t h1 = v.find('\n', 16);  // first record's header
  EXPECT_EQ(v.substr(16, 2), "1 ");
  // The line after the first record's header holds the offset of the next record, which is the
  // latest one.
  EXPECT_EQ(static_cast<unsigned>(atoi(v.c_str() + h1 + 1)), latest);  // next-offset line
  std::string rest = v.substr(latest);
  EXPECT_EQ(rest.substr(0, 2), "2 ");
  size_t h2 = rest.find('\n');
  // Fixed-width, space-padded fields: 6 is the byte length of "one\n2\n", followed by that text;
  // 16 is the first record's offset.
  EXPECT_EQ(rest.substr(h2 + 1), "6              \none\n2\n2              \n16       1     \n" +
                                     std::to_string(latest) + std::string(8 - std::to_string(latest).size(), ' ') +
                                     " 2     \n");
}

TEST_F(RepoTest, EveryVersionRestoresByteForByte) {
  // Empty text, a text without a final newline, trailing blank lines and one 5000-byte line.
  std::vector<std::string> texts = {
      "first\nsecond\nthird\n",
      "first\nsecond changed\nthird\nfourth\n",
      "",
      "no newline at the end",
      "zero\nfirst\nsecond\nthird\n\n\n",
      std::string(5000, 'q') + "\n" + "tail",
  };
  write_file(dir + "/t.txt", texts[0]);
  Project* p = create({"t.txt"});
  for (size_t i = 1; i < texts.size(); i++) {
    write_file(dir + "/t.txt", texts[i]);
    ASSERT_EQ(commit(p), 1) << i;
  }
  // Create makes version 1 and each of the five commits adds one, so 6.
  ASSERT_EQ(p->version, texts.size());
  Project* q = reload();
  ASSERT_NE(q, nullptr);
  for (size_t v = 1; v < texts.size(); v++) {
    EXPECT_EQ(q->get_project_version(static_cast<uint32_t>(v)), 1) << v;
    // Restoring version v writes "v-t.txt" beside the working file.
    EXPECT_EQ(read_file(dir + "/" + std::to_string(v) + "-t.txt"), texts[v - 1]) << v;
  }
  // The current version over a lost working file.
  unlink((dir + "/t.txt").c_str());
  // The current version is written to the working name itself and sets PROJECT_RESTORED.
  EXPECT_EQ(q->get_project_version(q->version), 1);
  EXPECT_EQ(read_file(dir + "/t.txt"), texts.back());
  EXPECT_TRUE(q->state & PROJECT_RESTORED);
  // Version 0 and any version past the latest are refused with -1.
  EXPECT_EQ(q->get_project_version(0), -1);
  EXPECT_EQ(q->get_project_version(q->version + 1), -1);
}

TEST_F(RepoTest, BinaryVersionsRestoreWhole) {
  std::vector<std::string> bins(3);
  std::mt19937 rng(3);
  for (int v = 0; v < 3; v++)
    for (int i = 0; i < 300 + v * 7; i++) bins[v] += static_cast<char>(rng() & 0xff);
  write_file(dir + "/b.bin", bins[0]);
  write_file(dir + "/t.txt", "text\n");
  Project* p = create({"b.bin", "t.txt"});
  ASSERT_TRUE(p->entries[0].type & BINARY_STORAGE);
  for (size_t i = 1; i < bins.size(); i++) {
    write_file(dir + "/b.bin", bins[i]);
    ASSERT_EQ(commit(p), 1);
  }
  for (uint32_t v = 1; v < 3; v++) {
    // The return counts files written: only b.bin, since t.txt never changed.
    EXPECT_EQ(p->get_project_version(v), 1) << v;  // t.txt is unchanged: not written
    EXPECT_EQ(read_file(dir + "/" + std::to_string(v) + "-b.bin"), bins[v - 1]);
  }
  EXPECT_FALSE(file_exists(dir + "/1-t.txt"));
}

TEST_F(RepoTest, FileAddedLaterIsNotWrittenForOlderVersions) {
  write_file(dir + "/a", "a1\n");
  Project* p = create({"a"});
  write_file(dir + "/a", "a2\n");
  ASSERT_EQ(commit(p), 1);  // version 2
  write_file(dir + "/a", "a3\n");
  ASSERT_EQ(commit(p), 1);  // version 3
  write_file(dir + "/late", "late\n");
  // "late" joins the project at version 3, so version 2 has no copy of it.
  ASSERT_TRUE(p->add_entry("late"));  // recorded in version 3
  write_file(dir + "/late", "late 4\n");
  ASSERT_EQ(commit(p), 1);  // version 4
  EXPECT_EQ(p->get_project_version(2), 1);
  EXPECT_EQ(read_file(dir + "/2-a"), "a2\n");
  EXPECT_FALSE(file_exists(dir + "/2-late"));
}

TEST_F(RepoTest, NewerWorkingFileIsNotOverwritten) {
  write_file(dir + "/a", "a1\n");
  write_file(dir + "/b", "b1\n");
  Project* p = create({"a", "b"});
  write_file(dir + "/a", "edited after the commit\n");
  // A modification time 100 seconds ahead makes "a" newer than its committed version, so the
  // restore keeps it; b was removed, so only b is written (count 1).
  touch_later(dir + "/a", 100);
  unlink((dir + "/b").c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(p->get_project_version(1), 1);  // b only
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "a newer than the repo version, not overwritten\n");
  EXPECT_TRUE(files_not_overwritten);
  EXPECT_EQ(read_file(dir + "/a"), "edited after the commit\n");
  EXPECT_EQ(read_file(dir + "/b"), "b1\n");
  EXPECT_TRUE(p->entries[1].flags & ENTRY_REWRITTEN);
}

TEST_F(RepoTest, DamagedOrMissingVersionFiles) {
  write_file(dir + "/a", "a1\n");
  write_file(dir + "/b", "b1\n");
  Project* p = create({"a", "b"});
  write_file(dir + "/.orvnvers/a", "garbage");
  write_file(dir + "/a", "a2\n");
  std::vector<std::string> notes;
  // The callback gets the context pointer and each note; the damaged file makes the count 0.
  int n = p->record_changes([](void* c, const char* t) { static_cast<std::vector<std::string>*>(c)->push_back(t); },
                            &notes);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "a: format error.");
  unlink((dir + "/.orvnvers/b").c_str());
  unlink((dir + "/b").c_str());
  // A missing version file makes the restore return -2.
  EXPECT_EQ(p->get_project_version(1), -2);
  unlink((dir + "/a").c_str());
  notes.clear();
  p->record_changes([](void* c, const char* t) { static_cast<std::vector<std::string>*>(c)->push_back(t); }, &notes);
  EXPECT_EQ(notes[0], "File a not found???");
}

TEST_F(RepoTest, RecordSizeBeyondTheFileIsAFormatError) {
  write_file(dir + "/a", "a1\n");
  Project* p = create({"a"});
  // The record claims 999999999999 bytes, far beyond the end of the file.
  write_file(dir + "/.orvnvers/a", "16             \n1 0 0 0\n999999999999   \n");
  write_file(dir + "/a", "a2\n");
  std::string note;
  EXPECT_EQ(p->record_changes([](void* c, const char* t) { *static_cast<std::string*>(c) = t; }, &note), 0);
  EXPECT_EQ(note, "a: format error.");
  unlink((dir + "/a").c_str());
  EXPECT_EQ(p->get_project_version(1), -2);
}

TEST_F(RepoTest, CommandLineRestore) {
  write_file(dir + "/a", "v1\n");
  Project* p = create({"a"});
  write_file(dir + "/a", "v2\n");
  ASSERT_EQ(commit(p), 1);
  // Clearing Project::head makes the free get_project_version look the project up again from the
  // path.
  Project::head = nullptr;  // as a fresh run
  testing::internal::CaptureStderr();
  EXPECT_EQ(get_project_version((dir + "/a").c_str(), 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "One file recovered.\n");
  EXPECT_EQ(read_file(dir + "/1-a"), "v1\n");
  testing::internal::CaptureStderr();
  // Version 7 is past the latest version, 2, so it is refused with the allowed range.
  EXPECT_NE(get_project_version((dir + "/a").c_str(), 7), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Version number must be: 0 < v <= 2.\n");
  testing::internal::CaptureStderr();
  // A path outside every project finds nothing to restore.
  EXPECT_NE(get_project_version((home + "/elsewhere/a").c_str(), 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No project to update.\n");
}

// Dictionary order, parsing, loading with its cache, use counts and the
// personal dictionary.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "spell_fixture.h"

namespace {

// pcompare is given two Alias entries that hold only their words; each case states the sign
// expected from the comparison.
TEST(DictionaryOrder, FoldsAccentsAndLetsShorterKeysComeFirst) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"c\xF4te", "cote", 0},   // côte and cote compare equal
      {"cot", "cote", -1},      // a key before its extensions
      {"\xC9" "cran", "Ecran", 0},
      {"\xE9" "cran", "ecrin", -1},
      {"Zebra", "abc", -1},     // case is kept: capitals first
      {"\xFF", "b", 0},         // ÿ folds to b
      {"na\xEFve", "naive", 0},
  };
  for (const Case& c : cases) {
    // Only the word is set, the text is null and both numbers are zero; the const_cast is needed
    // because the word field is not const.
    Alias x{const_cast<char*>(c.a), nullptr, 0, 0}, y{const_cast<char*>(c.b), nullptr, 0, 0};
    int r = pcompare(&x, &y);
    // (r > 0) - (r < 0) turns any result into -1, 0 or 1, so only the sign of what pcompare
    // returns is checked.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(AliasTable, ParsesKeysTextsAndPatternFlags) {
  std::string text = "\n  if\tif (|*) {|+|i}\nfor  for (;;)\n\nsolo\nfo[a-z]*\tX\n\\[lit\tY\n";
  int count = 0;
  unsigned char* copy = nullptr;
  // The third argument, false, asks for no sorting; the table and the copy given back through copy
  // are both released with free.
  Alias* t = KovMode::make_alias_table(reinterpret_cast<unsigned char*>(&text[0]), count, false, &copy, false,
                                       nullptr);
  // There are five entries: the leading empty line, the indent before "if" and the blank line are
  // skipped, and "for  for (;;)" splits at its run of spaces just as "if" splits at its tab.
  ASSERT_EQ(count, 5);
  EXPECT_STREQ(t[0].word, "if");
  EXPECT_STREQ(t[0].text, "if (|*) {|+|i}");
  EXPECT_STREQ(t[1].text, "for (;;)");
  EXPECT_EQ(t[2].text, t[2].word);  // one field: the text is the key
  EXPECT_EQ(t[3].flag, 1);          // a pattern key
  EXPECT_EQ(t[4].flag, 0);          // '[' first, ']' absent
  // One entry past the count, the table ends with a null word.
  EXPECT_EQ(t[5].word, nullptr);
  free(t);
  free(copy);
}

TEST(AliasTable, SortsUniqueAndReportsTheOrder) {
  std::string sorted = "abc\nabd\nb\n";
  std::string unsorted = "b\nabd\nabc\nabc\nlast";  // a last line without its newline counts
  int count = 0;
  unsigned char* copy = nullptr;
  bool resorted = true;
  Alias* t = KovMode::make_alias_table(reinterpret_cast<unsigned char*>(&sorted[0]), count, true, &copy, false,
                                       &resorted);
  // Input that is already in order is reported as not resorted.
  EXPECT_FALSE(resorted);
  EXPECT_EQ(count, 3);
  free(t);
  free(copy);
  t = KovMode::make_alias_table(reinterpret_cast<unsigned char*>(&unsorted[0]), count, true, &copy, true,
                                &resorted);
  EXPECT_TRUE(resorted);
  // The five lines b, abd, abc, abc and last give four entries, because the repeated abc is kept
  // once.
  ASSERT_EQ(count, 4);
  EXPECT_STREQ(t[0].word, "abc");
  EXPECT_STREQ(t[1].word, "abd");
  EXPECT_STREQ(t[3].word, "last");
  EXPECT_NE(exbsearch("abd", 3, t, count), nullptr);
  // exbsearch matches whole keys, so "ab", a prefix of both abc and abd, finds nothing.
  EXPECT_EQ(exbsearch("ab", 2, t, count), nullptr);
  free(t);
  free(copy);
}

TEST(AliasTable, ALongListIsReadWholeAndItsOrderCheckedAcrossItsPieces) {
  // Over a megabyte, which is read in pieces side by side: 8-byte lines, some
  // ended by CR LF, a blank line now and then.
  const int n = 160000;
  std::vector<std::string> keys;
  for (int i = 0; i < n; i++) {
    char k[16];
    snprintf(k, sizeof k, "w%06d", i);
    keys.push_back(k);
  }
  auto list = [&](int bad) {
    std::string text;
    for (int i = 0; i < n; i++) {
      text += i == bad ? "a00000" : keys[i];  // "a00000" sorts before its predecessor
      // About one line in seven ends with CR LF, and a blank line follows every thousandth line,
      // so the reader meets both at many places across its pieces.
      text += i % 7 == 3 ? "\r\n" : "\n";
      if (i % 1000 == 999) text += "\n";
    }
    return text;
  };
  // At eight bytes or more per line, 160000 lines pass 1,280,000 bytes, above the 1,048,576 of 1
  // << 20.
  ASSERT_GT(list(-1).size(), 1u << 20);
  ParsedList sorted(list(-1));
  EXPECT_FALSE(sorted.resorted);
  ASSERT_EQ(sorted.count, n);
  bool same = true;
  // Every line has one field, so each text must be the very pointer of its word, as with "solo"
  // above.
  for (int i = 0; i < n && same; i++) same = keys[i] == sorted.table[i].word && sorted.table[i].text == sorted.table[i].word;
  EXPECT_TRUE(same);
  EXPECT_EQ(sorted.table[n].word, nullptr);
  // An entry out of order is seen wherever it falls, in a piece or at its start.
  for (int quarter = 1; quarter < 4; quarter++)
    for (int bad = n * quarter / 4 - 3; bad <= n * quarter / 4 + 3; bad++) {
      // For the first quarter, bad runs from 39997 to 40003; the stray "a00000" sorts before every
      // "w" key and so comes first, and because no key repeats the count stays n.
      ParsedList unsorted(list(bad));
      EXPECT_TRUE(unsorted.resorted) << bad;
      EXPECT_STREQ(unsorted.table[0].word, "a00000");
      EXPECT_EQ(unsorted.count, n);
    }
}

// Each test gets a new folder for its dictionaries.
class Dictionaries : public ::testing::Test {
 protected:
  void SetUp() override { dir = fresh_dir(); }
  std::string dir;
};

TEST_F(Dictionaries, AnUnsortedMainDictionaryIsSortedAndRewrittenInItsCompression) {
  for (bool gz : {false, true}) {
    std::string path = dir + (gz ? "/m.gz" : "/m");
    std::string text = L1("zoo\ncôte\napple\n");
    if (gz) write_gzip(path, text);
    else write_text(path, text);
    KovMode m;
    m.load_dictionary(&path[0], KovMode::DICT_MAIN);
    ASSERT_EQ(m.dict_count[0], 3);
    EXPECT_STREQ(m.dict[0][0].word, "apple");
    // The accented word is found under "cote" because the comparison folds accents, as the order
    // test above shows.
    EXPECT_NE(exbsearch("cote", 4, m.dict[0], 3), nullptr);
    // The same sorted text is expected whether the file was written plain or with gzip.
    EXPECT_EQ(read_gzip(path), L1("apple\ncôte\nzoo\n")) << gz;
    // The rewritten file keeps its compression.
    FILE* f = fopen(path.c_str(), "rb");
    unsigned char b0 = static_cast<unsigned char>(fgetc(f));
    fclose(f);
    // 0x1F is the first byte of gzip's magic number, so only the gzip file may start with it after
    // the rewrite.
    EXPECT_EQ(b0 == 0x1F, gz);
  }
}

// Tens of thousands of lines that gzip packs into a few hundred bytes, not in
// order: the last words sort first.
std::string compressible_list() {
  std::string text;
  // 40000 lines of "zebra", then mango, kiwi and apple, give 40003 lines in all.
  for (int i = 0; i < 40000; i++) text += "zebra\n";
  return text + "mango\r\nkiwi\napple\n";
}
const char* const compressible_sorted_head = "apple\nkiwi\nmango\nzebra\n";

size_t lines_of(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

void expect_whole_list(const KovMode& m, const std::string& path) {
  // 40003 is every line, including the 40000 repeated zebras.
  ASSERT_EQ(m.dict_count[0], 40003) << path;
  for (const char* w : {"apple", "kiwi", "mango", "zebra"})
    EXPECT_NE(exbsearch(w, static_cast<int>(strlen(w)), m.dict[0], m.dict_count[0]), nullptr) << w;
  // Once sorted, apple, kiwi and mango come before the zebras, so entry 2 is mango, and its CR
  // must not be part of the word.
  EXPECT_STREQ(m.dict[0][2].word, "mango") << "the carriage return before the newline is a blank";
}

TEST_F(Dictionaries, ACompressibleUnsortedGzipListLoadsWholeAndIsRewrittenWhole) {
  std::string path = dir + "/big_dict.gz";
  write_gzip(path, compressible_list());
  // Fewer than 1000 bytes on disk hold 240000 bytes of zebras alone, so a small file unpacks into
  // a large table.
  ASSERT_LT(raw_bytes(path).size(), 1000u);
  testing::internal::CaptureStderr();
  KovMode m;
  m.load_dictionary(&path[0], KovMode::DICT_MAIN);
  // The words of this list do not let the language be found, and that is the only message printed.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot infer the language of the dictionary: '" + path + "'\n");
  expect_whole_list(m, path);
  std::string back = read_gzip(path);
  EXPECT_EQ(lines_of(back), 40003u);
  EXPECT_EQ(back.compare(0, strlen(compressible_sorted_head), compressible_sorted_head), 0);
  // No temporary file is left beside it, only its index.
  std::string listing;
  // LC_ALL=C fixes the order ls uses, so the dot file comes first; -A shows hidden files but
  // leaves out . and ..
  if (FILE* ls = popen(("LC_ALL=C ls -A '" + dir + "'").c_str(), "r")) {
    char b[256];
    while (fgets(b, sizeof b, ls)) listing += b;
    pclose(ls);
  }
  EXPECT_EQ(listing, ".big_dict.gz.index\nbig_dict.gz\n");
}

TEST_F(Dictionaries, ReadOnlyAndSystemDictionariesAreSortedInMemoryOnly) {
  // Read-only in the home folder: the failure to save is said.
  std::string ro = dir + "/ro_dict.gz";
  write_gzip(ro, compressible_list());
  // The file is read-only, so saving the sorted list fails.
  chmod(ro.c_str(), 0444);
  // Outside the home folder: a system file, silently left alone.
  char tmpl[] = "/tmp/orvn-sysdict-XXXXXX";
  // mkdtemp under /tmp puts this file outside the home folder, where no rewrite is tried or
  // reported.
  std::string sys = std::string(mkdtemp(tmpl)) + "/sys_dict.gz";
  write_gzip(sys, compressible_list());
  std::string ro_before = raw_bytes(ro), sys_before = raw_bytes(sys);
  testing::internal::CaptureStderr();
  KovMode a, b;
  a.load_dictionary(&ro[0], KovMode::DICT_MAIN);
  b.load_dictionary(&sys[0], KovMode::DICT_MAIN);
  std::string err = testing::internal::GetCapturedStderr();
  expect_whole_list(a, ro);
  expect_whole_list(b, sys);
  EXPECT_NE(err.find("Cannot save the sorted dictionary to '" + ro + "'\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("Cannot save the sorted dictionary to '" + sys), std::string::npos) << err;
  EXPECT_EQ(raw_bytes(ro), ro_before);
  EXPECT_EQ(raw_bytes(sys), sys_before);
  // The /tmp folder is removed by hand because it is not the fixture's folder.
  EXPECT_EQ(system(("rm -rf '" + sys.substr(0, sys.rfind('/')) + "'").c_str()), 0);
}

TEST_F(Dictionaries, ADamagedGzipDictionaryIsNotReadInPartNorRewritten) {
  std::string path = dir + "/cut_dict.gz";
  write_gzip(path, compressible_list());
  std::string bytes = raw_bytes(path);
  // Dropping the last 12 bytes removes gzip's 8-byte trailer (its CRC and size) and part of the
  // compressed data before it.
  write_text(path, bytes.substr(0, bytes.size() - 12));  // the end of the stream is lost
  std::string before = raw_bytes(path);
  testing::internal::CaptureStderr();
  KovMode m;
  m.load_dictionary(&path[0], KovMode::DICT_MAIN);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot read dictionary: '" + path + "'\n");
  // Nothing is loaded at all, rather than the lines read before the break.
  EXPECT_EQ(m.dict_count[0], 0);
  EXPECT_EQ(raw_bytes(path), before);
}

TEST_F(Dictionaries, ASortedDictionaryIsNotRewrittenAndIsSharedBetweenModes) {
  std::string path = dir + "/sorted";
  write_text(path, "apple\nbanana\n");
  chmod(path.c_str(), 0444);  // a rewrite would fail and say so
  testing::internal::CaptureStderr();
  KovMode a, b;
  a.load_dictionary(&path[0], KovMode::DICT_MAIN);
  // The second mode loads the same file as its alternate dictionary, slot 1, while the first mode
  // uses slot 0.
  b.load_dictionary(&path[0], KovMode::DICT_ALT);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("Cannot save"), std::string::npos);
  // Both modes point at the same table and the same use counts, not at copies.
  EXPECT_EQ(a.dict[0], b.dict[1]);
  EXPECT_EQ(a.dict_freq[0], b.dict_freq[1]);
  int records = 0;
  // all_dicts is a linked list of loaded files; a single record for this path shows that the
  // second load reused the first.
  for (DictRecord* r = KovMode::all_dicts; r; r = r->next) records += path == r->path;
  EXPECT_EQ(records, 1);
}

TEST_F(Dictionaries, AMissingDictionaryIsReportedOnceAndLeavesNoTable) {
  std::string path = dir + "/absent_dict.gz";
  testing::internal::CaptureStderr();
  KovMode a, b;
  a.load_dictionary(&path[0], KovMode::DICT_MAIN);
  // The second mode that names the missing file adds no second message.
  b.load_dictionary(&path[0], KovMode::DICT_MAIN);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Cannot read dictionary: '" + path + "'\n");
  EXPECT_EQ(a.dict[0], nullptr);
  EXPECT_EQ(b.dict_count[0], 0);
}

// Installed while the editor runs (tools/install-dictionaries), a dictionary
// that was missing is read by the next mode that names it.
TEST_F(Dictionaries, ADictionaryMissingOnceIsReadWhenItIsThereLater) {
  std::string path = dir + "/late_dict";
  testing::internal::CaptureStderr();
  KovMode a, b;
  a.load_dictionary(&path[0], KovMode::DICT_MAIN);
  // The file appears between the two loads, as an install while the editor runs would make it.
  write_text(path, "apple\nbanana\ncherry\n");
  b.load_dictionary(&path[0], KovMode::DICT_ALT);
  std::string err = testing::internal::GetCapturedStderr();
  std::string said = "Cannot read dictionary: '" + path + "'\n";
  EXPECT_EQ(err.find(said), 0u) << err;
  // Searching from offset 1 finds no second copy of the message, so the second load read the file
  // without complaint.
  EXPECT_EQ(err.find(said, 1), std::string::npos) << "said twice: " << err;
  EXPECT_EQ(a.dict[0], nullptr);
  ASSERT_NE(b.dict[1], nullptr);
  EXPECT_EQ(b.dict_count[1], 3);
  EXPECT_STREQ(b.dict[1][1].word, "banana");
}

TEST_F(Dictionaries, LanguageComesFromTheSampleWords) {
  std::string en = dir + "/en", other = dir + "/other";
  write_text(en, "thorough\nuncranked\nyawing\nzebra\n");
  // This list lacks the other two sample words, and its language is not inferred, as the message
  // on stderr confirms.
  write_text(other, "thorough\nzebra\n");
  testing::internal::CaptureStderr();
  KovMode m;
  m.load_dictionary(&en[0], KovMode::DICT_MAIN);
  m.load_dictionary(&other[0], KovMode::DICT_ALT);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(m.dict_lang[0], 1);
  EXPECT_EQ(m.dict_lang[1], 127);
  EXPECT_NE(err.find("Cannot infer the language of the dictionary: '" + other + "'"), std::string::npos);
}

TEST_F(Dictionaries, UseCountsAreReadCappedWrittenAndTheirFileRemovedWhenAllZero) {
  std::string path = dir + "/words.gz";
  write_gzip(path, "alpha\nbeta\ngamma\n");
  std::string fq = dir + "/words-fq.gz";
  // 70000 is above 65535, the largest count kept; the line without a tab and the count for a word
  // not in the list are skipped.
  write_gzip(fq, "70000\tbeta\n3\tgamma\ngarbage line\n5\tunknown\n");
  KovMode m;
  m.load_dictionary(&path[0], KovMode::DICT_MAIN);
  ASSERT_EQ(m.dict_count[0], 3);
  EXPECT_EQ(m.dict_freq[0][0], 0);
  EXPECT_EQ(m.dict_freq[0][1], 65535);
  EXPECT_EQ(m.dict_freq[0][2], 3);
  m.dict_freq[0][1] = 7;
  // save_frequencies takes no mode and works from the shared records; alpha's zero count is left
  // out of what it writes.
  KovMode::save_frequencies();
  EXPECT_EQ(read_gzip(fq), "7\tbeta\n3\tgamma\n");
  m.dict_freq[0][1] = m.dict_freq[0][2] = 0;
  KovMode::save_frequencies();
  // Once every count is zero, the counts file is deleted rather than written empty.
  EXPECT_FALSE(exists(fq));
}

TEST_F(Dictionaries, PersonalAdditionsCreateAppendAndAreSharedByPath) {
  for (bool gz : {false, true}) {
    std::string path = dir + (gz ? "/perso.gz" : "/perso");
    if (gz) write_gzip(path, "zulu\n");
    KovMode a, b;
    a.load_dictionary(&path[0], KovMode::DICT_USER);
    b.load_dictionary(&path[0], KovMode::DICT_USER);
    // A missing plain file gives an empty table with no message; the gzip file already holds zulu.
    EXPECT_EQ(a.dict_count[2], gz ? 1 : 0);  // missing: an empty table, no message
    unsigned char w[] = "mot";
    // add_to_dict returns 0 when the word is added to the table and appended to the file, which is
    // created if it is missing.
    ASSERT_EQ(a.add_to_dict(w, 3), 0);
    ASSERT_EQ(a.dict_count[2], gz ? 2 : 1);
    EXPECT_NE(exbsearch("mot", 3, a.dict[2], a.dict_count[2]), nullptr);
    EXPECT_EQ(read_gzip(path), gz ? "zulu\nmot\n" : "mot\n");
    // The other mode naming the file sees the word on its next use.
    EXPECT_EQ(b.user_record, a.user_record);
  }
  KovMode none;
  unsigned char w[] = "x";
  // The return is 1 for a mode with no personal dictionary, since it has nowhere to add the word.
  EXPECT_EQ(none.add_to_dict(w, 1), 1);
  std::string unwritable = dir + "/no/such/dir/perso";
  KovMode c;
  c.load_dictionary(&unwritable[0], KovMode::DICT_USER);
  // The return is 2 here because the file's folder does not exist, so the addition cannot be
  // written.
  EXPECT_EQ(c.add_to_dict(w, 1), 2);
}

}  // namespace



// The prepared index beside a dictionary: the same table as the dictionary
// read and parsed, made again when the dictionary changes, and passed over
// when damaged.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "spell_fixture.h"
#include "spelling/dictionary_index.h"

namespace {

// A dictionary loaded as a new start of the editor loads it: with a cache of
// its own, given back afterwards.
struct FreshLoad {
  explicit FreshLoad(const std::string& path) {
    DictRecord* saved = KovMode::all_dicts;
    KovMode::all_dicts = nullptr;
    std::string p = path;
    mode.load_dictionary(&p[0], KovMode::DICT_MAIN);
    record = KovMode::all_dicts;
    KovMode::all_dicts = saved;
  }
  ~FreshLoad() {
    if (!record) return;
    free(record->table);
    free(record->text);
    free(record->freq);
    free(record->path);
    delete record;
  }
  FreshLoad(const FreshLoad&) = delete;
  FreshLoad& operator=(const FreshLoad&) = delete;
  bool from_index() const { return record && record->from_index; }
  // Everything a mode takes from the load, one entry a line.
  std::string described() const {
    std::string s = "count " + std::to_string(mode.dict_count[0]) + " language " + std::to_string(mode.dict_lang[0]);
    if (record) s += " size " + std::to_string(record->size) + " gzip " + std::to_string(record->gzip);
    s += "\n";
    for (int i = 0; i < mode.dict_count[0]; i++) {
      const Alias& a = mode.dict[0][i];
      s += std::string(a.word) + "\t" + (a.text == a.word ? "=" : a.text) + "\t" + std::to_string(a.flag) + "\t" +
           std::to_string(mode.dict_freq[0][i]) + "\n";
    }
    if (mode.dict_count[0] > 0 && mode.dict[0][mode.dict_count[0]].word) s += "no null entry after the table\n";
    return s;
  }
  KovMode mode;
  DictRecord* record = nullptr;
};

// Waits until the file system's clock has moved past the file's last change:
// an index written from then on is seen as made after it (one written in
// the same tick is never trusted).
void wait_for_the_clock_past(const std::string& path) {
  struct stat of;
  ASSERT_EQ(stat(path.c_str(), &of), 0);
  std::string probe = path + ".clock";
  for (;;) {
    write_text(probe, "x");
    struct stat now;
    ASSERT_EQ(stat(probe.c_str(), &now), 0);
    auto after = [&](const timespec& t) {
      return now.st_mtim.tv_sec > t.tv_sec || (now.st_mtim.tv_sec == t.tv_sec && now.st_mtim.tv_nsec > t.tv_nsec);
    };
    if (after(of.st_ctim) && after(of.st_mtim)) break;
  }
  unlink(probe.c_str());
}

// Loads the dictionary, without an index, until its index is made and
// trusted; what the parse gave.
std::string parsed_then_indexed(const std::string& path) {
  unlink(dictionary_index_path(path.c_str()).c_str());
  std::string parsed;
  {
    FreshLoad first(path);
    EXPECT_FALSE(first.from_index()) << path;
    parsed = first.described();
  }
  // The index made in the same clock tick as the dictionary is made again.
  for (int tries = 0; tries < 3; tries++) {
    wait_for_the_clock_past(path);
    FreshLoad again(path);
    EXPECT_EQ(again.described(), parsed) << path;
    if (again.from_index()) return parsed;
  }
  ADD_FAILURE() << "the index of " << path << " is never used";
  return parsed;
}

class DictionaryIndex : public ::testing::Test {
 protected:
  void SetUp() override { dir = fresh_dir(); }
  std::string dir;
};

TEST_F(DictionaryIndex, GivesTheTableThatReadingTheDictionaryGives) {
  struct Case {
    const char* name;
    std::string text;
    bool gz;
  } cases[] = {
      {"sorted", "apple\nbanana\ncherry\n", false},
      {"unsorted.gz", L1("zoo\ncôte\ncote\napple\nÉcran\n"), true},
      // Two fields, a pattern key, CR LF ends, blank lines, no last newline.
      {"fields", L1("  alpha one two\r\n\nbe[a-z]*\tB\nbeta\r\n\n\ncôté\tcoast\ngamma\tG  g\nzeta"), false},
      {"english.gz", "thorough\nuncranked\nyawing\nzebra\n", true},
  };
  for (const Case& c : cases) {
    std::string path = dir + "/" + c.name;
    if (c.gz) write_gzip(path, c.text);
    else write_text(path, c.text);
    write_gzip(dir + "/" + std::string(c.name).substr(0, std::string(c.name).find('.')) + "-fq.gz", "4\tbanana\n9\tzoo\n");
    testing::internal::CaptureStderr();
    std::string parsed = parsed_then_indexed(path);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(exists(dictionary_index_path(path.c_str()))) << c.name;
    EXPECT_NE(parsed.find("\n"), parsed.size() - 1) << c.name << ": no entries";
  }
}

TEST_F(DictionaryIndex, ADictionaryOutsideTheHomeFolderHasNone) {
  char tmpl[] = "/tmp/orvn-sysdict-XXXXXX";
  std::string folder = mkdtemp(tmpl);
  std::string path = folder + "/sys_dict";
  write_text(path, "apple\nbanana\n");
  testing::internal::CaptureStderr();
  {
    FreshLoad load(path);
    EXPECT_EQ(load.mode.dict_count[0], 2);
  }
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(exists(dictionary_index_path(path.c_str())));
  EXPECT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
}

TEST_F(DictionaryIndex, AChangedDictionaryIsReadAgainAndIndexedAnew) {
  // Each change leaves a dictionary whose words the old index does not hold.
  struct Change {
    const char* what;
    void (*apply)(const std::string& path);
  } changes[] = {
      {"rewritten in place, same size",
       [](const std::string& p) {
         FILE* f = fopen(p.c_str(), "r+b");
         ASSERT_TRUE(f);
         fputs("apple\nbanjo\n", f);
         fclose(f);
       }},
      {"replaced through a rename",
       [](const std::string& p) {
         write_text(p + ".new", "apple\nbanana\nbanjo\n");
         ASSERT_EQ(rename((p + ".new").c_str(), p.c_str()), 0);
       }},
      {"appended to", [](const std::string& p) {
         FILE* f = fopen(p.c_str(), "ab");
         ASSERT_TRUE(f);
         fputs("banjo\n", f);
         fclose(f);
       }},
  };
  for (const Change& c : changes) {
    std::string path = dir + "/changing";
    write_text(path, "apple\nbanana\n");
    testing::internal::CaptureStderr();
    parsed_then_indexed(path);
    c.apply(path);
    {
      FreshLoad load(path);
      EXPECT_FALSE(load.from_index()) << c.what;
      EXPECT_NE(exbsearch("banjo", 5, load.mode.dict[0], load.mode.dict_count[0]), nullptr) << c.what;
    }
    std::string parsed = parsed_then_indexed(path);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(parsed.find("banjo\t"), std::string::npos) << c.what;
    unlink(path.c_str());
  }
}

TEST_F(DictionaryIndex, ADamagedIndexIsPassedOverAndMadeAgain) {
  // Damage done to a good index's bytes (the header is 104 bytes, then a
  // 32-bit word per entry, then the words).
  struct Damage {
    const char* what;
    std::string (*apply)(std::string index);
  } damages[] = {
      {"emptied", [](std::string) { return std::string(); }},
      {"one byte short", [](std::string s) { return s.substr(0, s.size() - 1); }},
      {"cut in half", [](std::string s) { return s.substr(0, s.size() / 2); }},
      {"the header only", [](std::string s) { return s.substr(0, 104); }},
      {"a letter of a word changed", [](std::string s) { return s.replace(s.find("banana"), 1, "c"); }},
      {"an entry pointing elsewhere", [](std::string s) { return s.replace(104 + 4, 1, 1, '\x01'); }},
      {"an entry pointing past the end", [](std::string s) { return s.replace(104 + 4 + 2, 1, 1, '\x3F'); }},
      {"its count grown", [](std::string s) { return s.replace(12, 1, 1, static_cast<char>(s[12] + 1)); }},
      {"another magic", [](std::string s) { return s.replace(0, 4, "ORVN"); }},
      {"garbage of its size", [](std::string s) { return std::string(s.size(), '\x5A'); }},
      {"a byte more", [](std::string s) { return s + '\0'; }},
  };
  std::string path = dir + "/damaged";
  write_text(path, "apple\nbanana\ncherry\n");
  std::string index = dictionary_index_path(path.c_str());
  testing::internal::CaptureStderr();
  std::string parsed = parsed_then_indexed(path);
  std::string good = slurp(index);
  ASSERT_GT(good.size(), 104u);
  for (const Damage& d : damages) {
    write_text(index, d.apply(good));
    {
      FreshLoad load(path);
      EXPECT_FALSE(load.from_index()) << d.what;
      EXPECT_EQ(load.described(), parsed) << d.what;
    }
    // Made again whole: the next start uses it.
    EXPECT_EQ(parsed_then_indexed(path), parsed) << d.what;
  }
  // The index of another dictionary under this one's name.
  std::string other = dir + "/other";
  write_text(other, "apple\nbanana\ncherry\n");
  parsed_then_indexed(other);
  write_text(index, slurp(dictionary_index_path(other.c_str())));
  {
    FreshLoad load(path);
    EXPECT_FALSE(load.from_index());
    EXPECT_EQ(load.described(), parsed);
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace

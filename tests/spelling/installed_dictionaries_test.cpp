// The dictionaries that tools/install-dictionaries builds from the system's
// word lists: in the editor's order, recognised as their languages, and never
// written over once there.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "spell_fixture.h"

namespace {

class InstalledDictionaries : public ::testing::Test {
 protected:
  // The builder's output is made once per build folder and copied from
  // there (cmake/cached_dictionaries.sh runs tools/install-dictionaries into
  // its cache): each test runs in a process of its own, and building every
  // dictionary again in each would take most of a test's time limit.
  static void SetUpTestSuite() {
    folder = fresh_dir() + "/dict";
    std::string cmd = std::string(ORVN_SOURCE_DIR) + "/cmake/cached_dictionaries.sh '" + folder + "' '" +
                      ORVN_BINARY_DIR + "' > '" + folder + ".log' 2>&1";
    status = system(cmd.c_str());
  }
  static std::string folder;
  static int status;
};
std::string InstalledDictionaries::folder;
int InstalledDictionaries::status = -1;

struct Expected {
  const char* file;
  int language;           // index in KovMode::lang_code
  const char* word;       // a word of the language, UTF-8
  int at_least;           // words kept from the list
};

// Shown in the test's name and its messages by its file.
void PrintTo(const Expected& e, std::ostream* os) { *os << e.file; }

const Expected expected[] = {
    {"french_dict.gz", 0, "\xC3\xA9l\xC3\xA8ve", 300000},
    {"english_dict.gz", 1, "thoroughly", 500000},
    {"german_dict.gz", 2, "Stra\xC3\x9F" "e", 300000},
    {"spanish_dict.gz", 3, "ma\xC3\xB1" "ana", 80000},
    {"portuguese_dict.gz", 4, "cora\xC3\xA7\xC3\xA3o", 400000},
    {"italian_dict.gz", 5, "citt\xC3\xA0", 100000},
};

// One test for each language, so that each stays well inside the per-test
// time limit on a loaded machine.
class InstalledDictionary : public InstalledDictionaries, public ::testing::WithParamInterface<Expected> {};

TEST_P(InstalledDictionary, IsInTheEditorsOrderAndRecognisedAsItsLanguage) {
  ASSERT_EQ(status, 0) << "the word-list packages of the Makefile must be installed";
  {
    const Expected& e = GetParam();
    std::string path = folder + "/" + e.file;
    std::string text = read_gzip(path);
    ASSERT_NE(text, "<missing>");
    {
      // The order check of the table builder finds nothing to sort.
      ParsedList list(text);
      EXPECT_FALSE(list.resorted);
      EXPECT_GE(list.count, e.at_least);
      bool possessive = false;
      for (int i = 0; i < list.count && !possessive; i++) {
        const Alias& a = list.table[i];
        size_t n = strlen(a.word);
        possessive = n > 2 && strcmp(a.word + n - 2, "'s") == 0;
        EXPECT_EQ(a.text, a.word) << "one word a line: " << a.word;
      }
      EXPECT_FALSE(possessive);
    }

    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    testing::internal::CaptureStderr();
    KovMode m;
    m.load_dictionary(&path[0], KovMode::DICT_MAIN);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(m.dict_lang[0], e.language);
    std::string w = L1(e.word);
    Alias* hit = exbsearch(w.c_str(), static_cast<int>(w.size()), m.dict[0], m.dict_count[0]);
    ASSERT_NE(hit, nullptr) << e.word;
    // The folded search may land on another accentuation; the exact one is there.
    bool exact = false;
    for (Alias* a = hit; a >= m.dict[0] && !exact && strlen(a->word) == w.size(); a--) exact = w == a->word;
    for (Alias* a = hit; a->word && !exact && strlen(a->word) == w.size(); a++) exact = w == a->word;
    EXPECT_TRUE(exact) << e.word;
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtime, before.st_mtime) << "a sorted dictionary is not written back";
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, InstalledDictionary, ::testing::ValuesIn(expected),
                         [](const ::testing::TestParamInfo<Expected>& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('_'));
                         });

TEST_F(InstalledDictionaries, AnExistingDictionaryIsNeverOverwritten) {
  ASSERT_EQ(status, 0);
  // A copy of the suite's folder: its dictionaries stay as built for the
  // other test, whichever runs first, and the copy has nothing left to build.
  std::string own = fresh_dir() + "/dict";
  std::string copy = "cp -r '" + folder + "' '" + own + "'";
  ASSERT_EQ(system(copy.c_str()), 0);
  std::string mine = own + "/english_dict.gz";
  write_gzip(mine, "mine\n");
  std::string cmd = std::string(ORVN_SOURCE_DIR) + "/tools/install-dictionaries '" + own + "' > /dev/null 2>&1";
  EXPECT_EQ(system(cmd.c_str()), 0);
  EXPECT_EQ(read_gzip(mine), "mine\n");
}

}  // namespace

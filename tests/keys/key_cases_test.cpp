// Runs every case folder of tests/keys: start text, keys, expected text.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/char_code.h"
#include "editor_fixture.h"
#include "window_fixture.h"

namespace {

const std::string cases_dir = std::string(ORVN_SOURCE_DIR) + "/tests/keys";

bool read_file(const std::string& path, std::string& out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[4096];
  size_t k;
  out.clear();
  while ((k = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, k);
  fclose(f);
  return true;
}

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  DIR* d = opendir(cases_dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    struct stat st;
    if (name[0] != '.' && stat((cases_dir + "/" + name + "/keys").c_str(), &st) == 0) names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Each case runs with a HOME of its own, empty at its start and removed at its
// end. Its keys may complete file names there ("~/M" in a file question), so
// a file left in HOME by any test before it, or by an earlier run of the same
// case, would change what those keys do.
class HomeOfOneCase {
 public:
  HomeOfOneCase() : outer_(KovBuffer::home_dir) {
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvn-case-XXXXXX";
    if (mkdtemp(&tmpl[0])) own_ = tmpl;
    if (own_.empty()) return;
    setenv("HOME", own_.c_str(), 1);
    KovBuffer::home_dir = own_;
  }
  ~HomeOfOneCase() {
    if (own_.empty()) return;
    setenv("HOME", outer_.c_str(), 1);
    KovBuffer::home_dir = outer_;
    std::error_code ignored;
    std::filesystem::remove_all(own_, ignored);
  }
  bool made() const { return !own_.empty(); }

 private:
  std::string outer_, own_;
};

// A marked text (a '|' at the point) converted as a whole, so that a letter
// joined with the bytes after it across the point shows as the save would
// write it; the mark goes back where the text before it ends once converted.
std::string convert_marked(const std::string& marked, std::string (*convert)(const std::string&)) {
  size_t at = marked.find('|');
  if (at == std::string::npos) return convert(marked);
  std::string whole = convert(marked.substr(0, at) + marked.substr(at + 1));
  size_t point = std::min(convert(marked.substr(0, at)).size(), whole.size());
  return whole.substr(0, point) + "|" + whole.substr(point);
}

std::string decode(const std::string& s) {
  std::string out(s.size(), '\0');
  out.resize(decode_utf8(reinterpret_cast<const unsigned char*>(s.data()), s.size(),
                         reinterpret_cast<unsigned char*>(&out[0]), KEEP_CR, false));
  return out;
}

std::string encode(const std::string& s) {
  std::string out(4 * s.size() + 1, '\0');
  out.resize(KovBuffer::iso2utf8(reinterpret_cast<const unsigned char*>(s.data()),
                                 reinterpret_cast<unsigned char*>(&out[0]), s.size()));
  return out;
}

std::string utf8_to_internal(const std::string& marked) { return convert_marked(marked, decode); }
std::string internal_to_utf8(const std::string& marked) { return convert_marked(marked, encode); }

class KeyCase : public ::testing::TestWithParam<std::string> {};

TEST_P(KeyCase, GivesTheExpectedTextAndPoint) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  HomeOfOneCase home;
  ASSERT_TRUE(home.made()) << "no temporary folder for the case's HOME";
  const std::string dir = cases_dir + "/" + GetParam();
  std::string in, keys, out;
  ASSERT_TRUE(read_file(dir + "/in", in)) << dir << "/in";
  ASSERT_TRUE(read_file(dir + "/keys", keys)) << dir << "/keys";
  ASSERT_TRUE(read_file(dir + "/out", out)) << dir << "/out";
  struct stat st;
  // A UTF-8 case: the buffer holds the text as a loaded UTF-8 file would, and
  // the letters of the keys are typed as a keyboard sends them.
  bool utf8 = stat((dir + "/utf8").c_str(), &st) == 0;
  if (stat((dir + "/window").c_str(), &st) == 0) {
    // The case asks questions: it runs in an editing window with its prompt line.
    WindowEditor ed;
    ed.view()->utf8_charset = utf8;
    ed.letters_as_text = utf8;
    ed.load(utf8 ? utf8_to_internal(in) : in);
    ASSERT_TRUE(ed.keys(keys.c_str())) << GetParam() << ": invalid key notation in keys";
    if (!ed.needs.empty()) GTEST_SKIP() << GetParam() << " needs " << ed.needs;
    EXPECT_EQ(utf8 ? internal_to_utf8(ed.marked()) : ed.marked(), out) << "case " << GetParam();
    return;
  }
  Editor ed;
  ed.w->utf8_charset = utf8;
  ed.letters_as_text = utf8;
  ed.load(utf8 ? utf8_to_internal(in) : in);
  ASSERT_TRUE(ed.keys(keys.c_str())) << GetParam() << ": invalid key notation in keys";
  if (!ed.needs.empty()) GTEST_SKIP() << GetParam() << " needs " << ed.needs;
  EXPECT_EQ(utf8 ? internal_to_utf8(ed.marked()) : ed.marked(), out) << "case " << GetParam();
}

std::string param_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string s = info.param;
  for (char& c : s)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyCase, ::testing::ValuesIn(case_names()), param_name);

}  // namespace

static ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new TempHomeAndDisplay);

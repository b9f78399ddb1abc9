// Replace-all (^R at a query-replace match) against the same query-replace
// answered with Return at every match: the same text, point and count, and
// undo then takes back one replacement at a time, through the same texts,
// to the original.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "window_fixture.h"
#include "../app/file_bytes.h"
#include "../x_keys.h"

#include <FL/x.H>
#include <X11/keysym.h>

namespace {

struct Case {
  const char* name;
  const char* text;      // '|' marks the point
  bool regexp;
  const char* pattern;
  const char* replacement;
  const char* expected;  // the text after replace-all, when known from elsewhere; or null
  bool fold = false;     // long lines folded first (soft breaks)
};

// Typed into the prompt: every byte as itself.
std::string typed(const std::string& s) {
  std::string k;
  for (char c : s) {
    if (isalnum(static_cast<unsigned char>(c))) k += c;
    else k += std::string("\\") + c;
  }
  return k;
}

std::string long_line() {
  std::string s;
  for (int i = 0; i < 12; i++) s += "word a b ";
  return s + "end\n";
}

const std::string folded_text = "|" + long_line() + long_line();

const Case cases[] = {
    {"caret-at-line-starts", "|ab\ncd\n", true, "^", "> ", "> ab\n> cd\n"},
    {"caret-without-final-newline", "|ab\ncd", true, "^", "> ", "> ab\n> cd"},
    {"caret-on-a-lone-newline", "|\n", true, "^", "#", "#\n"},
    {"dollar-at-line-ends", "|ab\ncd\n", true, "$", ";", "ab;\ncd;\n"},
    {"empty-matches-between-bytes", "|ab\n", true, "x*", "-", "-a-b-\n"},
    {"empty-match-after-a-match", "|aab\naa\n", true, "a*", "<&>", nullptr},
    {"whole-lines", "|ab\n\ncd\n", true, ".*", "[&]", "[ab][]\n[]\n[cd][]\n"},
    {"touching-matches", "|ababab", false, "ab", "x", "xxx"},
    {"touching-regexp-matches", "|aaaa", true, "a", "bb", "bbbbbbbb"},
    {"replacement-holds-the-pattern", "|banana", false, "a", "aa", "baanaanaa"},
    {"anchored-with-empty-replacement", "|aaa\naab\n", true, "^a", "", nullptr},
    {"anchored-with-a-replacement", "|aaa\naab\n", true, "^a", "b", "baa\nbab\n"},
    {"groups", "|x=1, y=22", true, "\\([a-z]\\)=\\([0-9]*\\)", "\\2=\\1", "1=x, 22=y"},
    {"from-the-middle", "ab ab |ab ab", false, "ab", "c", "ab ab c c"},
    {"over-soft-breaks", folded_text.c_str(), false, "a b", "a-b", nullptr, true},
    {"carets-over-soft-breaks", folded_text.c_str(), true, "^", "> ", nullptr, true},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReplaceAll : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    KovWidget::case_sensitive = true;
  }
};

// The text as the file would have it (soft breaks as blanks), the point marked.
std::string plain(KovWidget* w) {
  std::string s;
  for (unsigned char* p = w->text_start; p <= w->text_end; p++) {
    if (p == w->point) s += '|';
    if (p == w->text_end) break;
    bool soft = *p == '\n' && w->style_start[p - w->text_start] == SOFT_BREAK;
    s += soft ? ' ' : static_cast<char>(*p);
  }
  return s;
}

std::string bare(const std::string& marked) {
  std::string s = marked;
  size_t bar = s.find('|');
  if (bar != std::string::npos) s.erase(bar, 1);
  return s;
}

struct Outcome {
  std::string after;              // text and point after the replacements
  std::string said;               // the count message
  int count = 0;
  std::vector<std::string> undos;  // text and point after each undo
};

Outcome run(const Case& c, bool all) {
  Outcome out;
  WindowEditor ed;
  ed.load(c.text);
  if (c.fold) {
    ed.keys("$E^W");
    Fl::wait(0.01);
  }
  std::string original = bare(plain(ed.view()));
  std::string keys = std::string(c.regexp ? "$E\\$" : "$E%") + "^A^K" + typed(c.pattern) + "^M^A^K" +
                     typed(c.replacement) + "^M";
  EXPECT_TRUE(ed.keys(keys.c_str()));
  EXPECT_EQ(ed.view()->qrepl_state, 1) << ed.view()->last_message;
  if (all) {
    ed.keys("^R");
  } else {
    for (int i = 0; i < 10000 && ed.view()->qrepl_state == 1; i++) ed.keys("^M");
    ed.keys("^G");
  }
  EXPECT_EQ(ed.view()->pending_state, 0);
  out.after = plain(ed.view());
  out.said = ed.view()->last_message;
  out.count = ed.view()->qrepl_count;
  for (int i = 0; i < out.count; i++) {
    ed.keys("^_");
    out.undos.push_back(plain(ed.view()));
  }
  EXPECT_EQ(bare(plain(ed.view())), original) << "undo did not come back to the original";
  return out;
}

TEST_P(ReplaceAll, GivesWhatReturnAtEveryMatchGives) {
  const Case& c = GetParam();
  Outcome one = run(c, false);
  Outcome all = run(c, true);
  EXPECT_EQ(all.after, one.after);
  EXPECT_EQ(all.said, one.said);
  ASSERT_GT(all.count, 0);
  if (c.expected) {
    EXPECT_EQ(bare(all.after), c.expected);
  }
  ASSERT_EQ(all.undos.size(), one.undos.size());
  for (size_t i = 0; i < all.undos.size(); i++) EXPECT_EQ(all.undos[i], one.undos[i]) << "after undo " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceAll, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           std::string n = i.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// ^G typed while a replace-all runs: what it replaced stays, and undo takes
// it back one replacement at a time to the original.
TEST(ReplaceAllStopped, CtrlGLeavesATextThatUndoRestores) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  const int total = 2000;
  std::string original;
  for (int i = 0; i < total; i++) original += "ab\n";
  for (const char* start : {"$E%ab^M", "$E\\$\\^a^M"}) {
    SCOPED_TRACE(start);
    WindowEditor ed;
    ed.load("|" + original);
    ed.keys((std::string(start) + "^A^Kx^M").c_str());
    ASSERT_EQ(ed.view()->pending_state, 24);
    queue_key_press(fl_xid(ed.view()->window()), XK_g, ControlMask);
    XSync(fl_display, False);
    ed.keys("^R");
    int n = 0;
    ASSERT_EQ(sscanf(ed.view()->last_message.c_str(), "Search Aborted: %d occurrence", &n), 1)
        << ed.view()->last_message;
    ASSERT_GT(n, 0);
    ASSERT_LT(n, total);
    std::string text(reinterpret_cast<char*>(ed.view()->text_start), ed.view()->length());
    std::string done;
    for (int i = 0; i < total; i++) done += i < n ? (start[2] == '%' ? "x\n" : "xb\n") : "ab\n";
    EXPECT_TRUE(text == done) << n << " " << text.substr(0, 40);
    for (int i = 0; i < n; i++) ed.keys("^_");
    EXPECT_TRUE(std::string(reinterpret_cast<char*>(ed.view()->text_start), ed.view()->length()) == original);
  }
}

int64_t file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

// A regexp replace-all with some ninety thousand matches, undone and redone
// by one command each, part of the way and all of it, against Python's
// re.sub on the same text (count=k: the text with only the first k matches
// replaced). Its undo log grows by a few bytes a match: each replacement is
// a compact record, and still an undo group of its own.
TEST(ReplaceAllMany, UndoAndRedoGiveTheTextsPythonGives) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  // In a folder of its own, gone when the test ends: files left in HOME
  // would be offered to a later test's file-name completion.
  std::string dir = std::string(getenv("HOME")) + "/replace-all-many";
  ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir '" + dir + "'").c_str()), 0);
  struct Gone {
    std::string dir;
    ~Gone() {
      if (system(("rm -rf '" + dir + "'").c_str()) != 0) {
      }
    }
  } gone{dir};
  std::string before = dir + "/many-before", out = dir + "/many-out";
  std::string script =
      "import random, re, sys\n"
      "random.seed(5)\n"
      "words = ['alpha', 'Beta', 'gamma', '42', 'x', 'delta.', 'EPS']\n"
      "t = ''.join(' '.join(random.choice(words) for _ in range(8)) + '\\n' for _ in range(4000))\n"
      "open(sys.argv[1], 'w').write(t)\n"
      "n = len(re.findall('[a-z]', t))\n"
      "for k in (n, n - 1000, n // 3):\n"
      "    open(sys.argv[2] + str(k), 'w').write(re.sub('[a-z]', lambda m: m.group(0) * 2, t, count=k))\n"
      "open(sys.argv[2], 'w').write(str(n))\n";
  std::string py = dir + "/many.py";
  spit(py, script);
  ASSERT_EQ(system(("python3 '" + py + "' '" + before + "' '" + out + "'").c_str()), 0);
  const std::string original = slurp(before);
  const int n = atoi(slurp(out).c_str());
  ASSERT_GT(n, 50000);
  auto python_with = [&](int k) { return slurp(out + std::to_string(k)); };

  WindowEditor ed;
  ed.load("|" + original);
  KovWidget* v = ed.view();
  auto text = [&] { return std::string(reinterpret_cast<char*>(v->text_start), v->length()); };
  ASSERT_TRUE(ed.keys("$E\\$^A^K\\[a-z\\]^M^A^K&&^M"));
  ASSERT_EQ(v->qrepl_state, 1) << v->last_message;
  int64_t log_before = file_size(v->undo_path);
  ed.keys("^R");
  ASSERT_EQ(v->qrepl_count, n) << v->last_message;
  EXPECT_TRUE(text() == python_with(n)) << "after the replace-all";
  int64_t grown = file_size(v->undo_path) - log_before;
  EXPECT_LE(grown, int64_t(n) * 12) << "undo log bytes a match: " << double(grown) / n;

  const int steps[][2] = {{1000, n - 1000}, {n - 1000 - n / 3, n / 3}};  // groups undone, matches left
  for (const auto& s : steps) {
    ed.keys(("$E" + std::to_string(s[0]) + "^-").c_str());
    EXPECT_TRUE(text() == python_with(s[1])) << "after undo to " << s[1] << " replacements";
  }
  ed.keys(("$E" + std::to_string(n / 3) + "^-").c_str());
  EXPECT_TRUE(text() == original) << "after undo of all";
  ed.keys(("$E" + std::to_string(n - 1000) + "^+").c_str());
  EXPECT_TRUE(text() == python_with(n - 1000)) << "after redo of all but 1000";
  ed.keys("$E1000^+");
  EXPECT_TRUE(text() == python_with(n)) << "after redo of all";
}

// A field of /proc/self/status, in kB; -1 when not there.
long status_kb(const char* field) {
  std::string status = slurp("/proc/self/status");
  size_t at = status.find(field);
  return at == std::string::npos ? -1 : atol(status.c_str() + at + strlen(field));
}

// The memory a replace-all takes grows with the text it changes: with a
// million matches, at its peak a few bytes a match beside the text and its
// styles, which grow by as much as the replacements add (measured from the
// process's resident high-water mark, reset before the command).
TEST(ReplaceAllMany, PeakMemoryIsAFewBytesAMatch) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  std::string original;
  for (int i = 0; i < 1000 * 1000 / 9; i++) original += "abc def ghi\n";
  const int n = static_cast<int>(original.size() / 12 * 9);
  WindowEditor ed;
  ed.load("|" + original);
  KovWidget* v = ed.view();
  ASSERT_TRUE(ed.keys("$E\\$^A^K\\[a-z\\]^M^A^K&&^M"));
  ASSERT_EQ(v->qrepl_state, 1) << v->last_message;
  FILE* reset = fopen("/proc/self/clear_refs", "w");
  bool can_reset = reset && fputs("5", reset) >= 0;
  if (reset) can_reset = fclose(reset) == 0 && can_reset;
  const long before = status_kb("VmRSS:");
  if (!can_reset || status_kb("VmHWM:") > before + 1024) GTEST_SKIP() << "the resident high-water mark cannot be reset";
  ed.keys("^R");
  ASSERT_EQ(v->qrepl_count, n) << v->last_message;
  // Beside the matches: the text before and after, with styles, while the
  // store grows (5.4 bytes a match here), and the undo records' buffer.
  const double per_match = (status_kb("VmHWM:") - before) * 1024.0 / n;
#ifdef __SANITIZE_ADDRESS__
  // The sanitizer keeps freed blocks resident a while, and each block
  // that grew stays beside its successor.
  const double bound = 36;
#else
  const double bound = 24;
#endif
  EXPECT_LE(per_match, bound) << "peak bytes a match";
  RecordProperty("peak_bytes_a_match", std::to_string(per_match));
}

}  // namespace

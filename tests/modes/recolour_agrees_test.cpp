// However an edit is recoloured (from its line until the old colouring holds
// again), the colours after it, and after its undo, are those of colouring
// the whole text afresh: for every built-in mode, over real files.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "colour_fixture.h"

namespace {

constexpr size_t MAX_BYTES = 40 * 1024;  // enough lines to cross comments, strings and nesting

struct ModeFiles {
  const char* mode;
  std::vector<std::string> candidates;  // the first that exists is used
};

std::string src(const char* rel) { return std::string(ORVN_SOURCE_DIR) + "/" + rel; }

std::vector<ModeFiles> mode_files() {
  const std::string cpp_header = "/usr/include/c++/12/bits/stl_vector.h";
  return {
      {"Fundamental", {src("README.md")}},
      {"Diff", {src("README.md")}},
      {"C", {"/usr/include/stdio.h", src("src/core/insert_delete.cpp")}},
      {"C++", {cpp_header, src("src/modes/colouriser.cpp")}},
      {"CUDA", {src("src/core/draw.cpp")}},
      {"Objective-C++", {src("src/core/text_store.cpp")}},
      {"Shell", {"/usr/bin/bzgrep", "/usr/bin/zgrep", src("tests/app/e2e_first_minutes.sh")}},
      {"C-Shell", {"/usr/bin/zgrep", "/usr/bin/bzgrep", src("tests/app/e2e_first_minutes.sh")}},
      {"Python", {"/usr/lib/python3.11/os.py", src("tools/make_icons.py")}},
      {"XML", {"/usr/share/metainfo/org.freedesktop.appstream.cli.metainfo.xml", src("resources/manual/man1.html")}},
      {"Text", {"/usr/share/common-licenses/GPL-3", src("README.md")}},
      {"German", {"/usr/share/common-licenses/GPL-3", src("README.md")}},
      {"LaTex", {src("README.md")}},
      {"Bibtex", {src("README.md")}},
      {"Mail", {"/usr/share/common-licenses/Apache-2.0", src("README.md")}},
      {"MarkDown", {src("README.md")}},
      {"Makefile", {src("Makefile")}},
      {"SED", {"/usr/share/doc/sed/examples/dc.sed", "/usr/share/gettext/po/boldquot.sed", src("Makefile")}},
      {"HTML", {"/usr/share/doc/base-passwd/users-and-groups.html", src("resources/manual/man1.html")}},
      {"ORVN", {src("resources/config/orvnrc")}},
      {"WallChart", {src("README.md")}},
      {"Hsim", {src("src/core/undo_log.cpp")}},
      {"Lisp", {"/usr/share/vim/vim90/tutor/tutor.el", "/etc/emacs/site-start.d/50dictionaries-common.el",
                src("resources/config/orvnrc")}},
  };
}

bool read_file(const std::string& path, std::string& out) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<char> buf(MAX_BYTES);
  size_t n = fread(buf.data(), 1, buf.size(), f);
  fclose(f);
  out.assign(buf.data(), n);
  size_t cut = out.rfind('\n');
  if (n == MAX_BYTES && cut != std::string::npos) out.resize(cut + 1);
  return !out.empty();
}

class RecolourAgreesTest : public ColourTest {
 protected:
  // Compares the styles now with a fresh colouring of the whole text; the
  // store keeps the fresh ones. The first difference, with its context.
  // With `forget`, the words learned so far go first; without, a word whose
  // teaching was just typed away may still be known (as while typing).
  std::string against_fresh(KovBuffer& b, KovMode* m, bool forget) {
    std::string now(reinterpret_cast<char*>(b.style_start), b.length());
    if (forget) m->forget_learned_words();
    m->colour_whole(b.text_start, b.style_start, b.text_end);
    std::string fresh(reinterpret_cast<char*>(b.style_start), b.length());
    if (now == fresh) return "";
    size_t at = 0;
    while (now[at] == fresh[at]) at++;
    size_t wrong = 0;
    for (size_t i = 0; i < now.size(); i++) wrong += now[i] != fresh[i];
    size_t from = at > 40 ? at - 40 : 0;
    return std::to_string(wrong) + " bytes differ, first at " + std::to_string(at) + " near \"" +
           std::string(reinterpret_cast<char*>(b.text_start) + from, std::min<size_t>(80, b.length() - from)) +
           "\"";
  }
};

// While it lives, a text of more than 300 bytes counts as large: an edit
// colours that much at once and the rest in idle time.
struct ColouredLaterPast300Bytes {
  int64_t was = KovBuffer::sync_colour_bytes;
  ColouredLaterPast300Bytes() { KovBuffer::sync_colour_bytes = 300; }
  ~ColouredLaterPast300Bytes() { KovBuffer::sync_colour_bytes = was; }
};

// One test per mode, so that they run side by side.
class RecolourAgreesInMode : public RecolourAgreesTest, public ::testing::WithParamInterface<ModeFiles> {};

TEST_P(RecolourAgreesInMode, EditsAndTheirUndoColourAsAFreshColouring) {
  const char* const edits[] = {"\"", "'", "`", "/*", "*/", "#", "\n", "<!--", "-->", "(", "{", "\\", "$(", "%"};
  {
    const ModeFiles& mf = GetParam();
    KovMode* m = mode_named(mf.mode);
    ASSERT_NE(m, nullptr) << "no mode " << mf.mode;
    std::string text, used;
    for (const std::string& c : mf.candidates)
      if (read_file(c, text)) {
        used = c;
        break;
      }
    ASSERT_FALSE(used.empty()) << "no file for mode " << mf.mode;
    SCOPED_TRACE(std::string(mf.mode) + " over " + used);
    KovBuffer b;
    b.undo_off = 1;
    KovBuffer::coloured_id = 0;
    fill(b, m, text);
    b.undo_off = 0;
    std::string original(reinterpret_cast<char*>(b.style_start), b.length());
    // The top, the end, and line starts and middles spread over the text.
    std::vector<size_t> places = {0, text.size()};
    for (int i = 1; i < 8; i++) {
      size_t at = text.size() * i / 8;
      size_t ls = text.rfind('\n', at);
      places.push_back(ls == std::string::npos ? 0 : ls + 1);
      places.push_back(at);
    }
    for (size_t at : places)
      for (const char* e : edits) {
        b.set_point(b.text_start + at);
        b.undo_write_block(UNDO_COMMAND, static_cast<int>(at), nullptr, 0, nullptr);
        type(b, e);
        std::string diff = against_fresh(b, m, false);
        EXPECT_EQ(diff, "") << "after typing " << e << " at " << at;
        bool changed;
        ASSERT_TRUE(b.undo_block(changed));
        ASSERT_EQ(std::string(reinterpret_cast<char*>(b.text_start), b.length()), text);
        diff = against_fresh(b, m, true);
        EXPECT_EQ(diff, "") << "after undoing " << e << " at " << at;
        if (!diff.empty()) return;
      }
    std::string after(reinterpret_cast<char*>(b.style_start), b.length());
    EXPECT_EQ(after == original, true) << "the text's colours changed for good";
  }
}

INSTANTIATE_TEST_SUITE_P(BuiltInModes, RecolourAgreesInMode, ::testing::ValuesIn(mode_files()),
                         [](const ::testing::TestParamInfo<ModeFiles>& info) {
                           std::string name;
                           for (const char* c = info.param.mode; *c; c++)
                             name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

// Small files of each built-in mode, written as their languages' own files
// are, with the constructs that colouring got wrong: one character typed at
// every line start and inside every string and comment, deleted again, and
// both edits undone; after every step the colours are a fresh colouring's.
struct SampleOf {
  const char* mode;
  const char* sample;  // a file of tests/modes/samples
};

const SampleOf samples[] = {
    {"Fundamental", "Text"}, {"Diff", "Diff"},         {"C", "C"},           {"C++", "C++"},
    {"CUDA", "C++"},         {"Objective-C++", "C++"}, {"Shell", "Shell"},   {"C-Shell", "Shell"},
    {"Python", "Python"},    {"XML", "XML"},           {"Text", "Text"},     {"German", "Text"},
    {"LaTex", "LaTex"},      {"Bibtex", "Bibtex"},     {"Mail", "Mail"},     {"MarkDown", "MarkDown"},
    {"Makefile", "Makefile"}, {"SED", "SED"},          {"HTML", "HTML"},     {"ORVN", "ORVN"},
    {"WallChart", "MarkDown"}, {"Hsim", "C"},          {"Lisp", "Lisp"},
};

class SampleEditsInMode : public RecolourAgreesTest, public ::testing::WithParamInterface<SampleOf> {};

TEST_P(SampleEditsInMode, TypedDeletedAndUndoneColourAsAFreshColouring) {
  const char* const typed[] = {"x", "_", "\"", "'", "#", "*", "`", "$", "|", "<", "\\", " "};
  const SampleOf& so = GetParam();
  KovMode* m = mode_named(so.mode);
  ASSERT_NE(m, nullptr);
  std::string text;
  ASSERT_TRUE(read_file(src("tests/modes/samples/") + so.sample, text)) << so.sample;
  KovBuffer b;
  b.undo_off = 1;
  KovBuffer::coloured_id = 0;
  fill(b, m, text);
  b.undo_off = 0;
  const std::string original(reinterpret_cast<char*>(b.style_start), b.length());
  // Every line start, and the middle of every run of an attribute's colour.
  std::vector<size_t> places = {0};
  for (size_t i = 0; i + 1 < text.size(); i++)
    if (text[i] == '\n') places.push_back(i + 1);
  for (size_t i = 0; i < text.size();) {
    size_t j = i;
    int k = original[i] & 31;
    while (j < text.size() && (original[j] & 31) == k && text[j] != '\n') j++;
    if (k >= 3 && m->open_att[k] && *m->open_att[k] && j - i >= 2) places.push_back((i + j) / 2);
    i = j > i ? j : i + 1;
  }
  int wrong = 0;
  auto check = [&](const char* step, const char* e, size_t at, bool forget) {
    std::string diff = against_fresh(b, m, forget);
    if (diff.empty()) return;
    wrong++;
    ADD_FAILURE() << so.mode << ": after " << step << " \"" << e << "\" at " << at << ": " << diff;
  };
  for (size_t at : places)
    for (const char* e : typed) {
      int n = static_cast<int>(strlen(e));
      b.set_point(b.text_start + at);
      b.undo_write_block(UNDO_COMMAND, static_cast<int>(at), nullptr, 0, nullptr);
      type(b, e);
      check("typing", e, at, false);
      b.set_point(b.text_start + at);
      b.undo_write_block(UNDO_COMMAND, static_cast<int>(at), nullptr, 0, nullptr);
      b.delete_char(n);
      ASSERT_EQ(std::string(reinterpret_cast<char*>(b.text_start), b.length()), text);
      check("deleting", e, at, false);
      bool changed;
      ASSERT_TRUE(b.undo_block(changed));
      check("undoing the deletion of", e, at, false);  // the text typed: its words may still be known
      ASSERT_TRUE(b.undo_block(changed));
      ASSERT_EQ(std::string(reinterpret_cast<char*>(b.text_start), b.length()), text);
      check("undoing the typing of", e, at, true);
      if (wrong > 5) return;
    }
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.style_start), b.length()) == original, true)
      << "the text's colours changed for good";
}

INSTANTIATE_TEST_SUITE_P(BuiltInModes, SampleEditsInMode, ::testing::ValuesIn(samples),
                         [](const ::testing::TestParamInfo<SampleOf>& info) {
                           std::string name;
                           for (const char* c = info.param.mode; *c; c++)
                             name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

// A key inside a long fenced block, whose closing names its opening,
// recolours its own line and stops where the old colouring holds again, not
// at the block's end. (In modes whose attributes nest, C's and the shell's,
// a line start inside one never tells the whole state: their blocks are
// recoloured from their start to their end.)
TEST_F(RecolourAgreesTest, AKeyInsideALongNamedBlockRecoloursItsLineOnly) {
  struct Case {
    const char* mode;
    const char* open;
    const char* close;
  } cases[] = {{"MarkDown", "```sh\n", "```\n\ntext\n"}, {"MarkDown", "~~~~\n", "~~~~\n\n*text*\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.open);
    KovMode* m = mode_named(c.mode);
    std::string text = c.open;
    for (int i = 0; i < 300; i++) text += "line " + std::to_string(i) + " of the block\n";
    text += c.close;
    KovBuffer b;
    b.undo_off = 1;
    KovBuffer::coloured_id = 0;
    fill(b, m, text);
    const std::string before = styles_of(b);
    size_t at = text.find("line 10 ");
    b.set_point(b.text_start + at);
    type(b, "x");
    EXPECT_LT(KovMode::colour_ran_to - b.text_start, static_cast<int64_t>(text.find("line 13 ")))
        << "recoloured far past the key";
    b.set_point(b.text_start + at);
    b.delete_char(1);
    EXPECT_EQ(styles_of(b), before);
  }
}

// A large text colours an edit's surroundings at once and the rest in idle
// slices: what is coloured before the pending point is already right, and
// once the slices are done the whole agrees with a fresh colouring.
TEST_F(RecolourAgreesTest, ColouringLeftForIdleTimeEndsAsAFreshColouring) {
  ColouredLaterPast300Bytes large;
  const char* const edits[] = {"\"", "/*", "*/", "`", "'", "\n"};
  int waited = 0;
  for (const ModeFiles& mf : mode_files()) {
    std::string name = mf.mode;
    if (name != "C" && name != "Shell" && name != "Python" && name != "HTML") continue;
    KovMode* m = mode_named(mf.mode);
    std::string text;
    for (const std::string& c : mf.candidates)
      if (read_file(c, text)) break;
    ASSERT_FALSE(text.empty());
    text.resize(text.rfind('\n', 12000) + 1);
    SCOPED_TRACE(name);
    KovBuffer b;
    load(b, m, text);  // the whole text: all of it waits for idle time
    EXPECT_EQ(b.colour_pending_from, 0);
    while (b.colour_some(b.colour_pending_from + 1000)) {
    }
    EXPECT_EQ(against_fresh(b, m, true), "") << "after opening";
    for (size_t at : {size_t(0), text.size() / 3, text.size() / 2})
      for (const char* e : edits) {
        size_t ls = text.rfind('\n', at ? at - 1 : 0);
        ls = at == 0 || ls == std::string::npos ? 0 : ls + 1;
        b.set_point(b.text_start + ls);
        type(b, e);
        waited += b.colour_pending_from >= 0;
        if (b.colour_pending_from >= 0 && b.relearn_passes == 0) {
          // A view showing the next lines colours them first: right already.
          int64_t upto = std::min<int64_t>(b.length(), b.colour_pending_from + 2000);
          b.colour_some(upto);
          int64_t good = b.colour_pending_from < 0 ? b.length() : b.colour_pending_from;
          std::string now(reinterpret_cast<char*>(b.style_start), good);
          KovBuffer f;
          f.undo_off = 1;
          KovBuffer::coloured_id = 0;
          fill(f, m, std::string(reinterpret_cast<char*>(b.text_start), b.length()));
          EXPECT_EQ(now, std::string(reinterpret_cast<char*>(f.style_start), good))
              << "coloured part after typing " << e << " at " << ls;
          KovBuffer::coloured_id = 0;
        }
        while (b.colour_some(b.colour_pending_from + 1000)) {
        }
        EXPECT_EQ(against_fresh(b, m, false), "") << "after typing " << e << " at " << ls;
        b.set_point(b.text_start + ls);
        b.delete_char(static_cast<int>(strlen(e)));
        while (b.colour_some(b.colour_pending_from + 1000)) {
        }
        EXPECT_EQ(against_fresh(b, m, true), "") << "after deleting " << e << " at " << ls;
      }
  }
  EXPECT_GT(waited, 10) << "edits whose colouring went on in idle time";
}

// A comment opened above a long stretch without comments runs to the end
// of the text; in C attributes may nest in preprocessor lines, so no line
// start in it is one where colouring could resume on its own. Still only
// what is coloured at once is coloured at the key (the rest, with the words
// the text teaches, in idle time), and the end is a fresh colouring.
TEST_F(RecolourAgreesTest, ACommentOpenedAboveALongStretchIsColouredOnInIdleTime) {
  ColouredLaterPast300Bytes large;
  KovMode* c = mode_named("C");
  ASSERT_NE(c, nullptr);
  std::string text = "#include <stdio.h>\nstruct point { int x, y; };\n";
  for (int i = 0; i < 400; i++) text += "int value" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  text += "struct point last;\n";
  KovBuffer b;
  b.undo_off = 1;
  KovBuffer::coloured_id = 0;
  fill(b, c, text);
  const std::string before = styles_of(b);
  b.set_point(b.text_start + text.find("int value0"));
  type(b, "/*");
  EXPECT_GE(b.colour_pending_from, 0);
  EXPECT_EQ(styles_of(b).substr(text.size() - 198), before.substr(text.size() - 200))
      << "the end of the text was coloured at the key";
  b.finish_colouring();
  EXPECT_EQ(against_fresh(b, c, true), "") << "after opening the comment";
  b.set_point(b.text_start + text.find("int value0"));
  b.delete_char(2);
  b.finish_colouring();
  EXPECT_EQ(against_fresh(b, c, true), "") << "after deleting it";
  EXPECT_EQ(styles_of(b), before);
}

// The case that showed it: a string opened and closed again above a
// multi-line backtick string with a string nested inside.
TEST_F(RecolourAgreesTest, AQuoteTypedAndDeletedAboveNestedStrings) {
  KovMode* sh = mode_named("Shell");
  ASSERT_NE(sh, nullptr);
  const std::string text =
      "#!/bin/sh\n"
      "x=1\n"
      "y=`echo \"a\n"
      "b\" | tr a b\n"
      "`\n"
      "echo done\n"
      "z=2\n";
  KovBuffer fresh;
  fill(fresh, sh, text);
  KovBuffer b;
  b.undo_off = 1;
  fill(b, sh, text);
  b.set_point(b.text_start + 10);
  type(b, "\"");
  b.set_point(b.text_start + 10);
  b.delete_char(1);
  EXPECT_EQ(styles_of(b), styles_of(fresh));
}

// Openings nested deeper than the colouriser follows (a string holding a
// command substitution holding a string, forty times) are passed over as
// text, and the whole still colours as a fresh colouring does.
TEST_F(RecolourAgreesTest, NestingDeeperThanFollowedStaysWithinItsBounds) {
  KovMode* sh = mode_named("Shell");
  ASSERT_NE(sh, nullptr);
  std::string text = "x=";
  for (int i = 0; i < 40; i++) text += "\"$(echo ";
  text += "deep";
  for (int i = 0; i < 40; i++) text += ")\"";
  text += "\necho done\n";
  KovBuffer fresh;
  fill(fresh, sh, text);
  KovBuffer b;
  b.undo_off = 1;
  fill(b, sh, text);
  b.set_point(b.text_start + 2);
  type(b, "y");
  b.set_point(b.text_start + 2);
  b.delete_char(1);
  EXPECT_EQ(styles_of(b), styles_of(fresh));
  // The line after is coloured as it is after a plain line.
  KovBuffer plain;
  fill(plain, sh, "x=1\necho done\n");
  std::string s = styles_of(fresh), p = styles_of(plain);
  EXPECT_EQ(s.substr(s.size() - 10), p.substr(p.size() - 10));
}

// Export, spelling and diff read the styles of the whole text: right after
// opening a large file, the colouring left for idle time is done first.
TEST_F(RecolourAgreesTest, WholeTextReadersFinishTheIdleColouringFirst) {
  ColouredLaterPast300Bytes large;
  KovMode* c = mode_named("C");
  std::string text;
  for (int i = 0; i < 200; i++) text += "/* a comment " + std::to_string(i) + " */ int x" + std::to_string(i) + ";\n";
  auto opened = [&](KovBuffer& b) {
    b.undo_off = 1;
    b.mode = b.mode_in_force = c;
    b.no_colouring = 1;
    type(b, text);
    b.no_colouring = 0;
    b.recolour(true);
    ASSERT_EQ(b.colour_pending_from, 0);
  };
  KovBuffer fresh;
  fresh.undo_off = 1;
  KovBuffer::coloured_id = 0;
  fill(fresh, c, text);
  std::string want = styles_of(fresh);
  {
    KovBuffer b;
    opened(b);
    b.finish_colouring();
    EXPECT_EQ(b.colour_pending_from, -1);
    EXPECT_EQ(styles_of(b), want);
  }
  {
    // The line kinds a diff writes into the styles stay: no idle colouring
    // comes after them.
    KovBuffer left, right;
    opened(left);
    opened(right);
    right.set_point(right.text_end);
    type(right, "int added;\n");
    left.diff(&right);
    EXPECT_EQ(left.colour_pending_from, -1);
    EXPECT_EQ(right.colour_pending_from, -1);
    EXPECT_FALSE(right.colour_some(right.length()));
    std::string kinds = styles_of(right);
    EXPECT_EQ(kinds.substr(0, 20), want.substr(0, 20));
    EXPECT_NE(kinds.substr(text.size()), std::string(11, '.')) << "the added line keeps its kind";
  }
}

}  // namespace

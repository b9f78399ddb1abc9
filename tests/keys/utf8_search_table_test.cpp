// Search and replace in a UTF-8 file, by the real query-replace (replace-all)
// on texts that mix Latin-1 letters with Cyrillic, Greek, CJK, Hangul, emoji,
// the euro sign and oe: every match is made of whole characters, and the
// saved file holds what Python's re gives over the decoded text's code points
// (tools/utf8_search_table.py computed the table once).
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "../valid_utf8.h"
#include "window_fixture.h"

namespace {

struct Row {
  char kind;              // L literal, F literal folding case and accents, R regular expression
  const char* text;       // the file, UTF-8
  const char* pattern;
  const char* replacement;
  int count;              // replacements made
  const char* saved;      // the file after them
};

const Row rows[] = {
    {'L', "é 閑 é", "é", "e", 2, "e 閑 e"},
    {'L', "«да» лыжи", "»", "\"", 1, "«да\" лыжи"},
    {'L', "Straße 中文 ä", "ä", "ae", 1, "Straße 中文 ae"},
    {'L', "Señor Ньютон", "ñ", "N", 1, "SeNor Ньютон"},
    {'F', "Señor Ньютон SEÑOR", "Ñ", "N", 2, "SeNor Ньютон SENOR"},
    {'L', "привет 😀 мир", "😀", "x", 1, "привет x мир"},
    {'L', "Фа € Фб", "€", "EUR", 1, "Фа EUR Фб"},
    {'L', "é😀 é閑", "é", "e", 2, "e😀 e閑"},
    {'L', "Cœur œuvre Œ €œ", "œ", "oe", 3, "Coeur oeuvre Œ €oe"},
    {'F', "École ÉCOLE école 學校", "ECOLE", "school", 3, "school school school 學校"},
    {'F', "Привет ПРИВЕТ привет Ελλάδα", "привет", "hi", 3, "hi hi hi Ελλάδα"},
    {'L', "間 é 間é", "間", "X", 2, "X é Xé"},
    {'R', "αβγ", ".", "x", 3, "xxx"},
    {'R', "Жук Утка жара\n中文 한국어 ЖУ", "[ЖУ]", "x", 4, "xук xтка жара\n中文 한국어 xx"},
    {'R', "жук", "ж*", "<&>", 4, "<ж><>у<>к<>"},
    {'R', "Бык и кот", "[а-я]*", "<&>", 7, "<>Б<ык><> <и><> <кот><>"},
    {'R', "añb 中€œ😀 z", "[^a-z ]", "_", 5, "a_b ____ z"},
    {'R', "ааб 中中 ééa 😀😀", "\\(.\\)\\1", "[&]", 4, "[аа]б [中中] [éé]a [😀😀]"},
    {'R', "é閑éa é😀", "é.", "&!", 3, "é閑!éa! é😀!"},
    {'R', "ααβγβ", "α*β", "B", 2, "BγB"},
    {'R', "€ œ Œ ß", "[€œ]", "E", 2, "E E Œ ß"},
    {'R', "ж\nзь\n中", "^.", ">", 3, ">\n>ь\n>"},
    {'R', "ж\nзь\n中", ".$", "<", 3, "<\nз<\n<"},
    {'R', "Éœ€ß😙💓 日本語", "[日本]", "x", 2, "Éœ€ß😙💓 xx語"},
    {'R', "x日本語y 한국어", "\\([^x]\\)\\([^y]\\)", "\\2\\1", 3, "x本日語 y국한어"},
    {'R', "ÐЖ äää 中 ä中 жж", "\\(.\\)\\1", "[&]", 2, "ÐЖ [ää]ä 中 ä中 [жж]"},
    {'R', "ÐЖЖЖ ééé ä中中", "\\(.\\)\\1\\1*", "<&>", 3, "Ð<ЖЖЖ> <ééé> ä<中中>"},
    {'R', "ÐxЖ äx中 ЖxЖ €x€", "\\(.\\)x\\1", "=", 2, "ÐxЖ äx中 = ="},
    {'R', "Ð-Ж ЖЖ-ЖЖ", "\\(..*\\)-\\1", "(&)", 1, "Ð-Ж (ЖЖ-ЖЖ)"},
};

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Typed into the prompt: ASCII signs escaped, letters typed as text.
std::string typed(const std::string& s) {
  std::string k;
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (isalnum(u) || u >= 0x80) k += c;
    else k += std::string("\\") + c;
  }
  return k;
}

TEST(Utf8SearchTable, ReplaceAllSavesWhatTheCodePointsGive) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  std::string path = std::string(getenv("HOME")) + "/table.txt";
  bool sensitive = KovWidget::case_sensitive;
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(1, r.kind) + " " + r.text + " / " + r.pattern + " / " + r.replacement);
    std::ofstream(path, std::ios::binary) << r.text;
    WindowEditor ed;
    ed.letters_as_text = true;
    ASSERT_TRUE(ed.view()->KovBuffer::load_file(path.c_str()));
    ASSERT_TRUE(ed.view()->utf8_charset);
    ed.view()->set_point(ed.view()->text_start);
    KovWidget::case_sensitive = r.kind != 'F';
    std::string keys = std::string(r.kind == 'R' ? "$E\\$" : "$E%") + "^A^K" + typed(r.pattern) + "^M^A^K" +
                       typed(r.replacement) + "^M^R";
    EXPECT_TRUE(ed.keys(keys.c_str())) << keys;
    EXPECT_EQ(ed.view()->qrepl_count, r.count) << ed.view()->last_message;
    ASSERT_TRUE(ed.view()->KovBuffer::write_file(path.c_str()));
    std::string saved = read_all(path);
    EXPECT_TRUE(valid_utf8(saved));
    EXPECT_EQ(saved, r.saved);
  }
  KovWidget::case_sensitive = sensitive;
}

// An incremental search for a letter typed on the keyboard stops after that
// letter, never inside a character whose first byte has the letter's code.
TEST(Utf8SearchTable, IncrementalSearchStopsAfterWholeCharacters) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  std::string path = std::string(getenv("HOME")) + "/isearch.txt";
  std::ofstream(path, std::ios::binary) << "間 é";
  WindowEditor ed;
  ed.letters_as_text = true;
  ASSERT_TRUE(ed.view()->KovBuffer::load_file(path.c_str()));
  ed.view()->set_point(ed.view()->text_start);
  EXPECT_TRUE(ed.keys("^Sé^M$E2^D"));
  EXPECT_EQ(ed.view()->point, ed.view()->text_end);
  ASSERT_TRUE(ed.view()->KovBuffer::write_file(path.c_str()));
  EXPECT_EQ(read_all(path), "間 é");
}

}  // namespace

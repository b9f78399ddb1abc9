// Edits far into one line of many kilobytes recolour only near themselves
// (from the colouring mark before them to the first one after them whose
// state holds), and still end with the colours of a fresh colouring of the
// whole text: in modes with strings, comments and nested attributes, with
// states that run across many marks, through both panes of a split view.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "colour_fixture.h"

namespace {

struct Soup {
  const char* mode;
  std::vector<const char*> tokens;  // picked at random, blank-separated
};

// No line comments: one would run to the end of the line and hide the rest.
const Soup soups[] = {
    {"C", {"int", "x1", "=", "42", ";", "\"a string\"", "/*", "a comment", "*/", "'c'", "\\", "struct", "point",
           "{", "}", "(", ")", "0x1F", "\"open", "return", "if", "else", "for", "value"}},
    {"Shell", {"echo", "\"str $(cmd) x\"", "`", "back", "$(", ")", "'single'", "if", "then", "fi", "\\\"", "done",
               "${x}", "word"}},
    {"HTML", {"<b>", "</b>", "<!--", "-->", "text", "&amp;", "\"q\"", "<a href=\"x\">", "</a>", "words"}},
};

std::string soup_line(const Soup& soup, size_t bytes, unsigned seed) {
  std::string s;
  while (s.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    s += soup.tokens[(seed >> 16) % soup.tokens.size()];
    s += ' ';
  }
  return s + "\n";
}

class LongLineColour : public ColourTest {
 protected:
  // The first difference between the styles now and a fresh colouring of
  // the whole text, or "" (the store keeps its own styles).
  std::string against_fresh(KovBuffer& b, KovMode* m) {
    std::string now(reinterpret_cast<char*>(b.style_start), b.length());
    KovBuffer f;
    f.undo_off = 1;
    KovBuffer::coloured_id = 0;
    fill(f, m, std::string(reinterpret_cast<char*>(b.text_start), b.length()));
    KovBuffer::coloured_id = b.colour_id;
    std::string fresh(reinterpret_cast<char*>(f.style_start), f.length());
    if (now == fresh) return "";
    size_t at = 0;
    while (now[at] == fresh[at]) at++;
    size_t from = at > 30 ? at - 30 : 0;
    return "first difference at " + std::to_string(at) + " near \"" +
           std::string(reinterpret_cast<char*>(b.text_start) + from, std::min<size_t>(60, b.length() - from)) + "\"";
  }
};

// Here the whole line counts as small: each edit is coloured at once.
TEST_F(LongLineColour, EditsAndTheirDeletionColourAsAFreshColouring) {
  int64_t was = KovBuffer::sync_colour_bytes;
  KovBuffer::sync_colour_bytes = 1 << 30;
  const char* const edits[] = {"\"", "`", "/*", "*/", "<!--", "$(", "x", "\n"};
  for (const Soup& soup : soups) {
    SCOPED_TRACE(soup.mode);
    KovMode* m = mode_named(soup.mode);
    ASSERT_NE(m, nullptr);
    const std::string text = soup_line(soup, 4 * COLOUR_MARK_SPACING, 7);
    KovBuffer b;
    b.undo_off = 1;
    KovBuffer::coloured_id = 0;
    fill(b, m, text);
    KovBuffer pane(false, &b);  // the second pane of a split view
    ASSERT_GE(b.colour_marks->all().size(), 4u) << "marks laid along the line";
    const int64_t n = static_cast<int64_t>(text.size());
    const int64_t places[] = {3, COLOUR_MARK_SPACING - 1, COLOUR_MARK_SPACING + 1, 2 * COLOUR_MARK_SPACING + 40,
                              n / 2, n - 200, n - 1};
    int turn = 0;
    for (int64_t at : places)
      for (const char* e : edits) {
        KovBuffer& v = turn++ % 2 ? pane : b;
        v.set_point(v.text_start + at);
        type(v, e);
        EXPECT_EQ(against_fresh(b, m), "") << "after typing " << e << " at " << at;
        v.set_point(v.text_start + at);
        v.delete_char(static_cast<int>(strlen(e)));
        ASSERT_EQ(std::string(reinterpret_cast<char*>(b.text_start), b.length()), text);
        EXPECT_EQ(against_fresh(b, m), "") << "after deleting " << e << " at " << at;
      }
  }
  KovBuffer::sync_colour_bytes = was;
}

// The same in a text counted as large, where what is not coloured at the
// key waits for idle slices, which stop and resume inside the line.
TEST_F(LongLineColour, ColouringLeftForIdleTimeResumesInsideTheLine) {
  int64_t was = KovBuffer::sync_colour_bytes;
  KovBuffer::sync_colour_bytes = 300;
  const char* const edits[] = {"\"", "/*", "*/", "`", "x"};
  int waited = 0;
  for (const Soup& soup : soups) {
    SCOPED_TRACE(soup.mode);
    KovMode* m = mode_named(soup.mode);
    const std::string text = soup_line(soup, 8 * COLOUR_MARK_SPACING, 11);
    KovBuffer b;
    load(b, m, text);
    int slices = 0;
    while (b.colour_some(b.colour_pending_from + 1000)) slices++;
    EXPECT_GE(slices, 6) << "slices stopped inside the line";
    EXPECT_EQ(against_fresh(b, m), "") << "after opening";
    for (int64_t at : {int64_t(10), static_cast<int64_t>(text.size() / 3), static_cast<int64_t>(text.size() / 2)})
      for (const char* e : edits) {
        b.set_point(b.text_start + at);
        type(b, e);
        waited += b.colour_pending_from >= 0;
        while (b.colour_some(b.colour_pending_from + 1000)) {
        }
        EXPECT_EQ(against_fresh(b, m), "") << "after typing " << e << " at " << at;
        b.set_point(b.text_start + at);
        b.delete_char(static_cast<int>(strlen(e)));
        while (b.colour_some(b.colour_pending_from + 1000)) {
        }
        EXPECT_EQ(against_fresh(b, m), "") << "after deleting " << e << " at " << at;
      }
  }
  KovBuffer::sync_colour_bytes = was;
  EXPECT_GT(waited, 3) << "edits whose colouring went on in idle time";
}

// What the colouring of one key goes over, far into a line of megabytes,
// whose states agree again a little after the key.
TEST_F(LongLineColour, AKeyFarIntoALongLineColoursOnlyNearIt) {
  const struct {
    const char* mode;
    const char* key;
  } cases[] = {{"C", "x"}, {"C", "\"\""}, {"Shell", "y"}, {"HTML", "<b>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " typing " + c.key);
    const Soup* soup = nullptr;
    for (const Soup& s : soups)
      if (strcmp(s.mode, c.mode) == 0) soup = &s;
    KovMode* m = mode_named(c.mode);
    const std::string text = soup_line(*soup, 2 << 20, 3);
    KovBuffer b;
    b.undo_off = 1;
    KovBuffer::coloured_id = 0;
    fill(b, m, text);
    for (double where : {0.5, 0.9}) {
      // After a blank, so that the key makes a word of its own.
      size_t at = text.rfind(' ', static_cast<size_t>(text.size() * where)) + 1;
      b.set_point(b.text_start + at);
      type(b, c.key);
      int64_t ran = KovMode::colour_ran_to - KovMode::colour_ran_from;
      EXPECT_LT(ran, 4 * COLOUR_MARK_SPACING) << "bytes recoloured for one key at " << where;
      EXPECT_LE(KovMode::colour_ran_from - b.text_start, static_cast<int64_t>(at)) << "started after the key";
      b.set_point(b.text_start + at);
      b.delete_char(static_cast<int>(strlen(c.key)));
    }
    EXPECT_EQ(against_fresh(b, m), "");
  }
}

// C's typedef teaches the word before its line's last ';'. On one line of
// megabytes with a typedef every few bytes, each one looking for the line's
// end made colouring take hours; the word is still the one the rule names.
TEST_F(LongLineColour, TypedefsOnALineOfMegabytesTeachTheWordBeforeItsLastSemicolon) {
  KovMode* c = mode_named("C");
  std::string text = "last_name x; ";
  for (int i = 0; text.size() < (2u << 20); i++) text += "typedef int t" + std::to_string(i) + "; ";
  text += "typedef struct s last_name;\n";
  KovBuffer b;
  b.undo_off = 1;
  KovBuffer::coloured_id = 0;
  fill(b, c, text);
  EXPECT_EQ(styles_of(b).substr(0, 9), "ttttttttt") << "the learned type where it is used first";
  EXPECT_EQ(styles_of(b).substr(text.find("t1;"), 2), "..") << "no word but the last is learned";
}

}  // namespace

// After an edit in a long C text, what is not coloured at the key is
// coloured in idle slices. They stop where the colouring agrees again with
// the old one, and end as a fresh colouring of the whole text would, also
// where the edit makes the text teach other words.
#include <string>
#include <vector>

#include "colour_fixture.h"

namespace {

// While it lives, a text of more than 4 KB counts as large: an edit colours
// its lines at once and the rest in idle time.
struct ColouredLaterPast4K {
  int64_t was = KovBuffer::sync_colour_bytes;
  ColouredLaterPast4K() { KovBuffer::sync_colour_bytes = 4096; }
  ~ColouredLaterPast4K() { KovBuffer::sync_colour_bytes = was; }
};

// About 200 KB of C, with strings, characters, comments and preprocessor
// lines, and a struct named near the end that is used all over the text.
std::string long_c_text() {
  std::string text = "#include <stdio.h>\n#define LIMIT 10\n";
  for (int i = 0; i < 5000; i++) {
    std::string n = std::to_string(i);
    switch (i % 5) {
      case 0: text += "int value_" + n + " = " + n + "; /* n */\n"; break;
      case 1: text += "const char* name_" + n + " = \"name " + n + "\";\n"; break;
      case 2: text += "char c_" + n + " = 'x'; // it's a line comment\n"; break;
      case 3: text += "#define ITEM_" + n + " (" + n + " + 1)\n"; break;
      case 4: text += "cell* cell_" + n + " = 0;\n"; break;
    }
  }
  text += "struct cell { int x; };\n";
  return text;
}

enum Idle { NONE, SLICE, ALL };

struct Step {
  const char* find;  // the edit goes before the first occurrence
  const char* type;  // typed there; empty: `erase` bytes are deleted there
  int erase;
  Idle idle;         // how much idle colouring runs after the step
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  bool stops_early;  // the idle colouring of the last step goes over a small part of the text
};

class IdleRecolourTest : public ColourTest {
 protected:
  ColouredLaterPast4K large;

  // The whole text coloured afresh, words learned from nothing.
  std::string fresh_styles(const std::string& text) {
    KovBuffer f;
    f.undo_off = 1;
    KovBuffer::coloured_id = 0;
    f.mode = f.mode_in_force = mode_named("C");
    f.no_colouring = 1;
    type(f, text);
    f.no_colouring = 0;
    f.mode->filter_buffer(&f, f.text_start, f.style_start, f.text_end);
    return std::string(reinterpret_cast<char*>(f.style_start), f.length());
  }
};

TEST_F(IdleRecolourTest, IdleColouringStopsWhereTheOldHoldsAndEndsAsAFreshColouring) {
  KovMode* c = mode_named("C");
  ASSERT_NE(c, nullptr);
  const std::string text = long_c_text();
  const char* top = "int value_0";
  const Case cases[] = {
      {"string opened and closed, idle after both", {{top, "\"", 0, NONE}, {top, "\"", 0, ALL}}, true},
      // A C string ends with its line: a lone quote changes one line.
      {"string opened, idle, closed", {{top, "\"", 0, ALL}, {top, "\"", 0, ALL}}, true},
      {"string opened, one slice, closed", {{top, "\"", 0, SLICE}, {top, "\"", 0, ALL}}, true},
      {"string opened below, one slice, a line typed below that, closed",
       {{"int value_100 ", "\"", 0, SLICE}, {"int value_900 ", "int x;\n", 0, NONE}, {"int value_100 ", "\"", 0, ALL}},
       true},
      {"quote typed and deleted", {{top, "\"", 0, ALL}, {top, "", 1, ALL}}, true},
      {"comment opened", {{"#define LIMIT", "/*", 0, ALL}}, true},
      {"comment opened, idle, closed", {{"#define LIMIT", "/*", 0, ALL}, {"#define LIMIT", "*/", 0, ALL}}, true},
      {"comment opened and closed below the top",
       {{"int value_100 ", "/*", 0, NONE}, {"int value_100 ", "*/", 0, ALL}},
       true},
      // Only an #endif ends an #if 0 block, not the end of a comment in it.
      {"#if 0 above the text", {{top, "#if 0\n", 0, ALL}}, false},
      {"#if 0 above an #endif", {{"int value_50 ", "#endif\n", 0, ALL}, {top, "#if 0\n", 0, ALL}}, true},
      {"#if 0 and #endif around a stretch", {{top, "#if 0\n", 0, ALL}, {"int value_50 ", "#endif\n", 0, ALL}}, false},
      {"a struct named at the top", {{top, "struct value_0 { int v; };\n", 0, ALL}}, false},
      {"the teaching struct in a comment opened above it", {{"struct cell", "/*", 0, ALL}}, false},
      {"that comment closed again", {{"struct cell", "/*", 0, ALL}, {"struct cell", "*/", 0, ALL}}, false},
      {"string opened above the teaching struct, closed", {{"struct cell", "\"", 0, SLICE}, {"struct cell", "\"", 0, ALL}}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    KovBuffer b;
    b.undo_off = 1;
    KovBuffer::coloured_id = 0;
    fill(b, c, text);
    ASSERT_EQ(b.colour_pending_from, -1);
    for (const Step& s : k.steps) {
      b.colour_idle_bytes = 0;
      std::string now(reinterpret_cast<char*>(b.text_start), b.length());
      size_t at = now.find(s.find);
      ASSERT_NE(at, std::string::npos) << s.find;
      b.set_point(b.text_start + at);
      if (*s.type) type(b, s.type);
      else b.delete_char(s.erase);
      if (s.idle == ALL) {
        b.finish_colouring();
      } else if (s.idle == SLICE && b.colour_pending_from >= 0) {
        b.colour_some(b.colour_pending_from + 3000);
        ASSERT_GE(b.colour_pending_from, 0) << "a slice that coloured all";
      }
    }
    ASSERT_EQ(b.colour_pending_from, -1);
    if (k.stops_early) EXPECT_LT(b.colour_idle_bytes, b.length() / 20) << "the idle colouring went over too much";
    else EXPECT_GT(b.colour_idle_bytes, b.length() / 2) << "the idle colouring stopped early";
    std::string got(reinterpret_cast<char*>(b.style_start), b.length());
    std::string want = fresh_styles(std::string(reinterpret_cast<char*>(b.text_start), b.length()));
    ASSERT_EQ(got.size(), want.size());
    size_t first = 0;
    while (first < got.size() && got[first] == want[first]) first++;
    EXPECT_EQ(first, got.size()) << "first difference with a fresh colouring at byte " << first << " of "
                                 << got.size();
  }
}

}  // namespace

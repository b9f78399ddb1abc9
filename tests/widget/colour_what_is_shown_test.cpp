// A large file shown at its top is coloured in idle time only as far as it
// is shown and a little ahead: a quotation on every line of 10 MiB does not
// page in 10 MiB of styles, and a jump to the end colours no whole text at
// its draw. What is shown ends as a fresh colouring of the whole text
// colours it, and so does everything once something reads all the styles.
#include "widget_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/kov_edit.h"
#include "modes/kov_mode.h"
#include "../app/builtin_config.h"
#include "../resident_memory.h"

namespace {

double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The style codes of [from, to), without the underlines that spelling lays.
std::string styles_between(const KovBuffer& b, int64_t from, int64_t to) {
  std::string s(reinterpret_cast<const char*>(b.style_start) + from, to - from);
  for (char& c : s) c &= 31;
  return s;
}

// The offset of the first style that differs, or -1: a difference in
// megabytes of styles is told by where it begins.
int64_t first_difference(const std::string& got, const std::string& want) {
  size_t n = std::min(got.size(), want.size()), i = 0;
  while (i < n && got[i] == want[i]) i++;
  return i == n && got.size() == want.size() ? -1 : int64_t(i);
}

// The whole text coloured afresh in the mode, words learned from nothing.
std::string fresh_styles(KovMode* m, const std::string& text) {
  KovBuffer f;
  f.undo_off = 1;
  KovBuffer::coloured_id = 0;
  f.mode = f.mode_in_force = m;
  f.no_colouring = 1;
  f.insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), nullptr);
  f.no_colouring = 0;
  m->filter_buffer(&f, f.text_start, f.style_start, f.text_end);
  return styles_between(f, 0, f.length());
}

// Lines of prose with a quotation in every one, `bytes` long.
std::string quoted_prose(size_t bytes) {
  static const char* const words[] = {"the", "editor", "shows", "its", "first", "screen", "while", "lines",
                                      "of", "text", "are", "coloured", "later", "in", "idle", "time"};
  std::string out;
  out.reserve(bytes + 128);
  unsigned seed = 4711;
  auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  while (out.size() < bytes) {
    int n = 8 + rnd() % 8, q = rnd() % n;
    for (int i = 0; i < n; i++) {
      std::string w = words[rnd() % 16];
      out += i == q ? "\"" + w + "\"" : w;
      out += i + 1 < n ? " " : ".\n";
    }
  }
  out.resize(out.rfind('\n', bytes - 1) + 1);
  return out;
}

// About 600 KB of C whose top uses a struct named a screen or two below it.
std::string c_with_struct_named_below_its_use() {
  std::string text = "#include <stdio.h>\n";
  for (int i = 0; i < 20000; i++) {
    std::string n = std::to_string(i);
    if (i == 100) text += "struct cell { int x; };\n";
    switch (i % 4) {
      case 0: text += "cell* cell_" + n + " = 0; /* n */\n"; break;
      case 1: text += "const char* name_" + n + " = \"name " + n + "\";\n"; break;
      case 2: text += "char c_" + n + " = 'x'; // it's a line comment\n"; break;
      case 3: text += "#define ITEM_" + n + " (" + n + " + 1)\n"; break;
    }
  }
  return text;
}

// Runs the event loop until the view has drawn what it was asked to and
// its idle colouring has stopped.
bool idle_colouring_ends(KovWidget* v) {
  const double deadline = now_ms() + 60000;
  while ((v->damage() || Fl::has_idle(KovWidget::colour_idle, v)) && now_ms() < deadline) Fl::wait(0.01);
  return !v->damage() && !Fl::has_idle(KovWidget::colour_idle, v);
}

struct Case {
  const char* name;
  const char* file;        // its suffix chooses the mode
  const char* mode;
  std::string (*text)();
  bool bound_memory;       // the styles paged in are measured
};

std::string ten_mib_of_quotations() { return quoted_prose(size_t(10) << 20); }

TEST(ColourWhatIsShown, ALargeFileIsColouredAsFarAsItIsShownAndEndsAsAFreshColouringWhereShown) {
  ASSERT_EQ(parse_builtin_config(), "");
  KovWidget::init_command_table();
  const Case cases[] = {
      {"10 MiB of prose with a quotation on every line", "prose.txt", "Text", ten_mib_of_quotations, true},
      {"C whose top uses a struct named below it", "cells.c", "C", c_with_struct_named_below_its_use, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    KovMode* m = KovEdit::name2mode(k.mode);
    ASSERT_NE(m, nullptr);
    const std::string text = k.text();
    ASSERT_GT(int64_t(text.size()), 2 * (KovBuffer::sync_colour_bytes + KovWidget::COLOUR_AHEAD));
    const std::string path = KovBuffer::home_dir + "/" + k.file;
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f && fwrite(text.data(), 1, text.size(), f) == text.size() && fclose(f) == 0);
    const std::string fresh = fresh_styles(m, text);
    ASSERT_NE(std::count(fresh.begin(), fresh.end(), 0), ptrdiff_t(fresh.size())) << "the mode colours this text";

    WidgetWindow w(520, 320);
    w.win->wait_for_expose();
    KovWidget* v = w.view;
    v->set_mode(m, false);
    v->folded = 0;  // rows as long as lines: the text stays the file's
    ASSERT_NE(v->KovBuffer::load_file(path.c_str()), 0);
    ASSERT_EQ(widget_text(*v), text);
    const int64_t loaded = resident_anon();
    v->redraw();
    ASSERT_TRUE(idle_colouring_ends(v)) << "the idle colouring of the top did not end";
    const int64_t grown = resident_anon() - loaded;
    if (k.bound_memory) {
      EXPECT_LT(grown, int64_t(text.size() / 4)) << "colouring the top paged in " << grown / 1024 << " KiB";
    }

    v->make_lines(false);
    int64_t screen_end = v->lines[std::min(v->line_count, v->top_line + v->visible_lines + 1)] - v->text_start;
    EXPECT_EQ(first_difference(styles_between(*v, 0, screen_end), fresh.substr(0, screen_end)), -1) << "the rows shown";
    const int64_t ahead = screen_end + KovWidget::COLOUR_AHEAD / 2;
    EXPECT_EQ(first_difference(styles_between(*v, 0, ahead), fresh.substr(0, ahead)), -1) << "the text just below them";
    const int64_t middle = v->length() / 2;
    EXPECT_EQ(first_difference(styles_between(*v, middle, middle + 4096), std::string(4096, '\0')), -1)
        << "text far below what is shown was coloured";

    // A jump to the end draws its rows coloured, with no whole text coloured at that draw.
    v->end_of_buffer(1, nullptr);
    v->redraw();
    Fl::flush();
    ASSERT_EQ(v->point, v->text_end);
    ASSERT_GT(v->top_line, 0) << "the end was not drawn";
    EXPECT_EQ(first_difference(styles_between(*v, middle, middle + 4096), std::string(4096, '\0')), -1)
        << "the jump's draw coloured the text between the two screens";
    ASSERT_TRUE(idle_colouring_ends(v)) << "the idle colouring up to the end did not end";
    v->make_lines(false);
    int64_t shown_from = v->lines[std::max(0, v->top_line)] - v->text_start;
    EXPECT_EQ(first_difference(styles_between(*v, shown_from, v->length()), fresh.substr(shown_from)), -1) << "the rows shown at the end, from " << shown_from << " of " << v->length();

    // What reads every style colours the rest first.
    v->finish_colouring();
    EXPECT_EQ(first_difference(styles_between(*v, 0, v->length()), fresh), -1) << "the whole text, coloured for a command";
  }
}

// An #if 0 typed near the top of a C text coloured whole makes the rest of
// it a block left out, coloured in idle time; a jump to the end before that
// colouring has come far colours the rows it shows at its draw, not the
// text between, and the idle colouring still goes through those rows.
TEST(ColourWhatIsShown, AJumpFarBelowAnEditsPendingColouringColoursOnlyTheRowsItShows) {
  ASSERT_EQ(parse_builtin_config(), "");
  KovWidget::init_command_table();
  KovMode* c = KovEdit::name2mode("C");
  ASSERT_NE(c, nullptr);
  const std::string text = c_with_struct_named_below_its_use();
  const std::string path = KovBuffer::home_dir + "/jump.c";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f && fwrite(text.data(), 1, text.size(), f) == text.size() && fclose(f) == 0);
  WidgetWindow w(520, 320);
  w.win->wait_for_expose();
  KovWidget* v = w.view;
  v->set_mode(c, false);
  ASSERT_NE(v->KovBuffer::load_file(path.c_str()), 0);
  v->finish_colouring();
  v->redraw();
  ASSERT_TRUE(idle_colouring_ends(v));

  const std::string opener = "#if 0\n";
  const size_t at = text.find("#define ITEM_3 ");
  v->set_point(v->text_start + at);
  v->insert_string(reinterpret_cast<const unsigned char*>(opener.data()), static_cast<int>(opener.size()), nullptr);
  const std::string edited = text.substr(0, at) + opener + text.substr(at);
  ASSERT_EQ(widget_text(*v), edited);
  ASSERT_GE(v->colour_pending_from, 0) << "the rest waits for idle time";
  ASSERT_EQ(v->relearn_passes, 0) << "a fresh colouring, not the pending colouring of an edit";
  const int64_t middle = v->length() / 2;
  const std::string middle_before = styles_between(*v, middle, middle + 4096);

  v->end_of_buffer(1, nullptr);
  v->redraw();
  Fl::flush();
  ASSERT_GT(v->top_line, 0) << "the end was not drawn";
  EXPECT_EQ(first_difference(styles_between(*v, middle, middle + 4096), middle_before), -1)
      << "the jump's draw coloured the text between the edit and the rows shown";

  ASSERT_TRUE(idle_colouring_ends(v)) << "the idle colouring did not end";
  EXPECT_EQ(first_difference(styles_between(*v, 0, v->length()), fresh_styles(c, edited)), -1)
      << "the text after the idle colouring";
}

}  // namespace

// A comment opened at the top of a long C text turns the rest of it into a
// comment: the rows on the screen show their new colours at the key, the
// rest is coloured in idle slices, and the end is a fresh colouring's. (A
// quote would do so only to its line's end: C strings end with their line.)
#include "widget_fixture.h"

#include <chrono>
#include <string>

#include "app/kov_edit.h"
#include "modes/kov_mode.h"
#include "../app/builtin_config.h"

namespace {

double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

std::string styles_between(const KovBuffer& b, int64_t from, int64_t to) {
  return std::string(reinterpret_cast<const char*>(b.style_start) + from, to - from);
}

TEST(ScreenFirst, ACommentOpenedAtTheTopOfALongCTextColoursTheScreenAtOnceAndTheRestInIdleTime) {
  ASSERT_EQ(parse_builtin_config(), "");
  KovWidget::init_command_table();
  KovMode* c = KovEdit::name2mode("C");
  ASSERT_NE(c, nullptr);
  std::string text;
  for (int i = 0; i < 12000; i++) text += "int value_" + std::to_string(i) + " = " + std::to_string(i) + "; // n\n";
  ASSERT_GT(text.size(), size_t(4 * KovBuffer::sync_colour_bytes));

  Fl_Double_Window win(520, 320, "screen first");
  KovWidget* v = new KovWidget(0, 0, 520, 320);
  win.end();
  win.show();
  win.wait_for_expose();
  v->set_mode(c, false);
  v->no_colouring = 1;
  put_text(*v, text);
  v->no_colouring = 0;
  KovBuffer::coloured_id = 0;
  c->filter_buffer(v, v->text_start, v->style_start, v->text_end);
  v->set_point(v->text_start);
  v->set_cur_line();
  v->redraw();
  Fl::flush();
  const std::string before = styles_between(*v, 0, v->length());

  const std::string opener = "/*";
  send_key(v, '/', "/");
  Fl::wait(0.0);
  while (v->colour_pending_from >= 0) KovWidget::colour_idle(v);
  Fl::flush();
  send_key(v, '*', "*");  // the key that opens the comment, and its refresh
  ASSERT_TRUE(v->damage()) << "the key changed the rows shown";
  ASSERT_TRUE(Fl::has_idle(KovWidget::colour_idle, v)) << "the rest waits for idle time";
  KovBuffer fresh;
  fresh.undo_off = 1;
  KovBuffer::coloured_id = 0;
  fresh.mode = fresh.mode_in_force = c;
  std::string edited = opener + text;
  fresh.insert_string(reinterpret_cast<const unsigned char*>(edited.data()), static_cast<int>(edited.size()), nullptr);
  c->filter_buffer(&fresh, fresh.text_start, fresh.style_start, fresh.text_end);

  v->make_lines(false);
  int64_t screen_end = v->lines[std::min(v->line_count, v->top_line + v->visible_lines + 1)] - v->text_start;
  EXPECT_EQ(styles_between(*v, 0, screen_end), styles_between(fresh, 0, screen_end)) << "the rows shown";
  // Well past the screen nothing was coloured at the key (the string runs
  // to the end of the text: all of that is idle work).
  const int64_t far = screen_end + 4096, farther = far + 32768;
  EXPECT_GE(v->colour_pending_from, 0);
  EXPECT_TRUE(styles_between(*v, far, farther) == before.substr(far - opener.size(), farther - far))
      << "text below the screen was coloured at the key";
  EXPECT_FALSE(styles_between(fresh, far, farther) == before.substr(far - opener.size(), farther - far))
      << "the comment changes the colours there";

  // FLTK runs idle callbacks before it draws: the first slice puts the
  // key's rows on the screen before it colours anything.
  KovWidget::colour_idle(v);
  EXPECT_FALSE(v->damage()) << "the key's rows waited for a colouring slice";

  const double deadline = now_ms() + 30000;
  while (v->colour_pending_from >= 0 && now_ms() < deadline) Fl::wait(0.01);
  ASSERT_LT(v->colour_pending_from, 0) << "idle colouring did not end";
  EXPECT_TRUE(styles_between(*v, 0, v->length()) == styles_between(fresh, 0, fresh.length()))
      << "after the idle slices the text is coloured as a fresh colouring colours it";
}

}  // namespace

// A comment opened at the top of a long C text turns the rest of it into a
// comment: the rows on the screen show their new colours at the key, the
// rest is coloured in idle slices, and the end is a fresh colouring's. (A
// quote would do so only to its line's end: C strings end with their line.)
#include "widget_fixture.h"

#include <FL/x.H>
#include <unistd.h>

#include <algorithm>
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

// A C text shown in a window, coloured whole at once, the point at its top.
KovWidget* coloured_c_view(Fl_Double_Window& win, KovMode* c, const std::string& text) {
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
  return v;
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
  KovWidget* v = coloured_c_view(win, c, text);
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

// Input that waits while the rest of a long text is coloured in idle
// time: the slice under way ends at its next step, so the key (or timer,
// or the server's request) is handled within a fraction of a millisecond
// and not after a whole slice. A slice still takes one step, so that a
// stream of events cannot hold the colouring back for ever, and the text
// ends coloured as a fresh colouring colours it.
enum class Waiting { pipe_byte, timer_due, x_event };

void read_byte(int fd, void*) {
  char c;
  if (read(fd, &c, 1) != 1) Fl::remove_fd(fd);
}

void nothing_due(void*) {}

TEST(ScreenFirst, AnIdleColouringSliceEndsAtItsFirstStepWhenInputWaits) {
  ASSERT_EQ(parse_builtin_config(), "");
  KovWidget::init_command_table();
  KovMode* c = KovEdit::name2mode("C");
  ASSERT_NE(c, nullptr);
  std::string text;
  while (text.size() < size_t(3) << 20) text += "int value_" + std::to_string(text.size()) + " = 1; // n\n";
  Fl_Double_Window win(520, 320, "idle slices");
  KovWidget* v = coloured_c_view(win, c, text);
  // A comment opened at the top: all the rest is to be coloured again.
  send_key(v, '/', "/");
  send_key(v, '*', "*");
  Fl::flush();
  ASSERT_GE(v->colour_pending_from, 0);
  ASSERT_LT(v->colour_pending_from, 64 << 10);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Atom nobody = XInternAtom(fl_display, "ORVN_TEST_NOBODY", False);
  const Waiting cases[] = {Waiting::pipe_byte, Waiting::timer_due, Waiting::x_event, Waiting::pipe_byte};
  // The slices are called here, one at a time, not by the event loop.
  Fl::remove_idle(KovWidget::colour_idle, v);
  for (Waiting w : cases) {
    SCOPED_TRACE(static_cast<int>(w));
    // Nothing left over from before (the key's timers, say): only the
    // case's input waits.
    for (int i = 0; i < 100 && Fl::ready(); i++) Fl::wait(0.01);
    ASSERT_FALSE(Fl::ready());
    switch (w) {
      case Waiting::pipe_byte:
        Fl::add_fd(fds[0], FL_READ, read_byte);
        ASSERT_EQ(write(fds[1], "k", 1), 1);
        break;
      case Waiting::timer_due:
        Fl::add_timeout(0.0, nothing_due);
        break;
      case Waiting::x_event: {
        // An event that FLTK takes and drops, as good as a key for this.
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = fl_xid(&win);
        ev.xclient.message_type = nobody;
        ev.xclient.format = 32;
        XSendEvent(fl_display, fl_xid(&win), False, NoEventMask, &ev);
        XSync(fl_display, False);
        break;
      }
    }
    ASSERT_TRUE(Fl::ready()) << "the input waits";
    const int64_t pending = v->colour_pending_from;
    v->colour_idle_bytes = 0;
    KovWidget::colour_idle(v);
    ASSERT_GE(pending, 0);
    EXPECT_TRUE(v->colour_pending_from < 0 || v->colour_pending_from > pending) << "the slice took no step";
    EXPECT_GT(v->colour_idle_bytes, 0);
    EXPECT_LE(v->colour_idle_bytes, 2 * KovWidget::COLOUR_IDLE_STEP) << "the slice went on while input waited";
    Fl::wait(0.0);
    if (w == Waiting::pipe_byte) Fl::remove_fd(fds[0]);
  }
  close(fds[0]);
  close(fds[1]);

  const double deadline = now_ms() + 60000;
  while (v->colour_pending_from >= 0 && now_ms() < deadline) KovWidget::colour_idle(v);
  ASSERT_LT(v->colour_pending_from, 0) << "idle colouring did not end";
  KovBuffer fresh;
  fresh.undo_off = 1;
  KovBuffer::coloured_id = 0;
  fresh.mode = fresh.mode_in_force = c;
  std::string edited = "/*" + text;
  fresh.insert_string(reinterpret_cast<const unsigned char*>(edited.data()), static_cast<int>(edited.size()), nullptr);
  c->filter_buffer(&fresh, fresh.text_start, fresh.style_start, fresh.text_end);
  EXPECT_TRUE(styles_between(*v, 0, v->length()) == styles_between(fresh, 0, fresh.length()))
      << "the text ends coloured as a fresh colouring colours it";
}

// A long text in a view no one sees (a tab behind another) waits to be
// coloured until it is shown, so that its styles take no memory; shown,
// it colours in idle time to the end as a fresh colouring does. (Every
// file opened at once was coloured whole in idle time, and paged in a
// second copy of its text for styles a quotation on each page set.)
TEST(ScreenFirst, ATextNoOneSeesIsColouredOnceShown) {
  ASSERT_EQ(parse_builtin_config(), "");
  KovWidget::init_command_table();
  KovMode* c = KovEdit::name2mode("C");
  ASSERT_NE(c, nullptr);
  std::string text = "/*\n";
  for (int i = 0; i < 12000; i++) text += "int value_" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  ASSERT_GT(text.size(), size_t(4 * KovBuffer::sync_colour_bytes));

  Fl_Double_Window win(520, 640, "tabs");
  KovWidget* shown = new KovWidget(0, 0, 520, 320);
  KovWidget* behind = new KovWidget(0, 320, 520, 320);
  win.end();
  behind->hide();
  win.show();
  win.wait_for_expose();
  for (KovWidget* v : {shown, behind}) {
    v->set_mode(c, false);
    v->no_colouring = 1;
    put_text(*v, text);
    v->no_colouring = 0;
    v->colour_later(false);
  }
  const double deadline = now_ms() + 30000;
  while (shown->colour_pending_from >= 0 && now_ms() < deadline) Fl::wait(0.01);
  ASSERT_LT(shown->colour_pending_from, 0) << "the view shown was not coloured";
  for (int i = 0; i < 20; i++) Fl::wait(0.01);
  EXPECT_EQ(behind->colour_pending_from, 0) << "the view behind was coloured";
  EXPECT_EQ(std::count(behind->style_start, behind->style_end, 0), behind->length())
      << "the view behind has styles set";

  behind->show();
  shown->hide();
  while (behind->colour_pending_from >= 0 && now_ms() < deadline) Fl::wait(0.01);
  ASSERT_LT(behind->colour_pending_from, 0) << "the view, once shown, was not coloured to the end";
  EXPECT_TRUE(styles_between(*behind, 0, behind->length()) == styles_between(*shown, 0, shown->length()))
      << "once shown, it is coloured as the other";
  KovBuffer fresh;
  fresh.undo_off = 1;
  KovBuffer::coloured_id = 0;
  fresh.mode = fresh.mode_in_force = c;
  fresh.insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), nullptr);
  c->filter_buffer(&fresh, fresh.text_start, fresh.style_start, fresh.text_end);
  EXPECT_TRUE(styles_between(*behind, 0, behind->length()) == styles_between(fresh, 0, fresh.length()))
      << "it is coloured as a fresh colouring colours it";
}

}  // namespace

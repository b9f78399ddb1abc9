// What a key puts on the screen, as the X server sees it: the damage it
// records on the editing window's top-level window after one key is a few
// rows (and the status fields that changed), never the whole window.
#include "widget_fixture.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/kov_edit.h"
#include "modes/kov_mode.h"
#include "../app/builtin_config.h"
#include "case_name.h"

// After gtest: X11's macros (None, Bool) clash with its names.
#include <FL/x.H>
#include <X11/extensions/Xdamage.h>

namespace {

double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// A second connection that watches one window's damage, as a compositor or
// a remote display would.
struct DamageWatch {
  Display* dpy = nullptr;
  int event_base = 0, error_base = 0;
  Window win = 0;
  ~DamageWatch() {
    if (dpy) XCloseDisplay(dpy);
  }
  bool open(Window w) {
    dpy = XOpenDisplay(nullptr);
    if (!dpy || !XDamageQueryExtension(dpy, &event_base, &error_base)) return false;
    win = w;
    XDamageCreate(dpy, win, XDamageReportRawRectangles);
    XSync(dpy, False);
    return true;
  }
  // The damage rectangles that arrive before `until`, or after the first
  // one until `quiet_ms` pass without any.
  std::vector<XRectangle> collect(double until, double quiet_ms) {
    std::vector<XRectangle> rs;
    for (;;) {
      // FLTK's own connection must deliver what the widget drew.
      Fl::flush();
      XSync(fl_display, False);
      while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type != event_base + XDamageNotify) continue;
        auto* d = reinterpret_cast<XDamageNotifyEvent*>(&e);
        if (d->drawable == win) rs.push_back(d->area);
      }
      double t = now_ms();
      if (!rs.empty()) until = std::min(until, t + quiet_ms);
      if (t >= until) return rs;
      pollfd p{ConnectionNumber(dpy), POLLIN, 0};
      poll(&p, 1, 10);
    }
  }
};

// The area of a union of rectangles, counted on a pixel grid.
long union_area(const std::vector<XRectangle>& rs, int w, int h) {
  std::vector<char> px(static_cast<size_t>(w) * h, 0);
  for (const auto& r : rs)
    for (int y = std::max(0, int(r.y)); y < std::min(h, r.y + int(r.height)); y++)
      for (int x = std::max(0, int(r.x)); x < std::min(w, r.x + int(r.width)); x++) px[size_t(y) * w + x] = 1;
  long n = 0;
  for (char c : px) n += c;
  return n;
}

std::string lines_of_text(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "  some words in line " + std::to_string(i) + " and \"more\" text;\n";
  return s;
}

struct Case {
  const char* what;
  bool c_mode;
  bool folded;
  bool line_numbers;
  int point_line;
  std::vector<std::pair<int, const char*>> keys;  // sent before watching: the state the key starts from
  std::pair<int, const char*> key;                // the key whose damage is measured
  int max_rows;                                   // text rows it may repaint
  bool first_change;  // the key makes the buffer modified: a status field changes too
};

class WindowDamage : public ::testing::TestWithParam<Case> {};

TEST_P(WindowDamage, AKeyDamagesAFewRows) {
  const Case& c = GetParam();
  static bool parsed = false;
  if (!parsed) {
    ASSERT_EQ(parse_builtin_config(), "");
    KovWidget::init_command_table();
    parsed = true;
  }
  KovEdit* e = new KovEdit(60, 20, -1, -1, -1, nullptr);
  KovWidget* v = e->view;
  e->window->wait_for_expose();
  if (c.c_mode) v->set_mode(KovEdit::name2mode("C"), false);
  put_text(*v, lines_of_text(60));
  if (c.c_mode) v->mode->filter_buffer(v, v->text_start, v->style_start, v->text_end);
  v->folded = c.folded;
  v->line_numbers = c.line_numbers;
  v->make_lines(false);
  v->set_point(v->lines[c.point_line] + 4);
  v->set_cur_line();
  v->follow_point = true;
  e->window->redraw();
  for (const auto& k : c.keys) send_key(v, k.first, k.second);
  // A first change marks the buffer modified: its status field repaints
  // once, and that is not what is measured.
  if (!c.first_change) {
    send_key(v, 'a', "a");
    send_key(v, FL_BackSpace, "");
  }
  Fl::flush();
  for (int i = 0; i < 5; i++) Fl::wait(0.01);

  DamageWatch watch;
  ASSERT_TRUE(watch.open(fl_xid(e->window)));
  watch.collect(now_ms() + 100, 50);  // whatever was still on its way
  send_key(v, c.key.first, c.key.second);
  std::vector<XRectangle> rs = watch.collect(now_ms() + 5000, 200);
  ASSERT_FALSE(rs.empty()) << "the key put nothing on the screen";

  const int W = e->window->w(), H = e->window->h();
  long area = union_area(rs, W, H);
  // The status bar's fields (below the view) may change with a key.
  long status = long(W) * (H - (v->y() + v->h()));
  long allowed = long(c.max_rows) * v->line_height * W + status;
  std::string where;
  for (const auto& r : rs)
    where += " " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
             std::to_string(r.height);
  EXPECT_LE(area, allowed) << area << " of " << long(W) * H << " pixels damaged:" << where;
  EXPECT_GT(area, 0);
  e->close(2, false);
  Fl::wait(0.01);
}

const Case cases[] = {
    {"char_mid_line", false, false, false, 10, {}, {'x', "x"}, 1, false},
    {"right_arrow", false, false, false, 10, {}, {FL_Right, ""}, 1, false},
    {"down_arrow_two_rows", false, false, true, 10, {}, {FL_Down, ""}, 2, false},
    {"char_in_c", true, false, false, 10, {}, {'x', "x"}, 1, false},
    {"char_in_folded_text", false, true, false, 10, {}, {'x', "x"}, 2, false},
    // A row near the top and the modified mark at the bottom: two small
    // rectangles, not the box around both.
    {"first_change_top_row", false, false, false, 1, {}, {'x', "x"}, 1, true},
    {"cursor_moved_down_rows", false, false, false, 2, {{FL_Down, ""}}, {FL_Down, ""}, 2, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, WindowDamage, ::testing::ValuesIn(cases), CaseName());

}  // namespace

// Keys on one line of 200 MiB beside the same keys on the same words in
// ordinary lines of the same size: the time from the key event to the end
// of its drawing in a real window (under Xvfb), the median of several
// presses. Moves far into the line (end of line, back, forward by words)
// and edits there; the first press of end-of-line is shown apart, as it is
// the one that meets a line not yet measured.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/x.H>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/kov_edit.h"
#include "bench_home.h"
#include "core/kov_widget.h"
#include "real_text.h"

using Clock = std::chrono::steady_clock;

namespace {

struct Key {
  const char* name;
  int keysym;
  const char* text;
  int state;
};

void press(KovWidget* w, const Key& k) {
  static char buf[8];
  snprintf(buf, sizeof buf, "%s", k.text);
  Fl::e_keysym = k.keysym;
  Fl::e_text = buf;
  Fl::e_length = static_cast<int>(strlen(buf));
  Fl::e_state = k.state;
  w->handle(FL_KEYDOWN);
}

void drawn() {
  Fl::flush();
  XSync(fl_display, False);
}

double timed(KovWidget* w, const Key& k) {
  auto t0 = Clock::now();
  press(w, k);
  drawn();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

const Key end_of_line{"^E", 'e', "\x05", FL_CTRL}, start_of_line{"^A", 'a', "\x01", FL_CTRL},
    forward_char{"^F", 'f', "\x06", FL_CTRL}, backward_char{"^B", 'b', "\x02", FL_CTRL},
    type_x{"x", 'x', "x", 0}, backspace{"BackSpace", FL_BackSpace, "", 0}, down{"Down", FL_Down, "", 0},
    up{"Up", FL_Up, "", 0};

// Pairs of a key and the key that undoes its motion, each timed.
struct Pair {
  Key key, back;
};
const Pair pairs[] = {
  {forward_char, backward_char}, {type_x, backspace}, {down, up},
};

}  // namespace

int main(int argc, char** argv) {
  // The mode to type in: Fundamental by default; C and Text colour the line.
  const char* mode = argc > 1 ? argv[1] : "Fundamental";
  if (!have_display("bench_long_line")) return 0;
  std::string home = private_home();
  if (home.empty()) return 1;
  start_like_the_program();
  const size_t size = 200u << 20;
  std::string lines = word_lines(size);
  std::string one_line = lines;
  for (size_t i = 0; i + 1 < one_line.size(); i++)
    if (one_line[i] == '\n') one_line[i] = ' ';

  Fl_Double_Window win(1000, 600, "long line");
  KovWidget* w = new KovWidget(0, 0, 1000, 600);
  w->set_mode(KovEdit::name2mode(mode), false);
  printf("mode %s\n", mode);
  win.end();
  win.show();
  win.wait_for_expose();
  Fl::wait(0.1);

  printf("%-18s %-10s %12s %12s %8s\n", "key", "where", "lines (ms)", "one line (ms)", "ratio");
  std::vector<std::vector<double>> figures[2];
  double first_end[2] = {0, 0}, idle_ms[2] = {0, 0};
  for (int kind = 0; kind < 2; kind++) {
    const std::string& text = kind ? one_line : lines;
    w->undo_off = 1;
    w->clear_buffer();
    w->insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), nullptr);
    w->undo_off = 0;
    w->make_lines(false);
    // The point in the middle of the text, at a word's start.
    unsigned char* at = w->text_start + text.size() / 2;
    while (at > w->text_start && at[-1] != ' ' && at[-1] != '\n') at--;
    w->set_point(at);
    w->set_cur_line();
    w->follow_point = true;
    w->redraw();
    drawn();
    // The program goes on in idle time after its first screen, as here
    // before the first key.
    auto t0 = Clock::now();
    while ((Fl::has_idle(KovWidget::column_idle, w) || Fl::has_idle(KovWidget::colour_idle, w)) &&
           std::chrono::duration<double>(Clock::now() - t0).count() < 60)
      Fl::wait(0);
    idle_ms[kind] = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    first_end[kind] = timed(w, end_of_line);
    for (int i = 0; i < 3; i++) timed(w, backward_char);
    std::vector<std::vector<double>> rows;
    // At the end of the line, then back in its middle.
    for (int where = 0; where < 2; where++) {
      if (where == 1) {
        timed(w, start_of_line);
        w->set_point(at);
        w->redraw();
        drawn();
      }
      for (const Pair& p : pairs) {
        std::vector<double> a, b;
        for (int i = 0; i < 9; i++) {
          a.push_back(timed(w, p.key));
          b.push_back(timed(w, p.back));
        }
        rows.push_back(a);
        rows.push_back(b);
      }
      std::vector<double> e, s;
      for (int i = 0; i < 5; i++) {
        e.push_back(timed(w, end_of_line));
        s.push_back(timed(w, start_of_line));
      }
      rows.push_back(e);
      rows.push_back(s);
    }
    figures[kind] = rows;
  }
  printf("%-18s %-10s %12.3f %12.3f\n", "(idle work)", "", idle_ms[0], idle_ms[1]);
  printf("%-18s %-10s %12.3f %12.3f %8.2f\n", "^E (first)", "middle", first_end[0], first_end[1],
         first_end[1] / std::max(first_end[0], 1e-3));
  size_t r = 0;
  for (int where = 0; where < 2; where++) {
    const char* place = where ? "middle" : "line end";
    for (const Pair& p : pairs)
      for (const Key* k : {&p.key, &p.back}) {
        double a = median(figures[0][r]), b = median(figures[1][r]);
        printf("%-18s %-10s %12.3f %12.3f %8.2f\n", k->name, place, a, b, b / std::max(a, 1e-3));
        r++;
      }
    for (const Key* k : {&end_of_line, &start_of_line}) {
      double a = median(figures[0][r]), b = median(figures[1][r]);
      printf("%-18s %-10s %12.3f %12.3f %8.2f\n", k->name, "", a, b, b / std::max(a, 1e-3));
      r++;
    }
  }
  std::string rm = "rm -rf '" + home + "'";
  return system(rm.c_str()) == 0 ? 0 : 1;
}

// Full redraws of a 24x80 view: in the middle of a 100 MB file of 2.5
// million lines, and on one line of 10 MB (point at its start and in its
// middle). Prints the median time per redraw. Needs an X display (Xvfb).
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_home.h"
#include "core/kov_widget.h"

static double median_ms(KovWidget* v, int runs) {
  std::vector<double> t;
  Fl_Offscreen off = fl_create_offscreen(v->w(), v->h());
  for (int i = 0; i < runs; i++) {
    auto t0 = std::chrono::steady_clock::now();
    fl_begin_offscreen(off);
    v->draw();
    fl_end_offscreen();
    XSync(fl_display, False);
    auto t1 = std::chrono::steady_clock::now();
    t.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  fl_delete_offscreen(off);
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

static void fill(KovWidget* v, const std::string& s) {
  v->undo_off = 1;
  v->insert_string(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()), nullptr);
  v->undo_off = 0;
}

int main() {
  std::string home = private_home();
  if (home.empty()) return 1;
  fl_open_display();

  Fl_Double_Window win(10, 10, "bench");
  KovWidget probe(0, 0, 10, 10);
  int w = 80 * probe.blank_width() + 4 + 14 + KovWidget::lift_width;
  int h = 24 * probe.line_height + 4;
  win.size(w, h);
  KovWidget* v = new KovWidget(0, 0, w, h);
  win.remove(&probe);
  win.end();
  win.show();
  Fl::wait(0.1);
  win.make_current();

  // 100 MB in 2.5 million lines of 39 characters and a newline.
  std::string text;
  text.reserve(100000000);
  const char* words = "int value = compute(alpha, beta);\tx++;";
  for (int i = 0; i < 2500000; i++) {
    text.append(words, 39 - 1);
    text += static_cast<char>('a' + i % 26);
    text += '\n';
  }
  fill(v, text);
  v->make_lines(false);
  v->set_point(v->lines[v->line_count / 2]);
  v->follow_point = true;
  v->draw();   // first draw settles top_line and the index
  printf("100 MB, 2.5M lines, middle:      %.3f ms per redraw\n", median_ms(v, 51));

  v->clear_buffer();
  std::string line(10000000, 'x');
  for (size_t i = 0; i < line.size(); i += 7) line[i] = ' ';
  fill(v, line);
  v->set_point(v->text_start);
  v->hscroll = 0;
  v->draw();
  printf("10 MB single line, point at start:  %.3f ms per redraw\n", median_ms(v, 21));
  v->set_point(v->text_start + line.size() / 2);
  v->draw();
  printf("10 MB single line, point in middle: %.3f ms per redraw\n", median_ms(v, 11));

  delete v;
  std::string cmd = std::string("rm -rf '") + home + "'";
  if (system(cmd.c_str()) != 0) return 1;
  return 0;
}

// re-indent of a whole buffer and flatten-paragraph of one paragraph that is
// the whole buffer, on 10k, 100k and 1M lines: the time of each and how it
// grows with ten times the lines (linear work grows about 10x; the commands
// must stay well below 15x). Needs an X display (run under xvfb-run).
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_home.h"
#include "core/kov_widget.h"
#include "modes/kov_mode.h"

using Clock = std::chrono::steady_clock;

static double millis(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

static std::string lines_of_text(int n) {
  std::string s;
  s.reserve(static_cast<size_t>(n) * 24);
  for (int i = 0; i < n; i++) s += (i % 3 == 0) ? "  indented words here\n" : "plain words on a line\n";
  return s;
}

static void load(KovWidget& w, const std::string& text) {
  w.clear_buffer();
  w.insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), nullptr);
}

int main() {
  if (!getenv("DISPLAY")) {
    printf("bench_edit needs an X display: run it under xvfb-run\n");
    return 0;
  }
  std::string home = private_home();
  if (home.empty()) return 1;
  Fl::screen_count();
  KovWidget::init_command_table();

  Fl_Window win(640, 480);
  KovWidget w(0, 0, 640, 480);
  win.end();
  KovMode mode;
  w.mode = w.mode_in_force = &mode;

  const int sizes[] = {10000, 100000, 1000000};
  double reindent[3], flatten[3];
  // Best of three runs: the machine is shared, and the least disturbed run
  // shows the cost of the work itself.
  for (int k = 0; k < 3; k++) {
    std::string text = lines_of_text(sizes[k]);
    reindent[k] = flatten[k] = 1e18;
    for (int run = 0; run < 3; run++) {
      load(w, text);
      w.mark[0] = w.text_start;
      w.set_point(w.text_end);
      Clock::time_point a = Clock::now();
      bool ok1 = w.re_indent(1, const_cast<char*>("+"));
      Clock::time_point b = Clock::now();
      reindent[k] = std::min(reindent[k], millis(a, b));

      load(w, text);
      w.set_point(w.text_start + w.length() / 2);
      a = Clock::now();
      bool ok2 = w.flatten_paragraph(1, nullptr);
      b = Clock::now();
      flatten[k] = std::min(flatten[k], millis(a, b));
      if (!ok1 || !ok2) printf("a command failed at %d lines\n", sizes[k]);
    }
  }

  printf("%-10s %14s %14s\n", "lines", "re-indent ms", "flatten ms");
  for (int k = 0; k < 3; k++) printf("%-10d %14.1f %14.1f\n", sizes[k], reindent[k], flatten[k]);
  printf("growth for 10x the lines (linear ~10, at most ~15):\n");
  for (int k = 1; k < 3; k++)
    printf("  %7d -> %7d: re-indent x%.1f, flatten x%.1f\n", sizes[k - 1], sizes[k],
           reindent[k] / std::max(reindent[k - 1], 0.001), flatten[k] / std::max(flatten[k - 1], 0.001));

  fflush(stdout);
  std::string cmd = "rm -rf '" + home + "'";
  if (system(cmd.c_str()) != 0) return 1;
  return 0;
}

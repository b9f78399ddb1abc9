// The time from a key event to the end of its drawing in a real window
// (under Xvfb), for 'x', Right and '"', in the middle of 1 MiB and at the top
// of 100 MiB, of plain text and of C; with the pixels each key repainted.
// Beside it, the floor of an insertion at the top of 100 MiB: moving the text
// and style bytes up by one.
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
#include "modes/config_parser.h"
#include "modes/kov_mode.h"
#include "real_text.h"

using Clock = std::chrono::steady_clock;

static double ms_since(Clock::time_point a) {
  return std::chrono::duration<double, std::milli>(Clock::now() - a).count();
}

static void key(KovWidget* w, int keysym, const char* text) {
  static char buf[8];
  snprintf(buf, sizeof buf, "%s", text);
  Fl::e_keysym = keysym;
  Fl::e_text = buf;
  Fl::e_length = static_cast<int>(strlen(buf));
  Fl::e_state = 0;
  w->handle(FL_KEYDOWN);
}

static void drawn() {
  Fl::flush();
  XSync(fl_display, False);
}

struct Figure {
  double median_ms;
  double best_ms;
  int64_t pixels;
};

// One key, timed from the event to the drawing's end; `undo` puts things back
// (untimed) so that every run starts alike.
static Figure time_key(KovWidget* w, int keysym, const char* text, int undo_keysym, const char* undo_text) {
  std::vector<double> runs;
  int64_t pixels = 0;
  for (int i = 0; i < 15; i++) {
    int64_t before = w->painted_px;
    auto t0 = Clock::now();
    key(w, keysym, text);
    drawn();
    runs.push_back(ms_since(t0));
    pixels = w->painted_px - before;
    key(w, undo_keysym, undo_text);
    drawn();
    Fl::check();
  }
  std::sort(runs.begin(), runs.end());
  return {runs[runs.size() / 2], runs[0], pixels};
}

int main() {
  if (!getenv("DISPLAY")) {
    printf("bench_keystroke needs an X display: run it under xvfb-run\n");
    return 0;
  }
  std::string home = private_home();
  if (home.empty()) return 1;
  Fl::screen_count();
  load_builtin_modes();
  KovWidget::init_command_table();
  KovMode* c_mode = KovEdit::name2mode("C");
  KovMode* text_mode = KovEdit::name2mode("Fundamental");

  const std::string words = word_lines(100u << 20);
  const std::string c_src = real_c(100u << 20);

  // ORVN_BENCH_FOLD=1: a narrower window folding long lines, with line numbers.
  const bool fold = getenv("ORVN_BENCH_FOLD") && *getenv("ORVN_BENCH_FOLD") == '1';
  const int width = fold ? 420 : 1000;
  Fl_Double_Window win(width, 600, "keystroke");
  KovWidget* w = new KovWidget(0, 0, width, 600);
  win.end();
  win.show();
  Fl::wait(0.1);

  if (fold) printf("folded view with line numbers, %d pixels wide\n", width);
  printf("%-22s %-6s %10s %10s %12s\n", "text", "key", "median ms", "best ms", "pixels");
  for (int kind = 0; kind < 2; kind++) {
    const std::string& all = kind ? c_src : words;
    KovMode* m = kind ? c_mode : text_mode;
    // 0: 1 MiB, 1: 100 MiB, 2: the first million lines (C only).
    for (int big = 0; big < (kind ? 3 : 2); big++) {
      // ORVN_BENCH_ONLY=lines: only the top of a million lines of C (for a profile).
      if (getenv("ORVN_BENCH_ONLY") && !strcmp(getenv("ORVN_BENCH_ONLY"), "lines") && !(kind && big == 2)) continue;
      size_t n = big == 1 ? all.size() : all.rfind('\n', (1u << 20) - 1) + 1;
      if (big == 2) {
        n = 0;
        for (int l = 0; l < 1000000 && n < all.size(); l++) n = all.find('\n', n) + 1;
      }
      w->undo_off = 1;
      w->clear_buffer();
      w->set_mode(m, false);
      w->no_colouring = 1;
      w->insert_string(reinterpret_cast<const unsigned char*>(all.data()), static_cast<int>(n), nullptr);
      w->no_colouring = 0;
      KovBuffer::coloured_id = 0;
      m->filter_buffer(w, w->text_start, w->style_start, w->text_end);
      w->undo_off = 0;
      w->make_lines(false);
      w->folded = fold;
      w->line_numbers = fold;
      unsigned char* at = big ? w->text_start : w->lines[w->line_count / 2] + 2;
      w->set_point(at);
      w->set_cur_line();
      w->follow_point = true;
      w->redraw();
      drawn();
      Fl::wait(0.05);
      char label[64];
      snprintf(label, sizeof label, "%s %s", big == 2 ? "top of 1M lines" : big ? "top of 100 MiB" : "middle of 1 MiB",
               kind ? "C" : "text");
      Figure x = time_key(w, 'x', "x", FL_BackSpace, "");
      Figure right = time_key(w, FL_Right, "", FL_Left, "");
      Figure quote = time_key(w, '"', "\"", FL_BackSpace, "");
      printf("%-22s %-6s %10.3f %10.3f %12lld\n", label, "x", x.median_ms, x.best_ms, (long long)x.pixels);
      printf("%-22s %-6s %10.3f %10.3f %12lld\n", label, "Right", right.median_ms, right.best_ms,
             (long long)right.pixels);
      printf("%-22s %-6s %10.3f %10.3f %12lld\n", label, "\"", quote.median_ms, quote.best_ms,
             (long long)quote.pixels);
      // What a key that changes every row shown costs in drawing alone.
      std::vector<double> whole;
      for (int i = 0; i < 15; i++) {
        auto t0 = Clock::now();
        w->redraw();
        drawn();
        whole.push_back(ms_since(t0));
      }
      std::sort(whole.begin(), whole.end());
      printf("%-22s %-6s %10.3f %10.3f %12d\n", label, "redraw", whole[7], whole[0], win.w() * win.h());
      fflush(stdout);
    }
  }
  printf("whole window: %d pixels\n", win.w() * win.h());

  // The floor: one byte opened at the top of 100 MiB of text and styles.
  std::vector<unsigned char> t(words.size() + 16), s(words.size() + 16);
  memcpy(t.data(), words.data(), words.size());
  double floor_ms = 1e9;
  for (int i = 0; i < 5; i++) {
    auto t0 = Clock::now();
    memmove(t.data() + 1, t.data(), words.size());
    memmove(s.data() + 1, s.data(), words.size());
    floor_ms = std::min(floor_ms, ms_since(t0));
  }
  printf("floor at the top of 100 MiB (moving text and styles by one byte): %.2f ms\n", floor_ms);
  std::string cmd = "rm -rf '" + home + "'";
  return system(cmd.c_str()) == 0 ? 0 : 1;
}

// Undo of many separate edits: 10,000 letters typed one command each, spread
// over 10 MiB of text, then all undone by one command (Esc 10000 ^-) and
// redone (Esc 10000 ^+), each timed from the key to the end of the window's
// repaint; beside vim's `10000u` and `10000^R` after the same 10,000 inserts,
// each its own undo step (timed inside vim; skipped when vim is not
// installed). Runs interleaved; median and worst. The text after the undo
// must be the text before the edits, and after the redo vim's.
// Needs an X display (xvfb-run).
#include <FL/Fl.H>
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

constexpr int EDITS = 10000;

double ms_since(Clock::time_point a) { return elapsed_ms(a, Clock::now()); }

void type(KovWidget* w, const char* spec) {
  for (const char* p = spec; *p;) w->key_to_command(KovWidget::next_key(p));
}

void write_file(const std::string& path, const std::string& s) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(s.data(), 1, s.size(), f) != s.size()) perror(path.c_str());
  if (f) fclose(f);
}

bool holds(KovWidget* w, const std::string& s) {
  return size_t(w->length()) == s.size() && memcmp(s.data(), w->text_start, s.size()) == 0;
}

std::string fig(const std::vector<double>& v) {
  if (v.empty()) return "-";
  char b[64];
  snprintf(b, sizeof b, "%.0f / %.0f", median(v), *std::max_element(v.begin(), v.end()));
  return b;
}

}  // namespace

int main() {
  if (!have_display("bench_undo")) return 0;
  std::string home = private_home();
  if (home.empty()) return 1;
  start_like_the_program();

  KovEdit* e = new KovEdit(100, 40, -1, -1, -1, nullptr);
  e->window->wait_for_expose();
  Fl::wait(0.05);
  KovWidget* w = e->view;

  const std::string text = word_lines(10u << 20);
  std::vector<size_t> line_starts = {0};
  for (size_t i = 0; i + 1 < text.size(); i++)
    if (text[i] == '\n') line_starts.push_back(i + 1);
  const size_t every = line_starts.size() / EDITS;  // an edit at the start of every such line
  std::string edited = text;
  for (int k = EDITS - 1; k >= 0; k--) edited.insert(line_starts[size_t(k) * every], 1, 'x');

  bool have_vim = system("command -v vim >/dev/null 2>&1") == 0;
  std::string path = home + "/undo.txt", times = home + "/vim-times", vim_out = home + "/vim-out.txt";
  std::vector<double> undo, redo, vim_undo, vim_redo;
  bool ok = true;
  const int runs = 5;
  std::string undo_keys = "$E" + std::to_string(EDITS) + "^-", redo_keys = "$E" + std::to_string(EDITS) + "^+";
  for (int r = 0; r < runs; r++) {
    w->undo_off = 1;
    w->clear_buffer();
    w->insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), nullptr);
    w->undo_off = 0;
    // Each letter its own command, typed at a line start of its own, from the end up so that
    // the offsets found before stay right.
    for (int k = EDITS - 1; k >= 0; k--) {
      w->set_point(w->text_start + line_starts[size_t(k) * every]);
      w->set_cur_line();
      type(w, "x");
    }
    if (!holds(w, edited)) {
      printf("the edits did not give the expected text\n");
      return 1;
    }
    w->redraw();
    Fl::flush();
    XSync(fl_display, False);
    auto t0 = Clock::now();
    type(w, undo_keys.c_str());
    Fl::flush();
    XSync(fl_display, False);
    undo.push_back(ms_since(t0));
    if (!holds(w, text)) {
      printf("undo did not bring the text back\n");
      ok = false;
    }
    t0 = Clock::now();
    type(w, redo_keys.c_str());
    Fl::flush();
    XSync(fl_display, False);
    redo.push_back(ms_since(t0));
    if (!holds(w, edited)) {
      printf("redo did not bring the edits back\n");
      ok = false;
    }
    if (have_vim) {
      // The same inserts in vim, from the end up, each its own undo step.
      write_file(path, text);
      std::string script = home + "/undo.vim";
      FILE* sf = fopen(script.c_str(), "w");
      if (!sf) return 1;
      fprintf(sf,
              "set undolevels=1000000\n"
              "let k = %d\n"
              "while k >= 0\n"
              "  call cursor(1 + k * %zu, 1)\n"
              "  exe \"normal! ix\"\n"
              "  let &undolevels = &undolevels\n"
              "  let k -= 1\n"
              "endwhile\n"
              "let t = reltime()\n"
              "exe \"normal! %du\"\n"
              "let u = reltimefloat(reltime(t))\n"
              "let t = reltime()\n"
              "exe \"normal! %d\\<C-r>\"\n"
              "let d = reltimefloat(reltime(t))\n"
              "call writefile([string(u), string(d)], '%s')\n"
              "w! %s\n"
              "qa!\n",
              EDITS - 1, every, EDITS, EDITS, times.c_str(), vim_out.c_str());
      fclose(sf);
      std::string vim = "vim -N -u NONE -i NONE -n -es -S '" + script + "' '" + path + "' </dev/null >/dev/null 2>&1";
      if (system(vim.c_str()) != 0) printf("vim failed\n");
      std::string out = read_whole_file(times);
      double u = 0, d = 0;
      if (sscanf(out.c_str(), "%lf %lf", &u, &d) == 2) {
        vim_undo.push_back(u * 1000);
        vim_redo.push_back(d * 1000);
      }
      if (r == 0 && read_whole_file(vim_out) != edited) {
        printf("vim's text after its redo differs from ours\n");
        ok = false;
      }
    }
  }
  printf("%d separate edits over %.0f MiB, ms, median / worst of %d runs interleaved\n", EDITS,
         text.size() / 1048576.0, runs);
  printf("%-10s %15s %15s\n", "program", "undo all", "redo all");
  printf("%-10s %15s %15s\n", "orvn", fig(undo).c_str(), fig(redo).c_str());
  if (have_vim) printf("%-10s %15s %15s\n", "vim", fig(vim_undo).c_str(), fig(vim_redo).c_str());
  while (KovEdit::the_windows) KovEdit::the_windows->close(2, false);
  std::string rm = "rm -rf '" + home + "'";
  if (system(rm.c_str()) != 0) {
  }
  return ok ? 0 : 1;
}

// First, from outside, as the X server sees it: an editing window of its own
// process and NEdit on the same file, keys sent with XTEST, the time to the
// first damage on each top-level window (the median and the worst of the
// keys) and the area each key damaged, with
// the pixels the editor says it painted (the rest is the status bar).
// Then, inside: the time from a key event to the end of its drawing in a real
// window (under Xvfb), for 'x', Right and '"', in the middle of 1 MiB and at
// the top of 100 MiB, of plain text and of C; with the pixels each key
// repainted. Beside it, the floor of an insertion at the top of 100 MiB:
// moving the text and style bytes up by one.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/x.H>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "x_outside.h"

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

// ---- from outside ----

// A program under test: its process, its top-level window, and for the
// editor a pipe that answers how many pixels its views have painted.
struct Peer {
  const char* name = "";
  pid_t pid = -1;
  Window win = 0;
  int ask = -1, answer = -1;
};

static KovEdit* child_window = nullptr;
static int child_answer = -1;

static void answer_painted(int fd, void*) {
  char c;
  if (read(fd, &c, 1) != 1) _exit(0);
  int64_t px = child_window->view->painted_px;
  if (KovWidget* p = child_window->second_pane()) px += p->painted_px;
  if (write(child_answer, &px, sizeof px) != sizeof px) _exit(0);
}

// The editing window in a process of its own, showing `file` with the
// point at the start of the line `line` (from 1).
static Peer start_editor(const std::string& file, int64_t offset) {
  Peer p;
  p.name = "orvn";
  int ask[2], answer[2], xid[2];
  if (pipe(ask) || pipe(answer) || pipe(xid)) return p;
  p.pid = fork();
  if (p.pid == 0) {
    close(ask[1]);
    close(answer[0]);
    close(xid[0]);
    fl_open_display();
    load_builtin_modes();
    KovWidget::init_command_table();
    child_window = KovEdit::new_window(0, 0, nullptr);
    KovWidget::load_and_go(child_window->view, file.c_str(), offset, -1, false);
    child_window->view->follow_point = true;
    child_window->view->redraw();
    child_window->window->wait_for_expose();
    Fl::flush();
    child_answer = answer[1];
    unsigned long id = fl_xid(child_window->window);
    if (write(xid[1], &id, sizeof id) != sizeof id) _exit(1);
    Fl::add_fd(ask[0], FL_READ, answer_painted);
    for (;;) Fl::wait(1e20);
  }
  close(ask[0]);
  close(answer[1]);
  close(xid[1]);
  p.ask = ask[1];
  p.answer = answer[0];
  unsigned long id = 0;
  if (read(xid[0], &id, sizeof id) == sizeof id) p.win = id;
  close(xid[0]);
  return p;
}

static Peer start_nedit(XOutside& x, const std::string& file, int line) {
  Peer p;
  p.name = "NEdit";
  p.pid = fork();
  if (p.pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::string at = std::to_string(line);
    execlp("nedit", "nedit", "-nowrap", "-geometry", "90x38", "-line", at.c_str(), file.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  p.win = x.find_top("NEdit", 15000);
  return p;
}

static void stop(Peer& p) {
  if (p.pid > 0) {
    kill(p.pid, SIGKILL);
    waitpid(p.pid, nullptr, 0);
  }
  if (p.ask >= 0) close(p.ask);
  if (p.answer >= 0) close(p.answer);
  p = Peer();
}

static int64_t painted(const Peer& p) {
  if (p.ask < 0) return -1;
  int64_t px = -1;
  if (write(p.ask, "?", 1) != 1 || read(p.answer, &px, sizeof px) != sizeof px) return -1;
  return px;
}

struct Outside {
  std::vector<double> first_ms;
  std::vector<long> area;
  std::vector<int64_t> inside;
  int missed = 0;   // keys that damaged nothing within the deadline
};

static double worst_of(const std::vector<double>& v) { return v.empty() ? -1 : *std::max_element(v.begin(), v.end()); }

template <typename T>
static T median_of(std::vector<T> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One key and its undoing, on one peer: the time to first damage and the
// damaged area of the key (not of the undoing).
static void one_key(XOutside& x, const Peer& p, KeySym key, KeySym undo, Outside& out) {
  // Without a window manager both windows stand at the screen's corner: the
  // one measured goes on top (what is covered takes no damage) and takes
  // the keys; the repaint that this exposes passes first.
  XRaiseWindow(x.dpy, p.win);
  XSetInputFocus(x.dpy, p.win, RevertToPointerRoot, CurrentTime);
  x.drain(p.win, 100);
  int64_t before = painted(p);
  XRectangle r;
  double t0 = XOutside::now_ms();
  x.send_key(key);
  if (!x.next_damage(p.win, t0 + 3000, r)) {
    out.missed++;
  } else {
    out.first_ms.push_back(XOutside::now_ms() - t0);
    std::vector<XRectangle> rs{r}, more;
    x.drain(p.win, 300, &more);
    rs.insert(rs.end(), more.begin(), more.end());
    out.area.push_back(XOutside::union_area(rs));
    if (before >= 0) out.inside.push_back(painted(p) - before);
  }
  x.send_key(undo);
  x.drain(p.win, 300);
}

static void outside_figures(const std::string& dir, const std::string& text, const std::string& c_src) {
  XOutside x;
  if (!x.open()) {
    printf("from outside: no XDamage or XTEST on this display\n");
    return;
  }
  bool have_nedit = system("command -v nedit >/dev/null 2>&1") == 0;
  if (!have_nedit)
    printf("from outside: NEdit is not installed; its figures come with it: apt-get install nedit\n");
  std::string text_file = dir + "/one-mib.txt", top_file = dir + "/one-mib-top.txt", c_file = dir + "/million-lines.c";
  {
    FILE* f = fopen(text_file.c_str(), "wb");
    if (!f) return;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    f = fopen(top_file.c_str(), "wb");
    if (!f) return;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    f = fopen(c_file.c_str(), "wb");
    if (!f) return;
    fwrite(c_src.data(), 1, c_src.size(), f);
    fclose(f);
  }
  struct Key {
    const char* file_label;
    const std::string* file;
    const char* label;
    KeySym key, undo;
  };
  // The text at the start of its middle line (and a copy at its top), the C at its top.
  int middle_line = 1;
  int64_t middle_offset = 0;
  for (size_t i = 0; i < text.size() / 2; i++)
    if (text[i] == '\n') middle_line++, middle_offset = static_cast<int64_t>(i) + 1;
  const Key keys[] = {
      {"1 MiB text", &text_file, "x", XK_x, XK_BackSpace},
      {"1 MiB text", &text_file, "Right", XK_Right, XK_Left},
      {"1 MiB top", &top_file, "x", XK_x, XK_BackSpace},
      {"1M lines C", &c_file, "x", XK_x, XK_BackSpace},
      {"1M lines C", &c_file, "\"", XK_quotedbl, XK_BackSpace},
  };
  const int rounds = getenv("ORVN_BENCH_ROUNDS") ? atoi(getenv("ORVN_BENCH_ROUNDS")) : 20;
  printf("from outside (XTEST key to first XDamage on the top-level window; median and worst of %d keys,\n"
         "the two programs interleaved; area: pixels the key damaged; inside: pixels the views painted;\n"
         "the text at the start of its middle line or at its top, the C at its top)\n",
         rounds);
  printf("%-12s %-6s %-6s %12s %12s %12s %12s %8s\n", "file", "key", "peer", "first ms", "worst ms", "area px",
         "inside px", "missed");
  const std::string* open_file = nullptr;
  Peer ed, ne;
  // ORVN_BENCH_FILE=text or c: only that file's keys.
  const char* only_file = getenv("ORVN_BENCH_FILE");
  for (const Key& k : keys) {
    if (only_file && (k.file != &c_file) != !strcmp(only_file, "text")) continue;
    if (open_file != k.file) {
      stop(ed);
      stop(ne);
      bool middle = k.file == &text_file;
      ed = start_editor(*k.file, middle ? middle_offset : 0);
      if (have_nedit) ne = start_nedit(x, *k.file, middle ? middle_line : 1);
      open_file = k.file;
      if (!ed.win) {
        printf("the editor's window did not show\n");
        return;
      }
      x.drain(ed.win, 300);
      if (ne.win) {
        XDamageCreate(x.dpy, ne.win, XDamageReportRawRectangles);
        x.drain(ne.win, 500);
      }
      XDamageCreate(x.dpy, ed.win, XDamageReportRawRectangles);
      XWindowAttributes a;
      if (XGetWindowAttributes(x.dpy, ed.win, &a)) printf("%-12s orvn window %dx%d", k.file_label, a.width, a.height);
      if (ne.win && XGetWindowAttributes(x.dpy, ne.win, &a)) printf(", NEdit window %dx%d", a.width, a.height);
      printf("\n");
      // Settling: the first keys of a fresh window pay for fonts and caches.
      Outside warm;
      for (int i = 0; i < 3; i++) {
        one_key(x, ed, k.key, k.undo, warm);
        if (ne.win) one_key(x, ne, k.key, k.undo, warm);
      }
    }
    Outside o_ed, o_ne;
    for (int i = 0; i < rounds; i++) {
      one_key(x, ed, k.key, k.undo, o_ed);
      if (ne.win) one_key(x, ne, k.key, k.undo, o_ne);
    }
    printf("%-12s %-6s %-6s %12.3f %12.3f %12ld %12lld %8d\n", k.file_label, k.label, "orvn", median(o_ed.first_ms),
           worst_of(o_ed.first_ms), median_of(o_ed.area), (long long)median_of(o_ed.inside), o_ed.missed);
    if (ne.win)
      printf("%-12s %-6s %-6s %12.3f %12.3f %12ld %12s %8d\n", k.file_label, k.label, "NEdit", median(o_ne.first_ms),
             worst_of(o_ne.first_ms), median_of(o_ne.area), "-", o_ne.missed);
    if (ne.win && !o_ne.first_ms.empty() && !o_ed.first_ms.empty())
      printf("%-12s %-6s ratio orvn/NEdit %.2f\n", k.file_label, k.label, median(o_ed.first_ms) / median(o_ne.first_ms));
    fflush(stdout);
  }
  stop(ed);
  stop(ne);
  unlink(text_file.c_str());
  unlink(top_file.c_str());
  unlink(c_file.c_str());
}

// The first keys after opening 100 MiB, each round in a fresh editor: the
// first key against the ones after it (x and BackSpace at the top), from
// outside. No key soon after opening should cost a copy of the whole text.
static void first_key_figures(const std::string& dir, const std::string& text) {
  XOutside x;
  if (!x.open()) return;
  std::string file = dir + "/hundred-mib.txt";
  FILE* f = fopen(file.c_str(), "wb");
  if (!f) return;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  const int rounds = getenv("ORVN_BENCH_ROUNDS") ? atoi(getenv("ORVN_BENCH_ROUNDS")) : 7;
  const double settle_ms = getenv("ORVN_BENCH_SETTLE_MS") ? atof(getenv("ORVN_BENCH_SETTLE_MS")) : 300;
  Outside first, later;
  for (int r = 0; r < rounds; r++) {
    Peer ed = start_editor(file, 0);
    if (!ed.win) {
      printf("the editor's window did not show\n");
      break;
    }
    // Some time to settle, as a user looks at the text before typing.
    x.drain(ed.win, settle_ms);
    XDamageCreate(x.dpy, ed.win, XDamageReportRawRectangles);
    one_key(x, ed, XK_x, XK_BackSpace, first);
    for (int i = 0; i < 8; i++) one_key(x, ed, XK_x, XK_BackSpace, later);
    stop(ed);
  }
  auto worst = [](const std::vector<double>& v) { return v.empty() ? -1 : *std::max_element(v.begin(), v.end()); };
  printf("first keys after opening 100 MiB of text (x at the top, from outside; %d fresh editors,\n"
         "the first key %.0f ms after the window showed)\n", rounds, settle_ms);
  printf("%-28s %10s %10s\n", "", "median ms", "worst ms");
  printf("%-28s %10.3f %10.3f\n", "first key", median(first.first_ms), worst(first.first_ms));
  printf("%-28s %10.3f %10.3f\n", "the 8 keys after it", median(later.first_ms), worst(later.first_ms));
  if (!first.first_ms.empty() && !later.first_ms.empty())
    printf("ratio first / after %.2f\n", median(first.first_ms) / median(later.first_ms));
  fflush(stdout);
  unlink(file.c_str());
}

int main() {
  if (!have_display("bench_keystroke")) return 0;
  std::string home = private_home();
  if (home.empty()) return 1;
  {
    // The outside figures fork their programs before this process opens
    // its own display.
    const std::string words_1m = word_lines(1u << 20);
    std::string c_lines = real_c(100u << 20);
    size_t n = 0;
    for (int l = 0; l < 1000000 && n < c_lines.size(); l++) n = c_lines.find('\n', n) + 1;
    c_lines.resize(n);
    // ORVN_BENCH_ONLY=first: only the first keys after opening 100 MiB.
    if (!getenv("ORVN_BENCH_ONLY") || !strcmp(getenv("ORVN_BENCH_ONLY"), "first"))
      first_key_figures(home, word_lines(100u << 20));
    if (getenv("ORVN_BENCH_ONLY") && !strcmp(getenv("ORVN_BENCH_ONLY"), "first")) {
      std::string cmd = "rm -rf '" + home + "'";
      return system(cmd.c_str()) == 0 ? 0 : 1;
    }
    if (!getenv("ORVN_BENCH_ONLY") || !strcmp(getenv("ORVN_BENCH_ONLY"), "outside"))
      outside_figures(home, words_1m.substr(0, words_1m.rfind('\n', (1u << 20) - 1) + 1), c_lines);
    if (getenv("ORVN_BENCH_ONLY") && !strcmp(getenv("ORVN_BENCH_ONLY"), "outside")) {
      std::string cmd = "rm -rf '" + home + "'";
      return system(cmd.c_str()) == 0 ? 0 : 1;
    }
  }
  start_like_the_program();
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

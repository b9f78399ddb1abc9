// Time from launch to the editor's window, measured from outside as the X
// server sees it: to the window's mapping, and to its first paint (the first
// damage after which the top of the window looks as it does once the program
// is idle); then to idle (no more CPU time spent) and the peak resident
// memory per byte of file; "settled" is the last damage, the end-of-load
// repaint (a peer that paints once settles at its paint). Files: 1 MiB and
// 100 MiB of lines of words, 100 MB of UTF-8 text, 100 MiB of CR LF lines, 1 MiB and 100 MiB of real C
// (coloured), and 1 MiB of text with the spelling dictionaries installed as
// `make run` installs them. Then 100 MiB opened from an idle window, by
// load-file and read-file and by the peer's Open.
// Each figure is the median and the worst of several runs, interleaved with
// the same run of a peer (NEdit when it is on the PATH) and of a bare FLTK
// window, so that a busy spell of the machine falls on both alike.
// Then the save of the 100 MiB text and of the 100 MB of UTF-8 after one typed key, timed from outside
// (xdotool sends the keys; the clock stops when the file on disk has the new
// length), with the growth of the undo folder it causes.
// Then the resident memory of one server given 1, 10 and 30 files of 10 MiB
// at its start, beside the peer given the same files (--only files).
// Needs a display (make bench runs Xvfb) and xdotool.
//   bench_startup [--runs N] [--only LABEL|open|files] [--save-only] [--no-save] [--no-peer]
//                 [--orvn PROGRAM] [--peer CLASS SAVE-KEYS PROGRAM [ARGS...]]
// --orvn: another build of the editor (a previous one, say).
// SAVE-KEYS: the peer's save keys in xdotool's names ("ctrl+s" for NEdit).
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "launch.h"
#include "real_text.h"
#include "spawn.h"

using Clock = std::chrono::steady_clock;

// The floor: a window that draws one line of text and nothing else.
class Bare : public Fl_Double_Window {
 public:
  Bare() : Fl_Double_Window(800, 600, "bare") {}
  void draw() override {
    fl_color(FL_BLACK);
    fl_rectf(0, 0, w(), h());
    fl_color(FL_WHITE);
    fl_font(FL_COURIER, 14);
    fl_draw("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 4, 16);
  }
};

static int run_bare() {
  Bare w;
  w.xclass("bare");
  w.show();
  return Fl::run();
}

// Waits until the process has spent at most one clock tick of CPU time in
// half a second, 60 s at most.
static void wait_idle(pid_t pid) {
  auto t0 = Clock::now();
  auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); };
  long ticks = cpu_ticks(pid);
  while (since() < 60000) {
    usleep(500000);
    long t = cpu_ticks(pid);
    if (t - ticks <= 1) return;
    ticks = t;
  }
}

// Many files given to one server at its start: its resident memory once it
// has spent no CPU time for two seconds (a window per file takes a while to
// come up), and its peak.
struct Held {
  long rss_kb = -1, peak_kb = -1;
};
static Held hold_files(const std::vector<std::string>& args) {
  pid_t pid = spawn_quietly(args);
  auto t0 = Clock::now();
  auto since = [&] { return std::chrono::duration<double>(Clock::now() - t0).count(); };
  long ticks = cpu_ticks(pid);
  double quiet_from = 0;
  while (since() < 120) {
    usleep(250000);
    long t = cpu_ticks(pid);
    if (t != ticks) ticks = t, quiet_from = since();
    if (since() > 2 && since() - quiet_from >= 2) break;
  }
  Held h{status_kb(pid, "VmRSS:"), peak_kb(pid)};
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return h;
}

// ---- the window seen from outside ----

static int64_t bytes_under(const std::string& dir) {
  std::string cmd = "du -sb '" + dir + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  long long n = -1;
  if (fscanf(p, "%lld", &n) != 1) n = 0;  // no folder yet
  pclose(p);
  return n;
}

// One typed key at the top of the file, then the save keys; the time until
// the file has its new length (a save through a temporary file shows it
// whole at once; one in place may need a moment more to finish, so that
// this favours in-place writers). Returns the time and the undo folder's growth.
static std::pair<double, int64_t> time_save(pid_t pid, Window w, const std::string& file, size_t size,
                                            const std::string& keys, const std::string& undo_dir) {
  char id[32];
  snprintf(id, sizeof id, "%lu", static_cast<unsigned long>(w));
  std::string focus = std::string("xdotool windowfocus --sync ") + id + " 2>/dev/null";
  if (system(focus.c_str()) != 0) return {-1, -1};
  if (system("xdotool key --clearmodifiers x") != 0) return {-1, -1};
  wait_idle(pid);
  int64_t undo_before = bytes_under(undo_dir);
  std::string cmd = "xdotool key --clearmodifiers " + keys;
  auto t0 = Clock::now();
  if (system(cmd.c_str()) != 0) return {-1, -1};
  double ms = -1;
  struct stat st;
  while (std::chrono::duration<double>(Clock::now() - t0).count() < 60) {
    if (stat(file.c_str(), &st) == 0 && size_t(st.st_size) == size + 1) {
      ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      break;
    }
    usleep(500);
  }
  wait_idle(pid);
  return {ms, undo_before >= 0 ? bytes_under(undo_dir) - undo_before : -1};
}

// A file opened from a window already on the screen and idle: the keys that
// ask for a file, its name typed, then Return; the time from Return to the
// first damage of the window after which it looks as it does once idle
// (the file's first screen), and to idle. A window the file opens in of its
// own (a peer's new window) is followed as well.
struct Opened {
  double paint = -1;
  double idle = -1;
};
static Opened time_open(Display* d, pid_t pid, Window w, const std::string& ask_keys, const std::string& file,
                        const char* cls) {
  Opened r;
  char id[32];
  snprintf(id, sizeof id, "%lu", static_cast<unsigned long>(w));
  std::string focus = std::string("xdotool windowfocus --sync ") + id + " 2>/dev/null";
  if (system(focus.c_str()) != 0) return r;
  std::string ask = "xdotool key --clearmodifiers " + ask_keys;
  std::string type = "xdotool type --delay 2 '" + file + "'";
  if (system(ask.c_str()) != 0) return r;
  wait_idle(pid);
  if (system(type.c_str()) != 0) return r;
  wait_idle(pid);
  Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  Damage dw = XDamageCreate(d, w, XDamageReportRawRectangles);
  Damage dn = 0;
  Window shown = w;  // the window the file shows in
  XSync(d, True);
  auto t0 = Clock::now();
  auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); };
  if (system("xdotool key --clearmodifiers Return") != 0) return r;
  std::vector<std::pair<double, uint64_t>> looks;
  long ticks = -1;
  double last_cpu = 0, last_check = 0, last_damage = 0;
  while (since() < 60000) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      double t = since();
      if (e.type == MapNotify && e.xmap.event == root && has_class(d, e.xmap.window, cls) && e.xmap.window != w &&
          !dn) {
        shown = e.xmap.window;
        dn = XDamageCreate(d, shown, XDamageReportRawRectangles);
        looks.clear();
      } else if (e.type == damage_event + XDamageNotify) {
        auto* dv = reinterpret_cast<XDamageNotifyEvent*>(&e);
        if (dv->drawable == shown) looks.push_back({t, look_of(d, shown)}), last_damage = t;
      }
    }
    double t = since();
    if (t - last_check >= 20) {
      last_check = t;
      long now = cpu_ticks(pid);
      if (now != ticks) ticks = now, last_cpu = t;
      if (!looks.empty() && t - last_cpu > 300 && t - last_damage > 300) break;
    }
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, 5);
  }
  r.idle = last_cpu;
  uint64_t final_look = look_of(d, shown);
  for (auto& l : looks)
    if (l.second == final_look) {
      r.paint = l.first;
      break;
    }
  XDamageDestroy(d, dw);
  if (dn) XDamageDestroy(d, dn);
  XSelectInput(d, root, NoEventMask);
  XSync(d, True);
  return r;
}

// ---- figures ----

struct Program {
  std::string name;
  std::string cls;
  std::vector<std::string> command;  // the file is added
  std::string save_keys;
  Series map, paint, settled, idle;
  long kb = -1;
};

// Lines of words with accented and other non-ASCII letters, as UTF-8.
static std::string utf8_lines(size_t bytes) {
  static const char* const words[] = {"d\xC3\xA9j\xC3\xA0", "na\xC3\xAFve", "stra\xC3\x9F" "e", "\xC3\xBC" "ber",
                                      "co\xC3\xB6perate", "\xE2\x82\xAC" "5", "gar\xC3\xA7on", "se\xC3\xB1or"};
  std::string out = word_lines(bytes);
  unsigned seed = 777;
  auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  std::string mixed;
  mixed.reserve(out.size() + out.size() / 8);
  size_t i = 0;
  while (i < out.size()) {
    size_t sp = out.find(' ', i);
    if (sp == std::string::npos) sp = out.size() - 1;
    mixed.append(out, i, sp + 1 - i);
    if (rnd() % 7 == 0) {
      mixed += words[rnd() % 8];
      mixed += ' ';
    }
    i = sp + 1;
  }
  if (mixed.size() > bytes) mixed.resize(mixed.rfind('\n', bytes - 1) + 1);
  return mixed;
}

// Lines of words ended by CR LF.
static std::string crlf_lines(size_t bytes) {
  std::string lines = word_lines(bytes - bytes / 40);
  std::string out;
  out.reserve(bytes + bytes / 20);
  for (char c : lines) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--bare") == 0) return run_bare();
  int runs = 7;
  bool save_only = false, no_save = false, no_peer = false;
  std::string only, orvn_program;
  Program peer;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, atoi(argv[++i]));
    else if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--orvn" && i + 1 < argc) orvn_program = argv[++i];
    else if (a == "--save-only") save_only = true;
    else if (a == "--no-save") no_save = true;
    else if (a == "--no-peer") no_peer = true;
    else if (a == "--peer" && i + 3 < argc) {
      peer.cls = argv[++i];
      peer.save_keys = argv[++i];
      peer.name = argv[i + 1];
      for (i++; i < argc; i++) peer.command.push_back(argv[i]);
    } else {
      fprintf(stderr, "usage: %s [--runs N] [--only LABEL|open|files] [--save-only] [--no-save] [--no-peer] "
                      "[--orvn PROGRAM] [--peer CLASS SAVE-KEYS PROGRAM [ARGS...]]\n", argv[0]);
      return 2;
    }
  }
  if (peer.command.empty() && !no_peer && system("command -v nedit >/dev/null 2>&1") == 0) {
    peer.name = "NEdit";
    peer.cls = "NEdit";
    peer.save_keys = "ctrl+s";
    peer.command = {"nedit"};
  }
  if (no_peer) peer.command.clear();

  Display* d = open_damage_display("bench_startup");
  if (!d) return 1;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = 0;
  std::string dir = self;
  dir = dir.substr(0, dir.rfind('/'));

  char tmpl[] = "/tmp/orvn-startup-XXXXXX";
  std::string tmp = mkdtemp(tmpl);
  setenv("HOME", tmp.c_str(), 1);
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  struct Input {
    std::string label;
    std::string name;
    size_t size;
    bool dictionaries = false;  // opened by a user with the dictionaries installed
  };
  // A second HOME with the dictionaries, as `make run` installs them.
  std::string dict_home = tmp + "/with-dictionaries";
  mkdir(dict_home.c_str(), 0700);
  std::string install = std::string("HOME='") + dict_home + "' python3 " ORVN_BENCH_TOOLS "/install-dictionaries >/dev/null";
  bool have_dictionaries = !save_only && system(install.c_str()) == 0;
  std::vector<Input> inputs;
  auto add = [&](const char* label, const char* file, const std::string& text) {
    std::string name = tmp + "/" + file;
    FILE* f = fopen(name.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    inputs.push_back({label, name, text.size()});
  };
  const size_t MiB = size_t(1) << 20;
  add("1 MiB text", "words1.txt", word_lines(MiB));
  add("100 MiB text", "words100.txt", word_lines(100 * MiB));
  add("100 MB UTF-8", "utf8-100.txt", utf8_lines(100000000));
  if (!save_only) {
    add("100 MiB CR LF", "crlf100.txt", crlf_lines(100 * MiB));
    add("1 MiB C", "src1.c", real_c(MiB));
    add("100 MiB C", "src100.c", real_c(100 * MiB));
  }
  if (have_dictionaries) {
    Input in = inputs[0];
    in.label = "1 MiB + dicts";
    in.dictionaries = true;
    inputs.insert(inputs.begin() + 1, in);
  }
  Program orvn;
  orvn.name = "orvn";
  orvn.cls = "orvn";
  orvn.command = {orvn_program.empty() ? dir + "/orvn" : orvn_program, "-n", "-p", "-l", "-r"};
  orvn.save_keys = "ctrl+x ctrl+s";
  Program bare;
  bare.name = "bare FLTK";
  bare.cls = "bare";
  bare.command = {std::string(self), "--bare"};
  std::vector<Program*> programs = {&orvn};
  if (!peer.command.empty()) programs.push_back(&peer);

  auto with_file = [&](const Program& p, const std::string& f) {
    std::vector<std::string> c = p.command;
    if (&p != &bare) c.push_back(f);
    return c;
  };
  auto use_home = [&](const Input& in) { setenv("HOME", in.dictionaries ? dict_home.c_str() : tmp.c_str(), 1); };
  // A first run writes the configuration file, so later runs only read it.
  measure(d, with_file(orvn, inputs[0].name), orvn.cls.c_str());
  if (have_dictionaries) {
    setenv("HOME", dict_home.c_str(), 1);
    measure(d, with_file(orvn, inputs[0].name), orvn.cls.c_str());
  }

  if (!save_only) {
    printf("launch to window, ms, median / worst of %d runs interleaved\n", runs);
    printf("%-14s %-10s %13s %13s %13s %13s %9s %10s\n", "file", "program", "mapped", "painted", "settled", "idle",
           "peak MiB", "bytes/byte");
    for (const Input& in : inputs) {
      if (!only.empty() && in.label != only) continue;
      std::vector<Program*> all = programs;
      all.push_back(&bare);
      for (Program* p : all) *p = Program{p->name, p->cls, p->command, p->save_keys, {}, {}, {}, {}, -1};
      for (int k = 0; k < runs; k++)
        for (Program* p : all) {
          use_home(in);
          Launch r = measure(d, with_file(*p, in.name), p->cls.c_str());
          p->map.add(r.map);
          p->paint.add(r.paint);
          p->settled.add(r.settled);
          p->idle.add(r.idle);
          p->kb = std::max(p->kb, r.kb);
        }
      for (Program* p : all)
        printf("%-14s %-10s %13s %13s %13s %13s %9.1f %10.2f\n", in.label.c_str(), p->name.c_str(),
               fig(p->map).c_str(), fig(p->paint).c_str(), fig(p->settled).c_str(), fig(p->idle).c_str(),
               p->kb / 1024.0, p->kb * 1024.0 / in.size);
      fflush(stdout);
    }
  }
  if (!save_only && (only.empty() || only == "files")) {
    // 1, 10 and 30 files of 10 MiB (each a little different) in one server.
    const int counts[] = {1, 10, 30};
    std::vector<std::string> names;
    std::string lines = word_lines(10 * MiB);
    for (int i = 0; i < 30; i++) {
      std::string name = tmp + "/many" + std::to_string(i) + ".txt";
      std::string text = "file " + std::to_string(i) + "\n" + lines;
      text.resize(10 * MiB);
      FILE* f = fopen(name.c_str(), "wb");
      if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0) return 1;
      names.push_back(name);
    }
    setenv("HOME", tmp.c_str(), 1);
    int file_runs = std::min(runs, 3);
    printf("files of 10 MiB in one server: resident MiB once settled, median / worst of %d runs interleaved "
           "(peak MiB, worst)\n", file_runs);
    printf("%-6s %-10s %17s %10s %10s\n", "files", "program", "resident", "peak", "orvn/peer");
    for (int count : counts) {
      std::vector<Series> rss(programs.size());
      std::vector<long> peak(programs.size(), -1);
      for (int k = 0; k < file_runs; k++)
        for (size_t i = 0; i < programs.size(); i++) {
          std::vector<std::string> c = programs[i]->command;
          c.insert(c.end(), names.begin(), names.begin() + count);
          Held h = hold_files(c);
          rss[i].add(h.rss_kb / 1024.0);
          peak[i] = std::max(peak[i], h.peak_kb);
        }
      for (size_t i = 0; i < programs.size(); i++) {
        char ratio[32] = "";
        if (i == 0 && programs.size() > 1) snprintf(ratio, sizeof ratio, "%.2f", rss[0].median() / rss[1].median());
        printf("%-6d %-10s %8.0f / %6.0f %10.0f %10s\n", count, programs[i]->name.c_str(), rss[i].median(),
               rss[i].worst(), peak[i] / 1024.0, ratio);
      }
      fflush(stdout);
    }
    for (const std::string& name : names) unlink(name.c_str());
  }
  if (!save_only && (only.empty() || only == "open")) {
    // 100 MiB opened from an idle window with no file: orvn's load-file
    // (into the empty view) and read-file (a new tab), the peer's Open.
    const Input& big = inputs[have_dictionaries ? 2 : 1];
    setenv("HOME", tmp.c_str(), 1);
    // A unique completion of the name typed confirms it at once: a second
    // name that the first begins keeps the question open until Return.
    std::string folder = tmp + "/open", name = folder + "/big.txt", other = name + ".other";
    mkdir(folder.c_str(), 0700);
    if (link(big.name.c_str(), name.c_str()) != 0 || link(inputs[0].name.c_str(), other.c_str()) != 0) return 1;
    struct Way {
      Program* p;
      const char* what;
      std::string keys;
      Series paint, idle;
    };
    std::vector<Way> ways = {{&orvn, "load-file", "ctrl+x ctrl+f", {}, {}},
                             {&orvn, "read-file", "ctrl+x ctrl+r", {}, {}}};
    if (!peer.command.empty() && peer.name == "NEdit") ways.push_back({&peer, "File>Open", "ctrl+o", {}, {}});
    for (int k = 0; k < runs; k++)
      for (Way& wy : ways) {
        measure(d, wy.p->command, wy.p->cls.c_str(), [&](pid_t pid, Window w) {
          Opened o = time_open(d, pid, w, wy.keys, name, wy.p->cls.c_str());
          wy.paint.add(o.paint);
          wy.idle.add(o.idle);
        });
      }
    printf("%s opened from an idle window, ms from Return, median / worst of %d runs interleaved\n",
           big.label.c_str(), runs);
    printf("%-10s %-10s %13s %13s\n", "program", "command", "painted", "idle");
    for (Way& wy : ways)
      printf("%-10s %-10s %13s %13s\n", wy.p->name.c_str(), wy.what, fig(wy.paint).c_str(), fig(wy.idle).c_str());
    fflush(stdout);
  }
  if (!no_save) {
    // The save of 100 MiB of text, and of 100 MB of UTF-8 (converted back
    // as it is written), after one edit, each run on a fresh copy of the file.
    std::string undo_dir = tmp + "/.orvn-undo";
    setenv("HOME", tmp.c_str(), 1);
    for (int b = 0; b < 2; b++) {
      const Input& big = inputs[(have_dictionaries ? 2 : 1) + b];
      std::vector<Series> save(programs.size());
      int64_t growth = -1;
      for (int k = 0; k < runs; k++)
        for (size_t i = 0; i < programs.size(); i++) {  // the peer interleaved
          Program* p = programs[i];
          std::string copy = tmp + "/saved.txt";
          std::string cp = "cp '" + big.name + "' '" + copy + "'";
          if (system(cp.c_str()) != 0) break;
          std::string clear = "rm -rf '" + undo_dir + "'";  // the logs of killed runs
          if (system(clear.c_str()) != 0) break;
          measure(d, with_file(*p, copy), p->cls.c_str(), [&](pid_t pid, Window w) {
            auto f = time_save(pid, w, copy, big.size, p->save_keys, undo_dir);
            save[i].add(f.first);
            if (p == &orvn) growth = std::max(growth, f.second);
          });
          unlink(copy.c_str());
        }
      for (size_t i = 0; i < programs.size(); i++) {
        Program* p = programs[i];
        printf("save of %s after one key, %s (%s): %s ms (median / worst of %d)", big.label.c_str(),
               p->name.c_str(), p->save_keys.c_str(), fig(save[i]).c_str(), runs);
        if (p == &orvn) printf(", undo folder grew by %.1f MiB", growth / 1048576.0);
        printf("\n");
      }
      fflush(stdout);
    }
  }
  std::string rm = "rm -rf '" + tmp + "'";
  return system(rm.c_str()) == 0 ? 0 : 1;
}

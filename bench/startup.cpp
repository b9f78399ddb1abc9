// Time from launch to the first complete drawing of the editor's window and
// to idle (no more CPU time spent), for 1 MiB and 100 MiB of realistic text
// (lines of words) and of real C (coloured), and 1 MiB of text with the
// spelling dictionaries installed as `make run` installs them; the peak
// resident memory per byte of file, beside the same figures for a bare FLTK
// window. Then the save of the 100 MiB text after one typed key, timed from
// outside (xdotool sends the keys; the clock stops when the file on disk has
// the new length), with the growth of the undo folder it causes. Run it
// again with --peer for another editor on the same files. Needs a display
// (make bench runs Xvfb) and xdotool.
//   bench_startup [--save-only] [--save-keys KEYS] [--peer CLASS PROGRAM [ARGS...]]
// KEYS: the save keys in xdotool's names ("ctrl+x ctrl+s" for this editor).
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "real_text.h"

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
  w.xclass("orvn");
  w.show();
  return Fl::run();
}

static Window find_window(Display* d, Window w, const char* cls) {
  XClassHint hint;
  if (XGetClassHint(d, w, &hint)) {
    bool match = hint.res_name && strcmp(hint.res_name, cls) == 0;
    XFree(hint.res_name);
    XFree(hint.res_class);
    if (match) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
    }
  }
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
    for (unsigned i = 0; i < n && !found; i++) found = find_window(d, kids[i], cls);
    if (kids) XFree(kids);
  }
  return found;
}

// The first line shows text once drawn: some pixel there is not black.
static bool drawn(Display* d, Window w) {
  XImage* img = XGetImage(d, w, 0, 0, 400, 20, AllPlanes, ZPixmap);
  if (!img) return false;
  bool any = false;
  for (int y = 0; y < img->height && !any; y++)
    for (int x = 0; x < img->width && !any; x++) any = (XGetPixel(img, x, y) & 0xFFFFFF) > 0x202020;
  XDestroyImage(img);
  return any;
}

// Peers are timed by their window's look: the first paint is complete when
// the top of the window stops changing (and shows more than one colour).
static const char* window_class = "orvn";
static bool by_stable_look = false;

static uint64_t look_of(Display* d, Window w, bool& uniform) {
  XWindowAttributes a;
  uniform = true;
  if (!XGetWindowAttributes(d, w, &a)) return 0;
  int width = a.width < 600 ? a.width : 600, height = a.height < 200 ? a.height : 200;
  XImage* img = XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap);
  if (!img) return 0;
  uint64_t h = 1469598103934665603ull;
  unsigned long first = XGetPixel(img, 0, 0);
  for (int y = 0; y < img->height; y++)
    for (int x = 0; x < img->width; x++) {
      unsigned long p = XGetPixel(img, x, y);
      uniform &= p == first;
      h = (h ^ p) * 1099511628211ull;
    }
  XDestroyImage(img);
  return h;
}

static FILE* proc_file(pid_t pid, const char* name) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/%s", pid, name);
  return fopen(path, "r");
}

static long peak_kb(pid_t pid) {
  FILE* f = proc_file(pid, "status");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  fclose(f);
  return kb;
}

struct Result {
  double ms = -1;    // first complete drawing
  double idle = -1;  // the last CPU time spent, after which none for a while
  long kb = -1;
};

static long cpu_ticks(pid_t pid) {
  FILE* f = proc_file(pid, "stat");
  if (!f) return -1;
  char buf[1024];
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  const char* p = strrchr(buf, ')');
  if (!p) return -1;
  long utime = 0, stime = 0;
  // Fields after the name: state, then 10 numbers, then utime and stime.
  if (sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime) != 2) return -1;
  return utime + stime;
}

// Waits until the process has spent at most one clock tick of CPU time in
// half a second (a blinking cursor costs less), 60 s at most.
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

using AfterIdle = std::function<void(pid_t, Window)>;

static Result measure(Display* d, const std::vector<std::string>& args, const AfterIdle& then = nullptr) {
  Result r;
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); };
  Window w = 0;
  uint64_t look = 0;
  double changed = -1;
  while (since() < 60000) {
    if (!w) w = find_window(d, DefaultRootWindow(d), window_class);
    if (w && by_stable_look) {
      bool uniform;
      uint64_t now = look_of(d, w, uniform);
      if (now != look) {
        look = now;
        changed = since();
      } else if (!uniform && since() - changed > 400) {
        r.ms = changed;
        break;
      }
    } else if (w && drawn(d, w)) {
      r.ms = since();
      break;
    }
    usleep(2000);
  }
  // Idle: no CPU time for 300 ms; the time of the last tick counts.
  long ticks = cpu_ticks(pid);
  double last_change = since();
  while (since() - last_change < 300 && since() < 60000) {
    usleep(5000);
    long t = cpu_ticks(pid);
    if (t != ticks) {
      ticks = t;
      last_change = since();
    }
  }
  r.idle = last_change;
  r.kb = peak_kb(pid);
  if (then && w) then(pid, w);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return r;
}

static int64_t bytes_under(const std::string& dir) {
  std::string cmd = "du -sb '" + dir + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  long long n = -1;
  if (fscanf(p, "%lld", &n) != 1) n = 0;  // no folder yet
  pclose(p);
  return n;
}

struct SaveFigure {
  double ms = -1;          // from the save keys to the new length on disk
  int64_t undo_growth = -1;  // bytes the undo folder grew by
};

// One typed key at the top of the file, then the save keys; the time until
// the file has its new length (a save through a temporary file shows it
// whole at once; one in place may need a moment more to finish, so that
// this favours in-place writers).
static SaveFigure time_save(pid_t pid, Window w, const std::string& file, size_t size,
                            const std::string& keys, const std::string& undo_dir) {
  SaveFigure f;
  char id[32];
  snprintf(id, sizeof id, "%lu", static_cast<unsigned long>(w));
  std::string focus = std::string("xdotool windowfocus --sync ") + id + " 2>/dev/null";
  if (system(focus.c_str()) != 0) return f;
  if (system("xdotool key --clearmodifiers x") != 0) return f;
  wait_idle(pid);
  int64_t undo_before = bytes_under(undo_dir);
  std::string cmd = "xdotool key --clearmodifiers " + keys;
  auto t0 = Clock::now();
  if (system(cmd.c_str()) != 0) return f;
  struct stat st;
  while (std::chrono::duration<double>(Clock::now() - t0).count() < 60) {
    if (stat(file.c_str(), &st) == 0 && size_t(st.st_size) == size + 1) {
      f.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      break;
    }
    usleep(500);
  }
  wait_idle(pid);
  if (undo_before >= 0) f.undo_growth = bytes_under(undo_dir) - undo_before;
  return f;
}

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--bare") == 0) return run_bare();
  std::string save_keys = "ctrl+x ctrl+s";
  bool save_only = argc > 1 && strcmp(argv[1], "--save-only") == 0;
  if (save_only) {
    argv++;
    argc--;
  }
  if (argc > 2 && strcmp(argv[1], "--save-keys") == 0) {
    save_keys = argv[2];
    argv += 2;
    argc -= 2;
  }
  // bench_startup --peer CLASS PROGRAM [ARGS...]: the same files opened by
  // another editor, whose window has that class name.
  std::vector<std::string> peer;
  if (argc > 3 && strcmp(argv[1], "--peer") == 0) {
    window_class = argv[2];
    by_stable_look = true;
    for (int i = 3; i < argc; i++) peer.push_back(argv[i]);
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    fprintf(stderr, "bench_startup needs a display (run it under xvfb-run)\n");
    return 1;
  }
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = 0;
  std::string dir = self;
  dir = dir.substr(0, dir.rfind('/'));
  std::string orvn = dir + "/orvn";

  char tmpl[] = "/tmp/orvn-startup-XXXXXX";
  std::string tmp = mkdtemp(tmpl);
  setenv("HOME", tmp.c_str(), 1);
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  struct Input {
    const char* label;
    std::string name;
    size_t size;
    bool dictionaries = false;  // opened by a user with the dictionaries installed
  };
  // A second HOME with the dictionaries, as `make run` installs them.
  std::string dict_home = tmp + "/with-dictionaries";
  mkdir(dict_home.c_str(), 0700);
  std::string install = std::string("HOME='") + dict_home + "' python3 " ORVN_BENCH_TOOLS "/install-dictionaries >/dev/null";
  bool have_dictionaries = system(install.c_str()) == 0;
  std::vector<Input> inputs;
  for (int kind = 0; kind < 2; kind++)
    for (size_t size : {size_t(1) << 20, size_t(100) << 20}) {
      std::string text = kind ? real_c(size) : word_lines(size);
      std::string name = tmp + (kind ? "/src" : "/words") + std::to_string(size >> 20) + (kind ? ".c" : ".txt");
      FILE* f = fopen(name.c_str(), "wb");
      fwrite(text.data(), 1, text.size(), f);
      fclose(f);
      inputs.push_back({kind ? (size > (1u << 20) ? "100 MiB C" : "1 MiB C") : (size > (1u << 20) ? "100 MiB text" : "1 MiB text"),
                        name, text.size()});
    }
  if (have_dictionaries) {
    Input in = inputs[0];
    in.label = "1 MiB + dicts";
    in.dictionaries = true;
    inputs.insert(inputs.begin() + 1, in);
  }
  // A first run writes the configuration file, so later runs only read it.
  std::vector<std::string> command = {orvn, "-n", "-p", "-l", "-r"};
  if (!peer.empty()) command = peer;
  auto with_file = [&](const std::string& f) {
    std::vector<std::string> c = command;
    c.push_back(f);
    return c;
  };
  measure(d, with_file(inputs[0].name));
  auto use_home = [&](const Input& in) { setenv("HOME", in.dictionaries ? dict_home.c_str() : tmp.c_str(), 1); };
  if (have_dictionaries) {
    use_home(inputs[1]);
    measure(d, with_file(inputs[0].name));
  }

  if (!save_only) {
  printf("%-13s %11s %10s %11s %12s %10s\n", "file", "paint (ms)", "idle (ms)", "bare (ms)", "peak MiB",
         "bytes/byte");
  for (const Input& in : inputs) {
    Result best, bare;
    for (int k = 0; k < 3; k++) {
      use_home(in);
      Result r = measure(d, with_file(in.name));
      if (best.ms < 0 || (r.ms >= 0 && r.ms < best.ms)) best.ms = r.ms;
      if (best.idle < 0 || (r.idle >= 0 && r.idle < best.idle)) best.idle = r.idle;
      if (r.kb > best.kb) best.kb = r.kb;
      // The bare window is found by its own class, whatever the peer's.
      const char* peer_class = window_class;
      bool peer_look = by_stable_look;
      window_class = "orvn";
      by_stable_look = false;
      Result b = measure(d, {std::string(self), "--bare"});
      window_class = peer_class;
      by_stable_look = peer_look;
      if (bare.ms < 0 || (b.ms >= 0 && b.ms < bare.ms)) bare = b;
    }
    printf("%-13s %11.1f %10.1f %11.1f %12.1f %10.2f\n", in.label, best.ms, best.idle, bare.ms, best.kb / 1024.0,
           best.kb * 1024.0 / in.size);
    fflush(stdout);
  }
  }
  // The save of 100 MiB of text after one edit, three times, each on a
  // fresh copy of the file.
  const Input& big = inputs[1];
  std::string undo_dir = tmp + "/.orvn-undo";
  SaveFigure best;
  int64_t growth = -1;
  for (int k = 0; k < 3; k++) {
    std::string copy = tmp + "/saved.txt";
    std::string cp = "cp '" + big.name + "' '" + copy + "'";
    if (system(cp.c_str()) != 0) break;
    std::string clear = "rm -rf '" + undo_dir + "'";  // the logs of killed runs
    if (system(clear.c_str()) != 0) break;
    measure(d, with_file(copy), [&](pid_t pid, Window w) {
      SaveFigure f = time_save(pid, w, copy, big.size, save_keys, undo_dir);
      if (f.ms >= 0 && (best.ms < 0 || f.ms < best.ms)) best.ms = f.ms;
      if (f.undo_growth > growth) growth = f.undo_growth;
    });
    unlink(copy.c_str());
  }
  printf("save of %s after one key (%s): %.1f ms (best of 3), undo folder grew by %.1f MiB\n",
         big.label, save_keys.c_str(), best.ms, growth / 1048576.0);
  std::string rm = "rm -rf '" + tmp + "'";
  return system(rm.c_str()) == 0 ? 0 : 1;
}

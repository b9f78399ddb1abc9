// Time from launch to the first complete drawing of the editor's window, for
// a 1 MB and a 100 MB file, and the peak resident memory, beside the same
// figures for a bare FLTK window. Needs a display (make bench runs Xvfb).
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

static long peak_kb(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/status", pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  fclose(f);
  return kb;
}

struct Result {
  double ms = -1;
  long kb = -1;
};

static Result measure(Display* d, const std::vector<std::string>& args) {
  Result r;
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Window w = 0;
  while (std::chrono::duration<double>(Clock::now() - t0).count() < 30) {
    if (!w) w = find_window(d, DefaultRootWindow(d), "orvn");
    if (w && drawn(d, w)) {
      r.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      break;
    }
    usleep(2000);
  }
  usleep(300000);  // whatever runs after the first drawing counts for memory
  r.kb = peak_kb(pid);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return r;
}

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--bare") == 0) return run_bare();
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
  const long sizes[] = {1000000, 100000000};
  std::vector<std::string> names;
  for (long size : sizes) {
    std::string name = tmp + "/f" + std::to_string(size);
    FILE* f = fopen(name.c_str(), "wb");
    std::string line(79, 'x');
    line += '\n';
    for (long k = 0; k < size; k += 80) fwrite(line.data(), 1, 80, f);
    fclose(f);
    names.push_back(name);
  }
  // A first run writes the configuration file, so later runs only read it.
  measure(d, {orvn, "-n", "-p", "-l", "-r", names[0]});

  printf("%-10s %12s %12s %14s %10s\n", "file", "orvn (ms)", "bare (ms)", "orvn peak MB", "bytes/byte");
  for (size_t i = 0; i < names.size(); i++) {
    Result best, bare;
    for (int k = 0; k < 3; k++) {
      Result r = measure(d, {orvn, "-n", "-p", "-l", "-r", names[i]});
      if (best.ms < 0 || (r.ms >= 0 && r.ms < best.ms)) best.ms = r.ms;
      if (r.kb > best.kb) best.kb = r.kb;
      Result b = measure(d, {std::string(self), "--bare"});
      if (bare.ms < 0 || (b.ms >= 0 && b.ms < bare.ms)) bare = b;
    }
    printf("%-10s %12.1f %12.1f %14.1f %10.2f\n", sizes[i] == 1000000 ? "1 MB" : "100 MB", best.ms,
           bare.ms, best.kb / 1024.0, best.kb * 1024.0 / sizes[i]);
  }
  std::string rm = "rm -rf '" + tmp + "'";
  return system(rm.c_str()) == 0 ? 0 : 1;
}

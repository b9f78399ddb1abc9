#pragma once
// A program started from outside and followed as the X server sees its
// window: created, mapped, damaged, until the program is idle; with its
// CPU time and memory from /proc. Figures are the median and worst of runs.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "spawn.h"

inline FILE* proc_file(pid_t pid, const char* name) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/%s", pid, name);
  return fopen(path, "r");
}

// A field of /proc/PID/status in kB ("VmHWM:", "VmRSS:").
inline long status_kb(pid_t pid, const char* field) {
  FILE* f = proc_file(pid, "status");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  size_t n = strlen(field);
  while (fgets(line, sizeof line, f))
    if (strncmp(line, field, n) == 0 && sscanf(line + n, "%ld", &kb) == 1) break;
  fclose(f);
  return kb;
}

inline long peak_kb(pid_t pid) { return status_kb(pid, "VmHWM:"); }

inline long cpu_ticks(pid_t pid) {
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

// The first event number of the DAMAGE extension, set by the caller.
inline int damage_event = 0;

// A window that went away with its program leaves its damage object dead.
inline int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The display with the DAMAGE extension (damage_event set), or null with a
// message naming the benchmark.
inline Display* open_damage_display(const char* bench) {
  Display* d = XOpenDisplay(nullptr);
  int damage_error = 0;
  if (!d || !XDamageQueryExtension(d, &damage_event, &damage_error)) {
    fprintf(stderr, "%s needs a display with the DAMAGE extension (run it under xvfb-run)\n", bench);
    return nullptr;
  }
  XSetErrorHandler(ignore_x_error);
  return d;
}

inline bool has_class(Display* d, Window w, const char* cls) {
  XClassHint hint;
  if (!XGetClassHint(d, w, &hint)) return false;
  bool match = (hint.res_name && !strcmp(hint.res_name, cls)) || (hint.res_class && !strcmp(hint.res_class, cls));
  XFree(hint.res_name);
  XFree(hint.res_class);
  return match;
}

// A hash of the top of the window, where the first lines of text show.
inline uint64_t look_of(Display* d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return 0;
  int width = std::min(a.width, 600), height = std::min(a.height, 240);
  XImage* img = XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap);
  if (!img) return 0;
  uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < img->height; y++)
    for (int x = 0; x < img->width; x++) h = (h ^ XGetPixel(img, x, y)) * 1099511628211ull;
  XDestroyImage(img);
  return h;
}

struct Launch {
  double map = -1;    // launch to the mapping of the window
  double paint = -1;  // launch to the first damage that shows what the window shows when idle
  double settled = -1;  // launch to the last damage: the end-of-load repaint
  double idle = -1;   // launch to the last CPU time spent before a quiet spell
  long kb = -1;       // peak resident memory
};

using AfterIdle = std::function<void(pid_t, Window)>;

// Starts the program, follows its top-level window of class `cls` (created,
// mapped, damaged) until the program is idle: no CPU time and no damage for
// quiet_ms.
inline Launch measure(Display* d, const std::vector<std::string>& args, const char* cls,
                      const AfterIdle& then = nullptr, double quiet_ms = 300) {
  Launch r;
  Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, True);  // nothing left over from the run before
  auto t0 = std::chrono::steady_clock::now();
  auto since = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(); };
  pid_t pid = spawn_quietly(args);
  std::map<Window, Damage> damages;  // on every top-level window from its creation
  Window win = 0;
  std::vector<std::pair<double, uint64_t>> looks;  // at each damage of the window
  long ticks = -1;
  double last_cpu = 0, last_check = 0;
  while (since() < 60000) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      double t = since();
      if (e.type == CreateNotify && e.xcreatewindow.parent == root) {
        damages[e.xcreatewindow.window] = XDamageCreate(d, e.xcreatewindow.window, XDamageReportRawRectangles);
      } else if (e.type == MapNotify && e.xmap.event == root && !win && has_class(d, e.xmap.window, cls)) {
        win = e.xmap.window;
        r.map = t;
        looks.push_back({t, look_of(d, win)});
      } else if (e.type == damage_event + XDamageNotify) {
        auto* dn = reinterpret_cast<XDamageNotifyEvent*>(&e);
        if (win && dn->drawable == win) looks.push_back({t, look_of(d, win)});
      }
    }
    double t = since();
    if (t - last_check >= 20) {
      last_check = t;
      long now = cpu_ticks(pid);
      if (now != ticks) ticks = now, last_cpu = t;
      // Idle: mapped, no CPU time and no damage for quiet_ms.
      if (win && t - last_cpu > quiet_ms && t - looks.back().first > quiet_ms) break;
    }
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, 5);
  }
  r.idle = last_cpu;
  if (!looks.empty()) r.settled = looks.back().first;
  if (win) {
    uint64_t final_look = look_of(d, win);
    for (auto& l : looks)
      if (l.second == final_look) {
        r.paint = l.first;
        break;
      }
  }
  r.kb = peak_kb(pid);
  if (then && win) then(pid, win);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  for (auto& dm : damages) XDamageDestroy(d, dm.second);
  XSelectInput(d, root, NoEventMask);
  XSync(d, True);
  return r;
}

struct Series {
  std::vector<double> v;
  void add(double x) { v.push_back(x); }
  // Runs that never showed count as the worst.
  double median() const {
    std::vector<double> s = sorted();
    return s.empty() ? -1 : s[s.size() / 2];
  }
  double worst() const {
    std::vector<double> s = sorted();
    return s.empty() ? -1 : s.back();
  }
  std::vector<double> sorted() const {
    std::vector<double> s = v;
    for (double& x : s)
      if (x < 0) x = 1e9;
    std::sort(s.begin(), s.end());
    return s;
  }
};

inline std::string fig(const Series& s) {
  char b[64];
  double m = s.median(), w = s.worst();
  if (w >= 1e9) snprintf(b, sizeof b, "%.0f / never", m);
  else snprintf(b, sizeof b, "%.0f / %.0f", m, w);
  return b;
}

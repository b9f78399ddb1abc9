// An idle editor should sleep: the wake-ups (voluntary context switches, all
// threads) and the CPU time of a server holding 12 files while nothing
// happens, measured from outside through /proc, beside NEdit and gVim on the
// same files when they are on the PATH. All run at once, so that they are
// idle over the same spans; each figure is the median and the worst of the
// spans, as a rate per minute.
// Needs a display (make bench runs Xvfb).
//   bench_idle [--spans N] [--seconds S] [--files N] [--orvn PROGRAM]
// PROGRAM: another build of the editor (a previous one, say).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "real_text.h"
#include "spawn.h"

using Clock = std::chrono::steady_clock;

static double now_s() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// Summed over the process's threads: voluntary context switches, and CPU
// clock ticks.
struct Usage {
  long switches = 0;
  long ticks = 0;
};

static Usage usage(pid_t pid) {
  Usage u;
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (!d) return {-1, -1};
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string t = dir + "/" + e->d_name;
    if (FILE* f = fopen((t + "/status").c_str(), "r")) {
      char line[256];
      long v;
      while (fgets(line, sizeof line, f))
        if (sscanf(line, "voluntary_ctxt_switches: %ld", &v) == 1) u.switches += v;
      fclose(f);
    }
    if (FILE* f = fopen((t + "/stat").c_str(), "r")) {
      char buf[1024];
      size_t n = fread(buf, 1, sizeof buf - 1, f);
      buf[n] = 0;
      fclose(f);
      const char* p = strrchr(buf, ')');
      long ut = 0, st = 0;
      if (p && sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &ut, &st) == 2) u.ticks += ut + st;
    }
  }
  closedir(d);
  return u;
}

static bool has_window(Display* d, Window w, const char* cls) {
  XClassHint hint;
  if (XGetClassHint(d, w, &hint)) {
    bool match = (hint.res_name && !strcmp(hint.res_name, cls)) || (hint.res_class && !strcmp(hint.res_class, cls));
    XFree(hint.res_name);
    XFree(hint.res_class);
    XWindowAttributes a;
    if (match && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return true;
  }
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  bool found = false;
  if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
    for (unsigned i = 0; i < n && !found; i++) found = has_window(d, kids[i], cls);
    if (kids) XFree(kids);
  }
  return found;
}

struct Program {
  Program(std::string n, std::string c, std::vector<std::string> cmd) : name(n), cls(c), command(cmd) {}
  std::string name, cls;
  std::vector<std::string> command;
  pid_t pid = -1;
  std::vector<double> switches, cpu_ms;  // per minute, one per span
};

static pid_t start(const std::vector<std::string>& args) { return spawn_quietly(args); }

static std::string fig(std::vector<double> v, const char* format) {
  if (v.empty()) return "-";
  std::sort(v.begin(), v.end());
  char b[64];
  snprintf(b, sizeof b, format, v[v.size() / 2], v.back());
  return b;
}

int main(int argc, char** argv) {
  int spans = 3, seconds = 20, nfiles = 12;
  std::string orvn;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--orvn")) orvn = argv[i + 1];
    else if (!strcmp(argv[i], "--spans")) spans = std::max(1, atoi(argv[i + 1]));
    else if (!strcmp(argv[i], "--seconds")) seconds = std::max(1, atoi(argv[i + 1]));
    else if (!strcmp(argv[i], "--files")) nfiles = std::max(1, atoi(argv[i + 1]));
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    fprintf(stderr, "bench_idle needs a display (run it under xvfb-run)\n");
    return 1;
  }
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = 0;
  std::string dir = self;
  dir = dir.substr(0, dir.rfind('/'));
  if (orvn.empty()) orvn = dir + "/orvn";
  char tmpl[] = "/tmp/orvn-idle-XXXXXX";
  std::string tmp = mkdtemp(tmpl);
  setenv("HOME", tmp.c_str(), 1);
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  std::vector<std::string> files;
  for (int i = 0; i < nfiles; i++) {
    bool c = i % 2;
    std::string name = tmp + "/file" + std::to_string(i) + (c ? ".c" : ".txt");
    std::string text = c ? real_c(100000 + 5000 * i) : word_lines(100000 + 5000 * i);
    FILE* f = fopen(name.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    files.push_back(name);
  }
  std::vector<Program> programs;
  programs.push_back(Program("orvn", "orvn", {orvn, "-n", "-p", "-l", "-r"}));
  if (system("command -v nedit >/dev/null 2>&1") == 0) programs.push_back(Program("NEdit", "NEdit", {"nedit"}));
  if (system("command -v gvim >/dev/null 2>&1") == 0) programs.push_back(Program("gVim", "Gvim", {"gvim", "-f", "-p"}));
  // The configuration file is written at the first start.
  {
    pid_t p = start({orvn, "-o"});
    waitpid(p, nullptr, 0);
  }
  for (Program& p : programs) {
    std::vector<std::string> c = p.command;
    c.insert(c.end(), files.begin(), files.end());
    p.pid = start(c);
  }
  // Every window shown, then no CPU time for two seconds.
  double end = now_s() + 60;
  for (Program& p : programs)
    while (now_s() < end && !has_window(d, DefaultRootWindow(d), p.cls.c_str())) usleep(50000);
  std::vector<long> last(programs.size(), -1);
  double quiet_since = now_s();
  while (now_s() < end && now_s() - quiet_since < 2) {
    usleep(200000);
    bool changed = false;
    for (size_t i = 0; i < programs.size(); i++) {
      long t = usage(programs[i].pid).ticks;
      changed |= t != last[i];
      last[i] = t;
    }
    if (changed) quiet_since = now_s();
  }
  for (int s = 0; s < spans; s++) {
    std::vector<Usage> before;
    for (Program& p : programs) before.push_back(usage(p.pid));
    double t0 = now_s();
    sleep(seconds);
    double minutes = (now_s() - t0) / 60;
    for (size_t i = 0; i < programs.size(); i++) {
      Usage u = usage(programs[i].pid);
      programs[i].switches.push_back((u.switches - before[i].switches) / minutes);
      programs[i].cpu_ms.push_back((u.ticks - before[i].ticks) * 1000.0 / sysconf(_SC_CLK_TCK) / minutes);
    }
  }
  printf("idle with %d files open, per minute, median / worst of %d spans of %d s\n", nfiles, spans, seconds);
  printf("%-8s %22s %18s\n", "program", "wake-ups", "CPU ms");
  for (Program& p : programs)
    printf("%-8s %22s %18s\n", p.name.c_str(), fig(p.switches, "%.0f / %.0f").c_str(), fig(p.cpu_ms, "%.0f / %.0f").c_str());
  for (Program& p : programs) {
    kill(p.pid, SIGKILL);
    waitpid(p.pid, nullptr, 0);
  }
  std::string rm = "rm -rf '" + tmp + "'";
  return system(rm.c_str()) == 0 ? 0 : 1;
}

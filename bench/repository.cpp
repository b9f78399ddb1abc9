// The version repository on a real file: 100 successive versions of one of
// the program's own sources (a few lines changed, inserted or deleted in
// each) committed one by one, then the oldest restored, beside RCS's ci and
// co on the same versions when RCS is installed (a peer for comparison, not
// a dependency). The restore of the oldest version must take under 10 ms of
// work; `orvn -u` is timed too when the program was built beside this. The
// restores run in turn several times (ORVN_BENCH_RUNS, 9 by default): the
// median and the worst of each.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_home.h"
#include "repository/project.h"

using Clock = std::chrono::steady_clock;

static double millis(Clock::time_point a, Clock::time_point b) { return elapsed_ms(a, b); }

static std::string read_all(const std::string& path) { return read_whole_file(path); }

static void write_all(const std::string& path, const std::string& s) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  fwrite(s.data(), 1, s.size(), f);
  fclose(f);
}

// The next version: three lines changed, one inserted, one deleted, at
// places drawn from a fixed sequence.
static std::string next_version(const std::string& text, unsigned& seed, int v) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    size_t end = nl == std::string::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  auto pick = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % lines.size();
  };
  for (int k = 0; k < 3; k++) lines[pick()].insert(0, "// v" + std::to_string(v) + " ");
  lines.insert(lines.begin() + long(pick()), "  // inserted in version " + std::to_string(v) + "\n");
  lines.erase(lines.begin() + long(pick()));
  std::string out;
  for (const std::string& l : lines) out += l;
  return out;
}

static int run(const std::string& cmd) {
  int st = system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

int main(int, char** argv) {
  std::string home = private_home();
  if (home.empty()) return 1;
  const char* source = ORVN_BENCH_SOURCE;
  std::string original = read_all(source);
  if (original.empty()) {
    fprintf(stderr, "cannot read %s\n", source);
    return 1;
  }
  const int count = 100;
  std::vector<std::string> versions = {original};
  unsigned seed = 17;
  for (int v = 2; v <= count; v++) versions.push_back(next_version(versions.back(), seed, v));

  std::string dir = home + "/proj", file = dir + "/text_store.cpp";
  mkdir(dir.c_str(), 0777);
  write_all(file, versions[0]);
  Project* p = new Project(dir.c_str());
  mkdir(p->vers_dir, 0777);
  p->add_entry("text_store.cpp");
  p->write_master_file(true);
  auto t0 = Clock::now();
  for (int v = 1; v < count; v++) {
    write_all(file, versions[size_t(v)]);
    p->commit([](void*, const char*) {}, nullptr);
  }
  auto t1 = Clock::now();
  double commit_ms = millis(t0, t1);
  printf("orvn: %zu-byte file, %d versions: commit %.1f ms (%.2f ms each)\n", original.size(), count, commit_ms,
         commit_ms / (count - 1));
  bool ok = p->version == uint32_t(count);

  // The program's own front end, as a user runs it.
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string self = n > 0 ? std::string(exe, size_t(n)) : std::string(argv[0]);
  std::string orvn = self.substr(0, self.rfind('/') + 1) + "orvn";
  bool have_orvn = access(orvn.c_str(), X_OK) == 0;

  // RCS on the same versions.
  std::string rdir = home + "/rcs", rfile = rdir + "/text_store.cpp";
  bool have_rcs = run("command -v ci >/dev/null 2>&1 && command -v co >/dev/null 2>&1") == 0;
  if (have_rcs) {
    mkdir(rdir.c_str(), 0777);
    auto r0 = Clock::now();
    for (int v = 0; v < count; v++) {
      write_all(rfile, versions[size_t(v)]);
      run("cd '" + rdir + "' && ci -q -l -m. -t-. text_store.cpp </dev/null >/dev/null 2>&1");
    }
    auto r1 = Clock::now();
    printf("RCS:  ci %.1f ms (%.2f ms each, process included)\n", millis(r0, r1), millis(r0, r1) / count);
  } else {
    printf("RCS:  not installed (apt-get install rcs to compare)\n");
  }

  // The oldest version restored, each way in turn: the median and the worst.
  const int runs = getenv("ORVN_BENCH_RUNS") ? std::max(1, atoi(getenv("ORVN_BENCH_RUNS"))) : 9;
  std::vector<double> inside, front_end, co;
  std::string restored = dir + "/1-text_store.cpp";
  for (int k = 0; k < runs; k++) {
    unlink(restored.c_str());
    auto t2 = Clock::now();
    int written = p->get_project_version(1);
    inside.push_back(millis(t2, Clock::now()));
    ok = ok && written == 1 && read_all(restored) == versions[0];
    if (have_orvn) {
      unlink(restored.c_str());
      std::string cmd = "cd '" + home + "' && HOME='" + home + "' DISPLAY= '" + orvn + "' -u proj/text_store.cpp 1 2>/dev/null";
      auto u0 = Clock::now();
      int st = run(cmd);
      front_end.push_back(millis(u0, Clock::now()));
      ok = ok && st == 0 && read_all(restored) == versions[0];
    }
    if (have_rcs) {
      unlink((rdir + "/oldest").c_str());
      auto r2 = Clock::now();
      run("cd '" + rdir + "' && co -q -p1.1 text_store.cpp >oldest 2>/dev/null");
      co.push_back(millis(r2, Clock::now()));
      if (read_all(rdir + "/oldest") != versions[0]) printf("RCS:  co gave a wrong result\n");
    }
  }
  auto worst = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  printf("restore the oldest, median / worst of %d runs interleaved:\n", runs);
  printf("  orvn in process                 %7.2f / %7.2f ms%s\n", median(inside), worst(inside),
         ok ? "" : "  WRONG RESULT");
  if (have_orvn)
    printf("  orvn -u proj/text_store.cpp 1   %7.2f / %7.2f ms (process included)\n", median(front_end),
           worst(front_end));
  if (have_rcs) printf("  co -p1.1                        %7.2f / %7.2f ms (process included)\n", median(co), worst(co));
  if (have_orvn && have_rcs) printf("  orvn -u / co                    %7.2f\n", median(front_end) / median(co));
  ok = ok && median(inside) < 10;
  delete p;
  if (!getenv("ORVN_BENCH_KEEP")) run("rm -rf '" + home + "'");
  return ok ? 0 : 1;
}

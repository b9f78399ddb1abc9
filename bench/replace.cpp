// Replace-all in an editing window, as typed: Esc % (or Esc $ for a regular
// expression), the pattern, the replacement, then ^R at the first match. Timed
// from ^R to the end of the window's repaint, at 1, 10 and 100 MiB of C (the
// system headers), beside `sed -i` on the same file in the same run; the
// editor's text must equal sed's result byte for byte. Time per MiB must
// stay flat. Medians of interleaved runs. Needs an X display (xvfb-run).
// Then the replace-all undone by one command (Esc N ^-, N its number of
// replacements) and redone (Esc N ^+), each timed from the key to the end of the repaint,
// beside vim's `u` and ^R after the same :s (timed inside vim; skipped when
// vim is not installed); median and worst of the runs.
// First, the cost of a replace-all with very many matches ("[a-z]" by "&&"
// over lines of words, ORVN_BENCH_MANY_MB megabytes, 20 by default: a
// fifth of the 100 MB that makes 46.8 million matches), measured from
// outside: the editor itself started on the file, the keys sent with
// xdotool, its peak resident memory (VmHWM) once idle and the growth of
// its undo folder; beside vim's :%s on the same file (its peak from
// getrusage), median and worst of interleaved runs (ORVN_BENCH_MANY_RUNS,
// 3 by default). ORVN_BENCH_ORVN names another build of the editor;
// ORVN_BENCH_ORVN_BEFORE a previous one, run in turn with the others for
// the figures before a change; ORVN_BENCH_JOB=many runs this part alone.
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
#include "dialogs/query.h"
#include "real_text.h"
#include "spawn.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }

// Feeds keys in the binding notation to the window, and to its prompt line
// while a question is open (from a timer inside the question's loop).
class Typist {
 public:
  explicit Typist(KovEdit* e) : e_(e) {}
  void type(const char* spec) {
    codes_.clear();
    next_ = 0;
    for (const char* p = spec; *p;) codes_.push_back(KovWidget::next_key(p));
    Fl::add_timeout(0.0005, tick, this);
    while (next_ < codes_.size()) feed();
    Fl::remove_timeout(tick, this);
  }

 private:
  void feed() {
    int code = codes_[next_++];
    if (e_->query && e_->query->active) e_->query->input->key_to_command(code);
    else e_->view->key_to_command(code);
  }
  static void tick(void* data) {
    auto* self = static_cast<Typist*>(data);
    if (self->e_->query && self->e_->query->active) {
      if (self->next_ < self->codes_.size()) self->feed();
      else self->e_->query->cancel();  // keys that leave a question open never hang the run
    }
    Fl::repeat_timeout(0.0005, tick, data);
  }
  KovEdit* e_;
  std::vector<int> codes_;
  size_t next_ = 0;
};

void write_file(const std::string& path, const std::string& s) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(s.data(), 1, s.size(), f) != s.size()) perror(path.c_str());
  if (f) fclose(f);
}

struct Job {
  const char* label;
  const char* keys;      // from the question to the first match offered
  const char* sed;       // the same substitution for sed
};

long proc_field_kb(pid_t pid, const char* field) {
  std::string status = read_whole_file("/proc/" + std::to_string(pid) + "/status");
  const char* p = strstr(status.c_str(), field);
  return p ? atol(p + strlen(field)) : -1;
}

long cpu_ticks(pid_t pid) {
  std::string stat = read_whole_file("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  long utime = 0, stime = 0;
  if (close == std::string::npos ||
      sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime) != 2)
    return -1;
  return utime + stime;
}

// Until the process has spent no CPU time for a second; the time that took.
double wait_quiet(pid_t pid) {
  auto t0 = Clock::now();
  long ticks = cpu_ticks(pid);
  double last = 0;
  while (ms_since(t0) < 600000) {
    usleep(100000);
    long t = cpu_ticks(pid);
    if (t < 0) break;
    if (t != ticks) ticks = t, last = ms_since(t0);
    else if (ms_since(t0) - last >= 1000) break;
  }
  return last;
}

int64_t bytes_under(const std::string& dir) {
  FILE* p = popen(("du -sb '" + dir + "' 2>/dev/null").c_str(), "r");
  if (!p) return -1;
  long long n = 0;
  if (fscanf(p, "%lld", &n) != 1) n = 0;
  pclose(p);
  return n;
}

bool xdo(const std::string& args) { return system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0; }

struct ManyFigures {
  double ms = -1;           // from ^R until the editor is idle again
  long peak_kb = -1;        // its peak resident memory
  int64_t log_bytes = -1;   // the growth of its undo folder
};

ManyFigures many_in_editor(const std::string& program, const std::string& home, const std::string& file) {
  ManyFigures r;
  std::string undo = home + "/.orvn-undo";
  if (system(("rm -rf '" + undo + "'").c_str()) != 0) return r;
  setenv("HOME", home.c_str(), 1);
  pid_t pid = spawn_quietly({program, "-n", "-p", "-l", "-r", file});
  FILE* p = popen("timeout 60 xdotool search --sync --onlyvisible --class orvn 2>/dev/null | head -1", "r");
  unsigned long win = 0;
  if (p) {
    if (fscanf(p, "%lu", &win) != 1) win = 0;
    pclose(p);
  }
  if (win) {
    wait_quiet(pid);
    std::string id = std::to_string(win);
    xdo("windowfocus --sync " + id);
    xdo("key --clearmodifiers Escape dollar");
    xdo("type --delay 20 '[a-z]'");
    xdo("key --clearmodifiers Return");
    xdo("type --delay 20 '&&'");
    xdo("key --clearmodifiers Return");
    wait_quiet(pid);
    int64_t log_before = bytes_under(undo);
    xdo("key --clearmodifiers ctrl+r");
    r.ms = wait_quiet(pid);
    r.peak_kb = proc_field_kb(pid, "VmHWM:");
    r.log_bytes = bytes_under(undo) - log_before;
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return r;
}

ManyFigures many_in_vim(const std::string& file) {
  ManyFigures r;
  auto t0 = Clock::now();
  pid_t pid = spawn_quietly({"vim", "-N", "-u", "NONE", "-i", "NONE", "-n", "-es", "-c", "set undolevels=1000000",
                             "-c", "%s/[a-z]/&&/g", "-c", "qa!", file});
  int status = 0;
  struct rusage ru;
  if (wait4(pid, &status, 0, &ru) == pid) {
    r.ms = ms_since(t0);
    r.peak_kb = ru.ru_maxrss;
  }
  return r;
}

// Median and worst of each figure over the runs of one program.
void print_many_row(const char* label, const std::vector<ManyFigures>& runs, size_t matches, bool logs) {
  std::vector<double> ms, peak, log;
  for (const ManyFigures& f : runs) {
    ms.push_back(f.ms);
    peak.push_back(f.peak_kb / 1024.0);
    log.push_back(f.log_bytes / 1048576.0);
  }
  auto worst = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  printf("%-12s %8.0f /%7.0f %8.0f /%6.0f", label, median(ms), worst(ms), median(peak), worst(peak));
  if (logs)
    printf(" %8.1f /%7.1f %9.1f\n", median(log), worst(log), median(log) * 1048576.0 / double(matches));
  else
    printf(" %17s %9s\n", "(in memory)", "");
  fflush(stdout);
}

void many_matches(const std::string& home, const std::string& orvn) {
  double mb = getenv("ORVN_BENCH_MANY_MB") ? atof(getenv("ORVN_BENCH_MANY_MB")) : 20;
  int runs = getenv("ORVN_BENCH_MANY_RUNS") ? atoi(getenv("ORVN_BENCH_MANY_RUNS")) : 3;
  if (runs < 1) runs = 1;
  // ORVN_BENCH_ORVN_BEFORE: a previous build, run in turn with the others.
  const char* before = getenv("ORVN_BENCH_ORVN_BEFORE");
  std::string text = word_lines(size_t(mb * 1e6));
  size_t matches = 0;
  for (char c : text) matches += c >= 'a' && c <= 'z';
  std::string file = home + "/many.txt";
  bool have_vim = system("command -v vim >/dev/null 2>&1") == 0;
  printf("replace-all \"[a-z]\" by \"&&\" over %.0f MB of lines of words (%zu matches; 100 MB makes 46.8 M),\n"
         "median / worst of %d interleaved runs:\n", mb, matches, runs);
  printf("%-12s %17s %15s %17s %9s\n", "program", "ms", "peak MiB", "undo log MiB", "B/match");
  std::vector<ManyFigures> ours, theirs, old;
  for (int r = 0; r < runs; r++) {
    write_file(file, text);
    ours.push_back(many_in_editor(orvn, home, file));
    if (before) {
      write_file(file, text);
      old.push_back(many_in_editor(before, home, file));
    }
    if (have_vim) {
      write_file(file, text);
      theirs.push_back(many_in_vim(file));
    }
  }
  print_many_row("orvn", ours, matches, true);
  if (before) print_many_row("orvn before", old, matches, true);
  if (have_vim) {
    print_many_row("vim :s", theirs, matches, false);
    std::vector<double> o, v;
    for (const ManyFigures& f : ours) o.push_back(f.peak_kb);
    for (const ManyFigures& f : theirs) v.push_back(f.peak_kb);
    printf("peak memory orvn / vim: %.2f (medians)\n", median(o) / median(v));
  }
  printf("(file of %.0f MiB)\n\n", text.size() / 1048576.0);
  fflush(stdout);
  unlink(file.c_str());
}

}  // namespace

int main() {
  if (!have_display("bench_replace")) return 0;
  std::string home = private_home();
  if (home.empty()) return 1;
  const char* only = getenv("ORVN_BENCH_JOB");
  if (!only || strcmp(only, "many") == 0) {
    char self[4096];
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    self[len > 0 ? len : 0] = 0;
    std::string dir = self;
    dir = dir.substr(0, dir.rfind('/'));
    const char* other = getenv("ORVN_BENCH_ORVN");
    many_matches(home, other ? other : dir + "/orvn");
    setenv("HOME", home.c_str(), 1);
    if (only) return 0;
  }
  start_like_the_program();
  KovWidget::case_sensitive = true;

  KovEdit* e = new KovEdit(100, 40, -1, -1, -1, nullptr);
  e->window->wait_for_expose();
  Fl::wait(0.05);
  KovWidget* w = e->view;
  Typist typist(e);

  const std::string all = real_c(100u << 20);
  const Job jobs[] = {
      {"word \"struct\" by \"structure\"", "$E%^A^Kstruct^M^A^Kstructure^M", "s/struct/structure/g"},
      {"regexp \"[a-z_]*(\" by \"&@\"", "$E\\$^A^K[a-z_]*(^M^A^K&\\@^M", "s/[a-z_]*(/&@/g"},
  };
  const size_t sizes[] = {1u << 20, 10u << 20, 100u << 20};
  const int runs = 3;
  bool ok = true;
  struct UndoRow {
    std::string label;
    double mib;
    int matches;
    std::vector<double> undo, redo, vim_undo, vim_redo;
  };
  std::vector<UndoRow> undo_rows;
  bool have_vim = system("command -v vim >/dev/null 2>&1") == 0;
  printf("%-32s %8s %9s %10s %10s %10s %10s %7s\n", "replace-all", "MiB", "matches", "orvn ms", "ms/MiB",
         "sed -i ms", "ms/MiB", "ratio");
  for (const Job& job : jobs) {
    for (size_t size : sizes) {
      // ORVN_BENCH_MAX_MIB leaves out the larger sizes (an older build's undo may take hours),
      // ORVN_BENCH_JOB the jobs whose label does not hold it.
      if (getenv("ORVN_BENCH_MAX_MIB") && size > (size_t(atoi(getenv("ORVN_BENCH_MAX_MIB"))) << 20)) continue;
      if (getenv("ORVN_BENCH_JOB") && !strstr(job.label, getenv("ORVN_BENCH_JOB"))) continue;
      size_t n = all.rfind('\n', size - 1) + 1;
      std::string text = all.substr(0, n);
      std::string path = home + "/replace.c";
      std::vector<double> ours, sed;
      UndoRow urow;
      int matches = 0;
      bool same = true;
      for (int r = 0; r < runs; r++) {
        w->undo_off = 1;
        w->clear_buffer();
        w->insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), nullptr);
        w->undo_off = 0;
        w->set_point(w->text_start);
        w->set_cur_line();
        w->redraw();
        Fl::flush();
        XSync(fl_display, False);
        typist.type(job.keys);
        if (w->qrepl_state != 1) {
          printf("no match offered: %s\n", w->last_message.c_str());
          return 1;
        }
        auto t0 = Clock::now();
        typist.type("^R");
        Fl::flush();
        XSync(fl_display, False);
        ours.push_back(ms_since(t0));
        matches = w->qrepl_count;

        write_file(path, text);
        std::string cmd = "LC_ALL=C sed -i '" + std::string(job.sed) + "' '" + path + "'";
        t0 = Clock::now();
        if (system(cmd.c_str()) != 0) printf("sed failed\n");
        sed.push_back(ms_since(t0));
        if (r == 0) {
          std::string theirs = read_whole_file(path);
          same = theirs.size() == size_t(w->length()) && memcmp(theirs.data(), w->text_start, theirs.size()) == 0;
        }
        // The replace-all undone and redone, each by one command.
        // As many groups as replacements: the log still holds the earlier runs.
        std::string undo_keys = "$E" + std::to_string(w->qrepl_count) + "^-";
        std::string redo_keys = "$E" + std::to_string(w->qrepl_count) + "^+";
        t0 = Clock::now();
        typist.type(undo_keys.c_str());
        Fl::flush();
        XSync(fl_display, False);
        urow.undo.push_back(ms_since(t0));
        if (size_t(w->length()) != text.size() || memcmp(text.data(), w->text_start, text.size()) != 0) {
          printf("undo did not bring the text back\n");
          ok = false;
        }
        t0 = Clock::now();
        typist.type(redo_keys.c_str());
        Fl::flush();
        XSync(fl_display, False);
        urow.redo.push_back(ms_since(t0));
        if (r == 0) {
          std::string theirs = read_whole_file(path);
          if (theirs.size() != size_t(w->length()) || memcmp(theirs.data(), w->text_start, theirs.size()) != 0) {
            printf("redo did not bring the replacements back\n");
            ok = false;
          }
        }
        if (have_vim) {
          // vim's own clock around `u` and ^R, after the same substitution.
          write_file(path, text);
          std::string times = home + "/vim-times";
          std::string vim = "vim -N -u NONE -i NONE -n -es -c 'set undolevels=1000000' -c '%" +
                            std::string(job.sed) +
                            "' -c 'let t = reltime()' -c 'undo' -c 'let u = reltimefloat(reltime(t))' "
                            "-c 'let t = reltime()' -c 'redo' -c 'let r = reltimefloat(reltime(t))' "
                            "-c 'call writefile([string(u), string(r)], \"" + times + "\")' -c 'qa!' '" + path +
                            "' </dev/null >/dev/null 2>&1";
          if (system(vim.c_str()) != 0) printf("vim failed\n");
          std::string out = read_whole_file(times);
          double u = 0, rd = 0;
          if (sscanf(out.c_str(), "%lf %lf", &u, &rd) == 2) {
            urow.vim_undo.push_back(u * 1000);
            urow.vim_redo.push_back(rd * 1000);
          }
        }
        w->undo_off = 1;
        w->clear_buffer();
        w->undo_off = 0;
      }
      urow.label = job.label;
      urow.mib = text.size() / 1048576.0;
      urow.matches = w->qrepl_count;
      undo_rows.push_back(urow);
      double mib = text.size() / 1048576.0, o = median(ours), s = median(sed);
      printf("%-32s %8.0f %9d %10.0f %10.1f %10.0f %10.1f %7.2f%s\n", job.label, mib, matches, o, o / mib, s,
             s / mib, o / s, same ? "" : "  TEXT DIFFERS FROM SED");
      fflush(stdout);
      ok &= same;
    }
  }
  auto worst = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
  auto med = [](std::vector<double> v) { return v.empty() ? 0.0 : median(v); };
  printf("\n%-32s %6s %8s %17s %17s %17s %17s\n", "undo, redo of it (median/worst)", "MiB", "matches",
         "orvn undo ms", "vim u ms", "orvn redo ms", "vim ^R ms");
  for (const UndoRow& u : undo_rows)
    printf("%-32s %6.0f %8d %8.0f /%7.0f %8.0f /%7.0f %8.0f /%7.0f %8.0f /%7.0f\n", u.label.c_str(), u.mib,
           u.matches, med(u.undo), worst(u.undo), med(u.vim_undo), worst(u.vim_undo), med(u.redo), worst(u.redo),
           med(u.vim_redo), worst(u.vim_redo));
  while (KovEdit::the_windows) KovEdit::the_windows->close(2, false);
  std::string rm = "rm -rf '" + home + "'";
  if (system(rm.c_str()) != 0) {
  }
  return ok ? 0 : 1;
}

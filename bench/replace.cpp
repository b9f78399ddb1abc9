// Replace-all in an editing window, as typed: Esc % (or Esc $ for a regular
// expression), the pattern, the replacement, then ^R at the first match. Timed
// from ^R to the end of the window's repaint, at 1, 10 and 100 MiB of C (the
// system headers), beside `sed -i` on the same file in the same run; the
// editor's text must equal sed's result byte for byte. Time per MiB must
// stay flat. Medians of interleaved runs. Needs an X display (xvfb-run).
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

}  // namespace

int main() {
  if (!have_display("bench_replace")) return 0;
  std::string home = private_home();
  if (home.empty()) return 1;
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
  printf("%-32s %8s %9s %10s %10s %10s %10s %7s\n", "replace-all", "MiB", "matches", "orvn ms", "ms/MiB",
         "sed -i ms", "ms/MiB", "ratio");
  for (const Job& job : jobs) {
    for (size_t size : sizes) {
      size_t n = all.rfind('\n', size - 1) + 1;
      std::string text = all.substr(0, n);
      std::string path = home + "/replace.c";
      std::vector<double> ours, sed;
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
        w->undo_off = 1;
        w->clear_buffer();
        w->undo_off = 0;
      }
      double mib = text.size() / 1048576.0, o = median(ours), s = median(sed);
      printf("%-32s %8.0f %9d %10.0f %10.1f %10.0f %10.1f %7.2f%s\n", job.label, mib, matches, o, o / mib, s,
             s / mib, o / s, same ? "" : "  TEXT DIFFERS FROM SED");
      fflush(stdout);
      ok &= same;
    }
  }
  while (KovEdit::the_windows) KovEdit::the_windows->close(2, false);
  std::string rm = "rm -rf '" + home + "'";
  if (system(rm.c_str()) != 0) {
  }
  return ok ? 0 : 1;
}

// The first spelling check of 1 MiB of English prose (the licence texts of
// /usr/share/common-licenses, one word in 25 of five letters or more with two
// letters swapped), seen from outside as the user sees it: the program
// started on the text in a HOME with the English dictionary installed as
// `make run` installs it (the Text mode checks a file as it opens), from
// launch to the last damage of its window, the screen with its underlines;
// beside the same start in a HOME without dictionaries, whose window has
// nothing more to show. The difference is what the spelling costs on top
// of the window, the dictionary load included. The peer: `aspell list` on
// the same text, its whole process. Runs interleaved; median and worst.
// The first start after a dictionary is installed or changed, which makes
// its index, is timed too (the index removed before each such run).
// Then, inside, the load and the check apart (median of the runs).
//   bench_spell [--runs N] [--orvn PROGRAM]   (PROGRAM: another build, a previous one say)
// Needs a display with the DAMAGE extension (make bench runs Xvfb).
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_home.h"
#include "core/kov_widget.h"
#include "launch.h"
#include "modes/kov_mode.h"
#include "spelling/alias.h"
#include "spelling/dictionary_index.h"

using Clock = std::chrono::steady_clock;

static double millis(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

static bool letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The prose, made 1 MiB by repeating it; each round misspells other words.
static std::string prose() {
  std::vector<std::string> names;
  const char* dir = "/usr/share/common-licenses";
  if (DIR* d = opendir(dir)) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::string base;
  for (const std::string& n : names) base += read_whole_file(std::string(dir) + "/" + n);
  if (base.empty()) return base;
  const size_t size = 1 << 20;
  std::string text;
  for (int round = 0; text.size() < size; round++) {
    std::string part = base;
    int words = 0;
    for (size_t i = 0; i < part.size();) {
      if (!letter(part[i])) {
        i++;
        continue;
      }
      size_t j = i;
      while (j < part.size() && letter(part[j])) j++;
      if (j - i >= 5 && ++words % 25 == round % 25) {
        size_t k = i + 1 + (words + round) % (j - i - 2);
        std::swap(part[k], part[k + 1]);
      }
      i = j;
    }
    text += part;
  }
  text.resize(size);
  return text;
}

static std::string self_dir() {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  exe[n > 0 ? n : 0] = 0;
  std::string p(exe);
  return p.substr(0, p.rfind('/'));  // build/release
}

static double since_ms(Clock::time_point t0) { return millis(t0, Clock::now()); }

// The load and the check apart, inside one process.
static void inside_figures(const std::string& english, const std::string& text, int runs) {
  Fl_Window win(800, 600);
  KovWidget w(0, 0, 800, 600);
  win.end();
  w.insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), nullptr);
  w.set_point(w.text_start);
  std::vector<double> load, check;
  bool from_index = true;
  for (int run = 0; run < runs; run++) {
    KovMode::all_dicts = nullptr;  // a fresh load each run (the old tables are left)
    KovMode* m = new KovMode;
    strcpy(m->name, "Bench");
    m->main_dictionary = strdup(english.c_str());
    m->att_flags[0] = 4;  // plain text is checked
    auto t0 = Clock::now();
    m->load_dictionaries();
    load.push_back(since_ms(t0));
    from_index = from_index && KovMode::all_dicts && KovMode::all_dicts->from_index;
    if (m->dict_count[KovMode::DICT_MAIN] == 0 || m->dict_lang[KovMode::DICT_MAIN] != 1) {
      fprintf(stderr, "the English dictionary did not load as English\n");
      return;
    }
    w.mode = w.mode_in_force = m;
    auto t1 = Clock::now();
    w.check_spelling(1, nullptr);
    check.push_back(since_ms(t1));
  }
  printf("inside, median of %d: dictionary load %.1f ms (%s), check and underline %.1f ms\n", runs, median(load),
         from_index ? "from its index" : "parsed", median(check));
}

int main(int argc, char** argv) {
  int runs = 9;
  std::string program;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::max(1, atoi(argv[++i]));
    else if (!strcmp(argv[i], "--orvn") && i + 1 < argc) program = argv[++i];
    else return fprintf(stderr, "usage: %s [--runs N] [--orvn PROGRAM]\n", argv[0]), 2;
  }
  if (!have_display("bench_spell")) return 0;
  std::string home = private_home();
  if (home.empty()) return 1;
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  std::string dict_home = home + "/with-dictionaries", plain_home = home + "/without";
  mkdir(dict_home.c_str(), 0700);
  mkdir(plain_home.c_str(), 0700);
  std::string dir = self_dir();
  std::string install = "HOME='" + dict_home + "' " + dir + "/../../tools/install-dictionaries > /dev/null";
  if (system(install.c_str()) != 0) {
    fprintf(stderr, "cannot install the dictionaries with tools/install-dictionaries\n");
    return 1;
  }
  std::string english = dict_home + "/.orvn/dict/english_dict.gz";
  std::string index = dictionary_index_path(english.c_str());
  std::string text = prose();
  if (text.empty()) {
    fprintf(stderr, "no prose in /usr/share/common-licenses\n");
    return 1;
  }
  std::string text_file = home + "/prose.txt";
  if (FILE* f = fopen(text_file.c_str(), "wb")) {
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  Display* d = open_damage_display("bench_spell");
  if (!d) return 1;
  const std::vector<std::string> orvn = {program.empty() ? dir + "/orvn" : program, "-n", "-p", "-l", "-r", text_file};
  auto start_in = [&](const std::string& h) {
    setenv("HOME", h.c_str(), 1);
    // A loaded machine can keep a busy program off the processor for a
    // while: idle is a long quiet spell.
    return measure(d, orvn, "orvn", nullptr, 1000);
  };
  // First runs write each HOME's configuration, and the index.
  start_in(plain_home);
  start_in(dict_home);
  std::string aspell = "aspell list --lang=en --encoding=iso-8859-1 < '" + text_file + "' > '" + home + "/aspell.out'";
  Series with, without, fresh, peer, extra, fresh_extra;
  for (int k = 0; k < runs; k++) {
    Launch plain = start_in(plain_home);
    Launch dict = start_in(dict_home);
    unlink(index.c_str());
    Launch first = start_in(dict_home);
    auto t0 = Clock::now();
    int status = system(aspell.c_str());
    double ms = since_ms(t0);
    if (status != 0) {
      fprintf(stderr, "aspell list failed (packages aspell and aspell-en)\n");
      return 1;
    }
    without.add(plain.settled);
    with.add(dict.settled);
    fresh.add(first.settled);
    extra.add(plain.settled >= 0 && dict.settled >= 0 ? dict.settled - plain.settled : -1);
    fresh_extra.add(plain.settled >= 0 && first.settled >= 0 ? first.settled - plain.settled : -1);
    peer.add(ms);
  }
  std::string listed = read_whole_file(home + "/aspell.out");
  printf("first spelling check of 1 MiB of English prose, from outside: ms, median / worst of %d runs interleaved\n",
         runs);
  printf("  %-44s %13s\n", "orvn started on it, no dictionaries: settled", fig(without).c_str());
  printf("  %-44s %13s\n", "orvn, dictionary indexed: underlines shown", fig(with).c_str());
  printf("  %-44s %13s\n", "  the spelling on top of the window", fig(extra).c_str());
  printf("  %-44s %13s\n", "orvn, index made at this start: shown", fig(fresh).c_str());
  printf("  %-44s %13s\n", "  the spelling on top of the window", fig(fresh_extra).c_str());
  printf("  %-44s %13s (%zu words listed)\n", "aspell list, whole process", fig(peer).c_str(),
         static_cast<size_t>(std::count(listed.begin(), listed.end(), '\n')));
  double ratio = extra.median() / peer.median();
  printf("  spelling on top of the window / aspell: %.2f (target: at most 1)\n", ratio);
  fflush(stdout);
  XCloseDisplay(d);
  setenv("HOME", home.c_str(), 1);
  inside_figures(english, text, runs);
  std::string rm = "rm -rf '" + home + "'";
  if (system(rm.c_str()) != 0) {
  }
  return ratio <= 1 ? 0 : 1;
}

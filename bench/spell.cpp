// Spell checking 1 MiB of English prose (the licence texts of
// /usr/share/common-licenses, one word in 25 of five letters or more with two
// letters swapped) with the English dictionary that tools/install-dictionaries
// builds: the dictionary load alone, the check with its underlines, and both
// together, beside `aspell list` on the same text in the same run. The target:
// the check with the load no slower than aspell. Best of three runs each.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <dirent.h>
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
#include "modes/kov_mode.h"
#include "spelling/alias.h"

using Clock = std::chrono::steady_clock;

static double millis(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

static std::string slurp(const std::string& path) { return read_whole_file(path); }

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
  for (const std::string& n : names) base += slurp(std::string(dir) + "/" + n);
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

static std::string tool_path() {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = 0;
    std::string p(exe);
    p = p.substr(0, p.rfind('/'));  // build/release
    std::string t = p + "/../../tools/install-dictionaries";
    if (access(t.c_str(), X_OK) == 0) return t;
  }
  return "tools/install-dictionaries";
}

int main() {
  std::string home = private_home();
  if (home.empty()) return 1;
  std::string dict = home + "/dict";
  std::string cmd = tool_path() + " '" + dict + "' > /dev/null";
  if (system(cmd.c_str()) != 0) {
    fprintf(stderr, "cannot build the dictionaries with %s\n", tool_path().c_str());
    return 1;
  }
  std::string english = dict + "/english_dict.gz";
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

  Fl_Window win(800, 600);
  KovWidget w(0, 0, 800, 600);
  win.end();
  w.insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), nullptr);
  w.set_point(w.text_start);

  double best_load = 1e9, best_check = 1e9, best_aspell = 1e9;
  size_t marked = 0, aspell_words = 0;
  for (int run = 0; run < 3; run++) {
    KovMode::all_dicts = nullptr;  // a fresh load each run (the old tables are left)
    KovMode* m = new KovMode;
    strcpy(m->name, "Bench");
    m->main_dictionary = strdup(english.c_str());
    m->att_flags[0] = 4;  // plain text is checked
    auto t0 = Clock::now();
    m->load_dictionaries();
    auto t1 = Clock::now();
    if (m->dict_count[KovMode::DICT_MAIN] == 0 || m->dict_lang[KovMode::DICT_MAIN] != 1) {
      fprintf(stderr, "the English dictionary did not load as English\n");
      return 1;
    }
    w.mode = w.mode_in_force = m;
    w.check_spelling(1, nullptr);
    auto t2 = Clock::now();
    best_load = std::min(best_load, millis(t0, t1));
    best_check = std::min(best_check, millis(t1, t2));
    marked = 0;
    for (unsigned char* p = w.text_start; p < w.text_end; p++)
      if ((w.style_start[p - w.text_start] & 0xE0) && (p == w.text_start || !(w.style_start[p - 1 - w.text_start] & 0xE0)))
        marked++;

    std::string list = home + "/aspell.out";
    std::string a = "aspell list --lang=en --encoding=iso-8859-1 < '" + text_file + "' > '" + list + "'";
    auto t3 = Clock::now();
    int status = system(a.c_str());
    auto t4 = Clock::now();
    if (status != 0) {
      fprintf(stderr, "aspell list failed (packages aspell and aspell-en)\n");
      return 1;
    }
    best_aspell = std::min(best_aspell, millis(t3, t4));
    std::string out = slurp(list);
    aspell_words = static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
  }
  printf("spelling of 1 MiB of English prose, %d dictionary words:\n",
         KovMode::all_dicts ? static_cast<int>(KovMode::all_dicts->count) : 0);
  printf("  dictionary load       %8.1f ms\n", best_load);
  printf("  check and underline   %8.1f ms (%zu words underlined)\n", best_check, marked);
  printf("  load, check, mark     %8.1f ms\n", best_load + best_check);
  printf("  aspell list           %8.1f ms (%zu words listed)\n", best_aspell, aspell_words);
  bool ok = best_load + best_check <= best_aspell;
  printf("  %s: %.2fx aspell's time (target: no slower)\n", ok ? "ok" : "SLOWER", (best_load + best_check) / best_aspell);
  std::string rm = "rm -rf '" + home + "'";
  if (system(rm.c_str()) != 0) {
  }
  return ok ? 0 : 1;
}

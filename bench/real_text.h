#pragma once
// Realistic inputs for the benchmarks: real C from the system headers, and
// prose-like lines of words with punctuation and indentation.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_home.h"

inline void collect_headers(const std::string& dir, std::vector<std::string>& out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) collect_headers(path, out);
    else if (S_ISREG(st.st_mode) && name.size() > 2 && name.compare(name.size() - 2, 2, ".h") == 0)
      out.push_back(path);
  }
  closedir(d);
}

// The headers of /usr/include in name order, concatenated (and repeated when
// they run out) up to `bytes`; cut at a line end.
inline std::string real_c(size_t bytes) {
  std::vector<std::string> files;
  collect_headers("/usr/include", files);
  std::sort(files.begin(), files.end());
  std::string out;
  out.reserve(bytes + 4096);
  while (out.size() < bytes && !files.empty()) {
    for (const std::string& f : files) {
      out += read_whole_file(f);
      if (!out.empty() && out.back() != '\n') out += '\n';
      if (out.size() >= bytes) break;
    }
  }
  if (out.size() > bytes) {
    size_t cut = out.rfind('\n', bytes - 1);
    out.resize(cut == std::string::npos ? bytes : cut + 1);
  }
  return out;
}

// Lines of ordinary words, with commas, full stops, quotes and indentation.
inline std::string word_lines(size_t bytes) {
  static const char* const words[] = {
      "the", "editor", "opens", "a", "file", "and", "shows", "its", "first", "screen", "while", "lines",
      "of", "text", "are", "counted", "later", "in", "idle", "time", "every", "keystroke", "must", "feel",
      "instant", "to", "users", "who", "live", "there", "all", "day", "long", "with", "their", "work"};
  const int nw = sizeof words / sizeof words[0];
  std::string out;
  out.reserve(bytes + 128);
  unsigned seed = 12345;
  auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  while (out.size() < bytes) {
    int indent = rnd() % 5 == 0 ? 4 * (1 + rnd() % 2) : 0;
    out.append(indent, ' ');
    int len = 20 + rnd() % 60;
    size_t start = out.size();
    bool cap = true;
    while (out.size() - start < static_cast<size_t>(len)) {
      std::string w = words[rnd() % nw];
      if (cap) w[0] = static_cast<char>(w[0] - 32);
      cap = false;
      if (rnd() % 11 == 0) w = "\"" + w + "\"";
      out += w;
      unsigned r = rnd() % 13;
      if (r == 0) out += ", ";
      else if (r == 1) { out += ". "; cap = true; }
      else out += ' ';
    }
    out.back() = rnd() % 3 ? '.' : ',';
    out += '\n';
  }
  return out;
}

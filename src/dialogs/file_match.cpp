// Glob matching of file names, suffix lists, and the plain folder lister.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/paths.h"
#include "dialogs/query.h"

char* Query::abspath(const char* dir, const char* name) { return ::abspath(dir, name); }

// One character of the pattern at p against c; advances p past it. A '['
// without a closing ']' is an ordinary character; "[]" matches nothing.
static bool match_one(const char*& p, unsigned char c) {
  if (*p == '?') {
    p++;
    return true;
  }
  if (*p == '[') {
    const char* close = strchr(p + 1, ']');
    if (close) {
      bool hit = false;
      for (const char* s = p + 1; s < close; s++) {
        if (s + 2 < close && s[1] == '-') {
          hit = hit || (c >= static_cast<unsigned char>(s[0]) && c <= static_cast<unsigned char>(s[2]));
          s += 2;
        } else {
          hit = hit || c == static_cast<unsigned char>(*s);
        }
      }
      p = close + 1;
      return hit;
    }
  }
  return static_cast<unsigned char>(*p++) == c;
}

// Backtracks only to the last '*', so that patterns with many stars stay
// linear in practice ("*a*a*a*a*b" against a long run of 'a').
bool Query::filename_match(const char* p, const char* n) {
  const char* star_p = nullptr;
  const char* star_n = nullptr;
  while (*n) {
    if (*p == '*') {
      star_p = ++p;
      star_n = n;
      continue;
    }
    const char* q = p;
    if (*p && match_one(q, static_cast<unsigned char>(*n))) {
      p = q;
      n++;
      continue;
    }
    if (!star_p) return false;
    p = star_p;
    n = ++star_n;
  }
  while (*p == '*') p++;
  return *p == 0;
}

bool Query::match_suffixes(const char* patterns, const char* name) {
  if (!patterns) return false;
  char buf[288];
  snprintf(buf, sizeof buf, "%s", patterns);
  bool any = false;
  for (char* save = nullptr, *tok = strtok_r(buf, " \t", &save); tok;
       tok = strtok_r(nullptr, " \t", &save)) {
    any = true;
    if (filename_match(tok, name)) return true;
  }
  return !any && *name == 0;
}

static bool is_object_file(const char* name) {
  size_t n = strlen(name);
  return n > 2 && name[n - 2] == '.' && name[n - 1] == 'o';
}

int Query::list_files(const char* dir, char** out, char* buffer, int* inodes) {
  const char* d = dir && *dir ? abspath(nullptr, dir) : "/";
  char folder[256];
  snprintf(folder, sizeof folder, "%s", d);
  if (access(folder, R_OK | X_OK) != 0) return -1;
  DIR* dp = opendir(folder);
  if (!dp) return -1;
  int count = 0;
  size_t used = 0;
  while (struct dirent* e = readdir(dp)) {
    if (count >= QUERY_MAX_ENTRIES) break;
    if (e->d_name[0] == '.' || is_object_file(e->d_name)) continue;
    char path[4096];
    if (snprintf(path, sizeof path, "%s%c%s", folder, dir_sep, e->d_name) >= int(sizeof path)) continue;
    struct stat st;
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) continue;
    const char* text = inodes ? path : e->d_name;
    // Entries are cut for drawing; paths asked for with their inodes are opened, so stay whole.
    size_t len = strnlen(text, inodes ? sizeof path - 1 : QUERY_ENTRY_TEXT);
    if (used + len + 1 > QUERY_ENTRY_BLOCK) break;
    memcpy(buffer + used, text, len);
    buffer[used + len] = 0;
    out[count] = buffer + used;
    if (inodes) inodes[count] = static_cast<int>(st.st_ino);
    used += len + 1;
    count++;
  }
  closedir(dp);
  return count;
}

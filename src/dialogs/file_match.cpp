// Glob matching of file names, suffix lists, and the plain folder lister.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "dialogs/path_functions.h"
#include "dialogs/query.h"

char* Query::abspath(const char* dir, const char* name) { return ::abspath(dir, name); }

bool Query::filename_match(const char* p, const char* n) {
  for (;; p++, n++) {
    switch (*p) {
      case 0:
        return *n == 0;
      case '*':
        if (p[1] == 0) return true;
        for (; *n; n++)
          if (filename_match(p + 1, n)) return true;
        return false;
      case '?':
        if (*n == 0) return false;
        break;
      case '[': {
        const char* close = strchr(p + 1, ']');
        if (!close) {  // no closing bracket: an ordinary character
          if (*n != '[') return false;
          break;
        }
        bool hit = false;
        for (const char* s = p + 1; s < close; s++) {
          if (s + 2 < close && s[1] == '-') {
            hit = hit || (static_cast<unsigned char>(*n) >= static_cast<unsigned char>(s[0]) &&
                          static_cast<unsigned char>(*n) <= static_cast<unsigned char>(s[2]));
            s += 2;
          } else {
            hit = hit || *n == *s;
          }
        }
        if (!hit || *n == 0) return false;
        p = close;
        break;
      }
      default:
        if (*p != *n) return false;
    }
  }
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
    size_t len = strnlen(text, QUERY_ENTRY_TEXT);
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

// Short names and temporary-folder clean-up.
#include "dialogs/path_functions.h"

#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

char* shortname(const char* path) {
  if (!path) return nullptr;
  const char* home = getenv("HOME");
  size_t hl = home ? strlen(home) : 0;
  // Only the home folder itself or a path below it is shortened: /home/u2
  // shares the bytes of /home/u but is not inside it.
  if (hl > 0 && strncmp(path, home, hl) == 0 && (path[hl] == 0 || path[hl] == '/')) {
    // The count is the rest after the home part, plus one byte for '~' and one for the terminator.
    // With HOME=/home/u, "/home/u/doc" gives "~/doc" in 6 bytes. Either result is new[] memory for
    // the caller.
    size_t n = strlen(path + hl) + 2;
    char* r = new char[n];
    snprintf(r, n, "~%s", path + hl);
    return r;
  }
  char* r = new char[strlen(path) + 1];
  strcpy(r, path);
  return r;
}

void clean_dir(const char* dir) {
  if (!dir || access(dir, R_OK | X_OK) != 0) return;
  DIR* d = opendir(dir);
  if (!d) return;
  while (struct dirent* e = readdir(d)) {
    // Only names starting with 'U' are unlinked. rmdir then fails if anything else is left in the
    // folder.
    if (e->d_name[0] != 'U') continue;
    char path[512];
    snprintf(path, sizeof path, "%s%c%s", dir, '/', e->d_name);
    unlink(path);
  }
  closedir(d);
  rmdir(dir);
}

static constexpr int ABSPATH_SIZE = 256;

char* abspath(const char* dir, const char* name) {
  // The result lives in this static buffer, so each call overwrites the text returned by the one
  // before.
  static char result[ABSPATH_SIZE];
  static char cwd[ABSPATH_SIZE];
  static bool cwd_known = false;
  // The working folder is read at the first call only. A later chdir is not seen.
  if (!cwd_known) {
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    cwd_known = true;
  }
  if (!name) {
    // abspath(nullptr, nullptr) returns that remembered folder.
    if (!dir) {
      snprintf(result, sizeof result, "%s", cwd);
      return result;
    }
    name = "";
  }
  std::string base = dir ? dir : cwd;
  std::string rest = name;
  std::string joined;
  if (name[0] == '~') {
    const char* slash = strchr(name, '/');
    std::string user = slash ? std::string(name + 1, slash - name - 1) : std::string(name + 1);
    const char* home = nullptr;
    if (user.empty()) {
      home = getenv("HOME");
    } else if (struct passwd* pw = getpwnam(user.c_str())) {
      home = pw->pw_dir;
    }
    // An unknown user keeps the name as a component under the root: "~bob/x" becomes "/~bob/x".
    if (!home) {
      joined = std::string("/") + name + "/";
      goto fold;
    }
    base = home;
    rest = slash ? slash + 1 : "";
  }
  // A rest starting with '/' or '[' ignores the base.
  if (!rest.empty() && (rest[0] == '/' || rest[0] == '['))
    joined = rest + "/";
  else
    joined = base + "/" + rest + "/";
fold:
  // One pass over components, each ending in '/'.
  std::string out;
  size_t i = 0;
  if (!joined.empty() && joined[0] == '/') {
    out = "/";
    i = 1;
  }
  while (i < joined.size()) {
    // Every component ends in '/', so find always succeeds.
    size_t j = joined.find('/', i);
    std::string comp = joined.substr(i, j - i);
    i = j + 1;
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      if (out.size() > 1) {
        size_t k = out.find_last_of('/', out.size() - 2);
        out.erase(k == std::string::npos ? 0 : k + 1);
        if (out.empty()) out = "/";
      }
      continue;
    }
    out += comp + "/";
  }
  // The trailing '/' goes, except for the root alone.
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  if (out.size() >= sizeof result) out.resize(sizeof result - 1);  // never past the buffer
  memcpy(result, out.c_str(), out.size() + 1);
  return result;
}

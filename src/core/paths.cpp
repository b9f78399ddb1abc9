// Short names and temporary-folder clean-up.
#include "core/paths.h"

#include "core/kov_buffer.h"

#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

char* shortname(const char* path) {
  if (!path) return nullptr;
  const char* home = getenv("HOME");
  size_t hl = home ? strlen(home) : 0;
  while (hl > 1 && home[hl - 1] == '/') hl--;  // "/home/u/" is the folder /home/u
  // Only the home folder itself or a path below it is shortened: /home/u2
  // shares the bytes of /home/u but is not inside it.
  if (hl > 0 && strncmp(path, home, hl) == 0 && (path[hl] == 0 || path[hl] == '/')) {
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
    if (e->d_name[0] != 'U') continue;
    char path[512];
    snprintf(path, sizeof path, "%s%c%s", dir, '/', e->d_name);
    unlink(path);
  }
  closedir(d);
  rmdir(dir);
}

static constexpr int ABSPATH_SIZE = 256;

// A whole "[name]" without '/' names a buffer that is not a file.
static bool is_special_name(const std::string& s) {
  return s.size() >= 2 && s.front() == '[' && s.back() == ']' && s.find('/') == std::string::npos;
}

char* abspath(const char* dir, const char* name) {
  // Per thread: the check-in worker makes paths too.
  thread_local char result[ABSPATH_SIZE];
  static char cwd[ABSPATH_SIZE];
  static std::once_flag cwd_known;
  std::call_once(cwd_known, [] {
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
  });
  if (!name) {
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
    if (!home) {
      joined = std::string("/") + name + "/";
      goto fold;
    }
    base = home;
    rest = slash ? slash + 1 : "";
  }
  if (!rest.empty() && (rest[0] == '/' || is_special_name(rest)))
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
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  if (out.size() >= sizeof result) out.resize(sizeof result - 1);  // never past the buffer
  memcpy(result, out.c_str(), out.size() + 1);
  return result;
}

// File names on disk are UTF-8; texts in the editor are in its own code.
std::string to_disk_name(const char* name) {
  if (!name) return std::string();
  size_t n = strlen(name);
  std::string out(4 * n + 1, '\0');
  int64_t k = KovBuffer::iso2utf8(reinterpret_cast<const unsigned char*>(name),
                                  reinterpret_cast<unsigned char*>(&out[0]), static_cast<int64_t>(n));
  out.resize(k);
  return out;
}

std::string to_internal_name(const char* name) {
  if (!name) return std::string();
  size_t n = strlen(name);
  std::string out(n + 1, '\0');
  int k = KovBuffer::utf2iso(reinterpret_cast<const unsigned char*>(name),
                             reinterpret_cast<unsigned char*>(&out[0]), static_cast<int>(n));
  out.resize(k);
  return out;
}

// Projects: the entry table, the master and settings files, and the first
// record of a version file.
#include "repository/project.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/kov_buffer.h"
#include "core/kov_widget.h"
#include "core/save_target.h"
#include "modes/kov_mode.h"

Project* Project::head = nullptr;
Project* Project::rmthead = nullptr;
std::atomic<int> Project::status{-1};
std::recursive_mutex Project::lock;

static bool every_step(const char*) { return true; }
bool (*repository_write_step)(const char* step) = every_step;

std::string written_through(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return "";
  std::string r = real;
  free(real);
  return r;
}

bool replace_file(const std::string& path, const std::function<bool(FILE*)>& write, bool through_links) {
  if (!repository_write_step("create")) return false;
  // A repository file's link is replaced, never written through; a user's
  // working file is written where its link points. Either way the old
  // file's mode is kept.
  std::string target = through_links ? written_through(path) : path;
  if (target.empty()) {
    errno = ENOENT;
    return false;
  }
  SaveTarget t;
  if (!t.open_for(target.c_str(), false)) return false;
  // A stream of its own over the temporary file: the target closes its
  // descriptor itself.
  int fd = dup(t.fd);
  FILE* f = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
  if (!f && fd >= 0) close(fd);
  bool ok = f && repository_write_step("write") && write(f);
  ok = ok && fflush(f) == 0 && !ferror(f);
  if (f && fclose(f) != 0) ok = false;
  // A failed step leaves the temporary file to the target, which removes it.
  return ok && repository_write_step("rename") && t.commit();
}

// Microseconds between the editor's clock origin and the Unix epoch.
static constexpr uint64_t CLOCK_TO_EPOCH = 946681200000000ULL;

uint64_t project_checksum(const unsigned char* p, size_t n) {
  uint64_t h = 11;
  for (size_t i = 0; i < n; i++) {
    int64_t c = static_cast<signed char>(p[i]);
    h = (h * 12347) ^ (static_cast<uint64_t>(c) * 19);
  }
  return h;
}

static void copy_bounded(char* to, const char* from, size_t size) {
  snprintf(to, size, "%s", from ? from : "");
}

Project::Project(const char* d) {
  memset(entries, 0, sizeof entries);
  scp_cmd[0] = 0;
  if (KovWidget::scp_cmd) {
    snprintf(scp_cmd, sizeof scp_cmd, "%s -p", KovWidget::scp_cmd);
    KovMode::subst_vars(scp_cmd, sizeof scp_cmd);
  }
  copy_bounded(master_host, KovWidget::master_host, sizeof master_host);
  // A folder whose repository paths do not fit is refused: a cut path
  // names another file.
  const char* slash = strrchr(d ? d : "", '/');
  size_t n = d ? strlen(d) : 0;
  paths_fit = n + 11 + strlen(slash ? slash + 1 : d ? d : "") + 2 < PROJECT_PATH_SIZE;
  if (!paths_fit) n = 0;
  memcpy(dir, d, n);
  dir[n] = 0;
  slash = strrchr(dir, '/');
  std::string v = std::string(dir) + "/.orvnvers/";
  copy_bounded(vers_dir, v.c_str(), sizeof vers_dir);
  copy_bounded(master_file, (v + "_" + (slash ? slash + 1 : dir) + "_").c_str(), sizeof master_file);
  copy_bounded(cmd_file, (v + "_cmd_").c_str(), sizeof cmd_file);
}

int Project::find_entry(const char* name) const {
  for (uint32_t i = 0; i < count; i++)
    if (strcmp(entries[i].name, name) == 0) return static_cast<int>(i);
  return -1;
}

bool read_project_file(const std::string& path, std::vector<unsigned char>& out, struct stat& st) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    out.resize(static_cast<uint32_t>(st.st_size));
    ok = out.empty() || fread(out.data(), 1, out.size(), f) == out.size();
  }
  fclose(f);
  return ok;
}

const char* Project::name_problem(const char* name) const {
  if (!name || !*name || strchr(name, '/')) return "'%s' is not a file name of this directory";
  // The master file keeps one entry a line.
  if (strchr(name, '\n')) return "Cannot add '%s' to the project.";
  if (strlen(name) >= PROJECT_NAME_SIZE) return "File name too long for the repository: '%s'";
  // The repository's own files share the folder with the version files.
  const char* slash = strrchr(dir, '/');
  std::string master = std::string("_") + (slash ? slash + 1 : dir) + "_";
  if (strcmp(name, "_cmd_") == 0 || strcmp(name, "__rmaster") == 0 || strcmp(name, "__rbase") == 0 ||
      strcmp(name, "__rwork") == 0 ||
      name == master ||
      strncmp(name, ".orvn-", 6) == 0)
    return "'%s' is a name the repository uses for itself";
  return nullptr;
}

bool Project::add_entry(const char* name) {
  if (count >= PROJECT_MAX_FILES) return false;
  // A name that does not fit the entry, that leaves the folder or that names
  // a file of the repository itself would record another file than the one
  // asked for.
  if (name_problem(name)) return false;
  std::string path = std::string(dir) + "/" + name;
  std::vector<unsigned char> bytes;
  struct stat st;
  if (!read_project_file(path, bytes, st)) return false;
  ProjectEntry& e = entries[count++];
  memset(&e, 0, sizeof e);
  copy_bounded(e.name, name, sizeof e.name);
  e.checksum = e.work_checksum = project_checksum(bytes.data(), bytes.size());
  e.type = static_cast<uint32_t>(KovBuffer::file_type(bytes.data(), static_cast<int64_t>(bytes.size())));
  e.size = e.work_size = static_cast<uint32_t>(bytes.size());
  e.version = version;
  return replace_file(std::string(vers_dir) + name, [&](FILE* f) {
    return write_first_record(f, version, st, (e.type & BINARY_STORAGE) != 0, bytes);
  });
}

bool Project::remove_entry(const char* name) {
  int i = find_entry(name);
  if (i < 0) return false;
  memmove(&entries[i], &entries[i + 1], (count - 1 - static_cast<uint32_t>(i)) * sizeof entries[0]);
  count--;
  unlink((std::string(vers_dir) + name).c_str());
  return true;
}

void Project::save(FILE* f, bool now) {
  if (now) time = current_time() + CLOCK_TO_EPOCH;
  fprintf(f, "%u %llu %u%20s\n", version, static_cast<unsigned long long>(time), count, "");
  for (uint32_t i = 0; i < count; i++) {
    const ProjectEntry& e = entries[i];
    fprintf(f, "'%s' %d %u %u %llu\n", e.name, static_cast<int>(e.type), e.size, e.version,
            static_cast<unsigned long long>(e.checksum));
  }
}

bool Project::write_master_file(bool now) {
  return replace_file(master_file, [&](FILE* f) {
    save(f, now);
    return !ferror(f);
  });
}

bool Project::write_settings() {
  return replace_file(cmd_file, [&](FILE* f) {
    fprintf(f, "scp_cmd=%s\nmaster_host=%s\n", scp_cmd, master_host);
    return !ferror(f);
  });
}

bool Project::reload() {
  FILE* f = fopen(master_file, "r");
  if (!f) return false;
  load(f);
  fclose(f);
  load_work_state();
  return true;
}

std::string Project::work_file() const { return std::string(vers_dir) + "__rwork"; }

bool Project::save_work_state() {
  std::string text;
  char line[64];
  for (uint32_t i = 0; i < count; i++) {
    const ProjectEntry& e = entries[i];
    if (based_on_entry(e)) continue;
    snprintf(line, sizeof line, "%u %llu ", e.work_size, static_cast<unsigned long long>(e.work_checksum));
    text += line;
    text += e.name;
    text += '\n';
  }
  if (text.empty()) return unlink(work_file().c_str()) == 0 || errno == ENOENT;
  return replace_file(work_file(), [&](FILE* f) { return fwrite(text.data(), 1, text.size(), f) == text.size(); });
}

void Project::load_work_state() {
  FILE* f = fopen(work_file().c_str(), "r");
  if (!f) return;
  char line[PROJECT_NAME_SIZE + 64];
  while (fgets(line, sizeof line, f)) {
    unsigned size;
    unsigned long long sum;
    int at = 0;
    // One blank after the numbers: the name may begin with blanks.
    if (sscanf(line, "%u %llu%n", &size, &sum, &at) != 2 || line[at] != ' ') continue;
    std::string name = line + at + 1;
    if (!name.empty() && name.back() == '\n') name.pop_back();
    int i = find_entry(name.c_str());
    if (i < 0) continue;
    entries[i].work_size = size;
    entries[i].work_checksum = sum;
  }
  fclose(f);
}

// The rest of a settings line after its key, without the newline.
static bool setting(const char* line, const char* key, char* out, size_t size) {
  size_t k = strlen(key);
  if (strncmp(line, key, k) != 0) return false;
  copy_bounded(out, line + k, size);
  size_t n = strlen(out);
  if (n && out[n - 1] == '\n') out[n - 1] = 0;
  return true;
}

// One entry of the master file, "'name' type size version checksum",
// without its newline; false when the text is no whole entry.
static bool entry_line(const std::string& line, ProjectEntry& e) {
  size_t close = line.rfind('\'');
  if (line.empty() || line[0] != '\'' || close == 0 || close - 1 >= sizeof e.name) return false;
  memset(&e, 0, sizeof e);
  memcpy(e.name, line.data() + 1, close - 1);
  int type, end = -1;
  unsigned long long sum;
  if (sscanf(line.c_str() + close + 1, " %d %u %u %llu%n", &type, &e.size, &e.version, &sum, &end) != 4 ||
      line.find_first_not_of(' ', close + 1 + static_cast<size_t>(end)) != std::string::npos)
    return false;
  if (!e.name[0] || strchr(e.name, '/') || strlen(e.name) != close - 1) return false;
  e.type = static_cast<uint32_t>(type);
  e.checksum = e.work_checksum = sum;
  e.work_size = e.size;
  return true;
}

void Project::load(FILE* f) {
  if (FILE* c = fopen(cmd_file, "r")) {
    char line[PROJECT_PATH_SIZE + 16];
    if (fgets(line, sizeof line, c) && setting(line, "scp_cmd=", scp_cmd, sizeof scp_cmd) &&
        fgets(line, sizeof line, c))
      setting(line, "master_host=", master_host, sizeof master_host);
    fclose(c);
  }
  KovMode::subst_vars(scp_cmd, sizeof scp_cmd);
  unsigned long long t = 0;
  unsigned n = 0;
  if (fscanf(f, "%u %llu %u ", &version, &t, &n) != 3) {
    count = 0;
    return;
  }
  time = t;
  // The table holds 512 entries; a master file announcing more is cut there.
  count = n > PROJECT_MAX_FILES ? PROJECT_MAX_FILES : n;
  // A name is written between quotes as it is, apostrophes and all: the
  // closing quote is the last one of its line, since only numbers follow
  // it. A line with no quote but the opening one goes on at the next (a
  // name holding a newline, as lists written long ago may have).
  uint32_t loaded = 0;
  std::string line;
  while (loaded < count) {
    int c = fgetc(f);
    if (c == EOF) break;
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    if (entry_line(line, entries[loaded])) {
      loaded++;
      line.clear();
    } else if (line.find('\'', 1) == std::string::npos && line.size() < PROJECT_NAME_SIZE) {
      line += '\n';  // the name goes on
    } else {
      break;  // a damaged entry: the rest is not guessed at
    }
  }
  if (loaded < count && entry_line(line, entries[loaded])) loaded++;
  // A table cut short keeps only the entries read whole: an empty entry
  // would name the repository folder itself.
  list_cut = loaded < n;
  count = loaded;
}

char* Project::base(const char* path, char* out, int size) {
  const char* slash = path ? strrchr(path, '/') : nullptr;
  if (!slash || slash == path || size <= 0) return nullptr;
  snprintf(out, static_cast<size_t>(size), "%.*s", static_cast<int>(slash - path), path);
  return out;
}

Project* Project::search(const char* d, Project* list) {
  for (Project* p = list; p; p = p->next)
    if (strcmp(p->dir, d) == 0) return p;
  return nullptr;
}

Project* Project::get(const char* path) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  char d[PROJECT_PATH_SIZE];
  if (!base(path, d, sizeof d)) return nullptr;
  if (Project* p = search(d, head)) return p;
  Project* p = new Project(d);
  FILE* f = p->paths_fit ? fopen(p->master_file, "r") : nullptr;
  if (!f) {
    delete p;
    return nullptr;
  }
  p->load(f);
  fclose(f);
  p->load_work_state();
  p->next = head;
  head = p;
  return p;
}

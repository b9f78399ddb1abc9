// Configuration files as arrays of lines, their write-back and the history
// of option edits.
#include "modes/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/kov_edit.h"
#include "help/kov_manual.h"
#include "modes/kov_mode.h"

ConfigFile* ConfigFile::cf_files[ConfigFile::MAX_FILES];
int ConfigFile::n_cf_files = 0;
ConfigChange* ConfigFile::history = nullptr;
ConfigChange* ConfigFile::undoptr = nullptr;
void (*ConfigFile::on_change)(ConfigFile*, int) = nullptr;

namespace {

const int APPEND_ROOM = 100;

char* copy_text(const char* s) {
  size_t len = strlen(s);
  char* c = static_cast<char*>(malloc(len + 1));
  if (c) memcpy(c, s, len + 1);
  return c;
}

// Writes len bytes to a temporary file beside `target` and renames it over
// target, so that a failed write never leaves a truncated file. The new
// file keeps `mode` as its permissions.
bool write_replacing(const char* target, const char* bytes, size_t len, mode_t mode) {
  char tmp[PATH_MAX + 16];
  if (snprintf(tmp, sizeof tmp, "%s.XXXXXX", target) >= (int)sizeof tmp) return false;
  int fd = mkstemp(tmp);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < len) {
    ssize_t w = write(fd, bytes + done, len - done);
    if (w <= 0) ok = false;
    else done += (size_t)w;
  }
  if (ok && fchmod(fd, mode & 07777) != 0) ok = false;
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && rename(tmp, target) != 0) ok = false;
  if (!ok) unlink(tmp);
  return ok;
}

// The file a path names, symbolic links followed, so that a rename replaces
// the file and not the link.
void real_target(const char* path, char* out, size_t size) {
  char resolved[PATH_MAX];
  if (realpath(path, resolved)) snprintf(out, size, "%s", resolved);
  else snprintf(out, size, "%s", path);
}

// Re-applies a value text to the option a record names.
void reapply(ConfigChange* c, const char* value) {
  if (!value) return;
  char buf[512];
  snprintf(buf, sizeof buf, "%s", value);
  if (c->mode) KovMode::reapply_mode_option(c->mode, c->option, buf);
  else KovMode::unre_global_option(c->option, buf);
}

// Frees the records newer than undoptr: a new edit drops what was undone.
void drop_redo_branch() {
  while (ConfigFile::history && ConfigFile::history != ConfigFile::undoptr) {
    ConfigChange* c = ConfigFile::history;
    ConfigFile::history = c->next;
    free(c->line_text);
    free(c->previous);
    delete c;
  }
}

}  // namespace

char* ConfigFile::value_part(char* line) {
  char* p = line;
  while (*p == ' ' || *p == '\t') p++;
  while (*p && *p != '=' && *p != ':') p++;
  if (!*p) return p;
  p++;
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

ConfigFile::ConfigFile(const char* file_path) : path(file_path) {
  FILE* f = fopen(path, "rb");
  if (!f) {
    missing = 1;
    return;
  }
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    fclose(f);
    missing = 1;
    return;
  }
  size_t size = 0, room = 4096;
  char* bytes = static_cast<char*>(malloc(room + 1));
  bool ok = bytes != nullptr;
  while (ok) {
    if (size == room) {
      char* bigger = static_cast<char*>(realloc(bytes, room * 2 + 1));
      if (!bigger) {
        ok = false;
        break;
      }
      bytes = bigger;
      room *= 2;
    }
    size_t r = fread(bytes + size, 1, room - size, f);
    if (r == 0) break;
    size += r;
  }
  if (ferror(f)) ok = false;
  fclose(f);
  // Lines are C strings: a file holding NUL bytes would be cut on writing
  // back, so it is not taken.
  if (ok && memchr(bytes, 0, size)) ok = false;
  // The copy of the file as it was before this process changed it.
  char bak[PATH_MAX + 8];
  if (ok && snprintf(bak, sizeof bak, "%s.bak", path) < (int)sizeof bak) {
    char target[PATH_MAX + 8];
    real_target(bak, target, sizeof target);
    write_replacing(target, bytes, size, st.st_mode);
  }
  if (!ok) {
    free(bytes);
    missing = 1;
    return;
  }
  int count = 0;
  for (size_t i = 0; i < size; i++)
    if (bytes[i] == '\n') count++;
  if (size > 0 && bytes[size - 1] != '\n') count++;
  capacity = count + APPEND_ROOM;
  lines = static_cast<char**>(calloc((size_t)capacity, sizeof(char*)));
  if (!lines) {
    free(bytes);
    missing = 1;
    capacity = 0;
    return;
  }
  bytes[size] = 0;
  char* p = bytes;
  char* end = bytes + size;
  while (p < end) {
    char* nl = static_cast<char*>(memchr(p, '\n', (size_t)(end - p)));
    if (!nl) nl = end;
    *nl = 0;
    lines[n] = copy_text(p);
    if (!lines[n]) break;
    n++;
    p = nl + 1;
  }
  free(bytes);
  if (n != count) missing = 1;
}

ConfigFile::~ConfigFile() {
  for (int i = 0; i < n; i++) free(lines[i]);
  free(lines);
}

int ConfigFile::name2conf(const char* file_path, bool create) {
  if (!file_path) return -1;
  for (int i = 0; i < n_cf_files; i++)
    if (strcmp(cf_files[i]->path, file_path) == 0) return i;
  if (!create || n_cf_files >= MAX_FILES) return -1;
  ConfigFile* f = new ConfigFile(file_path);
  if (f->missing) {
    delete f;
    return -1;
  }
  f->index = n_cf_files;
  cf_files[n_cf_files++] = f;
  return f->index;
}

bool ConfigFile::replace_line(int line, const char* text, KovMode* mode, int option, const char* previous) {
  if (line < 0 || line > n || !text) return false;
  ConfigChange* c = new ConfigChange{nullptr, this, mode, option, nullptr, nullptr, 0, nullptr};
  if (line > 0) {
    char* old = lines[line - 1];
    int indent = (int)strspn(old, " \t");
    size_t size = (size_t)indent + strlen(text) + 1;
    char* now = static_cast<char*>(malloc(size));
    if (!now) {
      delete c;
      return false;
    }
    snprintf(now, size, "%*.*s%s", indent, indent, old, text);
    c->line_text = old;
    c->value = value_part(old);
    c->line = line;
    lines[line - 1] = now;
  } else {
    // Grows past the room of the load instead of dropping the edit.
    if (n == capacity) {
      int more = capacity + APPEND_ROOM;
      char** bigger = static_cast<char**>(realloc(lines, (size_t)more * sizeof(char*)));
      if (!bigger) {
        delete c;
        return false;
      }
      lines = bigger;
      capacity = more;
    }
    char* now = copy_text(text);
    char* empty = copy_text("");
    char* before = previous ? copy_text(previous) : nullptr;
    if (!now || !empty || (previous && !before)) {
      free(now);
      free(empty);
      free(before);
      delete c;
      return false;
    }
    lines[n++] = now;
    c->line_text = empty;
    c->line = n;
    c->previous = before;
  }
  up_to_date = 0;
  drop_redo_branch();
  c->next = undoptr;
  history = undoptr = c;
  return true;
}

bool ConfigFile::replace_line(const char* file_path, int line, const char* text, KovMode* mode, int option,
                              const char* previous) {
  int i = name2conf(file_path, true);
  if (i < 0) {
    fprintf(stderr, "error: %s\n", file_path ? file_path : "(none)");
    return false;
  }
  if (!cf_files[i]->replace_line(line, text, mode, option, previous)) {
    fprintf(stderr, "error: %s:%d\n", file_path, line);
    return false;
  }
  if (on_change) on_change(cf_files[i], line ? line : cf_files[i]->n);
  return true;
}

bool ConfigFile::write_back() {
  size_t size = 0;
  for (int i = 0; i < n; i++) size += strlen(lines[i]) + 1;
  char* bytes = static_cast<char*>(malloc(size + 1));
  if (!bytes) return false;
  char* p = bytes;
  for (int i = 0; i < n; i++) {
    size_t len = strlen(lines[i]);
    memcpy(p, lines[i], len);
    p[len] = '\n';
    p += len + 1;
  }
  char target[PATH_MAX + 8];
  real_target(path, target, sizeof target);
  struct stat st;
  mode_t mode = stat(target, &st) == 0 ? st.st_mode : 0644;
  bool ok = write_replacing(target, bytes, size, mode);
  free(bytes);
  if (ok) up_to_date = 1;
  return ok;
}

void ConfigFile::update() {
  if (KovEdit::no_orvnrc) return;
  for (int i = 0; i < n_cf_files; i++)
    if (!cf_files[i]->up_to_date && !cf_files[i]->write_back())
      fprintf(stderr, "error: cannot write %s\n", cf_files[i]->path);
}

bool ConfigFile::undo() {
  ConfigChange* c = undoptr;
  if (!c) {
    help_status_label("Nothing more to undo");
    return false;
  }
  ConfigFile* f = c->file;
  char* newer = f->lines[c->line - 1];
  f->lines[c->line - 1] = c->line_text;
  c->line_text = newer;
  // An undone append leaves an empty line: the value before it comes back.
  reapply(c, f->lines[c->line - 1][0] ? c->value : c->previous);
  c->value = value_part(c->line_text);
  f->up_to_date = 0;
  undoptr = c->next;
  if (on_change) on_change(f, c->line);
  return true;
}

bool ConfigFile::redo() {
  if (undoptr == history) {
    help_status_label("Nothing more to redo");
    return false;
  }
  ConfigChange* c = history;
  while (c && c->next != undoptr) c = c->next;
  if (!c) return false;
  ConfigFile* f = c->file;
  char* older = f->lines[c->line - 1];
  f->lines[c->line - 1] = c->line_text;
  c->line_text = older;
  undoptr = c;
  reapply(c, c->value);
  f->up_to_date = 0;
  c->value = value_part(c->line_text);
  if (on_change) on_change(f, c->line);
  return true;
}

void ConfigFile::reset() {
  undoptr = nullptr;
  drop_redo_branch();
  for (int i = 0; i < n_cf_files; i++) {
    delete cf_files[i];
    cf_files[i] = nullptr;
  }
  n_cf_files = 0;
}

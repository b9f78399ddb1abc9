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
#include <string>
#include <vector>

#include "core/kov_widget.h"
#include "modes/config_host.h"
#include "modes/kov_mode.h"
#include "modes/kov_settings.h"

ConfigFile* ConfigFile::cf_files[ConfigFile::MAX_FILES];
KovWidget* ConfigFile::cf_kov[ConfigFile::MAX_FILES];
class KovEdit* KovMode::the_config_window = nullptr;
int ConfigFile::n_cf_files = 0;
// history is linked from newest to oldest through next. Records from history up to, but not
// including, undoptr are the undone ones that redo can replay.
ConfigChange* ConfigFile::history = nullptr;
ConfigChange* ConfigFile::undoptr = nullptr;
void (*ConfigFile::on_change)(ConfigFile*, int) = nullptr;

namespace {

// Free slots left after the loaded lines for appends; replace_line grows lines by this much when
// they run out.
const int APPEND_ROOM = 100;

// A malloc'd copy, freed with free, or null when out of memory.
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
  // Fails if the path plus suffix would be cut off, rather than create a temporary file under a
  // shortened name; mkstemp replaces the XXXXXX.
  if (snprintf(tmp, sizeof tmp, "%s.XXXXXX", target) >= (int)sizeof tmp) return false;
  int fd = mkstemp(tmp);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < len) {
    // Loops over partial writes; a return of 0 counts as failure, so the loop cannot spin.
    ssize_t w = write(fd, bytes + done, len - done);
    if (w <= 0) ok = false;
    else done += (size_t)w;
  }
  // Only the permission bits of st_mode are kept; the file-type bits are dropped.
  if (ok && fchmod(fd, mode & 07777) != 0) ok = false;
  // The bytes reach the disk before the rename makes the new file visible under target.
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && rename(tmp, target) != 0) ok = false;
  // On any failure the temporary file is removed and target stays as it was.
  if (!ok) unlink(tmp);
  return ok;
}

// The file a path names, symbolic links followed, so that a rename replaces
// the file and not the link.
void real_target(const char* path, char* out, size_t size) {
  char resolved[PATH_MAX];
  // realpath fails for a path that does not exist yet, such as a first .bak; the path is then used
  // as given.
  if (realpath(path, resolved)) snprintf(out, size, "%s", resolved);
  else snprintf(out, size, "%s", path);
}

// A value as the lexer reads it from the text at v: up to a newline that
// no backslash continues, the comment lines after a continued line included.
std::string raw_value(const char* v) {
  const char* p = v;
  while (*p) {
    if (*p != '\n') {
      p++;
      continue;
    }
    // A value starting with a newline ends at once and is empty; p == v also keeps p[-1] inside
    // the text.
    if (p == v || p[-1] != '\\') break;
    p++;
    while (*p == '#') {
      while (*p && *p != '\n') p++;
      if (*p) p++;
    }
  }
  return std::string(v, (size_t)(p - v));
}

// Re-applies a value text to the option a record names.
void reapply(ConfigChange* c, const char* value) {
  if (!value) return;
  // Only the value's own text is passed on, not the rest of the file; &buf[0] gives a writable,
  // NUL-terminated copy.
  std::string buf = raw_value(value);
  if (c->mode) KovMode::reapply_mode_option(c->mode, c->option, &buf[0]);
  else KovMode::unre_global_option(c->option, &buf[0]);
}

// value points into line_text, so it is not freed by itself.
void free_change(ConfigChange* c) {
  free(c->line_text);
  free(c->previous);
  free(c->name);
  delete c;
}

// Frees the records newer than undoptr: a new edit drops what was undone.
void drop_redo_branch() {
  // With undoptr null the whole history is freed, as reset relies on.
  while (ConfigFile::history && ConfigFile::history != ConfigFile::undoptr) {
    ConfigChange* c = ConfigFile::history;
    ConfigFile::history = c->next;
    free_change(c);
  }
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '_';
}

bool is_blank_line(const char* s) { return s[strspn(s, " \t")] == 0; }

// Lines [line, line + span) joined by newlines, as a new text.
char* join_lines(const ConfigFile* f, int line, int span) {
  // One byte per line for its newline plus one for the NUL. Example: lines "a" and "bc" need 6
  // bytes for "a\nbc".
  size_t size = 1;
  for (int i = 0; i < span; i++) size += strlen(f->lines[line + i]) + 1;
  char* text = static_cast<char*>(malloc(size));
  if (!text) return nullptr;
  char* p = text;
  for (int i = 0; i < span; i++) {
    size_t len = strlen(f->lines[line + i]);
    memcpy(p, f->lines[line + i], len);
    p += len;
    if (i + 1 < span) *p++ = '\n';
  }
  *p = 0;
  return text;
}

// Swaps lines [line, line + span) of the file with the record's text: the
// record then holds the lines it replaced. False (nothing changed) when out
// of memory.
bool swap_lines(ConfigFile* f, ConfigChange* c) {
  int first = c->line - 1;
  // One line: the pointers are swapped, with no allocation, so this case cannot fail.
  if (c->span == 1) {
    char* older = f->lines[first];
    f->lines[first] = c->line_text;
    c->line_text = older;
    return true;
  }
  char* joined = join_lines(f, first, c->span);
  std::vector<char*> pieces;
  const char* p = c->line_text;
  for (int i = 0; joined && i < c->span; i++) {
    // The last piece takes the rest of the record's text.
    const char* nl = i + 1 < c->span ? strchr(p, '\n') : nullptr;
    size_t len = nl ? (size_t)(nl - p) : strlen(p);
    char* piece = static_cast<char*>(malloc(len + 1));
    if (!piece) break;
    memcpy(piece, p, len);
    piece[len] = 0;
    pieces.push_back(piece);
    p = nl ? nl + 1 : p + len;
  }
  // All or nothing: the file's lines are touched only when every piece and the joined copy exist.
  if (!joined || (int)pieces.size() != c->span) {
    for (char* piece : pieces) free(piece);
    free(joined);
    return false;
  }
  for (int i = 0; i < c->span; i++) {
    free(f->lines[first + i]);
    f->lines[first + i] = pieces[(size_t)i];
  }
  free(c->line_text);
  c->line_text = joined;
  return true;
}

}  // namespace

char* ConfigFile::value_of(char* text, const char* name) {
  size_t len = name ? strlen(name) : 0;
  if (len == 0) return nullptr;
  for (char* p = text; *p && *p != '\n'; p++) {
    // name must stand as a whole word: in "mytabsize=" the preceding 'y' rules out "tabsize". Only
    // the first line of text is searched.
    if (strncmp(p, name, len) != 0 || (p > text && is_name_char(p[-1]))) continue;
    char* q = p + len;
    if (is_name_char(*q)) continue;
    while (*q == ' ' || *q == '\t') q++;
    // Example: in "if (x) tabsize = 4" the result points at "4"; "tabsize == 4" is a comparison,
    // so it is skipped.
    if (*q == ':' || (*q == '=' && q[1] != '=')) {
      q++;
      while (*q == ' ' || *q == '\t' || *q == '\n') q++;
      return q;
    }
  }
  return nullptr;
}


// Example: "  tabsize = 8" gives "8"; a line with no '=' or ':' gives a pointer to its terminating
// NUL.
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
  // Directories and devices are refused as well as unreadable paths; name2conf deletes an object
  // marked missing.
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    fclose(f);
    missing = 1;
    return;
  }
  // One byte past room is kept free for the NUL stored after the file's bytes.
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
  // ferror tells a read error apart from the end of the file.
  if (ferror(f)) ok = false;
  fclose(f);
  // Lines are C strings: a file holding NUL bytes would be cut on writing
  // back, so it is not taken.
  if (ok && memchr(bytes, 0, size)) ok = false;
  // The copy of the file as it was before this process changed it.
  char bak[PATH_MAX + 8];
  // The backup is written each time the file is loaded, with the file's own permissions; a failure
  // to write it is ignored.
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
  // Every newline ends a line, and a last line without one counts too. Example: "a\nb" has 2
  // lines, "a\n" has 1, and an empty file has 0.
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
    // Each line is its own copy, so replace_line can free and replace lines one by one.
    lines[n] = copy_text(p);
    if (!lines[n]) break;
    n++;
    p = nl + 1;
  }
  free(bytes);
  // A copy that failed leaves n short; the lines already copied are freed by the destructor.
  if (n != count) missing = 1;
}

ConfigFile::~ConfigFile() {
  for (int i = 0; i < n; i++) free(lines[i]);
  free(lines);
}

int ConfigFile::name2conf(const char* file_path, bool create) {
  if (!file_path) return -1;
  // Paths are compared as strings, so two spellings of one file register it twice.
  for (int i = 0; i < n_cf_files; i++)
    if (strcmp(cf_files[i]->path, file_path) == 0) {
      cf_files[i]->config_view();
      return i;
    }
  if (!create || n_cf_files >= MAX_FILES) return -1;
  ConfigFile* f = new ConfigFile(file_path);
  if (f->missing) {
    delete f;
    return -1;
  }
  f->index = n_cf_files;
  // The path pointer is kept, not copied.
  cf_files[n_cf_files++] = f;
  cf_kov[f->index] = nullptr;
  f->config_view();
  return f->index;
}

KovWidget* ConfigFile::config_view() {
  if (!KovMode::show_config_file || index < 0 || !config_host.config_tab) return nullptr;
  KovWidget*& v = cf_kov[index];
  bool fresh = false;
  KovWidget* shown = config_host.config_tab(v, fresh);
  // A new window drops every view, so all are cleared before this one is stored; the other order
  // would wipe the new view.
  if (fresh)
    for (KovWidget*& other : cf_kov) other = nullptr;
  v = shown;
  if (v) {
    v->read_only = 1;
    v->config_view = 1;
  }
  return v;
}

void ConfigFile::display_config_file(int line) {
  if (!KovMode::show_config_file) return;
  KovWidget* v = config_view();
  if (!v) return;
  // Changed files are written first, so that load_file reads the edited text.
  update();
  v->read_only = 0;
  // The mode that opening the file would choose: its text is coloured as
  // the configuration language.
  if (FILE* f = fopen(path, "rb")) {
    v->set_mode(f, path, false);
    fclose(f);
  }
  if (v->KovBuffer::load_file(path)) {
    const char* slash = strrchr(path, '/');
    if (config_host.show_config_tab) config_host.show_config_tab(v, slash ? slash + 1 : path);
    v->number_typed = true;
    v->goto_line(line > 0 ? line : 1, nullptr);
    v->number_typed = false;
  }
  v->read_only = 1;
  // The buffer now matches the file, so it is marked unmodified.
  v->modify_buffer(false);
  if (config_host.config_window_clean) config_host.config_window_clean();
  v->redraw();
  host::focus_help_window();
}

void config_file_changed(ConfigFile* file, int line) {
  host::update_help();
  if (file) file->display_config_file(line);
}

bool ConfigFile::replace_line(int line, const char* text, KovMode* mode, int option, const char* previous) {
  if (line < 0 || line > n || !text) return false;
  // The name is the leading word of text. Example: "  tabsize = 8" gives "tabsize".
  const char* name_start = text + strspn(text, " \t");
  size_t name_len = 0;
  while (is_name_char(name_start[name_len])) name_len++;
  char* name = static_cast<char*>(malloc(name_len + 1));
  if (!name) return false;
  memcpy(name, name_start, name_len);
  name[name_len] = 0;
  // Fields in declaration order: the line text and value are filled in later, and span starts at
  // 1.
  ConfigChange* c = new ConfigChange{nullptr, this, mode, option, nullptr, nullptr, 0, nullptr, 1, name};
  if (line > 0) {
    int first = line - 1;
    char* old = lines[first];
    char* value = value_of(old, name);
    if (!value || name_len == 0) {
      free_change(c);
      return false;
    }
    // The value may start on a later line ("name =" ending its line) and
    // go on over lines ended by a backslash, with the comment lines that
    // follow such a line: all of it is the old value.
    int last = first;
    // An empty value means the line ended after the separator; the value is then on the next
    // non-blank line, and if none follows, last stays first.
    if (!*value) {
      int v = first + 1;
      while (v < n && is_blank_line(lines[v])) v++;
      if (v < n) last = v;
    }
    // Example: "a = 1 \\", "# note", "  2", "b = 3": the backslash takes in the comment and "  2",
    // so last is 2 and the span is 3.
    for (;;) {
      size_t l = strlen(lines[last]);
      if (l == 0 || lines[last][l - 1] != '\\' || last + 1 >= n) break;
      last++;
      while (lines[last][0] == '#' && last + 1 < n) last++;
    }
    size_t keep = (size_t)(value - old);
    // blank tells whether the kept prefix already ends in a space or a tab.
    bool blank = keep > 0 && (old[keep - 1] == ' ' || old[keep - 1] == '\t');
    const char* new_value = value_part(const_cast<char*>(name_start));
    size_t size = keep + 1 + strlen(new_value) + 1;
    char* now = static_cast<char*>(malloc(size));
    char* before = join_lines(this, first, last - first + 1);
    if (!now || !before) {
      free(now);
      free(before);
      free_change(c);
      return false;
    }
    // A space is added only for a value that started on a later line after a non-blank. Example:
    // "tabsize =" becomes "tabsize = 8".
    snprintf(now, size, "%.*s%s%s", (int)keep, old, *value || blank ? "" : " ", new_value);
    // The continuation lines become empty lines; the record holds them all.
    for (int i = first + 1; i <= last; i++) {
      char* empty = copy_text("");
      if (!empty) {
        free(now);
        free(before);
        free_change(c);
        return false;
      }
      free(lines[i]);
      lines[i] = empty;
    }
    free(old);
    lines[first] = now;
    c->line_text = before;
    // The first line of before is the old line, so value points at the old value inside the
    // record's own text.
    c->value = value_of(before, name);
    c->line = line;
    c->span = last - first + 1;
  } else {
    // Grows past the room of the load instead of dropping the edit.
    if (n == capacity) {
      // Grown by APPEND_ROOM each time the slots run out.
      int more = capacity + APPEND_ROOM;
      char** bigger = static_cast<char**>(realloc(lines, (size_t)more * sizeof(char*)));
      if (!bigger) {
        free_change(c);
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
      free_change(c);
      return false;
    }
    lines[n++] = now;
    // Undo swaps this empty line in place of the appended one, so the line numbers do not change.
    c->line_text = empty;
    c->line = n;
    c->previous = before;
  }
  up_to_date = 0;
  // A new edit drops the undone records, then goes on top at undoptr; history and undoptr both
  // point to it.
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
  // For an append the reported line is the new last line.
  if (on_change) on_change(cf_files[i], line ? line : cf_files[i]->n);
  return true;
}

bool ConfigFile::write_back() {
  size_t size = 0;
  // Each line is written with a newline, so the file ends with one even if it did not before.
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
  // The permissions of the existing file are kept; 0644 is used when stat fails.
  mode_t mode = stat(target, &st) == 0 ? st.st_mode : 0644;
  bool ok = write_replacing(target, bytes, size, mode);
  free(bytes);
  if (ok) up_to_date = 1;
  return ok;
}

void ConfigFile::update() {
  // When nothing is written, files stay marked changed, and a failed write is tried again on the
  // next update.
  if (KovSettings::no_orvnrc) return;
  for (int i = 0; i < n_cf_files; i++)
    if (!cf_files[i]->up_to_date && !cf_files[i]->write_back())
      fprintf(stderr, "error: cannot write %s\n", cf_files[i]->path);
}

bool ConfigFile::undo() {
  ConfigChange* c = undoptr;
  if (!c) {
    host::help_status_label("Nothing more to undo");
    return false;
  }
  ConfigFile* f = c->file;
  // Copied before the swap, because value points into line_text, which the swap moves into the
  // file or frees.
  std::string older = c->value ? c->value : "";
  if (!swap_lines(f, c)) return false;
  // An undone append leaves an empty line: the value before it comes back.
  reapply(c, f->lines[c->line - 1][0] ? (c->value ? older.c_str() : nullptr) : c->previous);
  // value now points into the text the record holds after the swap, ready for redo.
  c->value = value_of(c->line_text, c->name);
  f->up_to_date = 0;
  undoptr = c->next;
  if (on_change) on_change(f, c->line);
  return true;
}

bool ConfigFile::redo() {
  if (undoptr == history) {
    host::help_status_label("Nothing more to redo");
    return false;
  }
  // The record just newer than undoptr is the one to redo. Example: history C→B→A with undoptr A:
  // the walk stops at B.
  ConfigChange* c = history;
  while (c && c->next != undoptr) c = c->next;
  if (!c) return false;
  ConfigFile* f = c->file;
  std::string newer = c->value ? c->value : "";
  // An append record that was never undone has no value, so nothing is re-applied.
  bool has_value = c->value != nullptr;
  if (!swap_lines(f, c)) return false;
  undoptr = c;
  if (has_value) reapply(c, newer.c_str());
  f->up_to_date = 0;
  c->value = value_of(c->line_text, c->name);
  if (on_change) on_change(f, c->line);
  return true;
}

void ConfigFile::reset() {
  // Clearing undoptr first makes drop_redo_branch free the whole history.
  undoptr = nullptr;
  drop_redo_branch();
  for (int i = 0; i < n_cf_files; i++) {
    delete cf_files[i];
    cf_files[i] = nullptr;
  }
  n_cf_files = 0;
  for (KovWidget*& v : cf_kov) v = nullptr;
}

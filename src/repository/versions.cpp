// Commit and restore: a changed file gets a new latest record in its version
// file, and the previous latest text becomes a reverse script in place; a
// restore walks the scripts back from the latest text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "commands/file_commands.h"
#include "core/kov_buffer.h"
#include "core/save_target.h"
#include "repository/line_script.h"
#include "repository/project.h"

std::atomic<bool> files_not_overwritten{false};
std::function<bool(const std::string&)> Project::keep_working_file;
std::string restore_blocked;

// A record count above this is taken for a damaged table.
static constexpr uint32_t MAX_RECORDS = 1u << 24;

namespace {

struct TableRow {
  unsigned offset, version;
};

bool read_line(FILE* f, char* buf, int size) { return fgets(buf, size, f) != nullptr; }

bool read_long(FILE* f, long& v) {
  char buf[4096];
  return read_line(f, buf, sizeof buf) && sscanf(buf, "%ld", &v) == 1;
}

bool read_unsigned(FILE* f, unsigned& v) {
  char buf[4096];
  return read_line(f, buf, sizeof buf) && sscanf(buf, "%u", &v) == 1;
}

bool read_table(FILE* f, std::vector<TableRow>& rows) {
  unsigned n;
  if (!read_unsigned(f, n) || n == 0 || n > MAX_RECORDS) return false;
  rows.resize(n);
  char buf[4096];
  for (unsigned i = 0; i < n; i++)
    if (!read_line(f, buf, sizeof buf) || sscanf(buf, "%u %u", &rows[i].offset, &rows[i].version) != 2)
      return false;
  return true;
}

// n bytes from f; a size beyond the file's end is a damaged record, not a
// reason to allocate it.
bool read_bytes(FILE* f, long n, std::vector<unsigned char>& out) {
  struct stat st;
  long at = ftell(f);
  if (n < 0 || at < 0 || fstat(fileno(f), &st) != 0 || n > st.st_size - at) return false;
  out.resize(static_cast<size_t>(n));
  return n == 0 || fread(out.data(), 1, out.size(), f) == out.size();
}

void write_number(FILE* f, long v) { fprintf(f, "%-15ld\n", v); }

void write_record_tail(FILE* f, const std::vector<TableRow>& rows) {
  fprintf(f, "%-15zu\n", rows.size());
  for (const TableRow& r : rows) fprintf(f, "%-8u %-6u\n", r.offset, r.version);
}

// Appends the new latest record to an open version file. False (with the
// file possibly half written) on a format error.
bool record_version(FILE* f, const ProjectEntry& e, uint32_t new_version,
                    const std::vector<unsigned char>& text, const struct stat& st) {
  unsigned off;
  char buf[4096];
  if (!read_unsigned(f, off) || fseek(f, off, SEEK_SET) != 0 || !read_line(f, buf, sizeof buf))
    return false;
  long size_pos = ftell(f);  // the size line, or the next-offset line of a binary record
  long size;
  std::vector<TableRow> rows;
  std::vector<unsigned char> old;
  long next;
  if (e.type & BINARY_STORAGE) {
    long zero;
    if (!read_long(f, zero) || !read_long(f, size) || size < 0 || fseek(f, size, SEEK_CUR) != 0)
      return false;
    next = ftell(f);
    if (!read_table(f, rows)) return false;
  } else {
    if (!read_long(f, size) || !read_bytes(f, size, old) || !read_table(f, rows)) return false;
    // The old text's place takes the script that turns the new text back into it.
    std::string script = make_line_script(text.data(), text.size(), old.data(), old.size());
    if (fseek(f, size_pos + 16, SEEK_SET) != 0) return false;
    fwrite(script.data(), 1, script.size(), f);
    next = ftell(f);
  }
  if (fseek(f, size_pos, SEEK_SET) != 0) return false;
  write_number(f, next);
  if (fseek(f, 0, SEEK_SET) != 0) return false;
  write_number(f, next);
  if (fseek(f, next, SEEK_SET) != 0) return false;
  fprintf(f, "%u %lu %lu %lu\n", new_version, static_cast<unsigned long>(st.st_atime),
          static_cast<unsigned long>(st.st_mtime), static_cast<unsigned long>(st.st_ctime));
  if (e.type & BINARY_STORAGE) write_number(f, 0);
  write_number(f, static_cast<long>(text.size()));
  if (!text.empty()) fwrite(text.data(), 1, text.size(), f);
  rows.push_back({static_cast<unsigned>(next), new_version});
  write_record_tail(f, rows);
  return !ferror(f);
}

// Rewrites the version file at vpath, whose bytes are old, with text added
// as version v: through a copy that replaces it when complete, so that a
// failed write leaves every earlier version readable.
bool rewrite_with_record(const std::string& vpath, const std::vector<unsigned char>& old, const ProjectEntry& e,
                         uint32_t v, const std::vector<unsigned char>& text, const struct stat& st) {
  return replace_file(vpath, [&](FILE* f) {
    return (old.empty() || fwrite(old.data(), 1, old.size(), f) == old.size()) && fseek(f, 0, SEEK_SET) == 0 &&
           record_version(f, e, v, text, st);
  });
}

}  // namespace

int Project::record_changes(void (*note)(void*, const char*), void* ctx,
                            const std::function<bool(const ProjectEntry&)>& hold) {
  int modified = 0;
  char msg[160];
  for (uint32_t i = 0; i < count; i++) {
    ProjectEntry& e = entries[i];
    std::string path = std::string(dir) + "/" + e.name;
    std::vector<unsigned char> text;
    struct stat st;
    if (!read_project_file(path, text, st)) {
      snprintf(msg, sizeof msg, "File %s not found???", e.name);
      note(ctx, msg);
      continue;
    }
    uint64_t sum = project_checksum(text.data(), text.size());
    if (sum == e.checksum && text.size() == e.size) {
      // The working file holds the entry's text: based on it from now on.
      e.work_checksum = e.checksum;
      e.work_size = e.size;
      continue;
    }
    // Recorded over a newer version it never saw, the file would undo
    // another home's change without a word.
    if (!based_on_entry(e) && hold && hold(e)) continue;
    std::string vpath = std::string(vers_dir) + e.name;
    std::vector<unsigned char> old;
    struct stat vst;
    if (!read_project_file(vpath, old, vst) || access(vpath.c_str(), W_OK) != 0) {
      snprintf(msg, sizeof msg, "%s not found or not writable in the repository.", e.name);
      note(ctx, msg);
      continue;
    }
    if (!rewrite_with_record(vpath, old, e, version + 1, text, st)) {
      snprintf(msg, sizeof msg, "%s: format error.", e.name);
      note(ctx, msg);
      continue;
    }
    modified++;
    e.checksum = e.work_checksum = sum;
    e.size = e.work_size = static_cast<uint32_t>(text.size());
    e.version = version + 1;
  }
  save_work_state();
  return modified;
}

int Project::commit(void (*note)(void*, const char*), void* ctx,
                    const std::function<bool(const ProjectEntry&)>& hold) {
  std::lock_guard<std::recursive_mutex> held(lock);
  int modified = record_changes(note, ctx, hold);
  if (modified == 0) return 0;
  version++;
  if (!write_master_file(true)) {
    // The version files hold the new records, the master file still names
    // the previous version: the project goes back to what the disk says.
    reload();
    return -1;
  }
  return modified;
}

namespace {

// The text or bytes of an entry at version v, with the times of the latest
// record. 1: found; 0: the file did not exist at v; -1: unreadable.
int version_text(FILE* f, const ProjectEntry& e, uint32_t v, std::vector<unsigned char>& out,
                 long& atime, long& mtime, uint32_t* oldest = nullptr) {
  unsigned off;
  char buf[4096];
  long size;
  bool binary = e.type & BINARY_STORAGE;
  if (!read_unsigned(f, off) || fseek(f, off, SEEK_SET) != 0 || !read_line(f, buf, sizeof buf) ||
      sscanf(buf, "%*u %ld %ld", &atime, &mtime) != 2)
    return -1;
  if (binary && !read_long(f, size)) return -1;
  if (!read_long(f, size) || size < 0) return -1;
  if (binary) {
    if (fseek(f, size, SEEK_CUR) != 0) return -1;
  } else if (!read_bytes(f, size, out)) {
    return -1;
  }
  std::vector<TableRow> rows;
  if (!read_table(f, rows)) return -1;
  if (oldest) *oldest = rows[0].version;
  if (rows[0].version > v) return 0;
  size_t i = rows.size() - 1;
  if (binary) {
    while (rows[i].version > v) i--;
    long next;
    if (fseek(f, rows[i].offset, SEEK_SET) != 0 || !read_line(f, buf, sizeof buf) ||
        !read_long(f, next) || !read_long(f, size) || !read_bytes(f, size, out))
      return -1;
    return 1;
  }
  std::vector<unsigned char> older;
  for (; rows[i].version > v; i--) {
    long next;
    if (fseek(f, rows[i - 1].offset, SEEK_SET) != 0 || !read_line(f, buf, sizeof buf) ||
        !read_long(f, next) || !apply_line_script(out.data(), out.size(), f, older))
      return -1;
    out.swap(older);
  }
  return 1;
}

}  // namespace

// Writes a restored older version under a name that must be free: the file
// is created exclusively, so nothing of the user's is ever overwritten.
static bool write_new_file(const std::string& path, const std::vector<unsigned char>& text, mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = write_all(fd, text.data(), text.size());
  ok = close(fd) == 0 && ok;
  if (!ok) unlink(path.c_str());
  return ok;
}

static void kept(const ProjectEntry& e, const char* why) {
  fprintf(stderr, "%s %s, not overwritten\n", e.name, why);
  files_not_overwritten = true;
}

int Project::get_project_version(uint32_t v) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (v == 0 || v > version) return -1;
  if (v == version) state |= PROJECT_RESTORED;
  restore_blocked.clear();
  int written = 0;
  for (uint32_t i = 0; i < count; i++) {
    ProjectEntry& e = entries[i];
    std::string work = std::string(dir) + "/" + e.name;
    struct stat st;
    bool exists = stat(work.c_str(), &st) == 0;
    bool as_recorded = false;  // the working file holds the text last written or recorded
    if (exists) {
      std::vector<unsigned char> cur;
      if (read_project_file(work, cur, st)) {
        uint64_t sum = project_checksum(cur.data(), cur.size());
        if (e.version <= v && cur.size() == e.size && sum == e.checksum) {
          if (v == version) {
            e.work_checksum = e.checksum;
            e.work_size = e.size;
          }
          continue;
        }
        as_recorded = cur.size() == e.work_size && sum == e.work_checksum;
      }
    }
    FILE* f = fopen((std::string(vers_dir) + e.name).c_str(), "rb");
    if (!f) return -2;
    std::vector<unsigned char> text;
    long atime = 0, mtime = 0;
    int r = version_text(f, e, v, text, atime, mtime);
    fclose(f);
    // A damaged version file is as good as a missing one: nothing is
    // written from it.
    if (r < 0) return -2;
    if (r == 0) continue;
    std::string target;
    bool ok;
    if (v == version) {
      target = work;
      // Edits made since the repository last wrote the file are the
      // user's: they are never overwritten.
      if (exists && st.st_mtime > mtime) {
        kept(e, "newer than the repo version");
        continue;
      }
      if (exists && !as_recorded) {
        kept(e, "changed since the last commit");
        continue;
      }
      if (exists && keep_working_file && keep_working_file(work)) {
        kept(e, "being edited");
        // Not all at this version yet: the next update offers it again.
        state &= ~PROJECT_RESTORED;
        continue;
      }
      // Through a temporary file: a failed write leaves the old text, and
      // the file keeps its mode.
      ok = replace_file(
          target,
          [&](FILE* out) { return text.empty() || fwrite(text.data(), 1, text.size(), out) == text.size(); },
          true);
    } else {
      target = std::string(dir) + "/" + std::to_string(v) + "-" + e.name;
      struct stat tst;
      if (lstat(target.c_str(), &tst) == 0) {
        fprintf(stderr, "%s exists, not overwritten\n", last_component(target.c_str()));
        if (restore_blocked.empty()) restore_blocked = last_component(target.c_str());
        continue;
      }
      mode_t mask = umask(0);
      umask(mask);
      ok = write_new_file(target, text, exists ? (st.st_mode & 0777) : (0666 & ~mask));
    }
    if (!ok) {
      fprintf(stderr, "%s not written: %s\n", e.name, strerror(errno));
      continue;
    }
    struct utimbuf times;
    times.actime = static_cast<time_t>(atime);
    times.modtime = static_cast<time_t>(mtime);
    utime(target.c_str(), &times);
    if (v == version) {
      e.work_checksum = e.checksum;
      e.work_size = e.size;
    }
    written++;
    e.flags |= ENTRY_REWRITTEN;
  }
  if (v == version) save_work_state();
  return written;
}

void Project::note_taken_versions() {
  bool changed = false;
  for (uint32_t i = 0; i < count; i++) {
    ProjectEntry& e = entries[i];
    std::vector<unsigned char> cur;
    struct stat st;
    if (based_on_entry(e) || !read_project_file(std::string(dir) + "/" + e.name, cur, st)) continue;
    if (cur.size() != e.size || project_checksum(cur.data(), cur.size()) != e.checksum) continue;
    e.work_checksum = e.checksum;
    e.work_size = e.size;
    changed = true;
  }
  if (changed) save_work_state();
}

std::string Project::write_latest_beside(const ProjectEntry& e) {
  std::vector<unsigned char> text;
  long atime, mtime;
  if (!latest_version_text(std::string(vers_dir) + e.name, e, text, atime, mtime)) return std::string();
  std::string name = std::to_string(e.version) + "-" + e.name;
  std::string path = std::string(dir) + "/" + name;
  std::vector<unsigned char> there;
  struct stat st;
  // Written once: an earlier update may have put the same text there.
  if (read_project_file(path, there, st)) return there == text ? name : std::string();
  mode_t mask = umask(0);
  umask(mask);
  return write_new_file(path, text, 0666 & ~mask) ? name : std::string();
}

bool version_file_sound(const std::string& path, const ProjectEntry& e) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<unsigned char> text;
  long atime, mtime;
  uint32_t oldest = 0;
  // The latest text must be the one the entry announces, and every script
  // must apply on the way back to the oldest record.
  bool ok = version_text(f, e, UINT32_MAX, text, atime, mtime, &oldest) == 1 && text.size() == e.size &&
            project_checksum(text.data(), text.size()) == e.checksum;
  if (ok && !(e.type & BINARY_STORAGE)) {
    rewind(f);
    ok = version_text(f, e, oldest, text, atime, mtime) == 1;
  }
  fclose(f);
  return ok;
}

bool latest_version_text(const std::string& path, const ProjectEntry& e, std::vector<unsigned char>& out,
                         long& atime, long& mtime) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = version_text(f, e, UINT32_MAX, out, atime, mtime) == 1;
  fclose(f);
  return ok;
}

bool append_version_record(const std::string& path, const ProjectEntry* e, uint32_t v,
                           const std::vector<unsigned char>& text, long atime, long mtime) {
  struct stat st;
  memset(&st, 0, sizeof st);
  st.st_atime = static_cast<time_t>(atime);
  st.st_mtime = st.st_ctime = static_cast<time_t>(mtime);
  if (e) {
    std::vector<unsigned char> old;
    struct stat vst;
    if (!read_project_file(path, old, vst)) return false;
    return rewrite_with_record(path, old, *e, v, text, st);
  }
  bool binary = KovBuffer::file_type(text.data(), static_cast<int64_t>(text.size())) & BINARY_STORAGE;
  return replace_file(path, [&](FILE* f) { return write_first_record(f, v, st, binary, text); });
}

bool write_first_record(FILE* f, uint32_t v, const struct stat& st, bool binary,
                        const std::vector<unsigned char>& text) {
  fprintf(f, "%-15u\n", 16u);
  fprintf(f, "%u %lu %lu %lu\n", v, static_cast<unsigned long>(st.st_atime), static_cast<unsigned long>(st.st_mtime),
          static_cast<unsigned long>(st.st_ctime));
  if (binary) fprintf(f, "%-15u\n", 0u);
  fprintf(f, "%-15zu\n", text.size());
  if (!text.empty()) fwrite(text.data(), 1, text.size(), f);
  fprintf(f, "%-15u\n", 1u);
  fprintf(f, "%-8u %-6u\n", 16u, v);
  return !ferror(f);
}

int get_project_version(const char* path, long v) {
  Project* p = Project::get(path);
  if (!p) {
    fputs("No project to update.\n", stderr);
    return 1;
  }
  uint32_t want = v < 1 ? p->version : static_cast<uint32_t>(v > 0xFFFFFFFFL ? 0xFFFFFFFFL : v);
  int r = p->get_project_version(want);
  if (r == -1) fprintf(stderr, "Version number must be: 0 < v <= %u.\n", p->version);
  else if (r == -2) fputs("A file does not exist in repository...\n", stderr);
  else if (r == 0) fprintf(stderr, "Current version: %u.\n", want);
  else if (r == 1) fputs("One file recovered.\n", stderr);
  else fprintf(stderr, "%u files recovered.\n", static_cast<unsigned>(r));
  return r < 0 ? 1 : 0;
}

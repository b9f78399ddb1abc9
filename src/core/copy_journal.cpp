// The notes of in-place copies, one small file each among the undo logs:
// private, on disk, and only this user's. A note holds two quoted names on
// one line, the file and its copy.
#include "core/copy_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/kov_buffer.h"
#include "core/name_quote.h"
#include "core/save_target.h"

static const char NOTE_PREFIX[] = "copy-";

bool note_copy_start(const CopyNote& c, std::string& note, int& fd) {
  std::string dir = KovBuffer::undo_dir();
  fd = -1;
  if (!make_private_dir(dir)) return false;
  // Locked before its first byte; a start that found it empty and unlocked
  // before the lock may have removed the name: then another one.
  bool held = false;
  for (int tries = 0; !held && tries < 8; tries++) {
    if (fd >= 0) close(fd);
    note = dir + "/" + NOTE_PREFIX + "XXXXXX";
    fd = mkostemp(&note[0], O_CLOEXEC);
    if (fd < 0) return false;
    struct stat mine, named;
    held = flock(fd, LOCK_EX) == 0 && fstat(fd, &mine) == 0 && stat(note.c_str(), &named) == 0 &&
           mine.st_ino == named.st_ino && mine.st_dev == named.st_dev;
  }
  std::string line = quoted_name(c.target) + " " + quoted_name(c.copy) + "\n";
  bool ok = held && write_all(fd, reinterpret_cast<const unsigned char*>(line.data()), line.size()) &&
            fsync(fd) == 0;
  int dfd = ok ? open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (dfd >= 0) {
    ok = fsync(dfd) == 0;  // the note's name reaches the disk before the copy starts
    close(dfd);
  }
  if (!ok) {
    int err = held ? errno : EEXIST;
    if (held) unlink(note.c_str());
    close(fd);
    fd = -1;
    errno = err;
  }
  return ok;
}

void note_copy_done(const std::string& note, int fd) {
  unlink(note.c_str());
  if (fd >= 0) close(fd);
}

// Every note in the folder: its path, its record, and whether a live
// process holds it.
struct NoteFile {
  std::string path;
  CopyNote c;
  bool live = false;
};

static std::vector<NoteFile> read_notes(bool locking) {
  std::vector<NoteFile> out;
  std::string dir = KovBuffer::undo_dir();
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (struct dirent* e = readdir(d)) {
    if (strncmp(e->d_name, NOTE_PREFIX, sizeof NOTE_PREFIX - 1) != 0) continue;
    NoteFile n;
    n.path = dir + "/" + e->d_name;
    int fd = open(n.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[8192];
    ssize_t k = read(fd, buf, sizeof buf);
    std::string line(buf, k > 0 ? size_t(k) : 0);
    size_t at = 0;
    bool read_ok = !line.empty() && line[0] == '"' && unquote_name(line, at, n.c.target) &&
                   at + 1 < line.size() && line[at] == ' ' && line[++at] == '"' &&
                   unquote_name(line, at, n.c.copy);
    // Held by a live process: its copy is going on. A note being written
    // is locked from before its first byte.
    n.live = locking && flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    if (read_ok || !n.live) {
      if (!read_ok) n.c = CopyNote();
      out.push_back(n);
    }
  }
  closedir(d);
  return out;
}

std::set<std::string> noted_copies() {
  std::set<std::string> out;
  for (const NoteFile& n : read_notes(false))
    if (!n.c.copy.empty()) out.insert(n.c.copy);
  return out;
}

static bool same_bytes(const std::string& a, const std::string& b) {
  int fa = open(a.c_str(), O_RDONLY | O_CLOEXEC), fb = open(b.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat sa, sb;
  bool same = fa >= 0 && fb >= 0 && fstat(fa, &sa) == 0 && fstat(fb, &sb) == 0 && sa.st_size == sb.st_size;
  std::vector<char> bytes_a(1 << 16), bytes_b(1 << 16);
  char *pa = bytes_a.data(), *pb = bytes_b.data();
  size_t piece = bytes_a.size();
  while (same) {
    ssize_t ka = read(fa, pa, piece);
    ssize_t kb = ka > 0 ? read(fb, pb, size_t(ka)) : 0;
    if (ka < 0 || kb != ka) same = ka == 0 && kb == 0;
    if (ka <= 0 || !same) break;
    same = memcmp(pa, pb, size_t(ka)) == 0;
  }
  if (fa >= 0) close(fa);
  if (fb >= 0) close(fb);
  return same;
}

std::vector<CopyNote> cut_short_copies() {
  std::vector<CopyNote> out;
  for (const NoteFile& n : read_notes(true)) {
    if (n.live) continue;
    struct stat st;
    if (n.c.copy.empty() || lstat(n.c.copy.c_str(), &st) != 0) {
      unlink(n.path.c_str());  // nothing left to tell
      continue;
    }
    if (same_bytes(n.c.target, n.c.copy)) {
      unlink(n.c.copy.c_str());
      unlink(n.path.c_str());
      continue;
    }
    out.push_back(n.c);
  }
  return out;
}

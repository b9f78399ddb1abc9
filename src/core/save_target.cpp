// Whole-or-nothing file writing shared by saves and exports.
#include "core/save_target.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "core/copy_journal.h"
#include "core/kov_buffer.h"

bool write_all(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t k = write(fd, p, n > (size_t(1) << 20) ? (size_t(1) << 20) : n);  // large writes are slower here
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (k == 0) {
      errno = EIO;
      return false;
    }
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

static mode_t current_umask() {
  mode_t m = umask(022);
  umask(m);
  return m;
}

bool SaveTarget::read_old_bytes(int rfd, off_t size) {
  old_bytes.resize(static_cast<size_t>(size));
  size_t got = 0;
  while (got < old_bytes.size()) {
    ssize_t k = read(rfd, &old_bytes[got], old_bytes.size() - got);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;  // changed under us: don't risk it
    got += static_cast<size_t>(k);
  }
  return true;
}

// Puts a file rewritten in place back as it was; errno is kept. False when
// it could not be.
bool SaveTarget::put_back_old_bytes() {
  int err = errno;
  int wfd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  bool ok = wfd >= 0 &&
            write_all(wfd, reinterpret_cast<const unsigned char*>(old_bytes.data()), old_bytes.size()) &&
            ftruncate(wfd, static_cast<off_t>(old_bytes.size())) == 0 && fsync(wfd) == 0;
  if (wfd >= 0 && close(wfd) != 0) ok = false;
  errno = err;
  return ok;
}

// The name a save through path writes: the file at the end of its chain of
// symbolic links, also when that file is missing (the save creates it and
// the links stay). Too long a chain: path itself, which the save then fails on.
static std::string end_of_links(const char* path) {
  std::string at = path;
  for (int hops = 0; hops < 40; hops++) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::string to(PATH_MAX, '\0');
    ssize_t n = readlink(at.c_str(), &to[0], to.size());
    if (n <= 0 || size_t(n) >= to.size()) return path;
    to.resize(size_t(n));
    size_t slash = at.rfind('/');
    at = to[0] == '/' || slash == std::string::npos ? to : at.substr(0, slash + 1) + to;
  }
  return path;
}

// Makes name (ending in XXXXXX) a fresh temporary file of this user, locked
// while this save writes it.
bool SaveTarget::make_temp(const std::string& name) {
  for (int tries = 0; tries < 8; tries++) {
    tmp = name;
    fd = mkostemp(&tmp[0], O_CLOEXEC);
    if (fd < 0) return false;
    // A cleaner that found it before the lock may have removed the name: the
    // lock waits for it, then the name must still be this file.
    struct stat mine, named;
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &mine) == 0 && stat(tmp.c_str(), &named) == 0 &&
        mine.st_ino == named.st_ino && mine.st_dev == named.st_dev)
      return true;
    close(fd);
    fd = -1;
  }
  errno = EEXIST;
  return false;
}

bool SaveTarget::open_for(const char* path, bool follow_links) {
  target = path;
  struct stat st;
  bool exists;
  if (follow_links) {
    // Save through symbolic links to the file they name, not over a link.
    target = end_of_links(path);
    exists = stat(target.c_str(), &st) == 0;
    // Renaming would replace a file the user may not write: refuse as
    // opening it for writing would.
    if (exists && access(target.c_str(), W_OK) != 0) return false;
    if (exists && !S_ISREG(st.st_mode)) {
      // A device is written where it is. A pipe would hold the editor until
      // something reads it, a socket can't be opened: both are refused, also
      // when one takes the device's place between the look and the open.
      not_regular = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
      if (not_regular) return false;
      in_place = true;
      fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd < 0 && errno == ENXIO) not_regular = true;  // a pipe without a reader
      if (fd >= 0 && (fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
        close(fd);
        fd = -1;
        not_regular = true;
      }
      return fd >= 0;
    }
  } else {
    // Whatever lies at the name (a link, a pipe) is replaced by the rename,
    // never opened; in a sticky folder the rename fails on another user's
    // entry, which is the refusal wanted.
    exists = lstat(path, &st) == 0 && S_ISREG(st.st_mode);
  }
  size_t slash = target.rfind('/');
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  bool short_base = base.size() <= 200;
  std::string temp = dir + "/." + base + ".orvn-XXXXXX";
  if (temp.size() >= PATH_MAX || !short_base) temp = dir + "/.orvn-save-XXXXXX";
  // Every name of a file with several must show the new text: it keeps its inode.
  copy_in = follow_links && exists && st.st_nlink > 1;
  if (!make_temp(temp)) {
    // A file the user may write in a folder that takes no new entry (not
    // allowed, not permitted, read-only): rewriting it where it stands is
    // the only way left to save it.
    if (!follow_links || !exists) return false;
    // Staged among the undo logs: private, on disk, and cleared at quit.
    std::string priv = KovBuffer::undo_dir();
    copy_in = !no_staging && make_private_dir(priv) &&
              make_temp(priv + "/" + (short_base ? base : std::string("save")) + ".orvn-XXXXXX");
    staged = copy_in;
    if (copy_in) dir = priv;  // where its leftovers are looked for
  }
  if (copy_in || fd < 0) {
    // Nothing is cut first: the new bytes go over the old ones, the file is
    // cut to their length, and a failure puts the old bytes back.
    int err = errno;
    int rfd = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    bool read_ok = rfd >= 0 && read_old_bytes(rfd, st.st_size);
    if (rfd >= 0) close(rfd);
    if (!read_ok) {
      if (copy_in) {
        close(fd);
        fd = -1;
        unlink(tmp.c_str());
      }
      errno = err;
      return false;
    }
    keeps_old = true;
    if (copy_in) return true;  // the temporary file stays 0600: it is no copy for others
    fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    in_place = true;
    return true;
  }
  if (create_mode >= 0) {
    fchmod(fd, static_cast<mode_t>(create_mode) & 07777);
  } else if (exists) {
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Only the owner's group can be kept by others; the mode still is.
    }
    fchmod(fd, st.st_mode & 07777);
  } else {
    fchmod(fd, 0666 & ~current_umask());
  }
  return true;
}

// Whether entry is a temporary file of a save of one of the files bases, or
// of the copies kept of them ("._#NAME", "._#NAME#N"; of any copy when bases
// holds the empty name): ".NAME.orvn-" and six letters or digits; without
// the first dot in the private folder (staged).
static bool leftover_of(const char* entry, const std::set<std::string>& bases, bool staged) {
  size_t n = strlen(entry);
  if (n < 12 || strncmp(entry + n - 12, ".orvn-", 6) != 0) return false;
  for (size_t i = n - 6; i < n; i++)
    if (!isalnum(static_cast<unsigned char>(entry[i]))) return false;
  std::string of(entry, n - 12);
  if (!staged) {
    if (of.empty() || of[0] != '.') return false;
    of.erase(0, 1);
  }
  if (of.empty()) return false;
  if (bases.count(of)) return true;
  if (of.compare(0, 3, "._#") != 0) return false;
  std::string name = of.substr(3);
  if (bases.count("") || bases.count(name)) return true;
  size_t hash = name.rfind('#');
  if (hash == std::string::npos || hash + 1 == name.size()) return false;
  for (size_t i = hash + 1; i < name.size(); i++)
    if (!isdigit(static_cast<unsigned char>(name[i]))) return false;
  return bases.count(name.substr(0, hash)) > 0;
}

// The temporary files of this user in dir, of saves of bases or of their
// kept copies, that no save holds locked: what saves cut short (a crash, a kill)
// left of themselves.
static void remove_leftovers(const std::string& dir, const std::set<std::string>& bases, bool staged) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  uid_t me = geteuid();
  std::set<std::string> noted;
  bool looked = false;
  while (struct dirent* e = readdir(d)) {
    if (!leftover_of(e->d_name, bases, staged)) continue;
    // The whole new text of a file that a kill left half written.
    if (!looked) noted = noted_copies();
    looked = true;
    if (noted.count((dir == "/" ? dir : dir + "/") + e->d_name)) continue;
    int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == me && flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlinkat(dirfd(d), e->d_name, 0);
    close(fd);
  }
  closedir(d);
}

void remove_save_leftovers(const std::string& dir, const std::set<std::string>& bases) {
  remove_leftovers(dir, bases, false);
}

bool make_private_dir(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  return (st.st_mode & 0777) == 0700 || chmod(path.c_str(), 0700) == 0;
}

const std::string& private_tmp_dir() {
  static std::string dir;
  if (!dir.empty() && make_private_dir(dir)) return dir;
  std::string mine = "/tmp/orvn-" + std::to_string(geteuid());
  if (make_private_dir(mine)) {
    dir = mine;
  } else {
    std::string t = mine + "-XXXXXX";
    dir = mkdtemp(&t[0]) ? t : "";
  }
  return dir;
}

bool write_private_file(const std::string& path, const void* bytes, size_t n) {
  SaveTarget f;
  f.create_mode = 0600;
  f.durable = false;
  return f.open_for(path.c_str(), false) &&
         write_all(f.fd, static_cast<const unsigned char*>(bytes), n) && f.commit();
}

// Copies the synced temporary file over the target, from its first byte,
// and cuts the target to its length; errno tells why on failure.
bool SaveTarget::copy_into_target() {
  int wfd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (wfd < 0) return false;
  bool ok = lseek(fd, 0, SEEK_SET) == 0;
  off_t done = 0;
  static thread_local unsigned char piece[1 << 16];
  while (ok) {
    ssize_t k = read(fd, piece, sizeof piece);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) ok = false;
    if (k <= 0) break;
    ok = write_all(wfd, piece, size_t(k));
    done += k;
  }
  ok = ok && ftruncate(wfd, done) == 0 && (!durable || fsync(wfd) == 0);
  have_written = ok && fstat(wfd, &written) == 0;
  int err = errno;
  if (close(wfd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  errno = err;
  return ok;
}

// Gives the written temporary file the target's name: over whatever is
// there, or, with no_replace, only while the name is free.
bool SaveTarget::place_temp() {
  if (!no_replace) return rename(tmp.c_str(), target.c_str()) == 0;
  if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without that rename: a second name, then the first goes.
  if (link(tmp.c_str(), target.c_str()) != 0) return false;
  unlink(tmp.c_str());
  return true;
}

bool SaveTarget::commit() {
  struct stat st;
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  bool ok = true;
  if (keeps_old && in_place) {
    off_t written = lseek(fd, 0, SEEK_CUR);
    ok = written >= 0 && ftruncate(fd, written) == 0;
  }
  // The new text is on disk whole before the file is touched.
  ok = ok && (!durable || !regular || fsync(fd) == 0);
  // A kill inside the copy leaves the file half written: a note tells the
  // next start where its whole new text is, until the copy is over.
  std::string note;
  int note_fd = -1;
  bool noted = ok && copy_in && note_copy_start({target, tmp}, note, note_fd);
  if (copy_in && !noted) ok = false;
  bool touched = in_place || noted;
  touched_target = touched;
  if (noted) ok = copy_into_target();
  // The temporary file keeps its inode and times through the rename.
  if (!copy_in) have_written = ok && fstat(fd, &written) == 0;
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  fd = -1;
  if (ok && !in_place && !copy_in) {
    if (before_naming && have_written) before_naming(written);
    if (!place_temp()) {
      ok = false;
      err = errno;
    }
  }
  // A file that could not be put back keeps its note and the new text.
  bool whole = ok || !keeps_old || !touched || put_back_old_bytes();
  if (!in_place && (!ok || copy_in) && whole) unlink(tmp.c_str());
  if (noted) note_copy_done(whole ? note : std::string(), note_fd);
  if (!ok) {
    have_written = false;
    errno = err;
    return false;
  }
  if (!in_place && !copy_in && durable) {
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      fsync(dfd);  // the rename itself reaches the disk
      close(dfd);
    }
  }
  if (!in_place) {
    // A user's save looks every time; the small files rewritten after many
    // commands look once per run, not a pass over their folder each time.
    static std::set<std::string> looked;
    size_t slash = target.rfind('/');
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (durable || looked.insert(target).second) remove_leftovers(dir, {base}, staged);
  }
  return true;
}

SaveTarget::~SaveTarget() {
  if (fd < 0) return;
  int err = errno;
  close(fd);
  if (!in_place) unlink(tmp.c_str());
  if (keeps_old && in_place) put_back_old_bytes();  // the new bytes were not written whole
  errno = err;
}

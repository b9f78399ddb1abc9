// Whole-or-nothing file writing shared by saves and exports.
#include "core/save_target.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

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

// Puts a file rewritten in place back as it was; errno is kept.
void SaveTarget::put_back_old_bytes() {
  int err = errno;
  int wfd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (wfd >= 0) {
    if (write_all(wfd, reinterpret_cast<const unsigned char*>(old_bytes.data()), old_bytes.size()) &&
        ftruncate(wfd, static_cast<off_t>(old_bytes.size())) == 0)
      fsync(wfd);
    close(wfd);
  }
  errno = err;
}

bool SaveTarget::open_for(const char* path, bool follow_links) {
  target = path;
  struct stat st;
  bool exists;
  if (follow_links) {
    // Save through a symbolic link to the file it names, not over the link.
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
      if (char* real = realpath(path, nullptr)) {
        target = real;
        free(real);
      }
    }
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
  tmp = dir + "/." + base + ".orvn-XXXXXX";
  if (tmp.size() >= PATH_MAX || base.size() > 200) tmp = dir + "/.orvn-save-XXXXXX";
  fd = mkostemp(&tmp[0], O_CLOEXEC);
  if (fd < 0) {
    // A file the user may write in a folder the user may not: rewriting
    // it where it is is the only way left to save it.
    // Nothing is cut first: the new bytes go over the old ones, the file is
    // cut to their length at commit, and a failure puts the old bytes back.
    if (errno != EACCES || !follow_links || !exists) return false;
    int rfd = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (rfd < 0) return false;
    bool read_ok = read_old_bytes(rfd, st.st_size);
    close(rfd);
    if (!read_ok) return false;
    fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    in_place = keeps_old = true;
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

// ".NAME.orvn-XXXXXX" files of this user beside the target: what a save
// that was cut short (a crash, a kill) left of itself.
static void remove_leftovers(const std::string& dir, const std::string& tmp) {
  size_t slash = tmp.rfind('/');
  std::string name = tmp.substr(slash + 1);
  std::string stem = name.substr(0, name.size() - 6);  // ".NAME.orvn-"
  if (stem.size() < 6 || stem.compare(stem.size() - 6, 6, ".orvn-") != 0) return;
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  uid_t me = geteuid();
  while (struct dirent* e = readdir(d)) {
    if (strlen(e->d_name) != stem.size() + 6 || strncmp(e->d_name, stem.c_str(), stem.size()) != 0)
      continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == me)
      unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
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

bool SaveTarget::commit() {
  struct stat st;
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  bool ok = true;
  if (keeps_old) {
    off_t written = lseek(fd, 0, SEEK_CUR);
    ok = written >= 0 && ftruncate(fd, written) == 0;
  }
  ok = ok && (!durable || !regular || fsync(fd) == 0);
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  fd = -1;
  if (ok && !in_place && rename(tmp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    if (!in_place) unlink(tmp.c_str());
    errno = err;
    if (keeps_old) put_back_old_bytes();
    return false;
  }
  if (!in_place && durable) {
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
    if (durable || looked.insert(target).second) remove_leftovers(dir, tmp);
  }
  return true;
}

SaveTarget::~SaveTarget() {
  if (fd < 0) return;
  int err = errno;
  close(fd);
  if (!in_place) unlink(tmp.c_str());
  if (keeps_old) put_back_old_bytes();  // the new bytes were not written whole
  errno = err;
}

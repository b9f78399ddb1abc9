// Saving: the text goes out as the file had it (soft breaks as blanks,
// filler lines of a diff pane dropped, CR LF and UTF-8 restored), then
// through gzip and a cipher as the file's flags say. The bytes are written
// to a temporary file in the same folder, checked, synced and renamed over
// the file, so that a failed save leaves the old file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/file_formats.h"
#include "core/kov_buffer.h"

namespace {

// An output buffer sized for the worst case; only the pages written are
// ever touched, so a generous size costs nothing.
struct OutBuf {
  unsigned char* p = nullptr;
  size_t size = 0;
  ~OutBuf() { free(p); }
};

bool write_all(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t k = write(fd, p, n > (size_t(1) << 30) ? (size_t(1) << 30) : n);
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

mode_t current_umask() {
  mode_t m = umask(022);
  umask(m);
  return m;
}

// Writes hdr and body to target; errno tells why on failure.
bool save_bytes(const char* path, const unsigned char* hdr, size_t hn, const unsigned char* body,
                size_t bn) {
  // Save through a symbolic link to the file it names, not over the link.
  std::string target = path;
  struct stat st;
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(path, nullptr)) {
      target = real;
      free(real);
    }
  }
  bool exists = stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe cannot be replaced: write into it.
    int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = write_all(fd, hdr, hn) && write_all(fd, body, bn);
    int err = errno;
    if (close(fd) != 0 && ok) return false;
    errno = err;
    return ok;
  }
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string tmp = dir + "/." + base + ".orvn-XXXXXX";
  if (tmp.size() >= PATH_MAX || base.size() > 200) tmp = dir + "/.orvn-save-XXXXXX";
  int fd = mkostemp(&tmp[0], O_CLOEXEC);
  if (fd < 0) return false;
  if (exists) {
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Only the owner's group may be kept by others; the mode still is.
    }
    fchmod(fd, st.st_mode & 07777);
  } else {
    fchmod(fd, 0666 & ~current_umask());
  }
  bool ok = write_all(fd, hdr, hn) && write_all(fd, body, bn) && fsync(fd) == 0;
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && rename(tmp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
    errno = err;
    return false;
  }
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);  // the rename itself reaches the disk
    close(dfd);
  }
  return true;
}

}  // namespace

bool KovBuffer::write_file(const char* path) {
  const char* name = strrchr(path, '/') ? strrchr(path, '/') + 1 : path;
  bool gzip = file_flags & FILE_GZIP, cipher = file_flags & FILE_CIPHER;
  // The key comes first: without one nothing is written and the file stays.
  if (cipher && !get_key(false)) {
    message("Not saved: no key to encipher %s", name);
    return false;
  }
  bool crlf = convert_crlf && dos_line_ends;
  bool utf8 = convert_utf8 && utf8_charset;
  int64_t len = length();
  OutBuf out;
  out.p = static_cast<unsigned char*>(malloc(size_t(len) * (utf8 ? 4 : crlf ? 2 : 1) + 16));
  if (!out.p) {
    message("Not saved: not enough memory for %s", name);
    return false;
  }
  unsigned char* o = out.p;
  unsigned char* line_out = o;  // where the current line begins in the output
  const unsigned char* p = text_start;
  while (p < text_end) {
    const unsigned char* nl = static_cast<const unsigned char*>(memchr(p, '\n', text_end - p));
    if (!nl) nl = text_end;
    if (utf8) o += iso2utf8(p, o, nl - p);
    else o = static_cast<unsigned char*>(memcpy(o, p, nl - p)) + (nl - p);
    if (nl == text_end) break;
    unsigned char style = style_start[nl - text_start];
    if (style == FILLER_LINE) {
      o = line_out;
    } else if (style == SOFT_BREAK) {
      *o++ = ' ';
    } else {
      if (crlf) *o++ = '\r';
      *o++ = '\n';
    }
    line_out = o;
    p = nl + 1;
  }
  out.size = o - out.p;

  const unsigned char* body = out.p;
  size_t body_size = out.size;
  ByteArray packed, enciphered;
  if (gzip) {
    if (!mem_gzip(body, body_size, packed)) {
      message("Not saved: cannot compress %s", name);
      return false;
    }
    free(out.p);
    out.p = nullptr;
    body = packed.data();
    body_size = packed.size();
  }
  const unsigned char* hdr = nullptr;
  size_t hn = 0;
  if (cipher) {
    hn = 4;
    if (aes_crypt) {
      hdr = AES_MAGIC;
      if (!encrypt_buffer(body, body_size, enciphered)) {
        message("Not saved: no random bytes for the cipher of %s", name);
        return false;
      }
      body = enciphered.data();
      body_size = enciphered.size();
    } else {
      hdr = ROTOR_MAGIC;
      crypt_setup();
      rotor_transform(const_cast<unsigned char*>(body), static_cast<int64_t>(body_size));
    }
  }
  // A size limit must fail the write, not end the program.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  bool ok = save_bytes(path, hdr, hn, body, body_size);
  int err = errno;
  sigaction(SIGXFSZ, &old, nullptr);
  if (!ok) {
    message("Cannot save %s: %s", name, strerror(err));
    return false;
  }
  return true;
}

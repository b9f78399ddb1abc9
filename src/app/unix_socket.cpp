// The single-instance socket: a Unix-domain stream socket in the home folder.
#include "app/unix_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool socket_path(const char* home, unsigned port, char* buf, size_t size) {
  if (size) buf[0] = 0;
  if (!home) return false;
  int n = snprintf(buf, size, "%s/.orvn-%u", home, port);
  if (n < 0 || static_cast<size_t>(n) >= size || static_cast<size_t>(n) > MAX_SOCKET_PATH) {
    if (size) buf[0] = 0;
    return false;
  }
  return true;
}

static bool fill_address(sockaddr_un& a, const char* path) {
  memset(&a, 0, sizeof a);
  a.sun_family = AF_UNIX;
  size_t n = strlen(path);
  if (n >= sizeof a.sun_path) return false;
  memcpy(a.sun_path, path, n + 1);
  return true;
}

// A socket file that refuses connections has no server behind it.
static bool stale_socket(const sockaddr_un& a) {
  struct stat st;
  if (lstat(a.sun_path, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  // Not blocking: a stopped server with a full queue must not hold us here.
  int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (probe < 0) return false;
  int r = ::connect(probe, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  bool refused = r != 0 && errno == ECONNREFUSED;
  close(probe);
  return refused;
}

tcp_socket::~tcp_socket() {
  if (fd != -1) close(fd);
  if (path[0]) unlink(path);
}

tcp_server_socket::tcp_server_socket(unsigned port, int backlog, int domain) : tcp_socket(domain) {
  char p[sizeof path];
  const char* home = getenv("HOME");
  sockaddr_un a;
  if (!socket_path(home, port, p, sizeof p) || !fill_address(a, p)) {
    fprintf(stderr, "Socket path too long: '%s/.orvn-%u'\n", home ? home : "", port);
    failed = true;
    return;
  }
  // Not blocking: accept() in the event loop never waits.
  fd = socket(domain, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    fd = -1;
    failed = true;
    return;
  }
  // Only its owner may connect, whatever the umask: the file is made 0600.
  mode_t old_mask = umask(0177);
  int r = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (r != 0 && errno == EADDRINUSE && stale_socket(a)) {
    // Left by a server that did not end normally: nobody answers on it.
    unlink(p);
    r = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  umask(old_mask);
  if (r == 0 && chmod(p, 0600) != 0) {
    unlink(p);
    r = -1;
  }
  if (r != 0) {
    // A live server's socket file: never removed.
    close(fd);
    fd = -1;
    failed = true;
    return;
  }
  memcpy(path, p, sizeof path);
  if (listen(fd, backlog) != 0) {
    close(fd);
    fd = -1;
    unlink(path);
    path[0] = 0;
    failed = true;
  }
}

int tcp_server_socket::accept() {
  if (fd < 0) return -1;
  int c;
  do c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  while (c < 0 && errno == EINTR);
  return c;
}

bool tcp_client_socket::connect(const char* /*host*/, unsigned port) {
  char p[sizeof path];
  sockaddr_un a;
  if (!socket_path(getenv("HOME"), port, p, sizeof p) || !fill_address(a, p)) {
    failed = true;
    return false;
  }
  fd = socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    fd = -1;
    failed = true;
    return false;
  }
  int r;
  do r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  while (r < 0 && errno == EINTR);
  if (r != 0) {
    close(fd);
    fd = -1;
    failed = true;
    return false;
  }
  return true;
}

static double now_seconds() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static void set_limit(int fd, int option, double seconds) {
  struct timeval tv;
  tv.tv_sec = static_cast<time_t>(seconds);
  tv.tv_usec = static_cast<suseconds_t>((seconds - tv.tv_sec) * 1e6);
  setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

void set_read_limit(int fd, double seconds) { set_limit(fd, SO_RCVTIMEO, seconds); }

bool tcp_client_socket::connect_within(unsigned port, double seconds) {
  char p[sizeof path];
  sockaddr_un a;
  timed_out = false;
  if (!socket_path(getenv("HOME"), port, p, sizeof p) || !fill_address(a, p)) {
    failed = true;
    return false;
  }
  fd = socket(domain, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    fd = -1;
    failed = true;
    return false;
  }
  // A full queue says EAGAIN at once on a local socket: tried again until
  // the deadline, as a blocking connect would wait for ever.
  double end = now_seconds() + seconds;
  int r;
  for (;;) {
    r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (r == 0 || (errno != EAGAIN && errno != EINTR)) break;
    if (now_seconds() >= end) {
      timed_out = true;
      break;
    }
    usleep(20000);
  }
  if (r != 0) {
    close(fd);
    fd = -1;
    failed = true;
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  set_limit(fd, SO_SNDTIMEO, seconds);
  set_limit(fd, SO_RCVTIMEO, seconds);
  return true;
}

int peer_pid(int fd) {
  struct ucred cred;
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return -1;
  return cred.pid > 0 ? cred.pid : -1;
}

bool wait_read_by_peer(int fd, double seconds) {
  double end = now_seconds() + seconds;
  for (;;) {
    // On a local stream socket the bytes written stay charged to the
    // writer until the reader has taken them.
    int unread = 0;
    if (ioctl(fd, SIOCOUTQ, &unread) != 0) return false;
    if (unread == 0) return true;
    if (now_seconds() >= end) return false;
    usleep(20000);
  }
}

// Whole writes and reads: a stream socket may split a message.
static int write_all(int fd, const void* bytes, int n) {
  const char* p = static_cast<const char*>(bytes);
  int done = 0;
  while (done < n) {
    ssize_t k = ::send(fd, p + done, n - done, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return done ? done : -1;
    done += static_cast<int>(k);
  }
  return done;
}

static int read_all(int fd, void* bytes, int n) {
  char* p = static_cast<char*>(bytes);
  int done = 0;
  while (done < n) {
    ssize_t k = ::read(fd, p + done, n - done);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    done += static_cast<int>(k);
  }
  return done;
}

namespace protocol {

int send(int fd, const void* bytes, int n) {
  int32_t len = n;
  if (write_all(fd, &len, sizeof len) != static_cast<int>(sizeof len)) return -1;
  if (n == 0) return 0;
  return write_all(fd, bytes, n);
}

bool receive(int fd, void* buffer, int capacity, int* n) {
  int32_t len = 0;
  if (n) *n = 0;
  if (read_all(fd, &len, sizeof len) != static_cast<int>(sizeof len)) return false;
  // The length comes from another process: checked before anything is copied.
  if (len < 0 || len > capacity) return false;
  if (len > 0 && read_all(fd, buffer, len) != len) return false;
  if (n) *n = len;
  return true;
}

}  // namespace protocol

#pragma once
// The per-user local socket of the single-instance server, and the framing
// of its messages: a 4-byte length in host byte order, then that many bytes.
#include <sys/socket.h>

#include <cstddef>

// Longest socket path: sun_path holds 108 bytes with the terminating zero.
constexpr size_t MAX_SOCKET_PATH = 107;

// "%s/.orvn-%d" of home and port into buf; false (buf empty) when the path
// does not fit a socket address or buf.
bool socket_path(const char* home, unsigned port, char* buf, size_t size);

class tcp_socket {
 public:
  explicit tcp_socket(int domain = AF_UNIX) : domain(domain) {}
  virtual ~tcp_socket();
  int domain;            // address family, AF_UNIX here
  char path[128] = "";   // the socket file, set by the server side only
  int fd = -1;           // the descriptor, -1 when none
  bool failed = false;   // creating, binding, listening or connecting failed
};

class tcp_server_socket : public tcp_socket {
 public:
  // Binds the socket path of port in $HOME and listens; failed on any error
  // (also an over-long path, with a message on standard error).
  tcp_server_socket(unsigned port, int backlog, int domain = AF_UNIX);
  int accept();          // the next connection, -1 on error
};

class tcp_client_socket : public tcp_socket {
 public:
  explicit tcp_client_socket(int domain = AF_UNIX) : tcp_socket(domain) {}
  bool connect(const char* host, unsigned port);  // host is unused with AF_UNIX
  // The same within a time limit: a server that never accepts (stopped, or
  // busy with a full queue) makes it fail with timed_out set. Reads and
  // writes on the socket then wait at most that long each.
  bool connect_within(unsigned port, double seconds);
  bool timed_out = false;  // connect_within gave up waiting
};

// The pid of the process that listens behind a connected socket, or -1.
int peer_pid(int fd);
// Waits until the peer has read every byte written to fd; false after seconds.
bool wait_read_by_peer(int fd, double seconds);
// Sets how long one read on fd may wait (0: for ever).
void set_read_limit(int fd, double seconds);

namespace protocol {
// The length, then the bytes: -1 when the length could not be written, else
// the result of writing the bytes.
int send(int fd, const void* bytes, int n);
// One message into buffer: false on a short read, or when its length is
// negative or more than capacity (nothing is copied then). n gets the length.
bool receive(int fd, void* buffer, int capacity, int* n = nullptr);
}  // namespace protocol

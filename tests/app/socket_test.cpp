// The single-instance socket: its path, the framing of messages, and a
// server and a client meeting on it.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/unix_socket.h"

namespace {

TEST(SocketPath, FitsASocketAddressOrIsRefused) {
  struct Case { size_t home_len; bool ok; };
  // "/.orvn-50000" adds 12 bytes; a socket address holds 107 and a zero.
  const Case cases[] = {{1, true}, {40, true}, {95, true}, {96, false}, {200, false}};
  for (const Case& c : cases) {
    std::string home = "/" + std::string(c.home_len - 1, 'h');
    char buf[128];
    bool ok = socket_path(home.c_str(), 50000, buf, sizeof buf);
    EXPECT_EQ(ok, c.ok) << c.home_len;
    EXPECT_EQ(std::string(buf), ok ? home + "/.orvn-50000" : "");
  }
  char small[8];
  EXPECT_FALSE(socket_path("/home", 50000, small, sizeof small));
  EXPECT_FALSE(socket_path(nullptr, 50000, small, sizeof small));
}

// Raw bytes into one end of a socket pair, protocol::receive on the other.
struct Pair {
  Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
  ~Pair() {
    if (fd[0] >= 0) close(fd[0]);
    if (fd[1] >= 0) close(fd[1]);
  }
  void raw(const void* p, size_t n) { EXPECT_EQ(write(fd[0], p, n), static_cast<ssize_t>(n)); }
  void length(int32_t n) { raw(&n, 4); }
  void hang_up() {
    close(fd[0]);
    fd[0] = -1;
  }
  int fd[2] = {-1, -1};
};

TEST(Framing, LengthIsCheckedBeforeCopying) {
  struct Case { const char* what; int32_t length; int body; int capacity; bool ok; };
  const Case cases[] = {
      {"exact fit", 4, 4, 4, true},
      {"shorter than the buffer", 3, 3, 8, true},
      {"empty message", 0, 0, 4, true},
      {"longer than the buffer", 9, 9, 8, false},
      {"negative length", -4, 0, 8, false},
      {"huge length", 0x7fffffff, 0, 8, false},
      {"short read", 8, 5, 8, false},
  };
  for (const Case& c : cases) {
    Pair p;
    p.length(c.length);
    std::string body(c.body, 'x');
    if (c.body) p.raw(body.data(), body.size());
    p.hang_up();
    char buf[16];
    memset(buf, '-', sizeof buf);
    int n = -1;
    EXPECT_EQ(protocol::receive(p.fd[1], buf, c.capacity, &n), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(n, c.length) << c.what;
    }
    // Never a byte past the capacity.
    for (size_t i = c.capacity; i < sizeof buf; i++) EXPECT_EQ(buf[i], '-') << c.what;
  }
}

TEST(Framing, SendWritesLengthThenBytesAndLargeMessagesArriveWhole) {
  Pair p;
  EXPECT_EQ(protocol::send(p.fd[0], "ack", 4), 4);
  char head[8];
  ASSERT_EQ(read(p.fd[1], head, 8), 8);
  int32_t len;
  memcpy(&len, head, 4);
  EXPECT_EQ(len, 4);
  EXPECT_STREQ(head + 4, "ack");

  // 64 requests in one message: more than one read's worth on many systems.
  std::string big(64 * 336, 'r');
  pid_t child = fork();
  if (child == 0) {
    protocol::send(p.fd[0], big.data(), static_cast<int>(big.size()));
    _exit(0);
  }
  std::string got(big.size(), 0);
  EXPECT_TRUE(protocol::receive(p.fd[1], &got[0], static_cast<int>(got.size())));
  EXPECT_EQ(got, big);
  int status;
  waitpid(child, &status, 0);
}

TEST(Framing, SendToAClosedPeerFailsWithoutSignal) {
  Pair p;
  close(p.fd[1]);
  p.fd[1] = -1;
  EXPECT_EQ(protocol::send(p.fd[0], "go", 3), -1);
}

class SocketHome : public ::testing::Test {
 protected:
  void SetUp() override {
    old_home = getenv("HOME") ? getenv("HOME") : "";
    char tmpl[] = "/tmp/orvn-sock-XXXXXX";
    dir = mkdtemp(tmpl);
    setenv("HOME", dir.c_str(), 1);
  }
  void TearDown() override {
    setenv("HOME", old_home.c_str(), 1);
    rmdir(dir.c_str());
  }
  bool exists(const std::string& p) { return access(p.c_str(), F_OK) == 0; }
  std::string old_home, dir;
};

TEST_F(SocketHome, ServerAndClientMeetAndTheSocketFileGoesWithTheServer) {
  std::string file = dir + "/.orvn-50007";
  auto* server = new tcp_server_socket(50007, 1);
  ASSERT_FALSE(server->failed);
  EXPECT_TRUE(exists(file));
  EXPECT_EQ(std::string(server->path), file);

  {
    tcp_client_socket client;
    ASSERT_TRUE(client.connect("localhost", 50007));
    int c = server->accept();
    ASSERT_GE(c, 0);
    int32_t pid = 1234;
    EXPECT_EQ(protocol::send(client.fd, &pid, 4), 4);
    int32_t got = 0;
    EXPECT_TRUE(protocol::receive(c, &got, 4));
    EXPECT_EQ(got, 1234);
    protocol::send(c, "ack", 4);
    char reply[4];
    EXPECT_TRUE(protocol::receive(client.fd, reply, sizeof reply));
    EXPECT_STREQ(reply, "ack");
    close(c);
  }
  // A second server on the same port cannot bind while the first one
  // answers: it would be the client. It leaves the first one's file alone.
  tcp_server_socket second(50007, 1);
  EXPECT_TRUE(second.failed);
  EXPECT_EQ(second.fd, -1);
  EXPECT_TRUE(exists(file));
  delete server;
  EXPECT_FALSE(exists(file));

  tcp_client_socket late;
  EXPECT_FALSE(late.connect("localhost", 50007));
  EXPECT_TRUE(late.failed);
}

// Whatever the umask, only the owner may connect; the umask is left as it was.
TEST_F(SocketHome, TheSocketIsTheOwnersAloneUnderAnyUmask) {
  mode_t old = umask(0);
  auto* server = new tcp_server_socket(50008, 1);
  mode_t after = umask(old);
  ASSERT_FALSE(server->failed);
  EXPECT_EQ(after, 0u);
  struct stat st;
  ASSERT_EQ(lstat((dir + "/.orvn-50008").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  delete server;
}

TEST_F(SocketHome, AStaleSocketFileIsReplacedAndAPlainFileIsNot) {
  std::string file = dir + "/.orvn-50008";
  {
    // A server that died: its socket file stays, nobody listens.
    tcp_server_socket dead(50008, 1);
    ASSERT_FALSE(dead.failed);
    dead.path[0] = 0;
  }
  ASSERT_TRUE(exists(file));
  auto* server = new tcp_server_socket(50008, 1);
  EXPECT_FALSE(server->failed);
  tcp_client_socket client;
  EXPECT_TRUE(client.connect("localhost", 50008));
  delete server;
  EXPECT_FALSE(exists(file));

  // Not a socket: left alone, and no server starts on it.
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  tcp_server_socket refused(50008, 1);
  EXPECT_TRUE(refused.failed);
  EXPECT_TRUE(exists(file));
  unlink(file.c_str());
}

TEST_F(SocketHome, AHomeTooLongForASocketAddressIsRefusedWithAMessage) {
  std::string deep = dir + "/" + std::string(100, 'd');
  setenv("HOME", deep.c_str(), 1);
  testing::internal::CaptureStderr();
  tcp_server_socket server(50007, 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(server.failed);
  EXPECT_EQ(server.fd, -1);
  EXPECT_NE(err.find("Socket path too long"), std::string::npos) << err;
  tcp_client_socket client;
  EXPECT_FALSE(client.connect("localhost", 50007));
}

}  // namespace

// Requests arriving on the server's socket: a sound one opens its files in
// one window with tabs; malformed ones (wrong lengths, too many records) are
// answered and dropped without touching memory past the buffers.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/kov_edit.h"
#include "app/request.h"
#include "app/startup.h"
#include "app/unix_socket.h"
#include "core/kov_widget.h"

namespace {

int window_count() {
  int n = 0;
  for (KovEdit* e = KovEdit::the_windows; e; e = e->next) n++;
  return n;
}

class ServerRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    KovEdit::def_ncol = 70;
    KovEdit::def_nlin = 20;
    KovEdit::nw_near_pointer = false;
    ASSERT_EQ(the_socket, nullptr);
    the_socket = new tcp_server_socket(50041, 4);
    ASSERT_FALSE(the_socket->failed);
  }
  void TearDown() override {
    stop_serving();
    while (KovEdit::the_windows) KovEdit::the_windows->close(2, false);
    Fl::wait(0.01);
    delete the_socket;
    the_socket = nullptr;
  }
  // Sends the messages (each a byte string framed with its length, or raw
  // bytes when raw), lets the server handle the connection, returns the reply.
  std::string exchange(const std::vector<std::string>& messages, const std::string& raw = "") {
    tcp_client_socket c;
    EXPECT_TRUE(c.connect("localhost", 50041));
    limit_wait(c.fd);
    for (const std::string& m : messages) protocol::send(c.fd, m.data(), static_cast<int>(m.size()));
    if (!raw.empty()) {
      EXPECT_EQ(write(c.fd, raw.data(), raw.size()), static_cast<ssize_t>(raw.size()));
    }
    shutdown(c.fd, SHUT_WR);
    serve_one();
    char reply[4] = "";
    if (!protocol::receive(c.fd, reply, sizeof reply)) return "";
    return std::string(reply, strnlen(reply, sizeof reply));
  }
  // A -w request for one file, handled by the server; false when it could
  // not be sent.
  bool send_waiting_request(tcp_client_socket& c, const std::string& name) {
    if (!c.connect("localhost", 50041)) return false;
    limit_wait(c.fd);
    int32_t pid = getpid(), count = 1;
    unsigned char flag = 0;
    std::string rec = request({name});
    protocol::send(c.fd, &pid, 4);
    protocol::send(c.fd, &flag, 1);
    protocol::send(c.fd, &flag, 1);
    protocol::send(c.fd, &count, 4);
    protocol::send(c.fd, rec.data(), static_cast<int>(rec.size()));
    serve_one();
    return true;
  }
  // Accepts the next connection and lets the event loop read and serve it.
  static void serve_one() {
    sock_cb(the_socket->fd, nullptr);
    for (int i = 0; i < 500 && pending_requests() > 0; i++) Fl::wait(0.01);
    EXPECT_EQ(pending_requests(), 0u) << "the request was not served";
  }
  // A reply that never comes fails the test instead of hanging it.
  static void limit_wait(int fd) {
    struct timeval tv = {10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  static std::string i32(int32_t v) { return std::string(reinterpret_cast<char*>(&v), 4); }
  static std::string request(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) {
      Filereq r;
      memset(&r, 0, sizeof r);
      snprintf(r.name, sizeof r.name, "%s", n.c_str());
      r.w = r.h = -1;
      out.append(reinterpret_cast<char*>(&r), sizeof r);
    }
    return out;
  }
  // The file opened as one named on the server's own command line.
  static KovEdit* open_at_start(const std::string& name) {
    Filereq r;
    memset(&r, 0, sizeof r);
    snprintf(r.name, sizeof r.name, "%s", name.c_str());
    r.w = r.h = -1;
    return load_files(&r, 1, false, -1, -1);
  }
  static std::vector<std::string> names(const std::string& name, int n) {
    return std::vector<std::string>(n, name);
  }
  std::string file(const char* name) {
    std::string p = KovBuffer::home_dir + "/" + name;
    std::ofstream(p) << name << "\n";
    return p;
  }
};

TEST_F(ServerRequest, ThreeFilesOpenAsOneWindowWithTabsFirstCurrent) {
  std::string a = file("ra.txt"), b = file("rb.txt"), c = file("rc.txt");
  std::string flags(1, '\0');
  EXPECT_EQ(exchange({i32(-1), flags, flags, i32(3), request({a, b, c})}), "ack");
  ASSERT_EQ(window_count(), 1);
  KovEdit* e = KovEdit::the_windows;
  EXPECT_EQ(e->tab_count(), 3);
  EXPECT_EQ(std::string(e->view->file_name), a);
  EXPECT_EQ(e->requester, -1);
}

TEST_F(ServerRequest, NoFileGivesOneEmptyWindow) {
  std::string flags(1, '\0');
  EXPECT_EQ(exchange({i32(-1), flags, flags, i32(0)}), "ack");
  EXPECT_EQ(window_count(), 1);
}

TEST_F(ServerRequest, MalformedRequestsAreDroppedWithoutAWindow) {
  std::string a = file("bad.txt");
  std::string flags(1, '\0');
  struct Case { const char* what; std::vector<std::string> messages; std::string raw; const char* reply; };
  const Case cases[] = {
      {"short pid", {std::string(2, '\1')}, "", ""},
      {"pid longer than 4 bytes", {std::string(8, '\1')}, "", ""},
      {"no quit flag", {i32(-1)}, "", ""},
      {"flag of two bytes", {i32(-1), std::string(2, '\0')}, "", ""},
      {"count out of range", {i32(-1), flags, flags, i32(65), request({a})}, "", "ack"},
      {"count below -64", {i32(-1), flags, flags, i32(-65)}, "", "ack"},
      // Well framed: the records are as long as the count says, and only the
      // count's own bound refuses them (the server holds 64).
      {"65 records, all sent", {i32(-1), flags, flags, i32(65), request(names(a, 65))}, "", "ack"},
      {"-65 records, all sent", {i32(-1), flags, flags, i32(-65), request(names(a, 65))}, "", "ack"},
      {"fewer records than counted", {i32(-1), flags, flags, i32(2), request({a})}, "", "ack"},
      {"records longer than counted", {i32(-1), flags, flags, i32(1), request({a, a})}, "", "ack"},
      {"length word past the end", {i32(-1), flags, flags, i32(1)}, i32(1 << 30), "ack"},
      {"negative length", {i32(-1), flags, flags}, i32(-4), "ack"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exchange(c.messages, c.raw), c.reply) << c.what;
    EXPECT_EQ(window_count(), 0) << c.what;
  }
}

TEST_F(ServerRequest, SixtyFourFilesAreTheMostOneRequestOpens) {
  std::string a = file("many.txt");
  std::string flags(1, '\0');
  EXPECT_EQ(exchange({i32(-1), flags, flags, i32(64), request(names(a, 64))}), "ack");
  EXPECT_EQ(window_count(), 1);
}

TEST_F(ServerRequest, ASizeFromTheSocketIsNotTrusted) {
  std::string a = file("size.txt");
  std::string flags(1, '\0');
  struct Case { int32_t w, h; };
  const Case cases[] = {{0, 5}, {5, 0}, {-7, 10}, {100000, 30}};
  for (const Case& c : cases) {
    std::string rec = request({a});
    Filereq* r = reinterpret_cast<Filereq*>(&rec[0]);
    r->w = c.w;
    r->h = c.h;
    EXPECT_EQ(exchange({i32(-1), flags, flags, i32(1), rec}), "ack");
    ASSERT_EQ(window_count(), 1) << c.w << "x" << c.h;
    KovEdit* e = KovEdit::the_windows;
    EXPECT_EQ(e->columns_wanted, 70) << c.w << "x" << c.h;
    EXPECT_EQ(e->lines, 20) << c.w << "x" << c.h;
    e->close(2, false);
    Fl::wait(0.01);
  }
}

TEST_F(ServerRequest, APlaceWithoutAFileGivesAnEmptyWindowThere) {
  std::string rec = request({""});
  Filereq* r = reinterpret_cast<Filereq*>(&rec[0]);
  r->x = 101;  // 100 pixels from the left
  r->y = 51;   // 50 from the top
  r->w = 40;
  r->h = 10;
  std::string flags(1, '\0');
  EXPECT_EQ(exchange({i32(-1), flags, flags, i32(1), rec}), "ack");
  ASSERT_EQ(window_count(), 1);
  KovEdit* e = KovEdit::the_windows;
  EXPECT_EQ(e->columns_wanted, 40);
  EXPECT_EQ(e->lines, 10);
  EXPECT_EQ(e->window->x(), 100 - KovEdit::wm_x_offset);
  EXPECT_EQ(e->window->y(), 50 - KovEdit::wm_y_offset);
  EXPECT_EQ(e->view->file_name, nullptr);
}

TEST_F(ServerRequest, ANameWithoutTerminatorIsCutNotOverrun) {
  Filereq r;
  memset(&r, 'x', sizeof r);
  r.name[0] = '/';
  r.x = r.y = 0;
  r.w = r.h = -1;
  std::string flags(1, '\0');
  std::string rec(reinterpret_cast<char*>(&r), sizeof r);
  EXPECT_EQ(exchange({i32(-1), flags, flags, i32(1), rec}), "ack");
  // The name is cut to 255 bytes; the file does not exist, so a window for
  // a new file (or an empty one) is all that happens.
  EXPECT_LE(window_count(), 1);
}

// Also when the window goes without questions (its only tab closed): a
// waiting client must not wait for a window that is gone.
TEST_F(ServerRequest, AWaitingClientHearsGooWhenItsWindowCloses) {
  struct Case { const char* what; void (*close)(KovEdit*); };
  const Case cases[] = {
      {"close-window", [](KovEdit* e) { e->close(0, false); }},
      {"the only tab closed", [](KovEdit* e) { e->remove_tab(e->current_tab); }},
  };
  std::string a = file("wait.txt");
  for (const Case& k : cases) {
    tcp_client_socket c;
    ASSERT_TRUE(send_waiting_request(c, a));
    char reply[4] = "";
    ASSERT_TRUE(protocol::receive(c.fd, reply, sizeof reply)) << k.what;
    EXPECT_STREQ(reply, "ack");
    ASSERT_EQ(window_count(), 1) << k.what;
    KovEdit* e = KovEdit::the_windows;
    EXPECT_GT(e->requester, 0);
    k.close(e);
    Fl::wait(0.01);
    memset(reply, 0, sizeof reply);
    ASSERT_TRUE(protocol::receive(c.fd, reply, sizeof reply)) << k.what;
    EXPECT_STREQ(reply, "goo") << k.what;
  }
}

// The file of a waiting request is open elsewhere: its window goes at once,
// the client is told, and the empty window made instead holds no connection
// (its number may soon belong to another file).
TEST_F(ServerRequest, AWaitingRequestForAnOpenFileLeavesNoStaleRequester) {
  std::string a = file("open.txt");
  ASSERT_NE(open_at_start(a), nullptr);
  tcp_client_socket c;
  ASSERT_TRUE(send_waiting_request(c, a));
  char reply[4] = "";
  ASSERT_TRUE(protocol::receive(c.fd, reply, sizeof reply));
  EXPECT_STREQ(reply, "ack");
  ASSERT_TRUE(protocol::receive(c.fd, reply, sizeof reply));
  EXPECT_STREQ(reply, "goo");
  for (KovEdit* e = KovEdit::the_windows; e; e = e->next) EXPECT_EQ(e->requester, -1);
}

// A request for a file already open in a window, for a folder, for a
// device: the open file's window comes forward, and no empty window is
// left beside it; why nothing opened is said in the window there is.
TEST_F(ServerRequest, AFileThatCannotBeOpenedLeavesNoEmptyWindow) {
  std::string a = file("shown.txt");
  ASSERT_NE(open_at_start(a), nullptr);
  ASSERT_EQ(window_count(), 1);
  std::string folder = KovBuffer::home_dir + "/a-folder";
  mkdir(folder.c_str(), 0755);
  std::string flags(1, '\0');
  for (const std::string& name : {a, folder, std::string("/dev/zero")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(exchange({i32(-1), flags, flags, i32(1), request({name})}), "ack");
    EXPECT_EQ(window_count(), 1);
    for (KovEdit* e = KovEdit::the_windows; e; e = e->next)
      EXPECT_EQ(std::string(e->view->file_name ? e->view->file_name : ""), a) << "an empty window is left";
  }
}

// A request arrives in pieces: it is complete only with its last byte, and
// never read past its end.
TEST(RequestParse, CompleteOnlyWithTheLastByte) {
  auto frame = [](const std::string& m) {
    int32_t n = static_cast<int32_t>(m.size());
    return std::string(reinterpret_cast<char*>(&n), 4) + m;
  };
  auto i32 = [](int32_t v) { return std::string(reinterpret_cast<char*>(&v), 4); };
  Filereq rec;
  memset(&rec, 0x41, sizeof rec);  // no terminating zeros: the parser puts them
  std::string one(reinterpret_cast<char*>(&rec), sizeof rec);
  std::string zero(1, '\0'), yes(1, '\1');
  struct Case { const char* what; std::string bytes; int files; bool quit, diff; };
  const Case cases[] = {
      {"two files", frame(i32(77)) + frame(zero) + frame(zero) + frame(i32(2)) + frame(one + one), 2, false, false},
      {"quit", frame(i32(-1)) + frame(yes), 0, true, false},
      {"no file", frame(i32(-1)) + frame(zero) + frame(zero) + frame(i32(0)), 0, false, false},
      {"diff", frame(i32(-1)) + frame(zero) + frame(yes) + frame(std::string(512, 'l')) +
                   frame(std::string(512, 'r')) + frame(i32(0)), 0, false, true},
  };
  for (const Case& c : cases) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(c.bytes.data());
    Request r;
    for (size_t n = 0; n < c.bytes.size(); n++)
      ASSERT_EQ(parse_request(b, n, r), RequestState::INCOMPLETE) << c.what << " at " << n;
    ASSERT_EQ(parse_request(b, c.bytes.size(), r), RequestState::COMPLETE) << c.what;
    EXPECT_EQ(r.files.size(), static_cast<size_t>(c.files)) << c.what;
    EXPECT_EQ(r.quit, c.quit) << c.what;
    EXPECT_EQ(r.diff, c.diff) << c.what;
    for (const Filereq& f : r.files) {
      EXPECT_EQ(strlen(f.name), sizeof f.name - 1) << c.what;
      EXPECT_EQ(strlen(f.search), sizeof f.search - 1) << c.what;
    }
    if (c.diff) {
      EXPECT_EQ(strlen(r.left), 511u);
    }
    EXPECT_LE(c.bytes.size(), MAX_REQUEST_BYTES);
  }
  // A wrong length is known at once, before the rest arrives.
  std::string bad = frame(i32(-1)) + frame(std::string(2, '\0'));
  Request r;
  EXPECT_EQ(parse_request(reinterpret_cast<const unsigned char*>(bad.data()), 12, r), RequestState::BAD);
  EXPECT_EQ(r.messages, 1);
}

// Another connection is served while one request is still arriving, and
// the slow one is cut off at the deadline without an answer.
TEST_F(ServerRequest, ASlowRequestNeitherBlocksOthersNorOutlivesItsDeadline) {
  start_serving();
  tcp_client_socket slow;
  ASSERT_TRUE(slow.connect("localhost", 50041));
  limit_wait(slow.fd);
  int32_t pid = -1;
  protocol::send(slow.fd, &pid, 4);  // then nothing more
  for (int i = 0; i < 50 && pending_requests() == 0; i++) Fl::wait(0.01);
  ASSERT_EQ(pending_requests(), 1u);

  std::string a = file("quick.txt");
  tcp_client_socket quick;
  ASSERT_TRUE(quick.connect("localhost", 50041));
  limit_wait(quick.fd);
  std::string flags(1, '\0'), rec = request({a});
  int32_t count = 1;
  protocol::send(quick.fd, &pid, 4);
  protocol::send(quick.fd, flags.data(), 1);
  protocol::send(quick.fd, flags.data(), 1);
  protocol::send(quick.fd, &count, 4);
  protocol::send(quick.fd, rec.data(), static_cast<int>(rec.size()));
  struct timeval t0, t1;
  gettimeofday(&t0, nullptr);
  for (int i = 0; i < 300 && window_count() == 0; i++) Fl::wait(0.01);
  ASSERT_EQ(window_count(), 1) << "the quick request waited for the slow one";
  char reply[4] = "";
  EXPECT_TRUE(protocol::receive(quick.fd, reply, sizeof reply));
  EXPECT_STREQ(reply, "ack");

  for (int i = 0; i < 400 && pending_requests() > 0; i++) Fl::wait(0.01);
  gettimeofday(&t1, nullptr);
  EXPECT_EQ(pending_requests(), 0u);
  double waited = (t1.tv_sec - t0.tv_sec) + (t1.tv_usec - t0.tv_usec) / 1e6;
  EXPECT_LT(waited, REQUEST_DEADLINE + 1.0);
  EXPECT_EQ(read(slow.fd, reply, sizeof reply), 0) << "cut off unanswered";
}

}  // namespace

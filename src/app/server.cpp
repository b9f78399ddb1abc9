// The server side of the single-instance socket: reading a client's request
// in the event loop and opening its files as one window with tabs.
#include <FL/Fl.H>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/file_history.h"
#include "app/kov_diff.h"
#include "app/kov_edit.h"
#include "app/request.h"
#include "app/startup.h"
#include "app/state_file.h"
#include "app/unix_socket.h"
#include "core/kov_widget.h"
#include "core/paths.h"

tcp_server_socket* the_socket = nullptr;

static void warp_cb(void* data) {
  KovEdit* e = static_cast<KovEdit*>(data);
  if (KovEdit::is_open(e) && e->view) e->view->warp_pointer();
}

// A new window at the place asked, or near the pointer when none was asked.
static KovEdit* make_window(int cols, int lines, int requester, int left, int top) {
  if (left == -1 && KovEdit::nw_near_pointer) {
    Fl::get_mouse(left, top);
    left -= 40;
    top -= 40;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
  }
  KovEdit* e = new KovEdit(cols, lines, requester, left, top, nullptr);
  if (KovEdit::warp_pointer_option) Fl::add_timeout(0.03, warp_cb, e);
  return e;
}

// A coded offset (v+1 from the left or top, -(v+1) from the other side) as
// a pixel position; 0 (unset) gives -1.
static int place(int v, int screen, int size) {
  if (v == 0) return -1;
  return v > 0 ? v - 1 : v + screen - size + 1;
}

static bool sane_size(int cols, int lines) {
  return cols > 0 && lines > 0 && cols <= 1000 && lines <= 1000;
}

static void goto_search(KovWidget* v, const char* search) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(search);
  size_t n = strnlen(search, sizeof(Filereq::search));
  const unsigned char* hit = std::search(v->text_start, v->text_end, s, s + n);
  if (hit != v->text_end) v->goto_location(const_cast<unsigned char*>(hit) + n);
}

KovEdit* load_files(Filereq* reqs, int n, bool fundamental, int pid, int fd) {
  if (fd == -1) abspath(nullptr, nullptr);
  if (n < 1) return nullptr;
  int requester = pid >= 0 ? fd : -1;
  KovEdit* window = nullptr;
  int opened = 0;
  for (int i = 0; i < n; i++) {
    Filereq& r = reqs[i];
    r.name[sizeof r.name - 1] = 0;
    r.search[sizeof r.search - 1] = 0;
    int cols = r.w != -1 && r.h != -1 ? r.w : KovEdit::def_ncol;
    int lines = r.w != -1 && r.h != -1 ? r.h : KovEdit::def_nlin;
    // A size from the socket is not trusted: an empty or huge window is not made.
    if (!sane_size(cols, lines)) {
      cols = sane_size(KovEdit::def_ncol, KovEdit::def_nlin) ? KovEdit::def_ncol : 80;
      lines = sane_size(KovEdit::def_ncol, KovEdit::def_nlin) ? KovEdit::def_nlin : 30;
    }
    if (!r.name[0]) {
      // A place without a file (-g alone): an empty window there.
      bool set = r.x && r.y;
      if (!window)
        window = make_window(cols, lines, requester, set ? place(r.x, KovEdit::scr_w, cols) : -1,
                             set ? place(r.y, KovEdit::scr_h, lines) : -1);
      continue;
    }
    std::string path = abspath(nullptr, r.name);
    FileInfo info;
    bool known = valid_file_info(path.c_str(), info);
    int64_t point = known ? info.point : 0, mark = known ? info.mark : 0;
    int vshift = known ? info.vshift : 0;
    int x = r.x, y = r.y;
    if (known && r.x == 0) {
      // The remembered place is where the window was, in pixels.
      x = info.win_x + 1;
      y = info.win_y + 1;
    }
    if (known && r.w == -1 && sane_size(info.ncol, info.nlin)) {
      cols = info.ncol;
      lines = info.nlin;
    }
    if (!window) {
      int left = x && y ? place(x, KovEdit::scr_w, cols) : -1;
      int top = x && y ? place(y, KovEdit::scr_h, lines) : -1;
      KovEdit::at_startup = false;
      window = make_window(cols, lines, requester, left, top);
      window->current_tab->fundamental = fundamental;
      if (r.search[0]) point = 0;
      bool ok = KovWidget::load_and_go(window->view, path.c_str(), point, vshift, false);
      if (!KovEdit::is_open(window)) return nullptr;  // the key prompt was refused, say
      if (ok) {
        opened++;
        KovWidget* v = window->view;
        v->mark[0] = v->text_start + std::min<int64_t>(std::max<int64_t>(mark, 0), v->length());
        if (r.search[0]) {
          goto_search(v, r.search);
          if (KovEdit::save_search_pattern)
            snprintf(KovBuffer::search_pattern, sizeof KovBuffer::search_pattern, "%s", r.search);
        }
      }
      window->window->show();
    } else {
      bool ok = KovWidget::load_and_go(window->view, path.c_str(), point, vshift, true);
      // A key prompt runs the event loop: the window may be gone since.
      if (!KovEdit::is_open(window)) return nullptr;
      if (ok) {
        opened++;
        KovWidget* v = window->view;
        v->mark[0] = v->text_start + std::min<int64_t>(std::max<int64_t>(mark, 0), v->length());
      }
    }
  }
  if (window && n > 1 && KovEdit::is_open(window)) {
    for (int i = 0; i < window->tabs->children(); i++)
      if (window->tabs->child(i) != window->plus_btn) {
        static_cast<TabBtn*>(window->tabs->child(i))->set_current();
        break;
      }
  }
  if (opened && window) window->view->save_state(false);
  if (!opened && window && KovEdit::is_open(window) && window->tab_count() == 1 && !window->view->file_name &&
      window->view->length() == 0) {
    // Nothing could be opened (a folder, a device, a pipe): no empty
    // window is left when another can say why.
    KovEdit* other = nullptr;
    for (KovEdit* w = KovEdit::the_windows; w && !other; w = w->next)
      if (w != window && w->kind == 1 && w->view) other = w;
    if (other) {
      std::string why = window->view->last_message;
      window->close(2, false);
      if (!why.empty()) other->view->message("%s", why.c_str());
      return other;
    }
  }
  return window;
}

static void ack(int c) { protocol::send(c, "ack", 4); }

// Serves a whole request. Nothing here runs the event loop itself; what may
// (a key prompt while loading) is followed by checks that the windows used
// are still there.
static void serve(Request& r, int c) {
  if (r.quit) {
    close(c);
    KovWidget::quit_orvnd(false, KovEdit::the_windows, false);
    return;
  }
  if (r.diff) new KovDiff(r.left, r.right, 140, 45);
  bool fundamental = r.count < 0;
  int n = static_cast<int>(r.files.size());
  if (n == 0) {
    if (!r.diff) make_window(KovEdit::def_ncol, KovEdit::def_nlin, -1, -1, -1);
    ack(c);
    close(c);
    return;
  }
  ack(c);
  KovEdit* e = load_files(r.files.data(), n, fundamental, r.pid, c);
  // A window that went while loading (its file is open in another, which
  // came forward; its key was refused) leaves no empty window behind, but
  // where it was the only one. It has already told a waiting client "goo"
  // and closed c: the empty window must not hold that number, which the
  // next open file may reuse.
  if (!e && !KovEdit::the_windows && !KovDiff::diff_windows)
    make_window(KovEdit::def_ncol, KovEdit::def_nlin, -1, -1, 0);
  if (r.pid < 0) close(c);
}

// ---- reading requests ----
// A connection's bytes are gathered as they come, while every window goes
// on; the whole request must arrive within one deadline.

namespace {
struct Pending {
  int fd;
  std::vector<unsigned char> bytes;
};
}  // namespace

static std::vector<Pending*> pending;
static bool serving = false;    // start_serving was called
static bool listening = false;  // the listening socket is watched

static void request_readable(int fd, void* data);
static void request_expired(void* data);
static void listen_again();

static void listen_again() {
  if (serving && the_socket && !listening && pending.size() < MAX_PENDING_REQUESTS) {
    Fl::add_fd(the_socket->fd, sock_cb, nullptr);
    listening = true;
  }
}

// FLTK watches descriptors with select(), whose sets end at FD_SETSIZE: one
// past it would be written outside the set (the C library aborts). Such a
// connection is watched here instead, with poll(), which has no such end.
static std::vector<Pending*> polled;
static constexpr double POLL_PERIOD = 0.02;

static void poll_connections(void*) {
  std::vector<struct pollfd> fds;
  for (Pending* p : polled) fds.push_back({p->fd, POLLIN, 0});
  if (poll(fds.data(), fds.size(), 0) > 0) {
    // A callback may forget any of them: each is looked up again.
    for (const struct pollfd& f : fds) {
      if (!f.revents) continue;
      for (Pending* p : polled)
        if (p->fd == f.fd) {
          request_readable(p->fd, p);
          break;
        }
    }
  }
  if (!polled.empty()) Fl::repeat_timeout(POLL_PERIOD, poll_connections);
}

static void watch(Pending* p) {
  if (p->fd < FD_SETSIZE) {
    Fl::add_fd(p->fd, FL_READ, request_readable, p);
    return;
  }
  if (polled.empty()) Fl::add_timeout(POLL_PERIOD, poll_connections);
  polled.push_back(p);
}

static void unwatch(Pending* p) {
  if (p->fd < FD_SETSIZE) {
    Fl::remove_fd(p->fd);
    return;
  }
  polled.erase(std::remove(polled.begin(), polled.end(), p), polled.end());
  if (polled.empty()) Fl::remove_timeout(poll_connections);
}

// The connection stops being read; the descriptor stays open.
static void forget(Pending* p) {
  unwatch(p);
  Fl::remove_timeout(request_expired, p);
  pending.erase(std::remove(pending.begin(), pending.end(), p), pending.end());
  delete p;
  listen_again();
}

static void request_expired(void* data) {
  Pending* p = static_cast<Pending*>(data);
  int fd = p->fd;
  forget(p);
  close(fd);  // too slow: cut off unanswered
}

// Closed at the other end, not only shut for writing as a client that has
// said everything may do.
static bool client_gone(int fd) {
  struct pollfd p = {fd, POLLOUT, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

static void request_readable(int fd, void* data) {
  Pending* p = static_cast<Pending*>(data);
  bool ended = false;
  unsigned char buf[4096];
  while (p->bytes.size() < MAX_REQUEST_BYTES) {
    size_t room = std::min(sizeof buf, MAX_REQUEST_BYTES - p->bytes.size());
    ssize_t k = read(fd, buf, room);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (k <= 0) {
      ended = true;
      break;
    }
    p->bytes.insert(p->bytes.end(), buf, buf + k);
  }
  Request r;
  RequestState st = parse_request(p->bytes.data(), p->bytes.size(), r);
  if (st == RequestState::INCOMPLETE && !ended && p->bytes.size() < MAX_REQUEST_BYTES) return;
  forget(p);
  if (st == RequestState::COMPLETE && !r.quit && client_gone(fd)) {
    // Its client gave up waiting (a server that was stopped or busy) and
    // told its user that nothing was opened.
    close(fd);
    return;
  }
  if (st != RequestState::COMPLETE) {
    // Sound as far as the file names: the client is answered as of old.
    if (r.messages >= 3) ack(fd);
    close(fd);
    return;
  }
  serve(r, fd);
}

// Only this user's own processes are served.
static bool same_user(int c) {
  struct ucred cred;
  socklen_t len = sizeof cred;
  return getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
         cred.uid == geteuid();
}

// One descriptor kept aside: when no other is left, it makes room to take
// a connection and tell its client so, which would otherwise wait in the
// queue, the listening socket calling back for ever.
static int spare_fd = -1;

static void keep_spare() {
  if (spare_fd < 0) spare_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

static void pause_listening_over(void*) { listen_again(); }

// Out of descriptors: the next client is told, or, without the spare, the
// socket is left alone for a moment.
static void refuse_one() {
  if (spare_fd >= 0) {
    close(spare_fd);
    spare_fd = -1;
    int c = the_socket->accept();
    if (c >= 0) {
      fprintf(stderr, "orvn: a client was refused: no file descriptor left\n");
      protocol::send(c, REFUSED_REPLY, sizeof REFUSED_REPLY);
      shutdown(c, SHUT_WR);
      close(c);
    }
    keep_spare();
    if (c >= 0) return;
  }
  if (listening) {
    Fl::remove_fd(the_socket->fd);
    listening = false;
    Fl::add_timeout(1.0, pause_listening_over);
  }
}

// The lowest free number when that one can be watched by FLTK: a connection
// numbered past FD_SETSIZE is moved down when it can be.
static int low_number(int c) {
  if (c < FD_SETSIZE) return c;
  int low = fcntl(c, F_DUPFD_CLOEXEC, 0);
  if (low < 0 || low >= FD_SETSIZE) {
    if (low >= 0) close(low);
    return c;
  }
  close(c);
  return low;
}

void sock_cb(int, void*) {
  if (!the_socket) return;
  int c = the_socket->accept();
  if (c < 0) {
    if (errno == EMFILE || errno == ENFILE) refuse_one();
    return;
  }
  if (!same_user(c)) {
    close(c);
    return;
  }
  c = low_number(c);
  fcntl(c, F_SETFL, fcntl(c, F_GETFL) | O_NONBLOCK);
  Pending* p = new Pending{c, {}};
  pending.push_back(p);
  watch(p);
  Fl::add_timeout(REQUEST_DEADLINE, request_expired, p);
  if (pending.size() >= MAX_PENDING_REQUESTS && listening) {
    // Enough clients at once: the others wait in the socket's queue.
    Fl::remove_fd(the_socket->fd);
    listening = false;
  }
}

void start_serving() {
  keep_spare();
  serving = true;
  listening = false;
  listen_again();
}

void stop_serving() {
  serving = false;
  Fl::remove_timeout(pause_listening_over);
  if (listening && the_socket) Fl::remove_fd(the_socket->fd);
  listening = false;
  while (!pending.empty()) request_expired(pending.back());
}

size_t pending_requests() { return pending.size(); }

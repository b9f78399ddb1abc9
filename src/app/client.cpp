// The client: a later invocation hands its files and switches to the running
// server as one request, waits for its "ack", and with -w until its windows
// are closed.
#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/kov_edit.h"
#include "app/startup.h"
#include "app/unix_socket.h"
#include "core/kov_buffer.h"

static void clear_request(Filereq& r) {
  memset(&r, 0, sizeof r);
  r.w = r.h = -1;
}

static bool is_number(const char* s) {
  int v;
  char c;
  return sscanf(s, "%d%c", &v, &c) == 1;
}

static bool passed_over(char c) { return strchr("abdlnopqrviI", c) != nullptr; }

// A server that takes no request: stopped, hung, or busy with a long command.
// The request, if it was sent, is dropped by the server when it comes to it.
enum class Unanswered { NOT_SENT, NOT_READ, NO_REPLY };

static int no_answer(int server, unsigned port, Unanswered what) {
  char path[256];
  socket_path(getenv("HOME"), port, path, sizeof path);
  char who[300];
  if (server > 0) snprintf(who, sizeof who, "the server (pid %d)", server);
  else snprintf(who, sizeof who, "the server behind %s", path);
  const char* outcome = what == Unanswered::NOT_SENT   ? "nothing was sent"
                        : what == Unanswered::NOT_READ ? "the request waits unread"
                                                       : "nothing was opened";
  fprintf(stderr, "orvn: %s does not answer within %g s; %s\n", who, SERVER_ANSWER_LIMIT, outcome);
  return 1;
}

int orvn(int argc, char** argv) {
  unsigned port = port_number(static_cast<unsigned>(geteuid()), false);
  bool quit = false;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (a[0] != '-') continue;
    if (a[1] == 'i' || a[1] == 'I') {
      const char* home = getenv("HOME");
      if (home) KovBuffer::home_dir = home;
      KovEdit::show_file_info(a[1] == 'I', nullptr);
      return 0;
    }
    if (strcmp(a, "-b") == 0 || strncmp(a, "-de", 3) == 0) port += 1000;
    else if (a[1] == 'q') quit = true;
    else if (!a[1] || !strchr("DafglnoprsvwdIi", a[1])) {
      fputs(usage_text, stderr);
      return 1;
    }
  }
  tcp_client_socket sock;
  if (!sock.connect_within(port, SERVER_ANSWER_LIMIT)) {
    if (sock.timed_out) return no_answer(-1, port, Unanswered::NOT_SENT);
    return quit ? 0 : 1;
  }
  int c = sock.fd;

  int32_t pid = -1;
  unsigned char diff = 0;
  bool fundamental = false;
  char left[512] = "", right[512] = "";
  int n = 0;
  bool names = false;
  clear_request(files[0]);
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (a[0] != '-') {
      if (n >= MAX_FILES) {
        fprintf(stderr, "too much file names (< %d).\n", MAX_FILES);
        return 1;
      }
      char cwd[4096] = "";
      std::string full = a[0] == '/' || !getcwd(cwd, sizeof cwd) ? a : std::string(cwd) + "/" + a;
      if (full.size() >= sizeof files[n].name) {
        // A cut name would be another file.
        fprintf(stderr, "%s: file name too long: '%s'\n", argv[0], full.c_str());
        return 1;
      }
      snprintf(files[n].name, sizeof files[n].name, "%s", full.c_str());
      names = true;
      if (++n < MAX_FILES) clear_request(files[n]);
      continue;
    }
    if (names) {
      fprintf(stderr, "%s: no option after file names.\n", argv[0]);
      return 1;
    }
    if (n >= MAX_FILES) continue;
    if (a[1] == 's') {
      if (!anl_sstring(argv, argc, i, n)) return 1;
    } else if (a[1] == 'D') {
      if (!anl_diff_string(argv, argc, i, left, right)) return 1;
      diff = 1;
    } else if (a[1] == 'w') {
      if (pid < 0) pid = getpid();
    } else if (a[1] == 'f') {
      // -fontsize N and -f N set the server's font size at its start: N is
      // the option's value, never a file. The other forms mean Fundamental.
      bool size_form = a[2] == 'o' || (a[2] == 0 && i + 1 < argc && is_number(argv[i + 1]));
      if (size_form && i + 1 < argc) i++;
      else fundamental = true;
    } else if (a[1] == 'g') {
      if (!anl_geometry(argv, argc, i, n)) return 1;
      if (i + 1 >= argc || (argv[i + 1][0] == '-' && argv[i + 1][1] != 'w')) {
        // A place without a file: an empty window there.
        if (++n < MAX_FILES) clear_request(files[n]);
      }
    } else if (!passed_over(a[1])) {
      fputs(usage_text, stderr);
      return 1;
    }
  }

  int server = peer_pid(c);
  unsigned char q = quit ? 1 : 0;
  if (protocol::send(c, &pid, 4) < 0 || protocol::send(c, &q, 1) < 0)
    return no_answer(server, port, Unanswered::NOT_READ);
  // The server has it once it has read it; what it asks the user then is
  // not waited for.
  if (quit) return wait_read_by_peer(c, SERVER_ANSWER_LIMIT) ? 0 : no_answer(server, port, Unanswered::NOT_READ);
  protocol::send(c, &diff, 1);
  if (diff) {
    protocol::send(c, left, 512);
    protocol::send(c, right, 512);
  }
  int32_t count = fundamental ? -n : n;
  protocol::send(c, &count, 4);
  if (n) protocol::send(c, files, n * static_cast<int>(sizeof(Filereq)));

  char reply[4];
  int got = 0;
  errno = 0;  // a connect retried on a full queue leaves EAGAIN behind
  if (!protocol::receive(c, reply, sizeof reply, &got)) {
    // Cut off by the server (a request it could not read) is not silence.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return no_answer(server, port, Unanswered::NO_REPLY);
    return 0;
  }
  if (got == sizeof REFUSED_REPLY && memcmp(reply, REFUSED_REPLY, got) == 0) {
    fprintf(stderr, "%s: the server has no file descriptor left: nothing was opened\n", argv[0]);
    return 1;
  }
  // "goo" when the windows close, "go" when the server quits; a lost
  // connection ends the wait as well. Editing takes as long as it takes.
  if (pid >= 0) {
    set_read_limit(c, 0);
    protocol::receive(c, reply, sizeof reply);
  }
  return 0;
}

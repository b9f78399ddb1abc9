#pragma once
// Start-up: the command line, the environment probes, the configuration load
// and the windows and files the server opens before its event loop.
#include <setjmp.h>

#include <cstddef>
#include <cstdint>

// One request to open a file; the same layout in memory and on the socket.
struct Filereq {
  char name[256];    // absolute path; empty: a window without a file
  int32_t x, y;      // 0 unset; v+1 from the left/top, -(v+1) from the right/bottom
  int32_t w, h;      // columns and lines, -1 unset
  char search[64];   // text to look for after loading; empty: none
};
static_assert(sizeof(Filereq) == 336, "Filereq is a wire format");

constexpr int MAX_FILES = 64;

extern char _app_orvn[256];        // this executable, for SSH_ASKPASS and restarts
extern Filereq files[MAX_FILES];   // files named on the command line
extern int n_files;
extern char geometry_string[64];   // copy of the option launch_icon_geometry
extern bool _debug_mode;           // other port, other configuration file
extern int64_t max_stack_size;     // the raised stack limit
extern sigjmp_buf jbuf;            // where SIGBUS and SIGSEGV jump back to

class KovEdit;

// Switches of one command line, decided before anything is created.
struct StartupState {
  bool alt_display = false;     // -alt-display
  bool daemon = false;          // -daemon
  bool no_fork = false;         // -no-fork
  bool wait = false;            // -w
  bool dump_vars = false;       // -v
  bool dump_opts = false;       // -o
  bool client_now = false;      // -i, -I, -q: the client's work
  bool quit_daemon = false;     // -daemon ... -q
  bool fundamental = false;     // -f, -fundmd
  int font_size = 0;            // -f N, -fontsize N (0: the option's)
  bool launch_icon = true;      // not -no-launch-icon
  bool splash = true;           // not -no-splash
  bool reopen = true;           // not -no-reopen
  bool diff = false;            // -D f1 f2
  char diff_left[512] = "";
  char diff_right[512] = "";
  const char* app_path = _app_orvn;
};
extern StartupState startup;

// The usage text, byte for byte as printed on a bad switch.
extern const char* const usage_text;

// First pass: returns -1 to go on, or the exit status (after printing).
int first_pass(int argc, char** argv, StartupState& s);
// Second pass, after the configuration: fills files; -1 to go on, or the status.
int second_pass(int argc, char** argv, StartupState& s);

bool anl_sstring(char** argv, int argc, int& i, int n);
bool anl_geometry(char** argv, int argc, int& i, int n);
bool anl_diff_string(char** argv, int argc, int& i, char* left, char* right);
bool crypted_file(const char* path);
unsigned port_number(unsigned euid, bool debug);

// The server's own start: probes, configuration, windows, event loop.
int run_server(int argc, char** argv);
// How long a client waits for the server to take its request and answer.
constexpr double SERVER_ANSWER_LIMIT = 10.0;
// The server's reply, in place of "ack", when it has no descriptor left
// to take a request.
constexpr char REFUSED_REPLY[] = "no";
// The client: hands its command line to the running server; exit status.
int orvn(int argc, char** argv);
// Opens n requests as one window with tabs; pid >= 0: fd waits for it.
KovEdit* load_files(Filereq* reqs, int n, bool fundamental, int pid, int fd);
// The listening socket's event-loop callback.
void sock_cb(int fd, void* data);
// Watches the server socket: requests are then read and served from the
// event loop, each within REQUEST_DEADLINE seconds, at most
// MAX_PENDING_REQUESTS read at once.
void start_serving();
void stop_serving();  // and the requests still arriving are dropped
constexpr double REQUEST_DEADLINE = 2.0;
constexpr size_t MAX_PENDING_REQUESTS = 32;
size_t pending_requests();  // connections whose request is still arriving
class tcp_server_socket;
extern tcp_server_socket* the_socket;  // null without the single-instance socket

// A restored backup ("._#" before the base name) is kept until the buffer is
// saved or closed, and the window's buffer takes back the name it saves
// (original, as the state file recorded it, or the name after "._#"), modified.
void fix_name(KovEdit* window, const char* name, const char* original = nullptr);
void probe_environment(bool with_screens);
// The "Key:" question of enciphered files goes to the windows' prompt lines.
void install_key_question();

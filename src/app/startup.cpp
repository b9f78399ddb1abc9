// The server's start: environment, configuration, the windows and files of
// the command line, signal handlers and the event loop.
#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/XKBlib.h>
#include <X11/extensions/XKBrules.h>
#include <fcntl.h>
#include <pwd.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "app/file_history.h"
#include "app/kov_diff.h"
#include "app/kov_edit.h"
#include "app/shell_windows.h"
#include "app/startup.h"
#include "app/state_file.h"
#include "app/unix_socket.h"
#include "core/kov_widget.h"
#include "core/memory_guard.h"
#include "core/paths.h"
#include "core/save_target.h"
#include "dialogs/color_chooser.h"
#include "dialogs/query.h"
#include "modes/config_parser.h"
#include "modes/global_option_vars.h"
#include "modes/kov_mode.h"
#include "repository/project.h"

sigjmp_buf jbuf;
static volatile sig_atomic_t terminate_asked = 0;

// A fault while restoring a file skips that file; a later one returns to the
// event loop. siglongjmp restores the signal mask, so a second fault is
// trapped too.
static void trap_sig(int sig) {
  static const char text[] = "Signal: ";
  (void)!write(2, text, sizeof text - 1);
  char num[16];
  int n = snprintf(num, sizeof num, "%d trapped...\n", sig);
  (void)!write(2, num, n);
  siglongjmp(jbuf, 1);
}

// The event loop sleeps until something happens; a signal handler's flag is
// made something by a byte written here, which wakes it.
static int wake_pipe[2] = {-1, -1};

static void wake_event_loop() {
  if (wake_pipe[1] < 0) return;
  int saved = errno;
  (void)!write(wake_pipe[1], "", 1);
  errno = saved;
}

static void drain_wake_pipe(int fd, void*) {
  char b[64];
  while (read(fd, b, sizeof b) > 0) {
  }
}

// SIGTERM and SIGHUP only ask; the quit runs in the event loop.
static void trap_sigterm(int sig) {
  terminate_asked = sig;
  KovBuffer::end_asked = 1;  // a long command stops and returns here
  wake_event_loop();
}

static void check_terminate(void*) {
  if (!terminate_asked) return;
  KovBuffer::end_asked = 0;
  // A hang-up: whoever could answer a question is gone.
  if (terminate_asked == SIGHUP) KovBuffer::no_questions = true;
  terminate_asked = 0;
  if (KovWidget::quit_orvnd(false, nullptr, true) || !Query::asking_anywhere()) return;
  // Edits that could not be kept need a question, which cannot be asked
  // while another is open: that one is cancelled and the request taken up
  // again once it has returned, not dropped.
  Query::cancel_all();
  terminate_asked = SIGTERM;
}

// The connection to the display is lost (the X server ended, an ssh -X or
// VNC link dropped): Xlib ends the process when this returns, so it never
// does. A failed X call made while the buffers are being kept lands here
// again and only gives up that step.
static int display_lost_handler(Display*) {
  KovWidget::x_call_failed();
  KovWidget::quit_without_display("X I/O error: the display is gone");
}

static int MyXErrorHandler(Display* d, XErrorEvent* e) {
  char text[256];
  XGetErrorText(d, e->error_code, text, sizeof text);
  return 0;
}

static void install_signals() {
  if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = trap_sig;
  sa.sa_flags = SA_NODEFER;
  sigaction(SIGBUS, &sa, nullptr);
  sigaction(SIGSEGV, &sa, nullptr);
  sa.sa_handler = trap_sigterm;
  sa.sa_flags = 0;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// Memory running out: inside a load or a save (core/memory_guard.h) the
// failure is refused there; anywhere else the edits are kept and the
// program ends.
static void out_of_memory() {
  if (MemoryGuard::depth > 0) throw std::bad_alloc();
  KovWidget::out_of_memory_exit();
}

static void raise_stack_limit() {
  struct rlimit rl;
  if (getrlimit(RLIMIT_STACK, &rl) != 0) return;
  rl.rlim_cur = rl.rlim_max;
  if (setrlimit(RLIMIT_STACK, &rl) == 0) max_stack_size = static_cast<int64_t>(rl.rlim_cur);
}

// HOME unset: the password database says where home is.
static void find_home() {
  const char* home = getenv("HOME");
  if (!home || !*home) {
    struct passwd* pw = getpwuid(geteuid());
    if (pw && pw->pw_dir) {
      setenv("HOME", pw->pw_dir, 1);
      home = getenv("HOME");
    }
  }
  if (!home || !*home) {
    // Nowhere else for the per-user files: this user's private folder,
    // never a fixed name in /tmp that another user could have planted.
    const std::string& own = private_tmp_dir();
    if (!own.empty()) {
      setenv("HOME", own.c_str(), 1);
      home = getenv("HOME");
    }
  }
  KovBuffer::home_dir = home && *home ? home : "/tmp";
  while (KovBuffer::home_dir.size() > 1 && KovBuffer::home_dir.back() == '/') KovBuffer::home_dir.pop_back();
}

int run_server(int argc, char** argv) {
  StartupState& s = startup;
  // ssh runs the program as its pass-phrase prompt: nothing else happens.
  if (argc == 2 && strncmp(argv[1], "Enter p", 7) == 0) return run_passphrase_prompt();
  ssize_t k = readlink("/proc/self/exe", _app_orvn, sizeof _app_orvn - 1);
  _app_orvn[k > 0 ? k : 0] = 0;
  // The project update tool: restores a version and ends.
  if (argc >= 3 && strncmp(argv[1], "-u", 2) == 0) {
    abspath(nullptr, nullptr);
    long v = argc == 3 ? 0 : strtol(argv[3], nullptr, 10);
    return get_project_version(abspath(nullptr, argv[2]), v);
  }
  int status = first_pass(argc, argv, s);
  if (status >= 0) return status;
  // Every switch is checked before anything is created.
  status = second_pass(argc, argv, s);
  if (status >= 0) return status;
  if (s.client_now) return orvn(argc, argv);
  find_home();
  if (s.dump_vars || s.dump_opts) return config_command_line(argc, argv);

  the_socket = new tcp_server_socket(port_number(static_cast<unsigned>(geteuid()), _debug_mode), 1);
  if (the_socket->failed) {
    delete the_socket;
    the_socket = nullptr;
    if (!s.daemon) return orvn(argc, argv);
    fprintf(stderr, "Cannot create server socket, Orvane is probably already running...\n");
    return 1;
  }
  if (!s.no_fork) {
    pid_t child = fork();
    if (child < 0) {
      perror("fork");
      delete the_socket;
      return 1;
    }
    if (child > 0) {
      // The parent's copy must not remove the child's socket file.
      the_socket->path[0] = 0;
      if (!s.wait) return 0;
      usleep(100000);
      return orvn(argc, argv);
    }
    // A client learns who serves it from the socket, which names the
    // process that last called listen(): the parent, gone, until then.
    listen(the_socket->fd, 1);
  }

  KovEdit::alt_display = s.alt_display;
  if (!s.launch_icon) KovEdit::show_launch_icon = false;
  setsid();
  setenv("SSH_ASKPASS_REQUIRE", "prefer", 1);
  setenv("SSH_ASKPASS", _app_orvn, 1);
  install_signals();
  std::set_new_handler(out_of_memory);
  KovBuffer::out_of_memory = [] { KovWidget::out_of_memory_exit(); };
  install_key_question();
  KovWidget::edit_rgb_option = edit_rgb_option;
  fl_open_display();
  XSetIOErrorHandler(display_lost_handler);
  probe_environment(true);  // also the keyboard layout

  std::string rc = KovBuffer::home_dir + (_debug_mode ? "/.orvnrc-debug" : "/.orvnrc");
  raise_stack_limit();
  KovBuffer::debug_mode = _debug_mode;
  bool prefs = load_prefs(KovEdit::no_orvnrc ? nullptr : rc.c_str());
  if (s.font_size > 0) KovWidget::default_font_size = s.font_size;
  Fl::background((KovEdit::gui_background >> 24) & 255, (KovEdit::gui_background >> 16) & 255,
                 (KovEdit::gui_background >> 8) & 255);
  Fl::visual(FL_RGB);
  // A signal is acted on from here on, also at a question of the start (the
  // key of a file named on the command line).
  Fl::add_check(check_terminate);
  if (wake_pipe[0] >= 0) Fl::add_fd(wake_pipe[0], FL_READ, drain_wake_pipe);
  if (prefs) restore_state(s.reopen);
  // The first start shows the About box instead of the splash screen.
  if (!prefs) show_about_box();
  else if (s.splash) show_splash();
  bool icon = s.launch_icon && KovEdit::show_launch_icon;
  if (icon) show_launch_icon();

  start_serving();
  prune_file_info();
  if (sigsetjmp(jbuf, 1) == 0) {
    if (n_files > 0) load_files(files, n_files, s.fundamental, -1, -1);
    if (s.diff) new KovDiff(s.diff_left, s.diff_right, 140, 45);
    // Without the launch icon a server needs a window to be seen.
    if (!KovEdit::the_windows && !KovDiff::diff_windows && (argc == 1 || !icon))
      new KovEdit(KovEdit::def_ncol, KovEdit::def_nlin, -1, -1, -1, nullptr);
  }
  KovEdit::at_startup = false;
  if (!restore_note.empty() && KovEdit::the_windows && KovEdit::the_windows->view)
    KovEdit::the_windows->view->message("%s", restore_note.c_str());
  XSetErrorHandler(MyXErrorHandler);
  sigsetjmp(jbuf, 1);
  // Nothing wakes the server but its events, descriptors, timers and signals
  // (FLTK's own "forever"; Fl::wait() would return at once with no window).
  for (;;) Fl::wait(1e20);
}

// The command line: both passes over the switches, and the parsers of
// search strings, geometries and diff pairs.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/kov_edit.h"
#include "app/startup.h"
#include "core/kov_buffer.h"
#include "core/paths.h"
#include "modes/global_options.h"

char _app_orvn[256] = "";
// Filled by second_pass and the anl_ parsers: switches write into the record of the next file
// name, so a -g or -s applies to the name after it, e.g. "-g 80x25 a.txt" puts both into files[0].
Filereq files[MAX_FILES];
int n_files = 0;
char geometry_string[64] = "";
bool _debug_mode = false;
int64_t max_stack_size = 8 << 20;
StartupState startup;

// Printed by print_usage and by the client on a bad switch.
const char* const usage_text =
    "Usage: orvn [options] [file1 ... fileN]\n"
    "\n"
    "General options:\n"
    "  [-b/-de(bug)]\t\tuse an alternate port number\n"
    "  [-g [WxH][+-X+-Y]]\twindow size and position\n"
    "  [-i/I]\t\tdisplay info on previously edited files\n"
    "  [-D f1 f2]\t\tpop the diff window for f1 and f2\n"
    "  [-o(ptions)]\t\tdisplay global options values\n"
    "  [-s str]\t\tgo to the first occurrence of 'str'\n"
    "  [-u(pdate) prj [v]]\tupdate the files of the project to version v or last\n"
    "  [-v(iew)]\t\tdisplay variables values\n"
    "  [-w[ait]]\t\treturns when the window is closed\n"
    "\n"
    "Client mode options:\n"
    "  [-f(undmd) file(s)]\tforce fundamental mode\n"
    "  [-q(uit)]\t\tterminate the orvn server\n"
    "\n"
    "Server mode options:\n"
    "  [-a(lt-display)]\tuse an alternate set of colours\n"
    "  [-d(aemon)\t\tforce the server mode\n"
    "  [-n(o-fork)]\t\treturns when the server terminate\n"
    "  [-no-or(vnrc)]\tuse the built-in _orvnrc\n"
    "  [-p/-no-splash]\tdo not show the splash screen\n"
    "  [-l/-no-launch-icon]\tdo not show the orvn icon\n"
    "  [-r/-no-r(eopen)]\tdo not open the previous windows\n"
    "  [-f(ontsize) size]\tdefault size of the fonts\n";

// A long form matches any prefix of it, tested over the argument's length
// but never past the long form and its terminating zero.
static bool long_form(const char* arg, const char* form) {
  // A prefix of any length matches: "-a" and "-alt" give "-alt-display", while "-alt-displayX"
  // fails because its extra letter is compared with the form's terminating zero.
  size_t n = strlen(arg);
  if (n > strlen(form) + 1) return false;
  return strncmp(arg, form, n) == 0;
}

// Unlike long_form, any text may follow the prefix.
static bool begins(const char* arg, const char* prefix) {
  return strncmp(arg, prefix, strlen(prefix)) == 0;
}

unsigned port_number(unsigned euid, bool debug) {
  // Example: euid 1000 gives 13,251,000 % 43 = 34, so port 50034, or 51034 in debug; the ports run
  // from 50000 to 50042 or from 51000 to 51042.
  unsigned p = (euid * 13251u) % 43u;
  return p + (debug ? 51000u : 50000u);
}

static void print_usage(FILE* out) { fputs(usage_text, out); }

// Returns 1 after an error, 0 when a daemon is to be told to quit, and -1 to go on; most switches
// are only told apart by their second letter here and are checked fully in second_pass.
int first_pass(int argc, char** argv, StartupState& s) {
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (a[0] != '-') continue;
    switch (a[1]) {
      case 'a':
        if (long_form(a, "-alt-display")) s.alt_display = true;
        break;
      case 'b': case 'D': case 'f': case 'g': case 'l': case 'p': case 'r': case 's':
        break;
      case 'd':
        // Any switch beginning "-de" means debug; otherwise a prefix of "-daemon", down to "-d"
        // alone, means daemon.
        if (strncmp(a, "-de", 3) == 0)
          _debug_mode = true;
        else if (long_form(a, "-daemon"))
          s.daemon = true;
        break;
      case 'i': case 'I':
        s.client_now = true;
        break;
      case 'n':
        // "-no-or" and longer are left to the loop below; "-no" alone still counts as a prefix of
        // "-no-fork".
        if (begins(a, "-no-orvnrc") || strncmp(a, "-no-or", 6) == 0) break;
        if (long_form(a, "-no-fork") || strcmp(a, "-n") == 0) s.no_fork = true;
        break;
      case 'o':
        s.dump_opts = true;
        break;
      case 'q':
        // Order matters: a -q after a daemon switch quits the daemon, while one before it or
        // without it makes this run a client.
        if (s.daemon) s.quit_daemon = true;
        else s.client_now = true;
        break;
      case 'u':
        print_usage(stderr);
        return 1;
      case 'v':
        s.dump_vars = true;
        break;
      case 'w':
        // The value after -w must be present and not a switch; it is stepped over so this loop
        // does not read it as one.
        if (i + 1 >= argc || argv[i + 1][0] == '-') {
          fprintf(stderr, "usage: %s [options] -w file_1 ... file_N\n", argv[0]);
          return 1;
        }
        s.wait = true;
        i++;
        break;
      // A position such as "-10+20" given to -g starts with a minus and a digit, and is passed
      // over here.
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        break;
      default:
        print_usage(stderr);
        return 1;
    }
  }
  for (int i = 1; i < argc; i++) {
    // This loop looks at every argument, option values included, so a debug or no-orvnrc switch
    // counts wherever it stands.
    if (strncmp(argv[i], "-de", 3) == 0 || strcmp(argv[i], "-b") == 0) _debug_mode = true;
    if (strncmp(argv[i], "-no-orvnrc", 6) == 0) KovEdit::no_orvnrc = true;
  }
  return s.quit_daemon ? 0 : -1;
}

static Filereq& record(int n) {
  // n must be below MAX_FILES; second_pass clamps it before calling.
  Filereq& r = files[n];
  return r;
}

static void clear_record(int n) {
  memset(&files[n], 0, sizeof(Filereq));
  // A w and h of -1 mean that no size was given, as parse_geometry also reports.
  files[n].w = files[n].h = -1;
}

bool anl_sstring(char** argv, int argc, int& i, int n) {
  if (i + 1 >= argc || argv[i + 1][0] == '-') {
    fprintf(stderr, "Error: -s option needs a string to be searched.\n");
    return false;
  }
  // The next argument is consumed. The escapes n, r and t become control characters and any other
  // escaped character stands for itself, so "a\tb" gives a, a tab, b; at most 63 characters are
  // kept before the terminating zero.
  const char* s = argv[++i];
  char* out = record(n).search;
  int k = 0;
  while (*s && k < 63) {
    char c = *s++;
    if (c == '\\' && *s) {
      char e = *s++;
      c = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
    }
    out[k++] = c;
  }
  out[k] = 0;
  return true;
}

// Accepts a size WxH, a size followed by a position, or a position alone, each coordinate led by +
// or -. Positions are stored one past their value with their sign, so a given 0 stays apart from
// the default 0: "80x25+10-20" gives w 80, h 25, x 11, y -21, and "+0+0" gives 1 and 1.
bool KovEdit::parse_geometry(const char* text, int& w, int& h, int& x, int& y) {
  w = h = -1;
  x = y = 0;
  if (!text || !*text) return false;
  const char* p = text;
  // A size must begin with 1 to 9, so "0x5" is refused.
  if (*p >= '1' && *p <= '9') {
    int ww, hh;
    if (sscanf(p, "%dx%d", &ww, &hh) != 2) return false;
    w = ww;
    h = hh;
    while (*p && *p != '+' && *p != '-') p++;
    // A size alone leaves x and y at 0, meaning no position.
    if (!*p) return true;
  } else if (*p != '+' && *p != '-') {
    return false;
  }
  int sx = *p == '-' ? -1 : 1;
  int X, Y;
  char sep;
  if (sscanf(p + 1, "%d%c%d", &X, &sep, &Y) != 3 || (sep != '+' && sep != '-')) return false;
  x = sx * (X + 1);
  y = sep == '+' ? Y + 1 : -(Y + 1);
  return true;
}

// A number given for an integer option on the command line obeys the
// option's range, as in the configuration file.
static bool option_in_range(const char* option, long long v) {
  std::string error = int_range_error(option, v);
  if (error.empty()) return true;
  fprintf(stderr, "%s\n", error.c_str());
  return false;
}

bool anl_geometry(char** argv, int argc, int& i, int n) {
  if (i + 1 >= argc) {
    fprintf(stderr, "Bad geometry spec: '%s' (+-X+-Y)\n", "");
    return false;
  }
  const char* arg = argv[++i];
  int w, h, x, y;
  if (!KovEdit::parse_geometry(arg, w, h, x, y)) {
    fprintf(stderr, "invalid geometry: '-g %s' (-g [WxH][+-X+-Y])\n", arg);
    return false;
  }
  // Only sizes that were given are checked, against the ranges of num_columns and num_lines;
  // positions are not checked.
  if ((w >= 0 && !option_in_range("num_columns", w)) || (h >= 0 && !option_in_range("num_lines", h))) return false;
  Filereq& r = record(n);
  r.w = w;
  r.h = h;
  r.x = x;
  r.y = y;
  return true;
}

bool anl_diff_string(char** argv, int argc, int& i, char* left, char* right) {
  if (i + 2 >= argc || argv[i + 1][0] == '-' || argv[i + 2][0] == '-') {
    fprintf(stderr, "Error: -D(iff) option needs two files to compare.\n");
    return false;
  }
  // Both names are made absolute and cut at 511 bytes; the two values are consumed.
  snprintf(left, 512, "%s", abspath(nullptr, argv[i + 1]));
  snprintf(right, 512, "%s", abspath(nullptr, argv[i + 2]));
  i += 2;
  return true;
}

bool crypted_file(const char* path) {
  // A FIFO named in the state file must not hold up the start.
  FILE* f = KovBuffer::open_regular(path);
  // A path that does not open as a regular file counts as crypted, while one shorter than four
  // bytes does not.
  if (!f) return true;
  unsigned char h[4];
  bool got = fread(h, 1, 4, f) == 4;
  fclose(f);
  if (!got) return false;
  static const unsigned char rotor[4] = {0xA3, 0x7F, 0xB2, 0x47};
  static const unsigned char aes[4] = {0xA4, 0x7F, 0xB1, 0x47};
  // Otherwise the first four bytes must equal one of the two fixed headers.
  return memcmp(h, rotor, 4) == 0 || memcmp(h, aes, 4) == 0;
}

static void unknown_switch(const char* prog, const char* arg) {
  fprintf(stderr, "%s: unknown switch: '%s'\n", prog, arg);
  print_usage(stderr);
}

// Rebuilds the file list from the start; returns 1 after an error and -1 otherwise, never 0.
int second_pass(int argc, char** argv, StartupState& s) {
  n_files = 0;
  clear_record(0);
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (a[0] != '-') {
      // With -w, the names are passed over here.
      if (s.wait) continue;  // the waiting client hands these over itself
      if (n_files >= MAX_FILES) {
        fprintf(stderr, "%s: too many files (at most %d)\n", argv[0], MAX_FILES);
        return 1;
      }
      if (strlen(a) >= sizeof files[n_files].name) {
        // A cut name would be another file.
        fprintf(stderr, "%s: file name too long: '%s'\n", argv[0], a);
        return 1;
      }
      snprintf(files[n_files].name, sizeof files[n_files].name, "%s", a);
      n_files++;
      if (n_files < MAX_FILES) clear_record(n_files);
      continue;
    }
    // Once MAX_FILES names are stored, later switches go into the last record rather than past the
    // array.
    int cur = n_files < MAX_FILES ? n_files : MAX_FILES - 1;
    switch (a[1]) {
      case 'a':
        // The comma expression prints the message and the usage, then returns 1.
        if (!long_form(a, "-alt-display")) return unknown_switch(argv[0], a), 1;
        break;
      case 'b':
        if (strcmp(a, "-b") != 0) return unknown_switch(argv[0], a), 1;
        break;
      case 'd':
        if (strncmp(a, "-de", 3) != 0 && !long_form(a, "-daemon") && !long_form(a, "-debug"))
          return unknown_switch(argv[0], a), 1;
        break;
      case 'D':
        s.diff = true;
        if (!anl_diff_string(argv, argc, i, s.diff_left, s.diff_right)) return 1;
        break;
      case 'f':
        // At least "-fu" or "-fo" is needed, so a bare "-f" reaches the third branch.
        if (strncmp(a, "-fu", 3) == 0 && long_form(a, "-fundmd")) {
          s.fundamental = true;
        } else if (strncmp(a, "-fo", 3) == 0 && long_form(a, "-fontsize")) {
          if (i + 1 >= argc) {
            fprintf(stderr, "usage: %s -f(ontsize) number\n", argv[0]);
            return 1;
          }
          char* end;
          const char* n = argv[++i];
          errno = 0;
          // The number it begins with, as the configuration reads one.
          long long v = strtoll(n, &end, 0);
          if (end == n || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
            fprintf(stderr, "integer value expected, got: '%s'\n", n);
            return 1;
          }
          if (!option_in_range("fontsize", v)) return 1;
          s.font_size = static_cast<int>(v);
        } else if (strcmp(a, "-f") == 0) {
          if (i + 1 >= argc) {
            fprintf(stderr, "usage: %s -f(ontsize) number\n   or: %s -f(undamental) file_1 ... file_N\n",
                    argv[0], argv[0]);
            return 1;
          }
          // A number first makes it a size.
          char* end;
          errno = 0;
          // Base 10 here: "-f 0x10" reads 0 and stops at the x. Without a leading number, e.g. "-f
          // a.txt", the switch means fundamental and the name is read as a file on the next turn.
          long long size = strtoll(argv[i + 1], &end, 10);
          if (end != argv[i + 1]) {
            if (errno == ERANGE || size < INT_MIN || size > INT_MAX) {
              fprintf(stderr, "integer value expected, got: '%s'\n", argv[i + 1]);
              return 1;
            }
            if (!option_in_range("fontsize", size)) return 1;
            s.font_size = static_cast<int>(size);
            i++;
          } else {
            s.fundamental = true;
          }
        } else {
          return unknown_switch(argv[0], a), 1;
        }
        break;
      case 'g':
        if (!anl_geometry(argv, argc, i, cur)) return 1;
        break;
      case 'l':
        if (strcmp(a, "-l") != 0) return unknown_switch(argv[0], a), 1;
        s.launch_icon = false;
        break;
      case 'n':
        // Each long form needs its letters up to the one that tells it apart, e.g. "-no-s" for
        // -no-splash; the -no-or and -no-fork forms were acted on in the first pass and are only
        // accepted here.
        if (strncmp(a, "-no-l", 5) == 0 && long_form(a, "-no-launch-icon")) s.launch_icon = false;
        else if (strncmp(a, "-no-s", 5) == 0 && long_form(a, "-no-splash")) s.splash = false;
        else if (strncmp(a, "-no-r", 5) == 0 && long_form(a, "-no-reopen")) s.reopen = false;
        else if (strncmp(a, "-no-or", 6) == 0 || long_form(a, "-no-fork")) {
        } else {
          return unknown_switch(argv[0], a), 1;
        }
        break;
      case 'p':
        if (strcmp(a, "-p") != 0) return unknown_switch(argv[0], a), 1;
        s.splash = false;
        break;
      case 'r':
        if (strcmp(a, "-r") != 0) return unknown_switch(argv[0], a), 1;
        s.reopen = false;
        break;
      case 's':
        if (!anl_sstring(argv, argc, i, cur)) return 1;
        break;
      case 'w':
        // This matches first_pass, which insists on a value after -w.
        i++;  // the file after -w belongs to the waiting client
        break;
      case 'o': case 'v': case 'i': case 'I': case 'q':
        break;  // acted on in the first pass
      default:
        return unknown_switch(argv[0], a), 1;
    }
  }
  // -1 tells the caller to go on starting.
  return -1;
}

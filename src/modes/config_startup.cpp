// Reading the configuration at start-up, and the command-line switches -v
// and -o that print what it gives.
#include <FL/Fl.H>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/kov_widget.h"
#include "core/resources.h"
#include "modes/config_parser.h"
#include "modes/global_option_vars.h"

const char* builtin_config(size_t* size) {
  return reinterpret_cast<const char*>(find_resource("config/orvnrc", size));
}

static void parse_builtin() {
  size_t size = 0;
  const char* text = builtin_config(&size);
  if (!text) return;
  char* copy = new char[size + 1];
  memcpy(copy, text, size);
  copy[size] = 0;
  const char* saved = KovMode::config_file;
  KovMode::config_file = nullptr;
  KovMode::anasyn(copy);
  KovMode::config_file = saved;
  delete[] copy;
}

static bool write_builtin(const char* path) {
  FILE* f = fopen(path, "wx");  // never replaces a file that appeared meanwhile
  if (!f) return false;
  size_t size = 0;
  const char* text = builtin_config(&size);
  bool ok = text && fwrite(text, 1, size, f) == size;
  if (fclose(f) != 0) ok = false;
  return ok;
}

bool load_prefs(const char* path) {
  bool result = true;
  init_builtin_modes();
  if (!path) {
    fprintf(stderr, "Using the built-in configuration file ...\n");
    parse_builtin();
  } else {
    size_t n = strlen(path);
    char* copy = new char[n + 1];
    memcpy(copy, path, n + 1);
    KovMode::included_files[0] = copy;
    KovMode::n_included_files = 1;
    KovMode::current_file_index = 0;
    FILE* f = fopen(path, "rb");
    std::string text;
    bool readable = f && read_whole_file(f, text);
    int error = errno;
    if (f) fclose(f);
    if (readable) {
      KovMode::config_file = copy;
      std::vector<char> buf(text.begin(), text.end());
      buf.push_back(0);
      KovMode::anasyn(buf.data());
    } else if (!f && error == ENOENT) {
      if (write_builtin(path)) {
        fprintf(stderr, "No configuration file has been found;\nA standard one has been written in: '%s'\n", path);
        result = false;
      } else {
        fprintf(stderr, "Cannot write a configuration file in '%s': %s\n", path, strerror(errno));
      }
      parse_builtin();
    } else {
      // The file exists but cannot be read: it is left as it is.
      fprintf(stderr, "Cannot read the configuration file '%s': %s; using the built-in configuration\n",
              path, strerror(error));
      parse_builtin();
    }
  }
  finish_modes();
  // Lines that cross the window edge are marked in the Fundamental mode's
  // style-1 colour unless the option says otherwise.
  if (KovWidget::long_line_colour == 0xffffffff) {
    bool fundamental_redefined = false;
    for (int i = 0; i < KovMode::n_mode_definitions; i++)
      if (strcmp(KovMode::mode_definitions[i]->name, "Fundamental") == 0) fundamental_redefined = true;
    KovWidget::long_line_colour =
        fundamental_redefined ? KovWidget::default_fold_mark_colour : 0x00ffff00;
  }
  // Start-up is over: a configuration text parsed later never ends the program.
  KovMode::exit_on_syntax = false;
  return result;
}

// What the configuration language reads as built-in variables.
void probe_environment(bool with_screens) {
  const char* home = getenv("HOME");
  KovBuffer::home_dir = home ? home : "";
  KovWidgetVars::user_name = getenv("USER");
  if (gethostname(KovEditVars::hostname, sizeof KovEditVars::hostname) != 0) KovEditVars::hostname[0] = 0;
  KovEditVars::hostname[sizeof KovEditVars::hostname - 1] = 0;
  static std::string lang, charset;
  const char* l = getenv("LANG");
  if (!l || strcmp(l, "C") == 0) {
    lang = "en";
    charset = "ISO-8859-1";
  } else {
    lang = std::string(l).substr(0, 2);
    const char* dot = strchr(l, '.');
    charset = dot ? dot + 1 : "ISO-8859-1";
  }
  KovWidgetVars::user_lang = lang.c_str();
  KovWidgetVars::user_charset = charset.c_str();
  KovWidgetVars::os_type = "Linux";
  KovWidgetVars::user_admin = geteuid() == 0;
  if (!with_screens) return;
  // FLTK ends the program when it cannot open the display: ask X first.
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  XCloseDisplay(d);
  KovEditVars::n_screens = Fl::screen_count();
  for (int i = 0; i < KovEditVars::n_screens && i < 8; i++) {
    float h = 0, v = 0;
    Fl::screen_dpi(h, v, i);
    KovEditVars::screen_res[i] = static_cast<int>(h + 0.5f);
  }
  int x, y, w, h;
  Fl::screen_xywh(x, y, w, h);
  KovEditVars::scr_w = w;
  KovEditVars::scr_h = h;
}

int config_command_line(int argc, char** argv) {
  bool variables = false, options = false, no_orvnrc = false, alt_display = false;
  for (int i = 1; i < argc; i++) {
    if (strncmp(argv[i], "-v", 2) == 0) variables = true;
    else if (strncmp(argv[i], "-o", 2) == 0) options = true;
    else if (strncmp(argv[i], "-no-orvnrc", 6) == 0) no_orvnrc = true;
    else if (strcmp(argv[i], "-a") == 0 || strcmp(argv[i], "-alt-display") == 0) alt_display = true;
  }
  if (!variables && !options) return -1;
  KovEditVars::alt_display = alt_display;
  probe_environment(true);
  if (variables) {
    KovMode::dump_variables();
    return 0;
  }
  std::string path = KovBuffer::home_dir + "/.orvnrc";
  if (path.size() >= 128) {
    fprintf(stderr, "Configuration path too long: %s\n", path.c_str());
    return 1;
  }
  load_prefs(no_orvnrc ? nullptr : path.c_str());
  KovMode::dump_options();
  return 0;
}

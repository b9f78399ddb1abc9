// Reading the configuration at start-up, and the command-line switches -v
// and -o that print what it gives.
#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
// After <cstdio>: it names FILE without including it.
#include <X11/extensions/XKBrules.h>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/kov_widget.h"
#include "core/resources.h"
#include "modes/config_parser.h"
#include "modes/global_option_vars.h"
#include "modes/kov_settings.h"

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
      parse_file_text(text);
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
  if (KovWidget::long_line_colour == 0xffffffff && KovWidget::fundamental_mode)
    KovWidget::long_line_colour = KovWidget::fundamental_mode->colour[1];
  // Start-up is over: a configuration text parsed later never ends the program.
  KovMode::exit_on_syntax = false;
  return result;
}

// What the configuration language reads as built-in variables.
void probe_environment(bool with_screens) {
  KovWidget::user_name = getenv("USER");
  if (gethostname(KovSettings::hostname, sizeof KovSettings::hostname) != 0) KovSettings::hostname[0] = 0;
  KovSettings::hostname[sizeof KovSettings::hostname - 1] = 0;
  static std::string lang, charset;
  const char* l = getenv("LANG");
  // The language is what comes before the territory, the character set or
  // the modifier ("fr_FR.UTF-8@euro"); "C" and "POSIX" are no language.
  std::string name = l ? std::string(l).substr(0, strcspn(l, "_.@")) : "";
  if (name.empty() || name == "C" || name == "POSIX") {
    lang = "en";
  } else {
    lang = name.substr(0, 2);
  }
  const char* dot = l ? strchr(l, '.') : nullptr;
  charset = dot ? std::string(dot + 1).substr(0, strcspn(dot + 1, "@")) : "ISO-8859-1";
  if (charset.empty()) charset = "ISO-8859-1";
  KovWidget::user_lang = lang.c_str();
  KovWidget::user_charset = charset.c_str();
  KovWidget::os_type = "Linux";
  KovWidget::user_admin = geteuid() == 0;
  if (!with_screens) return;
  // With FLTK's display open (the server) FLTK knows every screen; otherwise
  // (-v, -o) X is asked directly, since FLTK ends the program when it cannot
  // open the display.
  bool own = !fl_display;
  Display* d = own ? XOpenDisplay(nullptr) : fl_display;
  if (!d) return;
  if (own) {
    int s = DefaultScreen(d);
    KovSettings::n_screens = 1;
    KovSettings::screen_num = 0;
    KovSettings::scr_w = DisplayWidth(d, s);
    KovSettings::scr_h = DisplayHeight(d, s);
    int mm = DisplayWidthMM(d, s);
    KovSettings::screen_res[0] = mm > 0 ? static_cast<int>(KovSettings::scr_w * 25.4 / mm + 0.5) : 0;
  } else {
    KovSettings::n_screens = Fl::screen_count();
    for (int i = 0; i < KovSettings::n_screens && i < 8; i++) {
      float h = 0, v = 0;
      Fl::screen_dpi(h, v, i);
      KovSettings::screen_res[i] = static_cast<int>(h + 0.5f);
    }
    int x, y;
    Fl::screen_xywh(x, y, KovSettings::scr_w, KovSettings::scr_h);
  }
  char* rules = nullptr;
  XkbRF_VarDefsRec names = {};
  if (XkbRF_GetNamesProp(d, &rules, &names) && names.layout) {
    snprintf(KovWidget::kbd_layout, sizeof KovWidget::kbd_layout, "%s", names.layout);
    KovWidget::us_keyboard = strncmp(names.layout, "us", 2) == 0;
  }
  free(rules);
  free(names.model);
  free(names.layout);
  free(names.variant);
  free(names.options);
  if (own) XCloseDisplay(d);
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
  KovSettings::alt_display = alt_display;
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

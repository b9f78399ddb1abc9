// What one build's configuration reading makes of option values. Built by
// previous_option_values.sh inside an older commit's sources (as one of its
// benchmarks, which link the editor's library), so it keeps to what every
// build since the option tables had: anasyn, reset_config_state, the option
// texts. Reads lines "option | value" ("mode:option" for a mode option) and
// prints "option | value | = TEXT" when the value was taken, TEXT being the
// option as the build then shows it, or "option | value | ! MESSAGE" with
// the first message it gave.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "modes/config_parser.h"
#include "modes/kov_mode.h"
#include "modes/kov_settings.h"

namespace {

// Parses text as a configuration file of its own; the first message given.
std::string parse(const std::string& text) {
  reset_config_state();
  KovMode::exit_on_syntax = false;
  KovMode::config_file = "test.rc";
  char path[] = "/tmp/orvn-values-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return "cannot make a temporary file";
  fflush(stderr);
  int saved = dup(2);
  dup2(fd, 2);
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back(0);
  KovMode::anasyn(buf.data());
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string err;
  char block[4096];
  ssize_t n;
  lseek(fd, 0, SEEK_SET);
  while ((n = read(fd, block, sizeof block)) > 0) err.append(block, static_cast<size_t>(n));
  close(fd);
  unlink(path);
  // "\033[1;31mtest.rc:N: \033[m MESSAGE\n"
  size_t at = err.find("\033[m ");
  if (at != std::string::npos) err = err.substr(at + 4);
  return err.substr(0, err.find('\n'));
}

std::string global_text(const std::string& option) {
  char buf[256];
  int row = KovMode::get_global_option_index(option.c_str());
  return row < 0 ? "no such option" : KovMode::global_option_text(row, buf);
}

// A style's colours as "#rrggbb", with the PDF colour after it when there
// is one; other options as the mode's own text of them.
std::string mode_text(KovMode* m, const std::string& option) {
  if (!m) return "no mode";
  int index = KovMode::get_mode_option_index(option.c_str());
  if (index < 0) return "no such option";
  int code = KovMode::options[index].code;
  const int colour_code = 104;
  if (code >= colour_code + 3 && code < colour_code + MODE_STYLES) {
    int s = code - colour_code;
    char buf[32];
    if (m->pdf_colour[s]) snprintf(buf, sizeof buf, "#%6.6x #%6.6x", m->colour[s] >> 8, m->pdf_colour[s] >> 8);
    else snprintf(buf, sizeof buf, "#%6.6x", m->colour[s] >> 8);
    return buf;
  }
  char buf[256];
  return m->get_mode_option_value(code, buf);
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    size_t bar = line.find(" | ");
    if (line.empty() || line[0] == '#' || bar == std::string::npos) continue;
    std::string option = line.substr(0, bar), value = line.substr(bar + 3);
    bool mode = option.compare(0, 5, "mode:") == 0;
    std::string name = mode ? option.substr(5) : option;
    std::string said, text;
    if (mode) {
      said = parse("styles = KeywordStyle\ndefmode M {\n\t" + name + ": " + value + "\n}\n");
      if (said.empty()) text = mode_text(KovSettings::name2mode("M"), name);
    } else {
      said = parse(name + " = " + value + "\n");
      if (said.empty()) text = global_text(name);
    }
    std::cout << option << " | " << value << " | " << (said.empty() ? "= " + text : "! " + said) << "\n";
  }
  return 0;
}

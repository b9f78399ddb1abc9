// What one build's configuration reading makes of option values. Built by
// previous_option_values.sh inside an older commit's sources (as one of its
// benchmarks, which link the editor's library), so it keeps to what every
// build since the option tables had: anasyn, reset_config_state, the option
// texts, shown as the tests show them. Reads lines "option | value" ("mode:option" for a mode option) and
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
// The tests' own texts of an option (global_text, mode_text), copied in
// beside this file.
#ifndef ORVN_SOURCE_DIR
#define ORVN_SOURCE_DIR "."
#endif
#include "option_value_table.h"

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

#pragma once
// The table of option values in option_values.table: what a configuration
// file, the option editor and the command line accept and refuse.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "modes/kov_mode.h"

struct OptionValueRow {
  std::string option;   // the option's name
  bool mode = false;    // a mode option
  std::string value;    // as written after "="
  bool accepted = false;
  std::string outcome;  // accepted: the option's text afterwards; refused: the message
  int line = 0;         // in the table, for failure messages

  std::string file = "option_values.table";
  std::string where() const { return file + ":" + std::to_string(line) + ": " + option + " = " + value; }
};

// The rows in table order; empty when the table cannot be read. Other
// tables of tests/config/ in the same format are read by their file name.
inline std::vector<OptionValueRow> option_value_table(const std::string& file = "option_values.table") {
  std::vector<OptionValueRow> rows;
  std::ifstream in(ORVN_SOURCE_DIR "/tests/config/" + file);
  std::string text;
  for (int n = 1; std::getline(in, text); n++) {
    if (text.empty() || text[0] == '#') continue;
    size_t a = text.find(" | "), b = a == std::string::npos ? a : text.find(" | ", a + 3);
    if (b == std::string::npos || b + 5 > text.size()) return {};  // a malformed line fails the caller
    OptionValueRow r;
    r.option = text.substr(0, a);
    if (r.option.compare(0, 5, "mode:") == 0) {
      r.mode = true;
      r.option.erase(0, 5);
    }
    r.value = text.substr(a + 3, b - a - 3);
    r.accepted = text[b + 3] == '=';
    if (!r.accepted && text[b + 3] != '!') return {};
    r.outcome = text.substr(b + 5);
    r.line = n;
    r.file = file;
    rows.push_back(r);
  }
  return rows;
}

inline std::string global_text(const std::string& option) {
  char buf[256];
  int row = KovMode::get_global_option_index(option.c_str());
  return row < 0 ? "no such option" : KovMode::global_option_text(row, buf);
}

// A mode option as text; a style's colours as "#rrggbb", with the PDF colour
// after it when there is one.
inline std::string mode_text(KovMode* m, const std::string& option) {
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

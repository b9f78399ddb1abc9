// Quoting file names for the lists and records that hold them a line each.
#include "core/name_quote.h"

#include <cstdio>

static bool is_control(unsigned char c) { return c < ' ' || c == 0x7f; }

bool has_control_byte(const std::string& name) {
  for (unsigned char c : name)
    if (is_control(c)) return true;
  return false;
}

std::string quoted_name(const std::string& name) {
  std::string w = "\"";
  for (unsigned char c : name) {
    if (c == '"' || c == '\\') {
      w += '\\';
      w += static_cast<char>(c);
    } else if (is_control(c)) {
      // Written as digits: the editor's buffer keeps no tab or line end of
      // a name as it is, and a line of a record holds no line end.
      char oct[8];
      snprintf(oct, sizeof oct, "\\%03o", c);
      w += oct;
    } else {
      w += static_cast<char>(c);
    }
  }
  return w + "\"";
}

static bool is_octal(char c) { return c >= '0' && c <= '7'; }

bool unquote_name(const std::string& text, size_t& at, std::string& name) {
  size_t i = at + 1, n = text.size();
  name.clear();
  while (i < n) {
    char c = text[i++];
    if (c == '"') {
      at = i;
      return true;
    }
    if (c != '\\' || i == n) {
      name += c;
    } else if (i + 3 <= n && is_octal(text[i]) && is_octal(text[i + 1]) && is_octal(text[i + 2]) &&
               text[i] <= '3') {
      name += static_cast<char>((text[i] - '0') * 64 + (text[i + 1] - '0') * 8 + (text[i + 2] - '0'));
      i += 3;
    } else {
      name += text[i++];
    }
  }
  at = n;
  return false;
}

// The words of the project's file list.
#include "repository/file_list.h"

#include <cstdio>

static bool is_blank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

static bool is_control(unsigned char c) { return c < ' ' || c == 0x7f; }

std::string file_list_word(const std::string& name) {
  bool quote = name.empty() || name[0] == '"';
  for (unsigned char c : name) quote = quote || is_blank(c) || is_control(c);
  if (!quote) return name;
  std::string w = "\"";
  for (unsigned char c : name) {
    if (c == '"' || c == '\\') {
      w += '\\';
      w += static_cast<char>(c);
    } else if (is_control(c)) {
      // Written as digits: the editor's buffer keeps no tab or line end of
      // a name as it is.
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

bool file_list_names(const std::string& text, std::vector<std::string>& names, std::string& bad) {
  size_t i = 0, n = text.size();
  while (true) {
    while (i < n && is_blank(static_cast<unsigned char>(text[i]))) i++;
    if (i == n) return true;
    std::string name;
    if (text[i] != '"') {
      while (i < n && !is_blank(static_cast<unsigned char>(text[i]))) name += text[i++];
      names.push_back(name);
      continue;
    }
    size_t start = i++;
    bool closed = false;
    while (i < n && !closed) {
      char c = text[i++];
      if (c == '"') {
        closed = true;
      } else if (c != '\\' || i == n) {
        name += c;
      } else if (i + 3 <= n && is_octal(text[i]) && is_octal(text[i + 1]) && is_octal(text[i + 2]) && text[i] <= '3') {
        name += static_cast<char>((text[i] - '0') * 64 + (text[i + 1] - '0') * 8 + (text[i + 2] - '0'));
        i += 3;
      } else {
        name += text[i++];
      }
    }
    if (!closed || (i < n && !is_blank(static_cast<unsigned char>(text[i])))) {
      // Shown up to its line's end, or to the blank after the stray text.
      size_t end = closed ? i : start;
      while (end < n && text[end] != '\n' && (!closed || !is_blank(static_cast<unsigned char>(text[end])))) end++;
      bad = text.substr(start, end - start);
      return false;
    }
    names.push_back(name);
  }
}

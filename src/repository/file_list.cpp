// The words of the project's file list.
#include "repository/file_list.h"

#include "core/name_quote.h"

// Blank means a space or any byte from tab through carriage return: tab, line feed, vertical tab,
// form feed and carriage return.
static bool is_blank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string file_list_word(const std::string& name) {
  // An empty name is quoted so that it still shows as a word. A name with a leading quote is
  // quoted so that it is not read back as a quoted name.
  bool quote = name.empty() || name[0] == '"' || has_control_byte(name);
  for (unsigned char c : name) quote = quote || is_blank(c);
  return quote ? quoted_name(name) : name;
}

bool file_list_names(const std::string& text, std::vector<std::string>& names, std::string& bad) {
  size_t i = 0, n = text.size();
  while (true) {
    while (i < n && is_blank(static_cast<unsigned char>(text[i]))) i++;
    // Empty text, or blanks after the last name, end the list with true.
    if (i == n) return true;
    std::string name;
    if (text[i] != '"') {
      while (i < n && !is_blank(static_cast<unsigned char>(text[i]))) name += text[i++];
      names.push_back(name);
      continue;
    }
    size_t start = i;
    bool closed = unquote_name(text, i, name);
    // A closing quote must be followed by a blank or the text's end, so "a"b is refused.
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

#pragma once
// The file list that project-file-list writes and create-repository reads:
// names separated by blanks and line ends. A name that a blank would split
// (or that begins with a double quote) is written between double quotes,
// where a backslash takes the next character as it is and three octal
// digits after it stand for one byte (a tab, a line end).
#include <string>
#include <vector>

// The name as the list writes it.
std::string file_list_word(const std::string& name);

// The names of a list's text, in order. False when a quoted name is not
// closed, or its closing quote is followed by more than a blank: bad then
// holds the text of that word as far as it goes.
bool file_list_names(const std::string& text, std::vector<std::string>& names, std::string& bad);

#pragma once
// A file name written where a blank or a line end would cut it (the project's
// file list, the state file): between double quotes, where a backslash takes
// the next character as it is and three octal digits after it stand for one
// byte (a tab, a line end).
#include <string>

// The name between double quotes, every control byte as three digits.
std::string quoted_name(const std::string& name);

// Reads the quoted name that begins at text[at] (a double quote) into name;
// at ends past the closing quote. False when the quote is not closed
// (at then at the text's end, name as far as it went).
bool unquote_name(const std::string& text, size_t& at, std::string& name);

// Whether the name holds a byte that a line of text cannot hold as it is.
bool has_control_byte(const std::string& name);

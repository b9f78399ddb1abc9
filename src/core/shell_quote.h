#pragma once
#include <string>

// A text as one shell word: in single quotes, each inner quote closed,
// escaped and reopened. File names never reach a shell unquoted.
std::string shell_quote(const std::string& s);

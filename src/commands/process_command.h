#pragma once
#include <string>

// The shell command of process-buffer: the mode's command, run in the
// file's folder, with every "%b" (the file without its extension) and "%f"
// (the file) standing for the name as one word, whether the template
// writes them bare, inside quotes or within a word.
std::string process_command_line(const char* command, const char* file);

#include "core/shell_quote.h"

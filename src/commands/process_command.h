#pragma once
#include <string>

// The shell command of process-buffer: the mode's command with every "%b" (the
// file without its extension) and "%f" (the file) put in, run in the file's
// folder. Folder and file name are quoted for the shell.
std::string process_command_line(const char* command, const char* file);

#include "core/shell_quote.h"

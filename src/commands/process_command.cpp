// process-buffer: a mode's processing command run on the buffer's file.
#include "commands/process_command.h"

#include <FL/Fl.H>

#include <cstdlib>
#include <string>

#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "core/shell_quote.h"
#include "modes/kov_mode.h"

std::string process_command_line(const char* command, const char* file) {
  std::string path = file;
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string base = path;
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base = base.substr(0, dot);
  std::string line = "cd " + shell_quote(dir) + "; ";
  // Every "%b" and "%f" takes the name; any other '%' pair stands for nothing.
  for (const char* c = command; *c; c++) {
    if (*c != '%') {
      line += *c;
      continue;
    }
    if (c[1] == 'b') line += shell_quote(base);
    else if (c[1] == 'f') line += shell_quote(path);
    if (c[1]) c++;
  }
  return line + " </dev/zero >/dev/null 2>&1";
}

bool KovWidget::process_buffer(int, void*) {
  KovEdit* e = KovEdit::owner_of(this);
  if (!e || e->kind != 1 || !mode || !mode->process_command || !file_name) return false;
  if (modified) save_same_file(1, nullptr);
  message("Processing buffer ...");
  Fl::flush();
  std::string line = process_command_line(mode->process_command, file_name);
  if (line.size() > 1023) {
    message("Processing buffer ... error (command too long)");
    return false;
  }
  int status = system(line.c_str());
  message("Processing buffer ... %s", status == 0 ? "success" : "error");
  return false;
}

// process-buffer: a mode's processing command run on the buffer's file.
#include "commands/process_command.h"

#include <FL/Fl.H>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "core/shell_quote.h"
#include "modes/kov_mode.h"

namespace {

// Where a place of the user's template stands for the shell.
enum class Quoting { none, single, dual, backquote };

// The template with "%f" and "%b" turned into the shell's first and second
// positional parameters, written so that each is one word whatever quotes
// surround it: "${1}" bare, ${1} inside double quotes, '"${1}"' inside
// single quotes (which would keep it from being expanded). The names
// themselves never enter the script: the shell gets them as its arguments.
std::string script_of(const char* command) {
  std::vector<Quoting> open{Quoting::none};
  // Parentheses open in each command substitution "$(" begun.
  std::vector<int> depth{0};
  std::string out;
  for (const char* c = command; *c; c++) {
    Quoting q = open.back();
    if (*c == '%') {
      if (c[1] == 'f' || c[1] == 'b') {
        std::string ref = c[1] == 'f' ? "${1}" : "${2}";
        out += q == Quoting::dual ? ref : q == Quoting::single ? "'\"" + ref + "\"'" : "\"" + ref + "\"";
      }
      // Any other '%' pair stands for nothing.
      if (c[1]) c++;
      continue;
    }
    out += *c;
    if (q == Quoting::single) {
      if (*c == '\'') open.pop_back();
      continue;
    }
    if (*c == '\\' && c[1]) {
      out += *++c;
      continue;
    }
    if (*c == '$' && c[1] == '(') {
      out += *++c;
      open.push_back(Quoting::none);
      depth.push_back(1);
    } else if (*c == '`') {
      if (q == Quoting::backquote) open.pop_back();
      else open.push_back(Quoting::backquote);
    } else if (*c == '"') {
      if (q == Quoting::dual) open.pop_back();
      else open.push_back(Quoting::dual);
    } else if (*c == '\'' && q != Quoting::dual) {
      open.push_back(Quoting::single);
    } else if (q != Quoting::dual && depth.size() > 1 && (*c == '(' || *c == ')')) {
      depth.back() += *c == '(' ? 1 : -1;
      if (depth.back() == 0) {
        depth.pop_back();
        open.pop_back();
      }
    }
    if (open.empty()) open.push_back(Quoting::none);
  }
  return out;
}

}  // namespace

std::string process_command_line(const char* command, const char* file) {
  std::string path = file;
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string base = path;
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base = base.substr(0, dot);
  return "cd " + shell_quote(dir) + "; sh -c " + shell_quote(script_of(command)) + " sh " + shell_quote(path) + " " +
         shell_quote(base) + " </dev/zero >/dev/null 2>&1";
}

bool KovWidget::process_buffer(int, void*) {
  KovEdit* e = KovEdit::owner_of(this);
  if (!e || e->kind != 1 || !mode || !mode->process_command || !file_name) return false;
  if (modified) save_same_file(1, nullptr);
  message("Processing buffer ...");
  Fl::flush();
  // The names travel as the shell's arguments, not in a fixed buffer: a
  // long name makes no command too long.
  std::string line = process_command_line(mode->process_command, file_name);
  int status = system(line.c_str());
  message("Processing buffer ... %s", status == 0 ? "success" : "error");
  return false;
}

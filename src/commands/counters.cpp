// Counting lines and words, setting the cipher key, and running a mode's
// processing command on the buffer's file.
#include <FL/Fl.H>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "core/shell_quote.h"
#include "commands/process_command.h"
#include "modes/kov_mode.h"

bool KovWidget::line_counter(int, void*) {
  // Folded rows are one line: soft breaks do not count.
  message("%d / %d", num_line(point), num_line(text_end));
  return false;
}

bool KovWidget::word_counter(int, void*) {
  unsigned char *from, *to;
  bool selection = sel_active && sel_start && sel_end && sel_start != sel_end;
  if (selection) {
    from = std::min(sel_start, sel_end);
    to = std::max(sel_start, sel_end);
  } else {
    unsigned char* m = mark[0] ? mark[0] : text_start;
    from = std::min(m, point);
    to = std::max(m, point);
  }
  int words = 0;
  bool in_word = false;
  for (unsigned char* p = from; p < to && p < text_end; p++) {
    bool blank = *p == ' ' || *p == '\t' || *p == '\n';
    if (!blank && !in_word) words++;
    in_word = !blank;
  }
  message("%d words in the %s", words, selection ? "selection" : "region");
  return false;
}

bool KovWidget::set_crypt_key(int, void*) {
  KovEdit* e = KovEdit::owner_of(this);
  if (!e || e->kind != 1) return false;
  if (get_key(true)) message("Crypt key set");
  return false;
}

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

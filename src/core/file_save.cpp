// Writing a store's text to a file: soft breaks go out as blanks, filler
// lines of a diff pane are dropped.
#include <cstdio>

#include "core/kov_buffer.h"

bool KovBuffer::write_file(const char* path) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  bool ok = true;
  unsigned char* line = text_start;
  while (ok && line < text_end) {
    unsigned char* nl = line;
    while (nl < text_end && *nl != '\n') nl++;
    bool filler = nl < text_end && style_start[nl - text_start] == FILLER_LINE;
    if (!filler) {
      ok = fwrite(line, 1, nl - line, f) == size_t(nl - line);
      if (ok && nl < text_end)
        ok = fputc(style_start[nl - text_start] == SOFT_BREAK ? ' ' : '\n', f) != EOF;
    }
    line = nl + 1;
  }
  if (fclose(f) != 0) ok = false;
  return ok;
}

// The repository's line scripts come from the editor's diff engine: one
// Myers diff (no fuzzy matching), one script writer and one reader serve the
// diff window and the stored versions alike.
#include "repository/line_script.h"

#include <cstdlib>

#include "core/diff.h"

std::string make_line_script(const unsigned char* a, size_t na, const unsigned char* b, size_t nb) {
  TextDiff d(a, static_cast<int>(na), b, static_cast<int>(nb), false);
  d.m.process(false);
  char* data = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&data, &size);
  if (!f) abort();  // out of memory: nothing sound can be stored
  bool ok = d.m.print_script(f);
  fclose(f);
  std::string script = ok ? std::string(data, size) : std::string();
  free(data);
  if (!ok) abort();
  return script;
}

bool apply_line_script(const unsigned char* old, size_t n, FILE* f, std::vector<unsigned char>& out) {
  out.clear();
  Buffer base(old, static_cast<int>(n), false);
  unsigned char* result = nullptr;
  int len = base.apply_script(f, result);
  if (!result) return false;
  out.assign(result, result + len);
  free(result);
  return true;
}

#pragma once
// The resident memory of the test process, for bounds on what a piece of
// work pages in.
#include <cstdint>
#include <cstdio>

// Resident anonymous memory of this process, in bytes; negative when unknown.
inline int64_t resident_anon() {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "RssAnon: %ld kB", &kb) == 1) break;
  fclose(f);
  return kb * 1024;
}

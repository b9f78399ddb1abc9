// Length classes of the modes' patterns: how many bytes a keyword or a
// delimiter pattern matches when that is fixed.
#include <cstring>

#include "modes/kov_mode.h"

int KovMode::re_length(char* pattern, bool& fixed) {
  fixed = pattern[0] != '^';
  bool variable = false;
  bool escapes = false;
  int count = 0;
  for (const char* p = pattern; *p;) {
    if (p[0] == '\\' && p[1]) {
      escapes = true;
      count++;
      p += 2;
    } else if (*p == '[') {
      fixed = false;
      // The bracket counts its own characters and one more.
      const char* q = p + 1;
      int inside = 2;
      while (*q && *q != ']') {
        q += (q[0] == '\\' && q[1]) ? 2 : 1;
        inside++;
      }
      if (*q != ']') return -2;
      count += inside + 1;
      p = q + 1;
    } else {
      if (*p == '*' || *p == '+') variable = true;
      if (*p == '*' || *p == '+' || *p == '.') fixed = false;
      count++;
      p++;
    }
  }
  if (variable) return -1;
  if (fixed && escapes) {
    // Literal text: the backslashes are dropped.
    char* w = pattern;
    int n = 0;
    for (const char* r = pattern; *r && n < 255; n++) {
      if (r[0] == '\\' && r[1]) r++;
      *w++ = *r++;
    }
    *w = 0;
  }
  return count;
}

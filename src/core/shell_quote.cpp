/*
 * Wraps text in single quotes so a shell reads it as one word.
 */
#include "core/shell_quote.h"

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    // Example: it's becomes 'it'\''s', which a shell reads back as it's.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

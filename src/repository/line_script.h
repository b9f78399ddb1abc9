#pragma once
// Line diff scripts between two texts, as the repository stores its reverse
// deltas:
//   a header of 18 characters and a newline: "%d %d" (net change in lines,
//     net change in bytes) padded with blanks;
//   in ascending order of position, "i %d (%d) (%d)\n" (1-based line of the
//     old text before which it goes, line count, byte count) followed by
//     exactly that many bytes, and "d %d (%d) (%d)\n" (first line, count,
//     bytes) with no text;
//   a terminator of 45 '-' and a newline.
// Inserted text is read by its byte count, so a last line without a newline
// travels like any other.
#include <cstdio>
#include <string>
#include <vector>

// The script that turns text a into text b.
std::string make_line_script(const unsigned char* a, size_t na, const unsigned char* b, size_t nb);

// Applies a script read from f to the text old; out receives the result.
// False for a malformed script (out is then cleared).
bool apply_line_script(const unsigned char* old, size_t n, FILE* f, std::vector<unsigned char>& out);

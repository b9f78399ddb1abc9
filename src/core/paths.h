#pragma once
#include <string>
// Paths as the user sees them, and the clean-up of per-user temporary folders.

// The path with the home directory ($HOME) shown as "~"; a new array
// (delete[] by the caller), or null for a null path.
char* shortname(const char* path);

// Removes every entry beginning with 'U' from dir, then dir itself when that
// left it empty. Reports nothing.
void clean_dir(const char* dir);

// The absolute, normalised form of name, relative to dir (absolute itself) or,
// with dir null, to the folder current at the first call with both null. A
// leading "~" or "~user" is that home folder; a name beginning with '/' or '['
// is absolute. The result is one buffer per thread, overwritten by its next call.
char* abspath(const char* dir, const char* name);

// A name in the editor's character code as the file system spells it (UTF-8),
// and back.
std::string to_disk_name(const char* name);
std::string to_internal_name(const char* name);

#pragma once
// Writing a file whole or not at all: the bytes go to a temporary file
// beside the target, are synced, and the temporary file is renamed over it.
#include <cstddef>
#include <string>

// Writes n bytes to fd, retrying short writes; errno tells why on failure.
bool write_all(int fd, const unsigned char* p, size_t n);

// The file being written: a temporary file beside the target, renamed over
// it by commit(); or, for a device or a pipe, the target itself.
struct SaveTarget {
  std::string target, tmp, dir;
  int fd = -1;
  bool in_place = false;

  // follow_links: a symbolic link at path is saved through to the file it
  // names (an edited file). Without it the link itself is replaced and
  // nothing is ever opened through a name someone else may have planted
  // (a fixed name in a shared folder such as /tmp).
  bool open_for(const char* path, bool follow_links = true);
  // Makes the written bytes the file; errno tells why on failure.
  bool commit();
  ~SaveTarget();
};

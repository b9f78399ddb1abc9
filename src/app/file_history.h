#pragma once
// The file history "._orvn_file_info" in the home folder: one fixed record
// per edited file, so that a file reopens where it was left.
#include <cstdint>
#include <string>

// One record, 560 bytes in host byte order, the same in memory and on disk.
struct FileInfo {
  char path[512];      // absolute path, zero-terminated
  int32_t win_x;       // window position
  int32_t win_y;
  int32_t ncol;        // columns and lines of the window's current view
  int32_t nlin;
  int64_t point;       // byte offsets of point and mark
  int64_t mark;
  int32_t vshift;      // top line shown
  uint32_t time;       // seconds since 1999-12-31 23:00:00 UTC when written
  uint32_t keep_days;  // days the record stays valid
  uint32_t reserved;
};
static_assert(sizeof(FileInfo) == 560, "FileInfo is a file format");

std::string file_info_path();   // home folder + "/._orvn_file_info"
uint32_t info_now();            // the time field of a record written now

// Days a file of folder dir is kept, from the option info_path (entries
// "dir(N)" separated by ':'; "(N)" matches every folder) or else info_delay.
// 0: the file is not recorded. A malformed entry prints "Bad syntax for
// \"info_path\"" and gives 0.
unsigned info_keep_days(const char* dir, const char* info_path, int info_delay);

// The record of path; false when there is none.
bool find_file_info(const char* path, FileInfo& rec);
// The record of path when it is still valid (younger than its keep_days).
bool valid_file_info(const char* path, FileInfo& rec);
// Writes rec over the record with its path, or appends it; false on failure.
bool put_file_info(const FileInfo& rec);
// Drops records of vanished files and expired ones; removes an empty history.
void prune_file_info();
// "    hh:mm:ss" below a day, else "D d hh:mm:ss".
std::string format_age(int64_t seconds);

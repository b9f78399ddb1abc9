#pragma once
// The state file ".flstate": the windows, tabs and places of the last
// session, the help window's place and the remembered search patterns.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct StateTab {
  std::string name;      // file, or the backup that saves it
  int64_t position = 0;  // point, bytes from the text start
  int64_t mark = 0;
  int vshift = 0;        // top line shown
  bool current = false;  // the window's current tab
  // For a backup: the time of its file on disk as the buffer last knew it
  // (seconds, nanoseconds or -1), so that a save after the restore sees a
  // change made meanwhile. Older state files have none.
  bool has_file_time = false;
  int64_t file_sec = 0, file_nsec = -1;
  // For a backup: the file it saves (empty: older state files, where the
  // name tells, or a buffer without a name); the backup's inode, size and
  // time as written, so that a copy another session put there is not taken
  // for it; and whether the buffer is to be enciphered, its copy being plain
  // (no key was given before the copy had to be made).
  std::string backup_of{};
  std::string backup_stamp{};
  bool encipher = false;
  // Written by an emergency exit before its copies, for a modified buffer:
  // the process and buffer that a "copy made" record of this file names
  // once the buffer's copy is whole (due_pid 0: none due), and the undo log
  // that holds the edits until then (empty: none).
  long due_pid = 0;
  int64_t due_id = -1;
  std::string due_log{};
};

// Added to the state file by an emergency exit just before a buffer's
// whole copy takes its name: a kill before the state file naming the
// copies is written still leaves the copy found. The copy is this one only
// while its name has that device and inode.
struct CopyMade {
  long pid = 0;
  int64_t id = -1;
  unsigned long long dev = 0, ino = 0;
  bool encipher = false;  // the copy is plain, the file to be enciphered
  std::string copy;
};

struct StateWindow {
  int x = 0, y = 0, columns = 80, lines = 30;
  std::vector<StateTab> tabs;
};

// An undo log that an emergency exit kept because no copy of its buffer
// could be written: it holds edits saved nowhere else.
struct KeptLog {
  std::string log;   // the log's path; empty: the buffer had none, its edits are lost
  std::string name;  // the buffer's file, empty for an untitled buffer
};

struct StateFile {
  int help_line = -1, help_x = 0, help_y = 0;  // help_line < 0: no help window
  bool has_help = false;                       // the file held a help_location line
  std::string patterns[4];                     // search, find, replace, regexp
  std::vector<StateWindow> windows;
  std::vector<KeptLog> kept_logs;
  std::vector<CopyMade> copies_made;
};

std::string state_file_path();                 // home folder + "/.flstate"
void write_state(FILE* f, const StateFile& s);
void write_state(std::string& out, const StateFile& s);
// The private folder of the backups of buffers without a file name, and of
// those that can't be written beside their files.
std::string backup_dir();
// A backup file's inode, size and time, as the state file records them;
// empty when path is not a regular file.
std::string backup_stamp_of(const std::string& path);
// Where the edits are that the last backups could not keep, one line each
// (empty when every backup was written).
std::string unkept_edits();
// The undo logs that hold those edits: no quit may remove them.
std::vector<std::string> unkept_logs();
// Reads what it can; a record that cannot be read is passed over.
void read_state(FILE* f, StateFile& s);
// Reopens the windows of the state file at start-up (reopen false: only the
// patterns). Returns the number of windows opened.
int restore_state(bool reopen);
// What the restore must tell the user (edits kept enciphered), shown in the
// first window once start-up is over; empty when nothing.
extern std::string restore_note;

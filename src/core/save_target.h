#pragma once
// Writing a file whole or not at all: the bytes go to a temporary file
// beside the target, are synced, and the temporary file is renamed over it.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <set>
#include <string>

// Writes n bytes to fd, retrying short writes; errno tells why on failure.
bool write_all(int fd, const unsigned char* p, size_t n);

// A folder only this user can enter (0700), made when missing; false when
// what lies at path is not such a folder and cannot be made one (a link,
// a file, another user's folder).
bool make_private_dir(const std::string& path);

// This user's private folder for files that other users must not see or
// plant ("/tmp/orvn-UID", or a fresh "/tmp/orvn-UID-XXXXXX" when that name
// is taken); empty when none can be made.
const std::string& private_tmp_dir();

// Replaces path whole with the bytes, as a file only its owner can read
// (0600), never written through a link planted at the name.
bool write_private_file(const std::string& path, const void* bytes, size_t n);

// The file being written: a temporary file beside the target, renamed over
// it by commit(); or, for a device, the target itself. A file that must keep
// its inode (it has several names, or its folder takes no new entry) is
// rewritten where it stands, its old bytes put back on failure: its new
// bytes go first to a temporary file (beside it, else in the undo logs'
// folder), synced, and commit() copies them over it; with no room there
// either, the caller rewrites it directly (no_staging).
//
// A temporary file is locked while it is written, so that what an
// interrupted save left behind is told from a save in progress and removed.
struct SaveTarget {
  std::string target, tmp, dir;
  int fd = -1;
  bool in_place = false;  // fd is the target itself
  bool copy_in = false;   // fd is a temporary file whose bytes commit() copies into the target
  bool staged = false;    // that file is in the undo logs' folder, the target's refusing new entries
  bool no_staging = false;  // set: not staged, the target rewritten where it stands instead
  bool touched_target = false;  // commit() began to change the target
  // A regular file rewritten in place: its old bytes, put back when the new
  // ones can't be written whole.
  bool keeps_old = false;
  std::string old_bytes;
  // The target is a pipe or a socket: refused by open_for, never waited on.
  bool not_regular = false;
  int create_mode = -1;  // >= 0: the file gets exactly this mode (backups, private files)
  bool durable = true;   // fsync before the rename; small rewritten state files skip it
  // The name must be free: the written file takes it only when whole, and
  // commit() fails with EEXIST when someone took it meanwhile.
  bool no_replace = false;
  // After a commit: the written file as its own descriptor saw it just
  // before it was closed. A stat of the name afterwards could already see
  // another program's write made since, and take that write for this one.
  struct stat written {};
  bool have_written = false;
  // Told the written file (synced, whole) just before it takes the name,
  // so that a kill after the rename leaves a record that finds it.
  std::function<void(const struct stat&)> before_naming;

  // follow_links: a symbolic link at path is saved through to the file it
  // names (an edited file). Without it the link itself is replaced and
  // nothing is ever opened through a name someone else may have planted
  // (a fixed name in a shared folder such as /tmp).
  bool open_for(const char* path, bool follow_links = true);
  // Makes the written bytes the file; errno tells why on failure. A
  // success also removes this user's temporary files of the same name that
  // an interrupted save left behind.
  bool commit();
  ~SaveTarget();

 private:
  bool read_old_bytes(int rfd, off_t size);
  bool put_back_old_bytes();
  bool make_temp(const std::string& name);
  bool copy_into_target();
  bool place_temp();
};

// Removes this user's temporary files in dir that saves of the files bases,
// or of the copies kept of them, left when they were cut short (no live
// save holds them); the empty name in bases: those of every kept copy
// ("._#..."), as in the private backup folder.
void remove_save_leftovers(const std::string& dir, const std::set<std::string>& bases);

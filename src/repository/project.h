#pragma once
// A project: one flat folder of at most 512 files that share one version
// number, with its local repository in the hidden folder ".orvnvers".
//
// Files of the repository (all numbers decimal ASCII):
//   _<basename>_  the master file: "%u %llu %u" (version, time, count) and 20
//                 blanks, then one "'%s' %d %u %u %llu" line per entry (name,
//                 type, size, version, checksum).
//   _cmd_         "scp_cmd=%s" and "master_host=%s" lines.
//   __rwork       the working files that are not based on their entry's
//                 text (a newer version came from the master while the file
//                 held edits or a version of this home's own): one
//                 "%u %llu %s" line each (work_size, work_checksum, name).
//   __rbase       the master's master file as this repository last had it
//                 from the master (or last put there): the base of the next
//                 push. The master lags while the local master file differs.
//   <name>        the version file of one project file: an offset line naming
//                 the latest record, the records oldest first, then the record
//                 count and a table of "%-8u %-6u" (offset, version) lines.
//                 Number lines are "%-15u\n", 16 bytes, so they are rewritten
//                 in place; the file is never truncated, so readers go by the
//                 offsets and the count, not by the file's end.
#include "core/shell_quote.h"
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct stat;

class KovBase;

constexpr int PROJECT_MAX_FILES = 512;
constexpr int PROJECT_NAME_SIZE = 64;
constexpr int PROJECT_PATH_SIZE = 256;
constexpr uint32_t BINARY_STORAGE = 8;  // type bit: versions kept whole, no scripts

// Entry flags, never stored.
enum : uint8_t {
  ENTRY_ON_BOTH_SIDES = 1,  // present locally and on the master (synchronisation)
  ENTRY_REWRITTEN = 2,      // the working file was rewritten; the editor reloads it
  ENTRY_FETCH = 4,          // to copy from the master
  ENTRY_SEND = 8,           // to copy to the master
};

// State bits for this run.
enum : uint32_t {
  PROJECT_RESTORED = 1,     // working files restored to the current version
  PROJECT_SYNCED = 2,       // synchronised from the master repository
  PROJECT_ASKED = 4,        // "Update project [y/N]" has been asked
};

struct ProjectEntry {
  char name[PROJECT_NAME_SIZE];  // file name inside the project folder
  uint64_t checksum;             // of the bytes at the last recorded version
  uint32_t type;                 // file type flags of the character-code detection
  uint32_t size;                 // bytes at the last recorded version
  uint32_t version;              // project version in which the file last changed
  uint8_t flags;                 // ENTRY_* work bits
  // The working file as the repository last wrote or recorded it: a pull
  // changes the entry, not the working file, and a restore overwrites only
  // a working file that still holds this text. work_size UINT32_MAX: no
  // text of the repository's (a file changed on both sides).
  uint64_t work_checksum;
  uint32_t work_size;
};

// Whether the working file was last written or recorded from the entry's
// own text; false when a newer version came from the master since.
inline bool based_on_entry(const ProjectEntry& e) {
  return e.work_checksum == e.checksum && e.work_size == e.size;
}

// Results of Project::update_repo beyond the first eight.
enum : int {
  REPO_MOVED_ON = 8,     // the master is no longer at this repository's base
  REPO_PERMISSION = 9,   // the master (or the local repository) refused a write
  REPO_NO_SPACE = 10,    // a disk filled up
  REPO_LOCKED = 11,      // another push holds the master's lock
  REPO_CHANGED = 12,     // the master changed while it was read
  REPO_CUT = 13,         // the copy ended before it was whole
  REPO_MISSING = 14,     // a file the master lists is not there
  REPO_BAD_HOST = 15,    // the master host would be read as an option
  REPO_PROGRAM = 16,     // a program failed on a file (update_repo_message says which)
  REPO_MESSAGES = 17,
};

// Messages of Project::update_repo, by result.
extern const char* const update_repo_messages[REPO_MESSAGES];
// The message of a result of the last update_repo: a lock refusal names
// the lock's holder when the master told it, a program's failure the
// program and the file.
std::string update_repo_message(int r);
// "locked by HOST pid N since HH:MM" when the last update_repo was refused
// by a lock whose holder the master named; "lock without holder, free at
// HH:MM" (or without the time when the master could not tell it) for a
// lock that names none, which an older build leaves; "locked by another
// update" when the holder could not be read; empty after any other result.
std::string master_lock_holder();

// The master's lock: a folder made on the master for the time of one push
// or read. One older than this is left by a push that died and is broken.
extern int master_lock_stale_minutes;
// How long a push or a read waits for another one's lock, in seconds.
extern int master_lock_wait_seconds;

class Project {
 public:
  explicit Project(const char* dir);

  Project* next = nullptr;            // link in head or rmthead
  uint64_t time = 0;                  // last write of the master file, microseconds since 1970
  uint32_t version = 1;               // project version
  uint32_t state = 0;                 // PROJECT_* bits of this run
  char scp_cmd[PROJECT_PATH_SIZE];    // copy command ending in " -p"
  char master_host[PROJECT_PATH_SIZE];  // "host:", or a local root ending in '/'; empty: no master
  char dir[PROJECT_PATH_SIZE];        // project folder, absolute, no final '/'
  char vers_dir[PROJECT_PATH_SIZE];   // <dir>/.orvnvers/
  char master_file[PROJECT_PATH_SIZE];  // <vers_dir>_<basename>_
  char cmd_file[PROJECT_PATH_SIZE];   // <vers_dir>_cmd_
  ProjectEntry entries[PROJECT_MAX_FILES];  // in master-file order
  uint32_t count = 0;                 // entries in use
  bool paths_fit = true;              // the repository paths fit their buffers
  bool list_cut = false;              // the master file held fewer whole entries than it announced
  std::vector<std::string> both_sides;  // files the last pull found changed here and on the master

  static Project* head;               // projects used in this run, newest first
  static Project* rmthead;            // copies of master master files fetched in this run
  static std::atomic<int> status;     // -1 while a check-in runs, then files rewritten
  // Held by the background check-in for its whole run and by the window
  // thread's repository work: the projects, their lists and entries are
  // shared between the two.
  static std::recursive_mutex lock;

  bool add_entry(const char* name);
  bool remove_entry(const char* name);
  int find_entry(const char* name) const;  // index, or -1
  void save(FILE* f, bool now);
  void load(FILE* f);
  bool write_master_file(bool now);   // save() into master_file
  bool write_settings();              // scp_cmd and master_host into cmd_file
  bool reload();                      // the master file read again (after a failed commit)
  // Why a file name cannot be a project file: the repository's own names
  // and names too long for an entry; null when it can.
  const char* name_problem(const char* name) const;

  static Project* get(const char* path);
  static Project* search(const char* dir, Project* list);
  static char* base(const char* path, char* out, int size);

  // Versions (versions.cpp).
  int get_project_version(uint32_t v);
  // Asked before the restore of the current version writes over a working
  // file: true keeps the file as it is (an editor holds unsaved edits of
  // it). Unset: every file may be written.
  static std::function<bool(const std::string& path)> keep_working_file;
  // Records changed working files as version + 1; returns the files
  // recorded. note() receives each per-file complaint.
  // A changed file not based on its entry's text (see based_on_entry) is
  // recorded only when hold(entry) says false; unset: never.
  int record_changes(void (*note)(void* ctx, const char* text), void* ctx,
                     const std::function<bool(const ProjectEntry&)>& hold = nullptr);
  // record_changes, then the next version in the master file: returns the
  // files recorded, or -1 when the master file could not be written (the
  // project is then as the disk says: the previous version).
  int commit(void (*note)(void* ctx, const char* text), void* ctx,
             const std::function<bool(const ProjectEntry&)>& hold = nullptr);
  // The working files not based on their entries, kept in __rwork across
  // runs.
  std::string work_file() const;
  bool save_work_state();
  void load_work_state();
  // A working file not based on its entry that now holds the entry's text
  // (the user took the master's version) is based on it again.
  void note_taken_versions();
  // Writes the entry's latest text beside the working file as
  // "<version>-<name>" (never over another file); the name, or empty.
  std::string write_latest_beside(const ProjectEntry& e);

  // Master repository (master_sync.cpp); the questions in repository_commands.cpp.
  bool get_host_cmd(KovBase* window, bool create);  // asks where the master is
  const char* host_refusal = nullptr;  // why get_host_cmd refused an answer, or null
  // Whether the master host is one ssh and scp take for a host: a name
  // beginning with '-' would be read as an option.
  bool host_usable() const { return master_host[0] != '-'; }
  int update_repo(bool pull);
  // Whether this repository holds versions that its master lacks (a push
  // refused or cut): the next commit, check-in or update sends them.
  bool lags() const;
  bool set_base_from_master_file();   // the master now holds the local master file
  std::string base_file() const;      // <vers_dir>__rbase
  int push_to(Project* master, const std::string& base_bytes, const std::string& here_bytes);
  int pull_from(Project* master, const std::string& master_bytes, const Project& base);
  std::string rel(const char* path) const;  // path relative to the home folder
  bool prepare_local_root(const char* root, bool create);  // H and S for a local master
  bool master_has_project();          // the probe: the master already has this project
  bool copy_to_master();              // a new repository to the master
  bool copy_from_master();            // a whole repository from the master
  bool send_file(const char* name);   // master file and one version file to the master
  bool send_master_file();            // the master file alone
};

// The checksum of a file's bytes: h = 11, then h = h * 12347 ^ c * 19 for
// every byte taken as a signed char.
uint64_t project_checksum(const unsigned char* p, size_t n);

// Reads a whole regular file and its status (the size cut to 32 bits).
bool read_project_file(const std::string& path, std::vector<unsigned char>& out, struct stat& st);

// Whether a version file reads whole: its latest text is the entry's, and
// every older version can be rebuilt from it.
bool version_file_sound(const std::string& path, const ProjectEntry& e);

// Whether the restore of the current version kept a newer working file.
extern std::atomic<bool> files_not_overwritten;
// The first file a restore did not write because another file had its name
// (empty when none); the front ends report it.
extern std::string restore_blocked;

// Writes a repository file through a temporary file beside it, renamed over
// it once complete and on disk (the old file's mode kept): a failure or a
// crash at any point leaves the old file whole. write() fills the temporary
// file, which is open for reading and writing. through_links: a symbolic
// link at path (a user's working file) is kept and the file it names is
// replaced, keeping that file's mode; a link to nothing is refused.
bool replace_file(const std::string& path, const std::function<bool(FILE*)>& write,
                  bool through_links = false);

// The file that a working file's name stands for: the name itself, or the
// file a symbolic link at it names; empty for a link to nothing, which is
// refused rather than replaced by a plain file.
std::string written_through(const std::string& path);

// Test seam: asked before each step of replace_file ("create", "write",
// "rename"); false makes the step fail as a full disk would.
extern bool (*repository_write_step)(const char* step);


// Runs a composed shell command: its exit status (0 for success), or -1
// when it is longer than limit or cannot be run. Tests replace it to see
// the commands.
extern int (*run_shell)(const std::string& cmd, size_t limit);

// The latest text of a version file, with the times of its latest record;
// false when it cannot be read.
bool latest_version_text(const std::string& path, const ProjectEntry& e, std::vector<unsigned char>& out,
                         long& atime, long& mtime);
// Appends text as version v to the version file at path, whose entry is e
// (null: the file is new and gets its first record). False on an error.
bool append_version_record(const std::string& path, const ProjectEntry* e, uint32_t v,
                           const std::vector<unsigned char>& text, long atime, long mtime);

// Writes the whole of a new version file: one record of text as version v,
// with the times of st; binary text is stored as it is.
bool write_first_record(FILE* f, uint32_t v, const struct stat& st, bool binary,
                        const std::vector<unsigned char>& text);

// The -u front end: restores version v (below 1: the current one) of the
// project of path, reporting on standard error.
int get_project_version(const char* path, long v);

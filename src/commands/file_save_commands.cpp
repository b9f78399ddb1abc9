// The commands that write buffers to files: write-file, save-same-file and
// the automatic save of the dispatcher, with the per-folder umask. A save
// logs the file's former contents first, so that undo can bring them back.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <string>

#include "app/kov_edit.h"
#include "commands/file_commands.h"
#include "core/kov_widget.h"
#include "modes/global_option_vars.h"
#include "repository/check_in.h"


// The process umask for as long as a file is being created.
class UmaskScope {
 public:
  explicit UmaskScope(int mask) {
    if (mask >= 0) old_ = static_cast<int>(umask(static_cast<mode_t>(mask)));
  }
  ~UmaskScope() {
    if (old_ >= 0) umask(static_cast<mode_t>(old_));
  }

 private:
  int old_ = -1;
};

static std::string folder_of(const char* path) {
  const char* slash = strrchr(path, '/');
  if (!slash) return ".";
  if (slash == path) return "/";
  return std::string(path, slash);
}

int KovWidget::decode_umask(const char* path) {
  const char* list = KovEdit::dir_umask;
  if (!list || !*list || !path) return -1;
  char* real = realpath(folder_of(path).c_str(), nullptr);
  if (!real) return -1;
  std::string key(real);
  free(real);
  key.push_back('\0');
  tilde(&key[0]);
  key.resize(strlen(key.c_str()));
  for (const char* entry = list; *entry;) {
    const char* end = strchr(entry, ':');
    if (!end) end = entry + strlen(entry);
    const char* paren = static_cast<const char*>(memchr(entry, '(', end - entry));
    const char* dir_end = paren ? paren : end;
    if (std::string(entry, dir_end) == key) {
      int mask = 0, digits = 0;
      const char* p = paren ? paren + 1 : end;
      for (; p < end && *p >= '0' && *p <= '7' && digits < 4; p++, digits++) mask = mask * 8 + (*p - '0');
      if (!paren || digits == 0 || p >= end || *p != ')') {
        fprintf(stderr, "Bad syntax for \"dir_umask\"\n");
        return -1;
      }
      return mask;
    }
    entry = *end ? end + 1 : end;
  }
  return -1;
}

enum class Writable { yes, denied, no_folder };

// Whether the file can be written: itself when it exists, else its folder.
static Writable can_create(const char* path) {
  if (access(path, F_OK) == 0) return access(path, W_OK) == 0 ? Writable::yes : Writable::denied;
  std::string folder = folder_of(path);
  struct stat st;
  // A folder deleted since the file was opened: saying so tells the user
  // what to make again.
  if (stat(folder.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return Writable::no_folder;
  return access(folder.c_str(), W_OK | X_OK) == 0 ? Writable::yes : Writable::denied;
}

bool KovWidget::save_buffer_as(const char* path, bool new_name) {
  switch (can_create(path)) {
    case Writable::yes: break;
    case Writable::no_folder:
      message("No folder %s: the file is not saved", folder_of(path).c_str());
      return false;
    case Writable::denied:
      message("Cannot create the file (access denied)");
      return false;
  }
  UmaskScope mask(decode_umask(path));
  std::string target = path;
  // The background repository check diverts saves to "-bkp" files while it runs.
  if (!new_name && repository_check_running()) {
    note_diverted_save(target);
    target += "-bkp";
  }
  // Everything logged for this save is taken back if the write fails.
  int64_t log_mark = undo_pointer();
  std::string old_name = file_name ? file_name : "";
  open_undo_group();
  if (new_name) {
    undo_write_block(UNDO_FILENAME, static_cast<int>(offset(point)),
                     reinterpret_cast<unsigned char*>(file_name), static_cast<int>(file_name_len),
                     nullptr);
    set_file_name(path);
    set_curdir(path);
  }
  undo_write_saved_file(path);
  // The diverted copy is no more readable than the file it stands for.
  struct stat st;
  int side_mode = target != path && stat(path, &st) == 0 ? int(st.st_mode & 07777) : -1;
  // What this save left on disk, taken from the written file itself: a
  // program that writes the file the moment it appears is seen as a change.
  struct stat saved {};
  if (!KovBuffer::write_file(target.c_str(), side_mode, false, &saved)) {
    if (new_name) {
      set_file_name(old_name.empty() ? nullptr : old_name.c_str());
      if (file_name) set_curdir(file_name);
    }
    if (log_mark >= 0 && undo_ready()) {
      fflush(undo_fp);
      fseeko(undo_fp, log_mark, SEEK_SET);
      undo_end = log_mark;
      if (twin) twin->undo_end = log_mark;
    }
    return false;
  }
  undo_note_saved_file(path, target == path ? &saved : nullptr);
  modify_buffer(false);
  // Saved: the copy kept since a SIGTERM or restart has done its work.
  if (!backup_file.empty()) {
    unlink(backup_file.c_str());
    backup_file.clear();
  }
  if (new_name) {
    undo_write_block(UNDO_FILENAME, static_cast<int>(offset(point)),
                     reinterpret_cast<unsigned char*>(file_name), static_cast<int>(file_name_len),
                     nullptr);
    read_only = 0;
    if (twin) twin->read_only = 0;
  }
  do_save_state = true;
  take_file_time(saved.st_ino != 0 ? &saved : nullptr);
  if (new_name) KovEdit::title_callback(this, short_name);
  if (modified_cb) modified_cb(this, modified);
  return true;
}

bool KovWidget::write_file(int, void* arg) {
  bool asked = !is_string_arg(arg);
  std::string name = file_name_arg(arg, "Write File:", "Write File", true);
  if (name.empty()) return false;
  if (asked && access(name.c_str(), F_OK) == 0 &&
      !(owner && owner->query_yes_no("File exists, overwrite? [Y/n]", true)))
    return false;
  if (save_buffer_as(name.c_str(), true)) message("Buffer saved in: %s", last_component(name.c_str()));
  return false;
}

bool KovWidget::save_same_file(int numarg, void*) {
  if (!file_name) {
    if (KovEdit::editing_window(this)) write_file(numarg, nullptr);
    return false;
  }
  // Read-only (the file can't be written, another tab edits it, or it was
  // read without its key or with a wrong one): the file stays as it is.
  if (read_only) {
    message("Read only buffer");
    return false;
  }
  std::string name = file_name;
  if (file_differs_on_disk(name.c_str())) {
    // Without a prompt line to ask, the other program's version is kept.
    if (!owner || !owner->query_yes_no("Modified by another app, overwrite? [Y/n]", true)) {
      message("File not overwritten");
      return false;
    }
  }
  if (save_buffer_as(name.c_str(), false)) message("Buffer saved in: %s", last_component(name.c_str()));
  return false;
}

bool KovWidget::auto_save_file() {
  if (!KovEdit::editing_window(this)) return false;
  if (!file_name) {
    message("Cannot auto-save the buffer: no filename provided");
    return false;
  }
  char path[512];
  if (snprintf(path, sizeof path, "%s#", file_name) >= static_cast<int>(sizeof path)) {
    // A cut name would be another file.
    message("Cannot auto-save the buffer: its file name is too long");
    return true;
  }
  UmaskScope mask(decode_umask(path));
  if (KovBuffer::write_file(path)) message("auto saved in '%s'", path);
  return true;
}

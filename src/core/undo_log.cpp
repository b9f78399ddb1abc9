// The undo log: one file per store under ~/.orvn-undo, the file position being
// the undo pointer. Record layout (native little-endian, unaligned):
//   0 u32 type | 4 u8 modified before | 5 i32 current line | 9 i32 goal column
//   13 u32 sequence | 17 u32 offset | 21 8-byte mode reference | 29 i32 length n
//   33 n text bytes (soft breaks as blanks) | 33+n n style bytes
//   33+2n i64 back link: the offset at which this record starts
// With n < 1 neither text nor styles are written. A large all-zero style
// half may be a hole in the file: it reads as zeros all the same.
// A replacement of a replace-all is one compact Replace record instead
// (its layout is beside UNDO_REPLACE), which ends in a non-zero byte.
//
// A Saved File record keeps one copy of the overwritten file: its image
// (i32 m, i64 atime, i64 mtime, the path in |m| bytes, the old contents)
// fills the text and the style bytes together, n being half its length.
// The path takes a second zero when that length would be odd. Every record
// thus keeps the common layout and the walk over the log stays the same.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/kov_buffer.h"
#include "core/paths.h"
#include "core/save_target.h"
#include "modes/kov_mode.h"
#include "modes/kov_settings.h"

struct KovBuffer::UndoHeader {
  uint32_t type = 0;
  uint8_t modified = 0;
  int32_t cur_line = 0;
  int32_t goal = 0;
  uint32_t seq = 0;
  uint32_t offset = 0;
  uint64_t mode = 0;
  int32_t n = 0;
  int64_t image_at = 0;  // Saved File: where its image (2n bytes) lies in the log
  std::string repl;      // Replace: the new bytes (the old ones are the text)
  bool opens_group = false;  // Replace: an undo group starts with it
};

// Names that undo of a Filename record replaced, by the record's file offset:
// redo of that record puts them back. (The record holds only the name before
// the operation, which is the right name for undo but not for redo.)
static std::map<const FILE*, std::map<int64_t, std::string>> redo_names;

// The file as the last save, undo or redo of a Saved File record left it, by
// buffer id and record offset: undo and redo of that record only write over
// the file unasked while it is still so. (Kept by id: unclose-window reads
// the log again under the same id.)
struct DiskState {
  bool exists = false;
  int64_t sec = 0, nsec = 0, size = 0;
  bool operator==(const DiskState& o) const {
    return exists == o.exists && (!exists || (sec == o.sec && nsec == o.nsec && size == o.size));
  }
};
static std::map<uint32_t, std::map<int64_t, DiskState>> left_on_disk;
// The same by buffer id and path, for whichever record wrote it last: undo
// and redo over several saves of one file find it as the step before left it.
static std::map<uint32_t, std::map<std::string, DiskState>> path_left_on_disk;

// The overwritten file's access and modification times to the nanosecond,
// by buffer id and record offset: the record holds whole seconds, and a file
// put back a fraction of a second off would look changed by another program.
struct FileTimes {
  struct timespec access, modify;
};
static std::map<uint32_t, std::map<int64_t, FileTimes>> saved_times;

static DiskState disk_state(const struct stat& st) {
  DiskState d;
  d.exists = true;
  d.sec = st.st_mtime;
  d.nsec = st.st_mtim.tv_nsec;
  d.size = st.st_size;
  return d;
}

static DiskState disk_state(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 ? disk_state(st) : DiskState();
}

// Copies n bytes between two descriptors at the given offsets, in the
// kernel where it can; false when fewer could be copied.
static bool copy_range(int in, int64_t in_at, int out, int64_t out_at, int64_t n) {
  loff_t ia = in_at, oa = out_at;
  while (n > 0) {
    ssize_t k = copy_file_range(in, &ia, out, &oa, size_t(std::min<int64_t>(n, 1 << 30)), 0);
    if (k > 0) {
      n -= k;
      continue;
    }
    if (k == 0) return false;  // the source ended early
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
        errno != EBADF && errno != EPERM)
      return false;
    break;  // not between these two files: by hand
  }
  static unsigned char buf[1 << 18];
  while (n > 0) {
    ssize_t k = pread(in, buf, size_t(std::min<int64_t>(n, sizeof buf)), ia);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    for (ssize_t done = 0; done < k;) {
      ssize_t w = pwrite(out, buf + done, size_t(k - done), oa);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
      oa += w;
    }
    ia += k;
    n -= k;
  }
  return true;
}

// ---- logs closed to spare descriptors ----
// The buffers whose log stream is open, one per stream (a split window's
// two panes share one); the rest were closed, their undo pointer kept.
size_t KovBuffer::max_open_logs = 64;
static std::vector<KovBuffer*> open_logs;
static uint64_t log_clock = 0;
// What redo_names held for a closed log, by buffer id.
static std::map<uint32_t, std::map<int64_t, std::string>> parked_redo_names;

size_t KovBuffer::open_log_count() { return open_logs.size(); }

// Every log this process made and has not removed.
static std::vector<std::string> own_logs;

void KovBuffer::remove_own_logs(const std::vector<std::string>& keep) {
  for (const std::string& p : own_logs)
    if (std::find(keep.begin(), keep.end(), p) == keep.end()) unlink(p.c_str());
  own_logs = keep;
  rmdir(undo_dir().c_str());
}

static void unlist(KovBuffer* b) { open_logs.erase(std::remove(open_logs.begin(), open_logs.end(), b), open_logs.end()); }

void KovBuffer::park_undo_log() {
  FILE* f = undo_fp;
  if (!f || undo_path.empty() || fflush(f) != 0) return;
  int64_t at = ftello(f);
  if (at < 0) return;
  auto names = redo_names.find(f);
  if (names != redo_names.end()) {
    parked_redo_names[buf_id] = std::move(names->second);
    redo_names.erase(names);
  }
  fclose(f);
  for (KovBuffer* v : {this, twin}) {
    if (!v || v->undo_fp != f) continue;
    v->undo_fp = nullptr;
    v->undo_parked = at;
    unlist(v);
  }
}

// Not the logs that this buffer's work may use next (its diff partner's),
// nor one that a replay run is walking.
void KovBuffer::make_room_for_log() {
  while (open_logs.size() >= max_open_logs) {
    KovBuffer* oldest = nullptr;
    for (KovBuffer* b : open_logs) {
      if (b == this || b == twin || b->undo_path.empty() || b->log_cursor_.active) continue;
      if (b->twin && b->twin->log_cursor_.active) continue;
      if (diff_partner && (b == diff_partner || b == diff_partner->twin)) continue;
      if (!oldest || b->undo_used < oldest->undo_used) oldest = b;
    }
    if (!oldest) return;
    FILE* f = oldest->undo_fp;
    oldest->park_undo_log();
    if (oldest->undo_fp == f) unlist(oldest);  // could not be closed: no longer counted
  }
}

bool KovBuffer::undo_ready() {
  if (monoline) return false;
  if (!undo_fp && undo_parked >= 0) {
    make_room_for_log();
    FILE* f = nullptr;
    for (int tries = 0; !f && tries < 2; tries++) {
      int fd = open(undo_path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
      f = fd >= 0 ? fdopen(fd, "r+") : nullptr;
      if (!f && fd >= 0) close(fd);
      if (f && fseeko(f, undo_parked, SEEK_SET) != 0) {
        fclose(f);
        f = nullptr;
        break;
      }
      if (!f && (errno == EMFILE || errno == ENFILE) && !open_logs.empty()) {
        // Other descriptors took the room: one log fewer open.
        size_t keep = max_open_logs;
        max_open_logs = open_logs.size();
        make_room_for_log();
        max_open_logs = keep;
        continue;
      }
      if (!f) break;
    }
    if (!f) {
      // The log is gone (removed from outside): undo stops for this buffer.
      for (KovBuffer* v : {this, twin})
        if (v) {
          v->undo_parked = -1;
          v->undo_broken = 1;
        }
      message("The undo log %s cannot be opened again (%s): undo is off for this buffer",
              undo_path.c_str(), strerror(errno));
      return false;
    }
    for (KovBuffer* v : {this, twin})
      if (v && v->buf_id == buf_id && v->undo_parked >= 0) {
        v->undo_fp = f;
        v->undo_parked = -1;
      }
    auto names = parked_redo_names.find(buf_id);
    if (names != parked_redo_names.end()) {
      redo_names[f] = std::move(names->second);
      parked_redo_names.erase(names);
    }
    open_logs.push_back(this);
  }
  undo_used = ++log_clock;
  if (twin) twin->undo_used = undo_used;
  return undo_fp != nullptr;
}

void KovBuffer::replace_undo_log(FILE* f, uint32_t id, const std::string& path, int64_t end) {
  if (undo_ready()) {
    redo_names.erase(undo_fp);
    fclose(undo_fp);
    unlist(this);
    if (twin) unlist(twin);
    if (!undo_path.empty()) unlink(undo_path.c_str());
  }
  if (std::find(own_logs.begin(), own_logs.end(), path) == own_logs.end()) own_logs.push_back(path);
  parked_redo_names.erase(buf_id);
  make_room_for_log();
  undo_fp = f;
  undo_parked = -1;
  undo_path = path;
  buf_id = id;
  undo_end = end;
  open_logs.push_back(this);
  undo_used = ++log_clock;
}

void KovBuffer::hand_log_to(KovBuffer* other) {
  for (KovBuffer*& b : open_logs)
    if (b == this) b = other;
}

static const char* const undo_type_names[] = {"Insert", "Delete", "Movecur",
                                              "Command", "Filename", "Saved File", "Step", "Replace"};

std::string KovBuffer::undo_dir() {
  return home_dir + '/' + (debug_mode ? ".orvn-undo-debug" : ".orvn-undo");
}

void KovBuffer::open_undo_log() {
  static bool first_log = true;
  if (first_log) {
    last_filename.clear();
    first_log = false;
  }
  buf_id = kov_current_id++;
  std::string path = undo_dir() + "/U-" + std::to_string(buf_id);
  // A log that is there already belongs to another process, alive or left
  // by one that died: it is never taken over, the next number is.
  const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  // The logs hold the plain text of enciphered buffers: their folder is this
  // user's alone, and made again when missing (at the first log, after
  // quitting removed it, or when the home folder changed).
  int fd = -1;
  if (make_private_dir(undo_dir())) {
    for (int tries = 0; tries < 100000; tries++) {
      fd = open(path.c_str(), flags, 0600);
      if (fd >= 0 || errno != EEXIST) break;
      buf_id = kov_current_id++;
      path = undo_dir() + "/U-" + std::to_string(buf_id);
    }
  } else if (errno == 0 || errno == EEXIST) {
    errno = EPERM;
  }
  make_room_for_log();
  undo_fp = fd >= 0 ? fdopen(fd, "w+") : nullptr;
  if (undo_fp) {
    undo_path = path;
    own_logs.push_back(path);
  }
  if (!undo_fp) {
    if (fd >= 0) close(fd);
    // Undo still works, but unclose-window cannot find this log: said once.
    static bool told = false;
    if (!told) {
      told = true;
      fprintf(stderr, "Cannot create the undo log %s: %s (a temporary file is used)\n",
              path.c_str(), strerror(errno));
    }
    undo_fp = tmpfile();
  }
  undo_end = 0;
  if (undo_fp) open_logs.push_back(this);
  undo_used = ++log_clock;
}

void KovBuffer::close_undo_log() {
  if (!undo_ready()) {
    unlist(this);
    return;
  }
  ClosedBuffer& c = last_filename[buf_id];
  c = ClosedBuffer();
  c.unnamed = !file_name;
  if (!file_name) {
    char name[64];
    snprintf(name, sizeof name, "Untitled-%u", buf_id);
    set_file_name(name);
  }
  c.name = file_name;
  // Only a mode still defined is read: a configuration read again since
  // may have deleted this one.
  for (int i = 0; i < KovSettings::n_modes; i++)
    if (mode && KovSettings::the_modes[i] == mode) c.mode = mode->name;
  c.file = file_state();
  c.folded = folded;
  // The key is the process's: another file may take it away meanwhile.
  if (file_flags & FILE_CIPHER) memcpy(c.crypt_key, crypt_key, sizeof c.crypt_key);
  bool keep_off = undo_off;
  undo_off = 0;
  int off = static_cast<int>(point - text_start);
  if (!no_cmd_records) undo_write_block(UNDO_COMMAND, off, nullptr, 0, nullptr);
  undo_write_block(UNDO_DELETE, 0, text_start, static_cast<int>(length()), style_start);
  undo_write_block(UNDO_FILENAME, off, reinterpret_cast<unsigned char*>(file_name),
                   static_cast<int>(file_name_len), nullptr);
  undo_off = keep_off;
  fflush(undo_fp);
  fseeko(undo_fp, 0, SEEK_END);
  if (ftello(undo_fp) > undo_end && ftruncate(fileno(undo_fp), undo_end) != 0) {
    // A longer file only keeps stale redo history past undo_end.
  }
  redo_names.erase(undo_fp);
  fclose(undo_fp);
  undo_fp = nullptr;
  unlist(this);
}

void KovBuffer::take_closed(const ClosedBuffer& c) {
  if (c.unnamed) set_file_name(nullptr);
  for (KovBuffer* v : {this, twin}) {
    if (!v) continue;
    v->file_state() = c.file;
    v->folded = c.folded;
  }
  // Without it a save would ask a key again, and a new one would write the
  // file so that its own key no longer reads it.
  if ((c.file.file_flags & FILE_CIPHER) && c.crypt_key[0] && !crypt_key[0]) {
    memcpy(crypt_key, c.crypt_key, sizeof crypt_key);
    crypt_key[sizeof crypt_key - 1] = 0;
    encrypt_setup();
    crypt_setup();
  }
}

void KovBuffer::undo_fail(int64_t record_start) {
  int err = errno;
  clearerr(undo_fp);
  fflush(undo_fp);
  clearerr(undo_fp);
  if (ftruncate(fileno(undo_fp), record_start) != 0) {
    // Nothing more can be done; undo is off for this store either way.
  }
  fseeko(undo_fp, record_start, SEEK_SET);
  undo_end = record_start;
  undo_broken = 1;
  if (twin) {
    twin->undo_end = record_start;
    twin->undo_broken = 1;
  }
  message("Undo log cannot be written (%s): undo is off for this buffer", strerror(err));
}

// Writes text with soft breaks as blanks and their styles as 0, in pieces so
// that a large deletion needs no copy of its own size. Without a soft break
// (the usual case, and a whole loaded file) the bytes go out as they are.
static bool write_converted(FILE* f, const unsigned char* text, const unsigned char* styles,
                            int n, bool want_styles) {
  bool soft = false;
  if (styles)  // style bytes are mostly 0: look for the 2 first
    for (const unsigned char* s = styles; !soft && s < styles + n; s++) {
      s = static_cast<const unsigned char*>(memchr(s, SOFT_BREAK, styles + n - s));
      if (!s) break;
      soft = text[s - styles] == '\n';
    }
  static const unsigned char zeros[65536] = {};
  unsigned char buf[65536];
  for (int done = 0; done < n;) {
    int k = n - done < int(sizeof buf) ? n - done : int(sizeof buf);
    const unsigned char* out = want_styles ? (styles ? styles + done : zeros) : text + done;
    if (soft) {
      for (int i = 0; i < k; i++) {
        bool sb = text[done + i] == '\n' && styles[done + i] == SOFT_BREAK;
        buf[i] = sb ? (want_styles ? 0 : ' ') : out[i];
      }
      out = buf;
    } else if (out != zeros) {
      // Large pieces straight from the store; one huge write is slower.
      k = n - done < (1 << 20) ? n - done : (1 << 20);
    }
    if (fwrite(out, 1, k, f) != size_t(k)) return false;
    done += k;
  }
  return true;
}

// The header of a record; the sequence counter in use advances for it.
static void make_header(KovBuffer* b, unsigned char* h, int type, unsigned char modified, int32_t line,
                        int offset, int n) {
  *b->seq = ((*b->seq | 1) + 1) | b->group_bit;
  uint32_t t = static_cast<uint32_t>(type);
  int32_t goal = b->goal_col_px, len = n < 0 ? 0 : n;
  uint32_t off = static_cast<uint32_t>(offset);
  uint64_t m = reinterpret_cast<uintptr_t>(b->mode);
  memcpy(h + 0, &t, 4);
  h[4] = modified;
  memcpy(h + 5, &line, 4);
  memcpy(h + 9, &goal, 4);
  memcpy(h + 13, b->seq, 4);
  memcpy(h + 17, &off, 4);
  memcpy(h + 21, &m, 8);
  memcpy(h + 29, &len, 4);
}

// After records were written up to the file position: the valid end moves.
void KovBuffer::records_written() {
  undo_end = ftello(undo_fp);
  if (twin) twin->undo_end = undo_end;
  // The two panes of a diff window undo as one history: a new edit in one
  // ends the redo history of the other too, whose records would otherwise
  // be replayed over a text they no longer fit.
  if (KovBuffer* o = diff_partner) {
    if (o->undo_fp || o->undo_parked >= 0) {
      int64_t at = o->undo_fp ? ftello(o->undo_fp) : o->undo_parked;
      if (at >= 0 && at < o->undo_end) {
        o->undo_end = at;
        if (o->twin) o->twin->undo_end = at;
      }
    }
  }
}

// The record about to start at `start` ends the redo history there, and
// with it what was known of the files its Saved File records wrote.
static bool start_records(FILE* f, uint32_t buf_id, int64_t& start) {
  start = ftello(f);
  if (start < 0 || fseeko(f, start, SEEK_SET) != 0) return false;
  auto& names = redo_names[f];
  names.erase(names.lower_bound(start), names.end());
  auto& left = left_on_disk[buf_id];
  left.erase(left.lower_bound(start), left.end());
  auto& times = saved_times[buf_id];
  times.erase(times.lower_bound(start), times.end());
  return true;
}

// Inside a replay that undoes, where a group of the keys recorded began:
// a Step record; a Command record when an undo in the replay went back past
// the replay's own Command record, whose group is then gone (the writer
// moves replay_group_at past it). -1 in any other replay, or outside one.
int KovBuffer::replay_step_record() {
  if (replay_group_at < 0) return -1;
  int64_t pos = undo_pointer();
  return pos >= 0 && pos < replay_group_at ? UNDO_COMMAND : UNDO_STEP;
}

// The owed Command record goes before the first record of its group; a
// Command record written meanwhile begins the group itself.
void KovBuffer::pay_owed_group(int type) {
  int64_t at = group_owed;
  group_owed = -1;
  if (at < 0 || type == UNDO_COMMAND) return;
  undo_write_block(UNDO_COMMAND, static_cast<int>(std::min(at, length())), nullptr, 0, nullptr);
  if (replay_group_at == REPLAY_GROUP_OWED) replay_group_at = undo_pointer();
}

// Writes a record's header at the undo pointer; the record start, or -1
// when nothing can be written.
int64_t KovBuffer::undo_begin_record(int type, int offset, int n) {
  if (monoline || undo_off || undo_broken || !undo_ready()) return -1;
  pay_owed_group(type);
  int64_t start;
  if (!start_records(undo_fp, buf_id, start)) return -1;
  unsigned char h[UNDO_HEADER];
  make_header(this, h, type, modified, cur_line, offset, n < 0 ? 0 : n);
  if (fwrite(h, 1, sizeof h, undo_fp) != sizeof h) {
    undo_fail(start);
    return -1;
  }
  return start;
}

// Ends the record begun at start with its back link (ok: its body is
// written), and makes it the end of the history.
void KovBuffer::undo_end_record(int64_t start, bool ok) {
  int64_t link = start;
  ok = ok && fwrite(&link, 1, 8, undo_fp) == 8 && fflush(undo_fp) == 0;
  if (!ok) {
    undo_fail(start);
    return;
  }
  records_written();
}

// n zero bytes at the position of f, which nothing lies beyond (a new
// record ends the history there): the file is cut there and lengthened, so
// that the zeros take no writing and, where the file system allows, no disk.
static bool write_zeros_at_end(FILE* f, int64_t n) {
  int64_t at = ftello(f);
  if (at < 0 || fflush(f) != 0) return false;
  int fd = fileno(f);
  if (ftruncate(fd, at) != 0 || ftruncate(fd, at + n) != 0) return false;
  return fseeko(f, at + n, SEEK_SET) == 0;
}

void KovBuffer::undo_write_block(int type, int offset, const unsigned char* text, int n,
                                 const unsigned char* styles) {
  int64_t start = undo_begin_record(type, offset, n);
  if (start < 0) return;
  bool ok = true;
  if (n > 0) {
    ok = write_converted(undo_fp, text, styles, n, false);
    // A loaded file's styles are all zero: the half as large as the text
    // need not be written byte by byte.
    if (ok && !styles && n >= (1 << 20)) ok = write_zeros_at_end(undo_fp, n);
    else ok = ok && write_converted(undo_fp, text, styles, n, true);
  }
  undo_end_record(start, ok);
}

// The text or the styles of a record, soft breaks as blanks with style 0.
static void append_converted(std::string& out, const unsigned char* text, const unsigned char* styles,
                             int n, bool want_styles) {
  if (want_styles && !styles) {
    out.append(n, '\0');
    return;
  }
  size_t at = out.size();
  out.append(reinterpret_cast<const char*>(want_styles ? styles : text), n);
  if (!styles) return;
  for (const unsigned char* s = styles; s < styles + n; s++) {
    s = static_cast<const unsigned char*>(memchr(s, SOFT_BREAK, styles + n - s));
    if (!s) break;
    if (text[s - styles] == '\n') out[at + (s - styles)] = want_styles ? 0 : ' ';
  }
}

void KovBuffer::undo_batch_begin(UndoBatch& b) {
  b = UndoBatch();
  b.modified = modified;
  if (monoline || undo_off || undo_broken || !undo_ready()) return;
  pay_owed_group(UNDO_INSERT);
  if (!start_records(undo_fp, buf_id, b.start)) return;
  b.at = b.start;
}

// Pieces of this size go out as they fill.
static constexpr size_t BATCH_WRITE = size_t(1) << 20;

void KovBuffer::undo_batch_add(UndoBatch& b, int type, int offset, const unsigned char* text, int n,
                               const unsigned char* styles, int line) {
  if (b.start < 0) return;
  unsigned char h[UNDO_HEADER];
  int len = n < 0 ? 0 : n;
  make_header(this, h, type, b.modified, line, offset, len);
  b.bytes.append(reinterpret_cast<const char*>(h), sizeof h);
  if (len > 0) {
    append_converted(b.bytes, text, styles, len, false);
    append_converted(b.bytes, text, styles, len, true);
  }
  int64_t link = b.at;
  b.bytes.append(reinterpret_cast<const char*>(&link), 8);
  b.replace_run = 0;
  b.at += UNDO_HEADER + 2 * int64_t(len) + UNDO_LINK;
  if (type == UNDO_INSERT || type == UNDO_DELETE) b.modified = 1;
  if (b.bytes.size() >= BATCH_WRITE) {
    if (fwrite(b.bytes.data(), 1, b.bytes.size(), undo_fp) != b.bytes.size()) {
      undo_fail(b.start);
      b.start = -1;
    }
    b.bytes.clear();
  }
}

static void put_varint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>(0x80 | (v & 0x7F));
    v >>= 7;
  }
  out += static_cast<char>(v);
}

static size_t varint_size(uint64_t v) {
  size_t n = 1;
  for (; v >= 0x80; v >>= 7) n++;
  return n;
}

bool KovBuffer::undo_batch_replace(UndoBatch& b, int offset, const unsigned char* old_text, int old_len,
                                   const unsigned char* old_styles, const unsigned char* repl, int repl_len,
                                   bool opens_group) {
  bool styled = false;
  for (int i = 0; i < old_len && !styled; i++)
    styled = old_styles[i] != 0 && !(old_styles[i] == SOFT_BREAK && old_text[i] == '\n');
  // The sequence counter advances as for the records it stands for.
  const uint32_t number = ((*seq | 1) + 1) | group_bit;
  const bool numbered = b.replace_run == 0;
  size_t len = 2 + (numbered ? varint_size(number) : 0) + varint_size(uint32_t(offset)) +
               varint_size(uint32_t(old_len)) + size_t(old_len) * (styled ? 2 : 1) + varint_size(uint32_t(repl_len)) +
               size_t(repl_len) + 2;
  // Nothing replaced by nothing leaves only its Command record, as a
  // replacement made alone does.
  if (old_len <= 0 && repl_len <= 0) return false;
  if (old_len < 0 || repl_len < 0 || len > size_t(UNDO_REPLACE_MAX)) return false;
  if (b.start < 0) return true;
  *seq = number;
  b.replace_run = (b.replace_run + 1) % UNDO_REPLACE_NUMBERED;
  size_t at = b.bytes.size();
  b.bytes += static_cast<char>(UNDO_REPLACE);
  b.bytes += static_cast<char>((b.modified ? 1 : 0) | (styled ? 2 : 0) | (opens_group ? 4 : 0) | (numbered ? 8 : 0));
  if (numbered) put_varint(b.bytes, number);
  put_varint(b.bytes, uint32_t(offset));
  put_varint(b.bytes, uint32_t(old_len));
  append_converted(b.bytes, old_text, old_styles, old_len, false);
  if (styled) append_converted(b.bytes, old_text, old_styles, old_len, true);
  put_varint(b.bytes, uint32_t(repl_len));
  b.bytes.append(reinterpret_cast<const char*>(repl), size_t(repl_len));
  uint16_t tail = static_cast<uint16_t>(0x8000 | len);
  b.bytes.append(reinterpret_cast<const char*>(&tail), 2);
  assert(b.bytes.size() - at == len);
  (void)at;
  b.at += int64_t(len);
  if (old_len > 0 || repl_len > 0) b.modified = 1;
  if (b.bytes.size() >= BATCH_WRITE) {
    if (fwrite(b.bytes.data(), 1, b.bytes.size(), undo_fp) != b.bytes.size()) {
      undo_fail(b.start);
      b.start = -1;
    }
    b.bytes.clear();
  }
  return true;
}

void KovBuffer::undo_batch_end(UndoBatch& b) {
  if (b.start < 0) return;
  bool ok = fwrite(b.bytes.data(), 1, b.bytes.size(), undo_fp) == b.bytes.size() && fflush(undo_fp) == 0;
  b.bytes.clear();
  if (!ok) {
    undo_fail(b.start);
    b.start = -1;
    return;
  }
  records_written();
}

void KovBuffer::undo_batch_abandon(UndoBatch& b) {
  b.bytes.clear();
  if (b.start < 0) return;
  // What was written of it replaced any redo history from its start on.
  fflush(undo_fp);
  if (ftruncate(fileno(undo_fp), b.start) != 0) {
    // Past undo_end the bytes are never read.
  }
  fseeko(undo_fp, b.start, SEEK_SET);
  undo_end = std::min(undo_end, b.start);
  if (twin) twin->undo_end = undo_end;
  b.start = -1;
}

void KovBuffer::undo_write_saved_file(const char* path) {
  last_saved_record_ = -1;
  if (monoline || undo_off || undo_broken || !path || !undo_ready()) return;
  struct stat st;
  bool existed = stat(path, &st) == 0;
  int fd = -1;
  if (existed) {
    // Only a regular file has contents to bring back: a device such as
    // /dev/zero would be read without end, a pipe would wait for a writer.
    if (!S_ISREG(st.st_mode)) return;
    fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A file that cannot be read is not logged: undo would bring back
    // nothing in its place.
    if (fd < 0) return;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return;
    }
  }
  int64_t size = existed ? int64_t(st.st_size) : 0;
  int32_t m = static_cast<int32_t>(strlen(path) + 1);
  if ((20 + m + size) % 2) m++;  // the second zero that makes the image even
  int64_t image = 20 + int64_t(m) + size;
  if (image / 2 > MAX_TEXT_BYTES) {
    if (fd >= 0) close(fd);
    return;
  }
  int64_t now = time(nullptr);
  int64_t atime = existed ? st.st_atime : now, mtime = existed ? st.st_mtime : now;
  std::string head(20 + size_t(m), '\0');
  int32_t sm = existed ? m : -m;
  memcpy(&head[0], &sm, 4);
  memcpy(&head[4], &atime, 8);
  memcpy(&head[12], &mtime, 8);
  memcpy(&head[20], path, strlen(path));
  int64_t start = undo_begin_record(UNDO_SAVED_FILE, static_cast<int>(point - text_start),
                                    static_cast<int>(image / 2));
  if (start < 0) {
    if (fd >= 0) close(fd);
    return;
  }
  bool ok = fwrite(head.data(), 1, head.size(), undo_fp) == head.size() && fflush(undo_fp) == 0;
  bool copied = true;
  int64_t body = start + UNDO_HEADER + int64_t(head.size());
  if (ok && size > 0) {
    // Straight from the file into the log: the only copy this save keeps.
    errno = 0;
    copied = copy_range(fd, 0, fileno(undo_fp), body, size);
    struct stat after;
    if (copied && (fstat(fd, &after) != 0 || after.st_size != st.st_size)) copied = false;
    if (!copied && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) ok = false;
  }
  if (fd >= 0) close(fd);
  if (ok && !copied) {
    // The file changed or could not be read while it was copied: no record
    // rather than a wrong one.
    fflush(undo_fp);
    if (ftruncate(fileno(undo_fp), start) != 0) {
      // Only stale bytes past the new end remain.
    }
    fseeko(undo_fp, start, SEEK_SET);
    undo_end = start;
    if (twin) twin->undo_end = start;
    return;
  }
  ok = ok && fseeko(undo_fp, body + size, SEEK_SET) == 0;
  undo_end_record(start, ok);
  if (ok && !undo_broken) {
    last_saved_record_ = start;
    if (existed) saved_times[buf_id][start] = {st.st_atim, st.st_mtim};
  }
}

void KovBuffer::undo_note_saved_file(const char* path, const struct stat* written) {
  if (last_saved_record_ >= 0 && path)
    left_on_disk[buf_id][last_saved_record_] = path_left_on_disk[buf_id][path] =
        written ? disk_state(*written) : disk_state(path);
  last_saved_record_ = -1;
}

// Reads the record that starts at `at` and checks that it is whole and that
// its back link names its own start; next = the offset just past it.
bool KovBuffer::undo_read_record(int64_t at, UndoHeader& h, std::string& text,
                                 std::string& styles, int64_t& next) {
  unsigned char b[UNDO_HEADER];
  if (at < 0 || at >= undo_end || !log_read(at, b, 1)) return false;
  if (b[0] == UNDO_REPLACE) return undo_read_replace(at, h, text, styles, next);
  if (!log_read(at, b, sizeof b)) return false;
  h.repl.clear();
  h.opens_group = false;
  memcpy(&h.type, b, 4);
  h.modified = b[4];
  memcpy(&h.cur_line, b + 5, 4);
  memcpy(&h.goal, b + 9, 4);
  memcpy(&h.seq, b + 13, 4);
  memcpy(&h.offset, b + 17, 4);
  memcpy(&h.mode, b + 21, 8);
  memcpy(&h.n, b + 29, 4);
  if (h.n < 0 || at + UNDO_HEADER + 2 * int64_t(h.n) + UNDO_LINK > undo_end) return false;
  h.image_at = at + UNDO_HEADER;
  if (h.type == UNDO_SAVED_FILE) {
    // Only the image's head (times and path) is read: the old contents go
    // from the log to the file when the record is applied.
    int64_t head = std::min<int64_t>(2 * int64_t(h.n), 20 + PATH_MAX + 2);
    text.resize(size_t(head));
    styles.clear();
    if (!log_read(h.image_at, &text[0], head)) return false;
  } else {
    text.resize(h.n);
    styles.resize(h.n);
    if (h.n > 0 && (!log_read(h.image_at, &text[0], h.n) || !log_read(h.image_at + h.n, &styles[0], h.n)))
      return false;
  }
  int64_t link;
  if (!log_read(h.image_at + 2 * int64_t(h.n), &link, 8) || link != at) return false;
  next = at + UNDO_HEADER + 2 * int64_t(h.n) + UNDO_LINK;
  return true;
}

// A Replace record (layout beside UNDO_REPLACE): the old bytes and styles
// come as text and styles, with n their length; the new bytes as repl.
bool KovBuffer::undo_read_replace(int64_t at, UndoHeader& h, std::string& text, std::string& styles,
                                  int64_t& next) {
  int64_t pos = at;
  const int64_t end = std::min(undo_end, at + UNDO_REPLACE_MAX);
  auto byte = [&](unsigned char& c) { return pos < end && log_read(pos++, &c, 1); };
  auto varint = [&](uint32_t& v) {
    v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      unsigned char c;
      if (!byte(c)) return false;
      v |= uint32_t(c & 0x7F) << shift;
      if (!(c & 0x80)) return true;
    }
    return false;
  };
  auto bytes = [&](std::string& out, uint32_t n) {
    if (pos + int64_t(n) > end) return false;
    out.resize(n);
    bool ok = n == 0 || log_read(pos, &out[0], n);
    pos += n;
    return ok;
  };
  unsigned char type, flags;
  uint32_t number = 0, offset, old_len, repl_len;
  if (!byte(type) || !byte(flags) || type != UNDO_REPLACE || ((flags & 8) && !varint(number)) || !varint(offset) ||
      !varint(old_len) ||
      old_len > uint32_t(UNDO_REPLACE_MAX) || !bytes(text, old_len))
    return false;
  if (flags & 2) {
    if (!bytes(styles, old_len)) return false;
  } else {
    styles.assign(old_len, '\0');
  }
  uint16_t tail;
  if (!varint(repl_len) || repl_len > uint32_t(UNDO_REPLACE_MAX) || !bytes(h.repl, repl_len) || pos + 2 > end ||
      !log_read(pos, &tail, 2) || tail != (0x8000 | (pos + 2 - at)))
    return false;
  h.type = UNDO_REPLACE;
  h.modified = flags & 1;
  h.opens_group = flags & 4;
  h.cur_line = 0;
  h.goal = goal_col_px;
  h.seq = number;  // 0: to be taken from the records before (replace_seq)
  h.offset = offset;
  h.mode = 0;
  h.n = static_cast<int32_t>(old_len);
  h.image_at = at;
  next = pos + 2;
  return true;
}

uint32_t KovBuffer::replace_seq(int64_t at) {
  UndoHeader h;
  std::string text, styles;
  int64_t start, next;
  for (uint32_t back = 1; back <= uint32_t(UNDO_REPLACE_NUMBERED); back++, at = start) {
    if (!undo_record_before(at, start) || !undo_read_record(start, h, text, styles, next) || h.type != UNDO_REPLACE)
      return 0;
    if (h.seq) return h.seq + 2 * back;
  }
  return 0;
}

bool KovBuffer::undo_record_before(int64_t pos, int64_t& start) {
  unsigned char last;
  if (pos < 1 || !log_read(pos - 1, &last, 1)) return false;
  if (last & 0x80) {
    uint16_t tail;
    if (pos < 2 || !log_read(pos - 2, &tail, 2)) return false;
    start = pos - (tail & 0x7FFF);
    return start >= 0 && start < pos;
  }
  return pos >= UNDO_HEADER + UNDO_LINK && log_read(pos - 8, &start, 8) && start >= 0 && start < pos;
}

// The log read where undo and redo walk it. Between begin_replay_run and
// end_replay_run (nothing writes the log meanwhile) the undo pointer is
// kept here and the log is read through a window of its own, so that a
// walk over a million records costs no system call per record.
static constexpr int64_t LOG_WINDOW = int64_t(1) << 20;

int64_t KovBuffer::undo_pointer() { return undo_ready() ? log_tell() : -1; }

int64_t KovBuffer::log_tell() { return log_cursor_.active ? log_cursor_.pos : ftello(undo_fp); }

void KovBuffer::log_seek(int64_t at) {
  if (log_cursor_.active) log_cursor_.pos = at;
  else fseeko(undo_fp, at, SEEK_SET);
}

static bool pread_all(int fd, void* out, int64_t n, int64_t at) {
  auto* p = static_cast<char*>(out);
  while (n > 0) {
    ssize_t k = pread(fd, p, size_t(n), at);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= k;
    at += k;
  }
  return true;
}

bool KovBuffer::log_read(int64_t at, void* out, int64_t n) {
  if (n <= 0) return true;
  if (!log_cursor_.active)
    return fseeko(undo_fp, at, SEEK_SET) == 0 && fread(out, 1, size_t(n), undo_fp) == size_t(n);
  LogCursor& c = log_cursor_;
  if (at >= c.window_at && at + n <= c.window_at + int64_t(c.window.size())) {
    memcpy(out, c.window.data() + (at - c.window_at), size_t(n));
    return true;
  }
  if (n > LOG_WINDOW / 4) return pread_all(fileno(undo_fp), out, n, at);
  // The window reaches both ways from here: undo walks back, redo forward.
  int64_t from = std::max<int64_t>(0, at + n - LOG_WINDOW / 2);
  int64_t upto = std::max<int64_t>(at + n, std::min(undo_end, from + LOG_WINDOW));
  c.window.resize(size_t(upto - from));
  if (!pread_all(fileno(undo_fp), &c.window[0], upto - from, from)) {
    c.window.clear();
    return false;
  }
  c.window_at = from;
  memcpy(out, c.window.data() + (at - from), size_t(n));
  return true;
}

bool KovBuffer::apply_filename_record(const std::string& name) {
  size_t len = name.find('\0');
  std::string s = name.substr(0, len);
  set_file_name(s.empty() ? nullptr : s.c_str());
  if (filename_cb) filename_cb(this, short_name);
  return true;
}

void KovBuffer::apply_modified_from_log(int m) {
  if (m) spell_refresh[0] = spell_refresh[1] = 1;
  if (bool(m) != bool(modified)) {
    modified = m ? 1 : 0;
    if (twin) twin->modified = modified;
    if (modified_cb) modified_cb(this, modified);
  }
}

static const char* last_component(const char* path) {
  const char* s = strrchr(path, '/');
  return s ? s + 1 : path;
}

// The head of a Saved File image: i32 m, i64 atime, i64 mtime, |m| path
// bytes (zero-terminated, perhaps padded with a second zero); the contents
// follow at contents_at.
static bool parse_saved_file(const std::string& t, int32_t& m, int64_t& atime, int64_t& mtime,
                             std::string& path, size_t& contents_at) {
  if (t.size() < 21) return false;
  memcpy(&m, &t[0], 4);
  memcpy(&atime, &t[4], 8);
  memcpy(&mtime, &t[12], 8);
  int64_t plen = m < 0 ? -int64_t(m) : m;
  if (plen < 2 || 20 + plen > int64_t(t.size()) || t[20 + plen - 1] != '\0') return false;
  path.assign(&t[20], strnlen(&t[20], size_t(plen)));
  if (path.empty()) return false;
  contents_at = 20 + plen;
  return true;
}

// The times of the file that the Saved File record at `record` replaced:
// to the nanosecond when this process wrote the record.
static void set_times(uint32_t buf_id, int64_t record, const char* path, int64_t atime,
                      int64_t mtime) {
  struct timespec t[2] = {{time_t(atime), 0}, {time_t(mtime), 0}};
  auto& times = saved_times[buf_id];
  auto it = times.find(record);
  if (it != times.end() && it->second.modify.tv_sec == mtime) {
    t[0] = it->second.access;
    t[1] = it->second.modify;
  }
  utimensat(AT_FDCWD, path, t, 0);
}

// file_changed: a counter from 3 drops for a Filename met first or right after
// an Insert, and for an Insert right after a Filename; a loaded file drops it
// to 0. Other record types do not interrupt the sequence.
struct FileChangeCounter {
  int count = 3;
  int last = -1;
  void see(uint32_t type) {
    if (type == UNDO_INSERT) {
      if (last == UNDO_FILENAME) count--;
      last = UNDO_INSERT;
    } else if (type == UNDO_FILENAME) {
      if (last == -1 || last == UNDO_INSERT) count--;
      last = UNDO_FILENAME;
    }
  }
  bool changed() const { return count <= 0; }
};

// Whether undo or redo of the Saved File record at `record` may write over
// its file: unasked while the file is as the last save, undo or redo of
// that record left it; otherwise (another program wrote or removed it) only
// when the user says so. Records never noted (a save not made by the save
// command) are not checked.
bool KovBuffer::saved_file_may_change(int64_t record, const std::string& head, bool redo) {
  int32_t m = 0; int64_t atime = 0, mtime = 0; std::string path; size_t at = 0;
  if (!parse_saved_file(head, m, atime, mtime, path, at)) return false;
  auto& left = left_on_disk[buf_id];
  auto it = left.find(record);
  if (it == left.end()) return true;
  auto& by_path = path_left_on_disk[buf_id];
  auto last = by_path.find(path);
  if (disk_state(path.c_str()) == (last != by_path.end() ? last->second : it->second)) return true;
  if (host && host->ask_yes_no("Modified by another app, overwrite? [y/N]", false)) return true;
  // The name first: a narrow status bar still shows which file it was.
  message("File not overwritten: %s changed on disk, %s stops here", last_component(path.c_str()),
          redo ? "redo" : "undo");
  return false;
}

// After undo or redo of the Saved File record at `record` wrote path: what
// it left there, for the next undo or redo of the record and for the next save.
void KovBuffer::file_left_by_record(int64_t record, const char* path) {
  left_on_disk[buf_id][record] = path_left_on_disk[buf_id][path] = disk_state(path);
  struct stat st;
  take_file_time(stat(path, &st) == 0 ? &st : nullptr);
}

// Replayed insertions leave the current line alone; it is kept here so that
// undo never rescans the whole text.
void KovBuffer::replay_insert(const std::string& text, const std::string& styles) {
  int n = static_cast<int>(text.size());
  insert_string(reinterpret_cast<const unsigned char*>(text.data()), n,
                reinterpret_cast<const unsigned char*>(styles.data()));
  for (char c : text) cur_line += c == '\n';
}

// Whether this store has a log that undo and redo may walk.
bool KovBuffer::undo_usable() {
  if (!undo_ready()) return false;
  if (undo_broken) {
    message("Undo is off for this buffer: its log could not be written");
    return false;
  }
  return true;
}

// Whether a record read back can be applied to the text as it is now:
// undoing an Insert removes bytes that must be there, undoing a Delete puts
// bytes back at a place that must exist; redo the other way round.
static bool record_applies(uint32_t type, uint32_t offset, int32_t n, const std::string& text,
                           int64_t len, bool forward) {
  bool removes = (type == UNDO_INSERT) != forward;
  switch (type) {
    case UNDO_INSERT:
    case UNDO_DELETE:
      return removes ? int64_t(offset) + n <= len : int64_t(offset) <= len && len + n <= MAX_TEXT_BYTES;
    case UNDO_MOVECUR:
      return !forward || int64_t(offset) <= len;
    case UNDO_SAVED_FILE: {
      int32_t m = 0; int64_t a = 0, t = 0; std::string p; size_t at = 0;
      return parse_saved_file(text, m, a, t, p, at) && int64_t(at) <= 2 * int64_t(n);
    }
    default:
      return true;
  }
}

// Undo and redo walk a group one record at a time. Asked to end in the
// middle of one (a signal), the walk goes back over what it did, so that
// the text kept is one the user had, never a group half undone.
bool KovBuffer::undo_block(bool& file_changed) { return walk_group(file_changed, false); }

bool KovBuffer::redo_block(bool& file_changed) { return walk_group(file_changed, true); }

bool KovBuffer::walk_group(bool& file_changed, bool forward) {
  int64_t from = undo_pointer();
  int was_modified = modified;
  cut_short_ = taken_back_ = false;
  bool did = forward ? redo_group(file_changed) : undo_group(file_changed);
  if (!did || !cut_short_) return did;
  take_back_groups(1, forward, from, was_modified);
  file_changed = false;
  taken_back_ = true;
  return true;
}

void KovBuffer::take_back_groups(int groups, bool forward, int64_t from, int was_modified) {
  // The way back is no longer than the way there, and is not cut short.
  sig_atomic_t asked = end_asked;
  end_asked = 0;
  for (int i = 0; i < groups; i++) {
    bool changed = false;
    if (forward) undo_group(changed);
    else redo_group(changed);
  }
  end_asked = asked ? asked : end_asked;
  cut_short_ = false;
  log_seek(from);
  apply_modified_from_log(was_modified);
}

// Inside a replay that undoes, a Step record of the replay's own group ends
// a walk as the Command record of the key it stands for did. One further
// back lies inside an earlier replay, a single command, which the keys
// recorded undid or redid whole.
static bool step_ends_walk(const KovBuffer* b, int64_t at) {
  return b->step_bounds && at >= b->replay_group_at;
}

bool KovBuffer::undo_group(bool& file_changed) {
  file_changed = false;
  if (!undo_usable()) return false;
  replaying = 1;
  bool did = false;
  FileChangeCounter fc;
  auto& names = redo_names[undo_fp];
  int64_t pos = log_tell();
  UndoHeader h;
  std::string text, styles;
  bool at_command = false;
  while (pos > 0) {
    // Asked to end: walk_group takes back what this walk did.
    if (did && stop_now()) {
      log_seek(pos);
      cut_short_ = true;
      break;
    }
    int64_t start, next;
    if (!undo_record_before(pos, start) || !undo_read_record(start, h, text, styles, next) || next != pos) {
      log_seek(pos);
      replaying = 0;
      message("The undo log is damaged: undo stops here");
      return did;
    }
    if (!record_applies(h.type, h.offset, h.n, text, replay_length(), false) ||
        (h.type == UNDO_REPLACE && int64_t(h.offset) + int64_t(h.repl.size()) > replay_length())) {
      log_seek(pos);
      replaying = 0;
      message("The undo log does not match the text: undo stops here");
      return did;
    }
    if (h.type == UNDO_SAVED_FILE && !saved_file_may_change(start, text, false)) {
      log_seek(pos);
      replaying = 0;
      return false;  // stopped: a repeat count goes no further
    }
    log_seek(start);
    if (h.type == UNDO_REPLACE) {
      // The new bytes go, the old come back; a replacement that opened its
      // group ends the walk as its Command record would.
      pos = start;
      replay_erase(h.offset, static_cast<int>(h.repl.size()));
      replay_insert_at(h.offset, text, styles);
      fc.see(UNDO_INSERT);
      did = true;
      if (h.opens_group) {
        at_command = true;
        h.offset += h.n;  // the point as the group began: at the end of the match
        break;
      }
      continue;
    }
    if ((h.type == UNDO_COMMAND || (h.type == UNDO_STEP && step_ends_walk(this, start))) && did) {
      at_command = true;
      break;
    }
    pos = start;
    goal_col_px = h.goal;
    if (h.mode && reinterpret_cast<KovMode*>(h.mode) == mode) mode = reinterpret_cast<KovMode*>(h.mode);
    fc.see(h.type);
    switch (h.type) {
      case UNDO_INSERT:
        replay_erase(h.offset, h.n);
        did = true;
        break;
      case UNDO_DELETE:
        replay_insert_at(h.offset, text, styles);
        did = true;
        break;
      case UNDO_MOVECUR:
        did = true;
        break;
      case UNDO_FILENAME:
        names[start] = file_name ? file_name : "";
        apply_filename_record(text);
        did = true;
        break;
      case UNDO_SAVED_FILE: {
        int32_t m = 0; int64_t atime = 0, mtime = 0; std::string path; size_t at = 0;
        parse_saved_file(text, m, atime, mtime, path, at);
        if (m < 0) {
          message("Deleting: %s", last_component(path.c_str()));
          unlink(path.c_str());
        } else {
          message("Retrieving: %s", last_component(path.c_str()));
          // A pipe put in the file's place must not hold the editor up.
          int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
          bool ok = fd >= 0 && copy_range(fileno(undo_fp), h.image_at + int64_t(at), fd, 0,
                                          2 * int64_t(h.n) - int64_t(at));
          if (fd >= 0 && close(fd) != 0) ok = false;
          if (ok) set_times(buf_id, start, path.c_str(), atime, mtime);
          else message("Cannot write back: %s", path.c_str());
        }
        file_left_by_record(start, path.c_str());
        did = true;
        break;
      }
      default:
        break;
    }
  }
  replaying = 0;
  if (at_command) {
    apply_modified_from_log(h.modified);
    int64_t off = h.offset;
    if (off > replay_length()) off = replay_length();
    replay_point(off);
  }
  file_changed = fc.changed();
  return did;
}

bool KovBuffer::redo_group(bool& file_changed) {
  file_changed = false;
  if (!undo_usable()) return false;
  replaying = 1;
  int modified_value = modified;
  bool did = false, read_any = false, stopped = false;
  int64_t last_offset = -1;
  FileChangeCounter fc;
  auto& names = redo_names[undo_fp];
  int64_t pos = log_tell();
  UndoHeader h;
  std::string text, styles;
  while (pos < undo_end) {
    int64_t next;
    if (did && stop_now()) {  // as in undo
      cut_short_ = true;
      break;
    }
    if (!undo_read_record(pos, h, text, styles, next)) {
      message("The undo log is damaged: redo stops here");
      break;
    }
    bool valid = record_applies(h.type, h.offset, h.n, text, replay_length(), true) &&
                 (h.type != UNDO_REPLACE || int64_t(h.offset) + h.n <= replay_length());
    if (!valid) {
      message("The undo log does not match the text: redo stops here");
      break;
    }
    if (h.type == UNDO_SAVED_FILE && !saved_file_may_change(pos, text, true)) {
      stopped = true;
      break;
    }
    if (h.type == UNDO_REPLACE) {
      read_any = true;
      if (h.opens_group && did) {
        // The group that begins here is the next redo's: the walk stops
        // before it, the point where its Command record would have put it.
        last_offset = int64_t(h.offset) + h.n;
        break;
      }
      pos = next;
      replay_erase(h.offset, h.n);
      replay_insert_at(h.offset, h.repl, std::string(h.repl.size(), '\0'));
      fc.see(UNDO_INSERT);
      modified_value = 1;
      last_offset = h.offset;
      did = true;
      continue;
    }
    int64_t start = pos;
    pos = next;
    read_any = true;
    goal_col_px = h.goal;
    fc.see(h.type);
    if (h.type == UNDO_COMMAND || (h.type == UNDO_STEP && step_ends_walk(this, start))) {
      last_offset = h.offset;
      if (start != 0 && did) break;
      continue;
    }
    switch (h.type) {
      case UNDO_INSERT:
        replay_insert_at(h.offset, text, styles);
        modified_value = 1;
        last_offset = h.offset;
        did = true;
        break;
      case UNDO_DELETE:
        replay_erase(h.offset, h.n);
        modified_value = 1;
        last_offset = h.offset;
        did = true;
        break;
      case UNDO_MOVECUR:
        replay_point(h.offset);
        did = true;
        break;
      case UNDO_FILENAME: {
        auto it = names.find(start);
        apply_filename_record(it != names.end() ? it->second : text);
        did = true;
        break;
      }
      case UNDO_SAVED_FILE: {
        int32_t m = 0; int64_t atime = 0, mtime = 0; std::string path; size_t at = 0;
        parse_saved_file(text, m, atime, mtime, path, at);
        message("Buffer saved in: %s", last_component(path.c_str()));
        replay_flush();  // the file gets the text as these records left it
        if (write_file(path.c_str())) set_times(buf_id, start, path.c_str(), atime, mtime);
        file_left_by_record(start, path.c_str());
        modified_value = 0;
        did = true;
        break;
      }
      default:
        break;
    }
  }
  log_seek(pos);
  replaying = 0;
  apply_modified_from_log(modified_value);
  file_changed = fc.changed();
  if (read_any && last_offset >= 0) {
    int64_t off = last_offset > replay_length() ? replay_length() : last_offset;
    replay_point(off);
  }
  return did && !stopped;
}

uint32_t KovBuffer::get_undo_block_num(bool before) {
  if (!undo_ready()) return 0;
  int64_t pos = ftello(undo_fp);
  uint32_t num = 0;
  UndoHeader h;
  std::string text, styles;
  int64_t start = -1, next;
  if (before) {
    if (undo_record_before(pos, start) && undo_read_record(start, h, text, styles, next))
      num = h.seq ? h.seq : h.type == UNDO_REPLACE ? replace_seq(start) : 0;
  } else if (pos < undo_end && undo_read_record(pos, h, text, styles, next)) {
    num = h.seq ? h.seq : h.type == UNDO_REPLACE ? replace_seq(pos) : 0;
  }
  fseeko(undo_fp, pos, SEEK_SET);
  return num;
}

void KovBuffer::undo_history(FILE* out) {
  if (!undo_ready()) return;
  int64_t keep = ftello(undo_fp);
  int64_t pos = undo_end;
  UndoHeader h;
  std::string text, styles;
  auto line = [&](uint32_t seq, uint32_t type, int64_t n) {
    // A Saved File record's image fills its text and style bytes.
    if (n > 0)
      fprintf(out, "%u: %s %lld chars\n", seq >> 1, type <= UNDO_REPLACE ? undo_type_names[type] : "?",
              static_cast<long long>(type == UNDO_SAVED_FILE ? 2 * n : n));
  };
  // Replace records met without their number (lengths, the latest first),
  // waiting for the numbered one before them: seq 0 when none comes.
  std::vector<int64_t> waiting;
  auto numbered = [&](uint32_t seq) {
    for (size_t i = 0; i < waiting.size(); i++)
      line(seq ? seq + 2 * uint32_t(waiting.size() - i) : 0, UNDO_REPLACE, waiting[i]);
    waiting.clear();
  };
  while (pos > 0) {
    int64_t start, next;
    if (!undo_record_before(pos, start) || !undo_read_record(start, h, text, styles, next)) break;
    pos = start;
    if (h.type == UNDO_REPLACE && h.seq == 0) {
      if (waiting.size() >= size_t(UNDO_REPLACE_NUMBERED)) numbered(0);
      waiting.push_back(h.n);
      continue;
    }
    numbered(h.type == UNDO_REPLACE ? h.seq : 0);
    line(h.seq, h.type, h.n);
  }
  numbered(0);
  fprintf(out, "\n");
  fseeko(undo_fp, keep, SEEK_SET);
}

void KovBuffer::push_undo_off() {
  if (saved_undo_depth < int(sizeof saved_undo_off)) saved_undo_off[saved_undo_depth] = undo_off;
  saved_undo_depth++;
  undo_off = 1;
}

void KovBuffer::pop_undo_off() {
  if (saved_undo_depth <= 0) return;
  saved_undo_depth--;
  if (saved_undo_depth < int(sizeof saved_undo_off)) undo_off = saved_undo_off[saved_undo_depth];
}

// The undo log: one file per store under ~/.orvn-undo, the file position being
// the undo pointer. Record layout (native little-endian, unaligned):
//   0 u32 type | 4 u8 modified before | 5 i32 current line | 9 i32 goal column
//   13 u32 sequence | 17 u32 offset | 21 8-byte mode reference | 29 i32 length n
//   33 n text bytes (soft breaks as blanks) | 33+n n style bytes
//   33+2n i64 back link: the offset at which this record starts
// With n < 1 neither text nor styles are written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/kov_buffer.h"
#include "core/paths.h"
#include "core/save_target.h"

struct KovBuffer::UndoHeader {
  uint32_t type = 0;
  uint8_t modified = 0;
  int32_t cur_line = 0;
  int32_t goal = 0;
  uint32_t seq = 0;
  uint32_t offset = 0;
  uint64_t mode = 0;
  int32_t n = 0;
};

// Names that undo of a Filename record replaced, by the record's file offset:
// redo of that record puts them back. (The record holds only the name before
// the operation, which is the right name for undo but not for redo.)
static std::map<const FILE*, std::map<int64_t, std::string>> redo_names;

static const char* const undo_type_names[] = {"Insert", "Delete", "Movecur",
                                              "Command", "Filename", "Saved File"};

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
  undo_fp = fd >= 0 ? fdopen(fd, "w+") : nullptr;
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
}

void KovBuffer::close_undo_log() {
  if (!undo_fp) return;
  if (!file_name) {
    char name[64];
    snprintf(name, sizeof name, "Untitled-%u", buf_id);
    set_file_name(name);
  }
  last_filename[buf_id] = file_name;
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
    if (o->undo_fp) {
      int64_t at = ftello(o->undo_fp);
      if (at >= 0 && at < o->undo_end) {
        o->undo_end = at;
        if (o->twin) o->twin->undo_end = at;
      }
    }
  }
}

// The record about to start at `start` ends the redo history there.
static bool start_records(FILE* f, int64_t& start) {
  start = ftello(f);
  if (start < 0 || fseeko(f, start, SEEK_SET) != 0) return false;
  auto& names = redo_names[f];
  names.erase(names.lower_bound(start), names.end());
  return true;
}

void KovBuffer::undo_write_block(int type, int offset, const unsigned char* text, int n,
                                 const unsigned char* styles) {
  if (monoline || undo_off || undo_broken || !undo_fp) return;
  int64_t start;
  if (!start_records(undo_fp, start)) return;
  unsigned char h[UNDO_HEADER];
  int len = n < 0 ? 0 : n;
  make_header(this, h, type, modified, cur_line, offset, len);
  bool ok = fwrite(h, 1, sizeof h, undo_fp) == sizeof h;
  if (ok && len > 0)
    ok = write_converted(undo_fp, text, styles, len, false) &&
         write_converted(undo_fp, text, styles, len, true);
  int64_t link = start;
  ok = ok && fwrite(&link, 1, 8, undo_fp) == 8 && fflush(undo_fp) == 0;
  if (!ok) {
    undo_fail(start);
    return;
  }
  records_written();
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
  if (monoline || undo_off || undo_broken || !undo_fp) return;
  if (!start_records(undo_fp, b.start)) return;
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

void KovBuffer::undo_write_saved_file(const char* path) {
  if (monoline || undo_off || undo_broken || !undo_fp || !path) return;
  struct stat st;
  bool existed = stat(path, &st) == 0;
  // Only a regular file has contents to bring back: a device such as
  // /dev/zero would be read without end, a pipe would wait for a writer.
  if (existed && !S_ISREG(st.st_mode)) return;
  int32_t m = static_cast<int32_t>(strlen(path) + 1);
  if (existed && uint64_t(st.st_size) + uint64_t(m) + 20 > uint64_t(MAX_TEXT_BYTES)) return;
  std::string contents;
  if (existed) {
    FILE* f = fopen(path, "rb");
    if (f) {
      char buf[65536];
      size_t k;
      while ((k = fread(buf, 1, sizeof buf, f)) > 0) contents.append(buf, k);
      fclose(f);
    }
  }
  int64_t now = time(nullptr);
  int64_t atime = existed ? st.st_atime : now, mtime = existed ? st.st_mtime : now;
  std::string rec(20, '\0');
  int32_t sm = existed ? m : -m;
  memcpy(&rec[0], &sm, 4);
  memcpy(&rec[4], &atime, 8);
  memcpy(&rec[12], &mtime, 8);
  rec.append(path, m);
  rec += contents;
  if (rec.size() > size_t(MAX_TEXT_BYTES)) return;
  undo_write_block(UNDO_SAVED_FILE, static_cast<int>(point - text_start),
                   reinterpret_cast<const unsigned char*>(rec.data()),
                   static_cast<int>(rec.size()), nullptr);
}

// Reads the record that starts at `at` and checks that it is whole and that
// its back link names its own start; next = the offset just past it.
bool KovBuffer::undo_read_record(int64_t at, UndoHeader& h, std::string& text,
                                 std::string& styles, int64_t& next) {
  unsigned char b[UNDO_HEADER];
  if (at < 0 || fseeko(undo_fp, at, SEEK_SET) != 0) return false;
  if (fread(b, 1, sizeof b, undo_fp) != sizeof b) return false;
  memcpy(&h.type, b, 4);
  h.modified = b[4];
  memcpy(&h.cur_line, b + 5, 4);
  memcpy(&h.goal, b + 9, 4);
  memcpy(&h.seq, b + 13, 4);
  memcpy(&h.offset, b + 17, 4);
  memcpy(&h.mode, b + 21, 8);
  memcpy(&h.n, b + 29, 4);
  if (h.n < 0 || at + UNDO_HEADER + 2 * int64_t(h.n) + UNDO_LINK > undo_end) return false;
  text.resize(h.n);
  styles.resize(h.n);
  if (h.n > 0 && (fread(&text[0], 1, h.n, undo_fp) != size_t(h.n) ||
                  fread(&styles[0], 1, h.n, undo_fp) != size_t(h.n)))
    return false;
  int64_t link;
  if (fread(&link, 1, 8, undo_fp) != 8 || link != at) return false;
  next = at + UNDO_HEADER + 2 * int64_t(h.n) + UNDO_LINK;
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

// The Saved File text: i32 m, i64 atime, i64 mtime, |m| path bytes, contents.
static bool parse_saved_file(const std::string& t, int32_t& m, int64_t& atime, int64_t& mtime,
                             std::string& path, size_t& contents_at) {
  if (t.size() < 21) return false;
  memcpy(&m, &t[0], 4);
  memcpy(&atime, &t[4], 8);
  memcpy(&mtime, &t[12], 8);
  int64_t plen = m < 0 ? -int64_t(m) : m;
  if (plen < 2 || 20 + plen > int64_t(t.size()) || t[20 + plen - 1] != '\0') return false;
  path.assign(&t[20], plen - 1);
  contents_at = 20 + plen;
  return true;
}

static void set_times(const char* path, int64_t atime, int64_t mtime) {
  struct utimbuf tb;
  tb.actime = atime;
  tb.modtime = mtime;
  utime(path, &tb);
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
  if (monoline || !undo_fp) return false;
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
      return parse_saved_file(text, m, a, t, p, at);
    }
    default:
      return true;
  }
}

bool KovBuffer::undo_block(bool& file_changed) {
  file_changed = false;
  if (!undo_usable()) return false;
  replaying = 1;
  bool did = false;
  FileChangeCounter fc;
  auto& names = redo_names[undo_fp];
  int64_t pos = ftello(undo_fp);
  UndoHeader h;
  std::string text, styles;
  bool at_command = false;
  while (pos >= UNDO_HEADER + UNDO_LINK) {
    int64_t start, next;
    if (fseeko(undo_fp, pos - 8, SEEK_SET) != 0 || fread(&start, 1, 8, undo_fp) != 8 ||
        start < 0 || start >= pos || !undo_read_record(start, h, text, styles, next) ||
        next != pos) {
      fseeko(undo_fp, pos, SEEK_SET);
      replaying = 0;
      message("The undo log is damaged: undo stops here");
      return did;
    }
    if (!record_applies(h.type, h.offset, h.n, text, length(), false)) {
      fseeko(undo_fp, pos, SEEK_SET);
      replaying = 0;
      message("The undo log does not match the text: undo stops here");
      return did;
    }
    fseeko(undo_fp, start, SEEK_SET);
    if (h.type == UNDO_COMMAND && did) {
      at_command = true;
      break;
    }
    pos = start;
    goal_col_px = h.goal;
    if (h.mode && reinterpret_cast<KovMode*>(h.mode) == mode) mode = reinterpret_cast<KovMode*>(h.mode);
    fc.see(h.type);
    switch (h.type) {
      case UNDO_INSERT:
        set_point(text_start + h.offset);
        delete_char(h.n);
        did = true;
        break;
      case UNDO_DELETE:
        set_point(text_start + h.offset);
        replay_insert(text, styles);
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
        // The log keeps whole seconds: only they are compared from here.
        for (KovBuffer* v : {static_cast<KovBuffer*>(this), static_cast<KovBuffer*>(twin)})
          if (v) v->file_time = mtime, v->file_time_nsec = -1;
        if (m < 0) {
          message("Deleting: %s", last_component(path.c_str()));
          unlink(path.c_str());
        } else {
          message("Retrieving: %s", last_component(path.c_str()));
          FILE* f = fopen(path.c_str(), "wb");
          bool ok = f && fwrite(text.data() + at, 1, text.size() - at, f) == text.size() - at;
          if (f && fclose(f) != 0) ok = false;
          if (ok) set_times(path.c_str(), atime, mtime);
          else message("Cannot write back: %s", path.c_str());
        }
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
    if (off > length()) off = length();
    set_point(text_start + off);
  }
  file_changed = fc.changed();
  return did;
}

bool KovBuffer::redo_block(bool& file_changed) {
  file_changed = false;
  if (!undo_usable()) return false;
  replaying = 1;
  int modified_value = modified;
  bool did = false, read_any = false;
  int64_t last_offset = -1;
  FileChangeCounter fc;
  auto& names = redo_names[undo_fp];
  int64_t pos = ftello(undo_fp);
  UndoHeader h;
  std::string text, styles;
  while (pos < undo_end) {
    int64_t next;
    if (!undo_read_record(pos, h, text, styles, next)) {
      message("The undo log is damaged: redo stops here");
      break;
    }
    bool valid = record_applies(h.type, h.offset, h.n, text, length(), true);
    if (!valid) {
      message("The undo log does not match the text: redo stops here");
      break;
    }
    int64_t start = pos;
    pos = next;
    read_any = true;
    goal_col_px = h.goal;
    fc.see(h.type);
    if (h.type == UNDO_COMMAND) {
      last_offset = h.offset;
      if (start != 0 && did) break;
      continue;
    }
    switch (h.type) {
      case UNDO_INSERT:
        set_point(text_start + h.offset);
        replay_insert(text, styles);
        modified_value = 1;
        last_offset = h.offset;
        did = true;
        break;
      case UNDO_DELETE:
        set_point(text_start + h.offset);
        delete_char(h.n);
        modified_value = 1;
        last_offset = h.offset;
        did = true;
        break;
      case UNDO_MOVECUR:
        set_point(text_start + h.offset);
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
        if (write_file(path.c_str())) set_times(path.c_str(), atime, mtime);
        modified_value = 0;
        did = true;
        break;
      }
      default:
        break;
    }
  }
  fseeko(undo_fp, pos, SEEK_SET);
  replaying = 0;
  apply_modified_from_log(modified_value);
  file_changed = fc.changed();
  if (read_any && last_offset >= 0) {
    int64_t off = last_offset > length() ? length() : last_offset;
    set_point(text_start + off);
  }
  return did;
}

uint32_t KovBuffer::get_undo_block_num(bool before) {
  if (!undo_fp) return 0;
  int64_t pos = ftello(undo_fp);
  uint32_t num = 0;
  UndoHeader h;
  std::string text, styles;
  int64_t start = -1, next;
  if (before) {
    if (pos >= UNDO_HEADER + UNDO_LINK && fseeko(undo_fp, pos - 8, SEEK_SET) == 0 &&
        fread(&start, 1, 8, undo_fp) == 8 && start >= 0 && start < pos &&
        undo_read_record(start, h, text, styles, next))
      num = h.seq;
  } else if (pos < undo_end && undo_read_record(pos, h, text, styles, next)) {
    num = h.seq;
  }
  fseeko(undo_fp, pos, SEEK_SET);
  return num;
}

void KovBuffer::undo_history(FILE* out) {
  if (!undo_fp) return;
  int64_t keep = ftello(undo_fp);
  int64_t pos = undo_end;
  UndoHeader h;
  std::string text, styles;
  while (pos >= UNDO_HEADER + UNDO_LINK) {
    int64_t start, next;
    if (fseeko(undo_fp, pos - 8, SEEK_SET) != 0 || fread(&start, 1, 8, undo_fp) != 8 ||
        start < 0 || start >= pos || !undo_read_record(start, h, text, styles, next))
      break;
    if (h.n > 0)
      fprintf(out, "%u: %s %d chars\n", h.seq >> 1,
              h.type <= UNDO_SAVED_FILE ? undo_type_names[h.type] : "?", h.n);
    pos = start;
  }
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

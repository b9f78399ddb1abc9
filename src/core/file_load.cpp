// Loading a file: read it whole, take off a gzip layer and a cipher layer,
// convert the text into the internal code, and insert it as one Insert
// record. Everything that can fail or ask a question happens before the
// buffer is touched; whatever cannot be decoded is loaded as its raw bytes,
// so that saving it writes the same bytes back.
//
// A plain file is read into the block that becomes the store's text array,
// its bytes classified piece by piece while they are still in the cache, and
// decoded in place: opening it copies the text once, from the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/char_code.h"
#include "core/file_formats.h"
#include "core/kov_buffer.h"
#include "core/memory_guard.h"
#include "modes/kov_mode.h"

struct KovBuffer::FileImage {
  // The text in the internal code, n bytes at blocks.text + 1; the rest of
  // the blocks are allocated only when the text is to replace the store's.
  StoreBlocks blocks;
  int64_t n = 0;
  int64_t newlines = -1;      // line feeds in the text; -1 when not counted
  int flags = 0;              // file type flags
  bool dos = false;           // CR LF line ends restored on save
  bool utf8 = false;          // saved as UTF-8
  bool code_display = false;  // shown as octal codes
  bool read_only = false;     // decoding looked wrong: keep it from being saved over
  bool no_key = false;        // enciphered bytes read without their key: not to be typed into

  FileImage() = default;
  FileImage(const FileImage&) = delete;
  FileImage& operator=(const FileImage&) = delete;
  ~FileImage() { blocks.release(); }
  unsigned char* text() { return blocks.text + 1; }
  void reset() {
    blocks.release();
    n = 0;
    newlines = -1;
    flags = 0;
    dos = utf8 = code_display = read_only = no_key = false;
  }
  // Takes a text decoded elsewhere (an inflated or deciphered one).
  bool take(const ByteArray& data) {
    blocks.release();
    blocks.size = int64_t(data.size()) + 2;
    blocks.text = static_cast<unsigned char*>(malloc(size_t(blocks.size)));
    if (!blocks.text) return false;
    if (!data.empty()) memcpy(text(), data.data(), data.size());
    n = int64_t(data.size());
    return true;
  }
};

// How a loaded block is converted, and what it was.
struct FileCode {
  int flags = 0;
  bool dos = false, utf8 = false, code_display = false, invalid_utf8 = false;
};

// counted: the types of buf's bytes, counted already.
// ascii_utf8: the mode saves in UTF-8.
static int64_t convert_loaded(unsigned char* buf, int64_t n, bool conv_utf8, bool conv_crlf, bool ascii_utf8,
                              FileCode& fc, const TypeCounts* counted = nullptr) {
  TypeCounts c;
  if (counted) c = *counted;
  else count_types(buf, n, c);
  int t = type_from_counts(c, n);
  int base = t & 15;
  bool crlf = t & KovBuffer::FILE_CRLF;
  fc = FileCode();
  if (base == KovBuffer::FILE_BINARY) {
    // Never re-encoded: no CR is dropped, so none is added back.
    fc.flags = base;
    fc.code_display = true;
    return n;
  }
  // Only when every LF has its CR can saving restore them all; a file with
  // mixed line ends keeps its CRs in the text and is saved as it stands.
  if (crlf && c.lf > 0) crlf = false;
  CrRule cr = crlf && conv_crlf ? DROP_CR_BEFORE_LF : KEEP_CR;
  fc.dos = crlf;
  if (base == KovBuffer::FILE_UTF8 && conv_utf8) {
    if (c.bad_utf8 == 0) {
      fc.flags = base | (crlf ? KovBuffer::FILE_CRLF : 0);
      fc.utf8 = true;
      return decode_utf8(buf, n, buf, cr, false);
    }
    // Bytes outside well-formed sequences cannot be written back as UTF-8:
    // keep every byte as it is.
    fc.invalid_utf8 = true;
    base = KovBuffer::FILE_ISO;
  }
  fc.flags = base | (crlf ? KovBuffer::FILE_CRLF : 0);
  // Plain ASCII reads alike in every character set: it is saved in the
  // mode's, so that a letter typed into it never makes a file of two codes.
  fc.utf8 = base == KovBuffer::FILE_ASCII && conv_utf8 && ascii_utf8;
  return drop_crs(buf, n, cr);
}

int64_t KovBuffer::utf2iso(unsigned char* buf, int64_t n, bool record) {
  FileCode fc;
  n = convert_loaded(buf, n, convert_utf8, convert_crlf, mode_wants_utf8(), fc);
  if (record) {
    for (KovBuffer* v : {this, twin}) {  // both panes read and write the text alike
      if (!v) continue;
      v->file_flags = fc.flags;
      v->dos_line_ends = fc.dos;
      v->code_display = fc.code_display;
      v->utf8_charset = fc.utf8;
    }
  }
  return n;
}

// The mode's charset option ("utf8") chooses how an empty file is saved.
bool KovBuffer::mode_wants_utf8() const { return mode && mode->utf8; }

static const char* base_name(const char* path) {
  const char* s = path ? strrchr(path, '/') : nullptr;
  return s ? s + 1 : path ? path : "";
}

// Reads f from where it stands to its end into the image's text block,
// leaving room for the store's two sentinels. With counts, the types of the
// bytes are counted piece by piece as they arrive, while still in the cache.
// With a limit, at most that many bytes are read.
static bool read_all(FILE* f, KovBuffer::FileImage& img, TypeCounts* counts, int64_t room, int& err,
                     int64_t limit) {
  struct stat st;
  int64_t guess = 0;
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (st.st_size > room) {
      err = EFBIG;
      return false;
    }
    guess = int64_t(st.st_size);
  }
  if (limit > 0) guess = std::min(guess, limit);
  KovBuffer::StoreBlocks& b = img.blocks;
  // Both sentinels, one more byte that shows the end without another call,
  // and the room the store keeps for what is typed after loading.
  b.size = guess + 3 + KovBuffer::room_after(guess);
  b.text = static_cast<unsigned char*>(malloc(size_t(b.size)));
  if (!b.text) {
    err = ENOMEM;
    return false;
  }
  KovBuffer::StoreBlocks::advise_large_pages(b.text, b.size);
  constexpr int64_t PIECE = int64_t(1) << 19;
  int64_t got = 0, counted = 0;
  for (;;) {
    int64_t left = b.size - 2 - got;
    if (left == 0) {
      if (got > room) {
        err = EFBIG;
        return false;
      }
      int64_t grown = b.size < 65536 ? 65536 : b.size * 2;
      void* p = realloc(b.text, size_t(grown));
      if (!p) {
        err = ENOMEM;
        return false;
      }
      b.text = static_cast<unsigned char*>(p);
      b.size = grown;
      left = b.size - 2 - got;
    }
    size_t want = size_t(left < PIECE ? left : PIECE);
    if (limit > 0) want = size_t(std::min(int64_t(want), limit - got));
    unsigned char* t = img.text();
    size_t k = fread(t + got, 1, want, f);
    got += int64_t(k);
    bool end = k < want || (limit > 0 && got >= limit);
    // A sequence that may go on in the next piece waits for it.
    if (counts) {
      const unsigned char* stop = t + (end ? got : got - 8 > counted ? got - 8 : counted);
      counted = count_types_upto(t + counted, stop, t + got, *counts) - t;
    }
    if (end) break;
  }
  if (ferror(f)) {
    err = errno ? errno : EIO;
    return false;
  }
  img.n = got;
  return true;
}

bool KovBuffer::read_file_image(FILE* f, const char* name, bool raw, FileImage& img, int64_t room) {
  MemoryGuard guard;
  try {
    return read_file_image_(f, name, raw, img, room);
  } catch (const std::bad_alloc&) {
    img.reset();
    message("Not enough memory to load %s", base_name(name));
    return false;
  }
}

// Room in the store for the text after the load (the whole of it, and its
// line index); false with the message when memory is short.
bool KovBuffer::make_room_for(FileImage& img, const char* name, int64_t kept_bytes,
                              int64_t kept_newlines) {
  int64_t total = kept_bytes + img.n;
  int64_t newlines = kept_newlines;
  if (capacity / 8 - 16 <= total)  // else the index has room for any count
    newlines += img.newlines >= 0 ? img.newlines : count_newlines(img.text(), img.text() + img.n);
  if (reserve_store(total, newlines)) return true;
  message("Not enough memory to load %s", base_name(name));
  return false;
}

// The image's blocks made a whole store for its text, with room for its line
// index; false with the message when memory is short.
bool KovBuffer::prepare_store(FileImage& img, const char* name) {
  StoreBlocks& b = img.blocks;
  if (img.newlines < 0) img.newlines = count_newlines(img.text(), img.text() + img.n);
  assert(img.newlines == count_newlines(img.text(), img.text() + img.n));
  // As reserve_store sizes it: the text, and capacity / 8 - 10 index entries.
  int64_t need = std::max(img.n + 1, 8 * (img.newlines + 16)) + 2;
  need = std::max<int64_t>(need, first_alloc) + room_after(img.n);
  if (b.size < need) {
    void* p = realloc(b.text, size_t(need));
    if (p) {
      b.text = static_cast<unsigned char*>(p);
      b.size = need;
    }
  }
  if (b.size >= need && b.allocate_rest(b.size, img.n)) {
    b.text[img.n + 1] = '\n';  // the end sentinel, as after the insertion
    return true;
  }
  img.reset();
  message("Not enough memory to load %s", base_name(name));
  return false;
}

// A text deciphered with what may be a wrong key: shown read-only, and the
// key forgotten so that the next load, or a save, asks again.
void KovBuffer::wrong_key(FileImage& img) {
  message("wrong key?");
  crypt_key[0] = 0;
  aes_key.clear();
  img.read_only = true;
}

bool KovBuffer::read_file_image_(FILE* f, const char* name, bool raw, FileImage& img, int64_t room) {
  img.reset();
  int err = 0;
  TypeCounts counts;
  int64_t limit = read_limit;
  read_limit = 0;  // for this load only
  if (!read_all(f, img, raw ? nullptr : &counts, room, err, limit)) {
    img.reset();
    if (err == EFBIG) message("File too large: %s (a text stays below 2 GiB)", base_name(name));
    else if (err == ENOMEM) message("Not enough memory to load %s", base_name(name));
    else message("Cannot read %s: %s", base_name(name), strerror(err));
    return false;
  }
  // The bytes in hand: the block as read until a layer is taken off, then data.
  ByteArray data;
  bool in_block = true;
  auto bytes = [&] { return in_block ? img.text() : data.data(); };
  auto size = [&] { return in_block ? size_t(img.n) : data.size(); };
  auto use_data = [&] {  // the bytes in hand become the image's text
    if (in_block) return true;
    img.newlines = -1;
    in_block = true;
    if (img.take(data)) return true;
    img.reset();
    message("Not enough memory to load %s", base_name(name));
    return false;
  };
  auto load_raw = [&](bool compressed) {
    img.flags = FILE_RAW | (compressed ? FILE_GZIP : 0);
    img.code_display = true;
    return use_data();
  };
  auto keep = [&](ByteArray& next) {
    data.swap(next);
    if (in_block) img.blocks.release();  // the file as read is not wanted any more
    in_block = false;
  };
  if (raw) return load_raw(false);

  bool compressed = false, enciphered = false;
  ByteArray work;
  if (has_gzip_magic(bytes(), size())) {
    switch (mem_inflate(bytes(), size(), work, size_t(room))) {
      case INFLATE_OK:
        keep(work);
        compressed = true;
        break;
      case INFLATE_CORRUPT:
        message("Damaged gzip data in %s: loaded as raw bytes", base_name(name));
        return load_raw(false);
      case INFLATE_TOO_LARGE:
        message("File too large: %s (a text stays below 2 GiB)", base_name(name));
        return false;
      case INFLATE_NO_MEMORY:
        message("Not enough memory to load %s", base_name(name));
        return false;
    }
  }

  bool aes = size() >= 4 && memcmp(bytes(), AES_MAGIC, 4) == 0;
  bool rotor = size() >= 4 && memcmp(bytes(), ROTOR_MAGIC, 4) == 0;
  if (aes || rotor) {
    bool keyed = get_key(false);
    key_cancelled = false;  // the load's last question: a later one asks again
    if (!keyed) {
      message("No key: %s loaded as enciphered bytes", base_name(name));
      // A save would write what is typed among them: they stay as they are.
      img.no_key = true;
      return load_raw(compressed);
    }
    if (aes) {
      if (decrypt_buffer(bytes() + 4, size() - 4, work) < 0) {
        message("Damaged AES file: %s loaded as raw bytes", base_name(name));
        return load_raw(compressed);
      }
    } else {
      work.assign(bytes() + 4, bytes() + size());
      crypt_setup();
      rotor_transform(work.data(), static_cast<int64_t>(work.size()));
    }
    // Only a gzip image inside the cipher counts: that is what saving writes.
    enciphered = true;
    bool inner_gzip = has_gzip_magic(work.data(), work.size());
    bool plausible;
    if (inner_gzip) {
      ByteArray text;
      InflateResult r = mem_inflate(work.data(), work.size(), text, size_t(room));
      if (r == INFLATE_TOO_LARGE || r == INFLATE_NO_MEMORY) {
        message(r == INFLATE_TOO_LARGE ? "File too large: %s (a text stays below 2 GiB)"
                                       : "Not enough memory to load %s",
                base_name(name));
        return false;
      }
      plausible = r == INFLATE_OK;
      if (plausible) work.swap(text);
    } else {
      plausible = plausible_plain(work.data(), work.size());
    }
    if (!plausible) {
      // Show the file as it is, read-only: a save now would lose the file.
      wrong_key(img);
      return load_raw(compressed);
    }
    compressed = inner_gzip;
    keep(work);
  }

  if (!in_block) {
    // What a layer gave is counted here, as the file was while it was read.
    counts = TypeCounts();
    count_types(data.data(), int64_t(data.size()), counts);
    if (!use_data()) return false;
  }
  img.newlines = counts.lf + counts.crlf;  // decoding keeps every line feed
  if (img.n == 0) {
    img.flags = FILE_ASCII;
    img.utf8 = mode_wants_utf8();
  } else {
    FileCode fc;
    img.n = convert_loaded(img.text(), img.n, convert_utf8, convert_crlf, mode_wants_utf8(), fc, &counts);
    img.flags = fc.flags;
    img.dos = fc.dos;
    img.utf8 = fc.utf8;
    img.code_display = fc.code_display;
    if (fc.invalid_utf8) message("Invalid UTF-8 in %s: loaded without conversion", base_name(name));
    // Nothing in the format checks the key: a deciphered text that is no
    // text may well be a wrong key's. A save would encipher it again and
    // lose the file, so it stays unsaved until the user says otherwise.
    if (enciphered && (fc.flags & 15) == FILE_BINARY) wrong_key(img);
  }
  img.flags |= (compressed ? FILE_GZIP : 0) | (enciphered ? FILE_CIPHER : 0);
  return true;
}

bool KovBuffer::insert_file(FILE* f, const char* name, bool raw) {
  FileImage img;
  // Refused from its size when it does not fit beside the text.
  if (!read_file_image(f, name, raw, img, MAX_TEXT_BYTES - length())) return false;
  if (img.read_only) return false;  // deciphered with a wrong key: nothing worth inserting
  int64_t kept_newlines = capacity / 8 - 16 <= length() + img.n ? count_newlines(text_start, text_end) : 0;
  if (!make_room_for(img, name, length(), kept_newlines)) return false;
  return insert_string(img.text(), static_cast<int>(img.n), nullptr);
}

bool KovBuffer::load_file(FILE* f, const char* name, bool raw) {
  FileImage img;
  if (!read_file_image(f, name, raw, img) || !prepare_store(img, name)) return false;
  load_image(img);
  return true;
}

void KovBuffer::load_image(FileImage& img) {
  clear_buffer();
  int64_t n = img.n;
  take_store(img.blocks);  // the old store is freed: the peak stays at text and styles
  no_colouring = 1;
  // The bytes are in place, their line feeds counted while they were read.
  insert_counted(text_start, static_cast<int>(n), nullptr, img.newlines);
  no_colouring = 0;
  recolour(true);  // the whole text, once (a large one first where it is shown, the rest in idle time)
  for (KovBuffer* v : {this, twin}) {
    if (!v) continue;
    v->file_flags = img.flags;
    v->dos_line_ends = img.dos;
    v->utf8_charset = img.utf8;
    v->code_display = img.code_display;
    if (img.read_only || img.no_key) v->read_only = 1;
  }
  point = text_start;
  style_point = style_start;
  cur_line = 0;
  goal_col_px = 0;
  top_line = 0;
  goal_reset = 0;
  modify_buffer(false);
  // The name as it is now: the caller renames afterwards.
  undo_write_block(UNDO_FILENAME, 0, reinterpret_cast<unsigned char*>(file_name),
                   static_cast<int>(file_name_len), nullptr);
  undo_write_block(UNDO_MOVECUR, 0, nullptr, 0, nullptr);
  for (int i = 0; i < 8; i++) mark[i] = text_start;
}

int64_t KovBuffer::plain_start(const char* path, int64_t from, int64_t most) {
  FILE* f = open_regular(path);
  if (!f) return 0;
  struct stat st;
  int64_t n = 0;
  std::vector<unsigned char> piece;
  if (fstat(fileno(f), &st) == 0 && st.st_size >= from && st.st_size > most && st.st_size <= MAX_TEXT_BYTES) {
    piece.resize(size_t(most));
    n = int64_t(fread(piece.data(), 1, piece.size(), f));
  }
  fclose(f);
  const unsigned char* p = piece.data();
  // A layer to take off first.
  if (n < 4 || has_gzip_magic(p, size_t(n)) || memcmp(p, AES_MAGIC, 4) == 0 || memcmp(p, ROTOR_MAGIC, 4) == 0)
    return 0;
  while (n > 0 && p[n - 1] != '\n') n--;  // no sequence is cut in two
  TypeCounts c;
  count_types(p, n, c);
  int t = type_from_counts(c, n) & 15;
  if (n == 0 || t == FILE_BINARY || (t == FILE_UTF8 && c.bad_utf8 > 0)) return 0;
  // Line ends: a bare line feed in the start keeps every carriage return,
  // as the whole file does. A start of CR LF lines alone decodes as the
  // whole file does unless a bare line feed comes later; the whole load
  // then shows the carriage returns a moment after.
  return n;
}

FILE* KovBuffer::open_regular(const char* path, bool* not_regular) {
  if (not_regular) *not_regular = false;
  // Not blocking: a FIFO would wait for a writer with every window frozen.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (not_regular) *not_regular = true;
    close(fd);
    errno = EINVAL;
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = fdopen(fd, "rb");
  if (!f) close(fd);
  return f;
}

int KovBuffer::load_file(const char* path, bool raw) {
  bool not_regular = false;
  FILE* f = open_regular(path, &not_regular);
  if (!f) {
    if (not_regular) message("Cannot read %s: not a regular file", base_name(path));
    return 0;
  }
  int ok = load_open_file(f, path, raw);
  fclose(f);
  return ok;
}

void KovBuffer::take_file_time(const struct stat* st) {
  for (KovBuffer* v : {this, static_cast<KovBuffer*>(twin)}) {
    if (!v) continue;
    v->file_time = st ? static_cast<int64_t>(st->st_mtime) : 0;
    v->file_time_nsec = st ? static_cast<int64_t>(st->st_mtim.tv_nsec) : -1;
    v->file_time_nsec_of = v->file_time;
    v->file_dev = st ? uint64_t(st->st_dev) : 0;
    v->file_ino = st ? uint64_t(st->st_ino) : 0;
    v->file_size = st ? int64_t(st->st_size) : -1;
  }
}

void KovBuffer::set_file_time(int64_t sec, int64_t nsec) {
  for (KovBuffer* v : {this, static_cast<KovBuffer*>(twin)}) {
    if (!v) continue;
    v->file_time = sec;
    v->file_time_nsec = nsec;
    v->file_time_nsec_of = sec;
    v->file_dev = v->file_ino = 0;
    v->file_size = -1;
  }
}

bool KovBuffer::file_differs_on_disk(const char* path) const {
  struct stat st;
  bool exists = stat(path, &st) == 0;
  int64_t sec = exists ? static_cast<int64_t>(st.st_mtime) : 0;
  if (sec != file_time) return true;
  if (exists && file_ino != 0 &&
      (uint64_t(st.st_dev) != file_dev || uint64_t(st.st_ino) != file_ino || int64_t(st.st_size) != file_size))
    return true;
  return sec != 0 && file_time_nsec_of == file_time && file_time_nsec >= 0 &&
         static_cast<int64_t>(st.st_mtim.tv_nsec) != file_time_nsec;
}

int KovBuffer::load_open_file(FILE* f, const char* path, bool raw) {
  rewind(f);
  FileImage img;
  struct stat st;
  bool have_time = fstat(fileno(f), &st) == 0;
  // Read (and ask for a key) before anything is recorded or changed.
  if (!read_file_image(f, path, raw, img) || !prepare_store(img, path)) return 0;
  int off = static_cast<int>(point - text_start);
  if (!no_cmd_records) undo_write_block(UNDO_COMMAND, off, nullptr, 0, nullptr);
  undo_write_block(UNDO_FILENAME, off, reinterpret_cast<unsigned char*>(file_name),
                   static_cast<int>(file_name_len), nullptr);
  load_image(img);
  take_file_time(have_time ? &st : nullptr);
  if (path != file_name) set_file_name(path);
  return 1;
}

// Loading a file: read it whole, take off a gzip layer and a cipher layer,
// convert the text into the internal code, and insert it as one Insert
// record. Everything that can fail or ask a question happens before the
// buffer is touched; whatever cannot be decoded is loaded as its raw bytes,
// so that saving it writes the same bytes back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "core/char_code.h"
#include "core/file_formats.h"
#include "core/kov_buffer.h"
#include "core/memory_guard.h"
#include "modes/kov_mode.h"

struct KovBuffer::FileImage {
  ByteArray data;             // the text in the internal code
  int flags = 0;              // file type flags
  bool dos = false;           // CR LF line ends restored on save
  bool utf8 = false;          // saved as UTF-8
  bool code_display = false;  // shown as octal codes
  bool read_only = false;     // decoding looked wrong: keep it from being saved over
};

// How a loaded block is converted, and what it was.
struct FileCode {
  int flags = 0;
  bool dos = false, utf8 = false, code_display = false, invalid_utf8 = false;
};

static int64_t convert_loaded(unsigned char* buf, int64_t n, bool conv_utf8, bool conv_crlf,
                              FileCode& fc) {
  TypeCounts c;
  count_types(buf, n, c);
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
  return drop_crs(buf, n, cr);
}

int64_t KovBuffer::utf2iso(unsigned char* buf, int64_t n, bool record) {
  FileCode fc;
  n = convert_loaded(buf, n, convert_utf8, convert_crlf, fc);
  if (record) {
    file_flags = fc.flags;
    dos_line_ends = fc.dos;
    code_display = fc.code_display;
    utf8_charset = fc.utf8;
  }
  return n;
}

// The mode's charset option ("utf8") chooses how an empty file is saved.
bool KovBuffer::mode_wants_utf8() const { return mode && mode->utf8; }

static const char* base_name(const char* path) {
  const char* s = path ? strrchr(path, '/') : nullptr;
  return s ? s + 1 : path ? path : "";
}

// Reads f from where it stands to its end.
static bool read_all(FILE* f, ByteArray& out, int& err) {
  struct stat st;
  size_t guess = 0;
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (st.st_size > MAX_TEXT_BYTES) {
      err = EFBIG;
      return false;
    }
    guess = static_cast<size_t>(st.st_size);
  }
  out.resize(guess + 1);  // one more byte shows the end without another call
  size_t got = 0;
  for (;;) {
    size_t k = fread(out.data() + got, 1, out.size() - got, f);
    got += k;
    if (got < out.size()) break;
    if (got > size_t(MAX_TEXT_BYTES)) {
      err = EFBIG;
      return false;
    }
    out.resize(out.size() < 65536 ? 65536 : out.size() * 2);
  }
  if (ferror(f)) {
    err = errno ? errno : EIO;
    return false;
  }
  out.resize(got);
  return true;
}

bool KovBuffer::read_file_image(FILE* f, const char* name, bool raw, FileImage& img) {
  MemoryGuard guard;
  try {
    return read_file_image_(f, name, raw, img);
  } catch (const std::bad_alloc&) {
    img = FileImage();
    message("Not enough memory to load %s", base_name(name));
    return false;
  }
}

// Room in the store for the text after the load (the whole of it, and its
// line index); false with the message when memory is short.
bool KovBuffer::make_room_for(const FileImage& img, const char* name, int64_t kept_bytes,
                              int64_t kept_newlines) {
  const unsigned char* p = img.data.data();
  const unsigned char* end = p + img.data.size();
  int64_t total = kept_bytes + int64_t(img.data.size());
  int64_t newlines = kept_newlines;
  if (capacity / 8 - 16 <= total)  // else the index has room for any count
    while (p < end && (p = static_cast<const unsigned char*>(memchr(p, '\n', end - p)))) newlines++, p++;
  if (reserve_store(total, newlines)) return true;
  message("Not enough memory to load %s", base_name(name));
  return false;
}

bool KovBuffer::read_file_image_(FILE* f, const char* name, bool raw, FileImage& img) {
  img = FileImage();
  int err = 0;
  ByteArray& data = img.data;
  if (!read_all(f, data, err)) {
    if (err == EFBIG) message("File too large: %s (a text stays below 2 GiB)", base_name(name));
    else message("Cannot read %s: %s", base_name(name), strerror(err));
    return false;
  }
  auto load_raw = [&](bool compressed) {
    img.flags = FILE_RAW | (compressed ? FILE_GZIP : 0);
    img.code_display = true;
    return true;
  };
  if (raw) return load_raw(false);

  bool compressed = false, enciphered = false;
  ByteArray work;
  if (has_gzip_magic(data.data(), data.size())) {
    switch (mem_inflate(data.data(), data.size(), work, size_t(MAX_TEXT_BYTES))) {
      case INFLATE_OK:
        data.swap(work);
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

  bool aes = data.size() >= 4 && memcmp(data.data(), AES_MAGIC, 4) == 0;
  bool rotor = data.size() >= 4 && memcmp(data.data(), ROTOR_MAGIC, 4) == 0;
  if (aes || rotor) {
    if (!get_key(false)) {
      message("No key: %s loaded as enciphered bytes", base_name(name));
      return load_raw(compressed);
    }
    if (aes) {
      if (decrypt_buffer(data.data() + 4, data.size() - 4, work) < 0) {
        message("Damaged AES file: %s loaded as raw bytes", base_name(name));
        return load_raw(compressed);
      }
    } else {
      work.assign(data.begin() + 4, data.end());
      crypt_setup();
      rotor_transform(work.data(), static_cast<int64_t>(work.size()));
    }
    // Only a gzip image inside the cipher counts: that is what saving writes.
    enciphered = true;
    bool inner_gzip = has_gzip_magic(work.data(), work.size());
    bool plausible;
    if (inner_gzip) {
      ByteArray text;
      InflateResult r = mem_inflate(work.data(), work.size(), text, size_t(MAX_TEXT_BYTES));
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
      // Show the file as it is, read-only, and forget the key so that the
      // next load asks again: a save now would lose the file.
      message("wrong key?");
      crypt_key[0] = 0;
      aes_key.clear();
      img.read_only = true;
      return load_raw(compressed);
    }
    compressed = inner_gzip;
    data.swap(work);
  }

  if (data.empty()) {
    img.flags = FILE_ASCII;
    img.utf8 = mode_wants_utf8();
  } else {
    FileCode fc;
    int64_t n = convert_loaded(data.data(), static_cast<int64_t>(data.size()), convert_utf8,
                               convert_crlf, fc);
    data.resize(static_cast<size_t>(n));
    img.flags = fc.flags;
    img.dos = fc.dos;
    img.utf8 = fc.utf8;
    img.code_display = fc.code_display;
    if (fc.invalid_utf8) message("Invalid UTF-8 in %s: loaded without conversion", base_name(name));
  }
  img.flags |= (compressed ? FILE_GZIP : 0) | (enciphered ? FILE_CIPHER : 0);
  return true;
}

bool KovBuffer::insert_file(FILE* f, const char* name, bool raw) {
  FileImage img;
  if (!read_file_image(f, name, raw, img)) return false;
  if (img.read_only) return false;  // deciphered with a wrong key: nothing worth inserting
  int64_t kept_newlines = 0;
  if (capacity / 8 - 16 <= length() + int64_t(img.data.size()))
    for (unsigned char* p = text_start; p < text_end && (p = static_cast<unsigned char*>(memchr(p, '\n', text_end - p))); p++)
      kept_newlines++;
  if (!make_room_for(img, name, length(), kept_newlines)) return false;
  return insert_string(img.data.data(), static_cast<int>(img.data.size()), nullptr);
}

bool KovBuffer::load_file(FILE* f, const char* name, bool raw) {
  FileImage img;
  if (!read_file_image(f, name, raw, img) || !make_room_for(img, name, 0, 0)) return false;
  load_image(img);
  return true;
}

void KovBuffer::load_image(FileImage& img) {
  clear_buffer();
  no_colouring = 1;
  insert_string(img.data.data(), static_cast<int>(img.data.size()), nullptr);
  no_colouring = 0;
  img.data = ByteArray();  // before colouring writes the styles: the peak stays at text and styles
  recolour(true);  // the whole text, once (a large one first where it is shown, the rest in idle time)
  for (KovBuffer* v : {this, twin}) {
    if (!v) continue;
    v->file_flags = img.flags;
    v->dos_line_ends = img.dos;
    v->utf8_charset = img.utf8;
    v->code_display = img.code_display;
    if (img.read_only) v->read_only = 1;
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
  }
}

void KovBuffer::set_file_time(int64_t sec, int64_t nsec) {
  for (KovBuffer* v : {this, static_cast<KovBuffer*>(twin)}) {
    if (!v) continue;
    v->file_time = sec;
    v->file_time_nsec = nsec;
    v->file_time_nsec_of = sec;
  }
}

bool KovBuffer::file_time_differs(const char* path) const {
  struct stat st;
  int64_t sec = stat(path, &st) == 0 ? static_cast<int64_t>(st.st_mtime) : 0;
  if (sec != file_time) return true;
  return sec != 0 && file_time_nsec_of == file_time && file_time_nsec >= 0 &&
         static_cast<int64_t>(st.st_mtim.tv_nsec) != file_time_nsec;
}

int KovBuffer::load_open_file(FILE* f, const char* path, bool raw) {
  rewind(f);
  FileImage img;
  struct stat st;
  bool have_time = fstat(fileno(f), &st) == 0;
  // Read (and ask for a key) before anything is recorded or changed.
  if (!read_file_image(f, path, raw, img) || !make_room_for(img, path, 0, 0)) return 0;
  int off = static_cast<int>(point - text_start);
  if (!no_cmd_records) undo_write_block(UNDO_COMMAND, off, nullptr, 0, nullptr);
  undo_write_block(UNDO_FILENAME, off, reinterpret_cast<unsigned char*>(file_name),
                   static_cast<int>(file_name_len), nullptr);
  load_image(img);
  take_file_time(have_time ? &st : nullptr);
  if (path != file_name) set_file_name(path);
  return 1;
}

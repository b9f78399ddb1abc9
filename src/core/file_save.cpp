// Saving: the text goes out as the file had it (soft breaks as blanks,
// filler lines of a diff pane dropped, CR LF and UTF-8 restored), then
// through gzip and a cipher as the file's flags say. The bytes are written
// to a temporary file in the same folder, checked, synced and renamed over
// the file, so that a failed save leaves the old file as it was.
//
// A plain or gzip file streams from the text to the disk; text that needs
// no conversion is written straight from the store. An enciphered file is
// built in memory first, since its stream begins with its padded length.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "core/file_formats.h"
#include "core/kov_buffer.h"
#include "core/memory_guard.h"
#include "core/save_target.h"
#include "modes/global_option_vars.h"

namespace {

// Where the converted text goes: into memory, straight to a file, or
// through gzip to a file. Small pieces are gathered; large ones go through.
class TextSink {
 public:
  explicit TextSink(ByteArray* image) : image_(image) {}
  TextSink(int fd, bool gzip) : fd_(fd), gzip_(gzip) {
    if (gzip_ && deflateInit2(&z_, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) fail(ENOMEM);
    stage_.reserve(STAGE);
  }
  ~TextSink() {
    if (gzip_) deflateEnd(&z_);
  }

  bool put(const unsigned char* p, size_t n) {
    if (!ok_) return false;
    if (image_) {
      image_->insert(image_->end(), p, p + n);
      return true;
    }
    if (stage_.size() + n <= STAGE) {
      stage_.insert(stage_.end(), p, p + n);
      return true;
    }
    return flush() && emit(p, n, false);
  }

  // Room for n bytes at the end of the gathered ones; commit with used(k).
  unsigned char* room(size_t n) {
    if (image_) {
      size_t at = image_->size();
      image_->resize(at + n);
      return image_->data() + at;
    }
    if (stage_.size() + n > STAGE && !flush()) return nullptr;
    size_t at = stage_.size();
    stage_.resize(at + n);
    return stage_.data() + at;
  }
  void used(size_t n, size_t asked) {
    ByteArray& b = image_ ? *image_ : stage_;
    b.resize(b.size() - (asked - n));
  }

  bool finish() { return flush() && (!gzip_ || emit(nullptr, 0, true)); }
  bool ok() const { return ok_; }
  int error() const { return err_; }

 private:
  static constexpr size_t STAGE = 1 << 20;

  bool flush() {
    if (!ok_ || image_ || stage_.empty()) return ok_;
    bool r = emit(stage_.data(), stage_.size(), false);
    stage_.clear();
    return r;
  }

  bool fail(int err) {
    ok_ = false;
    err_ = err;
    return false;
  }

  bool emit(const unsigned char* p, size_t n, bool last) {
    if (!gzip_) return write_all(fd_, p, n) || fail(errno);
    unsigned char out[1 << 16];
    z_.next_in = const_cast<unsigned char*>(p);
    do {
      uInt step = n > UINT_MAX ? UINT_MAX : static_cast<uInt>(n);
      z_.avail_in = step;
      n -= step;
      int r;
      do {
        z_.next_out = out;
        z_.avail_out = sizeof out;
        r = deflate(&z_, last && n == 0 ? Z_FINISH : Z_NO_FLUSH);
        if (r == Z_STREAM_ERROR) return fail(EIO);
        if (!write_all(fd_, out, sizeof out - z_.avail_out)) return fail(errno);
      } while (z_.avail_out == 0 || (last && n == 0 && r != Z_STREAM_END));
    } while (n > 0);
    return true;
  }

  ByteArray* image_ = nullptr;
  int fd_ = -1;
  bool gzip_ = false;
  z_stream z_{};
  ByteArray stage_;
  bool ok_ = true;
  int err_ = 0;
};

}  // namespace

// The text as a UTF-8 file holds it, encoded piece by piece straight into
// the sink, each piece whole lines (unless a line is longer), so that a
// filler line is taken back from the piece it was written in.
static bool convert_utf8_text(const unsigned char* start, const unsigned char* end, const unsigned char* styles,
                              bool crlf, TextSink& out) {
  constexpr int64_t PIECE = int64_t(1) << 18;
  const unsigned char* p = start;
  while (p < end) {
    const unsigned char* q = end;
    if (end - p > PIECE) {
      const void* nl = memrchr(p, '\n', size_t(PIECE));
      if (!nl) nl = memchr(p + PIECE, '\n', size_t(end - p - PIECE));
      q = nl ? static_cast<const unsigned char*>(nl) + 1 : end;
    }
    size_t asked = 4 * size_t(q - p);  // a newline gives at most 2 bytes
    unsigned char* first = out.room(asked);
    if (!first) return false;
    unsigned char* o = first;
    unsigned char* line = o;  // where the line of p begins in the output
    while (p < q) {
      o = KovBuffer::iso2utf8_until(p, q, o, '\n');
      if (p == q) break;
      unsigned char style = styles[p - start];
      if (style == FILLER_LINE) {
        o = line;  // the line goes, its newline too
      } else if (style == SOFT_BREAK) {
        *o++ = ' ';
      } else {
        if (crlf) *o++ = '\r';
        *o++ = '\n';
      }
      p++;
      line = o;
    }
    out.used(size_t(o - first), asked);
  }
  return true;
}

// The text as the file holds it. Runs of lines that need no change are put
// as one piece straight from the store.
static bool convert_text(const unsigned char* start, const unsigned char* end,
                         const unsigned char* styles, bool crlf, bool utf8, TextSink& out) {
  if (utf8) return convert_utf8_text(start, end, styles, crlf, out);
  const unsigned char* run = start;  // the unchanged bytes not yet put
  const unsigned char* p = start;
  while (p < end) {
    const unsigned char* nl = static_cast<const unsigned char*>(memchr(p, '\n', end - p));
    if (!nl) break;
    unsigned char style = styles[nl - start];
    if (style == FILLER_LINE) {
      if (!out.put(run, p - run)) return false;  // the line goes, its newline too
    } else if (style == SOFT_BREAK || crlf) {
      if (!out.put(run, nl - run)) return false;
      if (!out.put(reinterpret_cast<const unsigned char*>(style == SOFT_BREAK ? " " : "\r\n"),
                   style == SOFT_BREAK ? 1 : 2))
        return false;
    }
    if (style == FILLER_LINE || style == SOFT_BREAK || crlf) run = nl + 1;
    p = nl + 1;
  }
  return out.put(run, end - run);
}

bool KovBuffer::write_file(const char* path, int create_mode, bool exclusive, struct stat* written,
                           const std::function<void(const struct stat&)>& before_naming) {
  const char* name = strrchr(path, '/') ? strrchr(path, '/') + 1 : path;
  bool gzip = file_flags & FILE_GZIP, cipher = file_flags & FILE_CIPHER;
  // The key comes first: without one nothing is written and the file stays.
  // A save asks it whatever a load's question was answered.
  key_cancelled = false;
  if (cipher && !get_key(false)) {
    message("Not saved: no key to encipher %s", name);
    return false;
  }
  bool crlf = convert_crlf && dos_line_ends;
  bool utf8 = convert_utf8 && utf8_charset;
  bool aes = KovSettings::aes_crypt;  // the option aes_crypt

  // A size limit must fail the write, not end the program.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  bool ok = false;
  int err = 0;
  const char* failure = nullptr;
  bool follow = create_mode < 0;
  std::unique_ptr<SaveTarget> file;
  // Through a fresh target each time: a new text staged among the undo logs
  // (the file's folder refusing new entries) that finds no room there is
  // written where the file stands instead, as when it cannot be staged.
  auto write_through = [&](const std::function<bool(SaveTarget&)>& put) {
    for (bool direct : {false, true}) {
      file.reset(new SaveTarget);
      file->create_mode = create_mode;
      file->no_replace = exclusive;
      file->before_naming = before_naming;
      file->no_staging = direct;
      if (put(*file)) return true;
      if (!file->staged || file->touched_target || (err != ENOSPC && err != EDQUOT)) return false;
    }
    return false;
  };
  if (!cipher) {
    ok = write_through([&](SaveTarget& f) {
      if (!f.open_for(path, follow)) {
        err = errno;
        return false;
      }
      TextSink sink(f.fd, gzip);
      bool done = convert_text(text_start, text_end, style_start, crlf, utf8, sink) && sink.finish();
      err = sink.error();
      if (done && !f.commit()) {
        done = false;
        err = errno;
      }
      return done;
    });
  } else {
    // Built whole in memory: a failure to get it refuses the save.
    MemoryGuard guard;
    try {
      ByteArray image, packed, enciphered;
      image.reserve(size_t(length()) + size_t(length()) / 8 + 64);
      TextSink sink(&image);
      convert_text(text_start, text_end, style_start, crlf, utf8, sink);
      const unsigned char* body = image.data();
      size_t size = image.size();
      if (gzip) {
        if (!mem_gzip(body, size, packed)) failure = "cannot compress";
        ByteArray().swap(image);
        body = packed.data();
        size = packed.size();
      }
      if (!failure && aes) {
        if (!encrypt_buffer(body, size, enciphered)) failure = "no random bytes for the cipher";
        body = enciphered.data();
        size = enciphered.size();
      } else if (!failure) {
        crypt_setup();
        rotor_transform(const_cast<unsigned char*>(body), static_cast<int64_t>(size));
      }
      if (!failure) {
        ok = write_through([&](SaveTarget& f) {
          if (f.open_for(path, follow) && write_all(f.fd, aes ? AES_MAGIC : ROTOR_MAGIC, 4) &&
              write_all(f.fd, body, size) && f.commit())
            return true;
          err = errno;
          return false;
        });
      }
    } catch (const std::bad_alloc&) {
      failure = "not enough memory";
    }
  }
  sigaction(SIGXFSZ, &old, nullptr);
  if (ok && written) {
    if (file->have_written) *written = file->written;
    else if (stat(path, written) != 0) *written = {};
  }
  if (!ok) {
    if (file && file->not_regular) message("Not a regular file: %s", name);
    else if (failure) message("Not saved: %s for %s", failure, name);
    else message("Cannot save %s: %s", name, strerror(err ? err : EIO));
    errno = err ? err : EIO;
  }
  return ok;
}

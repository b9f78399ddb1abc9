// gzip files held in memory, through zlib's own gzip wrapper (window bits
// 31), which reads and writes the header and checks the CRC and length.
#include <zlib.h>

#include <climits>

#include "core/char_code.h"
#include "core/file_formats.h"

const unsigned char AES_MAGIC[4] = {0xA4, 0x7F, 0xB1, 0x47};
const unsigned char ROTOR_MAGIC[4] = {0xA3, 0x7F, 0xB2, 0x47};

InflateResult mem_inflate(const unsigned char* gz, size_t n, ByteArray& out, size_t max_out) {
  out.clear();
  z_stream z{};
  if (inflateInit2(&z, 31) != Z_OK) return INFLATE_NO_MEMORY;
  InflateResult result = INFLATE_OK;
  size_t produced = 0;
  // A guess that avoids most regrowth for text; the output grows as needed.
  size_t guess = n < max_out / 4 ? n * 4 + 4096 : max_out;
  out.resize(guess < max_out ? guess : max_out);
  const unsigned char* in = gz;
  size_t in_left = n;
  for (;;) {
    if (produced == out.size()) {
      if (out.size() >= max_out) {
        result = INFLATE_TOO_LARGE;
        break;
      }
      size_t grow = out.size() < max_out / 2 ? out.size() * 2 : max_out;
      out.resize(grow);
    }
    z.next_in = const_cast<unsigned char*>(in);
    z.avail_in = in_left > UINT_MAX ? UINT_MAX : static_cast<uInt>(in_left);
    size_t room = out.size() - produced;
    z.next_out = out.data() + produced;
    z.avail_out = room > UINT_MAX ? UINT_MAX : static_cast<uInt>(room);
    uInt avail_in = z.avail_in, avail_out = z.avail_out;
    int r = inflate(&z, Z_NO_FLUSH);
    in += avail_in - z.avail_in;
    in_left -= avail_in - z.avail_in;
    produced += avail_out - z.avail_out;
    if (r == Z_STREAM_END) {
      if (in_left == 0) break;
      // Another member may follow; anything else is not part of a gzip file.
      if (!has_gzip_magic(in, in_left) || inflateReset(&z) != Z_OK) {
        result = INFLATE_CORRUPT;
        break;
      }
      continue;
    }
    if (r == Z_MEM_ERROR) {
      result = INFLATE_NO_MEMORY;
      break;
    }
    if (r == Z_BUF_ERROR && z.avail_out > 0) {
      // No progress with room to spare: the input ended inside a member.
      result = INFLATE_CORRUPT;
      break;
    }
    if (r != Z_OK && r != Z_BUF_ERROR) {
      result = INFLATE_CORRUPT;
      break;
    }
    if (in_left == 0 && z.avail_out > 0) {
      result = INFLATE_CORRUPT;  // cut inside a member
      break;
    }
  }
  inflateEnd(&z);
  out.resize(result == INFLATE_OK ? produced : 0);
  return result;
}

bool mem_gzip(const unsigned char* data, size_t n, ByteArray& out) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  out.resize(deflateBound(&z, n));
  z.next_in = const_cast<unsigned char*>(data);
  z.next_out = out.data();
  size_t in_left = n, produced = 0;
  int r = Z_OK;
  while (r != Z_STREAM_END) {
    uInt step = in_left > UINT_MAX ? UINT_MAX : static_cast<uInt>(in_left);
    z.avail_in = step;
    size_t room = out.size() - produced;
    z.avail_out = room > UINT_MAX ? UINT_MAX : static_cast<uInt>(room);
    uInt avail_out = z.avail_out;
    r = deflate(&z, in_left == step ? Z_FINISH : Z_NO_FLUSH);
    in_left -= step - z.avail_in;
    produced += avail_out - z.avail_out;
    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) break;
    if (r == Z_BUF_ERROR && produced == out.size()) out.resize(out.size() * 2);
    z.next_out = out.data() + produced;
  }
  deflateEnd(&z);
  if (r != Z_STREAM_END) return false;
  out.resize(produced);
  return true;
}

bool plausible_plain(const unsigned char* p, size_t n) {
  // Control codes, and bytes 0x80..0x9F outside UTF-8 sequences, which
  // texts only use for a few quotes: random bytes hold about 23% of them.
  const unsigned char* end = p + n;
  size_t odd = 0;
  while (p < end) {
    unsigned char c = *p;
    if (c >= 0xC2) {
      if (int k = utf8_valid_len(p, end)) {
        p += k;
        continue;
      }
    }
    odd += (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || (c >= 0x7F && c < 0xA0);
    p++;
  }
  return odd * 8 <= n;
}

// gzip files held in memory, through zlib's own gzip wrapper (window bits
// 31), which reads and writes the header and checks the CRC and length.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "core/char_code.h"
#include "core/file_formats.h"
#include "core/memory_guard.h"

const unsigned char AES_MAGIC[4] = {0xA4, 0x7F, 0xB1, 0x47};
const unsigned char ROTOR_MAGIC[4] = {0xA3, 0x7F, 0xB2, 0x47};

static InflateResult inflate_into(const unsigned char* gz, size_t n, ByteArray& out, size_t max_out);

// The output grows with what the data says it holds (a small file may
// inflate to gigabytes): memory running out is a result, not an end.
InflateResult mem_inflate(const unsigned char* gz, size_t n, ByteArray& out, size_t max_out) {
  MemoryGuard guard;
  try {
    return inflate_into(gz, n, out, max_out);
  } catch (const std::bad_alloc&) {
    ByteArray().swap(out);
    return INFLATE_NO_MEMORY;
  }
}

static InflateResult inflate_into(const unsigned char* gz, size_t n, ByteArray& out, size_t max_out) {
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

namespace {

struct Member {
  size_t at, size;  // in the compressed file
  size_t out;       // where its text goes
  uint32_t length;  // its text's length (ISIZE)
};

// The members of a file whose members all state their sizes; false for any
// other file.
bool sized_members(const unsigned char* gz, size_t n, std::vector<Member>& members) {
  size_t at = 0, out = 0;
  while (at < n) {
    const unsigned char* h = gz + at;
    if (n - at < 18 || !has_gzip_magic(h, n - at) || !(h[3] & 4)) return false;
    size_t xlen = h[10] | h[11] << 8;
    if (n - at < 12 + xlen) return false;
    size_t size = 0;
    for (size_t x = 12; x + 4 <= 12 + xlen;) {
      size_t slen = h[x + 2] | h[x + 3] << 8;
      if (h[x] == 'B' && h[x + 1] == 'C' && slen == 2 && x + 6 <= 12 + xlen) size = (h[x + 4] | h[x + 5] << 8) + 1u;
      x += 4 + slen;
    }
    if (size < 12 + xlen + 8 || size > n - at) return false;
    const unsigned char* t = h + size - 4;
    uint32_t length = t[0] | t[1] << 8 | t[2] << 16 | static_cast<uint32_t>(t[3]) << 24;
    members.push_back(Member{at, size, out, length});
    out += length;
    at += size;
  }
  return !members.empty();
}

// One member into its place; its CRC and length are checked.
bool inflate_member(const unsigned char* gz, const Member& m, unsigned char* out) {
  z_stream z{};
  if (inflateInit2(&z, 31) != Z_OK) return false;
  z.next_in = const_cast<unsigned char*>(gz + m.at);
  z.avail_in = static_cast<uInt>(m.size);
  z.next_out = out + m.out;
  z.avail_out = m.length;
  int r = inflate(&z, Z_FINISH);
  bool ok = r == Z_STREAM_END && z.avail_in == 0 && z.avail_out == 0;
  inflateEnd(&z);
  return ok;
}

}  // namespace

InflateResult mem_inflate_members(const unsigned char* gz, size_t n, ByteArray& out, size_t max_out) {
  std::vector<Member> members;
  if (!sized_members(gz, n, members)) return mem_inflate(gz, n, out, max_out);
  size_t total = members.back().out + members.back().length;
  if (total > max_out) return INFLATE_TOO_LARGE;
  {
    MemoryGuard guard;
    try {
      out.reserve(total + 1);  // a terminator may follow without moving it all
      out.resize(total);
    } catch (const std::bad_alloc&) {
      ByteArray().swap(out);
      return INFLATE_NO_MEMORY;
    }
  }
  unsigned threads = std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), 4);
  threads = std::min<unsigned>(threads, static_cast<unsigned>(members.size()));
  std::atomic<size_t> next{0};
  std::atomic<bool> ok{true};
  auto work = [&] {
    for (size_t i; ok && (i = next++) < members.size();)
      if (!inflate_member(gz, members[i], out.data())) ok = false;
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; t++) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  if (!ok) {
    out.clear();
    return INFLATE_CORRUPT;
  }
  return INFLATE_OK;
}

bool mem_gzip_members(const unsigned char* data, size_t n, ByteArray& out) {
  const size_t most = 60000;  // compresses to less than 64 KB, whose size the field can say
  out.clear();
  size_t at = 0;
  do {
    size_t len = std::min(most, n - at);
    if (at + len < n) {
      const void* nl = memrchr(data + at, '\n', len);
      if (nl && static_cast<const unsigned char*>(nl) > data + at + len / 2)
        len = static_cast<const unsigned char*>(nl) + 1 - (data + at);
    }
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    std::vector<unsigned char> body(deflateBound(&z, len));
    z.next_in = const_cast<unsigned char*>(data + at);
    z.avail_in = static_cast<uInt>(len);
    z.next_out = body.data();
    z.avail_out = static_cast<uInt>(body.size());
    int r = deflate(&z, Z_FINISH);
    size_t body_len = body.size() - z.avail_out;
    deflateEnd(&z);
    if (r != Z_STREAM_END) return false;
    size_t size = 18 + body_len + 8;
    if (size > 65536) return false;
    const unsigned char head[18] = {0x1F, 0x8B, 8, 4, 0, 0, 0, 0, 0, 0xFF, 6, 0, 'B', 'C', 2, 0,
                                    static_cast<unsigned char>((size - 1) & 0xFF),
                                    static_cast<unsigned char>((size - 1) >> 8)};
    uLong crc = crc32(0, data + at, static_cast<uInt>(len));
    unsigned char tail[8];
    for (int i = 0; i < 4; i++) {
      tail[i] = static_cast<unsigned char>(crc >> (8 * i));
      tail[4 + i] = static_cast<unsigned char>(len >> (8 * i));
    }
    out.insert(out.end(), head, head + 18);
    out.insert(out.end(), body.data(), body.data() + body_len);
    out.insert(out.end(), tail, tail + 8);
    at += len;
  } while (at < n);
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

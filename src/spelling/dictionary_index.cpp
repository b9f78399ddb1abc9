// The prepared index of a dictionary. Layout, in the byte order of the
// machine that wrote it (a file from another order fails the marker):
//
//   header (IndexHeader below)
//   one 32-bit word per entry: bits 0-29 the offset of its key in the text
//     block, bit 30 the entry has a text of its own (just after the key's
//     zero byte), bit 31 its key is a pattern (Alias::flag)
//   the text block: per entry in table order, its key and a zero byte, then
//     its own text and a zero byte when bit 30 says so
//
// The table is then filled without a pass over the text. A sum over the
// entry words and the text tells a damaged file, so that a byte changed on
// disk never shows as a wrong word.
#include "spelling/dictionary_index.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/regexp.h"
#include "core/save_target.h"
#include "spelling/alias.h"

namespace {

constexpr char INDEX_MAGIC[8] = {'o', 'r', 'v', 'n', 'i', 'd', 'x', '2'};
constexpr uint32_t BYTE_ORDER_MARK = 0x01020304;
constexpr uint64_t MAX_INDEX_BYTES = uint64_t(1) << 31;

struct IndexHeader {
  char magic[8];
  uint32_t byte_order;  // BYTE_ORDER_MARK as written
  uint32_t count;       // entries
  uint64_t text_bytes;  // bytes of the text block
  uint64_t size_read;   // bytes of dictionary text the table was made from
  // The dictionary as it was when the index was made.
  int64_t source_size, source_ino, source_dev;
  int64_t mtime_s, mtime_ns, ctime_s, ctime_ns;
  uint64_t sum;         // of the entry bytes and the text block
  uint8_t gzip;         // the dictionary is gzip-compressed
  uint8_t unsorted;     // the dictionary on disk is not in order (it could not be rewritten)
  uint8_t unused[6];
};
static_assert(sizeof(IndexHeader) == 104, "the header has no padding");

constexpr uint32_t OFFSET_BITS = (uint32_t(1) << 30) - 1, OWN_TEXT = uint32_t(1) << 30, PATTERN_KEY = uint32_t(1) << 31;

// A quick sum in four lanes of 64 bits: enough to see damage, not meant to
// resist anyone.
uint64_t index_sum(const unsigned char* p, size_t n) {
  uint64_t h[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};
  const uint64_t K = 0x9E3779B97F4A7C15ull;
  size_t i = 0;
  for (; i + 32 <= n; i += 32)
    for (int k = 0; k < 4; k++) {
      uint64_t v;
      memcpy(&v, p + i + 8 * k, 8);
      h[k] = (h[k] ^ v) * K;
      h[k] ^= h[k] >> 29;
    }
  for (; i < n; i++) h[0] = (h[0] ^ p[i]) * K;
  uint64_t s = n;
  for (uint64_t x : h) s = (s ^ x) * K, s ^= s >> 31;
  return s;
}

void describe_source(const struct stat& st, IndexHeader& h) {
  h.source_size = st.st_size;
  h.source_ino = static_cast<int64_t>(st.st_ino);
  h.source_dev = static_cast<int64_t>(st.st_dev);
  h.mtime_s = st.st_mtim.tv_sec;
  h.mtime_ns = st.st_mtim.tv_nsec;
  h.ctime_s = st.st_ctim.tv_sec;
  h.ctime_ns = st.st_ctim.tv_nsec;
}

bool before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The whole file into a new block; null when it cannot be read or is no
// index by its size.
unsigned char* read_index_file(const std::string& path, const struct stat& source, size_t& n) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  // A change to the dictionary in the clock tick that wrote the index would
  // leave it the same size and times: only an index written after the
  // dictionary's last change is trusted.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(sizeof(IndexHeader)) ||
      static_cast<uint64_t>(st.st_size) > MAX_INDEX_BYTES || !before(source.st_ctim, st.st_mtim) ||
      !before(source.st_mtim, st.st_mtim)) {
    close(fd);
    return nullptr;
  }
  n = static_cast<size_t>(st.st_size);
  unsigned char* block = static_cast<unsigned char*>(malloc(n));
  size_t got = 0;
  while (block && got < n) {
    ssize_t k = read(fd, block + got, n - got);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    got += static_cast<size_t>(k);
  }
  close(fd);
  if (got != n) {
    free(block);
    return nullptr;
  }
  return block;
}

// Room for the entries and the null entries after them; every field of an
// entry is written as it is filled.
Alias* new_table(uint32_t count) {
  Alias* table = static_cast<Alias*>(malloc((size_t(count) + 2) * sizeof(Alias)));
  if (table) table[count] = table[count + 1] = Alias{nullptr, nullptr, 0, 0};
  return table;
}

// The entries over the text block (whose last byte is a zero); null when an
// entry word points outside it.
Alias* entries_of(const unsigned char* words, uint32_t count, unsigned char* text, size_t text_bytes) {
  Alias* table = new_table(count);
  if (!table) return nullptr;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t e;
    memcpy(&e, words + 4 * size_t(i), 4);
    size_t at = e & OFFSET_BITS;
    if (at >= text_bytes) {
      free(table);
      return nullptr;
    }
    Alias& a = table[i];
    a.word = reinterpret_cast<char*>(text + at);
    a.text = a.word;
    a.length = 0;
    a.flag = e & PATTERN_KEY ? 1 : 0;
    if (e & OWN_TEXT) {
      size_t t = at + strlen(a.word) + 1;
      if (t >= text_bytes) {
        free(table);
        return nullptr;
      }
      a.text = reinterpret_cast<char*>(text + t);
    }
  }
  return table;
}

}  // namespace

std::string dictionary_index_path(const char* path) {
  std::string p(path);
  size_t slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  if (name.empty()) return std::string();
  return dir + "." + name + ".index";
}

bool read_dictionary_index(const char* path, const struct stat& source, DictRecord* r, bool& unsorted) {
  std::string ip = dictionary_index_path(path);
  size_t n = 0;
  unsigned char* block = ip.empty() ? nullptr : read_index_file(ip, source, n);
  if (!block) return false;
  IndexHeader h;
  memcpy(&h, block, sizeof h);
  IndexHeader now{};
  describe_source(source, now);
  const unsigned char* words = block + sizeof h;
  size_t word_bytes = 4 * size_t(h.count);
  bool ok = memcmp(h.magic, INDEX_MAGIC, sizeof h.magic) == 0 && h.byte_order == BYTE_ORDER_MARK && h.count > 0 &&
            h.source_size == now.source_size && h.source_ino == now.source_ino && h.source_dev == now.source_dev &&
            h.mtime_s == now.mtime_s && h.mtime_ns == now.mtime_ns && h.ctime_s == now.ctime_s &&
            h.ctime_ns == now.ctime_ns && h.text_bytes > 0 && word_bytes < n - sizeof h &&
            h.text_bytes == n - sizeof h - word_bytes && block[n - 1] == 0 &&
            index_sum(words, n - sizeof h) == h.sum;
  Alias* table = ok ? entries_of(words, h.count, block + sizeof h + word_bytes, h.text_bytes) : nullptr;
  if (!table) {
    free(block);
    return false;
  }
  // A pattern key is compiled as when the dictionary is read, its error said.
  for (uint32_t i = 0; i < h.count; i++)
    if (table[i].flag)
      if (const char* err = _compsub(table[i].word, table[i].text)) fprintf(stderr, "%s\n", err);
  r->table = table;
  r->count = h.count;
  r->text = block;
  r->size = static_cast<uint32_t>(h.size_read);
  r->gzip = h.gzip;
  unsorted = h.unsorted != 0;
  return true;
}

bool write_dictionary_index(const char* path, const struct stat& source, const DictRecord* r, bool unsorted) {
  std::string ip = dictionary_index_path(path);
  if (ip.empty() || !r->table || r->count == 0) return false;
  size_t text_from = sizeof(IndexHeader) + 4 * size_t(r->count);
  std::string bytes(text_from, '\0');
  for (uint32_t i = 0; i < r->count; i++) {
    const Alias& a = r->table[i];
    bool own = a.text && a.text != a.word;
    size_t at = bytes.size() - text_from;
    if (at > OFFSET_BITS) return false;
    uint32_t e = static_cast<uint32_t>(at) | (own ? OWN_TEXT : 0) | (a.flag ? PATTERN_KEY : 0);
    memcpy(&bytes[sizeof(IndexHeader) + 4 * size_t(i)], &e, 4);
    bytes.append(a.word).push_back('\0');
    if (own) bytes.append(a.text).push_back('\0');
  }
  if (bytes.size() > MAX_INDEX_BYTES) return false;
  IndexHeader h{};
  memcpy(h.magic, INDEX_MAGIC, sizeof h.magic);
  h.byte_order = BYTE_ORDER_MARK;
  h.count = r->count;
  h.text_bytes = bytes.size() - text_from;
  h.size_read = r->size;
  describe_source(source, h);
  h.gzip = r->gzip;
  h.unsorted = unsorted;
  h.sum = index_sum(reinterpret_cast<const unsigned char*>(bytes.data()) + sizeof h, bytes.size() - sizeof h);
  memcpy(&bytes[0], &h, sizeof h);
  return write_private_file(ip, bytes.data(), bytes.size());
}

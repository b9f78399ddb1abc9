// Diff scripts: the text form of a diff that rebuilds the new text from the
// old one, as the version repository stores them.
//
// Layout:
//   "%d %d" net change in lines and in bytes, padded with blanks to 18
//   then per command, in ascending line order of the old text:
//     "i %d (%d) (%d)\n" 1-based old line it goes before, line count, byte
//                        count; then exactly those bytes, read by their
//                        count: when they end with the new text's last line,
//                        which has no newline, the next command follows
//                        straight after.
//     "d %d (%d) (%d)\n" 1-based first old line, line count, byte count
//   and 45 '-' and a newline as terminator.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/diff.h"
#include "core/kov_buffer.h"

static constexpr int HEADER_WIDTH = 18;
static constexpr int SCRIPT_LINE = 4096;

// ---- Buffer ----

Buffer::Buffer(FILE* f, int n) {
  std::string data;
  if (f) {
    char chunk[65536];
    size_t want = n > 0 ? size_t(n) : size_t(-1);
    while (data.size() < want) {
      size_t ask = std::min(sizeof chunk, want - data.size());
      size_t got = fread(chunk, 1, ask, f);
      if (got == 0) break;
      data.append(chunk, got);
    }
  }
  if (data.size() > size_t(MAX_TEXT_BYTES)) data.resize(size_t(MAX_TEXT_BYTES));
  unsigned char* t = static_cast<unsigned char*>(malloc(data.size() + 1));
  if (!t) abort();
  memcpy(t, data.data(), data.size());
  init(t, static_cast<int>(data.size()));
}

Buffer::Buffer(const unsigned char* src, int n, bool hashed) {
  if (n < 0) n = 0;
  unsigned char* t = static_cast<unsigned char*>(malloc(size_t(n) + 1));
  if (!t) abort();
  if (n) memcpy(t, src, size_t(n));
  init(t, n, hashed);
}

Buffer::~Buffer() {
  free(text);
  free(hashes);
  free(starts);
}

void Buffer::init(unsigned char* t, int n, bool hashed) {
  free(text);
  free(hashes);
  free(starts);
  text = t;
  length = n;
  text[n] = '\n';
  int count = 1;
  for (const unsigned char* p = text; (p = static_cast<const unsigned char*>(
                                          memchr(p, '\n', size_t(text + n - p))));
       p++)
    count++;
  line_count = count;
  starts = static_cast<unsigned char**>(malloc(sizeof(unsigned char*) * (size_t(count) + 1)));
  // Five zero entries past the last line, as in the editor's line index.
  hashes = hashed ? static_cast<uint64_t*>(calloc(size_t(count) + 6, sizeof(uint64_t))) : nullptr;
  if (!starts || (hashed && !hashes)) abort();
  unsigned char* p = text;
  for (int i = 0; i < count; i++) {
    starts[i] = p;
    if (hashed) hashes[i] = line_hash(p, text + n);
    unsigned char* nl = static_cast<unsigned char*>(memchr(p, '\n', size_t(text + n + 1 - p)));
    p = nl + 1;
  }
  starts[count] = text + n;
}

// ---- writing ----

bool Myers::print_script(FILE* f) {
  long header = ftell(f);
  if (header < 0) return false;
  if (fprintf(f, "%*s\n", HEADER_WIDTH, "") < 0) return false;
  long long net_lines = 0, net_bytes = 0;
  bool ok = true;
  // Text bytes of lines [from, from + count) of one side; the last line has
  // no newline.
  auto bytes_of = [](unsigned char* const* lines, int n, const unsigned char* end, int from,
                     int count) {
    const unsigned char* stop = from + count < n ? lines[from + count] : end;
    return static_cast<int>(stop - lines[from]);
  };
  // The list is in descending order; the script wants ascending.
  for (int i = ncmds - 1; i >= 0 && ok; i--) {
    const DiffCmd& c = cmds[i];
    if (c.type == DIFF_DELETE || c.type == DIFF_CHANGE) {
      int bytes = bytes_of(lines_a, na, end_a, c.a, c.count);
      if (c.type == DIFF_DELETE) ok = fprintf(f, "d %d (%d) (%d)\n", c.a + 1, c.count, bytes) > 0;
      net_lines -= c.count;
      net_bytes -= bytes;
    }
    if (c.type == DIFF_INSERT || c.type == DIFF_CHANGE) {
      int bytes = bytes_of(lines_b, nb, end_b, c.b, c.count);
      ok = ok && fprintf(f, "%c %d (%d) (%d)\n", c.type == DIFF_CHANGE ? 'c' : 'i', c.a + 1,
                         c.count, bytes) > 0;
      ok = ok && (bytes == 0 || fwrite(lines_b[c.b], 1, size_t(bytes), f) == size_t(bytes));
      net_lines += c.count;
      net_bytes += bytes;
    }
  }
  for (int i = 0; i < 45 && ok; i++) ok = fputc('-', f) != EOF;
  ok = ok && fputc('\n', f) != EOF;
  if (!ok) return false;
  char head[64];
  int n = snprintf(head, sizeof head, "%lld %lld", net_lines, net_bytes);
  if (n < 0 || n > HEADER_WIDTH) return false;
  long end = ftell(f);
  if (fseek(f, header, SEEK_SET) != 0 || fwrite(head, 1, size_t(n), f) != size_t(n)) return false;
  return end >= 0 && fseek(f, end, SEEK_SET) == 0 && fflush(f) == 0;
}

// ---- applying ----

// Reads one script line (at most SCRIPT_LINE bytes with its newline); false
// at the end of the file or for a longer line.
static bool read_script_line(FILE* f, char* line, int size) {
  if (!fgets(line, size, f)) return false;
  size_t n = strlen(line);
  return n > 0 && line[n - 1] == '\n';
}

// Reads "<letter> N (N) (N)\n" with every number in range; sscanf's %d
// has no defined result for a number that overflows.
static bool parse_command(const char* line, char letter, int& at, int& count, int& bytes) {
  const char* p = line;
  if (*p++ != letter || *p++ != ' ') return false;
  int* out[3] = {&at, &count, &bytes};
  for (int k = 0; k < 3; k++) {
    if (k > 0 && (*p++ != ' ' || *p++ != '(')) return false;
    if (*p < '0' || *p > '9') return false;
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
      v = v * 10 + (*p++ - '0');
      if (v > MAX_TEXT_BYTES) return false;
    }
    if (k > 0 && *p++ != ')') return false;
    *out[k] = static_cast<int>(v);
  }
  return p[0] == '\n' && p[1] == 0;
}

int Buffer::apply_script(FILE* script, unsigned char*& out) {
  out = nullptr;
  char line[SCRIPT_LINE + 2];
  long long net_lines = 0, net_bytes = 0;
  if (!script || !read_script_line(script, line, sizeof line)) return 0;
  // Two numbers, each of them in range.
  char* end_lines = nullptr;
  char* end_bytes = nullptr;
  errno = 0;
  net_lines = strtoll(line, &end_lines, 10);
  net_bytes = strtoll(end_lines, &end_bytes, 10);
  if (errno || end_lines == line || end_bytes == end_lines || net_lines < -MAX_TEXT_BYTES ||
      net_lines > MAX_TEXT_BYTES)
    return 0;
  // The header is not trusted: it sizes the result, and the result is
  // checked against it at the end.
  long long want = (long long)length + net_bytes;
  if (want < 0 || want > MAX_TEXT_BYTES) return 0;
  out = static_cast<unsigned char*>(malloc(size_t(want) + 1));
  if (!out) return 0;
  long long used = 0;
  int cur = 0;  // next old line to copy
  bool text_ended = false;  // an insertion gave the new text's last line
  auto fail = [&]() {
    free(out);
    out = nullptr;
    return 0;
  };
  auto put = [&](const unsigned char* p, long long n) {
    if (n < 0 || used + n > want) return false;
    memcpy(out + used, p, size_t(n));
    used += n;
    return true;
  };
  auto copy_until = [&](int k) {
    if (k <= cur) return true;
    // Lines short of a newline ended the new text: nothing may follow them.
    if (text_ended && starts[k] > starts[cur]) return false;
    bool ok = put(starts[cur], starts[k] - starts[cur]);
    cur = k;
    return ok;
  };
  for (;;) {
    // A script that stops before its terminator is damaged, not short.
    if (!read_script_line(script, line, sizeof line)) return fail();
    if (line[0] == '-') {
      if (!copy_until(line_count) || used != want) return fail();
      return static_cast<int>(used);
    }
    int at = 0, count = 0, bytes = 0;
    if (line[0] == 'd') {
      if (!parse_command(line, 'd', at, count, bytes)) return fail();
      int first = at - 1;
      if (first < cur || count < 0 || count > line_count - first) return fail();
      // The byte count must be the deleted lines' own.
      if (starts[first + count] - starts[first] != bytes) return fail();
      if (!copy_until(first)) return fail();
      cur = first + count;
    } else if (line[0] == 'i') {
      if (!parse_command(line, 'i', at, count, bytes)) return fail();
      int before = at - 1;
      if (before < 0 || before > line_count || count < 0 || bytes < 0) return fail();
      // The room left is known only once the old lines before it are in.
      if (!copy_until(before) || bytes > want - used) return fail();
      // The inserted lines, read by their byte count so that no line length
      // limits them; the last of them lacks its newline when it ends the text.
      unsigned char* dst = out + used;
      if (bytes && fread(dst, 1, size_t(bytes), script) != size_t(bytes)) return fail();
      int newlines = 0;
      for (int i = 0; i < bytes; i++) newlines += dst[i] == '\n';
      if (newlines != count && newlines != count - 1) return fail();
      if (text_ended) return fail();
      used += bytes;
      text_ended = newlines == count - 1;
    } else {
      return fail();
    }
  }
}

// Dictionaries: the accent-blind order, the cache of loaded files shared by
// the modes, use counts in the frequency files, and the personal dictionary.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/kov_edit.h"
#include "core/file_formats.h"
#include "core/regexp.h"
#include "core/save_target.h"
#include "modes/config_parser.h"
#include "modes/kov_mode.h"
#include "spelling/alias.h"
#include "spelling/dictionary_index.h"

// clang-format off
const unsigned char no_accents[256] = {
  // 0x00-0x0F: newline reads as a blank, vertical tab as a carriage return
  0x00,0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09,0x20,0x0D,0x0C,0x0D,0x0E,0x0F,
  0x10,0x11,0x12,0x13,0x14,0x15,0x16,0x17,0x18,0x19,0x1A,0x1B,0x1C,0x1D,0x1E,0x1F,
  0x20,0x21,0x22,0x23,0x24,0x25,0x26,0x27,0x28,0x29,0x2A,0x2B,0x2C,0x2D,0x2E,0x2F,
  0x30,0x31,0x32,0x33,0x34,0x35,0x36,0x37,0x38,0x39,0x3A,0x3B,0x3C,0x3D,0x3E,0x3F,
  0x40,0x41,0x42,0x43,0x44,0x45,0x46,0x47,0x48,0x49,0x4A,0x4B,0x4C,0x4D,0x4E,0x4F,
  0x50,0x51,0x52,0x53,0x54,0x55,0x56,0x57,0x58,0x59,0x5A,0x5B,0x5C,0x5D,0x5E,0x5F,
  0x60,0x61,0x62,0x63,0x64,0x65,0x66,0x67,0x68,0x69,0x6A,0x6B,0x6C,0x6D,0x6E,0x6F,
  0x70,0x71,0x72,0x73,0x74,0x75,0x76,0x77,0x78,0x79,0x7A,0x7B,0x7C,0x7D,0x7E,0x7F,
  0x80,0x81,0x82,0x83,0x84,0x85,0x86,0x87,0x88,0x89,0x8A,0x8B,0x8C,0x8D,0x8E,0x8F,
  0x90,0x91,0x92,0x93,0x94,0x95,0x96,0x97,0x98,0x99,0x9A,0x9B,0x9C,0x9D,0x9E,0x9F,
  // 0xA0-0xBF: cent reads as pound
  0xA0,0xA1,0xA3,0xA3,0xA4,0xA5,0xA6,0xA7,0xA8,0xA9,0xAA,0xAB,0xAC,0xAD,0xAE,0xAF,
  0xB0,0xB1,0xB2,0xB3,0xB4,0xB5,0xB6,0xB7,0xB8,0xB9,0xBA,0xBB,0xBC,0xBD,0xBE,0xBF,
  // 0xC0-0xDF: capitals
  'A','A','A','A','A','A','A','C','E','E','E','E','I','I','I','I',
  'D','N','O','O','O','O','O','X','O','U','U','U','U','Y','B','B',
  // 0xE0-0xFF: small letters
  'a','a','a','a','a','a','a','c','e','e','e','e','i','i','i','i',
  'd','n','o','o','o','o','o','x','o','u','u','u','u','y','b','b',
};
// clang-format on

Alias* glob_dictable = nullptr;
uint16_t* glob_freq = nullptr;
DictRecord* KovMode::all_dicts = nullptr;

const char* const KovMode::lang_code[6] = {"fre", "eng", "ger", "spa", "por", "ita"};
const char* const KovMode::lang_name[6] = {"Fran\xE7" "ais", "English", "Deutsch",
                                           "Espa\xF1ol", "Portugu\xEAs", "Italiano"};
const char* const KovMode::lang_words[6][8] = {
    {"abasourdi", "\xE9" "cran", "plusieurs", nullptr},
    {"uncranked", "yawing", "thorough", nullptr},
    {"Adventssonntag", "Deklassieren", nullptr},
    {"agujere", "chupeteada", "majestuosidad", nullptr},
    {"obrigado", "crendeiro", "epopeia", nullptr},
    {"arrivederci", "caffeinato", "chiuso", nullptr},
};

static int fold_cmp(const unsigned char* a, const unsigned char* b) {
  for (; *a == *b; a++, b++)  // equal bytes fold alike
    if (!*a) return 0;
  for (;; a++, b++) {
    int d = no_accents[*a] - no_accents[*b];
    if (d || !*a) return d;
  }
}

int pcompare(const void* a, const void* b) {
  return fold_cmp(reinterpret_cast<const unsigned char*>(static_cast<const Alias*>(a)->word),
                  reinterpret_cast<const unsigned char*>(static_cast<const Alias*>(b)->word));
}

int freq_compare(const void* a, const void* b) {
  const Alias* x = *static_cast<Alias* const*>(a);
  const Alias* y = *static_cast<Alias* const*>(b);
  int cx = glob_freq ? glob_freq[x - glob_dictable] : 0;
  int cy = glob_freq ? glob_freq[y - glob_dictable] : 0;
  return cy - cx;
}

Alias* exbsearch(const char* word, int length, Alias* table, int count) {
  if (!table || length < 0) return nullptr;
  const unsigned char* w = reinterpret_cast<const unsigned char*>(word);
  int lo = 0, hi = count - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int d = fold_cmp(w, reinterpret_cast<const unsigned char*>(table[mid].word));
    if (d == 0) return table + mid;
    if (d < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  return nullptr;
}

// <0, 0, >0 as the key's first length bytes fold before, equal to, after prefix.
static int prefix_cmp(const unsigned char* key, const unsigned char* prefix, int length) {
  for (int i = 0; i < length; i++) {
    int d = no_accents[key[i]] - no_accents[prefix[i]];
    if (d || !key[i]) return d;
  }
  return 0;
}

bool folded_prefix(const unsigned char* prefix, int length, const char* key) {
  return prefix_cmp(reinterpret_cast<const unsigned char*>(key), prefix, length) == 0;
}

Alias* prefix_search(const unsigned char* prefix, int length, Alias* table, int count) {
  if (!table) return nullptr;
  int lo = 0, hi = count;  // first key not before the prefix
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (prefix_cmp(reinterpret_cast<const unsigned char*>(table[mid].word), prefix, length) < 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo < count && folded_prefix(prefix, length, table[lo].word)) return table + lo;
  return nullptr;
}

static bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; }
// A line of a file written on MS-DOS ends with a carriage return, a blank.
static bool line_end(const unsigned char* p) { return *p == '\n' || (*p == '\r' && p[1] == '\n'); }
static bool blank_at(const unsigned char* p) { return is_blank(*p) || line_end(p); }
// The bytes that may end a key: the end of the text, blanks, line ends.
static const struct KeyStop {
  bool at[256] = {};
  KeyStop() { at[0] = at[' '] = at['\t'] = at['\n'] = at['\r'] = true; }
  bool operator[](unsigned char c) const { return at[c]; }
} key_stop;

// A '[', ']' or '*' after the key's first byte and not after a backslash.
static bool pattern_key(const char* key) {
  for (const char* p = key + 1; *p; p++) {
    if (p[-1] == '\\') continue;
    if (*p == '[' || *p == ']' || *p == '*') return true;
  }
  return false;
}

// The entries of the lines in [p, end) into out (room for `room`), their
// keys and texts ended in place; their number. in_order turns false when a
// one-field entry sorts before the entry above it.
static int parse_entries(unsigned char* p, unsigned char* end, Alias* out, int room, bool check_order,
                         bool& in_order) {
  int k = 0;
  while (k < room) {
    while (p < end && blank_at(p)) p++;
    if (p >= end || !*p) break;
    Alias& a = out[k];
    a.word = reinterpret_cast<char*>(p);
    for (;; p++) {
      while (!key_stop[*p]) p++;
      if (*p != '\r' || p[1] == '\n') break;  // a carriage return inside a key is part of it
    }
    if (*p == ' ' || *p == '\t') {
      *p++ = 0;
      a.flag = pattern_key(a.word);
      while (*p == ' ' || *p == '\t') p++;
      a.text = reinterpret_cast<char*>(p);
      while (*p && !line_end(p)) p++;
      if (*p == '\r') *p++ = 0;
      if (*p) *p++ = 0;
    } else {
      if (*p == '\r') *p++ = 0;
      if (*p) *p++ = 0;
      a.text = a.word;
      if (check_order && in_order && k > 0 && pcompare(&out[k - 1], &a) > 0) in_order = false;
    }
    k++;
  }
  return k;
}

Alias* KovMode::make_alias_table(unsigned char* text, int& count, bool sort, unsigned char** text_copy,
                                 bool unique, bool* resorted) {
  while (blank_at(text)) text++;
  size_t n = strlen(reinterpret_cast<char*>(text));
  unsigned char* copy = static_cast<unsigned char*>(malloc(n + 1));
  memcpy(copy, text, n + 1);
  if (text_copy) *text_copy = copy;
  // A long list (a dictionary) is read in a few pieces side by side, each
  // from a line start; a short one in one piece.
  unsigned pieces = n < (1u << 20) ? 1 : std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<unsigned char*> cut{copy};
  for (unsigned i = 1; i < pieces; i++) {
    unsigned char* c = copy + n * i / pieces;
    unsigned char* nl = c > cut.back() ? static_cast<unsigned char*>(memchr(c, '\n', copy + n - c)) : nullptr;
    if (nl) cut.push_back(nl + 1);
  }
  cut.push_back(copy + n);
  pieces = static_cast<unsigned>(cut.size() - 1);
  std::vector<int> lines(pieces), first(pieces + 1, 0), got(pieces, 0);
  std::vector<char> ordered(pieces, 1);
  auto each_piece = [&](const std::function<void(unsigned)>& work) {
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < pieces; i++) pool.emplace_back(work, i);
    work(0);
    for (std::thread& t : pool) t.join();
  };
  each_piece([&](unsigned i) {
    lines[i] = static_cast<int>(std::count(cut[i], cut[i + 1], '\n'));
  });
  // A last line without its newline still counts.
  if (n && copy[n - 1] != '\n') lines[pieces - 1]++;
  for (unsigned i = 0; i < pieces; i++) first[i + 1] = first[i] + lines[i];
  Alias* table = static_cast<Alias*>(calloc(first[pieces] + 2, sizeof(Alias)));
  each_piece([&](unsigned i) {
    bool in_order = true;
    got[i] = parse_entries(cut[i], cut[i + 1], table + first[i], lines[i], resorted != nullptr, in_order);
    ordered[i] = in_order;
  });
  // The pieces close up over the blank lines they skipped, and are compared
  // where they meet.
  int k = got[0];
  bool in_order = ordered[0];
  for (unsigned i = 1; i < pieces; i++) {
    if (got[i] && first[i] != k) memmove(table + k, table + first[i], got[i] * sizeof(Alias));
    if (resorted && got[i] && k > 0 && table[k].text == table[k].word && pcompare(&table[k - 1], &table[k]) > 0)
      in_order = false;
    in_order = in_order && ordered[i];
    k += got[i];
  }
  for (int i = 0; i < k; i++)
    if (table[i].flag)
      if (const char* err = _compsub(table[i].word, table[i].text)) fprintf(stderr, "%s\n", err);
  count = k;
  if (!text_copy) {
    // Nobody keeps the block: the caller wanted only the count.
  }
  if (sort && (!resorted || !in_order)) {
    qsort(table, count, sizeof(Alias), pcompare);
    if (resorted) *resorted = true;
  } else if (resorted) {
    *resorted = false;
  }
  if (unique && count > 1) {
    int kept = 1;
    for (int i = 1; i < count; i++)
      if (strcmp(table[i].word, table[kept - 1].word) != 0) table[kept++] = table[i];
    count = kept;
  }
  table[count] = Alias{nullptr, nullptr, 0, 0};
  return table;
}

// The whole file, inflated to its real end when it is gzip, followed by a
// zero byte; false when it cannot be opened or its gzip data is damaged (a
// part of a dictionary would be written back as if it were all of it).
static bool read_dict_file(const char* path, ByteArray& text, unsigned char& gzip) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  ByteArray raw;
  bool ok = fstat(fd, &st) == 0;
  if (ok) {
    raw.reserve(static_cast<size_t>(st.st_size) + 1);  // room for the terminator
    raw.resize(static_cast<size_t>(st.st_size));
  }
  size_t got = 0;
  while (ok) {
    if (got == raw.size()) raw.resize(raw.size() + 65536);  // it grew meanwhile
    ssize_t k = read(fd, raw.data() + got, raw.size() - got);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      ok = k == 0;
      break;
    }
    got += static_cast<size_t>(k);
  }
  close(fd);
  if (!ok) return false;
  raw.resize(got);
  gzip = has_gzip_magic(raw.data(), raw.size());
  if (gzip) {
    if (mem_inflate_members(raw.data(), raw.size(), text, 0x7FFFFFF0) != INFLATE_OK) return false;
  } else {
    text.swap(raw);
  }
  // A zero byte inside the file would end the text early; read it as a newline.
  size_t n = text.size();
  for (unsigned char* p = static_cast<unsigned char*>(memchr(text.data(), 0, n)); p;
       p = static_cast<unsigned char*>(memchr(p, 0, text.data() + n - p)))
    *p = '\n';
  text.push_back(0);
  return true;
}

// Replaces the file at path by the bytes, gzip-compressed when asked, through
// a temporary file beside it: the old file stays whole until the new one is.
static bool replace_file(const char* path, const std::string& bytes, bool gzip) {
  ByteArray packed;
  const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  if (gzip) {
    if (!mem_gzip_members(data, n, packed)) return false;
    data = packed.data();
    n = packed.size();
  }
  SaveTarget out;
  if (!out.open_for(path)) return false;
  if (!write_all(out.fd, data, n)) return false;
  return out.commit();
}

static std::string frequency_path(const char* path) {
  size_t n = strlen(path);
  std::string s = n > 3 && strcmp(path + n - 3, ".gz") == 0 ? std::string(path, n - 3) : std::string(path);
  s += "-fq.gz";
  return s.size() > 255 ? std::string() : s;
}

static void read_frequencies(DictRecord* r) {
  std::string fq = frequency_path(r->path);
  if (fq.empty()) return;
  gzFile g = gzopen(fq.c_str(), "rb");
  if (!g) return;
  char line[256];
  while (gzgets(g, line, sizeof line)) {
    unsigned long count = 0;
    char word[256];
    if (sscanf(line, "%lu\t%255s", &count, word) != 2) continue;
    Alias* a = exbsearch(word, static_cast<int>(strlen(word)), r->table, r->count);
    if (a) r->freq[a - r->table] = count > 65535 ? 65535 : static_cast<uint16_t>(count);
  }
  gzclose(g);
}

static unsigned char infer_dict_language(DictRecord* r) {
  for (int i = 0; i < 6; i++) {
    bool all = true;
    for (int j = 0; all && KovMode::lang_words[i][j]; j++) {
      const char* w = KovMode::lang_words[i][j];
      all = exbsearch(w, static_cast<int>(strlen(w)), r->table, r->count) != nullptr;
    }
    if (all) return static_cast<unsigned char>(i);
  }
  fprintf(stderr, "Cannot infer the language of the dictionary: '%s'\n", r->path);
  return 127;
}

// Whether the file lies in the user's home, where the editor may rewrite it;
// a dictionary elsewhere is a system file, sorted in memory only.
static bool in_home(const char* path) {
  const std::string& home = KovBuffer::home_dir;
  char* real = realpath(path, nullptr);
  std::string p = real ? real : path;
  free(real);
  char* real_home = home.empty() ? nullptr : realpath(home.c_str(), nullptr);
  std::string h = real_home ? real_home : home;
  free(real_home);
  return !h.empty() && h != "/" && p.size() > h.size() && p.compare(0, h.size(), h) == 0 && p[h.size()] == '/';
}

// The sorted keys back into the file, in its compression. A file the user may
// not write is left as it is, and said so; true when it was rewritten.
static bool write_sorted(DictRecord* r) {
  if (!in_home(r->path)) return false;
  std::string keys;
  keys.reserve(r->size + 1);
  for (uint32_t i = 0; i < r->count; i++) {
    keys += r->table[i].word;
    keys += '\n';
  }
  // Write bits off mean read-only even to root, who could write it all the same.
  struct stat st;
  bool read_only = stat(r->path, &st) != 0 || !(st.st_mode & 0222) || access(r->path, W_OK) != 0;
  if (read_only || !replace_file(r->path, keys, r->gzip)) {
    fprintf(stderr, "Cannot save the sorted dictionary to '%s'\n", r->path);
    return false;
  }
  return true;
}

// A main or alternate dictionary's table into the record: from its index when
// that was made from the file as it stands, else read and parsed (and
// rewritten sorted when it was not), the index then made for the next start.
// Only a dictionary in the user's home has an index, as only there may the
// editor write beside it. False when the file cannot be read.
static bool load_sorted_table(DictRecord* r, const char* path) {
  bool home = in_home(path);
  struct stat st;
  bool unsorted = false;
  bool indexed = home && stat(path, &st) == 0 && read_dictionary_index(path, st, r, unsorted);
  if (!indexed) {
    ByteArray text;
    if (!read_dict_file(path, text, r->gzip)) return false;
    int count = 0;
    unsigned char* copy = nullptr;
    r->table = KovMode::make_alias_table(text.data(), count, true, &copy, false, &unsorted);
    r->text = copy;
    r->size = static_cast<uint32_t>(text.size() - 1);
    r->count = count;
  }
  bool rewritten = unsorted && write_sorted(r);
  if (home && (!indexed || rewritten) && stat(path, &st) == 0)
    write_dictionary_index(path, st, r, unsorted && !rewritten);
  r->from_index = indexed;
  return true;
}

// Table and count of a personal dictionary from the file's text.
static void build_user_table(DictRecord* r, ByteArray& text) {
  int count = 0;
  unsigned char* copy = nullptr;
  r->table = KovMode::make_alias_table(text.data(), count, true, &copy, true, nullptr);
  r->text = copy;
  r->size = static_cast<uint32_t>(text.size() - 1);
  r->count = count;
}

void KovMode::load_dictionary(char* path, int kind) {
  if (kind < 0 || kind > 2) return;
  if (kind == DICT_USER) user_record = nullptr;
  dict[kind] = nullptr;
  dict_count[kind] = 0;
  if (kind < 2) {
    dict_freq[kind] = nullptr;
    dict_lang[kind] = 127;
  }
  if (!path || !*path) return;
  DictRecord* r = all_dicts;
  DictRecord** tail = &all_dicts;
  for (; r; tail = &r->next, r = r->next)
    if (strcmp(r->path, path) == 0) break;
  bool fresh = !r;
  if (fresh) {
    r = new DictRecord;
    r->path = strdup(path);
    *tail = r;
  }
  // A file missing before is looked for again: it may have been installed
  // since, and a mode read later should not be left without it.
  if (fresh || r->missing) {
    ByteArray text;
    if (kind == DICT_USER ? !read_dict_file(path, text, r->gzip) : !load_sorted_table(r, path)) {
      if (kind != DICT_USER && !r->missing) {
        // Said once per path: the record remembers the failure.
        fprintf(stderr, "Cannot read dictionary: '%s'\n", path);
        unread_dictionary = path;
        r->missing = 1;
      }
    } else if (kind == DICT_USER) {
      r->missing = 0;
      build_user_table(r, text);
    } else {
      r->missing = 0;
      r->freq = static_cast<uint16_t*>(calloc(r->count + 1, sizeof(uint16_t)));
      read_frequencies(r);
      r->language = infer_dict_language(r);
    }
  }
  if (kind == DICT_USER) user_record = r;
  if (r->count == 0) return;
  dict[kind] = r->table;
  dict_count[kind] = static_cast<int>(r->count);
  if (kind < 2) {
    dict_freq[kind] = r->freq;
    dict_lang[kind] = r->language;
  }
}

void KovMode::load_dictionaries() {
  if (dicts_loaded) return;
  dicts_loaded = true;
  load_dictionary(main_dictionary, DICT_MAIN);
  load_dictionary(alt_dictionary, DICT_ALT);
  load_dictionary(user_dictionary, DICT_USER);
}

void KovMode::save_frequencies() {
  for (DictRecord* r = all_dicts; r; r = r->next) {
    if (!r->freq) continue;
    std::string fq = frequency_path(r->path);
    if (fq.empty()) continue;
    bool any = false;
    for (uint32_t i = 0; i < r->count && !any; i++) any = r->freq[i] != 0;
    if (!any) {
      unlink(fq.c_str());
      continue;
    }
    std::string lines;
    char num[16];
    for (uint32_t i = 0; i < r->count; i++)
      if (r->freq[i]) {
        snprintf(num, sizeof num, "%u\t", unsigned(r->freq[i]));
        lines += num;
        lines += r->table[i].word;
        lines += '\n';
      }
    if (!replace_file(fq.c_str(), lines, true)) fprintf(stderr, "cannot create '%s'\n", fq.c_str());
  }
}

// The personal dictionary as it is on disk with the word and a newline after
// it (a further gzip member when the file is compressed), written whole
// beside it and renamed over it.
static bool append_word(DictRecord* r, const unsigned char* word, int length) {
  std::string bytes;
  if (FILE* f = fopen(r->path, "rb")) {
    bool failed = !read_whole_file(f, bytes);
    fclose(f);
    if (failed) return false;
    r->gzip = has_gzip_magic(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  } else if (errno != ENOENT) {
    return false;
  }
  std::string line(reinterpret_cast<const char*>(word), length);
  line += '\n';
  if (r->gzip) {
    ByteArray member;
    if (!mem_gzip(reinterpret_cast<const unsigned char*>(line.data()), line.size(), member)) return false;
    bytes.append(reinterpret_cast<const char*>(member.data()), member.size());
  } else {
    // A last line without its newline would otherwise run into the word.
    if (!bytes.empty() && bytes.back() != '\n') bytes += '\n';
    bytes += line;
  }
  return replace_file(r->path, bytes, false);
}

int KovMode::add_to_dict(unsigned char* word, int length) {
  DictRecord* r = user_record;
  if (!r) return 1;
  if (length <= 0 || length > 255) return 2;
  if (!append_word(r, word, length)) return 2;
  ByteArray text;
  unsigned char gzip = 0;
  if (!read_dict_file(r->path, text, gzip)) return 3;
  Alias* old = r->table;
  free(r->table);
  free(r->text);
  r->gzip = gzip;
  build_user_table(r, text);
  for (int i = 0; i < KovSettings::n_modes; i++) {
    KovMode* m = KovSettings::the_modes[i];
    if (m && m != this && (m->user_record == r || (old && m->dict[DICT_USER] == old))) {
      m->dict[DICT_USER] = r->table;
      m->dict_count[DICT_USER] = static_cast<int>(r->count);
    }
  }
  dict[DICT_USER] = r->table;
  dict_count[DICT_USER] = static_cast<int>(r->count);
  return 0;
}

#pragma once
// The line-diff engine: Myers' difference algorithm over per-line hashes,
// with optional fuzzy matching of similar lines (the diff window), and the
// diff scripts that rebuild one text from another (the version repository).
#include <cstdint>
#include <cstdio>
#include <vector>

// One command of a diff: lines of a that go, lines of b that come, or a
// change pairing count lines of a with count lines of b.
struct DiffCmd {
  int32_t type;    // DIFF_CHANGE, DIFF_INSERT or DIFF_DELETE
  int32_t a;       // 0-based line of a
  int32_t b;       // 0-based line of b
  int32_t count;   // lines
};
enum : int32_t { DIFF_CHANGE = 0, DIFF_INSERT = 1, DIFF_DELETE = 2 };

// Whether two lines (lengths with their newline) are similar enough to face
// each other in the diff window.
bool lookalike(const unsigned char* a, int la, const unsigned char* b, int lb);

// A read-only text with its line structure: the old side of a diff script and
// the base a script is applied to. Line count is 1 + the newlines, so a text
// ending with a newline has an empty last line.
struct Buffer {
  Buffer(FILE* f, int n);                      // n bytes from the current position; 0: the rest
  // A copy of text; without `hashed`, only its line starts (a script's base
  // needs no hashes).
  Buffer(const unsigned char* text, int n, bool hashed = true);
  ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  void init(unsigned char* text, int n, bool hashed = true);  // takes text (malloc'ed, n + 1 bytes)
  // Applies a diff script to this text; out receives a new (malloc'ed)
  // array. Returns the new length, or 0 for a malformed script (out is then
  // freed and null).
  int apply_script(FILE* script, unsigned char*& out);

  unsigned char* text = nullptr;               // the text, a 0x0A written past its end
  uint64_t* hashes = nullptr;                  // exact hash per line (null when not hashed)
  unsigned char** starts = nullptr;            // line starts; starts[line_count] = text + length
  int line_count = 0;
  int length = 0;
};

// The state of one diff, filled by the caller. Line starts must have one
// entry past the last line; end_a and end_b bound the last line.
struct Myers {
  const uint64_t* hash_a = nullptr;
  const uint64_t* hash_b = nullptr;
  int na = 0, nb = 0;
  unsigned char* const* lines_a = nullptr;
  unsigned char* const* lines_b = nullptr;
  const unsigned char* end_a = nullptr;        // end of a's text (its last line stops there)
  const unsigned char* end_b = nullptr;
  const uint64_t* nb_hash_a = nullptr;         // hashes without blanks and tabs (fuzzy only)
  const uint64_t* nb_hash_b = nullptr;
  DiffCmd* cmds = nullptr;                     // na + nb + 1 entries
  int ncmds = 0;
  int fuzzy_count = 0;                         // fuzzy comparisons made
  // The memo of fuzzy decisions: key (i << 32 | j), all ones when empty.
  // It starts small and doubles when half full, up to memo_limit slots.
  std::vector<uint64_t> memo_keys;
  std::vector<unsigned char> memo_vals;        // 255 undecided, 1 similar, 0 different
  uint64_t memo_used = 0;
  uint64_t memo_limit = 0;
  unsigned char fuzzy = 0;
  // Lines that occur once in each text and keep their order (the longest
  // such chain): anchor_of[i] is the line of b that a's line i must face, or
  // -1. Long ranges are split at them before the middle-snake search.
  std::vector<int> anchor_of;
  // Asked between steps of the search: true (an ending asked for) gives the
  // ranges not yet searched as plainly different, a correct diff found at once.
  bool (*stop)() = nullptr;

  void diff(const uint64_t* ha, int n, const uint64_t* hb, int m, int a_offset, int b_offset);
  void process(bool changes);
  void start_fuzzy(uint64_t limit);            // fuzzy matching on, memo of at most limit slots
  void find_anchors();
  void compsame();
  void compress();
  // Writes the commands as a diff script; false when a write failed.
  bool print_script(FILE* f);

  // Line i of a against line j of b (absolute indices).
  bool same(int i, int j);
  int line_bytes_a(int i) const;               // bytes of a's line i, its newline included
  int line_bytes_b(int j) const;

 private:
  void append(int32_t type, int a, int b, int count);
  uint64_t memo_slot(uint64_t key) const;
  void grow_memo();
  int anchor_in(int a_offset, int n, int b_offset, int m) const;
};

// A Myers over two whole texts with its arrays owned: the repository's diff
// (no fuzzy matching) and the tests use it.
struct TextDiff {
  TextDiff(const unsigned char* a, int la, const unsigned char* b, int lb, bool fuzzy);
  ~TextDiff();
  TextDiff(const TextDiff&) = delete;
  TextDiff& operator=(const TextDiff&) = delete;
  Buffer left, right;
  uint64_t* nb_a = nullptr;
  uint64_t* nb_b = nullptr;
  Myers m;
};

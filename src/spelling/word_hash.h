#pragma once
// Words of a text by their bytes, for the passes over a whole buffer: each
// distinct word once, and each occurrence found again without a search.
#include <cstdint>
#include <cstring>
#include <vector>

class WordHash {
 public:
  // Room for about n words.
  explicit WordHash(size_t n) {
    size_t size = 16;
    while (size < n * 2) size *= 2;
    slots_.assign(size, Slot{nullptr, 0, -1});
  }
  // The value kept for the word, or -1 when it is not there.
  int find(const unsigned char* word, int length) const {
    for (size_t i = hash(word, length) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[i];
      if (s.value < 0) return -1;
      if (s.length == length && memcmp(s.word, word, length) == 0) return s.value;
    }
  }
  // The value of the word, given `value` when it is new; the bytes must stay
  // where they are while the table is used.
  int insert(const unsigned char* word, int length, int value) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    for (size_t i = hash(word, length) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      Slot& s = slots_[i];
      if (s.value < 0) {
        s = Slot{word, length, value};
        count_++;
        return value;
      }
      if (s.length == length && memcmp(s.word, word, length) == 0) return s.value;
    }
  }

 private:
  struct Slot {
    const unsigned char* word;
    int length;
    int value;
  };
  static size_t hash(const unsigned char* p, int n) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (int i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
  void grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.size() * 2, Slot{nullptr, 0, -1});
    count_ = 0;
    for (const Slot& s : old)
      if (s.value >= 0) insert(s.word, s.length, s.value);
  }
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

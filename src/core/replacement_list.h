#pragma once
// The replacements of a replace-all, packed: a replace-all may find tens of
// millions of matches, and each costs the bytes of its new text and about
// three more. A replacement is three varints (the bytes from the end of
// the one before to its start, the bytes it takes away, the bytes it puts
// in); the new bytes lie in one pool, in the same order. A varint's last
// byte, and no other, has its top bit clear, so the list reads backward as
// well as forward. Both arrays grow by realloc: a large block grows in
// place or is remapped, never copied beside itself.
#include <cstdint>

class ReplacementList {
 public:
  ReplacementList() = default;
  ~ReplacementList();
  ReplacementList(ReplacementList&& o) noexcept { take(o); }
  ReplacementList& operator=(ReplacementList&& o) noexcept;
  ReplacementList(const ReplacementList&) = delete;
  ReplacementList& operator=(const ReplacementList&) = delete;

  // Bytes of the next replacement's new text. False when memory is short.
  bool append(const void* bytes, int64_t n);
  // The bytes [start, end) of the text become those appended since the last
  // add. False, and nothing added, when they lie before the end of the last
  // one or memory is short.
  bool add(int64_t start, int64_t end);
  bool add(int64_t start, int64_t end, const void* bytes, int64_t n) {
    return append(bytes, n) && add(start, end);
  }
  int64_t pending() const { return d_.pool_size - d_.pool_used; }  // bytes appended since the last add

  int64_t count() const { return d_.count; }
  bool empty() const { return d_.count == 0; }
  int64_t growth() const { return d_.pool_used - d_.taken; }  // bytes all of them add to the text
  int64_t pool_size() const { return d_.pool_used; }
  const unsigned char* pool() const { return d_.pool; }
  int64_t packed_bytes() const { return d_.codes_size; }    // beside the pool
  bool any_grows() const { return d_.grows; }                // one puts in more bytes than it takes away
  bool any_shrinks() const { return d_.shrinks; }            // one puts in fewer

  struct Item {
    int64_t start = 0, end = 0;  // the bytes replaced, in the text as it is
    int64_t at = 0, len = 0;     // the new bytes: pool()[at, at + len)
    int64_t gap = 0;             // bytes from the end of the one before (from 0 for the first)
    int64_t growth() const { return len - (end - start); }
  };

  // One replacement of a list, or the place past its last one; steps
  // either way. A list that changes leaves its cursors meaningless.
  class Cursor {
   public:
    bool at_end() const { return index_ == list_->d_.count; }  // past the last
    bool first() const { return index_ == 0; }
    int64_t index() const { return index_; }
    const Item& operator*() const { return item_; }
    const Item* operator->() const { return &item_; }
    void next();  // not at the end
    void prev();  // not at the first
    // The replacement after this one starts where this one ends.
    bool next_adjoins() const;

   private:
    friend class ReplacementList;
    explicit Cursor(const ReplacementList* l) : list_(l) {}
    void read_forward(int64_t prev_end, int64_t at);
    const ReplacementList* list_;
    int64_t index_ = 0;
    int64_t pos_ = 0, next_pos_ = 0;  // the codes of this one
    Item item_;
  };
  Cursor begin() const;  // at the first (at the end when empty)
  Cursor last() const;   // at the last; not empty

 private:
  void take(ReplacementList& o);
  bool reserve(unsigned char*& block, int64_t& cap, int64_t need);
  struct Data {
    unsigned char* codes = nullptr;
    int64_t codes_size = 0, codes_cap = 0;
    unsigned char* pool = nullptr;
    int64_t pool_size = 0, pool_cap = 0;
    int64_t pool_used = 0;  // pool bytes the replacements so far hold
    int64_t count = 0;
    int64_t last_end = 0;
    int64_t taken = 0;      // bytes they take away
    bool grows = false, shrinks = false;
  };
  Data d_;
};

// The packed list of a replace-all's replacements (layout in the header).
#include "core/replacement_list.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace {

unsigned char* put_varint(unsigned char* p, uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<unsigned char>(0x80 | (v & 0x7F));
    v >>= 7;
  }
  *p++ = static_cast<unsigned char>(v);
  return p;
}

const unsigned char* get_varint(const unsigned char* p, int64_t& v) {
  uint64_t x = 0;
  for (int shift = 0;; shift += 7) {
    x |= uint64_t(*p & 0x7F) << shift;
    if (!(*p++ & 0x80)) break;
  }
  v = static_cast<int64_t>(x);
  return p;
}

// The start of the varint that ends just before p.
const unsigned char* varint_before(const unsigned char* begin, const unsigned char* p) {
  p--;
  while (p > begin && (p[-1] & 0x80)) p--;
  return p;
}

constexpr int MAX_CODES = 3 * 10;  // three varints of 64-bit values

}  // namespace

ReplacementList::~ReplacementList() {
  free(codes_);
  free(pool_);
}

ReplacementList& ReplacementList::operator=(ReplacementList&& o) noexcept {
  if (this != &o) {
    free(codes_);
    free(pool_);
    take(o);
  }
  return *this;
}

void ReplacementList::take(ReplacementList& o) {
  codes_ = o.codes_;
  codes_size_ = o.codes_size_;
  codes_cap_ = o.codes_cap_;
  pool_ = o.pool_;
  pool_size_ = o.pool_size_;
  pool_cap_ = o.pool_cap_;
  pool_used_ = o.pool_used_;
  count_ = o.count_;
  grows_ = o.grows_;
  shrinks_ = o.shrinks_;
  last_end_ = o.last_end_;
  taken_ = o.taken_;
  o.codes_ = o.pool_ = nullptr;
  o.codes_size_ = o.codes_cap_ = o.pool_size_ = o.pool_cap_ = o.pool_used_ = 0;
  o.count_ = o.last_end_ = o.taken_ = 0;
  o.grows_ = o.shrinks_ = false;
}

bool ReplacementList::reserve(unsigned char*& block, int64_t& cap, int64_t need) {
  if (need <= cap) return true;
  int64_t n = cap < 4096 ? 4096 : cap;
  while (n < need) n *= 2;
  void* p = realloc(block, size_t(n));
  if (!p) return false;
  block = static_cast<unsigned char*>(p);
  cap = n;
  return true;
}

bool ReplacementList::append(const void* bytes, int64_t n) {
  if (n <= 0) return n == 0;
  if (!reserve(pool_, pool_cap_, pool_size_ + n)) return false;
  memcpy(pool_ + pool_size_, bytes, size_t(n));
  pool_size_ += n;
  return true;
}

bool ReplacementList::add(int64_t start, int64_t end) {
  if (start < last_end_ || end < start) return false;
  if (!reserve(codes_, codes_cap_, codes_size_ + MAX_CODES)) return false;
  unsigned char* p = codes_ + codes_size_;
  p = put_varint(p, uint64_t(start - last_end_));
  p = put_varint(p, uint64_t(end - start));
  p = put_varint(p, uint64_t(pool_size_ - pool_used_));
  codes_size_ = p - codes_;
  grows_ |= pool_size_ - pool_used_ > end - start;
  shrinks_ |= pool_size_ - pool_used_ < end - start;
  pool_used_ = pool_size_;
  taken_ += end - start;
  last_end_ = end;
  count_++;
  return true;
}

ReplacementList::Cursor ReplacementList::begin() const {
  Cursor c(this);
  if (count_ > 0) c.read_forward(0, 0);
  return c;
}

ReplacementList::Cursor ReplacementList::last() const {
  assert(count_ > 0);
  Cursor c(this);
  c.index_ = count_;
  c.pos_ = codes_size_;
  c.item_.start = last_end_;  // as if one past the last began where it ends
  c.item_.gap = 0;
  c.item_.at = pool_used_;
  c.prev();
  return c;
}

void ReplacementList::Cursor::read_forward(int64_t prev_end, int64_t at) {
  const unsigned char* p = list_->codes_ + pos_;
  int64_t old_len;
  if (!((p[0] | p[1] | p[2]) & 0x80)) {
    // Mostly: three values below 128, a byte each.
    item_.gap = p[0];
    old_len = p[1];
    item_.len = p[2];
    p += 3;
  } else {
    p = get_varint(p, item_.gap);
    p = get_varint(p, old_len);
    p = get_varint(p, item_.len);
  }
  next_pos_ = p - list_->codes_;
  item_.start = prev_end + item_.gap;
  item_.end = item_.start + old_len;
  item_.at = at;
}

void ReplacementList::Cursor::next() {
  assert(!at_end());
  int64_t prev_end = item_.end, at = item_.at + item_.len;
  index_++;
  pos_ = next_pos_;
  if (at_end()) {
    item_ = Item();
    item_.start = item_.end = prev_end;
    item_.at = at;
    return;
  }
  read_forward(prev_end, at);
}

void ReplacementList::Cursor::prev() {
  assert(index_ > 0);
  const unsigned char* codes = list_->codes_;
  const int64_t end = item_.start - item_.gap, at = item_.at;
  const unsigned char* p = codes + pos_;
  if (pos_ >= 3 && !((p[-1] | p[-2] | p[-3]) & 0x80) && (pos_ == 3 || !(p[-4] & 0x80))) {
    // Mostly: three values below 128, a byte each (the byte before them
    // ends the record before).
    index_--;
    next_pos_ = pos_;
    pos_ -= 3;
    item_.gap = p[-3];
    item_.len = p[-1];
    item_.end = end;
    item_.start = end - p[-2];
    item_.at = at - item_.len;
    return;
  }
  const unsigned char* len_at = varint_before(codes, codes + pos_);
  const unsigned char* old_at = varint_before(codes, len_at);
  const unsigned char* gap_at = varint_before(codes, old_at);
  index_--;
  next_pos_ = pos_;
  pos_ = gap_at - codes;
  int64_t old_len;
  get_varint(old_at, old_len);
  get_varint(len_at, item_.len);
  get_varint(gap_at, item_.gap);
  item_.end = end;
  item_.start = end - old_len;
  item_.at = at - item_.len;
}

bool ReplacementList::Cursor::next_adjoins() const {
  if (index_ + 1 >= list_->count_) return false;
  int64_t gap;
  get_varint(list_->codes_ + next_pos_, gap);
  return gap == 0;
}

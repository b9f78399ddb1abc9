// The packed list of a replace-all's replacements (layout in the header).
#include "core/replacement_list.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace {

// Packs replace-all records as three varints each (gap, removed length, inserted length) into a
// growing code array, with the inserted bytes kept in a separate pool. append fills the pool, then
// add closes the record. Because each record is stored relative to the previous end, starts must
// arrive in ascending order. Cursors rebuild absolute positions and pool offsets from running
// sums. They decode forward with read_forward, and backward by finding where each varint starts
// from its continuation bits.
unsigned char* put_varint(unsigned char* p, uint64_t v) {
  // Low seven bits go out first, each byte flagged 0x80 while more remain. For example, 300
  // becomes 0xAC 0x02.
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
  // p points one past a varint's final byte, the only byte of that varint with a clear top bit.
  // Stepping back while the byte before is flagged reaches its first byte.
  p--;
  while (p > begin && (p[-1] & 0x80)) p--;
  return p;
}

// A 64-bit value needs at most ten 7-bit groups. Reserving this much before writing keeps add
// inside codes_cap.
constexpr int MAX_CODES = 3 * 10;  // three varints of 64-bit values

}  // namespace

ReplacementList::~ReplacementList() {
  free(d_.codes);
  free(d_.pool);
}

ReplacementList& ReplacementList::operator=(ReplacementList&& o) noexcept {
  // Without this check, a self-move would free the blocks that take then copies back.
  if (this != &o) {
    free(d_.codes);
    free(d_.pool);
    take(o);
  }
  return *this;
}

void ReplacementList::take(ReplacementList& o) {
  d_ = o.d_;
  // The source is left owning nothing, so its destructor frees nothing a second time.
  o.d_ = Data();
}

bool ReplacementList::reserve(unsigned char*& block, int64_t& cap, int64_t need) {
  if (need <= cap) return true;
  // Growth starts at 4096 and doubles. For example, cap 4096 and need 10000 give 16384. If realloc
  // fails, block and cap are left unchanged.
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
  if (!reserve(d_.pool, d_.pool_cap, d_.pool_size + n)) return false;
  memcpy(d_.pool + d_.pool_size, bytes, size_t(n));
  d_.pool_size += n;
  return true;
}

bool ReplacementList::add(int64_t start, int64_t end) {
  // A start before last_end would need a negative gap. On refusal, bytes already appended stay
  // pending for the next add.
  if (start < d_.last_end || end < start) return false;
  if (!reserve(d_.codes, d_.codes_cap, d_.codes_size + MAX_CODES)) return false;
  unsigned char* p = d_.codes + d_.codes_size;
  p = put_varint(p, uint64_t(start - d_.last_end));
  p = put_varint(p, uint64_t(end - start));
  // The inserted length is every pool byte appended since the previous add.
  p = put_varint(p, uint64_t(d_.pool_size - d_.pool_used));
  d_.codes_size = p - d_.codes;
  d_.grows |= d_.pool_size - d_.pool_used > end - start;
  d_.shrinks |= d_.pool_size - d_.pool_used < end - start;
  d_.pool_used = d_.pool_size;
  d_.taken += end - start;
  d_.last_end = end;
  d_.count++;
  return true;
}

ReplacementList::Cursor ReplacementList::begin() const {
  Cursor c(this);
  if (d_.count > 0) c.read_forward(0, 0);
  return c;
}

ReplacementList::Cursor ReplacementList::last() const {
  assert(d_.count > 0);
  Cursor c(this);
  c.index_ = d_.count;
  c.pos_ = d_.codes_size;
  // This phantom record makes prev compute end = last_end and at = pool_used, so prev lands on the
  // real last record.
  c.item_.start = d_.last_end;  // as if one past the last began where it ends
  c.item_.gap = 0;
  c.item_.at = d_.pool_used;
  c.prev();
  return c;
}

void ReplacementList::Cursor::read_forward(int64_t prev_end, int64_t at) {
  const unsigned char* p = list_->d_.codes + pos_;
  int64_t old_len;
  // Fast path: none of the three bytes carries a continuation bit.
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
  next_pos_ = p - list_->d_.codes;
  item_.start = prev_end + item_.gap;
  item_.end = item_.start + old_len;
  item_.at = at;
}

void ReplacementList::Cursor::next() {
  assert(!at_end());
  int64_t prev_end = item_.end, at = item_.at + item_.len;
  index_++;
  pos_ = next_pos_;
  // Past the last record, the cursor holds an empty item at the final end and pool offset, and
  // prev steps back from there.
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
  const unsigned char* codes = list_->d_.codes;
  const int64_t end = item_.start - item_.gap, at = item_.at;
  const unsigned char* p = codes + pos_;
  // A clear p[-4], or the start of the array, shows the three single bytes form a whole record
  // rather than the tail of a longer varint.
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
  if (index_ + 1 >= list_->d_.count) return false;
  int64_t gap;
  // The next record's first varint is its gap, and a gap of zero means it starts where this record
  // ends.
  get_varint(list_->d_.codes + next_pos_, gap);
  return gap == 0;
}

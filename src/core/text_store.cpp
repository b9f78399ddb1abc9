// The store itself: allocation and growth, the line index and hashes, the
// current line, sharing between two panes, and whole-text access.
#include "core/kov_buffer.h"

#include <sys/mman.h>
#include <sys/time.h>

#include <algorithm>
#include <cassert>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/paths.h"

std::string KovBuffer::home_dir;
bool KovBuffer::debug_mode = false;
bool KovBuffer::display_lost = false;
bool KovBuffer::no_questions = false;
volatile sig_atomic_t KovBuffer::end_asked = 0;
uint32_t KovBuffer::kov_current_id = 0;
std::map<uint32_t, KovBuffer::ClosedBuffer> KovBuffer::last_filename;
bool KovBuffer::also_clipboard = false;
std::string KovBuffer::clipboard_text;

int64_t KovBuffer::first_alloc = 4096;

uint64_t current_time() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return (uint64_t(tv.tv_sec) - 946681200u) * 1000000u + uint64_t(tv.tv_usec);
}

uint64_t line_hash(const unsigned char* p, const unsigned char* end) {
  uint64_t h = 11;
  for (; p < end && *p != '\n'; p++) h = (h * 12347) ^ (uint64_t(*p) * 19);
  return h;
}

uint64_t line_hash_no_blanks(const unsigned char* p, const unsigned char* end) {
  uint64_t h = 11;
  for (; p < end && *p != '\n'; p++)
    if (*p != ' ' && *p != '\t') h = (h * 12347) ^ (uint64_t(*p) * 19);
  return h;
}

void (*KovBuffer::out_of_memory)() = nullptr;

// An allocation the store cannot do without: the window layer keeps the
// user's edits (as at SIGTERM) and ends the program.
[[noreturn]] static void store_out_of_memory(size_t n) {
  fprintf(stderr, "orvn: out of memory (%zu bytes)\n", n);
  if (KovBuffer::out_of_memory) KovBuffer::out_of_memory();
  abort();
}

void byte_array_out_of_memory(size_t n) {
  store_out_of_memory(n);
  abort();
}

static void* checked_alloc(size_t n) {
  void* p = malloc(n ? n : 1);
  if (!p) store_out_of_memory(n);
  return p;
}

KovBuffer::KovBuffer(bool single_line, KovBuffer* share_with) {
  monoline = single_line;
  if (!kstack_fp) open_kill_stack();
  if (share_with) {
    set_buf_attr(share_with);
    return;
  }
  new_buffer(first_alloc);
  if (!monoline) open_undo_log();
}

KovBuffer::~KovBuffer() {
  if (share_count > 1 && twin) {
    // The other pane keeps the store; it must not point back at us.
    if (line_hashes_nb != twin->line_hashes_nb) free(line_hashes_nb);
    twin->twin = nullptr;
    twin->share_count = 1;
    // The log stays open for the other pane: counted as its own.
    if (undo_fp && undo_fp == twin->undo_fp) hand_log_to(twin);
    twin->made_as_twin = 0;
    free(file_name == twin->file_name ? nullptr : file_name);
    if (short_name != twin->short_name) delete[] short_name;
    return;
  }
  if (!monoline) close_undo_log();
  free(alloc_text_);
  free(alloc_style_);
  free(lines);
  free(line_hashes);
  free(line_hashes_nb);
  free(file_name);
  delete[] short_name;
}

void KovBuffer::relocate(unsigned char* old_text, unsigned char* old_style) {
  auto move = [&](unsigned char*& p) {
    if (p) p = alloc_text_ + (p - old_text);
  };
  auto move_style = [&](unsigned char*& p) {
    if (p) p = alloc_style_ + (p - old_style);
  };
  move(point);
  move_style(style_point);
  for (auto& m : mark) move(m);
  move(sel_start);
  move(sel_end);
  if (twin) {
    move(twin->point);
    move_style(twin->style_point);
    for (auto& m : twin->mark) move(m);
    move(twin->sel_start);
    move(twin->sel_end);
  }
}

void KovBuffer::new_buffer(int64_t size) {
  if (!grow_store(size)) store_out_of_memory(size_t(size));
}

bool KovBuffer::reserve_store(int64_t text_bytes, int64_t newlines) {
  // Room for the text, and for its line index (capacity / 8 - 10 entries).
  int64_t need = std::max(text_bytes + 1, 8 * (newlines + 16));
  if (capacity > need) return true;
  return grow_store(std::max(need + 1, (capacity + 1) * 6 / 5));
}

// The twin pane sees the store as it now is: the same arrays and bounds.
// Its line index is to be rebuilt and its goal column taken again.
void KovBuffer::share_store_with_twin() {
  twin->alloc_text_ = alloc_text_;
  twin->alloc_style_ = alloc_style_;
  twin->style_hwm_ = style_hwm_;
  twin->text_start = text_start;
  twin->text_end = text_end;
  twin->style_start = style_start;
  twin->style_end = style_end;
  twin->lines = lines;
  twin->line_hashes = line_hashes;
  twin->line_hashes_nb = line_hashes_nb;
  twin->capacity = capacity;
  twin->hashes_valid = 0;
  twin->goal_reset = 1;
}

// An empty store takes new blocks of `size` bytes (the styles zero), whose
// text block may already hold the next text just past its start sentinel:
// inserting those bytes at the start then copies nothing. Its end sentinel is
// left to that insertion, which writes it past the text.
void KovBuffer::take_store(StoreBlocks& b) {
  assert(text_end == text_start && b.text && b.size > 2);
  unsigned char* old_text = alloc_text_;
  unsigned char* old_style = alloc_style_;
  alloc_text_ = b.text;
  alloc_style_ = b.style;
  relocate(old_text, old_style);
  free(old_text);
  free(old_style);
  free(lines);
  if (twin && twin->line_hashes_nb != line_hashes_nb) free(twin->line_hashes_nb);
  free(line_hashes);
  free(line_hashes_nb);
  lines = b.lines;
  line_hashes = b.hashes;
  line_hashes_nb = b.hashes_nb;
  capacity = b.size - 1;
  b = StoreBlocks();
  alloc_text_[0] = '\n';
  alloc_style_[0] = 0;
  style_hwm_ = 1;
  text_start = text_end = alloc_text_ + 1;
  style_start = style_end = alloc_style_ + 1;
  lines_dirty = 1;
  hashes_valid = 0;
  goal_reset = 1;
  if (twin) {
    share_store_with_twin();
    twin->lines_dirty = 1;
    twin->line_count = 0;
  }
}

void KovBuffer::StoreBlocks::advise_large_pages(void* p, int64_t n) {
  const uintptr_t huge = uintptr_t(2) << 20;
  if (n < int64_t(8 * huge)) return;
  uintptr_t from = (reinterpret_cast<uintptr_t>(p) + huge - 1) & ~(huge - 1);
  uintptr_t to = (reinterpret_cast<uintptr_t>(p) + uintptr_t(n)) & ~(huge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Stores from this size on get their style pages before the first key needs them.
static constexpr int64_t PREFAULT_STYLES = int64_t(32) << 20;

bool KovBuffer::StoreBlocks::allocate_rest(int64_t n, int64_t used) {
  size = n;
  int64_t entries = n / 8 + 16;
  // Fresh pages are zero already: the styles cost nothing until written.
  style = static_cast<unsigned char*>(calloc(size_t(n), 1));
  lines = static_cast<unsigned char**>(malloc(entries * sizeof(unsigned char*)));
  hashes = static_cast<uint64_t*>(malloc(entries * sizeof(uint64_t)));
  hashes_nb = static_cast<uint64_t*>(malloc(entries * sizeof(uint64_t)));
  if (lines) advise_large_pages(lines, entries * int64_t(sizeof(unsigned char*)));  // filled at once
  // Untouched, the styles of a large text would be faulted in, page by page,
  // by the first key that moves the styles after it. They are faulted in
  // beside the loading instead, in large pages, on a thread of their own
  // (which writes nothing: a populated page reads as the zero it was). The
  // room kept for growth stays unpopulated: it costs nothing until used.
  if (style && used >= PREFAULT_STYLES) {
    advise_large_pages(style, n);
    const uintptr_t page = 4096;
    uintptr_t from = (reinterpret_cast<uintptr_t>(style) + page - 1) & ~(page - 1);
    uintptr_t to = (reinterpret_cast<uintptr_t>(style) + uintptr_t(std::min(n, used + 1)) + page - 1) & ~(page - 1);
    to = std::min(to, (reinterpret_cast<uintptr_t>(style) + uintptr_t(n)) & ~(page - 1));
    std::thread([from, to] { madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE); }).detach();
  }
  return style && lines && hashes && hashes_nb;
}

void KovBuffer::StoreBlocks::release() {
  free(text);
  free(style);
  free(lines);
  free(hashes);
  free(hashes_nb);
  *this = StoreBlocks();
}

// Every block is allocated before any is given up: on failure the store is
// as it was.
bool KovBuffer::grow_store(int64_t size) {
  assert(size > 2);
  bool was_clean = alloc_text_ && !lines_dirty;
  bool keep_hashes = false;
  // The styles come zeroed: those beyond style_hwm_ need no clearing.
  StoreBlocks b;
  b.text = static_cast<unsigned char*>(malloc(size_t(size)));
  if (!b.text || !b.allocate_rest(size, length())) {
    b.release();
    return false;
  }
  unsigned char* text = b.text;
  unsigned char* style = b.style;
  unsigned char** new_lines = b.lines;
  uint64_t* h = b.hashes;
  uint64_t* hnb = b.hashes_nb;
  if (!alloc_text_) {
    alloc_text_ = text;
    alloc_text_[0] = alloc_text_[1] = '\n';
    text_start = text_end = point = alloc_text_ + 1;
    for (int i = 0; i < 8; i++) mark[i] = text_start;
    alloc_style_ = style;
    style_hwm_ = 0;
    style_start = style_end = style_point = alloc_style_ + 1;
    lines = new_lines;
    line_hashes = h;
    line_hashes_nb = hnb;
  } else {
    int64_t len = length();
    unsigned char* old_text = alloc_text_;
    unsigned char* old_style = alloc_style_;
    alloc_text_ = text;
    alloc_style_ = style;
    memcpy(alloc_text_, old_text, len + 1);
    memcpy(alloc_style_, old_style, len + 1);
    style_hwm_ = len + 1;
    relocate(old_text, old_style);
    // A clean index moves with the text: growing never costs a rebuild.
    bool keep = !lines_dirty;
    if (keep)
      for (int i = 0; i <= line_count; i++) new_lines[i] = alloc_text_ + (lines[i] - old_text);
    free(old_text);
    free(old_style);
    free(lines);
    lines = new_lines;
    if (twin && twin->line_hashes_nb != line_hashes_nb) free(twin->line_hashes_nb);
    keep_hashes = keep && hashes_valid;
    if (keep_hashes) {
      memcpy(h, line_hashes, (line_count + 5) * sizeof(uint64_t));
      memcpy(hnb, line_hashes_nb, (line_count + 5) * sizeof(uint64_t));
    }
    free(line_hashes);
    free(line_hashes_nb);
    line_hashes = h;
    line_hashes_nb = hnb;
    alloc_text_[0] = '\n';
    alloc_text_[len + 1] = '\n';
    alloc_style_[0] = 0;
    alloc_style_[len + 1] = 0;
    text_start = alloc_text_ + 1;
    text_end = alloc_text_ + len + 1;
    style_start = alloc_style_ + 1;
    style_end = alloc_style_ + len + 1;
  }
  capacity = size - 1;
  lines_dirty = !was_clean;
  hashes_valid = keep_hashes;
  goal_reset = 1;
  if (twin) {
    share_store_with_twin();
    twin->lines_dirty = lines_dirty;
    twin->line_count = line_count;
  }
  return true;
}

void KovBuffer::make_lines(bool with_hashes) {
  if (!lines_dirty) {
    if (with_hashes && !hashes_valid) {
      for (int i = 0; i < line_count; i++) {
        line_hashes[i] = line_hash(lines[i], text_end);
        line_hashes_nb[i] = line_hash_no_blanks(lines[i], text_end);
      }
      for (int i = line_count; i < line_count + 5; i++) line_hashes[i] = line_hashes_nb[i] = 0;
      hashes_valid = 1;
    }
    return;
  }
  soft_anchor_reset();
restart:
  int n = 0;
  int64_t limit = capacity / 8 - 10;
  lines[0] = text_start;
  if (with_hashes) {
    line_hashes[0] = line_hash(text_start, text_end);
    line_hashes_nb[0] = line_hash_no_blanks(text_start, text_end);
  }
  for (unsigned char* p = text_start; p < text_end; p++) {
    p = static_cast<unsigned char*>(memchr(p, '\n', text_end - p));
    if (!p) break;
    if (n >= limit) {
      new_buffer(capacity * 3 / 2);
      goto restart;
    }
    lines[++n] = p + 1;
    if (with_hashes) {
      line_hashes[n] = line_hash(p + 1, text_end);
      line_hashes_nb[n] = line_hash_no_blanks(p + 1, text_end);
    }
  }
  lines[n + 1] = text_end + 1;
  if (with_hashes)
    for (int i = n + 1; i <= n + 5; i++) line_hashes[i] = line_hashes_nb[i] = 0;
  line_count = n + 1;
  lines_dirty = 0;
  hashes_valid = with_hashes;
  if (twin && twin->lines == lines) {
    twin->line_count = line_count;
    twin->lines_dirty = 0;
    twin->hashes_valid = 0;
  }
}

void KovBuffer::index_dirty() {
  soft_anchor_reset();
  lines_dirty = 1;
  hashes_valid = 0;
  if (twin) {
    twin->lines_dirty = 1;
    twin->hashes_valid = 0;
  }
}

// The index after a clean edit: the twin shares it, so it is clean there too.
static void share_index(KovBuffer* b) {
  if (b->twin && b->twin->lines == b->lines) {
    b->twin->line_count = b->line_count;
    b->twin->lines_dirty = 0;
    b->twin->hashes_valid = 0;  // its blank-free hashes are its own
  }
}

// Hashes of lines [from, to) again, and the five zero entries after the last.
static void rehash(KovBuffer* b, int from, int to) {
  if (!b->hashes_valid) return;
  for (int i = from; i < to && i < b->line_count; i++) {
    b->line_hashes[i] = line_hash(b->lines[i], b->text_end);
    b->line_hashes_nb[i] = line_hash_no_blanks(b->lines[i], b->text_end);
  }
  for (int i = b->line_count; i < b->line_count + 5; i++) b->line_hashes[i] = b->line_hashes_nb[i] = 0;
}

// The line holding `at` in a clean index: lines[l] <= at < lines[l + 1].
static int line_of(const KovBuffer* b, const unsigned char* at) {
  unsigned char* const* first = b->lines;
  unsigned char* const* last = b->lines + b->line_count + 1;
  int l = static_cast<int>(std::upper_bound(first, last, at) - first) - 1;
  return l < 0 ? 0 : l;
}

void KovBuffer::lines_inserted(unsigned char* at, int64_t n, int newlines) {
  if (lines_dirty || line_count + newlines >= capacity / 8 - 10) {
    index_dirty();
    return;
  }
  int l = line_of(this, at);
  int count = line_count;
  // n == 0: the line's bytes changed in place, only its hashes move.
  if (n)
    for (int i = l + 1; i <= count; i++) lines[i] += n;
  if (newlines) {
    memmove(&lines[l + 1 + newlines], &lines[l + 1], (count - l) * sizeof(unsigned char*));
    if (hashes_valid) {
      memmove(&line_hashes[l + 1 + newlines], &line_hashes[l + 1], (count - l) * sizeof(uint64_t));
      memmove(&line_hashes_nb[l + 1 + newlines], &line_hashes_nb[l + 1], (count - l) * sizeof(uint64_t));
    }
    int k = l + 1;
    for (unsigned char* p = at; k <= l + newlines; p++) {
      p = static_cast<unsigned char*>(memchr(p, '\n', at + n - p));
      lines[k++] = p + 1;
    }
    line_count = count + newlines;
  }
  rehash(this, l, l + newlines + 1);
  share_index(this);
}

void KovBuffer::lines_deleted(unsigned char* at, int64_t n, int newlines) {
  if (lines_dirty) {
    index_dirty();
    return;
  }
  int l = line_of(this, at);
  int count = line_count;
  if (newlines) {
    memmove(&lines[l + 1], &lines[l + 1 + newlines], (count - l - newlines) * sizeof(unsigned char*));
    if (hashes_valid) {
      memmove(&line_hashes[l + 1], &line_hashes[l + 1 + newlines], (count - l - newlines) * sizeof(uint64_t));
      memmove(&line_hashes_nb[l + 1], &line_hashes_nb[l + 1 + newlines],
              (count - l - newlines) * sizeof(uint64_t));
    }
    count -= newlines;
    line_count = count;
  }
  for (int i = l + 1; i <= count; i++) lines[i] -= n;
  rehash(this, l, l + 1);
  share_index(this);
}

void KovBuffer::rows_refolded(unsigned char* from, unsigned char* to) {
  note_change(from - text_start, 0);
  if (lines_dirty) {
    index_dirty();
    return;
  }
  unsigned char* const* first = lines;
  unsigned char* const* last = lines + line_count;
  // Rows starting inside the logical line after its first: entries (from, to].
  int lo = static_cast<int>(std::upper_bound(first, last, from) - first);
  int hi = static_cast<int>(std::upper_bound(first, last, to) - first);
  int breaks = 0;
  for (unsigned char* p = from; p < to; p++) {
    p = static_cast<unsigned char*>(memchr(p, '\n', to - p));
    if (!p) break;
    breaks++;
  }
  int delta = breaks - (hi - lo);
  if (line_count + delta >= capacity / 8 - 10) {
    index_dirty();
    return;
  }
  // The other pane's top row, to keep it on the same text.
  const bool shared = twin && twin->lines == lines && twin->visible_lines > 0;
  const int twin_top = shared ? std::max(0, std::min(twin->top_line, line_count - 1)) : 0;
  unsigned char* const twin_top_at = shared ? lines[twin_top] : nullptr;
  if (delta) {
    int tail = line_count + 1 - hi;  // the entries after, with the end entry
    memmove(&lines[hi + delta], &lines[hi], tail * sizeof(unsigned char*));
    if (hashes_valid) {
      memmove(&line_hashes[hi + delta], &line_hashes[hi], tail * sizeof(uint64_t));
      memmove(&line_hashes_nb[hi + delta], &line_hashes_nb[hi], tail * sizeof(uint64_t));
    }
    line_count += delta;
  }
  int k = lo;
  for (unsigned char* p = from; k < lo + breaks; p++) {
    p = static_cast<unsigned char*>(memchr(p, '\n', to - p));
    lines[k++] = p + 1;
  }
  rehash(this, lo > 0 ? lo - 1 : 0, lo + breaks);
  share_index(this);
  if (twin && twin->lines != lines) twin->index_dirty();
  if (shared) {
    // Rows below the refolded line move by the change in its rows; a top
    // row inside it becomes the row that now holds the byte it began with.
    int top = twin_top >= hi ? twin_top + delta : twin_top >= lo ? line_of(this, twin_top_at) : twin_top;
    twin->top_line = top;
    // Rows it shows changed: rows lo - 1 to lo + breaks, after the refold.
    if (lo - 1 <= top + twin->visible_lines && lo + breaks >= top) twin->rows_refolded_in_view();
  }
}

void KovBuffer::soft_breaks_changed(const unsigned char* at, int delta) {
  for (KovBuffer* v : {this, twin})
    if (v && at - text_start < v->soft_at) v->soft_before += delta;
  // The other view's current line counts the rows before its point; this
  // view's is set again once its page is folded.
  if (twin && at < twin->point) twin->cur_line += delta;
}

void KovBuffer::soft_anchor_reset() {
  for (KovBuffer* v : {this, twin})
    if (v) v->soft_at = 0, v->soft_before = 0;
}

int KovBuffer::line_bsearch(unsigned char* pos, int first, int count) const {
  if (count < 1) return -1;
  int lo = first, hi = first + count - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    if (pos < lines[mid])
      hi = mid - 1;
    else if (pos >= lines[mid + 1])
      lo = mid + 1;
    else
      return mid;
  }
  return -1;
}

void KovBuffer::set_cur_line() {
  if (lines_dirty) {
    int n = 0;
    for (unsigned char* p = text_start; p < point; p++) n += *p == '\n';
    cur_line = n;
  } else {
    cur_line = line_bsearch(point, 0, line_count);
  }
}

int KovBuffer::num_line(unsigned char* pos) const {
  if (pos > text_end) pos = text_end;
  if (lines_dirty) {
    int n = 1;
    for (unsigned char* p = text_start; p < pos; p++)
      if (*p == '\n' && style_start[p - text_start] != SOFT_BREAK) n++;
    return n;
  }
  // Rows are counted by the index; the soft breaks among them from the
  // last place asked, which a view moving or an edit keeps near.
  int r = line_of(this, pos);
  unsigned char* anchor = text_start + std::min(soft_at, length());
  int ra = line_of(this, anchor);
  auto soft_end = [&](int k) { return style_start[lines[k] - 1 - text_start] == SOFT_BREAK; };
  int soft = soft_before;
  if (ra < r) {
    for (int k = ra + 1; k <= r; k++) soft += soft_end(k);
  } else {
    for (int k = r + 1; k <= ra; k++) soft -= soft_end(k);
  }
  soft_at = lines[r] - text_start;
  soft_before = soft;
  return r + 1 - soft;
}

void KovBuffer::modify_buffer(bool m) {
  if (m) spell_refresh[0] = spell_refresh[1] = 1;
  if (modified == m) return;
  modified = m;
  if (twin) twin->modified = m;
  if (modified_cb) modified_cb(this, m);
}

int KovBuffer::value(char* out, int size) const {
  int64_t len = length();
  if (len >= size) return 0;
  memcpy(out, text_start, len);
  out[len] = 0;
  if (monoline)
    for (int64_t i = 0; i < len; i++)
      if (static_cast<unsigned char>(out[i]) == 0xA0) out[i] = '\n';
  return 1;
}

void KovBuffer::value(unsigned char* text) {
  clear_buffer();
  size_t n = strlen(reinterpret_cast<char*>(text));
  if (monoline)
    for (size_t i = 0; i < n; i++)
      if (text[i] == '\n') text[i] = 0xA0;
  insert_string(text, static_cast<int>(n), nullptr);
}

void KovBuffer::set_point(unsigned char* p) {
  if (p < text_start) p = text_start;
  if (p > text_end) p = text_end;
  // Far moves take the line from a clean index; near ones count the
  // newlines passed.
  if (!lines_dirty && (p - point > 65536 || point - p > 65536)) {
    int l = line_bsearch(p, 0, line_count);
    if (l >= 0) {
      cur_line = l;
      point = p;
      style_point = style_start + (p - text_start);
      return;
    }
  }
  int n = 0;
  if (p > point)
    n = int(count_newlines(point, p));
  else
    n = -int(count_newlines(p, point));
  cur_line += n;
  point = p;
  style_point = style_start + (p - text_start);
}

void KovBuffer::set_buf_attr(KovBuffer* other) {
  // A second pane over a store that already has one would leave a third view
  // unknown to both; a store has at most two views.
  assert(!other->twin);
  share_count = other->share_count = other->share_count + 1;
  twin = other;
  other->twin = this;
  made_as_twin = 1;
  owns_store_ = false;
  cur_line = other->cur_line;
  top_line = other->top_line;
  replaying = other->replaying;
  undo_off = other->undo_off;
  no_cmd_records = other->no_cmd_records;
  owner = other->owner;
  host = other->host;
  mode = other->mode;
  mode_in_force = other->mode_in_force;
  colour_marks = other->colour_marks;
  alloc_text_ = other->alloc_text_;
  alloc_style_ = other->alloc_style_;
  style_hwm_ = other->style_hwm_;
  text_start = other->text_start;
  text_end = other->text_end;
  point = other->point;
  style_start = other->style_start;
  style_end = other->style_end;
  style_point = other->style_point;
  marks_in_use = other->marks_in_use;
  for (int i = 0; i <= 8; i++) mark[i] = other->mark[i];
  line_hashes = other->line_hashes;
  int64_t entries = other->capacity / 8 + 16;
  line_hashes_nb = static_cast<uint64_t*>(checked_alloc((entries + 1) * sizeof(uint64_t)));
  lines = other->lines;
  capacity = other->capacity;
  line_count = other->line_count;
  lines_dirty = other->lines_dirty;
  modified = other->modified;
  // How the shared text is read and written, and whether it may be
  // changed: both panes must agree, or a case change or a save from the
  // second pane takes UTF-8 for ISO-8859-1, or edits a read-only text.
  file_state() = other->file_state();
  short_name = other->short_name;
  file_name = other->file_name;
  file_name_len = other->file_name_len;
  undo_fp = other->undo_fp;
  undo_path = other->undo_path;
  undo_parked = other->undo_parked;
  undo_end = other->undo_end;
  undo_broken = other->undo_broken;
  buf_id = other->buf_id;
  monoline = other->monoline;
  folded = other->folded;  // the soft breaks in the text are refolded by both panes
}

void KovBuffer::set_file_name(const char* name) {
  bool shared_name = twin && twin->file_name == file_name;
  bool shared_short = twin && twin->short_name == short_name;
  free(file_name);
  delete[] short_name;
  file_name = short_name = nullptr;
  file_name_len = 0;
  if (name && *name) {
    file_name = strdup(name);
    file_name_len = static_cast<unsigned>(strlen(name));
    short_name = shortname(name);
  }
  if (twin) {
    if (!shared_name) free(twin->file_name);
    if (!shared_short) delete[] twin->short_name;
    twin->file_name = file_name;
    twin->short_name = short_name;
    twin->file_name_len = file_name_len;
  }
}

void KovBuffer::message(const char* fmt, ...) {
  char buf[256];
  buf[0] = '\0';
  if (fmt) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
  }
  last_message = buf;
  if (!monoline && host && !display_lost) host->show_message(buf);
}

void KovBuffer::copy_to_clipboard(const char* text, int n) { clipboard_text.assign(text, n); }

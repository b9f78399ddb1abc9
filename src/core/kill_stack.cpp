// The kill stack: one process-wide temporary file shared by every buffer.
// Item record (native little-endian), appended at the end of the file:
//   0 i32 length n | 4 n text bytes (as saved: soft breaks as blanks) | 4+n i64 back link
// An item is reached from the offset just past it; its back link is its own
// start, which is also the offset just past the item below it.
//
// Changes of the stack can be noted as a text (see kill_journal): "P" and
// the pushed item in hexadecimal, "U" and a count of items popped, "D" for
// a top item dropped; each ends with ';'. A recorded macro keeps what the
// keys typed in a question's input line did to the stack this way, for a
// replay, which asks nothing, to do the same.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/kov_buffer.h"

FILE* KovBuffer::kstack_fp = nullptr;
int64_t KovBuffer::cur_killed_blk = 0;
std::string* KovBuffer::kill_journal = nullptr;

// A byte of killed text as it leaves the store: a soft break is the blank it
// stands for, and a single-line input's 0xA0 the newline it stands for.
static unsigned char as_killed(const unsigned char* text, int i, const unsigned char* styles, bool monoline) {
  if (text[i] == '\n' && styles && styles[i] == SOFT_BREAK) return ' ';
  if (text[i] == 0xA0 && monoline) return '\n';
  return text[i];
}

static void note_push(const unsigned char* text, int n, const unsigned char* styles, bool monoline) {
  static const char hex[] = "0123456789abcdef";
  std::string& j = *KovBuffer::kill_journal;
  j += 'P';
  for (int i = 0; i < n; i++) {
    unsigned char c = as_killed(text, i, styles, monoline);
    j += hex[c >> 4];
    j += hex[c & 15];
  }
  j += ';';
}

bool KovBuffer::open_kill_stack() {
  if (!kstack_fp) kstack_fp = tmpfile();
  return kstack_fp != nullptr;
}

void KovBuffer::write_killed_block(const unsigned char* text, int n, const unsigned char* styles) {
  if (n < 1 || (!kstack_fp && !open_kill_stack())) return;
  static bool reported = false;
  fseeko(kstack_fp, 0, SEEK_END);
  int64_t start = ftello(kstack_fp);
  int32_t len = n;
  bool ok = start >= 0 && fwrite(&len, 1, 4, kstack_fp) == 4;
  unsigned char buf[65536];
  for (int done = 0; ok && done < n;) {
    int k = n - done < int(sizeof buf) ? n - done : int(sizeof buf);
    for (int i = 0; i < k; i++) buf[i] = as_killed(text, done + i, styles, monoline);
    ok = fwrite(buf, 1, k, kstack_fp) == size_t(k);
    done += k;
  }
  ok = ok && fwrite(&start, 1, 8, kstack_fp) == 8 && fflush(kstack_fp) == 0;
  if (!ok) {
    int err = errno;
    clearerr(kstack_fp);
    if (start >= 0 && ftruncate(fileno(kstack_fp), start) != 0) {
      // The top stays where it was; the cut record is past it.
    }
    if (!reported) message("Kill stack cannot be written (%s): text not saved there", strerror(err));
    reported = true;
    return;
  }
  cur_killed_blk = ftello(kstack_fp);
  if (kill_journal) note_push(text, n, styles, monoline);
  if (kill_to_clipboard || also_clipboard) {
    std::string copy(n, '\0');
    for (int i = 0; i < n; i++) copy[i] = static_cast<char>(as_killed(text, i, styles, monoline));
    copy_to_clipboard(copy.data(), n);
    kill_to_clipboard = 0;
  }
}

// Reads the item that ends at `end`; start = its start (the item below's end).
bool KovBuffer::read_kill_item(int64_t end, int64_t& start, std::string& text) {
  if (!kstack_fp || end < 12) return false;
  if (fseeko(kstack_fp, end - 8, SEEK_SET) != 0 || fread(&start, 1, 8, kstack_fp) != 8) return false;
  int32_t n;
  if (start < 0 || start >= end || fseeko(kstack_fp, start, SEEK_SET) != 0 ||
      fread(&n, 1, 4, kstack_fp) != 4 || n < 0 || start + 12 + int64_t(n) != end)
    return false;
  text.resize(n);
  return n == 0 || fread(&text[0], 1, n, kstack_fp) == size_t(n);
}

int KovBuffer::copy_point_mark() {
  unsigned char *lo, *hi;
  if (!point_mark_region(lo, hi)) return 0;
  int len = static_cast<int>(hi - lo);
  write_killed_block(lo, len, folded ? style_start + (lo - text_start) : nullptr);
  return len;
}

int64_t KovBuffer::kill_item_below(int64_t end, int n) {
  for (int i = 0; i < n; i++) {
    if (end <= 0) return -1;
    int64_t start;
    if (fseeko(kstack_fp, end - 8, SEEK_SET) != 0 || fread(&start, 1, 8, kstack_fp) != 8 ||
        start < 0 || start >= end)
      return -1;
    end = start;
  }
  return end;
}

int KovBuffer::up_kill_stack(int n) {
  int64_t top = kill_item_below(cur_killed_blk, n);
  if (top < 0) return 0;
  cur_killed_blk = top;
  if (kill_journal && n > 0) *kill_journal += "U" + std::to_string(n) + ";";
  return 1;
}

static int hex_digit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

bool KovBuffer::apply_kill_journal(const char* noted) {
  for (const char* p = noted; p && *p;) {
    const char* end = strchr(p, ';');
    if (!end) return false;
    if (*p == 'P') {
      if ((end - p - 1) % 2 != 0) return false;
      std::string item;
      for (const char* h = p + 1; h < end; h += 2) {
        int hi = hex_digit(h[0]), lo = hex_digit(h[1]);
        if (hi < 0 || lo < 0) return false;
        item += static_cast<char>(hi << 4 | lo);
      }
      write_killed_block(reinterpret_cast<const unsigned char*>(item.data()), static_cast<int>(item.size()),
                         nullptr);
    } else if (*p == 'U') {
      int n = atoi(p + 1);
      if (n < 1 || !up_kill_stack(n)) return false;
    } else if (*p == 'D') {
      if (!drop_kill_top()) return false;
    } else {
      return false;
    }
    p = end + 1;
  }
  return true;
}

// A chained kill replaces the item its first press pushed. When that item
// is the last record of the file it is cut off, so that the joined item lies
// directly on what was below it and a yank by depth never finds the fragment.
int KovBuffer::drop_kill_top() {
  int64_t top = cur_killed_blk, start;
  std::string text;
  if (top == 0 || !read_kill_item(top, start, text)) return 0;
  if (fseeko(kstack_fp, 0, SEEK_END) == 0 && ftello(kstack_fp) == top && fflush(kstack_fp) == 0 &&
      ftruncate(fileno(kstack_fp), start) == 0) {
    cur_killed_blk = start;
    if (kill_journal) *kill_journal += "D;";
    return 1;
  }
  return up_kill_stack(1);
}

int KovBuffer::top_ks_to_clipb() {
  int64_t start;
  std::string text;
  if (cur_killed_blk == 0 || !read_kill_item(cur_killed_blk, start, text)) return 0;
  copy_to_clipboard(text.data(), static_cast<int>(text.size()));
  return 1;
}

int KovBuffer::yank(int n) {
  if (n < 1) n = 1;
  int64_t end = cur_killed_blk, start = 0;
  std::string text;
  for (int i = 0;; i++) {
    if (end == 0 || !read_kill_item(end, start, text)) return 0;
    if (i == n - 1) break;
    end = start;
  }
  int len = static_cast<int>(text.size());
  if (diff_pane && text.find('\n') != std::string::npos) return len;
  insert_string(reinterpret_cast<const unsigned char*>(text.data()), len, nullptr);
  return len;
}

// The text of the last yank-previous is replaced only while it is still where
// that call left it: any edit or move since then would make the deletion hit
// other text.
bool KovBuffer::yank_state_valid() const {
  return offset(point) == yank_offset_ && edit_count == yank_edit_count_ &&
         last_yanked_len <= offset(point);
}

bool KovBuffer::yank_previous_() {
  if (last_yanked_len != 0 && !yank_state_valid()) {
    last_yanked_len = 0;
    last_yanked_blk = 0;
    return false;
  }
  push_undo_off();
  // The yanked text is logged once final, as one insertion of its length:
  // a letter kept apart from the codes next to it changes only its bytes.
  hold_letters();
  int64_t b;
  if (last_yanked_len != 0) {
    set_point(point - last_yanked_len);
    delete_char(last_yanked_len);
    b = last_yanked_blk;
  } else {
    b = cur_killed_blk;
  }
  bool inserted = false;
  std::string text;
  while (b != 0) {
    int64_t start;
    if (!read_kill_item(b, start, text)) break;
    last_yanked_blk = start;
    last_yanked_len = static_cast<int>(text.size());
    if (diff_pane && text.find('\n') != std::string::npos) {
      b = start;
      continue;
    }
    insert_string(reinterpret_cast<const unsigned char*>(text.data()), last_yanked_len, nullptr);
    inserted = true;
    break;
  }
  int64_t before = offset(point);
  release_letters(true);
  if (inserted) last_yanked_len += static_cast<int>(offset(point) - before);
  if (!inserted) {
    last_yanked_blk = 0;
    last_yanked_len = 0;
  }
  yank_offset_ = offset(point);
  yank_edit_count_ = edit_count;
  pop_undo_off();
  return inserted;
}

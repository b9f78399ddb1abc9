// The only operations that change a store's text. Each keeps the sentinels,
// the style bytes, the marks and the twin pane in step, logs its undo record
// and asks the colouriser to recolour.
#include <algorithm>
#include <cstring>

#include "core/kov_buffer.h"
#include "modes/kov_mode.h"

static int count_soft(const KovBuffer* b, const unsigned char* p, const unsigned char* end) {
  int n = 0;
  for (; p < end; p++) {
    p = static_cast<const unsigned char*>(memchr(p, '\n', end - p));
    if (!p) break;
    n += b->style_start[p - b->text_start] == SOFT_BREAK;
  }
  return n;
}

// Zero styles for [at, at + n) past the text's old end: style bytes past both
// the text end and style_hwm_ were never written since the allocation and are
// zero already, which spares touching (and paging in) a whole file's styles.
// Styles left past a shrinking text may be set: they are below the mark now.
void KovBuffer::note_shrink() {
  int64_t end = (style_end - alloc_style_) + 1;
  if (end > style_hwm_) style_hwm_ = end;
  if (twin) twin->style_hwm_ = style_hwm_;
}

void KovBuffer::clear_styles(unsigned char* at, int64_t n) {
  int64_t from = at - alloc_style_;
  if (from >= style_hwm_) return;
  int64_t upto = from + n < style_hwm_ ? n : style_hwm_ - from;
  memset(at, 0, upto);
}

// The twin's top row as an offset, before a change: -1 when the index does
// not say.
int64_t KovBuffer::twin_top_offset() const {
  if (!twin || twin->visible_lines <= 0 || lines_dirty || twin->lines != lines || line_count < 1) return -1;
  int t = std::max(0, std::min(twin->top_line, line_count - 1));
  return lines[t] - text_start;
}

// [at, old_end) became [at, new_end) (offsets), with newline_delta more
// newlines. The twin keeps showing the text it showed: a change wholly
// above its top row moves its top line by the rows added there, and the
// rows of a change that reaches its view are repainted.
void KovBuffer::twin_redraw(int64_t at, int64_t old_end, int64_t new_end, int newline_delta, int64_t top_before) {
  if (!twin) return;
  int v = twin->visible_lines;
  if (v <= 0) return;
  make_lines(false);
  int t;
  if (top_before >= 0) {
    bool above = old_end <= top_before;
    // A change at or below the top row's start leaves it where it is; one
    // that takes that start away puts the top on the row of the change.
    int64_t anchor = above ? top_before + (new_end - old_end) : std::min(at, top_before);
    t = line_bsearch(text_start + anchor, 0, line_count);
    if (t < 0) t = line_count - 1;
    twin->top_line = t;
    if (above && lines[t] == text_start + anchor) {
      // The same text at its top: its rows are as they were, only their
      // numbers may differ, or its point left them (it stays before what
      // is put at it), and the view may follow it.
      bool point_shown = twin->point >= lines[t] && twin->point < lines[std::min(line_count, t + v)];
      if ((twin->line_numbers && newline_delta) || !point_shown) twin->redraw_view();
      return;
    }
  } else {
    // Without an index before the change, the top line is moved by the
    // lines added above it.
    t = std::max(0, std::min(twin->top_line, line_count - 1));
    if (new_end < lines[t] - text_start && newline_delta) {
      twin->top_line = std::max(0, twin->top_line + newline_delta);
      if (twin->line_numbers) twin->redraw_view();
      return;
    }
  }
  int last = t + v + 1 < line_count ? t + v + 1 : line_count;
  int64_t lo = lines[t] - text_start, hi = lines[last] - text_start;
  if (at <= hi && new_end >= lo) twin->redraw_view();
}

bool KovBuffer::insert_string(const unsigned char* s, int n, const unsigned char* styles) {
  return insert_counted(s, n, styles, -1);
}

// False, with the message, when `bytes` more would take the text past its
// bound.
bool KovBuffer::within_bound(int64_t bytes) {
  if (length() + bytes <= MAX_TEXT_BYTES) return true;
  message("Text too large: an editor text stays below 2 GiB");
  return false;
}

bool KovBuffer::room_for(int64_t bytes, int64_t newlines) {
  if (!within_bound(bytes)) return false;
  if (reserve_store(length() + bytes, line_count + newlines)) return true;
  message("Not enough memory: %lld bytes not inserted", static_cast<long long>(bytes));
  return false;
}

bool KovBuffer::insert_counted(const unsigned char* s, int n, const unsigned char* styles,
                               int64_t known_newlines) {
  if (n <= 0) return true;
  int64_t len = length();
  if (!within_bound(n)) return false;
  if (capacity - len <= n && !grow_store((capacity + n) * 6 / 5)) {
    message("Not enough memory: %d bytes not inserted", n);
    return false;
  }

  unsigned char* at = point;
  const int64_t twin_top = twin_top_offset();
  int64_t tail = text_end - at;
  memmove(at + n, at, tail);
  memmove(style_point + n, style_point, tail);
  for (auto& m : mark)
    if (m && m >= at) m += n;
  text_end += n;
  style_end += n;
  *text_end = '\n';
  *style_end = 0;

  if (twin) {
    if (twin->point > at) {
      twin->point += n;
      twin->style_point += n;
    }
    for (auto& m : twin->mark)
      if (m && m >= at) m += n;
    twin->text_end = text_end;
    twin->style_end = style_end;
    twin->text_moved_by_twin();
    twin->goal_reset = 1;
  }

  int newlines = 0;
  // Appended bytes land past the old end, where styles may still be untouched
  // zero pages; bytes opened up inside the text hold old styles and are cleared.
  auto zero_styles = [&] {
    if (tail == 0) clear_styles(style_point, n);
    else memset(style_point, 0, n);
  };
  if (monoline && !replaying) {
    for (int i = 0; i < n; i++) at[i] = s[i] == '\n' ? 0xA0 : s[i];
    zero_styles();
  } else {
    if (s != at) memcpy(at, s, n);  // a load's text is in place already
    if (styles) memcpy(style_point, styles, n); else zero_styles();
    newlines = int(known_newlines >= 0 ? known_newlines : count_newlines(at, at + n));
    if (!replaying) cur_line += newlines;
  }
  if (twin && twin->point > at) twin->cur_line += newlines;
  for (KovBuffer* v : {this, twin})
    if (v && v->soft_at > at - text_start) {
      v->soft_at += n;
      if (styles) v->soft_before += count_soft(this, at, at + n);
    }
  unsigned char* inserted_styles = style_point;
  point += n;
  style_point += n;
  lines_inserted(at, n, newlines);
  note_change(at - text_start, n);
  for (KovBuffer* v : {this, twin})
    if (v) {
      if (v->colour_pending_from > at - text_start) v->colour_pending_from += n;
      if (v->colour_resync_from > at - text_start) v->colour_resync_from += n;
    }
  goal_reset = 1;

  if (!replaying && !undo_off) {
    // Styles not given are zero: the log writes those without reading them.
    undo_write_block(UNDO_INSERT, static_cast<int>(at - text_start), at, n,
                     styles ? inserted_styles : nullptr);
    modify_buffer(true);
  }
  if (!no_colouring) {
    edit_untaught = edit_may_untaught(at, at, at + n);
    recolour(newlines > 0, at);
  }
  edit_count++;
  sel_start = sel_end = nullptr;
  twin_redraw(at - text_start, at - text_start, at - text_start + n, newlines, twin_top);
  letters_changed(at - text_start, 0, n);
  return true;
}

int KovBuffer::delete_char(int n) {
  int64_t k = n < 0 ? -int64_t(n) : n;
  if (text_end - point < k) return 0;
  if (k == 0) return 1;
  unsigned char* at = point;
  unsigned char* end = at + k;
  if (n < 0) write_killed_block(at, static_cast<int>(k), folded ? style_point : nullptr);
  if (!replaying && !undo_off) {
    undo_write_block(UNDO_DELETE, static_cast<int>(at - text_start), at, static_cast<int>(k),
                     style_point);
    modify_buffer(true);
  }
  int newlines = int(count_newlines(at, end));
  const int64_t twin_top = twin_top_offset();
  if (twin) {
    if (twin->point > end)
      twin->cur_line -= newlines;
    else if (twin->point > at)
      twin->cur_line -= int(count_newlines(at, twin->point));
  }

  for (KovBuffer* v : {this, twin})
    if (v && v->soft_at > at - text_start) {
      unsigned char* anchor = text_start + v->soft_at;
      v->soft_before -= count_soft(this, at, std::min(end, anchor));
      v->soft_at = anchor > end ? v->soft_at - k : at - text_start;
    }
  edit_untaught = edit_may_untaught(at, end, end);
  note_shrink();
  memmove(at, end, text_end - end);
  memmove(style_point, style_point + k, text_end - end);
  text_end -= k;
  style_end -= k;
  *text_end = '\n';
  *style_end = 0;
  auto follow = [&](unsigned char*& m) {
    if (!m) return;
    if (m > end) m -= k;
    else if (m > at) m = at;
  };
  for (auto& m : mark) follow(m);
  if (twin) {
    twin->text_end = text_end;
    twin->style_end = style_end;
    follow(twin->point);
    twin->style_point = twin->style_start + (twin->point - twin->text_start);
    for (auto& m : twin->mark) follow(m);
    twin->text_moved_by_twin();
  }
  lines_deleted(at, k, newlines);
  note_change(at - text_start, -k);
  for (KovBuffer* v : {this, twin})
    if (v) {
      if (v->colour_pending_from > at - text_start)
        v->colour_pending_from = std::max(at - text_start, v->colour_pending_from - k);
      if (v->colour_resync_from > at - text_start)
        v->colour_resync_from = std::max(at - text_start, v->colour_resync_from - k);
    }
  recolour(newlines > 0, at);
  edit_count++;
  sel_start = sel_end = nullptr;
  twin_redraw(at - text_start, at - text_start + k, at - text_start, -newlines, twin_top);
  letters_changed(at - text_start, k, 0);
  return 1;
}

void KovBuffer::replace_string(const unsigned char* s, int n) {
  if (monoline || n <= 0) return;
  for (unsigned char* p = point; p < point + n; p++) {
    if (p >= text_end || *p == '\n') {
      insert_string(s, n, nullptr);
      return;
    }
  }
  // A newline written over a character makes a new line: the line index,
  // the current lines and the twin must follow, as for any deletion and
  // insertion.
  if (memchr(s, '\n', n)) {
    LettersHeld held(this);
    delete_char(n);
    insert_string(s, n, nullptr);
    return;
  }
  if (!replaying && !undo_off) {
    int off = static_cast<int>(point - text_start);
    undo_write_block(UNDO_DELETE, off, point, n, style_point);
    undo_write_block(UNDO_INSERT, off, s, n, style_point);
    modify_buffer(true);
  }
  if (!no_colouring) edit_untaught = edit_may_untaught(point, point + n, point + n);
  memcpy(point, s, n);
  note_rewrite(point - text_start, n);
  // The same lines, other bytes: only this one hashes differently.
  if (hashes_valid) lines_inserted(point, 0, 0);
  unsigned char* at = point;
  point += n;
  style_point += n;
  if (!no_colouring) recolour(false);
  goal_reset = 1;
  edit_count++;
  sel_start = sel_end = nullptr;
  twin_redraw(at - text_start, point - text_start, point - text_start, 0, twin_top_offset());
  letters_changed(at - text_start, n, n);
}

// The common part is overwritten in place; unlike a bare overwrite, it is
// logged as a deletion and an insertion so that undo restores it.
void KovBuffer::replace(unsigned char* at, int old_len, const unsigned char* s, int new_len) {
  if (at < text_start || at > text_end) return;
  if (old_len > text_end - at) old_len = static_cast<int>(text_end - at);
  // Its steps may cut a character in two; the whole is checked at the end.
  LettersHeld held(this);
  // The twin's point at the end of the old bytes (after the lead byte of a
  // character being completed) goes after the new ones, not into them.
  int64_t off = at - text_start;
  bool twin_at_end = twin && old_len > 0 && twin->point - text_start == off + old_len;
  int m = old_len < new_len ? old_len : new_len;
  if (m > 0) {
    unsigned char* st = style_start + (at - text_start);
    if (!replaying && !undo_off) {
      int off = static_cast<int>(at - text_start);
      undo_write_block(UNDO_DELETE, off, at, m, st);
      modify_buffer(true);
    }
    const int64_t twin_top = twin_top_offset();
    int newlines = -int(count_newlines(at, at + m));
    memcpy(at, s, m);
    memset(st, 0, m);
    newlines += int(count_newlines(at, at + m));
    note_rewrite(at - text_start, m);
    if (!replaying && !undo_off) undo_write_block(UNDO_INSERT, static_cast<int>(at - text_start), at, m, st);
    // Newlines in what was or what is written move lines; otherwise only
    // this line's bytes changed.
    if (newlines || memchr(at, '\n', m)) index_dirty();
    else if (hashes_valid) lines_inserted(at, 0, 0);
    edit_count++;
    twin_redraw(at - text_start, at - text_start + m, at - text_start + m, newlines, twin_top);
    letters_changed(at - text_start, m, m);
  }
  unsigned char* target = at + m;
  if (point != target) {
    point = target;
    style_point = style_start + (target - text_start);
    set_cur_line();
  }
  if (new_len > m)
    insert_string(s + m, new_len - m, nullptr);
  else if (old_len > m)
    delete_char(old_len - m);
  else
    sel_start = sel_end = nullptr;
  if (twin_at_end && twin->point - text_start == off + m) {
    int64_t to = off + new_len;
    twin->cur_line += static_cast<int>(count_newlines(twin->point, text_start + to));
    twin->point = text_start + to;
    twin->style_point = twin->style_start + to;
  }
}

const char* KovBuffer::word_delimiters() const {
  if (mode_in_force && mode_in_force->delimiters) return mode_in_force->delimiters;
  return KovMode::default_delimiters;
}

bool KovBuffer::is_delimiter(unsigned char c) const {
  return c != 0 && strchr(word_delimiters(), c) != nullptr;
}

int KovBuffer::delete_word(int n) {
  unsigned char* p = point;
  int newlines = 0;
  for (int i = 0; i < n && p < text_end; i++) {
    while (p < text_end && is_delimiter(*p)) newlines += *p++ == '\n';
    while (p < text_end && !is_delimiter(*p)) p++;
  }
  if (diff_pane && newlines) return 0;
  if (p > text_end) p = text_end;
  if (p == point) return 0;
  return delete_char(-static_cast<int>(p - point));
}

int KovBuffer::rubout_word(int n) {
  unsigned char* p = diff_pane ? point : point - 1;
  int newlines = 0;
  for (int i = 0; i < n && p >= text_start; i++) {
    while (p >= text_start && is_delimiter(*p)) {
      if (p[-1] == '\n') newlines++;
      p--;
    }
    while (p >= text_start && !is_delimiter(*p)) p--;
  }
  if (diff_pane && newlines) return 0;
  unsigned char* from = p + 1 > text_start ? p + 1 : text_start;
  if (from >= point) return 0;
  int len = static_cast<int>(point - from);
  set_point(from);
  return delete_char(-len);
}

bool KovBuffer::point_mark_region(unsigned char*& lo, unsigned char*& hi) const {
  unsigned char* m = mark[0];
  if (!m || m == point) return false;
  lo = m < point ? m : point;
  hi = m < point ? point : m;
  if (hi > text_end) hi = text_end;
  return hi > lo;
}

int KovBuffer::wipe_point_mark() {
  unsigned char *lo, *hi;
  if (!point_mark_region(lo, hi)) return 0;
  if (diff_pane && memchr(lo, '\n', hi - lo)) return 0;
  int len = static_cast<int>(hi - lo);
  set_point(lo);
  delete_char(-len);
  return len;
}

int KovBuffer::delete_selection() {
  if (!sel_start || !sel_end || sel_start == sel_end) return 0;
  unsigned char* lo = sel_start < sel_end ? sel_start : sel_end;
  unsigned char* hi = sel_start < sel_end ? sel_end : sel_start;
  if (lo < text_start) lo = text_start;
  if (hi > text_end) hi = text_end;
  int len = static_cast<int>(hi - lo);
  if (len <= 0) return 0;
  set_point(lo);
  delete_char(len);
  goal_reset = 1;
  if (changed_cb) changed_cb(this, 0, len, 0);
  return len;
}

// Lines here are logical lines: the rows of a folded line are one line and
// its soft breaks blanks, so a kill takes what it takes folded or not.
int KovBuffer::kill_line(int n) {
  if (n > 0) {
    unsigned char* start = beginning_of_line(point);
    set_point(start);
    goal_col_px = 0;
    goal_reset = 0;
    unsigned char* p = start;
    for (int found = 1;; found++) {
      p = end_of_line(p);
      if (found == n) break;
      if (p == text_end) return 0;
      p++;
    }
    unsigned char* end = p == text_end ? text_end : p + 1;
    int len = static_cast<int>(end - start);
    if (len > 0) delete_char(-len);
    return len;
  }
  if (point >= text_end) return 0;
  unsigned char* p = end_of_line(point);
  if (p == point) {
    delete_char(-1);
    return -1;
  }
  if (n < 0 && p < text_end) p++;
  int len = static_cast<int>(p - point);
  delete_char(-len);
  return len;
}

int KovBuffer::clear_buffer() {
  if (text_end == text_start) return 0;
  if (!replaying && !undo_off) {
    undo_write_block(UNDO_DELETE, 0, text_start, static_cast<int>(length()), style_start);
    modify_buffer(true);
  }
  note_change(0, -length());
  auto reset_view = [&](KovBuffer* v) {
    for (int i = 0; i < 8; i++) v->mark[i] = text_start;
    for (int i = 8; i < 10; i++)
      if (v->mark[i]) v->mark[i] = text_start;
    v->point = text_start;
    v->style_point = style_start;
    v->lines_dirty = 1;
    v->goal_reset = 0;
    v->goal_col_px = 0;
    v->top_line = 0;
    v->cur_line = 0;
    v->sel_start = v->sel_end = nullptr;
  };
  note_shrink();
  text_end = text_start;
  style_end = style_start;
  *text_end = '\n';
  *style_end = 0;
  reset_view(this);
  sel_active = 0;
  if (twin) {
    twin->text_end = text_end;
    twin->style_end = style_end;
    reset_view(twin);
    twin->line_count = 0;
  }
  edit_count++;
  return 1;
}

int KovBuffer::copy_line() {
  unsigned char* p = end_of_line(point);  // of the logical line, as a kill
  int len = static_cast<int>(p - point);
  if (len == 0) return 0;
  write_killed_block(point, len, folded ? style_point : nullptr);
  return len;
}

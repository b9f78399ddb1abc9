// Undo and redo of many groups at once. Replayed one by one, each record of
// a long run (a replace-all, a macro repeated thousands of times) would move
// the whole rest of the text; here the records are gathered as a list of
// pieces (stretches of the text as it was, and bytes the records bring back)
// and the text is rewritten once when the run ends, with the moves of a
// replace-all. The positions the primitives would have carried along
// (marks, the twin pane's point, the pending colouring) follow each record
// as the primitives' own rules move them, so the result is the same as
// undoing the groups one by one.
//
// A run of a few records is replayed with the primitives as before: they
// keep a clean line index in step, which one rewrite does not.
#include <algorithm>
#include <cstring>

#include "core/kov_buffer.h"

namespace {

// Runs of at most this many records are replayed one by one.
constexpr size_t FEW_RECORDS = 8;

// A stretch of the text being built: bytes of the store as it was (src an
// offset there) or bytes a record inserts (src an offset in the run's pool).
struct Piece {
  int64_t src;
  int64_t len;
  bool added;
};

// A position carried along by the records, by the primitives' rules: an
// insertion at it moves it only when it sticks (marks do, points do not);
// a deletion around it takes it to the deletion's start. `lines` counts the
// newlines that came or went before it, where that is wanted.
struct Carried {
  int64_t at = -1;  // -1: none
  bool sticky = false;
  bool counts_lines = false;
  int64_t lines = 0;
};

}  // namespace

struct KovBuffer::ReplayRun {
  explicit ReplayRun(KovBuffer* b) : b(b) {
    list_carried();
    reset();
  }

  KovBuffer* b;
  std::vector<Piece> left, right;  // pieces before the cursor, in order; after it, last first
  int64_t left_len = 0;            // bytes before the cursor
  int64_t len = 0;                 // bytes of the text being built
  std::string text, styles;        // the bytes the records insert
  struct Op {
    int64_t at, n, src;
    bool insert;
  };
  std::vector<Op> ops;             // the records' edits, in order
  int64_t point = 0;
  int64_t walked = 0;              // pieces stepped over since the last rewrite

  // Carried positions: the marks of both panes, the twin's point, the old
  // point (for the current line), the twin's top row, pending colouring.
  Carried marks[10], twin_marks[10], twin_point, old_point, twin_top;
  Carried pending[2], resync[2];
  int old_line = 0;

  Carried* all[27] = {&twin_point, &old_point, &twin_top, &pending[0], &pending[1], &resync[0], &resync[1]};
  void list_carried() {
    for (int i = 0; i < 10; i++) all[7 + i] = &marks[i], all[17 + i] = &twin_marks[i];
  }

  void reset() {
    len = b->length();
    left.clear();
    right.clear();
    if (len > 0) right.push_back({0, len, false});
    left_len = 0;
    text.clear();
    styles.clear();
    ops.clear();
    walked = 0;
    point = b->point - b->text_start;
    auto take = [&](Carried& c, const unsigned char* p, bool sticky, bool lines) {
      c = Carried();
      c.at = p ? p - b->text_start : -1;
      c.sticky = sticky;
      c.counts_lines = lines;
    };
    KovBuffer* t = b->twin;
    for (int i = 0; i < 10; i++) {
      take(marks[i], b->mark[i], true, false);
      take(twin_marks[i], t ? t->mark[i] : nullptr, true, false);
    }
    take(twin_point, t ? t->point : nullptr, false, true);
    take(old_point, b->point, false, true);
    old_line = b->cur_line;
    take(twin_top, nullptr, false, true);
    if (t && t->visible_lines > 0) {
      b->make_lines(false);
      int top = std::max(0, std::min(t->top_line, b->line_count - 1));
      twin_top.at = b->lines[top] - b->text_start;
    }
    KovBuffer* views[2] = {b, t};
    for (int v = 0; v < 2; v++) {
      pending[v] = resync[v] = Carried();
      if (!views[v]) continue;
      if (views[v]->colour_pending_from >= 0) pending[v].at = views[v]->colour_pending_from;
      if (views[v]->colour_resync_from >= 0) resync[v].at = views[v]->colour_resync_from;
    }
  }

  const unsigned char* bytes(const Piece& p) const {
    return p.added ? reinterpret_cast<const unsigned char*>(text.data()) + p.src : b->text_start + p.src;
  }

  // The cursor to offset o, splitting the piece it falls in.
  void seek(int64_t o) {
    while (left_len > o) {
      right.push_back(left.back());
      left.pop_back();
      left_len -= right.back().len;
      walked++;
    }
    while (left_len < o) {
      Piece& p = right.back();
      if (left_len + p.len <= o) {
        left.push_back(p);
        left_len += p.len;
        right.pop_back();
        walked++;
      } else {
        int64_t k = o - left_len;
        left.push_back({p.src, k, p.added});
        p.src += k;
        p.len -= k;
        left_len += k;
      }
    }
  }

  void insert(int64_t at, const std::string& t, const std::string& s) {
    int64_t n = static_cast<int64_t>(t.size());
    if (n <= 0) return;
    seek(at);
    int64_t src = static_cast<int64_t>(text.size());
    text += t;
    styles += s;
    if (!left.empty() && left.back().added && left.back().src + left.back().len == src)
      left.back().len += n;
    else
      left.push_back({src, n, true});
    left_len += n;
    len += n;
    int64_t nl = count_newlines(reinterpret_cast<const unsigned char*>(t.data()),
                                reinterpret_cast<const unsigned char*>(t.data()) + n);
    for (Carried* c : all)
      if (c->at > at || (c->sticky && c->at == at)) {
        c->at += n;
        c->lines += nl;
      }
    ops.push_back({at, n, src, true});
    point = at + n;
  }

  void erase(int64_t at, int64_t k) {
    if (k <= 0) return;
    seek(at);
    // The pieces taken away, for counting their newlines.
    std::vector<Piece> gone;
    for (int64_t left_k = k; left_k > 0;) {
      Piece& p = right.back();
      if (p.len <= left_k) {
        gone.push_back(p);
        left_k -= p.len;
        right.pop_back();
      } else {
        gone.push_back({p.src, left_k, p.added});
        p.src += left_k;
        p.len -= left_k;
        left_k = 0;
      }
    }
    auto newlines_in_first = [&](int64_t upto) {
      int64_t n = 0;
      for (const Piece& p : gone) {
        if (upto <= 0) break;
        int64_t m = std::min(upto, p.len);
        n += count_newlines(bytes(p), bytes(p) + m);
        upto -= m;
      }
      return n;
    };
    int64_t nl = -1;  // counted when wanted
    for (Carried* c : all) {
      if (c->at <= at) continue;
      if (c->at > at + k) {
        c->at -= k;
        if (c->counts_lines) {
          if (nl < 0) nl = newlines_in_first(k);
          c->lines -= nl;
        }
      } else {
        if (c->counts_lines) c->lines -= newlines_in_first(c->at - at);
        c->at = at;
      }
    }
    len -= k;
    ops.push_back({at, k, 0, false});
    point = at;
  }

  // The edits gathered so far go into the store, and the run starts again
  // from the text as it now is.
  void apply() {
    unsigned char keep = b->replaying;
    b->replaying = 1;
    if (ops.size() <= FEW_RECORDS) {
      for (const Op& op : ops) {
        b->set_point(b->text_start + op.at);
        if (op.insert) b->replay_insert(text.substr(op.src, op.n), styles.substr(op.src, op.n));
        else b->delete_char(static_cast<int>(op.n));
      }
      b->set_point(b->text_start + point);
      b->points_outside_chars();
    } else {
      rewrite();
    }
    b->replaying = keep;
    reset();
  }

  void rewrite();
};

// The pieces become replacements of the old text's gaps between the
// stretches of it that stay, written in one pass.
void KovBuffer::ReplayRun::rewrite() {
  const int64_t old_len = b->length();
  ReplacementList r;
  std::string rs;  // the styles of the list's new bytes
  int64_t next = 0;
  auto piece = [&](const Piece& p) {
    if (p.added) {
      if (!r.append(text.data() + p.src, p.len)) byte_array_out_of_memory(size_t(p.len));
      rs.append(styles, size_t(p.src), size_t(p.len));
      return;
    }
    if ((p.src != next || r.pending() > 0) && !r.add(next, p.src)) byte_array_out_of_memory(64);
    next = p.src + p.len;
  };
  for (const Piece& p : left) piece(p);
  for (size_t i = right.size(); i-- > 0;) piece(right[i]);
  piece({old_len, 0, false});
  if (r.empty()) {
    b->set_point(b->text_start + point);
    b->points_outside_chars();
    return;
  }
  if (len >= b->capacity) b->new_buffer((b->capacity + len - old_len) * 6 / 5);
  b->rewrite_ranges(r, reinterpret_cast<const unsigned char*>(rs.data()));
  // Views that measure along lines hold up to the first change.
  int64_t first = r.begin()->start;
  b->note_change(first, -(old_len - first));
  b->note_change(first, len - first);

  unsigned char* ts = b->text_start;
  KovBuffer* t = b->twin;
  for (int i = 0; i < 10; i++) b->mark[i] = marks[i].at >= 0 ? ts + marks[i].at : nullptr;
  b->point = ts + point;
  b->style_point = b->style_start + point;
  // The current line from the old point's, carried along, and the newlines
  // between there and the new point.
  int64_t from = old_point.at, line = old_line + old_point.lines;
  line += point >= from ? count_newlines(ts + from, ts + point) : -count_newlines(ts + point, ts + from);
  b->cur_line = static_cast<int>(line);
  b->sel_start = b->sel_end = nullptr;
  b->goal_reset = 1;
  if (t) {
    for (int i = 0; i < 10; i++) t->mark[i] = twin_marks[i].at >= 0 ? ts + twin_marks[i].at : nullptr;
    t->point = ts + twin_point.at;
    t->style_point = t->style_start + twin_point.at;
    t->cur_line += static_cast<int>(twin_point.lines);
    t->text_moved_by_twin();
    t->goal_reset = 1;
  }
  KovBuffer* views[2] = {b, t};
  for (int v = 0; v < 2; v++) {
    if (!views[v]) continue;
    if (pending[v].at >= 0) views[v]->colour_pending_from = pending[v].at;
    if (resync[v].at >= 0) views[v]->colour_resync_from = resync[v].at;
  }
  b->index_dirty();
  b->edit_count += static_cast<int>(ops.size());
  b->recolour(true);
  b->points_outside_chars();
  if (t && t->visible_lines > 0) {
    // A view below the changes keeps showing the same text.
    t->top_line = static_cast<int>(std::max<int64_t>(0, t->top_line + twin_top.lines));
    t->redraw_view();
  }
}

void KovBuffer::begin_replay_run() {
  if (replay_run_ || monoline) return;
  replay_run_ = new ReplayRun(this);
  if (undo_ready() && fflush(undo_fp) == 0) {
    log_cursor_.pos = ftello(undo_fp);
    log_cursor_.active = log_cursor_.pos >= 0;
  }
}

void KovBuffer::end_replay_run() {
  if (!replay_run_) return;
  replay_run_->apply();
  delete replay_run_;
  replay_run_ = nullptr;
  if (log_cursor_.active) {
    log_cursor_.active = false;
    fseeko(undo_fp, log_cursor_.pos, SEEK_SET);
    std::string().swap(log_cursor_.window);
  }
}

void KovBuffer::replay_flush() {
  if (replay_run_) replay_run_->apply();
}

int64_t KovBuffer::replay_length() const { return replay_run_ ? replay_run_->len : length(); }

void KovBuffer::replay_point(int64_t offset) {
  if (replay_run_) replay_run_->point = offset;
  else {
    set_point(text_start + offset);
    points_outside_chars();
  }
}

// A rewrite costs a pass over the text; stepping over pieces (edits far
// apart, in no order) costs little each but grows with the run: past about
// a pass's worth of steps the gathered edits are written out.
int64_t KovBuffer::replay_walk_min = 65536;

static bool walked_far(int64_t walked, int64_t len) { return walked > KovBuffer::replay_walk_min + len / 4; }

void KovBuffer::replay_insert_at(int64_t offset, const std::string& text, const std::string& styles) {
  if (!replay_run_) {
    set_point(text_start + offset);
    replay_insert(text, styles);
    return;
  }
  replay_run_->insert(offset, text, styles);
  if (walked_far(replay_run_->walked, replay_run_->len)) replay_run_->apply();
}

void KovBuffer::replay_erase(int64_t offset, int n) {
  if (!replay_run_) {
    set_point(text_start + offset);
    delete_char(n);
    return;
  }
  replay_run_->erase(offset, n);
  if (walked_far(replay_run_->walked, replay_run_->len)) replay_run_->apply();
}

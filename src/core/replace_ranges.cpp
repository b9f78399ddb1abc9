// Many replacements made in one pass over the text (a replace-all). Made one
// at a time, each would move the whole rest of the text and its styles; here
// every byte moves once, in place, and the undo log gets in one write a
// compact record for each replacement, so that undo still takes them back
// one at a time while the log grows by a few bytes a match.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "core/kov_buffer.h"

namespace {

using Item = ReplacementList::Item;
using Cursor = ReplacementList::Cursor;

int64_t match_lines(const Item& x, const unsigned char* text) {
  return count_newlines(text + x.start, text + x.end);
}

int64_t new_lines(const Item& x, const unsigned char* repl) {
  return count_newlines(repl + x.at, repl + x.at + x.len);
}

// Where positions of the old text end up, by the rules of insertion and
// deletion, for the few positions asked, all answered in one walk along
// the list. A mark inside or at either end of a replaced range goes past
// its replacement (and on past the next, when that one starts there); a
// twin pane's point inside one stays at its start.
class PositionMap {
 public:
  enum Kind {
    MARK,
    TWIN_POINT,
    LINES_ADDED,  // newlines added before a position that moves as a twin pane's point
  };
  PositionMap(const ReplacementList& r, const unsigned char* text) : r_(r), text_(text) {}
  void ask(int64_t x, Kind kind, int64_t* answer) { asked_.push_back({x, kind, answer}); }
  void answer() {
    std::stable_sort(asked_.begin(), asked_.end(), [](const Query& a, const Query& b) { return a.x < b.x; });
    // Newlines are counted only as far as a question about them needs.
    int64_t lines_to = -1;
    for (const Query& q : asked_)
      if (q.kind == LINES_ADDED) lines_to = q.x;
    Cursor c = r_.begin();
    int64_t shift = 0, lines = 0;  // what the replacements before c add
    for (const Query& q : asked_) {
      // c: the first replacement that ends at or after the position.
      while (!c.at_end() && c->end < q.x) {
        shift += c->growth();
        if (c->end < lines_to) lines += new_lines(*c, r_.pool()) - match_lines(*c, text_);
        c.next();
      }
      *q.answer = c.at_end() ? (q.kind == LINES_ADDED ? lines : q.x + shift) : at(c, q, shift, lines);
    }
  }

 private:
  struct Query {
    int64_t x;
    Kind kind;
    int64_t* answer;
  };
  int64_t at(Cursor c, const Query& q, int64_t shift, int64_t lines) const {
    switch (q.kind) {
      case MARK:
        if (q.x < c->start) return q.x + shift;
        for (; c.next_adjoins(); c.next()) shift += c->growth();
        return c->end + shift + c->growth();
      case TWIN_POINT:
        return std::min(q.x, c->start) + shift;
      case LINES_ADDED:
        return q.x <= c->start ? lines : lines - count_newlines(text_ + c->start, text_ + q.x);
    }
    return q.x;
  }
  const ReplacementList& r_;
  const unsigned char* text_;
  std::vector<Query> asked_;
};

}  // namespace

// What the replacements add up to, counted in the walk that logs them.
struct KovBuffer::ReplaceTotals {
  int64_t lines = 0;  // newlines they add (or take away)
  int64_t edits = 0;  // the deletions and insertions they stand for
};

// Each replacement as the text sees it once the ones before it are made:
// f(x, shift, lines) with what those add, bytes and newlines; f false stops.
template <class F>
bool KovBuffer::walk_replacements(const ReplacementList& r, ReplaceTotals& t, F f) const {
  const unsigned char* text = text_start;
  int64_t shift = 0;
  for (Cursor c = r.begin(); !c.at_end(); c.next()) {
    const Item& x = *c;
    if (!f(c, shift, t.lines)) return false;
    shift += x.growth();
    t.lines += new_lines(x, r.pool()) - match_lines(x, text);
    t.edits += (x.end > x.start) + (x.len > 0);
  }
  return true;
}

// Where the views stand once the replacements are made, taken from the
// text before them.
struct KovBuffer::ReplacedViews {
  int64_t marks[10], twin_marks[10];
  int64_t twin_at = 0, twin_lines = 0, twin_top_lines = 0;
  int64_t pending[2] = {-1, -1};  // the pending colouring of this view and the twin
  int64_t final_point = 0;
  int64_t end_line = 0;           // current line after the last insertion
  int64_t last_end = 0;           // the end of the last replacement's new bytes
};

bool KovBuffer::replace_ranges(ReplacementList& r, int64_t final_point) {
  if (r.empty()) return true;
  const int64_t len = length();
  // Ranges past the end of the text would move bytes outside it: such a
  // call is a fault of its caller, and nothing is done. (The list keeps
  // them in order.)
  bool inside = r.last()->end <= len;
  assert(inside);
  if (!inside) return false;
  if (utf8_charset && !monoline && !replaying) final_point += keep_replacements_apart(r);
  if (!replacements_fit(r)) return false;
  ReplaceTotals totals;
  const bool recording = !replaying && !undo_off;
  if (recording && !log_replacements(r, totals)) return false;
  if (!recording) walk_replacements(r, totals, [](const Cursor&, int64_t, int64_t) { return true; });
  ReplacedViews views;
  const Cursor last = r.last();
  const int64_t new_len = len + r.growth(), first = r.begin()->start;
  views.final_point = std::max<int64_t>(0, std::min(final_point, new_len));
  views.last_end = last->end + r.growth();
  const unsigned char* s = text_start + last->start;
  views.end_line = cur_line + (s >= point ? count_newlines(point, s) : -count_newlines(s, point)) + totals.lines +
                   match_lines(*last, text_start);
  plan_replaced_views(r, views);

  rewrite_ranges(r, nullptr);
  // Measurements along lines hold up to the first replacement: past it, as
  // if the rest had been deleted and written anew.
  note_change(first, -(len - first));
  note_change(first, new_len - first);
  place_replaced_views(views);
  index_dirty();
  edit_count += static_cast<int>(totals.edits);
  if (recording && totals.edits > 0) modify_buffer(true);
  if (totals.edits > 0) recolour(true);
  if (twin && twin->visible_lines > 0) {
    twin->top_line = std::max<int64_t>(0, twin->top_line + views.twin_top_lines);
    twin->redraw_view();
  }
  if (letters_held_ > 0) letters_changed(first, len - first, new_len - first);
  else if (utf8_charset && !monoline && !replaying) keep_replaced_letters_apart(r);
  return true;
}

// Whether the text may take the replacements: not past the bound, and
// with room made first, so that short of memory nothing is replaced and
// nothing logged.
bool KovBuffer::replacements_fit(const ReplacementList& r) {
  const int64_t len = length(), shift = r.growth();
  if (len + shift > MAX_TEXT_BYTES) {
    message("Text too large: an editor text stays below 2 GiB");
    return false;
  }
  if (capacity - len <= shift && !grow_store((capacity + shift) * 6 / 5)) {
    message("Not enough memory: nothing replaced");
    return false;
  }
  return true;
}

// The records, while the replaced bytes are still there. The current line
// of each is the one the point would have had then. False when asked to
// end (a signal): the text is not touched yet, and stays as the command
// found it.
bool KovBuffer::log_replacements(const ReplacementList& r, ReplaceTotals& totals) {
  const unsigned char* repl = r.pool();
  const unsigned char* line_at = point;
  int64_t line = cur_line;
  auto line_of_old = [&](int64_t off) {
    const unsigned char* p = text_start + off;
    if (p >= line_at) line += count_newlines(line_at, p);
    else line -= count_newlines(p, line_at);
    line_at = p;
    return line;
  };
  UndoBatch b;
  undo_batch_begin(b);
  // Typed, each replacement is an undo group; in a replay that undoes,
  // each is a step its undo keys stop at, as at the groups of other keys.
  int step_record = no_cmd_records ? replay_step_record() : -1;
  bool done = walk_replacements(r, totals, [&](const Cursor& c, int64_t shift, int64_t lines_before) {
    if (c.index() % 4096 == 4095 && stop_now()) return false;
    const Item& x = *c;
    int64_t at = x.start + shift;
    // Mostly one compact record; its parts as records of their own when
    // a match is too long for it.
    if (step_record < 0 &&
        undo_batch_replace(b, static_cast<int>(at), text_start + x.start, static_cast<int>(x.end - x.start),
                           style_start + x.start, repl + x.at, static_cast<int>(x.len), !no_cmd_records))
      return true;
    int64_t start_line = line_of_old(x.start) + lines_before;
    int opens = !no_cmd_records ? static_cast<int>(UNDO_COMMAND) : step_record;
    if (opens >= 0)
      undo_batch_add(b, opens, static_cast<int>(x.end + shift), nullptr, 0, nullptr,
                     static_cast<int>(start_line + match_lines(x, text_start)));
    if (step_record == UNDO_COMMAND) replay_group_at = b.at;
    if (step_record >= 0) step_record = UNDO_STEP;
    if (x.end > x.start)
      undo_batch_add(b, UNDO_DELETE, static_cast<int>(at), text_start + x.start, static_cast<int>(x.end - x.start),
                     style_start + x.start, static_cast<int>(start_line));
    if (x.len > 0)
      undo_batch_add(b, UNDO_INSERT, static_cast<int>(at), repl + x.at, static_cast<int>(x.len), nullptr,
                     static_cast<int>(start_line + new_lines(x, repl)));
    return true;
  });
  if (!done) {
    undo_batch_abandon(b);
    message("Interrupted: nothing replaced");
    return false;
  }
  undo_batch_end(b);
  return true;
}

// Where the marks, the twin pane and the pending colouring go.
void KovBuffer::plan_replaced_views(const ReplacementList& r, ReplacedViews& v) {
  const int64_t len = length();
  PositionMap map(r, text_start);
  for (int i = 0; i < 10; i++) {
    v.marks[i] = v.twin_marks[i] = -1;
    if (mark[i]) map.ask(mark[i] - text_start, PositionMap::MARK, &v.marks[i]);
  }
  KovBuffer* views[2] = {this, twin};
  for (int i = 0; i < 2; i++)
    if (views[i] && views[i]->colour_pending_from >= 0)
      map.ask(std::min(views[i]->colour_pending_from, len), PositionMap::TWIN_POINT, &v.pending[i]);
  if (twin) {
    for (int i = 0; i < 10; i++)
      if (twin->mark[i]) map.ask(twin->mark[i] - text_start, PositionMap::MARK, &v.twin_marks[i]);
    int64_t tp = twin->point - text_start;
    map.ask(tp, PositionMap::TWIN_POINT, &v.twin_at);
    map.ask(tp, PositionMap::LINES_ADDED, &v.twin_lines);
    if (twin->visible_lines > 0) {
      // A view below the replacements keeps showing the same text.
      make_lines(false);
      int t = std::max(0, std::min(twin->top_line, line_count - 1));
      map.ask(lines[t] - text_start, PositionMap::LINES_ADDED, &v.twin_top_lines);
    }
  }
  map.answer();
}

// The point, marks and lines of both panes, in the new text.
void KovBuffer::place_replaced_views(const ReplacedViews& v) {
  for (int i = 0; i < 10; i++)
    if (v.marks[i] >= 0) mark[i] = text_start + v.marks[i];
  point = text_start + v.final_point;
  style_point = style_start + v.final_point;
  if (v.final_point >= v.last_end)
    cur_line = static_cast<int>(v.end_line + count_newlines(text_start + v.last_end, point));
  else
    cur_line = static_cast<int>(v.end_line - count_newlines(point, text_start + v.last_end));
  sel_start = sel_end = nullptr;
  goal_reset = 1;
  if (twin) {
    twin->point = text_start + v.twin_at;
    twin->style_point = style_start + v.twin_at;
    twin->cur_line += static_cast<int>(v.twin_lines);
    for (int i = 0; i < 10; i++)
      if (v.twin_marks[i] >= 0) twin->mark[i] = text_start + v.twin_marks[i];
    twin->text_moved_by_twin();
    twin->goal_reset = 1;
  }
  KovBuffer* views[2] = {this, twin};
  for (int i = 0; i < 2; i++)
    if (views[i] && v.pending[i] >= 0) views[i]->colour_pending_from = v.pending[i];
}

// Latin-1 letters that the replacements brought next to codes they would
// join (src/core/letters_apart.cpp), from the last replacement back: a
// fix moves only the bytes after it, but a letter before a replacement
// that became two bytes moves the ends of earlier ones lying past it.
// Fixes are rare; each moves the text after it once.
void KovBuffer::keep_replaced_letters_apart(const ReplacementList& r) {
  std::vector<int64_t> widened;  // letters made two bytes
  int64_t shift = r.growth();    // what the replacements before this one add
  for (Cursor c = r.last();; c.prev()) {
    shift -= c->growth();
    int64_t from = c->start + shift, to = from + c->len;
    for (int64_t w : widened) {
      to += w < to;
      from += w < from;
    }
    int64_t q = keep_letters_apart(from, to);
    if (q >= 0) {
      for (int64_t& w : widened) w += w > q;
      widened.push_back(q);
    }
    if (c.first()) break;
  }
}

void KovBuffer::rewrite_ranges(const ReplacementList& r, const unsigned char* repl_styles) {
  if (r.empty()) return;
  const int64_t len = length(), total = r.growth();
  const unsigned char* repl = r.pool();
  note_shrink();
  // The stretches between replacements that move right go first, from the
  // last one back, then those that move left, from the first on; neither
  // overwrites bytes still to be moved. The replacements come last. `by`
  // is what the replacements before a stretch add.
  auto move = [&](int64_t from, int64_t to, int64_t by, bool right) {
    if (to <= from || by == 0 || (by > 0) != right) return;
    memmove(text_start + from + by, text_start + from, to - from);
    memmove(style_start + from + by, style_start + from, to - from);
  };
  // (Without a replacement that grows, nothing moves right; without one
  // that shrinks, nothing moves left.)
  Cursor c = r.last();
  int64_t by = total;
  move(c->end, len, by, true);
  for (; r.any_grows(); c.prev()) {
    by -= c->growth();
    move(c->start - c->gap, c->start, by, true);
    if (c.first()) break;
  }
  by = 0;
  for (c = r.begin(); r.any_shrinks() && !c.at_end(); c.next()) {
    move(c->start - c->gap, c->start, by, false);
    by += c->growth();
  }
  if (r.any_shrinks()) move(c->start, len, by, false);
  by = 0;
  for (c = r.begin(); !c.at_end(); c.next()) {
    int64_t at = c->start + by;
    memcpy(text_start + at, repl + c->at, c->len);
    if (repl_styles) memcpy(style_start + at, repl_styles + c->at, c->len);
    else memset(style_start + at, 0, c->len);
    by += c->growth();
  }
  text_end = text_start + len + total;
  style_end = style_start + len + total;
  *text_end = '\n';
  *style_end = 0;
  note_shrink();
  if (twin) {
    twin->text_end = text_end;
    twin->style_end = style_end;
  }
}

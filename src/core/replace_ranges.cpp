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

// One replacement as the text sees it after the earlier ones. (Each value
// stays within a text's bounds; a replace-all keeps millions of them. The
// newlines of a match and of its replacement are counted again where
// needed, which costs no more than reading the bytes.)
struct Step {
  int32_t shift_before;    // bytes the earlier replacements added (or took away)
  int32_t lines_before;    // newlines they added (or took away)
};

using Replacement = KovBuffer::Replacement;

int64_t match_lines(const Replacement& x, const unsigned char* text) {
  return count_newlines(text + x.start, text + x.end);
}

int64_t new_lines(const Replacement& x, const unsigned char* repl) {
  return count_newlines(repl + x.at, repl + x.at + x.len);
}

// Where a position of the old text ends up, by the rules of insertion and
// deletion. A mark inside or at either end of a replaced range goes past
// its replacement (and on past the next, when that one starts there); a
// twin pane's point inside one stays at its start.
class PositionMap {
 public:
  PositionMap(const std::vector<Replacement>& r, const std::vector<Step>& s, const unsigned char* text,
              const unsigned char* repl)
      : r_(r), s_(s), text_(text), repl_(repl) {}

  int64_t mark(int64_t x) const {
    size_t i = first_ending_at_or_after(x);
    if (i == r_.size()) return x + shift_after_all();
    if (x < r_[i].start) return x + s_[i].shift_before;
    while (i + 1 < r_.size() && r_[i + 1].start == r_[i].end) i++;
    return r_[i].end + shift_after(i);
  }
  int64_t twin_point(int64_t x) const {
    size_t i = first_ending_at_or_after(x);
    if (i == r_.size()) return x + shift_after_all();
    return std::min<int64_t>(x, r_[i].start) + s_[i].shift_before;
  }
  // Newlines added before a position that moves as a twin pane's point.
  int64_t lines_added_before(int64_t x) const {
    size_t i = first_ending_at_or_after(x);
    if (i == r_.size()) return lines_after(r_.size() - 1);
    if (x <= r_[i].start) return s_[i].lines_before;
    return s_[i].lines_before - count_newlines(text_ + r_[i].start, text_ + x);
  }
  int64_t shift_after(size_t i) const {
    return s_[i].shift_before + r_[i].len - (r_[i].end - r_[i].start);
  }
  int64_t lines_after(size_t i) const {
    return s_[i].lines_before + new_lines(r_[i], repl_) - match_lines(r_[i], text_);
  }
  int64_t shift_after_all() const { return shift_after(r_.size() - 1); }

 private:
  size_t first_ending_at_or_after(int64_t x) const {
    auto it = std::lower_bound(r_.begin(), r_.end(), x,
                               [](const Replacement& a, int64_t v) { return a.end < v; });
    return it - r_.begin();
  }
  const std::vector<Replacement>& r_;
  const std::vector<Step>& s_;
  const unsigned char* text_;
  const unsigned char* repl_;
};

}  // namespace

bool KovBuffer::replace_ranges(const std::vector<Replacement>& given, const std::string& given_pool,
                               int64_t final_point) {
  if (given.empty()) return true;
  const int64_t len = length();
  // Ranges out of order or past either end of the text would move bytes
  // outside it: such a call is a fault of its caller, and nothing is done.
  for (size_t i = 0; i < given.size(); i++) {
    const Replacement& x = given[i];
    bool inside = x.start >= (i > 0 ? given[i - 1].end : 0) && x.end >= x.start && x.end <= len && x.len >= 0 &&
                  x.at >= 0 && x.at + x.len <= static_cast<int64_t>(given_pool.size());
    assert(inside);
    if (!inside) return false;
  }
  std::vector<Replacement> r = given;
  std::string pool = given_pool;
  if (utf8_charset && !monoline && !replaying) final_point += keep_replacements_apart(r, pool);
  const unsigned char* repl = reinterpret_cast<const unsigned char*>(pool.data());
  std::vector<Step> steps(r.size());
  int64_t shift = 0, lines_delta = 0;
  int edits = 0;
  for (size_t i = 0; i < r.size(); i++) {
    const Replacement& x = r[i];
    Step& s = steps[i];
    // Past the bound the values are not kept: the text would be too
    // large, and nothing is replaced.
    s.shift_before = static_cast<int32_t>(shift);
    s.lines_before = static_cast<int32_t>(lines_delta);
    shift += x.len - (x.end - x.start);
    lines_delta += new_lines(x, repl) - match_lines(x, text_start);
    edits += (x.end > x.start) + (x.len > 0);
  }
  const int64_t new_len = len + shift;
  if (new_len > MAX_TEXT_BYTES) {
    message("Text too large: an editor text stays below 2 GiB");
    return false;
  }
  // Room first: short of memory, nothing is replaced and nothing logged.
  if (capacity - len <= shift && !grow_store((capacity + shift) * 6 / 5)) {
    message("Not enough memory: nothing replaced");
    return false;
  }
  const bool recording = !replaying && !undo_off;

  // The records, while the replaced bytes are still there. The current line
  // of each is the one the point would have had then.
  const unsigned char* line_at = point;
  int64_t line = cur_line;
  auto line_of_old = [&](int64_t off) {
    const unsigned char* p = text_start + off;
    if (p >= line_at) line += count_newlines(line_at, p);
    else line -= count_newlines(p, line_at);
    line_at = p;
    return line;
  };
  int64_t end_line = 0;  // current line after the last insertion
  if (recording) {
    UndoBatch b;
    undo_batch_begin(b);
    // Typed, each replacement is an undo group; in a replay that undoes,
    // each is a step its undo keys stop at, as at the groups of other keys.
    int step_record = no_cmd_records ? replay_step_record() : -1;
    for (size_t i = 0; i < r.size(); i++) {
      // Asked to end (a signal): the text is not touched yet, and stays
      // as the command found it.
      if (i % 4096 == 4095 && stop_now()) {
        undo_batch_abandon(b);
        message("Interrupted: nothing replaced");
        return false;
      }
      const Replacement& x = r[i];
      const Step& s = steps[i];
      int64_t at = x.start + s.shift_before;
      // Mostly one compact record; its parts as records of their own when
      // a match is too long for it.
      if (step_record < 0 &&
          undo_batch_replace(b, static_cast<int>(at), text_start + x.start, static_cast<int>(x.end - x.start),
                             style_start + x.start, repl + x.at, x.len, !no_cmd_records))
        continue;
      int64_t start_line = line_of_old(x.start) + s.lines_before;
      int opens = !no_cmd_records ? UNDO_COMMAND : step_record;
      if (opens >= 0)
        undo_batch_add(b, opens, static_cast<int>(x.end + s.shift_before), nullptr, 0, nullptr,
                       static_cast<int>(start_line + match_lines(x, text_start)));
      if (step_record == UNDO_COMMAND) replay_group_at = b.at;
      if (step_record >= 0) step_record = UNDO_STEP;
      if (x.end > x.start)
        undo_batch_add(b, UNDO_DELETE, static_cast<int>(at), text_start + x.start,
                       static_cast<int>(x.end - x.start), style_start + x.start, static_cast<int>(start_line));
      if (x.len > 0)
        undo_batch_add(b, UNDO_INSERT, static_cast<int>(at), repl + x.at, x.len, nullptr,
                       static_cast<int>(start_line + new_lines(x, repl)));
    }
    undo_batch_end(b);
  }
  end_line = line_of_old(r.back().start) + steps.back().lines_before + new_lines(r.back(), repl);

  // Where the marks, the twin pane and the pending colouring go.
  PositionMap map(r, steps, text_start, repl);
  int64_t marks[10], twin_marks[10], twin_at = 0, twin_lines = 0, twin_top_lines = 0;
  for (int i = 0; i < 10; i++) marks[i] = mark[i] ? map.mark(mark[i] - text_start) : -1;
  int64_t pending[2] = {-1, -1};
  KovBuffer* views[2] = {this, twin};
  for (int v = 0; v < 2; v++)
    if (views[v] && views[v]->colour_pending_from >= 0)
      pending[v] = map.twin_point(std::min(views[v]->colour_pending_from, len));
  if (twin) {
    for (int i = 0; i < 10; i++) twin_marks[i] = twin->mark[i] ? map.mark(twin->mark[i] - text_start) : -1;
    int64_t tp = twin->point - text_start;
    twin_at = map.twin_point(tp);
    twin_lines = map.lines_added_before(tp);
    if (twin->visible_lines > 0) {
      // A view below the replacements keeps showing the same text.
      make_lines(false);
      int t = std::max(0, std::min(twin->top_line, line_count - 1));
      twin_top_lines = map.lines_added_before(lines[t] - text_start);
    }
  }

  rewrite_ranges(r, repl, nullptr);
  // Measurements along lines hold up to the first replacement: past it, as
  // if the rest had been deleted and written anew.
  note_change(r[0].start, -(len - r[0].start));
  note_change(r[0].start, new_len - r[0].start);

  for (int i = 0; i < 10; i++)
    if (marks[i] >= 0) mark[i] = text_start + marks[i];
  int64_t last_end = r.back().start + steps.back().shift_before + r.back().len;
  final_point = std::max<int64_t>(0, std::min(final_point, new_len));
  point = text_start + final_point;
  style_point = style_start + final_point;
  if (final_point >= last_end) cur_line = static_cast<int>(end_line + count_newlines(text_start + last_end, point));
  else cur_line = static_cast<int>(end_line - count_newlines(point, text_start + last_end));
  sel_start = sel_end = nullptr;
  goal_reset = 1;
  if (twin) {
    twin->point = text_start + twin_at;
    twin->style_point = style_start + twin_at;
    twin->cur_line += static_cast<int>(twin_lines);
    for (int i = 0; i < 10; i++)
      if (twin_marks[i] >= 0) twin->mark[i] = text_start + twin_marks[i];
    twin->text_moved_by_twin();
    twin->goal_reset = 1;
  }
  for (int v = 0; v < 2; v++)
    if (views[v] && pending[v] >= 0) views[v]->colour_pending_from = pending[v];
  index_dirty();
  edit_count += edits;
  if (recording && edits > 0) modify_buffer(true);
  if (edits > 0) recolour(true);
  if (twin && twin->visible_lines > 0) {
    twin->top_line = std::max<int64_t>(0, twin->top_line + twin_top_lines);
    twin->redraw_view();
  }
  // Latin-1 letters that the replacements brought next to codes they would
  // join (src/core/letters_apart.cpp), from the last replacement back: a
  // fix moves only the bytes after it, but a letter before a replacement
  // that became two bytes moves the ends of earlier ones lying past it.
  // Fixes are rare; each moves the text after it once.
  if (letters_held_ > 0) {
    letters_changed(r[0].start, len - r[0].start, new_len - r[0].start);
  } else if (utf8_charset && !monoline && !replaying) {
    std::vector<int64_t> widened;  // letters made two bytes
    for (size_t i = r.size(); i-- > 0;) {
      int64_t from = r[i].start + steps[i].shift_before, to = from + r[i].len;
      for (int64_t w : widened) {
        to += w < to;
        from += w < from;
      }
      int64_t q = keep_letters_apart(from, to);
      if (q < 0) continue;
      for (int64_t& w : widened) w += w > q;
      widened.push_back(q);
    }
  }
  return true;
}

void KovBuffer::rewrite_ranges(const std::vector<Replacement>& r, const unsigned char* repl,
                               const unsigned char* repl_styles) {
  if (r.empty()) return;
  const int64_t len = length();
  // How far the bytes after replacement k - 1 move, for each k in turn: a
  // running sum each way, not a table as long as the replacements.
  auto growth = [&](size_t i) { return int64_t(r[i].len) - (int64_t(r[i].end) - r[i].start); };
  int64_t total = 0;
  for (size_t i = 0; i < r.size(); i++) total += growth(i);
  note_shrink();
  // The stretches between replacements that move right go first, from the
  // last one back, then those that move left, from the first on; neither
  // overwrites bytes still to be moved. The replacements come last.
  auto move = [&](size_t k, int64_t by, bool right) {
    int64_t from = k == 0 ? 0 : r[k - 1].end;
    int64_t to = k == r.size() ? len : r[k].start;
    if (to <= from || by == 0 || (by > 0) != right) return;
    memmove(text_start + from + by, text_start + from, to - from);
    memmove(style_start + from + by, style_start + from, to - from);
  };
  int64_t by = total;
  for (size_t k = r.size() + 1; k-- > 1;) {
    move(k, by, true);
    by -= growth(k - 1);
  }
  by = 0;
  for (size_t k = 1; k <= r.size(); k++) {
    by += growth(k - 1);
    move(k, by, false);
  }
  by = 0;
  for (size_t i = 0; i < r.size(); i++) {
    int64_t at = r[i].start + by;
    memcpy(text_start + at, repl + r[i].at, r[i].len);
    if (repl_styles) memcpy(style_start + at, repl_styles + r[i].at, r[i].len);
    else memset(style_start + at, 0, r[i].len);
    by += growth(i);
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

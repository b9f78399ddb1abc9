// Pixel columns along long lines. Measuring a place far into a line of
// megabytes from the line's start would cost a walk over all of it at every
// key; instead, a walk leaves a mark (offset and running width) every
// COLUMN_MARK_SPACING bytes and later walks start from the nearest one.
//
// Edits keep the marks: those before an edit hold as they are; those after
// it move by the bytes inserted or removed and are marked stale, their
// widths brought in step when next needed. A width after an edit differs
// from the old one by a constant shift until the first tab, which lands on
// a stop and leaves a shift of whole tab stops; so only the stretch that
// holds the edit, and at most one further stretch holding a tab, is walked
// again. A mode whose styles use fonts of different widths changes widths
// by colouring alone: the colouriser reports what it restyled, and the
// marks there are measured again as after an edit.
#include <algorithm>
#include <FL/Fl.H>

#include <cmath>
#include <cstring>

#include "core/column_index.h"
#include "core/kov_widget.h"
#include "modes/kov_mode.h"

namespace {

constexpr int LINES_KEPT = 4;

struct LineMarks {
  int64_t start = -1;        // text offset of the line's first byte; -1: unused
  uint64_t looks = 0;        // fonts and tab stops the widths were measured with
  bool uniform = true;       // every style measures with the same font
  uint64_t used = 0;         // for reuse of the least recently used entry
  size_t first_stale = 0;    // marks before this index are exact
  double shift = 0;          // new minus old width at the last mark settled
  bool idle = false;         // marks are being laid in idle time
  std::vector<ColumnMark> marks;

  void reset() {
    start = -1;
    idle = false;
    marks.clear();
    first_stale = 0;
  }
};

// What the widths of a view depend on besides the bytes and style bytes.
uint64_t looks_of(const KovWidget* w, bool& uniform) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](int64_t v) { h = (h ^ static_cast<uint64_t>(v)) * 1099511628211ull; };
  int first = w->styles[0].font;
  uniform = true;
  // Without colouring, the style bytes after an edit stay as they were.
  bool colours = w->mode && w->mode->has_attributes;
  for (int i = 0; i < 32; i++) {
    int s = w->styles[i].font;
    if (s < 0 || s >= FONT_SLOTS) s = 0;
    mix(s);
    if (w->font_id[s] != w->font_id[first] || w->font_delta[s] != w->font_delta[first] ||
        (s == SYMBOL_SLOT) != (first == SYMBOL_SLOT))
      uniform = !colours;
  }
  for (int i = 0; i < FONT_SLOTS; i++) {
    mix(w->font_id[i]);
    mix(w->font_delta[i]);
  }
  mix(w->font_size);
  mix(w->tab_px);
  mix(w->tab_equiv);
  mix(w->code_display);
  mix(w->monoline);
  mix(KovWidget::default_font_size);
  mix(standard_measurer());
  return h;
}

}  // namespace

struct KovWidget::ColumnIndex {
  LineMarks lines[LINES_KEPT];
  uint64_t clock = 0;
  int64_t length = -1;   // the text's length as the edits reported it
};

void free_column_index(KovWidget::ColumnIndex* index) { delete index; }

static bool multiple_of(double s, int tab_px) {
  return tab_px > 0 && s == std::floor(s) && std::fmod(s, tab_px) == 0;
}

// Brings marks[first_stale .. i] in step; false when the line ends before
// mark i (an edit cut it), the marks from there being dropped.
static bool settle(KovWidget* w, LineMarks& e, unsigned char* line, size_t i) {
  double& shift = e.shift;
  for (size_t j = e.first_stale; j <= i && j < e.marks.size(); j++) {
    ColumnMark& m = e.marks[j];
    int64_t prev_rel = j ? e.marks[j - 1].rel : 0;
    double prev_x = j ? e.marks[j - 1].x : 0;
    if (m.dirty || (m.tab && !multiple_of(shift, w->tab_px))) {
      double x = prev_x;
      bool tab = false;
      unsigned char* target = line + m.rel;
      unsigned char* p = measure_walk(w, line + prev_rel, target, 1e300, x, &tab);
      if (p < target || p > w->text_end || m.rel <= prev_rel) {
        e.marks.resize(j);
        e.first_stale = j;
        return false;
      }
      // An edit may have moved where a character starts: the mark moves to
      // the next one.
      shift = x - m.x;
      m = {p - line, x, tab, false, false};
    } else {
      m.x += shift;
      m.stale = false;
    }
    e.first_stale = j + 1;
  }
  return i < e.marks.size();
}

static LineMarks& entry_for(KovWidget* w, unsigned char* line) {
  if (!w->column_index) w->column_index = new KovWidget::ColumnIndex;
  KovWidget::ColumnIndex& ci = *w->column_index;
  if (ci.length != w->length()) {
    // A change that no edit reported: nothing remembered can be trusted.
    for (LineMarks& e : ci.lines) e.reset();
    ci.length = w->length();
  }
  bool uniform;
  uint64_t looks = looks_of(w, uniform);
  int64_t start = line - w->text_start;
  LineMarks* found = nullptr;
  for (LineMarks& e : ci.lines)
    if (e.start == start) found = &e;
  if (!found) {
    found = &ci.lines[0];
    for (LineMarks& e : ci.lines)
      if (e.start < 0 || e.used < found->used) found = &e;
    found->reset();
    found->start = start;
    found->looks = looks;
    found->uniform = uniform;
  }
  LineMarks& e = *found;
  if (e.looks != looks || e.uniform != uniform) {
    e.reset();
    e.start = start;
    e.looks = looks;
    e.uniform = uniform;
  }
  e.used = ++ci.clock;
  return e;
}

unsigned char* column_walk(KovWidget* w, unsigned char* line, unsigned char* to, double px, double& x) {
  LineMarks& e = entry_for(w, line);
  int64_t limit = to - line;
  // The last exact mark at or before both targets, settling stale ones only
  // as far as the targets reach.
  size_t n = 0;  // marks usable: [0, n)
  for (;;) {
    auto past = std::upper_bound(e.marks.begin(), e.marks.begin() + e.first_stale, limit,
                                 [](int64_t v, const ColumnMark& m) { return v < m.rel; });
    n = past - e.marks.begin();
    auto by_x = std::upper_bound(e.marks.begin(), e.marks.begin() + n, px,
                                 [](double v, const ColumnMark& m) { return v < m.x; });
    n = by_x - e.marks.begin();
    if (n < e.first_stale || e.first_stale >= e.marks.size() || e.marks[e.first_stale].rel > limit) break;
    size_t before = e.first_stale;
    // Stale marks up to the target settle in runs: after a change near the
    // line's start, thousands of them only take the shift.
    size_t upto = std::upper_bound(e.marks.begin() + e.first_stale, e.marks.end(), limit,
                                   [](int64_t v, const ColumnMark& m) { return v < m.rel; }) -
                  e.marks.begin();
    settle(w, e, line, std::min(upto - 1, e.first_stale + 255));
    if (e.first_stale == before) break;
  }
  unsigned char* from = line;
  x = 0;
  if (n > 0) {
    from = line + e.marks[n - 1].rel;
    x = e.marks[n - 1].x;
  }
  // Walking on from the last mark, the walk leaves the next ones. Where
  // colouring is still to come, its restyling will mark them dirty.
  if (n == e.marks.size() && e.first_stale == n) {
    unsigned char* p = measure_walk(w, from, to, px, x, nullptr, &e.marks, line,
                                    (n ? e.marks[n - 1].rel : 0) + COLUMN_MARK_SPACING);
    e.first_stale = e.marks.size();
    return p;
  }
  return measure_walk(w, from, to, px, x);
}

void KovWidget::text_changed(int64_t offset, int64_t delta) {
  if (!column_index) return;
  ColumnIndex& ci = *column_index;
  if (delta && ci.length >= 0) ci.length += delta;
  for (LineMarks& e : ci.lines) {
    if (e.start < 0) continue;
    int64_t k = delta < 0 ? -delta : 0;
    if (offset < e.start) {
      // Before the line: it moves, unless its start (or the newline before
      // it) changed.
      if (delta == 0 || (delta < 0 && offset + k >= e.start)) e.reset();
      else e.start += delta;
      continue;
    }
    int64_t r = offset - e.start;
    auto first_after = std::upper_bound(e.marks.begin(), e.marks.end(), r,
                                        [](int64_t v, const ColumnMark& m) { return v < m.rel; });
    size_t j = first_after - e.marks.begin();
    if (delta == 0) {
      e.marks.resize(j);
      e.first_stale = std::min(e.first_stale, j);
      continue;
    }
    if (delta < 0) {
      auto gone = std::upper_bound(first_after, e.marks.end(), r + k,
                                   [](int64_t v, const ColumnMark& m) { return v < m.rel; });
      e.marks.erase(first_after, gone);
    }
    for (size_t i = j; i < e.marks.size(); i++) {
      e.marks[i].rel += delta;
      e.marks[i].stale = true;
    }
    if (j < e.marks.size()) e.marks[j].dirty = true;
    e.first_stale = std::min(e.first_stale, j);
  }
}

// With fonts of different widths, colouring changes widths as an edit
// does, without moving bytes: the marks in what was restyled are measured
// again, and those after it take the shift.
void KovWidget::restyled(int64_t from, int64_t to) {
  if (!column_index) return;
  for (LineMarks& e : column_index->lines) {
    if (e.start < 0 || e.uniform || e.marks.empty()) continue;
    int64_t a = from - e.start, b = to - e.start;
    if (b < 0) continue;
    auto first_after = std::upper_bound(e.marks.begin(), e.marks.end(), a,
                                        [](int64_t v, const ColumnMark& m) { return v < m.rel; });
    size_t j = first_after - e.marks.begin();
    for (size_t i = j; i < e.marks.size(); i++) {
      ColumnMark& m = e.marks[i];
      m.stale = true;
      int64_t prev = i ? e.marks[i - 1].rel : 0;
      if (prev < b) m.dirty = true;  // the stretch before it was restyled
    }
    e.first_stale = std::min(e.first_stale, j);
  }
}

// Lines long enough that the first key reaching far into them would walk
// for a noticeable time get their marks in idle time, in slices.
static constexpr int64_t IDLE_SLICE_BYTES = 2 << 20;

void KovWidget::column_idle(void* data) {
  KovWidget* w = static_cast<KovWidget*>(data);
  ColumnIndex* ci = w->column_index;
  bool more = false;
  if (ci && ci->length == w->length()) {
    uint64_t start = current_time();
    for (LineMarks& e : ci->lines) {
      if (e.start < 0 || !e.idle || e.start > w->length()) continue;
      unsigned char* line = w->text_start + e.start;
      while (current_time() - start < 8000) {
        if (e.first_stale < e.marks.size()) {
          settle(w, e, line, std::min(e.marks.size() - 1, e.first_stale + 64));
          continue;
        }
        int64_t from = e.marks.empty() ? 0 : e.marks.back().rel;
        unsigned char* to = line + std::min<int64_t>(from + IDLE_SLICE_BYTES, w->length() - e.start);
        double x;
        size_t had = e.marks.size();
        unsigned char* p = column_walk(w, line, to, 1e300, x);
        // The line's end, or widths still waiting for colouring: done.
        if (p < to || p >= w->text_end || (e.marks.size() == had && to - line >= from + COLUMN_MARK_SPACING)) {
          e.idle = false;   // the line's end: all of it is marked
          break;
        }
      }
      more |= e.idle;
    }
  }
  if (!more) Fl::remove_idle(column_idle, w);
}

void KovWidget::mark_long_line(unsigned char* line) {
  if (line != text_start && (line <= text_start || line[-1] != '\n')) return;
  int64_t look = std::min<int64_t>(text_end - line, 4 * COLUMN_MARK_SPACING);
  if (look < 4 * COLUMN_MARK_SPACING || memchr(line, '\n', look)) return;
  LineMarks& e = entry_for(this, line);
  if (e.idle) return;
  e.idle = true;
  if (!Fl::has_idle(column_idle, this)) Fl::add_idle(column_idle, this);
}

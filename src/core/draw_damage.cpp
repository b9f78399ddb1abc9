// Repainting only what a command changed. The last draw leaves a signature
// of every visible row (its bytes and style bytes) and of the looks (fonts,
// colours, geometry, scroll); after a command, the rows whose signature
// changed and the old and new cursor rows are damaged with FLTK's
// damage(mask, x, y, w, h), so the window repaints and copies those rows
// only. Anything that moves the rows or changes how all of them look
// (scrolling, resizing, a mode or font change, a selection, the overview)
// repaints the whole widget.
#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/draw_util.h"
#include "core/kov_widget.h"
#include "modes/kov_mode.h"

namespace {

constexpr int64_t MAX_SIGNED_LINE = 16384;  // longer lines are repainted whenever anything changes
constexpr uchar PARTIAL = FL_DAMAGE_USER1;

// Eight bytes a step: each step is one-to-one in the state and in the
// bytes taken, so two rows of one length that differ in only one place
// never sign alike.
struct Hasher {
  uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      memcpy(&w, b + i, 8);
      h = (h ^ w) * 1099511628211ull;
    }
    for (; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
  }
  template <typename T>
  void value(const T& v) {
    bytes(&v, sizeof v);
  }
};

}  // namespace

struct KovWidget::DrawnState {
  bool valid = false;
  int x = 0, y = 0, w = 0, h = 0;
  int top_line = 0, hscroll = 0, rows = 0;
  uint64_t looks = 0;
  int point_row = -1;                // the cursor's row, -1 when not drawn
  unsigned char* point = nullptr;
  std::vector<uint64_t> rows_sig;    // per visible row
  int scroll_rows = 0;               // a move of the rows that the next draw makes
  std::vector<char> scroll_dirty;    // then, the rows it paints
  Region restore_clip = nullptr;     // the clip that the move replaced, during that draw
};

void KovWidget::forget_drawn() {
  delete drawn;
  drawn = nullptr;
}

// What every row depends on besides its own bytes.
static uint64_t looks_of(const KovWidget* w) {
  Hasher k;
  k.value(w->mode);
  k.value(w->line_numbers);
  k.value(w->code_display);
  k.value(w->password);
  k.value(w->background);
  k.bytes(w->colours, sizeof w->colours);
  k.bytes(w->styles, sizeof w->styles);
  k.bytes(w->font_id, sizeof w->font_id);
  k.bytes(w->font_delta, sizeof w->font_delta);
  k.bytes(w->font_attr, sizeof w->font_attr);
  k.bytes(w->underline_look, sizeof w->underline_look);
  k.value(w->font_size);
  k.value(w->line_height);
  k.value(w->ascent);
  k.value(w->tab_px);
  k.value(w->tab_equiv);
  k.value(w->has_focus);
  k.value(w->follow_point);
  k.value(w->vshift);
  k.value(KovWidget::lift_always_visible);
  return k.h;
}

static uint64_t row_signature(const KovWidget* w, int l, int number) {
  const unsigned char* a = w->lines[l];
  const unsigned char* b = w->lines[l + 1];
  if (b > w->text_end) b = w->text_end + 1;
  static uint64_t unique = 0;
  if (b - a > MAX_SIGNED_LINE) return ++unique;
  Hasher k;
  k.bytes(a, b - a);
  k.bytes(w->style_start + (a - w->text_start), b - a);
  // A soft break before the row changes how its number is shown.
  if (l > 0) k.value(w->style_start[a - 1 - w->text_start]);
  k.value(number);
  return k.h;
}

// The signatures of the rows from top_line on; with folding and line
// numbers a row's number counts logical lines, so it is part of the row.
static void row_signatures(KovWidget* w, int count, std::vector<uint64_t>& out) {
  out.clear();
  int last = std::min(w->line_count, w->top_line + count);
  bool logical = w->folded && w->line_numbers;
  int number = logical && w->top_line < last ? w->num_line(w->lines[w->top_line]) : 0;
  for (int l = w->top_line; l < last; l++) {
    if (logical && l > w->top_line && w->style_start[w->lines[l] - 1 - w->text_start] != SOFT_BREAK) number++;
    out.push_back(row_signature(w, l, number));
  }
}

// Anything shown over the rows that a partial draw would leave stale.
static bool overlays_shown(const KovWidget* w) {
  return w->menu || w->awaiting_key || w->show_overview ||
         (w->sel_active && w->sel_start && w->sel_end && w->sel_start != w->sel_end) ||
         (w->highlight_start && w->highlight_end && w->highlight_start != w->highlight_end) ||
         ((KovWidget::lift_always_visible || w->lift_fade > 0) && !KovWidget::lift_background);
}

void KovWidget::remember_drawn(int point_row) {
  if (!drawn) drawn = new DrawnState;
  DrawnState& d = *drawn;
  d.valid = !overlays_shown(this);
  d.x = x();
  d.y = y();
  d.w = w();
  d.h = h();
  d.top_line = top_line;
  d.hscroll = hscroll;
  d.rows = visible_lines;
  d.looks = looks_of(this);
  d.point_row = point_row;
  d.point = point;
  d.scroll_rows = 0;
  row_signatures(this, visible_lines + 1, d.rows_sig);
}

bool KovWidget::row_in_clip(int ry) const { return fl_not_clipped(x(), ry, w(), line_height) != 0; }

// The draw paints into a back buffer whose pixels stay from one draw to the
// next, so that rows can be moved there instead of painted again.
static bool draws_into_back_buffer(KovWidget* w) {
  Fl_Window* win = w->window();
  return win && win->type() == FL_DOUBLE_WINDOW && win->shown();
}

// A row at index i that shows what row i + k showed: both places lie whole
// inside the text area.
static bool row_movable(const KovWidget* w, int i, int k) {
  int top = w->y() + 2, bottom = w->y() + w->h() - 2;
  int now = w->rows_y + i * w->line_height, was = w->rows_y + (i + k) * w->line_height;
  return now >= top && now + w->line_height <= bottom && was >= top && was + w->line_height <= bottom;
}

void KovWidget::refresh() {
  if (monoline || !drawn || !drawn->valid || (damage() & FL_DAMAGE_ALL) || !visible_r() || overlays_shown(this)) {
    redraw();
    return;
  }
  DrawnState& d = *drawn;
  int rows = line_height > 0 ? std::max(0, (h() - 4) / line_height) : 0;
  // A move of the rows not yet drawn: one whole repaint does both.
  if (d.scroll_rows || d.x != x() || d.y != y() || d.w != w() || d.h != h() || rows != d.rows ||
      d.hscroll != hscroll || d.looks != looks_of(this)) {
    redraw();
    return;
  }
  // Folding first, as the draw would: a refolded paragraph shows as
  // changed rows.
  if (folded) {
    fold_page();
    fold_handoff = fold_stamp();
  }
  make_lines(false);
  if (top_line > line_count - 1 || top_line < 0 || d.hscroll != hscroll) {
    redraw();
    return;
  }
  int pl = point_line();
  // The top line the draw will choose, as it chooses it.
  int top = follow_point ? followed_top(top_line, pl, rows, scroll_full_screen) : top_line;
  const int k = top - d.top_line;
  // Folding a page at another top line may move its rows: that is drawn whole.
  if (k != 0 && (std::abs(k) >= rows - 1 || folded || !draws_into_back_buffer(this))) {
    redraw();
    return;
  }
  const int was_top = top_line;
  top_line = top;
  colour_view();
  if (follow_point) {
    // The draw would scroll horizontally to keep the point's column inside
    // the text area.
    int col = get_column(lines[pl], point);
    if (hscroll_for(col, hscroll, tab_px, text_width) != hscroll) {
      top_line = was_top;
      redraw();
      return;
    }
  }
  std::vector<uint64_t> now;
  row_signatures(this, rows + 1, now);
  int n = static_cast<int>(now.size());
  int old_n = static_cast<int>(d.rows_sig.size());
  // Every place that showed a row or shows one now, and the next.
  int size = std::max(n, old_n) + 1;
  std::vector<char> dirty(std::max(size, 1), 0);
  bool any = k != 0;
  for (int i = 0; i < static_cast<int>(dirty.size()); i++) {
    int j = i + k;  // the row that showed this one's place before
    // The last place shows no row and showed none; a move may still copy
    // a row into it (the top line's number fell by the lines killed above
    // it while the text ends in view), and what it copies must not stay.
    if (i == static_cast<int>(dirty.size()) - 1) dirty[i] = k && j >= 0 && j < old_n;
    else dirty[i] = i >= n || j < 0 || j >= old_n || d.rows_sig[j] != now[i] || (k && !row_movable(this, i, k));
    any |= dirty[i] != 0;
  }
  int new_row = follow_point ? pl - top_line : -1;
  int old_row = d.point_row >= 0 ? d.point_row - k : -1;
  if (any || point != d.point || new_row != old_row) {
    if (old_row >= 0 && old_row < static_cast<int>(dirty.size())) dirty[old_row] = 1;
    if (new_row >= 0 && new_row < static_cast<int>(dirty.size())) dirty[new_row] = 1;
  }
  int count = 0;
  for (char c : dirty) count += c;
  if (count == 0 && k == 0) return;
  if (count >= rows) {
    redraw();
    return;
  }
  if (k) {
    // Every row's pixels move: the text area goes to the screen whole, but
    // only the rows that did not show before are painted.
    d.scroll_rows = k;
    d.scroll_dirty = dirty;
    damage(PARTIAL, x(), y(), w(), h());
    return;
  }
  for (int i = 0; i < static_cast<int>(dirty.size());) {
    if (!dirty[i]) {
      i++;
      continue;
    }
    int j = i;
    while (j < static_cast<int>(dirty.size()) && dirty[j]) j++;
    int top = rows_y + i * line_height, bottom = rows_y + j * line_height;
    top = std::max(top, y());
    bottom = std::min(bottom, y() + h());
    if (bottom > top) damage(PARTIAL, x(), top, w(), bottom - top);
    i = j;
  }
}

// The pending move of the rows (refresh found that the rows scrolled by
// some rows): the rows that show again are copied to their new place in the
// back buffer, and the clip becomes the rows still to paint (and the lift,
// which moves); the clip it replaces is kept for end_move_rows.
bool KovWidget::move_rows() {
  if (!drawn || !drawn->scroll_rows) return false;
  DrawnState& d = *drawn;
  const int k = d.scroll_rows;
  d.scroll_rows = 0;
  if (!draws_into_back_buffer(this) || fl_window == fl_xid(window())) return false;
  const int lh = line_height;
  const int n = static_cast<int>(d.scroll_dirty.size());
  int first = -1, last = -1;
  for (int i = 0; i < n; i++)
    if (i + k >= 0 && i + k < static_cast<int>(d.rows_sig.size()) && row_movable(this, i, k)) {
      if (first < 0) first = i;
      last = i;
    }
  if (first >= 0) {
    XSetGraphicsExposures(fl_display, fl_gc, False);
    XCopyArea(fl_display, fl_window, fl_window, fl_gc, x(), rows_y + (first + k) * lh, w(),
              (last - first + 1) * lh, x(), rows_y + first * lh);
    XSetGraphicsExposures(fl_display, fl_gc, True);
  }
  Fl_Region now = fl_clip_region();
  d.restore_clip = nullptr;
  if (now) {
    d.restore_clip = XCreateRegion();
    XUnionRegion(now, d.restore_clip, d.restore_clip);
  }
  Fl_Region paint = XCreateRegion();
  auto add = [&](int rx, int ry, int rw, int rh) {
    if (rw <= 0 || rh <= 0) return;
    XRectangle r;
    r.x = static_cast<short>(rx);
    r.y = static_cast<short>(ry);
    r.width = static_cast<unsigned short>(rw);
    r.height = static_cast<unsigned short>(rh);
    XUnionRectWithRegion(&r, paint, paint);
  };
  for (int i = 0; i < n; i++)
    if (d.scroll_dirty[i]) add(x(), rows_y + i * lh, w(), lh);
  // Around the rows: the margins, unchanged, are never moved into.
  if (first < 0) add(x(), y(), w(), h());
  if (lift_always_visible || lift_fade > 0) add(x() + w() - lift_width - 5, y(), lift_width + 5, h());
  if (now) XIntersectRegion(paint, now, paint);
  fl_clip_region(paint);
  return true;
}

void KovWidget::end_move_rows() {
  if (!drawn) return;
  fl_clip_region(drawn->restore_clip);  // the clip stack owns it from now on
  drawn->restore_clip = nullptr;
}

// A draw that found it had to scroll while only some rows were to be
// repainted asks for a whole one at once.
void KovWidget::partial_fallback(void* data) { static_cast<KovWidget*>(data)->redraw(); }

// The ranges were drawn where the text was: they go, and what showed them
// repaints.
void KovWidget::text_moved_by_twin() {
  bool shown = (sel_active && sel_start && sel_end && sel_start != sel_end) ||
               (highlight_start && highlight_end && highlight_start != highlight_end);
  sel_start = sel_end = nullptr;
  highlight_start = highlight_end = nullptr;
  if (shown) redraw();
}

void KovWidget::rows_refolded_in_view() {
  if (!Fl::has_timeout(refresh_later, this)) Fl::add_timeout(0.0, refresh_later, this);
}

void KovWidget::refresh_later(void* data) {
  KovWidget* w = static_cast<KovWidget*>(data);
  if (w->visible_r()) w->refresh();
}

void KovWidget::colour_view() {
  if (colour_pending_from < 0 || monoline) return;
  colouring_pending();  // a view shown again goes on colouring in idle time
  make_lines(false);
  int last = std::min(line_count, std::max(0, top_line) + std::max(1, visible_lines) + 1);
  int64_t upto = lines[last] - text_start;
  // Of a long row only what reaches the right edge is shown; the rest of
  // it, and the rows below it, are coloured in idle time.
  for (int r = std::max(0, top_line); r < last; r++)
    if (lines[r + 1] - lines[r] > 4 * COLOUR_MARK_SPACING) {
      double x;
      unsigned char* shown = skip_to_px(this, lines[r], lines[r + 1] - 1, hscroll + std::max(text_width, w()) + 1.0, x);
      upto = std::min(upto, shown - text_start + COLOUR_MARK_MARGIN);
      break;
    }
  // The idle colouring goes a little ahead of what is shown, so that the
  // next pages show their colours at once; both panes want what either shows.
  int64_t wanted = std::max(colour_wanted_to, upto + COLOUR_AHEAD);
  if (twin) wanted = twin->colour_wanted_to = std::max(wanted, twin->colour_wanted_to);
  colour_wanted_to = wanted;
  // A long top row is shown from the horizontal scroll on.
  int top = std::max(0, std::min(top_line, line_count - 1));
  unsigned char* first = lines[top];
  if (lines[top + 1] - first > 4 * COLOUR_MARK_SPACING) {
    double x;
    first = skip_to_px(this, first, lines[top + 1] - 1, hscroll, x);
  }
  // Rows far below where the colouring has come (a jump) would wait for
  // all the text before them: a draw colours no such stretch.
  const bool far = first - text_start > colour_pending_from + COLOUR_AHEAD;
  if ((relearn_passes > 0 || far) && mode) {
    // While the whole text is coloured afresh for the words it teaches, or
    // before the colouring has come as far as the rows shown, the states at
    // line ends hold meanwhile: the rows shown colour now, and no further;
    // what follows them is coloured in its turn.
    // The same rows, text and learned words as at the last draw: coloured already.
    const int64_t now[5] = {edit_count, first - text_start, upto, KovMode::learned_words, relearn_passes};
    if (first - text_start < colour_pending_from) {
      colour_some(upto);
    } else if (!std::equal(now, now + 5, relearn_view_done)) {
      mode->continue_colouring(this, first, text_start + upto, false);
      std::copy(now, now + 5, relearn_view_done);
      if (relearn_passes == 0) {
        // Those rows' colours are not the old colouring: the idle one may
        // not stop on them as if it held again.
        colour_resync_from = std::max(colour_resync_from, upto);
        share_colouring();
      }
    }
    return;
  }
  while (colour_pending_from >= 0 && colour_pending_from < upto)
    if (!colour_some(upto)) break;
}

void KovWidget::colouring_pending() {
  if (!Fl::has_idle(colour_idle, this)) Fl::add_idle(colour_idle, this);
}

// Slices of at most about a frame's time, in steps of a fraction of a
// millisecond; a slice ends at the first step after which input (a key, a
// timer due) waits, so that keys and drawing go first. Each slice takes one
// step at least: a stream of events cannot hold the colouring back for ever.
void KovWidget::colour_idle(void* data) {
  KovWidget* w = static_cast<KovWidget*>(data);
  // A text no one sees (a tab behind another, a window not yet shown) is
  // coloured once it is shown, and a text shown only as far as it has been
  // seen (and a little ahead): until then its styles take no memory, and
  // thirty files opened at once cost little more than their text. What needs every colour
  // meanwhile (spelling, the diff, printing) colours the whole text itself.
  if (!w->visible_r() && !(w->twin && static_cast<KovWidget*>(w->twin)->visible_r())) {
    Fl::remove_idle(colour_idle, w);
    return;
  }
  // FLTK runs idle callbacks before it draws: what a key changed goes to
  // the screen before a slice delays it.
  if (Fl::damage()) Fl::flush();
  uint64_t start = current_time();
  const int64_t was = w->colour_pending_from;
  bool more;
  do more = w->colour_ahead(COLOUR_IDLE_STEP);
  while (more && current_time() - start < 8000 && !Fl::ready());
  if (!more) Fl::remove_idle(colour_idle, w);
  if (!more && w->colour_pending_from == was) return;  // all that is wanted was coloured already
  // What the slice coloured may be shown: the rows that changed repaint.
  if (w->visible_r()) w->refresh();
  if (w->twin && static_cast<KovWidget*>(w->twin)->visible_r()) static_cast<KovWidget*>(w->twin)->refresh();
}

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

#include <cstring>
#include <vector>

#include "core/draw_util.h"
#include "core/kov_widget.h"
#include "dialogs/menu_kov.h"
#include "modes/kov_mode.h"

namespace {

constexpr int64_t MAX_SIGNED_LINE = 16384;  // longer lines are repainted whenever anything changes
constexpr uchar PARTIAL = FL_DAMAGE_USER1;

struct Hasher {
  uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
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
  row_signatures(this, visible_lines + 1, d.rows_sig);
}

bool KovWidget::row_in_clip(int ry) const { return fl_not_clipped(x(), ry, w(), line_height) != 0; }

void KovWidget::refresh() {
  if (monoline || !drawn || !drawn->valid || (damage() & FL_DAMAGE_ALL) || !visible_r() || overlays_shown(this)) {
    redraw();
    return;
  }
  DrawnState& d = *drawn;
  int rows = line_height > 0 ? std::max(0, (h() - 4) / line_height) : 0;
  if (d.x != x() || d.y != y() || d.w != w() || d.h != h() || rows != d.rows || d.top_line != top_line ||
      d.hscroll != hscroll || d.looks != looks_of(this)) {
    redraw();
    return;
  }
  // Folding first, as the draw would: a refolded paragraph shows as
  // changed rows.
  if (folded) fold_page();
  make_lines(false);
  if (top_line > line_count - 1 || d.hscroll != hscroll) {
    redraw();
    return;
  }
  colour_view();
  int pl = point_line();
  if (follow_point) {
    // The draw would scroll: vertically to keep the point's row shown, or
    // horizontally to keep its column inside the text area.
    if (pl < top_line || pl >= top_line + rows) {
      redraw();
      return;
    }
    int col = get_column(lines[pl], point);
    if (hscroll_for(col, hscroll, tab_px, text_width) != hscroll) {
      redraw();
      return;
    }
  }
  std::vector<uint64_t> now;
  row_signatures(this, rows + 1, now);
  int n = static_cast<int>(now.size());
  int old_n = static_cast<int>(d.rows_sig.size());
  std::vector<char> dirty(std::max(n, old_n) + 1, 0);
  bool any = false;
  for (int i = 0; i < std::max(n, old_n); i++) {
    dirty[i] = i >= n || i >= old_n || d.rows_sig[i] != now[i];
    any |= dirty[i] != 0;
  }
  int new_row = follow_point ? pl - top_line : -1;
  if (any || point != d.point || new_row != d.point_row) {
    if (d.point_row >= 0 && d.point_row < static_cast<int>(dirty.size())) dirty[d.point_row] = 1;
    if (new_row >= 0 && new_row < static_cast<int>(dirty.size())) dirty[new_row] = 1;
  }
  int count = 0;
  for (char c : dirty) count += c;
  if (count == 0) return;
  if (count >= rows) {
    redraw();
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

// A draw that found it had to scroll while only some rows were to be
// repainted asks for a whole one at once.
void KovWidget::partial_fallback(void* data) { static_cast<KovWidget*>(data)->redraw(); }

void KovWidget::colour_view() {
  if (colour_pending_from < 0 || monoline) return;
  make_lines(false);
  int last = std::min(line_count, std::max(0, top_line) + std::max(1, visible_lines) + 1);
  int64_t upto = lines[last] - text_start;
  if (relearn_passes > 0 && mode) {
    // The whole text is to be coloured afresh for the words it teaches;
    // the states at line ends hold meanwhile, so the rows shown colour now,
    // and no further: what follows them is coloured afresh in its turn.
    int top = std::max(0, std::min(top_line, line_count - 1));
    if (lines[top] - text_start >= colour_pending_from)
      mode->continue_colouring(this, lines[top], text_start + upto, false, true);
    else
      colour_some(upto);
    return;
  }
  while (colour_pending_from >= 0 && colour_pending_from < upto)
    if (!colour_some(upto)) break;
}

void KovWidget::colouring_pending() {
  if (!Fl::has_idle(colour_idle, this)) Fl::add_idle(colour_idle, this);
}

// Slices of about a frame's time, so that keys and drawing go first.
void KovWidget::colour_idle(void* data) {
  KovWidget* w = static_cast<KovWidget*>(data);
  uint64_t start = current_time();
  bool more = true;
  while (more && current_time() - start < 8000) more = w->colour_some(w->colour_pending_from + (1 << 20));
  if (!more) Fl::remove_idle(colour_idle, w);
  // What the slice coloured may be shown: the rows that changed repaint.
  if (w->visible_r()) w->refresh();
  if (w->twin && static_cast<KovWidget*>(w->twin)->visible_r()) static_cast<KovWidget*>(w->twin)->refresh();
}

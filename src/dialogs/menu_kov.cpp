// The in-text pop-up menu.
#include "dialogs/menu_kov.h"

#include <FL/Enumerations.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/kov_widget.h"

// Only the first count slots hold allocations, each made with new[] by add, so only those are
// freed.
MenuKov::~MenuKov() {
  for (int i = 0; i < count; i++) delete[] entries[i];
}

void MenuKov::add(const char* text) {
  // Entries past the 128th and null texts are dropped silently. Texts are cut at 255 bytes so that
  // each length fits lengths' unsigned char; a 300-byte text keeps its first 255.
  if (count >= 128 || !text) return;
  size_t n = std::min<size_t>(strlen(text), 255);
  char* e = new char[n + 1];
  memcpy(e, text, n);
  e[n] = 0;
  entries[count] = e;
  lengths[count] = static_cast<unsigned char>(n);
  count++;
}

static int accented(const char* s) {
  int n = 0;
  for (; *s; s++) n += static_cast<unsigned char>(*s) > 191;
  return n;
}

// qsort passes pointers to the slots of entries, so each argument is read as a pointer to a char*
// first.
int mw_compare(const void* a, const void* b) {
  const char* x = *static_cast<char* const*>(a);
  const char* y = *static_cast<char* const*>(b);
  int d = accented(x) - accented(y);
  return d ? d : strcmp(x, y);
}

void MenuKov::sort() {
  qsort(entries, count, sizeof entries[0], mw_compare);
  // qsort moves only the pointers, so lengths, still in the old order, is measured again.
  for (int i = 0; i < count; i++) lengths[i] = static_cast<unsigned char>(strlen(entries[i]));
}

void MenuKov::setsize() {
  first = 0;
  // At least 1, so the division cannot be by zero.
  int lh = std::max(owner->line_height, 1);
  int lines = owner->h() / lh;
  // With lines = 10 (owner 200 high, line height 20), 5 entries all fit (visible 5, h 104), while
  // 12 entries show 8 at a time (h 164).
  visible = lines - 1 > count ? count : std::max(lines - 2, 1);
  h = visible * lh + 4;
  // A box with less than a line free below it, or starting within the top line, moves to just
  // above the owner's last line.
  if (owner->h() - (h + y) < lh || y < lh) y = owner->y() + owner->h() - h - 2 - lh;
  fl_font(KovWidget::mono_font, owner->font_size);
  int widest = 0;
  for (int i = 0; i < count; i++) widest = std::max(widest, static_cast<int>(fl_width(entries[i], lengths[i])));
  w = widest + 6;
}

void fill_triangle(int x, int y, int w, int h) { fl_polygon(x, y, x + w, y, x + w / 2, y - h); }

void MenuKov::draw() {
  fl_push_clip(x - 2, y - 7, w + 4, h + 14);
  fl_color(owner->background);
  fl_rectf(x, y, w, h);
  fl_color(owner->colours[0]);
  fl_line_style(FL_SOLID, 1);
  fl_rect(x, y, w - 2, h - 2);
  // Scrolls so the selection stays shown: with visible 8 and selected 10, first becomes 3.
  if (selected >= first + visible) first = selected - visible + 1;
  if (selected < first) first = selected;
  // The value 0xFFFFFFFF falls back to the owner's second colour.
  fl_color(KovWidget::long_line_colour == 0xFFFFFFFF ? owner->colours[1] : KovWidget::long_line_colour);
  if (first > 0) fill_triangle(x - 2, y, w + 3, 7);
  if (first + visible < count) fill_triangle(x, y + h - 1, w, -7);
  int lh = owner->line_height;
  int top = y + 2;
  for (int i = first; i < count && top < y + h - 2; i++, top += lh) {
    bool sel = i == selected;
    fl_font(sel ? KovWidget::mono_bold_font : KovWidget::mono_font, owner->font_size);
    fl_color(sel ? owner->selection_colour : owner->colours[0]);
    fl_draw(entries[i], lengths[i], x + 2, top + owner->ascent);
  }
  fl_pop_clip();
}

int MenuKov::keyboard(int key) {
  if (count == 0) return 0;
  // Both moves wrap: with 5 entries, prev from 0 selects 4.
  auto next = [&] { selected = (selected + 1) % count; };
  auto prev = [&] { selected = (selected + count - 1) % count; };
  switch (key) {
    case FL_Escape: case 7:
      return 0;
    case FL_Enter: case FL_KP_Enter: case 13:
      if (callback) callback(selected, this);
      return 0;
    case FL_Tab:
      if (owner->event_state) prev(); else next();
      break;
    case FL_Down: case 14:
      next();
      break;
    case FL_Up: case 16:
      prev();
      break;
    default:
      // Other keys keep the menu open without a redraw.
      return 1;
  }
  owner->redraw();
  return 1;
}

// Row and column layout of the window's parts.
#include "app/packs.h"

#include <FL/fl_draw.H>

OK_Pack::OK_Pack(int x, int y, int w, int h, int dir) : Fl_Group(x, y, w, h), direction(dir) {}

bool OK_Pack::layout() {
  bool moved = false;
  int n = children();
  int fixed = 0, shown = 0;
  // FLTK makes a group its own resizable by default; that counts as no growing child here.
  Fl_Widget* grow = resizable() != this ? resizable() : nullptr;
  for (int i = 0; i < n; i++) {
    Fl_Widget* c = child(i);
    if (!c->visible()) continue;
    shown++;
    if (c != grow) fixed += direction == HORIZONTAL ? c->w() : c->h();
  }
  if (!shown) return false;
  int total = direction == HORIZONTAL ? w() : h();
  // With width 300, spacing 2 and visible widths 50 and 40 beside the growing child, space = 300 -
  // 90 - 4 = 206 goes to it.
  int space = total - fixed - spacing * (shown - 1);
  int share = equal_split && !grow ? (total - spacing * (shown - 1)) / shown : 0;
  int pos = direction == HORIZONTAL ? x() : y();
  int seen = 0;
  for (int i = 0; i < n; i++) {
    Fl_Widget* c = child(i);
    if (!c->visible()) continue;
    seen++;
    int size = direction == HORIZONTAL ? c->w() : c->h();
    if (c == grow) size = space > 0 ? space : 0;
    // With equal_split the last visible child takes what is left, so 301 pixels over three
    // children gives 100, 100 and 101.
    if (share) size = seen == shown ? total - (pos - (direction == HORIZONTAL ? x() : y())) : share;
    int nx = direction == HORIZONTAL ? pos : x(), ny = direction == HORIZONTAL ? y() : pos;
    int nw = direction == HORIZONTAL ? size : w(), nh = direction == HORIZONTAL ? h() : size;
    if (nx != c->x() || ny != c->y() || nw != c->w() || nh != c->h()) {
      c->resize(nx, ny, nw, nh);
      moved = true;
    }
    pos += size + spacing;
  }
  return moved;
}

void OK_Pack::resize(int x, int y, int w, int h) {
  Fl_Widget::resize(x, y, w, h);
  layout();
}

void OK_Pack::draw() {
  // Laying out again here catches children shown or hidden since the last resize; a move repaints
  // everything.
  if (layout()) damage(FL_DAMAGE_ALL);
  if (damage() & ~FL_DAMAGE_CHILD) {
    fl_color(color());
    fl_rectf(x(), y(), w(), h());
  }
  // The fill covered every child, so each must draw itself again.
  if (damage() & ~FL_DAMAGE_CHILD)
    for (int i = 0; i < children(); i++) child(i)->damage(FL_DAMAGE_ALL);
  Fl_Group::draw_children();
}

// Skips layout(): the children are placed when draw() next runs it.
void My_Pack::resize(int x, int y, int w, int h) { Fl_Widget::resize(x, y, w, h); }

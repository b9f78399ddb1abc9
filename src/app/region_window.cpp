// Copying the damaged rectangles of the back buffer, each by itself.
#include "app/region_window.h"

// Fl_X (the window's back buffer and damage region) is declared for internals only.
#define FL_INTERNALS
#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xregion.h>
#include <X11/Xutil.h>
#include <cstdio>

void RegionWindow::flush() {
  Fl_X* i = Fl_X::i(this);
  // Exposure, a first draw or a whole repaint: FLTK's way does it.
  if (!shown() || !i || !i->other_xid || !i->region || !(damage() & ~FL_DAMAGE_EXPOSE)) {
    Fl_Double_Window::flush();
    return;
  }
  make_current();
  // Kept before the draw takes the region over as its clip.
  Region damaged = XCreateRegion();
  XUnionRegion(i->region, damaged, damaged);
  fl_clip_region(i->region);
  i->region = 0;
  fl_window = i->other_xid;
  draw();
  fl_window = i->xid;
  fl_clip_region(0);
  const REGION* r = reinterpret_cast<const REGION*>(damaged);
  for (long k = 0; k < r->numRects; k++) {
    const BOX& b = r->rects[k];
    fl_copy_offscreen(b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1, i->other_xid, b.x1, b.y1);
  }
  XDestroyRegion(damaged);
}

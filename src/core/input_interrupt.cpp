// ^G during a long search: the X queue is looked at without dispatching
// anything, and only a Ctrl+G key press is taken out of it.
#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/keysym.h>

#include "core/kov_widget.h"

static Bool is_ctrl_g(Display*, XEvent* ev, XPointer) {
  if (ev->type != KeyPress || !(ev->xkey.state & ControlMask)) return False;
  KeySym k = XLookupKeysym(&ev->xkey, 0);
  return k == XK_g || k == XK_G;
}

bool KovWidget::interrupt_requested() {
  if (!fl_display) return false;
  XEvent ev;
  return XCheckIfEvent(fl_display, &ev, is_ctrl_g, nullptr) == True;
}

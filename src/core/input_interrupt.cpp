// ^G during a long search or repetition: the X queue is looked at without
// dispatching anything, and only a Ctrl+G key press is taken out of it. A
// signal that asks the program to end stops the same work.
#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/keysym.h>

#include "core/kov_widget.h"

static Bool is_ctrl_g(Display*, XEvent* ev, XPointer) {
  if (ev->type != KeyPress || !(ev->xkey.state & ControlMask)) return False;
  KeySym k = XLookupKeysym(&ev->xkey, 0);
  return k == XK_g || k == XK_G;
}

static bool ctrl_g_queued() {
  if (!fl_display) return false;
  XEvent ev;
  return XCheckIfEvent(fl_display, &ev, is_ctrl_g, nullptr) == True;
}

bool KovWidget::interrupt_requested() { return stop_now() || ctrl_g_queued(); }

// Repetitions call this on every step: the queue is looked at most every 50 ms.
bool KovWidget::interrupted() {
  if (stop_now()) return true;
  static uint64_t last_look = 0;
  uint64_t now = current_time();
  if (now - last_look < 50000) return false;
  last_look = now;
  return ctrl_g_queued();
}

#pragma once
// A key press waiting in a window's X event queue, as when the user types
// ahead while a long command runs. The event goes to the client that made
// the window: this test program.
#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xlib.h>

inline void queue_key_press(Window win, KeySym sym, unsigned state = 0) {
  XEvent ev = {};
  ev.xkey.type = KeyPress;
  ev.xkey.display = fl_display;
  ev.xkey.window = win;
  ev.xkey.root = RootWindow(fl_display, fl_screen);
  ev.xkey.state = state;
  ev.xkey.keycode = XKeysymToKeycode(fl_display, sym);
  ev.xkey.same_screen = True;
  XSendEvent(fl_display, win, False, 0, &ev);
}

#pragma once
// The pixels of a shown window as the X server holds them, and a settled
// event loop, so that what a redraw drew has reached them. Include it after
// gtest: X11's macros (None, Bool) clash with gtest's names.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xutil.h>

#include <vector>

// Rows y0 to y0 + h - 1 of the window, pixel by pixel.
inline std::vector<unsigned> window_rows(Fl_Window* win, int y0, int h) {
  XSync(fl_display, False);
  XImage* img = XGetImage(fl_display, fl_xid(win), 0, y0, win->w(), h, AllPlanes, ZPixmap);
  std::vector<unsigned> px;
  if (!img) return px;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < win->w(); x++) px.push_back(static_cast<unsigned>(XGetPixel(img, x, y)));
  XDestroyImage(img);
  return px;
}

inline std::vector<unsigned> window_pixels(Fl_Window* win) { return window_rows(win, 0, win->h()); }

inline void settle() {
  Fl::flush();
  for (int i = 0; i < 3; i++) Fl::wait(0.01);
  Fl::flush();
}

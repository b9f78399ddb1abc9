#pragma once
// A double-buffered window that puts on the screen only what was repainted.
// FLTK's own copies the bounding box of the damage from the back buffer to
// the window: a changed row at the top and a status field at the bottom made
// the whole window travel to the X server. This one copies the damaged
// rectangles one by one.
#include <FL/Fl_Double_Window.H>

class RegionWindow : public Fl_Double_Window {
 public:
  RegionWindow(int w, int h, const char* label = nullptr) : Fl_Double_Window(w, h, label) {}
  RegionWindow(int x, int y, int w, int h, const char* label = nullptr) : Fl_Double_Window(x, y, w, h, label) {}
  void flush() override;
};

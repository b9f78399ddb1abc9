#pragma once
// The top-level window of an editing or diff window. A key that no widget
// of it took (nothing holds the focus, as after the manual closed with no
// window manager to give it back, or a widget that does not use the key)
// goes to the view that commands act on. FLTK's windows would close on such
// an Escape, which is the editor's prefix key: only the close command and
// the window manager close these windows.
#include "app/region_window.h"

class KovBase;

class ViewsWindow : public RegionWindow {
 public:
  ViewsWindow(int w, int h, KovBase* owner) : RegionWindow(w, h), owner_(owner) {}
  ViewsWindow(int x, int y, int w, int h, KovBase* owner) : RegionWindow(x, y, w, h), owner_(owner) {}
  int handle(int event) override;
  // Whether the window's callback runs for a key: FLTK's Escape, never a close.
  static bool callback_by_key();

 private:
  KovBase* owner_;
};

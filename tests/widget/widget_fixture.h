#pragma once
// Helpers for the widget tests: a private HOME, a window holding one editor
// widget, and synthesised FLTK events fed straight to the widget's handler.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/kov_widget.h"
#include "../temp_home.h"

using WidgetHome = TempHome;

inline std::string widget_text(const KovWidget& w) {
  return std::string(reinterpret_cast<const char*>(w.text_start), w.length());
}

inline void put_text(KovWidget& w, const std::string& s) {
  w.insert_string(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()),
                  nullptr);
}

// A shown window with one widget filling it.
struct WidgetWindow {
  std::unique_ptr<Fl_Double_Window> win;
  KovWidget* view = nullptr;
  explicit WidgetWindow(int w = 400, int h = 300, bool mono = false) {
    win.reset(new Fl_Double_Window(w, h, "test"));
    view = new KovWidget(0, 0, w, h, mono);
    win->end();
    win->show();
    // Drawn only once the server has mapped it: a draw before that is lost,
    // and its pixels read as the bare background.
    win->wait_for_expose();
  }
};

// Mouse and wheel events in widget coordinates.
inline int send_mouse(KovWidget* w, int event, int button, int x, int y, int state = 0) {
  Fl::e_x = w->x() + x;
  Fl::e_y = w->y() + y;
  Fl::e_x_root = Fl::e_x;
  Fl::e_y_root = Fl::e_y;
  Fl::e_keysym = FL_Button + button;
  Fl::e_state = state;
  return w->handle(event);
}

inline int send_wheel(KovWidget* w, int dy, int state = 0) {
  Fl::e_x = w->x() + 50;
  Fl::e_y = w->y() + 50;
  Fl::e_dx = 0;
  Fl::e_dy = dy;
  Fl::e_state = state;
  return w->handle(FL_MOUSEWHEEL);
}

inline int send_key(KovWidget* w, int keysym, const char* text, int state = 0) {
  static char buf[16];
  snprintf(buf, sizeof buf, "%s", text);
  Fl::e_keysym = keysym;
  Fl::e_text = buf;
  Fl::e_length = static_cast<int>(strlen(buf));
  Fl::e_state = state;
  return w->handle(FL_KEYDOWN);
}

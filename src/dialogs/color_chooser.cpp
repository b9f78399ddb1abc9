// The colour chooser window and the colour-option edit built on it.
#include "dialogs/color_chooser.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <cstdio>
#include <initializer_list>

// A rectangle filled with one colour.
class ColoredRect : public Fl_Widget {
 public:
  ColoredRect(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
  // Redraws the frame only on full damage, but always refills the inner area (inset by the box's
  // borders) with r, g, b. Changing the fields and calling redraw() therefore repaints the swatch.
  void draw() override {
    if (damage() & FL_DAMAGE_ALL) draw_box();
    fl_color(r, g, b);
    fl_rectf(x() + Fl::box_dx(box()), y() + Fl::box_dy(box()), w() - Fl::box_dw(box()),
             h() - Fl::box_dh(box()));
  }
  // Components from 0 to 255, set directly by the owner before a redraw; black until set.
  unsigned char r = 0, g = 0, b = 0;
};

// Maps a 0.0–1.0 component to 0–255 with rounding: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.
static unsigned char byte(double v) { return static_cast<unsigned char>(v * 255 + 0.5); }

// Runs on each chooser change. data is that column's "now" swatch, which is repainted with the
// chooser's colour while the "before" swatch keeps the starting colour.
static void chooser_cb(Fl_Widget* w, void* data) {
  Fl_Color_Chooser* c = static_cast<Fl_Color_Chooser*>(w);
  ColoredRect* now = static_cast<ColoredRect*>(data);
  now->r = byte(c->r());
  now->g = byte(c->g());
  now->b = byte(c->b());
  now->redraw();
}

// Set only while my_color_chooser's window is up, so the dispatch handler can tell that window
// apart from others.
static Fl_Window* colour_window = nullptr;

// ^G in the colour window closes it as Cancel does.
static int my_color_handler(int event, Fl_Window* w) {
  if (event == FL_KEYDOWN && colour_window && w == colour_window && Fl::event_key() == 'g' &&
      (Fl::event_state() & FL_CTRL)) {
    colour_window->hide();
    return 1;
  }
  // Other windows and other events get the default dispatch.
  return Fl::handle_(event, w);
}

// Installed as the window callback so that Escape and the close box do nothing; only OK, Cancel
// and ^G hide the window.
static void nohide_cb(Fl_Widget*, void*) {}

bool my_color_chooser(const char* title, unsigned char& r, unsigned char& g, unsigned char& b,
                      unsigned char* r2, unsigned char* g2, unsigned char* b2) {
  // Only r2 decides whether there is a second colour, so g2 and b2 must then be valid as well.
  bool two = r2 != nullptr;
  Fl_Double_Window win(two ? 420 : 215, 200, title);
  Fl_Color_Chooser* choosers[2] = {};
  // comps[k] holds the three component addresses of colour k, so both columns are set up and read
  // back by the same loops.
  unsigned char* comps[2][3] = {{&r, &g, &b}, {r2, g2, b2}};
  for (int k = 0; k < (two ? 2 : 1); k++) {
    int x = k == 0 ? 10 : 215;
    Fl_Color_Chooser* c = new Fl_Color_Chooser(x, 10, 195, 115);
    c->mode(2);
    // The chooser works in 0.0–1.0, so each byte is scaled down here and back up with byte() on
    // OK.
    c->rgb(*comps[k][0] / 255.0, *comps[k][1] / 255.0, *comps[k][2] / 255.0);
    ColoredRect* before = new ColoredRect(x, 130, 95, 25);
    ColoredRect* now = new ColoredRect(x + 100, 130, 95, 25);
    for (ColoredRect* rect : {before, now}) {
      rect->box(FL_ENGRAVED_FRAME);
      rect->r = *comps[k][0];
      rect->g = *comps[k][1];
      rect->b = *comps[k][2];
    }
    c->callback(chooser_cb, now);
    choosers[k] = c;
  }
  // Static because the button callbacks are capture-less lambdas used as plain function pointers;
  // it is reset on every call.
  static bool result;
  result = false;
  Fl_Return_Button ok(10, 165, 95, 25, fl_ok);
  ok.callback([](Fl_Widget* w, void*) { result = true; w->window()->hide(); });
  Fl_Button cancel(two ? 315 : 110, 165, 95, 25, fl_cancel);
  cancel.callback([](Fl_Widget* w, void*) { result = false; w->window()->hide(); });
  win.end();
  win.set_modal();
  win.callback(nohide_cb);
  win.hotspot(&win);
  colour_window = &win;
  // The previous dispatch function is saved and restored once the window closes.
  Fl_Event_Dispatch before = Fl::event_dispatch();
  Fl::event_dispatch(my_color_handler);
  win.show();
  while (win.shown()) Fl::wait(0.1);  // bounded, as the prompt line's loop
  Fl::event_dispatch(before);
  colour_window = nullptr;
  // The components are written only on OK; on Cancel or ^G the caller's values stay as they were.
  // The choosers are still alive here because win, their parent, is destroyed only on return.
  if (result)
    for (int k = 0; k < (two ? 2 : 1); k++) {
      *comps[k][0] = byte(choosers[k]->r());
      *comps[k][1] = byte(choosers[k]->g());
      *comps[k][2] = byte(choosers[k]->b());
    }
  return result;
}

// Indexed by the look byte's low nibble modulo 5, so any nibble picks a name.
static const char* const look_names[] = {"solid", "dash", "dot", "dashdot", "dashdotdot"};

// Returns a static buffer that the next call overwrites.
const char* edit_rgb_option(const char* title, unsigned* colour, unsigned* second) {
  static char text[128];
  // The option is packed 0xRRGGBBLL, and truncating to unsigned char keeps one byte: 0x12345603
  // gives r 0x12, g 0x34, b 0x56.
  unsigned char r = *colour >> 24, g = *colour >> 16, b = *colour >> 8;
  unsigned char r2 = 0, g2 = 0, b2 = 0;
  if (second) {
    r2 = *second >> 24;
    g2 = *second >> 16;
    b2 = *second >> 8;
  }
  // A pair passes &r2 as its non-null marker; a single colour passes null, so g2 and b2 are
  // ignored.
  if (!my_color_chooser(title, r, g, b, second ? &r2 : nullptr, &g2, &b2)) return nullptr;
  unsigned one = (unsigned(r) << 24) | (unsigned(g) << 16) | (unsigned(b) << 8);
  if (second) {
    unsigned two = (unsigned(r2) << 24) | (unsigned(g2) << 16) | (unsigned(b2) << 8);
    // The pair's low bytes are masked off for the comparison, and both stored values get a zero
    // low byte.
    if (one == (*colour & ~0xFFu) && two == (*second & ~0xFFu)) return nullptr;
    *colour = one;
    *second = two;
    snprintf(text, sizeof text, "#%2.2x%2.2x%2.2x #%2.2x%2.2x%2.2x", r, g, b, r2, g2, b2);
    return text;
  }
  // A single colour keeps its look byte: the low nibble picks the style and the high nibble a
  // number, so look 0x23 gives "[dashdot 2]".
  unsigned look = *colour & 0xFF;
  // Null also when nothing changed, so there is nothing to save.
  if ((one | look) == *colour) return nullptr;
  *colour = one | look;
  if (look)
    snprintf(text, sizeof text, "#%2.2x%2.2x%2.2x [%s %d]", r, g, b, look_names[(look & 15) % 5], look >> 4);
  else
    snprintf(text, sizeof text, "#%2.2x%2.2x%2.2x", r, g, b);
  return text;
}

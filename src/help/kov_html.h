#pragma once
// The viewer of the manual and of key explanations: a parsed HtmlDoc drawn in
// a widget, scrolled by keys, wheel and its lift, searched, and following
// its links.
#include <FL/Fl_Widget.H>

#include "help/html_doc.h"

class KovHTML : public Fl_Widget, public HtmlDoc {
 public:
  KovHTML(int x, int y, int w, int h);
  ~KovHTML() override;
  void draw() override;
  int handle(int event) override;

  void set_html(const char* text);       // parses and lays out at the widget's width
  int layout_width() const;              // room for text: width less margin and lift
  void topline(int y);                   // sets top within bounds
  int search_forward(const char* pattern);  // number of hits; shows the first
  void navigate(bool forward);
  void gomark();                         // the current hit (or the top element) into view
  int first_visible_element() const;     // index, -1 when empty

  int top = 0;                           // document row shown at the widget's top
  Block* hovered_link = nullptr;         // the live link under the pointer
  int first_visible = -1;                // first visible word or image at the last draw
  bool lift_shown = false;               // drawn since the last scroll
  bool lift_always = false;              // drawn always
  int lift_zone = 0;                     // 0-150: how far the pointer is in the right-edge zone
  unsigned lift_background = 0, lift_colour = 0xf0101000;
  unsigned active_lift_colour = 0x30ff3000, lift_motion_colour = 0x5050ff00;
  int lift_width = 12;
  int grab_offset = -1;                  // pointer's distance from the knob start while dragging
  // "$@", "$%", "$$" links: called when the left button is pressed on one
  // (press true) and when it is released over it (press false).
  void (*on_option_link)(KovHTML*, const char* target, bool press) = nullptr;

 protected:
  Fl_Image* load_image(const std::string& name, int& w, int& h) override;
  void scroll_to(int new_top);
  void lift_geometry(int& start, int& length);
  void follow_link(Block* b);
  static void hide_lift_cb(void* data);
};

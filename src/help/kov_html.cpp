// The viewer widget: drawing of the laid-out elements, scrolling with keys,
// wheel and lift, link following and search display.
#include "help/kov_html.h"

#include <FL/Fl.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/resources.h"
#include "modes/kov_mode.h"

namespace {
// Drawing context of the elements: the widget being drawn.
int ox = 0, oy = 0;
// The drawing context lives in globals because Block::draw receives only the scroll row: draw()
// sets ox and oy to the widget origin, and sets dark from the page background before any element
// draws. link_colour, Blank::draw and Item::draw read dark.
bool dark = false;

// Every measure first selects the face and size, because fl_width, fl_height and fl_descent report
// on the current font. Widths round to the nearest pixel, so 12.6 gives 13.
struct FltkMetrics : HtmlMetrics {
  int width(int face, int size, const char* text, int len) override {
    fl_font(face, size);
    return (int)(fl_width(text, len) + 0.5);
  }
  int height(int face, int size) override {
    fl_font(face, size);
    return fl_height();
  }
  int descent(int face, int size) override {
    fl_font(face, size);
    return fl_descent();
  }
};

// Only text in the document's default foreground takes the link colour. A link with its own colour
// keeps it. Colours are FLTK RGB values with a zero low byte.
unsigned link_colour(unsigned colour) {
  if (colour == HtmlDoc::foreground) return dark ? 0x70f0f000 : 0x0000d000;
  return colour;
}

// Fills the hit range of a word or blank.
void fill_hit(const Block* b, int top, const char* text, int face, int size) {
  // A negative start or an empty range means no hit. With text, x0 and x1 are the widths of the
  // prefixes before the hit's start and end. A blank (null text) fills its whole width.
  if (b->hit_start < 0 || b->hit_end <= b->hit_start) return;
  fl_font(face, size);
  int x0 = text ? (int)fl_width(text, b->hit_start) : 0;
  int x1 = text ? (int)fl_width(text, b->hit_end) : b->w;
  fl_color(b->current_hit ? HtmlDoc::select_colour_cur : HtmlDoc::select_colour);
  fl_rectf(ox + b->x + x0, oy + b->y - top - b->ascent, x1 - x0, b->ascent + b->descent);
}

// Option links are plain text once options cannot be edited in place.
bool drawn_as_link(const Block* b) {
  if (!b->is_link) return false;
  // Links whose target's second character is '@' or '%' show as links only while
  // KovMode::allow_edit_config is set. All other links always show as links.
  if (b->target_str && (b->target_str[1] == '@' || b->target_str[1] == '%')) return KovMode::allow_edit_config;
  return true;
}
}  // namespace

// A single instance is shared. The display is opened first so that fonts can be measured before
// any window is shown.
HtmlMetrics* fltk_metrics() {
  static FltkMetrics m;
  fl_open_display();
  return &m;
}

// Kinds without their own draw are laid out but paint nothing.
void Block::draw(int) {}

// The hit background goes first so the text lands on top of it. The link underline runs 3 pixels
// below the baseline across the word's width.
void Word::draw(int top) {
  fill_hit(this, top, text.c_str(), face, size);
  bool link = drawn_as_link(this);
  fl_font(face, size);
  fl_color(link ? link_colour(colour) : colour);
  fl_draw(text.data(), (int)text.size(), ox + x, oy + y - top);
  if (link) fl_xyline(ox + x, oy + y - top + 3, ox + x + w - 1);
}

// The text is split at each '\n' and rows are spaced fl_height apart. The first baseline is the
// block's top row plus the height less the descent: with top row 100, height 17 and descent 4,
// baselines fall at 113, 130 and so on. A trailing newline adds no empty row.
void Preformat::draw(int top) {
  fl_font(face, size);
  fl_color(colour);
  int lh = fl_height();
  size_t start = 0;
  int row = 0;
  int first = y - ascent + lh - fl_descent();
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    fl_draw(text.c_str() + start, (int)(nl - start), ox + x, oy + first + row * lh - top);
    row++;
    start = nl + 1;
  }
}

// The Img owns the image that load_image returned.
Img::~Img() { delete image; }

// y is the baseline, so the image's top-left corner is ascent above it. The frame uses w by
// ascent, the size load_image reported.
void Img::draw(int top) {
  int X = ox + x, Y = oy + y - top - ascent;
  if (image) {
    image->draw(X, Y);
    return;
  }
  // Placeholder of an image the program does not have: a crossed frame.
  fl_color(FL_DARK3);
  fl_rect(X, Y, w, ascent);
  fl_line(X, Y, X + w - 1, Y + ascent - 1);
  fl_line(X, Y + ascent - 1, X + w - 1, Y);
}

// A blank has no text, so its hit covers its full width. Its underline uses the same colours as a
// default-coloured link word, so the line continues across the spaces of a link.
void Blank::draw(int top) {
  fill_hit(this, top, nullptr, 8, 14);
  if (drawn_as_link(this)) {
    fl_color(dark ? 0x70f0f000 : 0x0000d000);
    fl_xyline(ox + x, oy + y - top + 3, ox + x + w - 1);
  }
}

// Numbered items print "N)". Numbers above 9 start one digit-width further left. Unnumbered items
// use a mark that gets smaller with depth, and each mark is shifted down a few pixels to sit on
// the baseline.
void Item::draw(int top) {
  fl_color(dark ? 255 : 56);
  int X = ox + x, Y = oy + y - top;
  if (number > 0) {
    char buf[16];
    snprintf(buf, sizeof buf, "%d)", number);
    fl_font(8, 14);
    if (number > 9) X -= (int)fl_width("1");
    fl_draw(buf, X, Y);
  } else if (depth <= 1) {
    fl_font(4, 20);
    fl_draw("\xe2\x80\xa2", X, Y + 3);
  } else if (depth == 2) {
    fl_font(4, 16);
    fl_draw("\xe2\x80\xa3", X, Y + 2);
  } else {
    fl_font(4, 14);
    fl_draw(".", X, Y);
  }
}

// ---------------------------------------------------------------- widget

KovHTML::KovHTML(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {
  // Face 8, size 14 is also the font that Blank and Item numbers use.
  metrics = fltk_metrics();
  base_face = 8;
  base_size = 14;
}

// Removing the timeout keeps hide_lift_cb from running on a destroyed widget.
KovHTML::~KovHTML() { Fl::remove_timeout(hide_lift_cb, this); }

// Looks up "icons/"+name among the built-in resources. A decoded PNG is kept only if it has a
// positive size. Otherwise the result is null with a 24×24 size, which Img::draw shows as a
// crossed frame.
Fl_Image* KovHTML::load_image(const std::string& name, int& w, int& h) {
  size_t size = 0;
  std::string path = "icons/" + name;
  const unsigned char* data = find_resource(path.c_str(), &size);
  if (data) {
    Fl_PNG_Image* img = new Fl_PNG_Image(nullptr, data, (int)size);
    if (img->w() > 0 && img->h() > 0) {
      w = img->w();
      h = img->h();
      return img;
    }
    delete img;
  }
  w = h = 24;
  return nullptr;
}

// For example, a 400-pixel widget with a 12-pixel lift gives 382.
int KovHTML::layout_width() const { return w() - 6 - lift_width; }

// Elements are rebuilt here, so the hovered pointer is cleared rather than left pointing into the
// old list.
void KovHTML::set_html(const char* text) {
  HtmlDoc::set_html(text, layout_width());
  hovered_link = nullptr;
  top = 0;
  first_visible = -1;
  redraw();
}

// Uses the same visibility test as draw's first_visible, but works without a draw.
int KovHTML::first_visible_element() const {
  for (size_t i = 0; i < elements.size(); i++) {
    const Block* b = elements[i];
    if (b->placed && (b->kind == BK_WORD || b->kind == BK_IMG) && b->y + b->descent > top) return (int)i;
  }
  return -1;
}

// The last content row may sit 20 pixels above the bottom. The clamp to 0 is applied second, so a
// document shorter than the widget stays at 0. With content 1000 and h 300, top stops at 720.
void KovHTML::topline(int y0) {
  int max_top = content_height - h() + 20;
  if (y0 > max_top) y0 = max_top;
  if (y0 < 0) y0 = 0;
  top = y0;
  redraw();
}

void KovHTML::hide_lift_cb(void* data) {
  KovHTML* v = static_cast<KovHTML*>(data);
  v->lift_shown = false;
  v->redraw();
}

// Each scroll restarts the half-second timer, so the lift stays up until 0.5 s after the last
// scroll.
void KovHTML::scroll_to(int new_top) {
  topline(new_top);
  lift_shown = true;
  Fl::remove_timeout(hide_lift_cb, this);
  Fl::add_timeout(0.5, hide_lift_cb, this);
}

// The track is h−8 pixels, leaving 4 at each end. The knob is proportional to the visible share,
// between 8 and L. With h 308 (L 300), content 3000 and top 600: length 30, start 60. The long
// long products avoid overflow.
void KovHTML::lift_geometry(int& start, int& length) {
  int L = h() - 8;
  int ch = std::max(content_height, 1);
  length = std::max(std::min(L, (int)((long long)h() * L / ch)), 8);
  start = (int)((long long)top * L / ch);
}

void KovHTML::draw() {
  // Relayout happens when the widget or the lift width changes. A top below 23 counts as the start
  // of the document and resets to 0.
  if (layout_width() != width) {
    // Keep the first visible element at the top across the new layout.
    int keep = first_visible_element();
    HtmlDoc::layout(layout_width());
    if (keep >= 0 && top >= 23) top = std::max(0, elements[keep]->y - elements[keep]->ascent);
    else top = 0;
  }
  ox = x();
  oy = y();
  // Each viewer keeps its own page colour (bg_lum follows the last parse).
  dark = luminance(background >> 8) < 0.4;
  fl_push_clip(x(), y(), w(), h());
  fl_color(background);
  fl_rectf(x(), y(), w(), h());
  first_visible = -1;
  for (size_t i = 0; i < elements.size(); i++) {
    Block* b = elements[i];
    if (!b->placed) continue;
    int top_row = b->y - b->ascent, bottom = b->y + b->descent;
    // Skips elements lying entirely above or below the view.
    if (bottom < top || top_row > top + h()) continue;
    if (first_visible < 0 && (b->kind == BK_WORD || b->kind == BK_IMG)) first_visible = (int)i;
    b->draw(top);
  }
  // The lift shows when forced, after a recent scroll, or while the pointer is in the edge zone,
  // and only if the content overflows. A drag colour wins over the zone colour.
  if ((lift_always || lift_shown || lift_zone > 0) && content_height > h()) {
    int start, length;
    lift_geometry(start, length);
    int lx = x() + w() - lift_width;
    if (lift_background) {
      fl_color(lift_background);
      fl_rectf(lx, y(), lift_width, h());
    }
    fl_color(grab_offset >= 0 ? lift_motion_colour : lift_zone > 0 ? active_lift_colour : lift_colour);
    fl_rectf(lx + 2, y() + 4 + start, lift_width - 4, length);
  }
  fl_pop_clip();
}

// An internal anchor is scrolled to 14 pixels below the top. An index past the elements means the
// end, which topline clamps. Option targets go to the callback with press false.
void KovHTML::follow_link(Block* b) {
  if (b->target >= 0) {
    if (b->target < (int)elements.size()) {
      const Block* a = elements[b->target];
      int row = a->placed ? a->y - a->ascent : a->y;
      scroll_to(row - 14);
    } else {
      scroll_to(content_height);
    }
  } else if (b->target_str && on_option_link) {
    on_option_link(this, b->target_str, false);
  }
}

// px and py are document coordinates, so callers add top. The first matching word, blank or image
// in element order wins.
static Block* element_at(HtmlDoc* doc, int px, int py) {
  for (Block* b : doc->elements) {
    if (!b->placed || (b->kind != BK_WORD && b->kind != BK_BLANK && b->kind != BK_IMG)) continue;
    if (px >= b->x && px < b->x + b->w && py >= b->y - b->ascent && py < b->y + b->descent) return b;
  }
  return nullptr;
}

int KovHTML::search_forward(const char* pattern) {
  int n = HtmlDoc::search_forward(pattern);
  if (n > 0) gomark();
  redraw();
  return n;
}

void KovHTML::navigate(bool forward) {
  HtmlDoc::navigate(forward);
  gomark();
  redraw();
}

// Leaves the view alone when the row is already visible with 30 pixels to spare. Otherwise it puts
// the row 40 pixels below the top.
void KovHTML::gomark() {
  int row;
  if (current_hit >= 0) {
    row = hit_top(current_hit);
  } else {
    int e = first_visible_element();
    if (e < 0) return;
    row = elements[e]->y - elements[e]->ascent;
  }
  if (row >= top && row < top + h() - 30) return;  // already in view
  topline(row - 40);
}

// A link that leads somewhere, or none.
static Block* live_link(Block* b) {
  return b && b->is_link && (b->target >= 0 || b->target_str) ? b : nullptr;
}

// Accepting focus and enter events is what lets keys and moves arrive here. Escape returns 0 so
// the parent sees it.
int KovHTML::handle(int event) {
  switch (event) {
    case FL_FOCUS:
    case FL_UNFOCUS:
    case FL_ENTER:
      return 1;
    case FL_LEAVE:
      lift_zone = 0;
      fl_cursor(FL_CURSOR_DEFAULT);
      redraw();
      return 1;
    case FL_KEYBOARD:
      switch (Fl::event_key()) {
        case FL_Up: scroll_to(top - 20); break;
        case FL_Down: scroll_to(top + 20); break;
        case FL_Page_Up: scroll_to(top - (h() - 20)); break;
        case FL_Page_Down: scroll_to(top + (h() - 20)); break;
        case FL_Home: scroll_to(0); break;
        case FL_End: scroll_to(content_height - h() + 20); break;
        case FL_Escape: return 0;
        default: break;
      }
      return 1;
    case FL_MOUSEWHEEL:
      // Each wheel step scrolls 20 pixels, or 80 with Shift held.
      scroll_to(top + Fl::event_dy() * (Fl::event_state(FL_SHIFT) ? 80 : 20));
      return 1;
    case FL_PUSH: {
      // A press within 30 pixels of the knob starts a drag. Elsewhere in the lift column it pages
      // one knob length scaled to content: length 30, content 3000 and L 300 scroll 300 pixels.
      if (Fl::event_button() == FL_LEFT_MOUSE && Fl::event_x() >= x() + w() - lift_width) {
        int start, length;
        lift_geometry(start, length);
        int py = Fl::event_y() - y() - 4;
        if (py >= start - 30 && py <= start + length + 30) {
          grab_offset = std::max(0, py - start);
        } else {
          scroll_to(top + (py < start ? -1 : 1) * length * std::max(content_height, 1) / std::max(h() - 8, 1));
        }
        return 1;
      }
      take_focus();
      if (Fl::event_button() == FL_LEFT_MOUSE) {
        // The toolkit hands on a move late, after a press that follows it
        // at once: the link under the press is the one pressed.
        Block* b = element_at(this, Fl::event_x() - x(), Fl::event_y() - y() + top);
        hovered_link = live_link(b);
        // Some links act at the press already (a menu of modes); the
        // document may be rebuilt by then, so nothing of it is kept here.
        if (on_option_link && b && b == hovered_link && b->target_str) on_option_link(this, b->target_str, true);
      }
      return 1;
    }
    case FL_DRAG:
      // Maps the knob start back to a top: a py of 60 with content 3000 and L 300 gives 600.
      if (grab_offset >= 0) {
        int L = std::max(h() - 8, 1);
        int py = Fl::event_y() - y() - 4 - grab_offset;
        int t = (int)((long long)py * content_height / L);
        t = std::min(t, content_height - L);
        scroll_to(std::max(t, 0));
      }
      return 1;
    case FL_RELEASE:
      // Ending a knob drag never follows a link.
      if (grab_offset >= 0) {
        grab_offset = -1;
        redraw();
        return 1;
      }
      if (Fl::event_button() == FL_LEFT_MOUSE) {
        Block* b = element_at(this, Fl::event_x() - x(), Fl::event_y() - y() + top);
        // A link is followed only when released over the same element it was pressed on. Dragging
        // off the link cancels it.
        if (b && b == hovered_link) follow_link(b);
      }
      return 1;
    case FL_MOVE: {
      // lift_zone is how far the pointer is into the rightmost 150 pixels. A redraw is needed only
      // when it crosses zero, since draw tests only zone > 0.
      int zone = Fl::event_x() - (x() + w() - 150);
      int new_zone = zone > 0 ? std::min(zone, 150) : 0;
      if ((new_zone > 0) != (lift_zone > 0)) redraw();
      lift_zone = new_zone;
      Block* live = live_link(element_at(this, Fl::event_x() - x(), Fl::event_y() - y() + top));
      if (live != hovered_link) fl_cursor(live ? FL_CURSOR_HAND : FL_CURSOR_DEFAULT);
      hovered_link = live;
      return 1;
    }
    default:
      return Fl_Widget::handle(event);
  }
}

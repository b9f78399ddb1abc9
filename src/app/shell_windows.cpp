// The small windows of the application: the SSH pass-phrase prompt, the
// splash screen, the About box with its credits, and the launch icon that
// opens windows and takes dropped files.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_JPEG_Image.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_Secret_Input.H>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/kov_edit.h"
#include "app/shell_windows.h"
#include "app/startup.h"
#include "core/drop_uris.h"
#include "core/kov_widget.h"
#include "core/resources.h"
#include "help/kov_manual.h"

// Looks up "icons/" plus the name among the built-in resources and returns a new JPEG image, or
// null when there is no such resource, so the caller's image() then gets null.
static Fl_Image* jpeg(const char* name) {
  size_t size = 0;
  std::string path = std::string("icons/") + name;
  const unsigned char* data = find_resource(path.c_str(), &size);
  return data ? new Fl_JPEG_Image(name, data) : nullptr;
}

// ---- pass-phrase prompt ----

static bool passphrase_given = false;

// Whatever ssh runs as its askpass helper reads the answer from stdout. Hiding the only window
// lets Fl::run() in run_passphrase_prompt return, and the flag tells it the prompt was answered
// rather than closed.
static void si_cb(Fl_Widget* w, void*) {
  Fl_Secret_Input* in = static_cast<Fl_Secret_Input*>(w);
  passphrase_given = true;
  printf("%s\n", in->value());
  fflush(stdout);
  in->window()->hide();
}

int run_passphrase_prompt() {
  int X, Y, W, H;
  Fl::screen_xywh(X, Y, W, H);
  // Centred on the screen: with a 1920x1080 screen the window starts at x (1920-400)/2 = 760 and y
  // (1080-40)/2 = 520.
  Fl_Double_Window win((W - 400) / 2, (H - 40) / 2, 400, 40, "SSH passphrase");
  Fl_Secret_Input in(0, 0, 400, 40);
  in.textsize(22);
  in.tooltip("Type your ssh passphrase");
  // With this setting the callback runs on Enter even when the text is unchanged, so an empty
  // pass-phrase is still an answer.
  in.when(FL_WHEN_ENTER_KEY_ALWAYS);
  in.callback(si_cb);
  win.end();
  win.show();
  Fl::run();
  // Closed without an answer: ssh must see a failure, not an empty phrase.
  return passphrase_given ? 0 : 1;
}

// ---- splash ----

static void close_cb(Fl_Widget*, void*) {}

static void splash_handler(void* data) { static_cast<Fl_Window*>(data)->hide(); }

void show_splash() {
  int sw = Fl::w(), sh = Fl::h();
  Fl_Window* w = new Fl_Window((sw - 300) / 2, (sh - 424) / 2, 300, 234);
  w->border(0);
  Fl_Button* b = new Fl_Button(0, 0, 300, 224, "Version: 2505.31");
  b->box(FL_NO_BOX);
  b->image(jpeg("splash.jpg"));
  b->labelcolor(0x0000BB00);
  b->align(FL_ALIGN_INSIDE | FL_ALIGN_BOTTOM);
  // A click on the picture hides the splash before its timer.
  b->callback([](Fl_Widget* wb, void*) { wb->window()->hide(); });
  w->end();
  // The window callback does nothing, so Escape or a close request from the window manager leaves
  // the splash up until the click or the timeout.
  w->callback(close_cb);
  w->set_override();
  w->show();
  Fl::add_timeout(3.0, splash_handler, w);
}

// ---- About box and credits ----

static void close_credits_cb(Fl_Widget* w, void*) { w->window()->hide(); }

// Weighs the red, green and blue bytes of an FLTK 0xRRGGBB00 colour 0.3, 0.59 and 0.11. 0xFFFFFF00
// gives 255 and 0 gives 0, so a foreground brighter than the background selects the dark look.
static double brightness(unsigned c) {
  return 0.3 * ((c >> 24) & 255) + 0.59 * ((c >> 16) & 255) + 0.11 * ((c >> 8) & 255);
}

void show_credits() {
  // The window is built on the first call only; later calls show the same window again.
  static Fl_Double_Window* win = nullptr;
  if (!win) {
    bool dark = brightness(KovWidget::default_foreground_colour) > brightness(KovWidget::default_background_colour);
    win = new Fl_Double_Window(440, 150, "Contributors");
    win->color(dark ? 56 : 255);
    Fl_Box* back = new Fl_Box(0, 0, 440, 150);
    back->image(jpeg(dark ? "logo_bg-rv.jpg" : "logo_bg.jpg"));
    Fl_Box* text = new Fl_Box(10, 10, 420, 95,
                              "orvn is written by its founding engineers:\n"
                              "design and implementation; tests and specification enhancements.\n"
                              "It uses FLTK 1.3 for the graphical interface\n"
                              "and libharu 2.3.0 for the PDF output.");
    text->labelsize(13);
    text->labelcolor(dark ? FL_WHITE : FL_BLACK);
    if (dark) text->labelfont(FL_BOLD);
    Fl_Button* close = new Fl_Button(350, 110, 80, 25, "Close");
    close->callback(close_credits_cb);
    win->end();
  }
  win->show();
}

// Writes the manual to ~/Orvane.html with its images, once.
static void save_manual_cb(Fl_Widget* button, void* data) {
  Fl_Box* status = static_cast<Fl_Box*>(data);
  // Computed on the first call, so a later change of home_dir does not move the file.
  static std::string path = KovBuffer::home_dir + "/Orvane.html";
  FILE* f = fopen(path.c_str(), "w");
  if (f) {
    show_manual_cb(0, f);
    // A buffered write can fail only when flushed, so the fclose result decides success.
    bool ok = fclose(f) == 0;
    if (ok) {
      button->label("Saved");
      // The label keeps only the pointer, so the text must outlive this call.
      static std::string text;
      text = "Saved in " + path;
      status->label(text.c_str());
      save_images();
    } else {
      status->label("Cannot write the manual");
    }
  } else {
    status->label("Cannot write the manual");
  }
  // Deactivating on failure too means the button works at most once per About box.
  button->deactivate();
}

void show_about_box() {
  static Fl_Double_Window* about = nullptr;
  if (!about) {
    about = new Fl_Double_Window((Fl::w() - 360) / 2, (Fl::h() - 600) / 2, 360, 300, "About Orvane");
    about->color(0x25253500);
    Fl_Box* bg = new Fl_Box(0, 0, 360, 300);
    bg->box(FL_EMBOSSED_BOX);
    bg->labelsize(18);
    Fl_Box* img = new Fl_Box(30, 20, 300, 224);
    img->image(jpeg("splash.jpg"));
    Fl_Box* status = new Fl_Box(10, 240, 350, 20);
    status->box(FL_FLAT_BOX);
    status->color(0x25253500);
    status->labelcolor(FL_WHITE);
    Fl_Button* credits = new Fl_Button(10, 265, 80, 25, "Credits");
    credits->callback([](Fl_Widget*, void*) { show_credits(); });
    new Fl_Button(117, 265, 126, 25, "User Manual");
    Fl_Button* save = new Fl_Button(260, 265, 90, 25, "Save HTML");
    // The status box is the callback's data, where save_manual_cb reports the result.
    save->callback(save_manual_cb, status);
    about->end();
  }
  about->show();
}

// ---- launch icon ----

static void warp_handler(void* data) {
  KovEdit* e = static_cast<KovEdit*>(data);
  // The window may have been closed during the delay, so e is used only if it is still in the list
  // of windows.
  for (KovEdit* w = KovEdit::the_windows; w; w = w->next)
    if (w == e && e->view) e->view->warp_pointer();
}

static void new_window_cb(Fl_Widget*, void*) {
  KovEdit* e = KovEdit::new_window(-1, -1, nullptr);
  // The pointer is warped after a short delay rather than at once.
  if (KovEdit::warp_pointer_option) Fl::add_timeout(0.03, warp_handler, e);
}

// The launch icon's button: a click opens a window, dropped file names open
// as one window with a tab each.
class Drop : public Fl_Button {
 public:
  Drop(int x, int y, int w, int h) : Fl_Button(x, y, w, h) {}
  // Returning 1 to the drag events accepts the drop. After FL_DND_RELEASE, FLTK delivers the
  // dropped text as FL_PASTE, and dropped_ keeps a paste that followed no drop from opening files.
  int handle(int event) override {
    switch (event) {
      case FL_DND_ENTER: case FL_DND_DRAG: case FL_DND_LEAVE:
        return 1;
      case FL_DND_RELEASE:
        dropped_ = true;
        return 1;
      case FL_PASTE: {
        if (!dropped_ || !Fl::event_text() || !Fl::event_length()) return 1;
        dropped_ = false;
        open_dropped(std::string(Fl::event_text(), Fl::event_length()));
        return 1;
      }
      default:
        return Fl_Button::handle(event);
    }
  }

 private:
  static void open_dropped(const std::string& text) {
    // A file manager sends "file://" URIs with %-escapes; plain text is
    // taken as one name per line.
    std::vector<std::string> names;
    // Example of the fallback: "a.txt\r\nb.txt" splits at the newline into "a.txt\r", which loses
    // its '\r', and "b.txt". Empty lines are skipped.
    if (!decode_dropped_uris(text.data(), static_cast<int>(text.size()), names)) {
      names.clear();
      size_t at = 0;
      while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string name = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (!name.empty() && name.back() == '\r') name.pop_back();
        if (!name.empty()) names.push_back(name);
      }
    }
    // The window is opened even when no name was found.
    KovEdit* e = KovEdit::new_window(-1, -1, nullptr);
    bool first = true;
    for (const std::string& name : names) {
      // A load can close the window, and then the remaining names are dropped.
      if (!KovEdit::is_open(e)) return;
      if (name.size() > 255) {
        // A cut name would be another file.
        e->view->message("File name too long: %s", name.c_str());
        continue;
      }
      // Only the first name is loaded with the last argument false; each later one gets true,
      // giving the tabs of the one window.
      KovWidget::load_and_go(e->view, name.c_str(), 0, 0, !first);
      first = false;
    }
  }
  bool dropped_ = false;
};

int launch_icon_size(const char* geometry, int& left, int& top) {
  int w = -1, h = -1, x = 0, y = 0;
  if (geometry) KovEdit::parse_geometry(geometry, w, h, x, y);
  // An unset width gives 32, and a width or height over 64 gives 64. For "48x48-10+20" on a
  // 1920-wide screen, size is 48, left is 1920-10-1-48 = 1861 and top is 19. An offset of 0 gives
  // -1.
  int size = w < 0 ? 32 : w > 64 || h > 64 ? 64 : w;
  int sw = KovEdit::scr_w, sh = KovEdit::scr_h;
  left = x == 0 ? -1 : x > 0 ? x - 1 : sw + x - 1 - size;
  top = y == 0 ? -1 : y > 0 ? y - 1 : sh + y - 1 - size;
  return size;
}

void show_launch_icon() {
  int left, top;
  int size = launch_icon_size(KovEdit::launch_icon_geometry, left, top);
  // A place of -1 becomes 0, the screen's top-left corner.
  Fl_Window* w = new Fl_Window(left < 0 ? 0 : left, top < 0 ? 0 : top, size, size);
  w->border(0);
  Drop* d = new Drop(0, 0, size, size);
  size_t bytes = 0;
  // Icons up to 32 use the small picture, larger ones the 48-pixel picture. Either is scaled by
  // copy() to the exact size, so 64 enlarges the 48-pixel one.
  const char* name = size <= 32 ? "icons/icone.png" : "icons/icone-48.png";
  const unsigned char* data = find_resource(name, &bytes);
  if (data) {
    // The decoded PNG is freed at the end of this block; the button keeps the separate copy.
    Fl_PNG_Image png(name, data, static_cast<int>(bytes));
    d->image(png.copy(size, size));
  }
  d->box(FL_NO_BOX);
  d->callback(new_window_cb);
  w->end();
  w->callback(close_cb);
  w->set_override();
  w->show();
}

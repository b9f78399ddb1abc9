// Opening a file in a window at a remembered place (a large one showing its
// first screen first), and turning a restored backup file back into the
// buffer it saves.
// Fl_X (whether a window waits for its first Expose) is declared for internals only.
#define FL_INTERNALS
#include <FL/Fl.H>
#include <FL/x.H>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include "app/kov_edit.h"
#include "app/startup.h"
#include "app/state_file.h"
#include "core/kov_widget.h"

bool KovEdit::is_open(const KovEdit* e) {
  for (KovEdit* w = the_windows; w; w = w->next)
    if (w == e) return true;
  return false;
}

// Whether a load_and_go is under way: load-file and read-file, which it
// runs, come to it for a large file only from outside.
static bool in_load_and_go = false;
struct FirstScreenGuard {
  bool was = in_load_and_go;
  FirstScreenGuard() { in_load_and_go = true; }
  ~FirstScreenGuard() { in_load_and_go = was; }
};

// Loads the file into w (or a new tab beside it) and puts its point and top
// line where they were.
static bool load_into(KovWidget* w, const char* name, int64_t position, int vshift, bool as_tab) {
  KovEdit* e = KovEdit::owner_of(w);
  if (!e || !name) return false;
  // The command may edit its string argument: it gets a copy.
  std::string arg = name;
  w->push_undo_off();
  bool ok;
  {
    // The commands come back here for a large file: not again.
    FirstScreenGuard inside;
    ok = as_tab ? w->read_file(0, &arg[0]) : w->load_file(0, &arg[0]);
  }
  // Loading into w itself may close it (the file is shown in another
  // window); a new tab leaves w in place.
  bool w_closed = !as_tab && KovWidget::_goodbye_;
  KovWidget::_goodbye_ = false;  // no dispatcher runs here to read it
  if (w_closed || !KovEdit::is_open(e)) return false;
  w->pop_undo_off();
  if (!ok) return false;
  KovWidget* v = e->view;
  int64_t at = position < 0 ? 0 : position > v->length() ? v->length() : position;
  v->set_point(v->text_start + at);
  v->set_cur_line();
  v->make_lines(false);
  if (vshift >= 0 && vshift < v->line_count) v->top_line = vshift;
  v->redraw();
  return true;
}

// Files from this size on show their first screen first: below it the
// whole load takes less than a frame or two.
static constexpr int64_t FIRST_SCREEN_FROM = int64_t(4) << 20;
static constexpr int64_t FIRST_SCREEN_BYTES = int64_t(256) << 10;

// Every event stays queued for FLTK; this only looks for the window's.
static Bool window_shown_event(Display*, XEvent* ev, XPointer arg) {
  auto* want = reinterpret_cast<std::pair<Window, bool>*>(arg);
  if (ev->xany.window == want->first && (ev->type == MapNotify || ev->type == Expose)) want->second = true;
  return False;
}

// Draws a window just shown as soon as the display has mapped it, without
// running the event loop (nothing else may happen in the middle of a load);
// false when it is not mapped within a short time (a slow window manager):
// it is then drawn by the event loop as usual.
static bool paint_when_mapped(Fl_Window* w) {
  Fl_X* x = Fl_X::i(w);
  if (!x || !fl_display) return false;
  std::pair<Window, bool> want{x->xid, false};
  XFlush(fl_display);
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  for (;;) {
    XEvent ev;
    XCheckIfEvent(fl_display, &ev, window_shown_event, reinterpret_cast<XPointer>(&want));
    if (want.second || !x->wait_for_expose) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(fl_display), POLLIN, 0};
    poll(&p, 1, int(left));
  }
  x->wait_for_expose = 0;
  w->redraw();
  Fl::flush();
  return true;
}

// Draws the start of a file just loaded into v when the screen lies inside
// it (where the point puts it too): once the display has mapped a new
// window, at once in a window on the screen.
static void paint_start(KovEdit* e, KovWidget* v) {
  int rows = v->h() / std::max(1, v->line_height) + 1;
  if (std::max(v->top_line, v->cur_line) + rows >= v->line_count) return;
  Fl_X* x = Fl_X::i(e->window);
  if (!x) return;
  if (x->wait_for_expose) paint_when_mapped(e->window);
  else Fl::flush();
}

// A large file opening in a window not yet drawn: the window shows the
// file's first screen before the whole file is read, decoded and indexed,
// which takes time that grows with the file (the fresh memory alone must be
// cleared by the system). The start of the file is loaded as the file would
// be, drawn, and the whole file then replaces it. Whether v holds the start
// (drawn only when the screen lies inside it); false, with nothing loaded,
// when the file is small or its start cannot be shown alone.
static bool show_first_screen(KovWidget* v, const char* path, int64_t position, int vshift) {
  KovEdit* e = KovEdit::owner_of(v);
  // A window's empty view, the window new or on the screen: nothing that a
  // load failing after the start would take away.
  Fl_X* x = e && e->view == v ? Fl_X::i(e->window) : nullptr;
  if (!x || !path || v->length() > 0 || v->file_name || v->modified || v->already_edited(path)) return false;
  int64_t n = KovBuffer::plain_start(path, FIRST_SCREEN_FROM, FIRST_SCREEN_BYTES);
  if (n == 0) return false;
  v->read_limit = n;
  bool ok = load_into(v, path, position, vshift, false);
  if (!KovEdit::is_open(e)) return false;
  v = e->view;
  v->read_limit = 0;  // a load that failed before reading leaves it set
  if (!ok) return false;
  // The screen must lie inside the piece, where the point puts it too.
  paint_start(e, v);
  return true;
}

// The whole load after the start failed (memory short, say): the start
// alone is not the file and must never be saved as it. Its tab goes, as a
// new tab whose load failed goes, with the reason in sight; a window left
// with no other tab keeps an empty one, as a failed load into it leaves it.
static void forget_start(KovEdit* e, KovWidget* v) {
  TabBtn* t = KovEdit::is_open(e) ? e->tab_of(v) : nullptr;
  if (!t) return;  // the load closed it
  std::string why = v->last_message;
  v->set_file_name(nullptr);
  if (e->tab_count() == 1) e->add_tab(e->plus_btn, nullptr);
  e->remove_tab(t);
  if (!why.empty() && KovEdit::is_open(e) && e->view) e->view->message("%s", why.c_str());
}

// A large file opening as a new tab: the tab shows the file's first screen
// before the whole file is read, as a new window does. The tab is made here,
// as read-file makes it, takes the start of the file and is drawn (when its
// window is new, once the display has mapped it). The tab, or null with no
// tab made when the file is small, its start cannot be shown alone or it is
// open already.
static KovWidget* show_first_screen_in_tab(KovWidget* w, const char* path, int64_t position, int vshift) {
  KovEdit* e = KovEdit::editing_window(w);
  if (!e || !path || !Fl_X::i(e->window) || w->already_edited(path)) return nullptr;
  int64_t n = KovBuffer::plain_start(path, FIRST_SCREEN_FROM, FIRST_SCREEN_BYTES);
  if (n == 0) return nullptr;
  e->add_tab(e->plus_btn, nullptr);
  KovWidget* v = e->view;
  memcpy(v->cur_dir, w->cur_dir, sizeof v->cur_dir);
  v->read_limit = n;
  bool ok = load_into(v, path, position, vshift, false);
  if (!KovEdit::is_open(e)) return nullptr;
  TabBtn* t = e->tab_of(v);
  if (!t) return nullptr;  // the load closed it
  v->read_limit = 0;       // a load that failed before reading leaves it set
  if (!ok) {
    // The tab goes; the usual load says why.
    e->remove_tab(t);
    return nullptr;
  }
  paint_start(e, v);
  return v;
}

bool KovWidget::shows_start_first(KovWidget* w, const char* name) {
  return !in_load_and_go && KovEdit::owner_of(w) && !w->already_edited(name) &&
         KovBuffer::plain_start(name, FIRST_SCREEN_FROM, FIRST_SCREEN_BYTES) > 0;
}

bool KovWidget::load_and_go(KovWidget* w, const char* name, int64_t position, int vshift, bool as_tab) {
  FirstScreenGuard inside;
  if (!as_tab) {
    KovEdit* e = KovEdit::owner_of(w);
    bool first_view = e && e->view == w;
    bool start = show_first_screen(w, name, position, vshift);
    // Loading the start may close the window (the file is shown elsewhere).
    if (first_view && (!KovEdit::is_open(e) || e->view != w)) return false;
    if (start) {
      // The whole file replaces its start.
      if (load_into(w, name, position, vshift, false)) return true;
      forget_start(e, w);
      return false;
    }
  } else if (KovWidget* v = show_first_screen_in_tab(w, name, position, vshift)) {
    KovEdit* e = KovEdit::owner_of(v);
    if (load_into(v, name, position, vshift, false)) return true;
    forget_start(e, v);
    return false;
  }
  return load_into(w, name, position, vshift, as_tab);
}

void fix_name(KovEdit* e, const char* name, const char* original) {
  if (!e || !e->view || !name) return;
  const char* slash = strrchr(name, '/');
  const char* base = slash ? slash + 1 : name;
  if (strncmp(base, "._#", 3) != 0) return;
  KovWidget* v = e->view;
  // The copy stays until the buffer is saved or closed: a crash before
  // then still finds the edits there.
  v->backup_file = name;
  std::string label;
  // The file the copy saves, as the state file recorded it; older state
  // files name only copies beside their files, which tell it themselves.
  bool recorded = original && *original;
  if (recorded || !isdigit(static_cast<unsigned char>(base[3]))) {
    std::string real = recorded ? std::string(original) : std::string(name, base) + (base + 3);
    const char* real_base = real.c_str() + real.rfind('/') + 1;
    v->set_file_name(real.c_str());
    v->set_curdir(real.c_str());
    // The mode the copy's name chose ("._#a.c#1" has no known ending) is
    // not the file's own: it is chosen again as loading the file would,
    // by the file's name and the copy's bytes.
    KovMode* was = v->mode;
    if (FILE* f = fopen(name, "rb")) {
      v->set_mode(f, real.c_str(), false);
      fclose(f);
    }
    if (v->mode != was) v->recolour(true);
    // The real file's own time: saving over it is not a change by another program.
    struct stat st;
    v->take_file_time(stat(real.c_str(), &st) == 0 ? &st : nullptr);
    e->set_title(v->short_name);
    label = std::string("*") + real_base;
  } else {
    v->set_file_name(nullptr);
    // Its folder is where it was typed, not the private folder that kept
    // it: a save there would offer that folder.
    if (std::string(name, base - 1) == backup_dir()) {
      v->cur_dir[0] = 0;
      if (v->twin) static_cast<KovWidget*>(v->twin)->cur_dir[0] = 0;
    }
    e->set_title(nullptr);
    label = "*Untitled";
  }
  v->modify_buffer(true);
  if (TabBtn* t = e->tab_of(v)) t->set_label(label.c_str());
}

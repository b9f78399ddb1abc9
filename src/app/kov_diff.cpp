// The diff window: construction, the pane pair with its draggable gap,
// coupled scrolling, the modified icons and closing.
#include "app/kov_diff.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <cstring>

#include "app/views_window.h"
#include "core/kov_widget.h"
#include "dialogs/query.h"
#include "modes/kov_mode.h"

KovDiff* KovDiff::diff_windows = nullptr;

// Neither pane may be dragged narrower than this many pixels.
static constexpr int MIN_PANE_WIDTH = 25;

// ---- the pane pair ----

TwoKov::TwoKov(int x, int y, int w, int h) : OK_Pack(x, y, w, h, OK_Pack::HORIZONTAL) {
  // A push must land in this 6-pixel gap between the panes to start a drag.
  spacing = 6;
}

// Calling Fl_Widget::resize skips Fl_Group's proportional resizing of the panes, so a window
// resize does not rescale a border set by dragging.
void TwoKov::resize(int x, int y, int w, int h) { Fl_Widget::resize(x, y, w, h); }

int TwoKov::handle(int event) {
  switch (event) {
    case FL_PUSH: {
      int ex = Fl::event_x();
      // Only a push inside the gap, right of the left pane's edge and left of the right pane,
      // starts a drag. The geometry is copied so that each drag step applies its total offset to
      // the sizes at the push, not to the last step.
      if (left && right && ex >= left->x() + left->w() && ex < right->x()) {
        dragging = true;
        start_x = ex;
        own_x = x();
        left_w = left->w();
        right_w = right->w();
        right_x = right->x();
        return 1;
      }
      dragging = false;
      break;
    }
    case FL_DRAG:
      if (dragging) {
        int d = Fl::event_x() - start_x;
        // With panes 300 and 400 wide, a drag of +40 gives 340 and 360 and moves the right pane 40
        // pixels right. A step that would leave either pane under 25 pixels is dropped but still
        // consumed.
        if (left_w + d >= MIN_PANE_WIDTH && right_w - d >= MIN_PANE_WIDTH) {
          left->size(left_w + d, left->h());
          right->resize(right_x + d, right->y(), right_w - d, right->h());
          if (window()) window()->redraw();
        }
        return 1;
      }
      break;
    case FL_RELEASE:
      if (dragging) {
        dragging = false;
        return 1;
      }
      break;
    default:
      break;
  }
  // Pushes outside the gap, and every other event, go on to the panes.
  return OK_Pack::handle(event);
}

// ---- callbacks ----

KovDiff* KovDiff::of(const KovWidget* pane) {
  if (!pane) return nullptr;
  // Once a window is unlinked it is no longer found, so its panes give null.
  for (KovDiff* d = diff_windows; d; d = d->next)
    if (pane == d->left || pane == d->right) return d;
  return nullptr;
}

KovEdit* KovDiff::as_owner() { return reinterpret_cast<KovEdit*>(static_cast<KovBase*>(this)); }

void KovDiff::idle_handler(void* pane) {
  // Removed first, so each add_idle gives exactly one redraw.
  Fl::remove_idle(idle_handler, pane);
  static_cast<KovWidget*>(pane)->redraw();
}

void KovDiff::vshift_cb(KovWidget* pane, void* data, int top) {
  KovWidget* partner = static_cast<KovWidget*>(data);
  // The top_line test stops the echo: when the partner's own scroll calls back here, this pane
  // already shows that top line. A pane of a window that is gone does nothing.
  if (!of(pane) || !partner || partner->top_line == top) return;
  // Line starts are built first, because line_count and lines are read below.
  partner->make_lines(false);
  int last = partner->line_count > 0 ? partner->line_count - 1 : 0;
  if (top > last) top = last;
  if (top < 0) top = 0;
  // The point moves with the view, so that the partner's next draw keeps
  // the new top line instead of scrolling back to its point.
  int pl = partner->line_bsearch(partner->point, 0, partner->line_count);
  int moved = pl + (top - partner->top_line);
  if (moved < top) moved = top;
  if (partner->visible_lines > 0 && moved > top + partner->visible_lines - 1)
    moved = top + partner->visible_lines - 1;
  if (moved > last) moved = last;
  if (moved < 0) moved = 0;
  partner->set_point(partner->lines[moved]);
  partner->top_line = top;
  partner->suppress_scroll_cb = true;  // its draw must not scroll us back
  // The redraw waits for the idle loop and is queued only once, however many scrolls arrive before
  // it.
  if (!Fl::has_idle(idle_handler, partner)) Fl::add_idle(idle_handler, partner);
}

void KovDiff::set_l_modified(bool m) {
  // Called from diff_modif_cb and once at construction; it swaps the image and repaints only this
  // button.
  modified_btn->image(KovEdit::icon(m ? "pt_rouge.png" : "pt_vert.png"));
  modified_btn->redraw();
}

void KovDiff::set_r_modified(bool m) {
  r_modified_btn->image(KovEdit::icon(m ? "pt_rouge.png" : "pt_vert.png"));
  r_modified_btn->redraw();
}

void KovDiff::diff_modif_cb(KovBuffer* b, int m) {
  // The buffer is one of the panes, so the cast reaches its widget. A pane of no diff window is
  // ignored, and any pane other than left counts as right.
  KovWidget* pane = static_cast<KovWidget*>(b);
  KovDiff* d = of(pane);
  if (!d) return;
  if (pane == d->left) d->set_l_modified(m);
  else d->set_r_modified(m);
}

// The window manager's close button closes like close-window; a key never
// closes the window (FLTK's Escape).
static void window_close_cb(Fl_Widget*, void* data) {
  if (ViewsWindow::callback_by_key()) return;
  static_cast<KovDiff*>(data)->close(0, true);
}

// ---- construction ----

static void set_file_icons(Fl_Button* charset, Fl_Button* eol, const KovWidget* pane) {
  charset->image(KovEdit::icon(pane->file_flags & KovBuffer::FILE_UTF8 ? "utf8.png" : "iso1.png"));
  eol->image(KovEdit::icon(pane->file_flags & KovBuffer::FILE_CRLF ? "dos.png" : "unx.png"));
}

KovDiff::KovDiff(const char* left_file, const char* right_file, int ncol, int nlin) {
  // kind 0 tells KovBase's hooks that this is not an editing window. forces_fundamental then
  // answers true, and the mode and submode hooks do nothing.
  kind = 0;
  KovEdit::make_icons();
  // The panes may be the first widgets of the process.
  if (!KovWidget::fundamental_mode) KovWidget::fundamental_mode = builtin_fundamental_mode();
  KovMode* diff_mode = KovEdit::name2mode("Diff");
  // Without a mode named Diff, the first loaded mode is used, or else the built-in fundamental
  // one.
  if (!diff_mode) diff_mode = KovEdit::n_modes > 0 && KovEdit::the_modes[0] ? KovEdit::the_modes[0]
                                                                            : KovWidget::fundamental_mode;
  fl_font(KovWidget::mono_font, KovWidget::default_font_size);
  int cw = static_cast<int>(fl_width(' '));
  // Cell sizes are kept at 1 pixel or more, because size_range below steps by them.
  if (cw < 1) cw = 1;
  int ch = fl_height() + (diff_mode ? diff_mode->line_spacing_offset : 0);
  if (ch < 1) ch = 1;
  const int gui = KovEdit::gui_font_size;
  // For ncol 80 and cw 8, the window is (80 + 10) * 8 + 16 = 736 pixels wide.
  const int width = (ncol + 10) * cw + 16;
  const int pane_h = nlin * ch + 6;
  const int bar = gui + 6;
  const int height = pane_h + bar;

  window = new ViewsWindow(width, height, this);
  window->label("Diff window");
  window->xclass("orvn");
  window->color(KovEdit::gui_background);
  window->user_data(this);
  window->callback(window_close_cb, this);

  outer = new OK_Pack(2, 0, width - 4, height, OK_Pack::VERTICAL);
  outer->color(KovEdit::gui_background);
  // When the prompt line opens, it answers whichever pane focus_view names.
  query = new Query(2, 0, width - 4, KovWidget::default_font_size + 11, as_owner());
  query->asker = &focus_view;
  query->hide();

  panes = new TwoKov(2, 0, width - 4, pane_h);
  panes->color(KovEdit::gui_background);
  // With ncol 80 and cw 8, the left pane is 342 wide at x 1 and the right pane is 381 wide at x
  // 356, leaving the gap where TwoKov takes drags.
  const int left_w = (ncol + 5) * cw / 2 + 2;
  const int right_x = (ncol + 5) * cw / 2 + 16;
  const int right_w = (ncol + 15) * cw / 2 + 1;
  left = new KovWidget(1, 0, left_w, pane_h);
  right = new KovWidget(right_x, 0, right_w, pane_h);
  panes->left = left;
  panes->right = right;
  // Width gained or lost by the window goes to the right pane.
  panes->resizable(right);
  panes->end();
  for (KovWidget* p : {left, right}) {
    p->mode = p->mode_in_force = diff_mode;
    attach(p, as_owner());
    p->diff_pane = 1;
    p->modified_cb = diff_modif_cb;
    // Both panes count undo steps on the window's shared_seq, and each pane's scroll callback gets
    // its partner as data.
    p->seq = &shared_seq;
    p->scroll_cb = vshift_cb;
    p->scroll_cb_data = other(p);
    p->diff_partner = other(p);
  }
  // Only the right pane shows line numbers.
  left->line_numbers = 0;
  right->line_numbers = 1;

  status = new OK_Pack(2, 0, width - 4, bar, OK_Pack::HORIZONTAL);
  status->spacing = 3;
  status->color(KovEdit::gui_background);
  auto button = [&](int w) {
    Fl_Button* b = new Fl_Button(0, 0, w, bar);
    b->box(FL_NO_BOX);
    b->clear_visible_focus();  // a click leaves the keys with the panes
    b->color(KovEdit::gui_background);
    b->labelcolor(KovEdit::gui_foreground);
    return b;
  };
  auto name_box = [&](Fl_Align side) {
    Fl_Box* b = new Fl_Box(0, 0, 40, bar);
    b->box(FL_FLAT_BOX);
    b->color(KovEdit::gui_background);
    b->labelcolor(KovEdit::gui_foreground);
    b->labelfont(FL_BOLD);
    b->labelsize(gui);
    b->align(FL_ALIGN_INSIDE | side);
    return b;
  };
  // Creation order is the bar's left-to-right order: the left pane's icons and name, then the
  // version box that takes any extra width, then the right pane's name and icons, mirrored.
  modified_btn = button(gui + 4);
  charset_btn = button(24);
  eol_btn = button(24);
  left_name = name_box(FL_ALIGN_LEFT);
  version_box = new Fl_Box(0, 0, 100, bar, KovEdit::version_text);
  version_box->box(FL_FLAT_BOX);
  version_box->color(KovEdit::gui_background);
  version_box->labelcolor(KovEdit::gui_foreground);
  version_box->labelsize(gui);
  right_name = name_box(FL_ALIGN_RIGHT);
  r_charset_btn = button(24);
  r_eol_btn = button(24);
  r_modified_btn = button(gui + 4);
  status->resizable(version_box);
  status->end();

  outer->resizable(panes);
  outer->end();
  window->resizable(outer);
  window->end();

  // Loading writes no undo records; the alignment is not an edit either.
  std::string missing;
  for (KovWidget* p : {left, right}) {
    const char* path = p == left ? left_file : right_file;
    // Only the first file that cannot be read is remembered; a null path leaves missing empty.
    p->undo_off = 1;
    if (!path || !p->KovBuffer::load_file(path)) {
      if (missing.empty()) missing = path ? path : "";
    }
    p->undo_off = 0;
    // A freshly loaded buffer starts unmodified.
    p->modify_buffer(false);
  }
  fl_font(FL_HELVETICA_BOLD, gui);
  for (KovWidget* p : {left, right}) {
    Fl_Box* box = p == left ? left_name : right_name;
    const char* path = p == left ? left_file : right_file;
    // Each name box is as wide as its bold label plus 6 pixels.
    box->copy_label(p->short_name ? p->short_name : path ? path : "");
    box->size(static_cast<int>(fl_width(box->label())) + 6, bar);
  }
  set_file_icons(charset_btn, eol_btn, left);
  set_file_icons(r_charset_btn, r_eol_btn, right);
  set_l_modified(false);
  set_r_modified(false);

  left->diff(right);
  // The diff's message is saved before message() can replace it. A message about an unreadable
  // file takes its place.
  std::string score = left->last_message;
  if (!missing.empty()) left->message("Cannot read %s", missing.c_str());
  else if (!score.empty()) left->last_message = score;

  // The window is at least 12 columns wide and one status bar high, and it resizes in steps of two
  // columns and one line.
  window->size_range(12 * cw, gui + 10, 0, 0, 2 * cw, ch);
  focus_view = right;
  // Pushed onto the front of diff_windows before showing, so that of() finds the panes from their
  // first event.
  next = diff_windows;
  diff_windows = this;
  outer->layout();
  window->show();
  right->take_focus();
}

KovDiff::~KovDiff() {
  // Also runs on a delete outside close(). Repeating unlink and release_panes after close() finds
  // nothing left to undo.
  unlink();
  release_panes();
}

// The panes outlive this object until FLTK deletes the window: nothing of
// theirs may point here any more.
void KovDiff::release_panes() {
  for (KovWidget* p : {left, right}) {
    if (!p) continue;
    // A redraw still queued would otherwise run after the window is gone.
    Fl::remove_idle(idle_handler, p);
    // shared_seq is a field of this object, so each pane goes back to its own counter.
    p->seq = &p->own_seq;
    p->scroll_cb = nullptr;
    p->scroll_cb_data = nullptr;
    p->diff_partner = nullptr;
    p->modified_cb = nullptr;
    p->owner = nullptr;
    p->host = nullptr;
  }
}

void KovDiff::unlink() {
  // Walking the link pointers removes this window from the head of the list or from the middle in
  // the same way.
  for (KovDiff** p = &diff_windows; *p; p = &(*p)->next) {
    if (*p == this) {
      *p = next;
      break;
    }
  }
  next = nullptr;
}

bool KovDiff::close(int how, bool ask) {
  // how 2 closes without a question. Otherwise one question covers both panes and is asked for the
  // first modified, writable one.
  if (how != 2 && ask) {
    for (KovWidget* p : {left, right}) {
      if (p->modified && !p->read_only) {
        if (!query_yes_no("Modified buffer, still close? [Y/n]", true)) return false;
        break;
      }
    }
  }
  unlink();
  release_panes();
  // An open prompt is cancelled before its window is hidden.
  if (query && query->active) query->cancel();
  window->hide();
  // FLTK deletes the window and the panes later, but this object goes now, so nothing may follow
  // delete this.
  Fl::delete_widget(window);
  delete this;
  return true;
}

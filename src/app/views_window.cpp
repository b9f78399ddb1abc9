// Keys that no widget of an editing or diff window took go to its view.
#include "app/views_window.h"

#include <FL/Fl.H>

#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "dialogs/query.h"

int ViewsWindow::handle(int event) {
  if (event != FL_KEYBOARD && event != FL_SHORTCUT) return RegionWindow::handle(event);
  // A shortcut is offered to the window's widgets first, as FLTK does.
  if (event == FL_SHORTCUT && RegionWindow::handle(event)) return 1;
  KovWidget* v = owner_ ? owner_->focus_view : nullptr;
  // A question takes its window's keys before any widget sees them.
  if (!v || !v->visible_r() || (owner_->query && owner_->query->active)) return RegionWindow::handle(event);
  Fl_Widget* f = Fl::focus();
  // A key typed in another window, offered here because the pointer is here.
  if (event == FL_SHORTCUT && (f ? f->top_window() != this : Fl::first_window() != this)) return 0;
  if (f == v) return 0;  // the view had it and let it go: it is not for a view
  v->take_focus();
  return v->handle(FL_KEYBOARD);
}

bool ViewsWindow::callback_by_key() { return Fl::event() == FL_SHORTCUT || Fl::event() == FL_KEYBOARD; }

// Dragging tabs: within the bar to reorder them, onto another editing window
// to move the buffer there, or out of every window to give it a window.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include "app/kov_edit.h"
#include "core/kov_widget.h"

static const unsigned NEW_WINDOW_COLOUR = 0x80E0FF00;
static const unsigned REFUSED_COLOUR = 0xC0808000;

// The editing window under a root position, other than `except`.
static KovEdit* window_at(int rx, int ry, KovEdit* except) {
  for (KovEdit* e = KovEdit::the_windows; e; e = e->next) {
    if (e == except || !e->window->shown()) continue;
    Fl_Window* w = e->window;
    if (rx >= w->x() && rx < w->x() + w->w() && ry >= w->y() && ry < w->y() + w->h()) return e;
  }
  return nullptr;
}

static bool over_own(KovEdit* e, int rx, int ry) {
  Fl_Window* w = e->window;
  return rx >= w->x() && rx < w->x() + w->w() && ry >= w->y() && ry < w->y() + w->h();
}

// A press becomes a drag once the pointer leaves the 5-pixel square around it.
bool My_TabGroup::past_click(int rx, int ry) const {
  return abs(rx - push_x) > 5 || abs(ry - push_y) > 5;
}

// Over the bar, the pushed tab goes before the tab whose left half holds the
// pointer (window coordinates).
void My_TabGroup::move_pushed_to(int ex, int ey) {
  if (ey >= y() + h()) return;
  for (int i = 0; i < children(); i++) {
    Fl_Widget* c = child(i);
    if (c == pushed) continue;
    if (ex >= c->x() && ex < c->x() + c->w() / 2) {
      insert(*pushed, c);
      layout();
      redraw();
      return;
    }
  }
}

int My_TabGroup::handle(int event) {
  int rx = Fl::event_x_root(), ry = Fl::event_y_root();
  switch (event) {
    case FL_PUSH: {
      pushed = nullptr;
      dragged = false;
      push_x = rx;
      push_y = ry;
      for (int i = 0; i < children(); i++) {
        Fl_Widget* c = child(i);
        if (c == owner->plus_btn) continue;
        TabBtn* t = static_cast<TabBtn*>(c);
        if (Fl::event_inside(t) && !Fl::event_inside(t->close_btn)) pushed = t;
      }
      if (!pushed) return OK_Pack::handle(event);
      return 1;
    }
    case FL_DRAG: {
      if (!pushed) return OK_Pack::handle(event);
      if (!dragged && !past_click(rx, ry)) return 1;
      if (!dragged) {
        dragged = true;
        drag_icon = new Fl_Window(rx + 8, ry + 8, pushed->w(), h());
        drag_icon->border(0);
        drag_label = new Fl_Box(0, 0, pushed->w(), h(), pushed->label_btn->label());
        drag_label->box(FL_FLAT_BOX);
        drag_label->labelsize(KovEdit::gui_font_size);
        drag_icon->end();
        drag_icon->set_override();
        drag_icon->show();
      }
      drag_icon->position(rx + 8, ry + 8);
      KovEdit* other = window_at(rx, ry, owner);
      unsigned colour;
      if (over_own(owner, rx, ry)) {
        colour = pushed->active ? KovEdit::active_tab_colour : KovEdit::inactive_gui_background;
        move_pushed_to(Fl::event_x(), Fl::event_y());
      } else if (other) {
        colour = other->wall_chart ? REFUSED_COLOUR : 95;
      } else {
        colour = owner->tab_count() > 1 ? NEW_WINDOW_COLOUR : REFUSED_COLOUR;
      }
      drag_label->color(colour);
      drag_label->redraw();
      return 1;
    }
    case FL_RELEASE: {
      if (!pushed) return OK_Pack::handle(event);
      // The last move may come folded into the release (the toolkit merges
      // the moves it has queued and hands on the release first): the tab is
      // dropped where the button goes up, whatever moves were seen before.
      if (!dragged && past_click(rx, ry)) dragged = true;
      if (dragged && over_own(owner, rx, ry)) move_pushed_to(Fl::event_x(), Fl::event_y());
      TabBtn* t = pushed;
      pushed = nullptr;
      if (drag_icon) {
        drag_icon->hide();
        Fl::delete_widget(drag_icon);
        drag_icon = nullptr;
      }
      if (!dragged) {
        if (owner->current_tab != t) t->set_current();
        return 1;
      }
      dragged = false;
      if (over_own(owner, rx, ry)) return 1;
      KovEdit* other = window_at(rx, ry, owner);
      if (other && other->wall_chart) return 1;
      if (!other && owner->tab_count() < 2) return 1;
      if (t == owner->current_tab) owner->join();
      KovWidget* v = t->view;
      t->view = nullptr;  // the buffer moves with its view
      KovEdit* from = owner;
      if (from->tab_count() > 1) {
        from->remove_tab(t);
      }
      if (other) {
        other->add_tab(other->plus_btn, v);
      } else {
        KovEdit* n = KovEdit::new_window(rx, ry, v);
        n->set_title(v->short_name);
      }
      if (from->tab_count() == 1 && !from->current_tab->view) from->close(2, false);
      return 1;
    }
    default:
      return OK_Pack::handle(event);
  }
}

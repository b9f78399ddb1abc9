// Interim key dispatcher: printable characters insert, the arrows, page keys,
// Home and End move, Return, BackSpace and Delete edit. The keymap-driven
// dispatcher replaces this file.
#include "core/key_codes.h"
#include "core/kov_widget.h"

static void move_lines(KovWidget* w, int n) {
  w->make_lines(false);
  w->move_to_line(w->point_line() + n);
}

void KovWidget::key_to_command(int key) {
  follow_point = true;
  sel_active = 0;
  unsigned char c = static_cast<unsigned char>(key);
  switch (key) {
    case KC_LEFT:
      if (point > text_start) set_point(point - 1);
      goal_reset = 1;
      break;
    case KC_RIGHT:
      if (point < text_end) set_point(point + 1);
      goal_reset = 1;
      break;
    case KC_UP: move_lines(this, -1); break;
    case KC_DOWN: move_lines(this, 1); break;
    case KC_PAGE_UP: move_lines(this, -(visible_lines > 1 ? visible_lines - 1 : 1)); break;
    case KC_PAGE_DOWN: move_lines(this, visible_lines > 1 ? visible_lines - 1 : 1); break;
    case KC_HOME:
      while (point > text_start && point[-1] != '\n') set_point(point - 1);
      goal_reset = 1;
      break;
    case KC_END:
      while (point < text_end && *point != '\n') set_point(point + 1);
      goal_reset = 1;
      break;
    case 8:
      if (point > text_start) {
        set_point(point - 1);
        delete_char(1);
      }
      break;
    case 127:
      delete_char(1);
      break;
    case 13:
      c = monoline ? 0xA0 : '\n';
      insert_string(&c, 1, nullptr);
      break;
    case 9:
      insert_string(&c, 1, nullptr);
      break;
    default:
      if ((key >= 32 && key <= 126) || (key >= 160 && key <= 255)) insert_string(&c, 1, nullptr);
      else message("Not yet available: key %d", key);
      break;
  }
  redraw();
}

void KovWidget::cancel_key_state() {}

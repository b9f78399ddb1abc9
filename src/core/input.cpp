// The widget's event side: keys become key codes for the dispatcher; presses,
// drags and releases set the point and the selection, count multiple clicks,
// drive the scroll lift and right-button panning; the wheel scrolls.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/key_codes.h"
#include "core/kov_widget.h"
#include "modes/kov_mode.h"
#include "modes/kov_settings.h"

// These statics are class members, so the press count, the drag modes and the lift grab are shared
// by every KovWidget rather than kept per widget.
bool KovWidget::multiple_click = false;
bool KovWidget::word_select = false;
bool KovWidget::line_select = false;
uint64_t KovWidget::press_time = 0;
int KovWidget::press_count = 0;
int KovWidget::press_button = 0;
int64_t KovWidget::position_when_pressed = 0;
int KovWidget::lift_offset = 0;
bool KovWidget::in_sbar = false;
bool KovWidget::in_lift = false;
int KovWidget::pan_top_line = 0;
int KovWidget::pan_hscroll = 0;
char* KovWidget::clipboard_buffer = nullptr;
int KovWidget::clipboard_buffer_len = 0;
// handle_push multiplies this by 1000 before comparing it with the difference of two current_time
// readings.
int KovWidget::click_interval = 250;
bool KovWidget::select_do_copy = true;
int KovWidget::wheel_normal = 2;
int KovWidget::wheel_accel = 2;
// handle_wheel divides this by 1000.0 for Fl::add_timeout, which takes seconds, so 500 waits half
// a second after the last wheel step.
int KovWidget::shape_timeout = 500;
bool KovWidget::us_keyboard = false;
// handle_key compares these with the keysym plus 0x40000 for Ctrl and 0x20000 for Shift; a value
// of 0 turns the check off.
int KovWidget::pop_symbol = 0;
int KovWidget::pop_emoji = 0;

// Ends of the unit (word or line) the multiple click started on; a drag keeps
// it selected and moves the other end by whole units.
static unsigned char* anchor_from = nullptr;
// Set only by double_click and triple_click; mouse_drag reads them only while word_select or
// line_select is on.
static unsigned char* anchor_to = nullptr;

static void clear_status(KovWidget* w) {
  w->message(nullptr);
}

// --- keys ---

void KovWidget::key_pressed(int keysym, int ch) {
  paste_to_buffer = false;
  // A negative code means the key maps to nothing, and returning here leaves follow_point
  // unchanged.
  int code = key_code(keysym, ch, event_state);
  if (code < 0) return;
  follow_point = true;   // whatever the key does, the point stays in view
  key_to_command(code);
}

// Reads the modifiers, handles the symbol and emoji keys, and otherwise converts the event text to
// internal code before calling key_pressed; key_letter is filled only for the length of that one
// call.
static int handle_key(KovWidget* w) {
  w->event_state = Fl::event_state() & KEY_STATE_MASK;
  int keysym = Fl::event_key();
  if (!w->monoline && (KovWidget::pop_symbol || KovWidget::pop_emoji)) {
    // For example, Ctrl+Shift+A gives keysym | 0x40000 | 0x20000, which must equal pop_symbol or
    // pop_emoji exactly.
    int k = keysym | (w->event_state & KEY_CTRL ? 0x40000 : 0) | (w->event_state & KEY_SHIFT ? 0x20000 : 0);
    if (k == KovWidget::pop_symbol || k == KovWidget::pop_emoji) {
      if (k == KovWidget::pop_symbol) w->insert_symbol();
      else w->insert_emoji();
      return 1;
    }
  }
  int len = Fl::event_length();
  // Keys that type no text, such as arrows and function keys, reach the dispatcher with ch = -1.
  if (len < 1) {
    w->key_pressed(keysym, -1);
    return 1;
  }
  unsigned char in[64], out[64];
  // Text longer than the 64-byte buffers is cut to its first 64 bytes.
  if (len > static_cast<int>(sizeof in)) len = sizeof in;
  memcpy(in, Fl::event_text(), len);
  // A key's control character is its code as it stands: the conversion of
  // typed text drops carriage returns, which would leave Ctrl+M without one.
  int n = 1;
  if (len == 1 && in[0] < 0x20) out[0] = in[0];
  else n = w->typed_to_internal(in, out, len);
  int ch = n > 0 ? out[0] : -1;
  // A tab character clears Ctrl, so the key code for Ctrl+Tab is the one for Tab.
  if (ch == 9) w->event_state &= ~KEY_CTRL;
  // With us_keyboard set, Ctrl with a digit passes the digit itself as the character, whatever
  // text the event carried.
  if ((w->event_state & KEY_CTRL) && keysym >= '0' && keysym <= '9' && KovWidget::us_keyboard) ch = keysym;
  // A character without an internal code (a Cyrillic letter) stays in the
  // text as its raw UTF-8 bytes, but a key code carries only the first: the
  // dispatcher takes the whole letter from here.
  // So does an emoji of the internal code (0x80-0x9F), whose byte is also
  // the code of a special key (0x80 is Left).
  bool emoji = n == 1 && ch >= 0x80 && ch <= 0x9F;
  // A sequence longer than key_letter is not stored, and key_letter_len stays 0.
  bool letter = emoji || (n > 1 && n <= static_cast<int>(sizeof w->key_letter));
  if (letter) memcpy(w->key_letter, out, n);
  w->key_letter_len = letter ? n : 0;
  w->key_pressed(keysym, ch);
  // Cleared after dispatch, so nothing that runs later sees this key's letter.
  w->key_letter_len = 0;
  return 1;
}

// --- positions ---

unsigned char* KovWidget::coords2pos(int cx, int cy) {
  // Converts widget pixels to a text position. The row skips a 4-pixel top margin; for example,
  // with line_height 20 and top_line 10, cy 47 gives 43 / 20 = 2, which is row 12. A row past the
  // last line gives text_end.
  make_lines(false);
  int lh = std::max(1, line_height);
  int row = std::clamp(cy - 4, 0, std::max(0, h())) / lh + top_line;
  if (row >= line_count) return text_end;
  unsigned char* start = lines[row];
  unsigned char* attr = style_start + (start - text_start);
  // The column skips the gutter plus 13 pixels and adds hscroll, so that a scrolled view maps to
  // the right character.
  return start + to_curcol(std::max(0, cx - gutter_width - 13) + hscroll, start, attr, true);
}

// The pixel goal column is saved before set_point and put back after it, and goal_reset is
// cleared, so a run of line moves keeps the same column across short lines.
void KovWidget::move_to_line(int target) {
  make_lines(false);
  refresh_goal_column();
  target = std::clamp(target, 0, std::max(0, line_count - 1));
  unsigned char* start = lines[target];
  unsigned char* attr = style_start + (start - text_start);
  int goal = goal_col_px;
  set_point(start + to_curcol(goal, start, attr, true));
  goal_col_px = goal;
  goal_reset = 0;
}

bool KovWidget::scroll_view(int n) {
  make_lines(false);
  int pl = point_line();
  if (n > 0) {
    if (pl >= line_count - 1) return false;
    move_to_line(pl + std::min(n, line_count - 1 - pl));
    top_line = std::min(top_line + n, line_count - 1);
  } else if (n < 0) {
    if (top_line == 0) return false;
    // Upward, both move by at most top_line: with top_line 3 and n = -5, each moves up 3.
    int k = std::min(-n, top_line);
    top_line -= k;
    move_to_line(pl - k);
  }
  follow_point = true;
  redraw();
  return true;
}

// --- selection ---

void KovWidget::copy_selection_if_asked() {
  // Copies when select_do_copy differs from "only Shift held": by default any selection is copied
  // except one made with Shift alone, and with the setting off only a Shift selection is copied.
  bool shift_only = event_state == KEY_SHIFT;
  if (select_do_copy == shift_only || !sel_start || !sel_end || sel_start == sel_end) return;
  unsigned char* lo = std::min(sel_start, sel_end);
  unsigned char* hi = std::max(sel_start, sel_end);
  copy_to_clipboard(lo, static_cast<int>(hi - lo));
}

// Returns 0 and leaves the selection untouched on null, at text_end or on a delimiter; otherwise
// it selects the half-open run of non-delimiters around p.
int KovWidget::select_word(unsigned char* p) {
  if (!p || p >= text_end || is_delimiter(*p)) return 0;
  unsigned char* from = p;
  while (from > text_start && !is_delimiter(from[-1])) from--;
  unsigned char* to = p;
  while (to < text_end && !is_delimiter(*to)) to++;
  sel_start = from;
  sel_end = to;
  sel_active = 1;
  copy_selection_if_asked();
  redraw();
  return 1;
}

// Logical line around p: soft breaks (style byte 2) do not end it.
static void logical_line(KovWidget* w, unsigned char* p, unsigned char*& from, unsigned char*& to) {
  from = p;
  // Walks back over soft-break newlines and stops just after the first hard newline.
  while (from > w->text_start && !(from[-1] == '\n' && w->style_start[from - 1 - w->text_start] != SOFT_BREAK))
    from--;
  to = p;
  while (to < w->text_end && !(*to == '\n' && w->style_start[to - w->text_start] != SOFT_BREAK)) to++;
  if (to < w->text_end) to++;   // the newline belongs to the line
}

void KovWidget::select_line(unsigned char* p) {
  if (!p) return;
  logical_line(this, p, sel_start, sel_end);
  sel_active = 1;
  copy_selection_if_asked();
  redraw();
}

void KovWidget::clear_selection() {
  if (!sel_active) return;
  sel_active = 0;
  redraw();
}

// Uses sel_start as set by the first press. A press on a delimiter selects nothing, and the
// anchors collapse to that point, so a drag grows words from there. Buttons other than 1 only set
// multiple_click.
void KovWidget::double_click(int button) {
  message("Double click");
  multiple_click = true;
  if (button != 1) return;
  word_select = true;
  unsigned char* p = sel_start;
  if (select_word(p)) {
    anchor_from = sel_start;
    anchor_to = sel_end;
  } else {
    anchor_from = anchor_to = p;
  }
}

void KovWidget::triple_click(int button) {
  message("Triple click");
  multiple_click = true;
  word_select = false;
  if (button != 1) return;
  line_select = true;
  // Starts from the lower end of the selection, which after a double click is the word start, or
  // from the point if nothing is selected.
  select_line(sel_start ? std::min(sel_start, sel_end) : point);
  anchor_from = sel_start;
  anchor_to = sel_end;
}

// --- presses, drags, releases ---

void KovWidget::button_pressed(int button, int ex, int ey) {
  if (button == 2) {
    // In FLTK, source 1 is the clipboard and 0 is the primary selection, so Shift with the middle
    // button pastes the clipboard.
    Fl::paste(*this, event_state == KEY_SHIFT ? 1 : 0);
    return;
  }
  if (button == 3) {
    if (monoline) return;
    // A right click outside a selection moves the nearer end out to it; a click inside leaves it
    // as it is. lo and hi are references to whichever member is smaller or larger.
    if (sel_active && sel_start && sel_end && sel_start != sel_end) {
      unsigned char* p = coords2pos(ex, ey);
      unsigned char*& lo = sel_start < sel_end ? sel_start : sel_end;
      unsigned char*& hi = sel_start < sel_end ? sel_end : sel_start;
      if (p < lo) lo = p;
      else if (p > hi) hi = p;
      redraw();
    } else {
      // With no selection, the right button starts panning from the current pointer and view,
      // which mouse_drag measures against.
      panning = true;
      pan_x = ex;
      pan_y = ey;
      pan_top_line = top_line;
      pan_hscroll = hscroll;
    }
    return;
  }
  if (button != 1) return;
  if (monoline || ex < w() - lift_width) {
    // A plain press collapses the selection at the click. position_when_pressed is its offset from
    // the point, and a release with that offset at 0 and no drag only deactivates the selection.
    sel_start = sel_end = coords2pos(ex, ey);
    position_when_pressed = sel_start - point;
    return;
  }
  // In the lift column: grab the lift, or page by one lift length.
  in_sbar = true;
  // H is the track height without the two 4-pixel margins, and ly is the pointer measured from the
  // track top.
  int H = h() - 8, top, len;
  lift_geometry(top, len);
  int ly = ey - 4;
  // Within 30 pixels of the lift counts as a grab. lift_offset keeps the grab point so the lift
  // does not jump, and mouse_drag applies it at once.
  if (ly >= top - 30 && ly <= top + len + 30) {
    lift_offset = ey - top - 1;
    lift_state = 2;
    in_lift = true;
    mouse_drag(1, ex, ey);
    return;
  }
  int target = ly < top ? top - len : top + len;
  lift_offset = ey - target;
  if (line_count > 1 && H > 0) {
    // Maps a track pixel to a line: with H 400 and 1001 lines, target 100 gives 100 * 1000 / 400 =
    // 250. The 64-bit product keeps long texts from overflowing.
    int wanted = static_cast<int>(static_cast<int64_t>(std::max(0, target)) * (line_count - 1) / H);
    wanted = std::clamp(wanted, 0, line_count - 1);
    if (wanted != top_line) scroll_view(wanted - top_line);
  }
  redraw();
}

void KovWidget::mouse_drag(int button, int ex, int ey) {
  if (button == 1 && in_sbar) {
    // A press in the column that did not grab the lift sets in_sbar but not in_lift, so its drags
    // do nothing.
    if (!in_lift) return;
    int H = h() - 8;
    if (line_count <= 1 || H <= 0) return;
    int wanted = static_cast<int>(static_cast<int64_t>(ey - lift_offset) * (line_count - 1) / H);
    wanted = std::clamp(wanted, 0, line_count - 1);
    if (wanted != top_line) scroll_view(wanted - top_line);
    show_overview = true;
    redraw();
    return;
  }
  if (button == 1 && (line_select || word_select)) {
    unsigned char* p = coords2pos(ex, ey);
    unsigned char *from, *to;
    if (line_select) {
      logical_line(this, p, from, to);
    } else {
      from = to = p;
      while (from > text_start && !is_delimiter(from[-1])) from--;
      while (to < text_end && !is_delimiter(*to)) to++;
    }
    // At or after anchor_from, the selection runs from the anchor to whichever ends later, the
    // unit or the anchor. Before it, the selection runs from anchor_to back to the unit start, so
    // sel_start may exceed sel_end; other methods order the ends with min and max.
    if (p >= anchor_from) {
      sel_start = anchor_from;
      sel_end = std::max(to, anchor_to);
    } else {
      sel_start = anchor_to;
      sel_end = from;
    }
    sel_active = 1;
  } else if (button == 1 && !multiple_click) {
    sel_end = coords2pos(ex, ey);
    sel_active = 1;
  } else if (button == 3 && panning && !monoline) {
    int lh = std::max(1, line_height);
    // For example, with line_height 20, a pointer 60 pixels below pan_y aims three lines above
    // pan_top_line; top_line steps at most one line toward that per drag event.
    int wanted = pan_top_line - (ey - pan_y) / lh;
    int hs = std::max(0, pan_hscroll + pan_x - ex);
    // Horizontal panning follows the pointer but is kept at 0 or more, and is applied only below
    // twice the widget width.
    if (hs < 2 * w()) {
      hscroll = hs;
      follow_point = false;
    }
    wanted = std::clamp(wanted, 0, std::max(0, line_count - 1));
    if (wanted > top_line) top_line++;
    else if (wanted < top_line) top_line--;
    redraw();
    return;
  } else {
    return;
  }
  // Kept relative to the point, so button_released can tell whether the drag moved away from it.
  if (sel_end) position_when_pressed = sel_end - point;
  redraw();
}

void KovWidget::button_released(int button) {
  // Clears the "Double click" or "Triple click" message.
  if (press_count >= 2) clear_status(this);
  multiple_click = word_select = line_select = false;
  show_overview = false;
  panning = false;
  // State 2 is the grabbed lift; a release drops it to 1.
  if (lift_state == 2) lift_state = 1;
  if (in_sbar) {
    in_sbar = in_lift = false;
    redraw();
    return;
  }
  if (button != 1) return;
  if (position_when_pressed == 0 && sel_start == sel_end) {
    sel_active = 0;
    redraw();
    return;
  }
  word_replace_mode = false;   // a click ends word-replace typing
  if (sel_end) {
    // A release that made a selection or moved the position puts the point at sel_end, the end the
    // pointer left on.
    set_point(sel_end);
    goal_reset = 1;
    follow_point = true;
    sel_active = sel_start != sel_end;
    if (sel_active) copy_selection_if_asked();
  }
  redraw();
}

static int handle_push(KovWidget* w) {
  if (Fl::focus() != w) w->take_focus();
  w->cancel_key_state();
  w->event_state = Fl::event_state() & KEY_STATE_MASK;
  int button = Fl::event_button();
  uint64_t now = current_time();
  // A press repeats only with a selection position set, with the same button, and within
  // click_interval of the previous press; press_time is renewed on every press.
  bool repeat = w->sel_start && KovWidget::press_count > 0 && button == KovWidget::press_button &&
                now - KovWidget::press_time < static_cast<uint64_t>(KovWidget::click_interval) * 1000;
  KovWidget::press_time = now;
  KovWidget::press_button = button;
  int ex = Fl::event_x() - w->x(), ey = Fl::event_y() - w->y();
  if (!repeat) {
    KovWidget::press_count = 1;
    w->paste_to_buffer = false;
    KovWidget::multiple_click = KovWidget::word_select = KovWidget::line_select = false;
    w->button_pressed(button, ex, ey);
    return 1;
  }
  KovWidget::press_count++;
  if (KovWidget::press_count == 2) {
    w->double_click(button);
  } else if (KovWidget::press_count == 3) {
    w->triple_click(button);
  } else {
    // A fourth press ends the count; the next press starts a new one.
    KovWidget::press_count = 0;
    KovWidget::multiple_click = KovWidget::word_select = KovWidget::line_select = false;
  }
  return 1;
}

// --- pointer moves and the wheel ---

static int handle_move(KovWidget* w) {
  int ex = Fl::event_x() - w->x();
  bool in_column = ex >= w->w() - KovWidget::lift_width;
  if (Fl_Window* win = w->window()) win->cursor(in_column ? FL_CURSOR_DEFAULT : FL_CURSOR_INSERT);
  // The event's modifier bits, masked, must equal follow_mouse_modifiers exactly for the point to
  // follow the pointer.
  if (!in_column && KovSettings::follow_mouse &&
      static_cast<int>(Fl::event_state() & 0x4D0000) == KovSettings::follow_mouse_modifiers) {
    unsigned char* p = w->coords2pos(ex, Fl::event_y() - w->y());
    if (p != w->point) {
      w->set_point(p);
      w->redraw();
    }
  }
  w->in_lift_zone = in_column;
  if (KovWidget::lift_always_visible) {
    if (w->in_lift_zone != w->last_in_lift_zone) {
      w->lift_state = w->in_lift_zone ? 1 : 0;
      w->redraw();
    }
  } else {
    // The lift fades in over the last 150 pixels: with width 800, ex 700 gives fade 50.
    int fade = ex > w->w() - 150 ? std::min(ex - (w->w() - 150), 150) : 0;
    int state = in_column ? 1 : 0;
    if (fade != w->lift_fade || state != w->lift_state) {
      w->lift_fade = fade;
      w->lift_state = state;
      w->redraw();
    }
  }
  w->last_in_lift_zone = w->in_lift_zone;
  return 1;
}

static int handle_wheel(KovWidget* w) {
  // A wheel event left of the widget returns 0 so that other widgets may take it.
  if (Fl::event_x() < w->x()) return 0;
  w->cancel_key_state();
  w->event_state = Fl::event_state() & KEY_STATE_MASK;
  int dy = Fl::event_dy();
  if (dy == 0) return 1;
  if (w->event_state == KEY_SHIFT) {
    // Shift scrolls sideways by tab_px per step; a step that would leave 0..2*w() is dropped
    // whole.
    int hs = w->hscroll + dy * w->tab_px;
    if (hs >= 0 && hs <= 2 * w->w()) {
      w->hscroll = hs;
      w->redraw();
    }
    return 1;
  }
  // Ctrl picks wheel_accel: dy 3 with a factor of 2 scrolls 6 lines.
  int n = dy * (w->event_state & KEY_CTRL ? KovWidget::wheel_accel : KovWidget::wheel_normal);
  if (!w->scroll_view(n)) return 1;
  w->show_overview = true;
  // The timeout restarts on every step, so shape_handler runs only after the wheel has rested for
  // shape_timeout.
  Fl::remove_timeout(KovWidget::shape_handler, w);
  Fl::add_timeout(KovWidget::shape_timeout / 1000.0, KovWidget::shape_handler, w);
  w->redraw();
  return 1;
}

int KovWidget::handle(int event) {
  last_event = event;
  switch (event) {
    case FL_FOCUS:
      has_focus = true;
      redraw();
      return 1;
    case FL_UNFOCUS:
      has_focus = false;
      redraw();
      return 1;
    case FL_KEYDOWN:
      if (menu) {
        // An open menu takes the keys; any it does not keep closes it.
        int key = Fl::event_key();
        const char* t = Fl::event_text();
        // Ctrl with a letter becomes its control code (Ctrl+A is 1); otherwise single-character
        // text gives its byte.
        if ((Fl::event_state() & FL_CTRL) && key >= 'a' && key <= 'z') key = key - 'a' + 1;
        else if (t && t[0] && !t[1] && key < 256) key = static_cast<unsigned char>(t[0]);
        event_state = Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_META | FL_ALT);
        if (!menu->keyboard(key)) close_menu();
        return 1;
      }
      return handle_key(this);
    case FL_PUSH:
      // While awaiting_key is set, pointer events are taken and ignored.
      if (awaiting_key) return 1;
      return handle_push(this);
    case FL_DRAG:
      if (awaiting_key) return 1;
      mouse_drag(press_button, Fl::event_x() - x(), Fl::event_y() - y());
      return 1;
    case FL_RELEASE:
      if (awaiting_key) return 1;
      cancel_key_state();
      // Only the release of the button that started the press ends it.
      if (Fl::event_button() == press_button) button_released(press_button);
      return 1;
    case FL_ENTER:
      return 1;
    case FL_MOVE:
      if (awaiting_key) return 1;
      return handle_move(this);
    case FL_LEAVE:
      if (Fl_Window* win = window()) win->cursor(FL_CURSOR_DEFAULT);
      if (!lift_always_visible && lift_fade) {
        lift_fade = 0;
        redraw();
      }
      return 1;
    case FL_MOUSEWHEEL:
      if (awaiting_key) return 1;
      return handle_wheel(this);
    case FL_PASTE:
      if (awaiting_key) return 1;
      return handle_paste();
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_LEAVE:
      return 1;
    case FL_DND_RELEASE:
      drop_pending = true;
      return 1;
    default:
      return Fl_Widget::handle(event);
  }
}

void KovWidget::warp_retry(void* data) { static_cast<KovWidget*>(data)->warp_pointer(); }

// Centres the pointer in the window through X11. An unmapped window is retried every 0.02 s
// through warp_retry, up to 50 times (about a second); warp_tries counts those tries and is
// cleared once the warp happens.
void KovWidget::warp_pointer() {
  Fl_Window* win = window();
  if (!win) return;
  // No event loop here: a request or a command calling this must find its
  // windows as they were. A window not yet mapped is waited for from the
  // event loop, for at most a second.
  win->show();
  if (!fl_display || !win->shown()) return;
  XWindowAttributes a;
  if (!XGetWindowAttributes(fl_display, fl_xid(win), &a) || a.map_state != IsViewable) {
    if (warp_tries == 0) warp_tries = 50;
    // Removes any pending retry before adding one, so only one is queued at a time.
    Fl::remove_timeout(warp_retry, this);
    if (--warp_tries > 0) Fl::add_timeout(0.02, warp_retry, this);
    return;
  }
  warp_tries = 0;
  XWarpPointer(fl_display, None, fl_xid(win), 0, 0, 0, 0, win->w() / 2, win->h() / 2);
}

void KovWidget::close_menu() {
  delete menu;
  menu = nullptr;
  redraw();
}

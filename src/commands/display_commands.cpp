// Commands that change how a buffer is shown or edited rather than its text:
// window sizes, window choice, tab width, font size, line numbers, octal
// display, folding, insert/replace modes, read-only and modified states.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "dialogs/query.h"
#include "modes/kov_mode.h"

// The text margin of a window: everything around the characters.
static int text_margin(KovEdit* e, KovWidget* v) {
  // Fixed padding of 8 + 4 pixels past the widget's x, then the gutter plus 10 when line numbers
  // show, then the lift width when it is always visible.
  int m = v->x() + 8 + 4;
  if (v->line_numbers) m += v->gutter_width + 10;
  if (KovWidget::lift_always_visible) m += KovWidget::lift_width;
  (void)e;
  return m;
}

static int status_height(KovEdit* e) {
  int g = KovEdit::gui_font_size;
  // With tabs visible the status area holds two font-sized rows. Example: gui_font_size 14 gives
  // 12 + 28 + 6 = 46 instead of 26.
  return e->tabs->visible() ? 12 + 2 * g + 6 : 12 + g;
}

// Pixels per column. Both operands are clamped to at least 1, so the result is never zero and
// there is no division by zero. Example: tab_px 56 and tab_equiv 8 give 7.
static int cell_width(KovWidget* v) { return std::max(1, v->tab_px / std::max(1, v->tab_equiv)); }

// Sets the window to cols by nlines text cells, plus the margin and the status area. The size
// range's minimum is one cell by one line, and its steps of cw and line_height make user resizing
// snap to whole cells. Example: 80 columns, cw 7, margin 40 gives a width of 600.
static void resize_to(KovEdit* e, KovWidget* v, int cols, int nlines) {
  int m = text_margin(e, v), h = status_height(e);
  int cw = cell_width(v);
  e->window->size_range(m + cw, h + v->line_height, 0, 0, cw, v->line_height);
  e->window->size(cols * cw + m, nlines * v->line_height + h);
  v->message("Resized to %d columns x %d lines.", cols, nlines);
}

bool KovWidget::toggle_zoom_window(int, void*) {
  KovEdit* e = KovEdit::editing_window(this);
  if (!e) return false;
  // One flag shared by every widget and window. Each call flips it, so the first call picks the
  // alternate size.
  static bool alternate = false;
  alternate = !alternate;
  resize_to(e, this, alternate ? KovEdit::alt_ncol : KovEdit::def_ncol,
            alternate ? KovEdit::alt_nlin : KovEdit::def_nlin);
  return false;
}

// The count picks the behaviour. 4 and 16 become def_ncol, and 16 also resets the height to
// def_nlin lines. Any other value above 16 except 64 is taken as a column count. The remaining
// cases fit the width to the widest shown line.
bool KovWidget::adjust_window_size(int n, void*) {
  KovEdit* e = KovEdit::editing_window(this);
  if (!e) return false;
  int m = text_margin(e, this), hs = status_height(e), cw = cell_width(this);
  int height = e->window->h();
  // Lines that fit under the status area, never fewer than 1.
  int shown_lines = std::max(1, (height - hs) / std::max(line_height, 1));
  if (n == 4) n = KovEdit::def_ncol;
  else if (n == 16) {
    n = KovEdit::def_ncol;
    height = KovEdit::def_nlin * line_height + hs;
    shown_lines = KovEdit::def_nlin;
  }
  if (n > 16 && n != 64) {
    e->window->size_range(m, hs, 0, 0, cw, line_height);
    e->window->size(n * cw + m, height);
    message("Resized to %d columns x %d lines.", n, shown_lines);
    hscroll = 0;
    return false;
  }
  // lines[] and line_count are rebuilt here before the scan reads them.
  make_lines(false);
  int first = top_line, count = std::min(visible_lines, line_count - top_line);
  int screen_lines = KovEdit::scr_h / std::max(line_height, 1) - 2;
  // With 64, a buffer shorter than the screen is shown whole from its top, and the height fits all
  // its lines.
  if (n == 64 && line_count < screen_lines) {
    first = 0;
    count = line_count;
    top_line = 0;
    height = line_count * line_height + hs;
  }
  int widest = 0;
  // Reading lines[i + 1] takes the column of the last byte before the next line starts.
  for (int i = first; i < first + count && i < line_count; i++)
    widest = std::max(widest, get_column(lines[i], lines[i + 1] - 1));
  // The floor is (adjust_offset + 13) columns in pixels. Example: tab_px 56, tab_equiv 8, offset 0
  // gives 91.
  widest = std::max(widest, tab_px * (KovEdit::adjust_offset + 13) / std::max(1, tab_equiv));
  int width = m + 2 * cw + widest;
  // A width within 19 pixels of the screen width is cut to scr_w - 20.
  if (width >= KovEdit::scr_w - 19) width = KovEdit::scr_w - 20;
  int left = e->window->x(), top = e->window->y();
  // The window is moved left or up so that it stays on the screen.
  if (left + width >= KovEdit::scr_w) left = KovEdit::scr_w - width - 10;
  if (top + height >= KovEdit::scr_h) top = KovEdit::scr_h - height;
  e->window->resize(left, top, width, height);
  // Converts the pixel width back to columns for the message.
  message("Resized to %d columns x %d lines.", (width - m) * tab_equiv / std::max(1, tab_px), count);
  hscroll = 0;
  return false;
}

bool KovWidget::select_window(int, void*) {
  KovEdit* e = KovEdit::owner_of(this);
  if (!e || !e->query) return false;
  std::vector<KovEdit*> wins;
  std::vector<std::string> names;
  int unnamed = 0;
  for (KovEdit* w = KovEdit::the_windows; w; w = w->next) {
    wins.push_back(w);
    const char* n = w->view ? w->view->short_name : nullptr;
    // Windows without a short name are numbered in list order.
    names.push_back(n ? n : "Untitled Window #" + std::to_string(++unnamed));
  }
  std::vector<char*> items;
  // items points into the strings in names, which must stay unchanged until the query returns. The
  // nullptr ends the list.
  for (auto& n : names) items.push_back(&n[0]);
  items.push_back(nullptr);
  intptr_t r = e->query->show("Select Window:", QUERY_ITEM, nullptr, nullptr, true, false, nullptr,
                              items.data(), true);
  // A negative or out-of-range answer leaves every window as it is.
  if (r < 0 || r >= static_cast<intptr_t>(wins.size())) return false;
  wins[r]->window->show();  // raises it
  if (wins[r]->view) wins[r]->view->take_focus();
  return true;
}

bool KovWidget::change_tab_equivalent(int n, void*) {
  if (n >= 26) {
    message("Tab equvalent too large: %d (> 25)", n);
    return false;
  }
  if (n < 1) {  // a width of zero would divide every tab stop by zero
    message("Tab equivalent too small: %d", n);
    return false;
  }
  // Accepted counts are 1 to 25, and 1 stands for default_tab_equiv.
  set_tab_equiv(n == 1 ? default_tab_equiv : n);
  if (twin) static_cast<KovWidget*>(twin)->set_tab_equiv(tab_equiv);
  redraw();
  return true;
}

bool KovWidget::change_fontsize(int key, void* arg) {
  int step = 0;
  if (is_string_arg(arg)) {
    const char* s = static_cast<const char*>(arg);
    step = s[0] == '+' ? 1 : s[0] == '-' ? -1 : 0;
  } else {
    // The string "+" or "-" steps by one and any other string leaves the size unchanged. The key
    // '-' shrinks the size, and any other key grows it.
    step = key == '-' ? -1 : 1;
  }
  font_size = std::max(4, font_size + step);
  // The same tab equivalent is re-applied at the new font size.
  set_tab_equiv(tab_equiv);
  set_fl_font(0);
  redraw();
  message("font size = %d", font_size);
  return true;
}

bool KovWidget::toggle_line_numbers(int, void*) {
  line_numbers = !line_numbers;
  redraw();
  // Folded text folds for both panes' widths: the other may fold anew.
  if (folded && twin) twin->redraw_view();
  return true;
}

bool KovWidget::binary_display(int, void*) {
  code_display = !code_display;
  redraw();
  return true;
}

bool KovWidget::toggle_wrap_mode(int, void*) {
  folded = !folded;
  if (twin) twin->folded = folded;
  // Both panes share the folding flag. Turning it off also unfolds the buffer.
  if (!folded) unfold_buffer();
  if (KovEdit* e = KovEdit::editing_window(this)) e->set_icons();
  redraw();
  if (twin) twin->redraw_view();
  return true;
}

bool KovWidget::toggle_replace_mode(int, void*) {
  replace_mode = !replace_mode;
  message(replace_mode ? "Replace mode" : "Insert mode");
  if (KovEdit* e = KovEdit::editing_window(this)) {
    e->replace_btn->image(KovEdit::icon(replace_mode ? "repl.png" : "ins.png"));
    e->replace_btn->redraw();
  }
  return false;
}

bool KovWidget::toggle_word_replace_mode(int n, void*) {
  // A count of 0 can only end the submode, never start it.
  if (n == 0 && !word_replace_mode) return false;
  word_replace_mode = !word_replace_mode;
  message(word_replace_mode ? "Entering word replace submode" : "Leaving word replace submode");
  return false;
}

bool KovWidget::toggle_read_only(int, void*) {
  read_only = !read_only;
  if (twin) twin->read_only = read_only;
  // A configuration view made writable could be edited behind the option
  // editor's back: option editing stops for good.
  if (!read_only && config_view) KovMode::allow_edit_config = false;
  message(read_only ? "Read only buffer" : "Read/Write buffer");
  // Re-sends the unchanged modified flag so the window shows it under the new read-only state.
  if (KovEdit* e = KovEdit::editing_window(this)) e->set_modified(modified);
  return false;
}

bool KovWidget::unmodify_buffer(int, void*) {
  KovEdit* e = KovEdit::editing_window(this);
  // A read-only buffer keeps its modified flag.
  if (!e || read_only) return false;
  modify_buffer(false);
  e->set_modified(false);
  return false;
}

bool KovWidget::toggle_auto_mode(int, void*) {
  KovEdit* e = KovEdit::editing_window(this);
  if (!e) return false;
  // Keyed by window, this survives across calls. A window with no remembered mode stays in
  // fundamental mode when toggled back.
  static std::map<KovEdit*, KovMode*> remembered;  // per window
  if (mode != fundamental_mode) {
    remembered[e] = mode;
    set_mode(fundamental_mode, true);
    message("Fundamental mode forced");
  } else {
    auto it = remembered.find(e);
    if (it != remembered.end() && it->second) set_mode(it->second, true);
    message("Auto mode enabled");
  }
  // Colours are redone for the mode now in force.
  recolour(true);
  e->set_icons();
  redraw();
  return true;
}

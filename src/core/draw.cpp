// Painting the widget: the visible rows with the gutter, selection and
// highlight, the cursor, the scroll lift and the wheel's overview; the
// single-line variant for prompt lines.
#include <FL/Fl.H>
#include <FL/Fl_Image.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/char_bounds.h"
#include "core/char_code.h"
#include "core/draw_util.h"
#include "core/kov_widget.h"
#include "modes/kov_mode.h"

unsigned KovWidget::linenum_colour[8] = {0x80808000, 0xA0600000, 0xC0700000, 0xE0800000,
                                         0xFF900000, 0x50A06000, 0x50C07000, 0x50E08000};
Fl_Image* KovWidget::emojis_resized[32] = {};
int KovWidget::lift_width = 12;
bool KovWidget::lift_always_visible = false;
unsigned KovWidget::lift_background = 0x30303000;
unsigned KovWidget::lift_colour = 0xF0101000;
unsigned KovWidget::active_lift_colour = 0x30FF3000;
unsigned KovWidget::lift_motion_colour = 0x5050FF00;
unsigned KovWidget::long_line_colour = 0xFFFFFFFF;   // unset: the fold-mark colour
bool KovWidget::scroll_full_screen = false;

void KovWidget::draw() {
  if (monoline) mono_draw();
  else multi_draw();
}

void KovWidget::redraw_view() { refresh(); }

int KovWidget::point_line() {
  int l = line_bsearch(point, 0, line_count);
  return l < 0 ? line_count - 1 : l;
}

void KovWidget::shape_handler(void* data) {
  KovWidget* w = static_cast<KovWidget*>(data);
  w->show_overview = false;
  w->redraw();
}

// Keeps the point's column inside the text area by moving the horizontal scroll.
static void follow_horizontally(KovWidget* w, int width) {
  w->hscroll = hscroll_for(w->cur_col_px, w->hscroll, w->tab_px, width);
}

int KovWidget::settle_page(int rows) {
  int pl = 0;
  // Following the point may move the page: a page is folded where it is
  // shown, which may move the point's row again. A few rounds settle it.
  for (int round = 0; round < 4; round++) {
    int folded_at = top_line;
    if (folded) {
      if (round == 0) fold_page_for_draw();
      else fold_page();
    }
    make_lines(false);
    if (top_line > line_count - 1) top_line = line_count - 1;
    if (top_line < 0) top_line = 0;
    pl = point_line();
    if (follow_point) top_line = followed_top(top_line, pl, rows, scroll_full_screen);
    if (!folded || top_line == folded_at) break;
  }
  return pl;
}

int KovWidget::page_rows() {
  if (line_height < 1) line_height = 1;
  int rows = std::max(0, (h() - 4) / line_height);
  if (rows != visible_lines) {
    vshift = 0;
    follow_point = true;
    visible_lines = rows;
  }
  return rows;
}

void KovWidget::multi_draw() {
  draw_passes = 0;
  draw_generation++;
  // Only some rows damaged (refresh): everything is laid out as usual, but
  // rows outside the damage are skipped and the clip keeps the rest.
  const bool partial = damage() == FL_DAMAGE_USER1;
  // Rows scrolled by a few: those that show again are moved, not painted.
  const bool moved = partial && move_rows();
  const int was_top = top_line, was_hscroll = hscroll, was_rows = visible_lines;
  const unsigned was_refolds = rows_refolds;
  int64_t rows_painted = 0;
  int cursor_row = -1;
  const int mode_offset = mode ? mode->line_spacing_offset : 0;
  do {
    int rows = page_rows();
    int pl = settle_page(rows);

    fl_push_clip(x(), y(), w(), h());
    set_rgb(background);
    fl_rectf(x(), y(), w(), h());
    fl_push_clip(x() + 1, y() + 2, w() - 3, h() - 4);
    set_fl_font(0);
    if (top_line != last_top_line && scroll_cb && !suppress_scroll_cb)
      scroll_cb(this, scroll_cb_data, top_line);
    suppress_scroll_cb = false;
    last_top_line = top_line;

    int left;
    if (line_numbers) {
      gutter_width = line_number_width();
      left = x() + gutter_width + 14;
      set_rgb(0x80808000);
      fl_line(x() + gutter_width + 10, y() + 4, x() + gutter_width + 10, y() + h() - 4);
    } else {
      gutter_width = -10;
      left = x() + 4;
    }
    text_left = left;
    text_width = x() + w() - 4 - left - (lift_always_visible ? lift_width + 1 : 0);
    cur_col_px = get_column(lines[pl], point);
    if (follow_point) follow_horizontally(this, text_width);

    rows_y = y() + vshift + 4 + mode_offset;
    if (highlight_start && highlight_end && highlight_start != highlight_end && highlight_edits == edit_count)
      draw_range(highlight_start, highlight_end, highlight_colour, highlight_border_colour);
    if (sel_active && sel_start && sel_end && sel_start != sel_end)
      draw_range(sel_start, sel_end, selection_colour, selection_border_colour);
    if (show_overview) draw_overview();

    colour_view();
    int ry = rows_y;
    int last = std::min(line_count, top_line + rows + 1);
    char num[16];
    // With soft breaks in the text, rows are numbered by logical line and
    // only the first row of each gets its number.
    int logical = folded && line_numbers ? num_line(lines[top_line]) : 0;
    for (int l = top_line; l < last; l++) {
      bool continued = folded && l > 0 && style_start[lines[l] - 1 - text_start] == SOFT_BREAK;
      if (folded && l > top_line && !continued) logical++;
      if (partial && !row_in_clip(ry)) {
        ry += line_height;
        continue;
      }
      rows_painted++;
      // A glyph taller than the row (a capital with stacked accents) is cut
      // at the row's edges, as a repaint of only some rows cuts it: it never
      // leaves pixels over a neighbour or the margin that a repaint of its
      // own row alone would not clear.
      fl_push_clip(x(), ry, w(), line_height);
      if (line_numbers && !continued) {
        int n = folded ? logical : l + 1;
        fl_font(mono_font, font_size);
        set_rgb(linenum_colour[std::min(7, n / 10000)]);
        snprintf(num, sizeof num, "%4d", n % 10000);
        fl_draw(num, x() + 4, ry + ascent);
        set_fl_font(0);
      }
      display_line(left, ry, l);
      fl_pop_clip();
      ry += line_height;
    }
    cursor_row = -1;
    if (follow_point && pl >= top_line && pl < top_line + rows + 1) {
      display_cursor(left, rows_y + (pl - top_line) * line_height);
      cursor_row = pl - top_line;
    }
    draw_lift();
    if (menu) menu->draw();

    if (awaiting_key) {
      int size = std::max(16, w() / 10);
      fl_font(FL_HELVETICA_BOLD, size);
      char text[80];
      snprintf(text, sizeof text, "%s", key_prompt[0] ? key_prompt : "Type a key");
      int tw = static_cast<int>(fl_width(text)), th = fl_height();
      int bx = x() + (w() - tw) / 2 - 10, by = y() + (h() - th) / 2 - 6;
      set_rgb(background);
      fl_rectf(bx, by, tw + 20, th + 12);
      set_rgb(colours[0]);
      fl_draw(text, bx + 10, by + 6 + th - fl_descent());
      unsigned rule = long_line_colour == 0xFFFFFFFF ? default_fold_mark_colour : long_line_colour;
      set_rgb(rule);
      fl_rectf(bx + 10, by + th + 8, tw, 2);
      set_fl_font(0);
    }
    fl_pop_clip();
    fl_pop_clip();
    draw_passes--;
  } while (draw_passes >= 0);
  if (moved) end_move_rows();
  last_y = y();
  last_cur_line = cur_line;
  painted_px += partial ? rows_painted * w() * line_height : int64_t(w()) * h();
  // A page laid out otherwise than the damage was reckoned for (moved, or
  // refolded here: a row outside the damage may hold other text now) is
  // drawn whole at the loop's next turn.
  if (partial && (top_line != was_top || hscroll != was_hscroll || visible_lines != was_rows ||
                  rows_refolds != was_refolds)) {
    Fl::add_timeout(0.0, partial_fallback, this);
    return;
  }
  remember_drawn(cursor_row);
  drawn_layout = fold_stamp();
}

void KovWidget::mono_draw() {
  draw_generation++;
  fl_push_clip(x(), y(), w(), h());
  set_rgb(background);
  fl_rectf(x(), y() + 2, w() - 2, h() - 4);
  make_lines(false);
  top_line = 0;
  visible_lines = 1;
  text_left = x() + 4;
  text_width = w() - 12;
  rows_y = y() + 5;
  if (password) {
    set_fl_font(styles[0].font);
    cur_col_px = static_cast<int>(string_width("*", 1) * (point - text_start));
  } else {
    cur_col_px = get_column(text_start, point);
  }
  if (follow_point) follow_horizontally(this, text_width);
  if (sel_active && sel_start && sel_end && sel_start != sel_end)
    draw_range(sel_start, sel_end, selection_colour, selection_border_colour);
  if (password) passwd_display_line(text_left, rows_y, 0);
  else display_line(text_left, rows_y, 0);
  if (follow_point) display_cursor(text_left, rows_y);
  fl_pop_clip();
}

// Pixel position of p (which lies on a visible row l) relative to the widget.
bool KovWidget::get_selection_pix(int& x1, int& y1, int& x2, int& y2, bool& clipped,
                                  unsigned char* from, unsigned char* to) {
  if (from > to) std::swap(from, to);
  make_lines(false);
  clipped = false;
  int rows = std::max(1, visible_lines);
  int bottom = std::min(line_count - 1, top_line + rows - 1);
  int lf = line_bsearch(from, 0, line_count);
  int lt = line_bsearch(to, 0, line_count);
  if (lf < 0) lf = 0;
  if (lt < 0) lt = line_count - 1;
  if (lt < top_line || lf > bottom) return false;
  if (lf < top_line) {
    clipped = true;
    x1 = text_left;
    y1 = rows_y;
  } else {
    x1 = text_left + get_column(lines[lf], from) - hscroll;
    y1 = rows_y + (lf - top_line) * line_height;
  }
  if (lt > bottom) {
    clipped = true;
    x2 = text_left + text_width + 4;
    y2 = rows_y + (bottom - top_line) * line_height;
  } else {
    x2 = text_left + get_column(lines[lt], to) - hscroll;
    y2 = rows_y + (lt - top_line) * line_height;
  }
  return true;
}

// The outlined shape of a range: from its start column to the right edge,
// whole rows between, and up to its end column on its last row.
void KovWidget::draw_range(unsigned char* from, unsigned char* to, unsigned fill, unsigned border) {
  int x1, y1, x2, y2;
  bool clipped;
  if (!get_selection_pix(x1, y1, x2, y2, clipped, from, to)) return;
  int lh = line_height;
  int l = x() + 1, r = text_left + text_width + 4;
  if (x1 < l) x1 = l;
  if (x2 > r) x2 = r;
  set_rgb(fill);
  if (y1 == y2) {
    fl_rectf(x1, y1, std::max(1, x2 - x1), lh);
    set_rgb(border);
    fl_rect(x1, y1, std::max(1, x2 - x1), lh);
    return;
  }
  fl_rectf(x1, y1, r - x1, lh);
  if (y2 > y1 + lh) fl_rectf(l, y1 + lh, r - l, y2 - y1 - lh);
  fl_rectf(l, y2, x2 - l, lh);
  set_rgb(border);
  fl_begin_loop();
  fl_vertex(x1, y1);
  fl_vertex(r, y1);
  fl_vertex(r, y2);
  fl_vertex(x2, y2);
  fl_vertex(x2, y2 + lh);
  fl_vertex(l, y2 + lh);
  fl_vertex(l, y1 + lh);
  fl_vertex(x1, y1 + lh);
  fl_end_loop();
}

void KovWidget::display_cursor(int X, int Y) {
  cursor_y = Y + (mode ? mode->line_spacing_offset : 0);
  int cx = X + cur_col_px - hscroll;
  if (monoline) {
    fl_color(FL_MAGENTA);
    fl_rectf(cx, Y, 2, line_height);
    return;
  }
  unsigned char c = *point;
  unsigned char st = *style_point;
  int slot = styles[st & 31].font;
  set_fl_font(slot);
  unsigned colour = colours[styles[st & 31].colour];
  char form[8];
  int n = 0;
  double cw;
  bool emoji = false;
  if (c == '\n' && st == SOFT_BREAK) {
    memcpy(form, "\xC2\xB6", n = 2);
    cw = fl_width(form, n);
    colour = colours[1];
  } else if (c == '\n' && st == FILLER_LINE) {
    memcpy(form, "\xC3\xB8", n = 2);
    cw = fl_width(form, n);
    colour = colours[2];
  } else if (c == '\n' || c == '\t') {
    cw = string_width(" ", 1);
  } else if (c >= 0x80 && c <= 0x9F && !code_display) {
    emoji = true;
    cw = default_font_size + 1;
  } else if (c >= 0xC0 && (n = utf8_valid_len(point, text_end)) > 0) {
    memcpy(form, point, n);
    cw = string_width(form, n);
  } else if (c >= 0x80 && c <= 0xBF && char_start(text_start, point, text_end, true) != point) {
    // Inside a raw UTF-8 sequence: a placeholder cell.
    cw = string_width("?", 1);
    colour = colours[1];
    n = 0;
  } else {
    n = char_disp(c, reinterpret_cast<unsigned char*>(form));
    cw = char_width(c, point);
  }
  int iw = std::max(2, static_cast<int>(cw + 0.5));
  bool italic = (font_attr[slot] & FL_ITALIC) != 0;
  int slant = italic ? 2 : 0;
  set_rgb(colour);
  if (has_focus) {
    if (italic)
      fl_polygon(cx + slant, Y, cx + slant + iw, Y, cx + iw, Y + line_height, cx, Y + line_height);
    else
      fl_rectf(cx, Y, iw, line_height);
    if (emoji) {
      if (emojis_resized[c & 31]) emojis_resized[c & 31]->draw(cx, Y);
    } else if (n > 0) {
      set_rgb(background);
      draw_string(form, n, static_cast<float>(cx), Y + ascent);
    }
  } else if (italic) {
    fl_loop(cx + slant, Y, cx + slant + iw - 1, Y, cx + iw - 1, Y + line_height - 1, cx, Y + line_height - 1);
  } else {
    fl_rect(cx, Y, iw, line_height);
  }
}

void KovWidget::display_pixel(int X, int Y, int line) {
  unsigned char* p = lines[line];
  unsigned char* end = lines[line + 1] - 1;
  unsigned char* a = style_start + (p - text_start);
  bool dark = background == 0;
  int xr = 0;
  int limit = x() + w() - X;
  while (p < end && xr < limit) {
    if (*p == '\t') {
      xr = (xr / tab_equiv + 1) * tab_equiv;
      p++, a++;
    } else if (*p == ' ') {
      xr++;
      p++, a++;
    } else {
      unsigned char st = *a;
      int n = 0;
      while (p + n < end && p[n] != ' ' && p[n] != '\t' && a[n] == st) n++;
      unsigned c = colours[styles[st & 31].colour];
      set_rgb(dark ? (c >> 1) & 0x7F7F7F00 : blend_rgb(c, 0, 0.67));
      fl_xyline(X + xr, Y, X + xr + n - 1);
      xr += n;
      p += n;
      a += n;
    }
  }
}

// The miniature of the text around the top line, shown while the wheel turns.
void KovWidget::draw_overview() {
  int bw = (x() + w() - text_left) * tab_equiv / std::max(1, tab_px);
  bw = std::min(bw, w() / 2);
  int bh = h() - 8;
  int bx = x() + w() - bw - lift_width - 4, by = y() + 4;
  set_rgb(background == 0 ? 0x20203000 : blend_rgb(background, 0, 0.5));
  fl_rectf(bx, by, bw, bh);
  int n = bh / 2;
  int first = std::max(0, top_line - n / 2 + visible_lines / 2);
  first = std::min(first, std::max(0, line_count - n));
  for (int i = 0; i < n && first + i < line_count; i++) display_pixel(bx + 2, by + 2 * i, first + i);
}

void KovWidget::lift_geometry(int& top, int& length) {
  int H = std::max(1, h() - 8);
  if (line_count <= 1) {
    top = 0;
    length = H;
    return;
  }
  double per = static_cast<double>(H) / (line_count - 1);
  length = std::max(4, static_cast<int>(visible_lines * per));
  if (length > H) length = H;
  top = static_cast<int>(top_line * per);
  if (top + length > H) top = H - length;
  if (top < 0) top = 0;
}

void KovWidget::draw_lift() {
  if (!lift_always_visible && lift_fade <= 0) return;
  int top, len;
  lift_geometry(top, len);
  int H = std::max(1, h() - 8);
  int cx = x() + w() - lift_width - 3, cy = y() + 4;
  double fade = lift_always_visible ? 1.0 : lift_fade / 150.0;
  if (lift_background) {
    set_rgb(blend_rgb(lift_background, background, fade));
    fl_rectf(cx, cy, lift_width, H);
  } else if (line_count > 0) {
    // Without a background the column shows each line's style colour.
    int run_start = 0;
    unsigned run_colour = 0;
    for (int r = 0; r <= H; r++) {
      unsigned c = 0;
      if (r < H) {
        int l = static_cast<int>(static_cast<int64_t>(r) * line_count / H);
        c = colours[styles[style_start[lines[l] - text_start] & 31].colour];
      }
      if (r == H || c != run_colour) {
        if (r > run_start) {
          set_rgb(run_colour);
          fl_rectf(cx - 1, cy + run_start, lift_width + 2, r - run_start);
        }
        run_start = r;
        run_colour = c;
      }
    }
  }
  unsigned c = lift_state == 1 ? active_lift_colour
             : lift_state == 2 ? lift_motion_colour
             : blend_rgb(lift_colour, background, fade);
  set_rgb(c);
  int cap = std::max(2, lift_width - 4);
  int lx = cx + (lift_width - cap) / 2;
  fl_rectf(lx, cy + top + cap / 2, cap, std::max(1, len - cap));
  fl_pie(lx, cy + top, cap, cap, 0, 360);
  fl_pie(lx, cy + top + len - cap, cap, cap, 0, 360);
  if (len < 2 * lift_width) {
    int mid = cx + lift_width / 2;
    fl_yxline(mid, std::max(cy, cy + top - 30), std::min(cy + H, cy + top + len + 30));
  }
}

void KovWidget::highlight_string(unsigned char* s) {
  if (!s) {
    for (unsigned char* a = style_start; a < style_end; a++) *a &= 31;
    if (spell_on) check_spelling(1, nullptr);  // the spelling marks come back
    redraw();
    if (twin) twin->redraw_view();  // the style bytes are the other pane's too
    return;
  }
  // What the search finds: case folded as it folds, a soft break read as a
  // blank. A newline keeps its style byte whole: its value says what kind
  // of break it is (a soft break is saved as a blank).
  for (unsigned char* p = text_start; (p = forward_search(s, p, text_end));) {
    for (unsigned char* a = found_start; a < p; a++)
      if (*a != '\n') style_start[a - text_start] |= 0xE0;
  }
  redraw();
  if (twin) twin->redraw_view();
}

// Drawing and handling of the completion list.
#include "dialogs/completion_list.h"

#include <FL/Fl.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/kov_widget.h"
#include "core/paths.h"
#include "dialogs/query.h"
#include "modes/kov_settings.h"

// Shared by every FileList, so there is one hover, one held button and one grab offset for all
// lists.
int FileList::hover_index = -1;
int FileList::held_button = 0;
int FileList::grab_offset = 0;

// The list paints its whole area itself in draw().
FileList::FileList(int x, int y, int w, int h, Query* q) : Fl_Box(x, y, w, h), query(q) {
  box(FL_NO_BOX);
}

// Clears the highlight without a redraw; the next draw shows no hovered entry.
void FileList::reset_hover() { hover_index = -1; }

// Centres a list of query->list_width pixels within the widget; a list wider than the widget
// starts left of x().
int FileList::list_x() const { return x() + (w() - query->list_width) / 2; }

// Compares the packed RRGGBB00 value with mid grey, so the red byte weighs most.
static bool light_background() { return KovWidget::mono_background_colour > 0x80808000u; }

// Skips the kind byte that leads each text entry.
static const char* entry_text(const Query* q, int i) {
  return static_cast<const char*>(q->entries[i]) + 1;
}

static bool is_image_list(const Query* q) { return q->type == QUERY_IMAGE; }

// Width of an entry as drawn: images whole, texts cut for drawing only.
static int entry_width(const Query* q, int i) {
  // Image lists hold Fl_Image pointers in entries rather than texts.
  if (is_image_list(q)) return static_cast<Fl_Image*>(q->entries[i])->w();
  const char* t = entry_text(q, i);
  fl_font(q->list_font.font, q->list_font.size);
  return static_cast<int>(fl_width(t, static_cast<int>(std::min<size_t>(strlen(t), QUERY_ENTRY_TEXT))));
}

// Entries run down the columns: index = col * total_rows + first_row + row. With 10 total rows and
// first_row 2, the third visible row of the second column is 10 + 2 + 2 = 14. Points past the
// entry's drawn width miss, so the gap between columns selects nothing.
bool FileList::entry_at(int mx, int my, int& index) const {
  const Query* q = query;
  // Guards the divisions below before any layout has been made.
  if (q->row_height <= 0 || q->total_rows <= 0 || q->column_width <= 0) return false;
  int x0 = list_x() + 4;
  int row = (my - y() - 5) / q->row_height;
  int col = (mx - x0) / q->column_width;
  if (mx < x0 || my < y() + 5 || row >= q->visible_rows || col >= q->columns) return false;
  int i = col * q->total_rows + q->first_row + row;
  if (i < 0 || i >= q->n_entries) return false;
  if (mx - x0 - col * q->column_width > entry_width(q, i)) return false;
  index = i;
  return true;
}

// The track spans h() - 20 pixels from 10 below the top. With h 220, 40 rows, 10 visible and
// first_row 8, top is y + 10 + 200*8/40 = y + 50 and length is 200*10/40 = 50.
void FileList::thumb(int& top, int& length) const {
  const Query* q = query;
  int span = h() - 20;
  top = y() + 10 + (q->total_rows > 0 ? span * q->first_row / q->total_rows : 0);
  length = q->total_rows > 0 ? span * q->visible_rows / q->total_rows : span;
  length = std::max(2, std::min(length, h() - 10));
}

void FileList::draw() {
  const Query* q = query;
  fl_color(KovSettings::gui_background);
  fl_rectf(x(), y(), w(), h());
  int x0 = list_x();
  bool light = light_background();
  // Text and highlight take the opposite of the panel's colour: black on cream for light
  // backgrounds, cream on black otherwise.
  Fl_Color contrast = light ? Fl_Color(0) : Fl_Color(0xf5f0e900);
  fl_color(light ? Fl_Color(0xf5f0e900) : Fl_Color(0));
  fl_rectf(x0, y() + 2, q->list_width, h() - 4);
  fl_color(4);
  fl_line_style(FL_SOLID, 2);
  fl_rect(x0, y() + 2, q->list_width, h() - 4);
  fl_line_style(0);
  // Clips 6 pixels short of the panel's right edge so long texts stop before the border.
  fl_push_clip(x0, y() + 2, std::max(q->list_width - 6, 0), h() - 4);
  fl_font(q->list_font.font, q->list_font.size);
  for (int r = 0; r < q->visible_rows; r++) {
    for (int c = 0; c < q->columns; c++) {
      int i = c * q->total_rows + q->first_row + r;
      // The last column may be short, so indices past n_entries are skipped.
      if (i >= q->n_entries || q->first_row + r >= q->total_rows) continue;
      int cx = x0 + 4 + c * q->column_width;
      int ry = y() + r * q->row_height;
      int width = entry_width(q, i);
      if (i == hover_index) {
        fl_color(contrast);
        if (is_image_list(q))
          fl_rectf(cx - 2, ry + 5, width + 4, static_cast<Fl_Image*>(q->entries[i])->h() + 2);
        else
          fl_rectf(cx - 2, ry + 5, width + 4, q->row_height);
      }
      if (is_image_list(q)) {
        static_cast<Fl_Image*>(q->entries[i])->draw(cx, ry + 6);
        continue;
      }
      int kind = static_cast<const char*>(q->entries[i])[0];
      Fl_Color col = contrast;
      // Executables, folders and unmatched files take their kind's colour, broken entries share
      // the unmatched colour, and plain files use the contrast colour.
      if (kind == FSEL_EXEC || kind == FSEL_DIR || kind == FSEL_OTHER)
        col = Query::fsel_text_colours[kind];
      else if (kind == FSEL_BROKEN)
        col = Query::fsel_text_colours[FSEL_OTHER];
      if (i == hover_index) col = light ? Fl_Color(3) : Fl_Color(0x80000000);
      fl_color(col);
      const char* t = entry_text(q, i);
      // Texts are cut at QUERY_ENTRY_TEXT bytes, the same cut entry_width measures for hit
      // testing.
      fl_draw(t, static_cast<int>(std::min<size_t>(strlen(t), QUERY_ENTRY_TEXT)), cx,
              ry + 5 + q->list_font.ascent);
    }
  }
  fl_pop_clip();
  // The lift is drawn only when some rows are hidden.
  if (q->total_rows > q->visible_rows) {
    int lx = x0 + q->list_width - 12;
    fl_color(29);
    fl_line_style(FL_SOLID | FL_CAP_ROUND, 8);
    fl_line(lx, y() + 10, lx, y() + h() - 10);
    int top, len;
    thumb(top, len);
    fl_color(lift_state == 2 ? KovWidget::lift_motion_colour
             : lift_state == 1 ? KovWidget::active_lift_colour
                               : KovWidget::lift_colour);
    fl_line(lx, top, lx, top + len);
    fl_line_style(0);
  }
}

void FileList::click_entry(int index) {
  Query* q = query;
  switch (q->type) {
    case QUERY_IMAGE:
      q->selected = index;
      // With a key callback the index goes to it instead of confirming the prompt.
      if (q->key_cb) q->key_cb(Query::current_view(q), index);
      else q->confirm();
      break;
    case QUERY_ITEM: {
      const char* t = entry_text(q, index);
      // The clicked item replaces the whole answer, and the input shows it with the point at the
      // end.
      snprintf(q->answer, sizeof q->answer, "%s", t);
      unsigned char copy[QUERY_ANSWER_SIZE];
      memcpy(copy, q->answer, strlen(q->answer) + 1);
      q->input->value(copy);
      q->input->set_point(q->input->text_end);
      if (q->auto_confirm) {
        q->selected = index;
        if (q->key_cb) q->key_cb(Query::current_view(q), index);
        else q->confirm();
      }
      break;
    }
    case QUERY_FILE: {
      const char* name = entry_text(q, index);
      char* slash = strrchr(q->answer, Query::dir_sep);
      size_t keep = slash ? slash - q->answer + 1 : 0;
      char joined[QUERY_ANSWER_SIZE];
      // The name replaces what follows the last separator; a joined path that would not fit leaves
      // the answer as it was.
      if (snprintf(joined, sizeof joined, "%.*s%s", int(keep), q->answer, name) >= int(sizeof joined))
        return;
      struct stat st;
      std::string disk = to_disk_name(joined);
      // Relative answers are resolved from the prompt's folder.
      bool is_dir = stat(Query::abspath(q->dir, disk.c_str()), &st) == 0 && S_ISDIR(st.st_mode);
      memcpy(q->answer, joined, strlen(joined) + 1);
      // A folder gets a trailing slash and add_char lists it at once, so the click descends into
      // it; a file confirms only with auto_confirm.
      if (is_dir && strlen(q->answer) + 1 < sizeof q->answer) {
        strcat(q->answer, "/");
        q->add_char();
      }
      unsigned char copy[QUERY_ANSWER_SIZE];
      memcpy(copy, q->answer, strlen(q->answer) + 1);
      q->input->value(copy);
      q->input->set_point(q->input->text_end);
      if (q->auto_confirm && !is_dir) q->confirm();
      break;
    }
    default:
      break;
  }
}

int FileList::handle(int event) {
  Query* q = query;
  // Events numbered after FL_MOUSEWHEEL are refused.
  if (event > 19) return 0;
  int mx = Fl::event_x(), my = Fl::event_y();
  // The lift's hit strip is 11 pixels wide near the panel's right edge.
  int lift_left = list_x() + 4 + q->list_width - 20, lift_right = list_x() + 4 + q->list_width - 9;
  bool has_lift = q->total_rows > q->visible_rows;
  int top, len;
  thumb(top, len);
  bool on_thumb = has_lift && mx >= lift_left && mx < lift_right && my >= top && my < top + len;
  // The highest first_row that still fills every visible row.
  int greatest = std::max(q->total_rows - q->visible_rows, 0);
  switch (event) {
    case FL_PUSH: {
      held_button = Fl::event_button();
      // Other buttons are taken but do nothing.
      if (held_button != FL_LEFT_MOUSE) return 1;
      if (has_lift && mx >= lift_left && mx < lift_right) {
        if (on_thumb) {
          lift_state = 2;
          grab_offset = my - top;
        } else if (my < top) {
          // Clicking the track above or below the thumb pages by visible_rows - 1, so one row
          // stays in view.
          q->first_row = std::max(q->first_row - (q->visible_rows - 1), 0);
        } else {
          q->first_row = std::min(q->first_row + q->visible_rows - 1, greatest);
        }
        redraw();
        return 1;
      }
      int i;
      if (entry_at(mx, my, i)) click_entry(i);
      return 1;
    }
    case FL_RELEASE:
      held_button = 0;
      // Ends any drag; the lift stays highlighted while the pointer is still on the thumb.
      lift_state = on_thumb ? 1 : 0;
      redraw();
      return 1;
    case FL_ENTER:
      // Taking focus lets key events reach this list.
      take_focus();
      return 1;
    case FL_LEAVE:
      if (hover_index != -1) {
        hover_index = -1;
        redraw();
      }
      return 1;
    case FL_FOCUS: case FL_UNFOCUS:
      return 1;
    case FL_KEYDOWN: {
      int key = Fl::event_key();
      // Unless the answer is an index, keys go on to the input line so that typing continues in
      // the prompt. fresh is cleared for every key except '/' and '~'.
      if (!q->return_index) {
        if (key != '/' && key != '~') q->fresh = false;
        q->input->take_focus();
        return q->input->handle(event);
      }
      // In index mode, Enter picks the first item and ^G cancels.
      if (key == FL_Enter && q->type == QUERY_ITEM) {
        q->selected = 0;
        q->confirm();
      } else if (key == 'g' && (Fl::event_state() & FL_CTRL)) {
        q->cancel();
      }
      return 1;
    }
    case FL_KEYUP: {
      int key = Fl::event_key();
      // Releasing the key that popped up the symbol or emoji list closes it without calling
      // key_cb.
      if ((q->type == QUERY_ITEM && key == KovWidget::pop_symbol) ||
          (q->type == QUERY_IMAGE && key == KovWidget::pop_emoji)) {
        q->key_cb = nullptr;
        q->cancel();
      }
      return 1;
    }
    case FL_MOVE: case FL_DRAG: {
      if (held_button == FL_LEFT_MOUSE && lift_state == 2 && h() > 20) {
        // Maps the pointer, less the grab offset and the track's top margin, onto rows. With h
        // 220, 40 rows, grab offset 5 and the pointer 65 below y(), this gives (65 - 15)*40/200 =
        // 10, clamped to greatest.
        int row = (my - (y() + grab_offset + 10)) * q->total_rows / (h() - 20);
        q->first_row = std::max(0, std::min(row, greatest));
        redraw();
        return 1;
      }
      int state = on_thumb ? 1 : 0;
      int i = -1;
      if (!entry_at(mx, my, i)) i = -1;
      // Redraws only when the thumb state or the hovered entry changes.
      if (state != lift_state || i != hover_index) {
        lift_state = state;
        hover_index = i;
        redraw();
      }
      return 1;
    }
    case FL_MOUSEWHEEL:
      if (has_lift) {
        // Scrolls one row per wheel step, within 0 to greatest.
        q->first_row = std::max(0, std::min(q->first_row + Fl::event_dy(), greatest));
        redraw();
      }
      return 1;
    default:
      return Fl_Box::handle(event);
  }
}

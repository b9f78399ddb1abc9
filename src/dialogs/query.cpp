// The prompt line: asking, confirming and cancelling questions, and the modal
// loop that keeps every other event of the window away from it meanwhile.
#include "dialogs/query.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <cstring>
#include <algorithm>
#include <set>
#include <vector>
#include <string>

#include "core/kov_widget.h"
#include "core/paths.h"
#include "dialogs/completion_list.h"
#include "modes/kov_settings.h"

int Query::list_font_size = 12;
unsigned Query::fsel_text_colours[5] = {0, 0xd0000000, 0x0000f000, 0x30303000, 0xd030d000};
bool Query::fsel_case_sensitive = false;
KovWidget* (*Query::current_view_hook)(KovEdit*) = nullptr;

KovWidget* Query::current_view(Query* q) {
  KovWidget* v = current_view_hook ? current_view_hook(q->owner) : nullptr;
  return v ? v : q->input;
}

// Prompts alive now: a window closed during its question deletes its prompt
// while Query::show still runs on it.
static std::set<Query*>& live_queries() {
  static std::set<Query*> s;
  return s;
}

static Query* query_of(KovWidget* input) { return static_cast<Query*>(input->user_data()); }

static void keystroke_hook(KovWidget* input, int key) {
  if (Query* q = query_of(input)) q->on_keystroke(key);
}

static void modified_hook(KovBuffer* input, int inserted, int /*count*/, int key) {
  if (Query* q = query_of(static_cast<KovWidget*>(input))) q->on_modified(inserted != 0, key);
}

Query::Query(int x, int y, int w, int h, KovEdit* owner_window)
    : Fl_Pack(x, y, w, h), owner(owner_window) {
  Fl_Pack::type(Fl_Pack::HORIZONTAL);
  label_box = new Fl_Box(x, y, 140, h);
  label_box->labelfont(0);
  label_box->labelsize(KovSettings::gui_font_size);
  label_box->labelcolor(KovSettings::gui_foreground);
  label_box->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
  input = new KovWidget(x + 140, y, 200, h, true);
  input->user_data(this);
  input->keystroke_cb = keystroke_hook;
  input->changed_cb = modified_hook;
  resizable(input);
  end();
  list_font.size = list_font_size;
  fl_open_display();
  fl_font(list_font.font, list_font.size);
  list_font.ascent = fl_height() - fl_descent();
  list_font.descent = fl_descent();
  list_font.height = fl_height();
  live_queries().insert(this);
}

static void refresh_handler(void* data) {
  Query* q = static_cast<Query*>(data);
  if (Fl_Window* w = q->window()) w->redraw();
}

Query::~Query() {
  if (active) cancel();
  Fl::remove_timeout(refresh_handler, this);
  live_queries().erase(this);
  delete[] entry_block_;
}

void Query::input_text(char* out, int size) {
  if (!input->value(out, size)) {
    // Longer than the answer can hold: keep what fits, never more.
    int64_t n = input->length() < size - 1 ? input->length() : size - 1;
    memcpy(out, input->text_start, n);
    out[n] = 0;
    for (int64_t i = 0; i < n; i++)
      if (static_cast<unsigned char>(out[i]) == 0xA0) out[i] = '\n';
  }
}

void Query::set_answer(const char* text) {
  if (!text) text = "";
  if (text != answer) {
    size_t n = strnlen(text, sizeof answer - 1);
    memmove(answer, text, n);
    answer[n] = 0;
  }
  unsigned char copy[QUERY_ANSWER_SIZE];
  memcpy(copy, answer, strlen(answer) + 1);
  input->value(copy);
}

// The window's parts make room for the question's bar and list, or take it
// back, at once: a pack places its parts again when resized, which it would
// otherwise do only at its next draw. Commands read the view's height (a
// page motion, the page folded before a command), and keys may come before
// that draw; their effect must not hang on whether it came.
static void place_again(Fl_Widget* w) {
  Fl_Group* g = w ? w->parent() : nullptr;
  if (g && !g->as_window()) g->resize(g->x(), g->y(), g->w(), g->h());
}

void Query::show_list(bool visible) {
  if (!list) return;
  if (visible) {
    if (Fl_Window* w = window()) w->cursor(FL_CURSOR_ARROW);
    list->show();
    if (list->parent()) {
      list->parent()->redraw();
      if (list->parent()->parent()) list->parent()->parent()->redraw();
    }
  } else {
    list->hide();
  }
  place_again(list);
}

// While a question is open, only the input sees the pointer and keys of its
// window; a list takes every event of its window.
static int my_handler(int event, Fl_Window* window) {
  Fl_Window* top = window ? window->top_window() : nullptr;
  Query* q = nullptr;
  for (Query* c : live_queries())
    if (c->active && c->window() && c->window()->top_window() == top) q = c;
  if (!q) return Fl::handle_(event, window);
  if (q->type >= QUERY_FILE && q->list && q->list->visible()) {
    bool in_list = Fl::event_inside(q->list);
    if (in_list || event == FL_MOUSEWHEEL || event == FL_KEYDOWN || event == FL_KEYUP) {
      if (q->list->handle(event)) return 1;
    }
  }
  const unsigned mask = (1u << FL_PUSH) | (1u << FL_RELEASE) | (1u << FL_DRAG) |
                        (1u << FL_KEYDOWN) | (1u << FL_KEYUP) | (1u << FL_PASTE);
  if (event < 32 && (mask & (1u << event))) {
    if ((event == FL_PUSH || event == FL_DRAG || event == FL_RELEASE) && !Fl::event_inside(q->input))
      return 1;
    return q->input->handle(event);
  }
  return event == FL_FOCUS || event == FL_UNFOCUS ? Fl::handle_(event, window) : 0;
}

intptr_t Query::show(const char* label, QueryType t, const char* sfx, const char* initial,
                     bool confirm_unique, bool exact, char* folder, char** choices,
                     bool want_index) {
  bool index_question = want_index || t == QUERY_INDEX || t == QUERY_IMAGE;
  if (active || asking_) return index_question ? -1 : 0;  // questions never nest
  asking_ = true;
  return_index = want_index;
  fresh = true;
  cancelled = false;
  substring = confirm_unique && exact;
  first_row = 0;
  FileList::reset_hover();
  switch (t) {
    case QUERY_INTEGER: case QUERY_TEXT: items = nullptr; break;
    case QUERY_INDEX: return_index = true; items = nullptr; break;
    case QUERY_ITEM: items = reinterpret_cast<void**>(choices); break;
    case QUERY_IMAGE: return_index = true; items = reinterpret_cast<void**>(choices); break;
    default: break;
  }
  if (t != QUERY_ISEARCH) change_cb = nullptr;
  through_from_ = -1;
  dir = folder;
  fl_font(label_box->labelfont(), label_box->labelsize());
  label_box->copy_label(label);
  label_box->size(static_cast<int>(fl_width(label)) + 10, label_box->h());
  suffixes = sfx;

  // The first key of this question is its own: it replaces the offered answer
  // even when the last question ended by a timer half-way through a sequence.
  input->forget_typed_keys();
  // The answer goes into, or is sought in, the window's text: typed for a
  // UTF-8 text, a Latin-1 letter stays apart from the codes after it there
  // too, and ß€ is not read as one character when it is inserted.
  input->utf8_charset = asker && *asker && (*asker)->utf8_charset;
  if (!initial || return_index) {
    answer[0] = 0;
    input->clear_buffer();
  } else {
    set_answer(t == QUERY_FILE ? to_internal_name(initial).c_str() : initial);
    bool cursor_at_end = t == QUERY_ISEARCH && !confirm_unique;
    bool unselected = t == QUERY_FILE && exact;
    input->set_point(input->text_end);
    if (!cursor_at_end && !unselected && input->length() > 0) {
      input->sel_start = input->text_start;
      input->sel_end = input->text_end;
      input->sel_active = 1;
    }
  }
  if (t != previous_type_ || (!entry_block_ && (t == QUERY_FILE || t == QUERY_ITEM))) {
    if ((t == QUERY_FILE || t == QUERY_ITEM) && (!entry_block_ || previous_type_ == QUERY_IMAGE)) {
      if (!entry_block_) entry_block_ = new char[QUERY_ENTRY_BLOCK];
      abspath(nullptr, nullptr);
    } else if (t <= QUERY_INDEX || t == QUERY_IMAGE) {
      delete[] entry_block_;
      entry_block_ = nullptr;
    }
  }
  type = t;
  previous_type_ = t;
  auto_confirm = confirm_unique;
  literal = exact;
  show();
  init_sizes();
  place_again(this);
  // The view, smaller now, is drawn while it asks, and that draw may scroll
  // it to keep the point shown: it is laid out so now, drawn yet or not.
  if (asker && *asker) (*asker)->lay_out_for_command();
  if (Fl_Window* w = top_window()) w->redraw();

  Fl_Event_Dispatch before = Fl::event_dispatch();
  Fl::event_dispatch(my_handler);
  // Bounded: a timer that ends the question runs at the start of Fl::wait,
  // which would then sleep until the next event, perhaps for ever.
  while (live_queries().count(this) && active) Fl::wait(0.1);
  Fl::event_dispatch(before);
  if (!live_queries().count(this)) return index_question ? -1 : 0;
  asking_ = false;

  if (type == QUERY_FILE) {
    dirs_only = false;
    if (cancelled || !answer[0]) return 0;
    std::string disk = to_disk_name(answer);
    return reinterpret_cast<intptr_t>(abspath(dir, disk.c_str()));
  }
  if (return_index) return cancelled ? -1 : selected;
  return cancelled ? 0 : reinterpret_cast<intptr_t>(answer);
}

void Query::show() {
  switch (type) {
    case QUERY_INDEX:
      input->hide();
      break;
    case QUERY_FILE: {
      bool typed = answer[0] != 0;
      int n = list_files(dir ? to_internal_name(dir).c_str() : ".", answer, true);
      // An empty folder lists only "..": no start of the name to be typed.
      if (!typed && n == 1 && strcmp(static_cast<const char*>(entries[0]) + 1, "..") == 0) answer[0] = 0;
      if (n > 0 && dir && strcmp(dir, ".") != 0) {
        char joined[QUERY_ANSWER_SIZE];
        std::string shown = to_internal_name(dir);
        // A folder given with its final separator gets no second one.
        if (!shown.empty() && shown.back() == dir_sep) shown.pop_back();
        if (snprintf(joined, sizeof joined, "%s%c%s", shown.c_str(), dir_sep, answer) < int(sizeof joined))
          memcpy(answer, joined, strlen(joined) + 1);
      }
      set_answer(answer);
      input->set_point(input->text_end);
      show_list(n > 1);
      break;
    }
    case QUERY_ITEM: {
      int n = list_items(answer);
      if (n > 0 && return_index) {
        input->hide();
        show_list(true);
      } else {
        set_answer(answer);
        input->set_point(input->text_end);
        show_list(n > 1);
      }
      break;
    }
    case QUERY_IMAGE: {
      input->hide();
      int count = 0, widest = 0, tallest = 0;
      for (void** p = items; p && *p && count < QUERY_MAX_ENTRIES; p++) {
        Fl_Image* img = static_cast<Fl_Image*>(*p);
        entries[count++] = img;
        if (img->w() > widest) widest = img->w();
        if (img->h() > tallest) tallest = img->h();
      }
      n_entries = count;
      make_list(widest, tallest + 4);
      show_list(count > 1);
      break;
    }
    default:
      show_list(false);
      break;
  }
  if (input->visible()) input->take_focus();
  active = true;
  Fl_Pack::show();
}

void Query::confirm() {
  switch (type) {
    case QUERY_TEXT: case QUERY_ISEARCH:
      input_text(answer, sizeof answer);
      input->clear_buffer();
      break;
    case QUERY_INTEGER:
      input_text(answer, sizeof answer);
      break;
    case QUERY_FILE: case QUERY_ITEM:
      input_text(answer, sizeof answer);
      input->clear_buffer();
      show_list(false);
      if (type == QUERY_ITEM) input->show();
      break;
    case QUERY_IMAGE:
      show_list(false);
      input->show();
      break;
    default:
      break;
  }
  hide();
}

bool Query::asking_anywhere() {
  for (Query* q : live_queries())
    if (q->active || q->asking_) return true;
  return false;
}

void Query::cancel_all() {
  // A cancel may close a window and with it a prompt: a copy is walked.
  std::vector<Query*> open(live_queries().begin(), live_queries().end());
  for (Query* q : open)
    if (live_queries().count(q) && q->active) q->cancel();
}

void Query::cancel() {
  cancelled = true;
  if (return_index) selected = 255;
  if (type != QUERY_IMAGE) {
    input->clear_buffer();
    answer[0] = 0;
  }
  show_list(false);
  hide();
  input->show();
  if (change_cb) change_cb(this, nullptr);
}

void Query::hide() {
  bool was_visible = visible();
  active = false;
  fresh = false;
  hidden = true;
  Fl_Pack::hide();
  if (was_visible) {
    place_again(this);
    if (Fl::focus() == input) Fl::focus(nullptr);
    Fl::remove_timeout(refresh_handler, this);
    Fl::add_timeout(0.005, refresh_handler, this);
  }
}

void Query::on_modified(bool inserted, int key) {
  if (inserted && type_through(key)) {
    fresh = false;
    return;
  }
  if (!inserted) {
    through_from_ = -1;
    if (type == QUERY_ISEARCH) {
      input_text(answer, sizeof answer);
      if (change_cb) change_cb(this, answer);
    } else if (type == QUERY_ITEM && substring) {
      input_text(answer, sizeof answer);
      add_char();
    }
    return;
  }
  switch (type) {
    case QUERY_INTEGER: {
      bool digit = key >= '0' && key <= '9';
      bool minus_first = key == '-' && input->length() == 1;
      if (!digit && !minus_first && input->point > input->text_start) {
        input->set_point(input->point - 1);
        input->undo_off = 1;
        input->delete_char(1);
        input->undo_off = 0;
      }
      input_text(answer, sizeof answer);
      break;
    }
    case QUERY_TEXT:
      input_text(answer, sizeof answer);
      break;
    case QUERY_ISEARCH:
      input_text(answer, sizeof answer);
      if (change_cb) change_cb(this, answer);
      break;
    case QUERY_FILE:
      if (fresh && (key == '/' || key == '~')) {
        char start[2] = {static_cast<char>(key), 0};
        set_answer(start);
        input->set_point(input->text_end);
        show_list(false);
      } else {
        input_text(answer, sizeof answer);
      }
      add_char();
      break;
    case QUERY_ITEM:
      input_text(answer, sizeof answer);
      add_char();
      break;
    default:
      break;
  }
  fresh = false;
}

void Query::on_keystroke(int key) {
  if (type > QUERY_INDEX && list && visible_rows < total_rows) {
    int greatest = total_rows - visible_rows;
    int before = first_row;
    bool used = true;
    switch (key) {
      case 16: case 130: if (first_row > 0) first_row--; break;
      case 14: case 131: if (first_row < greatest) first_row++; break;
      case 22: case 133: first_row = std::min(first_row + visible_rows - 1, greatest); break;
      case 'v': case 132: first_row = std::max(first_row - (visible_rows - 1), 0); break;
      case 134: first_row = 0; break;
      case 135: first_row = greatest; break;
      default: used = false;
    }
    if (used) {
      if (first_row != before) list->redraw();
      return;
    }
  }
  switch (key) {
    case 7: cancel(); break;
    case 13: confirm(); break;
    case 14: case 16: case 130: case 131:
      if (key_cb) key_cb(input, key);
      break;
    default: break;
  }
}

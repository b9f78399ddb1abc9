// The help window: a search line with its status, and the viewer showing the
// manual. Made once, hidden and shown again.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Item.H>

#include <cstring>
#include <string>
#include <sys/stat.h>

#include "app/kov_edit.h"
#include "app/shell_windows.h"
#include "core/kov_widget.h"
#include "core/resources.h"
#include "core/save_target.h"
#include "dialogs/completion_list.h"
#include "dialogs/query.h"
#include "help/kov_html.h"
#include "help/kov_manual.h"
#include "modes/config_file.h"
#include "modes/config_host.h"
#include "modes/kov_mode.h"

namespace {

const char* const help_keys_text = "^M first, ^N next, ^P previous, ^G close";

Fl_Double_Window* the_help_window = nullptr;
KovHTML* html = nullptr;
Fl_Box* status = nullptr;
KovWidget* search_line = nullptr;
Query* query = nullptr;
char status_text[128];

// The search line's text (its first 128 bytes), in UTF-8 like the manual:
// Latin-1 letters of the line become two bytes.
void search_text(char* out, size_t size) {
  size_t n = 0;
  int64_t len = search_line->length();
  if (len > 128) len = 128;
  const unsigned char* p = search_line->text_start;
  for (int64_t i = 0; i < len && n + 3 < size; i++) {
    unsigned char c = p[i];
    if (c >= 0xA0) {
      out[n++] = (char)(0xC0 | c >> 6);
      out[n++] = (char)(0x80 | (c & 0x3F));
    } else {
      out[n++] = (char)c;
    }
  }
  out[n] = '\0';
}

// Key codes of the help keys, read from their notation.
int key_of(const char* spec) {
  const char* p = spec;
  return KovWidget::next_key(p);
}

void help_keys(KovWidget*, int key) {
  static const int ctrl_minus = key_of("^-"), ctrl_equal = key_of("^="), ctrl_plus = key_of("^+"),
                   shift_ctrl_z = key_of("$^Z"), up = key_of("$U"), down = key_of("$D"),
                   page_up = key_of("$P"), page_down = key_of("$N"), home = key_of("$<"),
                   end = key_of("$>");
  bool keep_status = false;
  if (key == 13) {
    char pattern[260];
    search_text(pattern, sizeof pattern);
    int n = html->search_forward(pattern);
    if (n == 0) snprintf(status_text, sizeof status_text, "No match");
    else snprintf(status_text, sizeof status_text, "%d occurrence%s found", n, n == 1 ? "" : "s");
    help_status_label(status_text);
    keep_status = true;
  } else if (key == 14) {
    html->navigate(true);
  } else if (key == 16) {
    html->navigate(false);
  } else if (key == up) {
    html->topline(html->top - 20);
  } else if (key == down) {
    html->topline(html->top + 20);
  } else if (key == page_up) {
    html->topline(html->top - html->h());
  } else if (key == page_down) {
    html->topline(html->top + html->h());
  } else if (key == home) {
    html->topline(0);
  } else if (key == end) {
    html->topline(html->content_height);
  } else if (key == 7 || key == 27) {
    the_help_window->hide();
    ConfigFile::update();
  } else if (key == 26 || key == ctrl_minus) {
    keep_status = !ConfigFile::undo();
  } else if (key == ctrl_equal || key == ctrl_plus || key == shift_ctrl_z) {
    keep_status = !ConfigFile::redo();
  }
  if (!keep_status) help_status_label(help_keys_text);
}

// The mode whose option a press on a mode-option link chose, edited at the
// release over the same link.
struct PendingModeOption {
  std::string name;
  int slot = -1;
} pending;

void edit_option_of(int slot, const char* name) {
  char* file = nullptr;
  int index = -1;
  int line = KovMode::get_mode_option_ln(name, file, index, slot);
  KovMode::edit_mode_option(KovSettings::the_modes[slot], index, file, line);
}

// A mode-option link acts at the press: the modes that define the option;
// with one, its editor opens at the release; with several, a menu of them
// pops up at once and the chosen mode's editor opens.
void mode_option_pressed(const char* name) {
  pending.slot = -1;
  // Option links are plain text once options cannot be edited: no menu.
  if (!KovMode::allow_edit_config) return;
  int slots[64];
  int n = modes_defining(name, slots, 64);
  if (n == 0) return;
  if (n == 1) {
    pending.name = name;
    pending.slot = slots[0];
    return;
  }
  Fl_Menu_Item items[65] = {};
  for (int i = 0; i < n; i++) items[i].text = KovSettings::the_modes[slots[i]]->name;
  const Fl_Menu_Item* picked = items->popup(Fl::event_x(), Fl::event_y(), name);
  if (picked) edit_option_of(slots[picked - items], name);
}

// Mode links open the mode's wall chart; option links edit the option in
// place.
void option_link(KovHTML*, const char* target, bool press) {
  char name[128];
  snprintf(name, sizeof name, "%s", target + 2);
  if (target[1] == '%') {
    if (press) {
      mode_option_pressed(name);
    } else if (pending.slot >= 0 && pending.name == name) {
      int slot = pending.slot;
      pending.slot = -1;
      if (slot < KovSettings::n_modes && KovSettings::the_modes[slot]) edit_option_of(slot, name);
    }
    return;
  }
  if (press) return;
  if (target[1] == '$') {
    int m = atoi(target + 2);
    if (m < 0 || m >= KovSettings::n_modes || !KovSettings::the_modes[m]) return;
    if (KovEdit::the_windows) KovEdit::the_windows->make_wall_chart(KovSettings::the_modes[m]);
    return;
  }
  if (target[1] == '@') {
    KovMode::edit_global_option(name);
    focus_help_window();
  }
}

void credits_cb(Fl_Widget*, void*) { show_credits(); }

// Escape is a prefix key of single-line inputs; in the search line it
// closes the window instead.
class HelpSearchLine : public KovWidget {
 public:
  using KovWidget::KovWidget;
  int handle(int event) override {
    if (event == FL_KEYBOARD && Fl::event_key() == FL_Escape && pending_state == 0) {
      help_keys(this, 27);
      return 1;
    }
    return KovWidget::handle(event);
  }
};

class HelpWindow : public Fl_Double_Window {
 public:
  using Fl_Double_Window::Fl_Double_Window;
  int handle(int event) override {
    if (event == FL_KEYBOARD && Fl::event_key() == FL_Escape) {
      hide();
      ConfigFile::update();
      return 1;
    }
    return Fl_Double_Window::handle(event);
  }
};

void make_help_window() {
  int wx = 0, wy = 0;
  if (KovSettings::nw_near_pointer) {
    Fl::get_mouse(wx, wy);
    wx -= 810;
    wy -= 300;
    if (wx < 0) wx = 0;
    if (wy < 0) wy = 0;
  }
  the_help_window = new HelpWindow(810, 925, "Orvane Documentation");
  if (KovSettings::nw_near_pointer) the_help_window->position(wx, wy);
  the_help_window->color(KovSettings::gui_background);
  Fl_Button* credits = new Fl_Button(0, 0, 64, 25, "Credits");
  credits->callback(credits_cb);
  credits->clear_visible_focus();
  Fl_Box* label = new Fl_Box(64, 0, 80, 25, "Search:");
  label->labelcolor(KovSettings::gui_foreground);
  search_line = new HelpSearchLine(144, 2, 200, 20, true);
  search_line->keystroke_cb = help_keys;
  status = new Fl_Box(350, 3, 350, 18, help_keys_text);
  status->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
  status->labelcolor(KovSettings::gui_foreground);
  // The prompt line and its list stay hidden until the option editor asks.
  query = new Query(0, 25, 810, KovWidget::default_font_size + 11, nullptr);
  // Over the viewer, its label needs a ground of its own.
  query->label_box->box(FL_FLAT_BOX);
  query->label_box->color(KovSettings::gui_background);
  query->hide();
  FileList* list = new FileList(0, 25 + KovWidget::default_font_size + 11, 810, 350, query);
  list->hide();
  query->list = list;
  html = new KovHTML(0, 25, 810, 900);
  html->on_option_link = option_link;
  // The prompt line and its list lie over the top of the viewer while a
  // value is asked: they come after it, so they are drawn over it.
  the_help_window->add(query);
  the_help_window->add(list);
  set_help_sbattr();
  html->base_size = KovSettings::help_font_size > 4 ? KovSettings::help_font_size : 14;
  the_help_window->resizable(html);
  the_help_window->end();
  html->set_html(html_doc);
}

}  // namespace

Query* help_query() { return query; }

static char last_status[256];

const char* help_status_text() { return last_status; }

void focus_help_window() {
  if (the_help_window && the_help_window->shown()) {
    the_help_window->show();
    if (search_line) search_line->take_focus();
  }
}

void help_status_label(const char* text) {
  snprintf(last_status, sizeof last_status, "%s", text ? text : "");
  if (!status) return;
  status->copy_label(text);
  status->redraw();
}

void set_help_sbattr() {
  if (!html) return;
  html->lift_always = KovWidget::lift_always_visible;
  html->lift_background = KovWidget::lift_background;
  html->lift_colour = KovWidget::lift_colour;
  html->active_lift_colour = KovWidget::active_lift_colour;
  html->lift_motion_colour = KovWidget::lift_motion_colour;
  html->lift_width = KovWidget::lift_width > 0 ? KovWidget::lift_width : 12;
  html->redraw();
}

// Parses the document again and keeps the element that was first visible.
static void reparse_keeping_place() {
  int keep = html->first_visible_element();
  int old_top = html->top;
  html->set_html(html_doc);
  if (keep >= 0 && keep < (int)html->elements.size() && old_top > 0) {
    const Block* b = html->elements[keep];
    html->topline(b->y - b->ascent);
  }
}

void set_help_fontsize() {
  if (!html) return;
  html->base_size = KovSettings::help_font_size > 4 ? KovSettings::help_font_size : 14;
  reparse_keeping_place();
}

void update_help() {
  update_manual();
  if (html) reparse_keeping_place();
}

int get_help_topline() {
  if (!the_help_window || !the_help_window->shown() || !the_help_window->visible()) return -1;
  return html->top;
}

void save_images() {
  const std::string& dir = private_tmp_dir();
  if (dir.empty()) {
    fprintf(stderr, "Warning: no private folder for the manual's images\n");
    return;
  }
  for (const char* name : {"geflag.png", "ukflag.png", "itflag.png", "ptflag.png", "frflag.png",
                           "spflag.png", "ins.png", "repl.png", "ascii.png", "dos.png", "awm.png",
                           "iso1.png", "llm.png", "pt_rouge.png", "zip.png", "crypt.png", "zipcrypt.png",
                           "std.png", "pt_vert.png", "pt_bleu.png", "nsp.png", "unx.png", "utf8.png"}) {
    char resource[64];
    snprintf(resource, sizeof resource, "icons/%s", name);
    std::string path = dir + "/" + name;
    size_t size = 0;
    const unsigned char* data = find_resource(resource, &size);
    if (data && !write_private_file(path, data, size))
      fprintf(stderr, "Warning: cannot create '%s'\n", path.c_str());
  }
}

// The manual as saved: its images are where save_images puts them, in this
// user's private folder rather than at fixed names in /tmp.
std::string saved_manual_text() {
  std::string doc(html_doc ? html_doc : "", html_doc ? html_len : 0);
  const std::string from = "src=/tmp/", to = "src=" + private_tmp_dir() + "/";
  for (size_t at = 0; (at = doc.find(from, at)) != std::string::npos; at += to.size())
    doc.replace(at, from.size(), to);
  return doc;
}

void show_manual_cb(int top, FILE* out) {
  if (!the_help_window) {
    update_manual();
    make_help_window();
  }
  if (out && html_doc) {
    std::string doc = saved_manual_text();
    fwrite(doc.data(), 1, doc.size(), out);
    save_images();
  }
  if (top >= 0) html->topline(top);
  the_help_window->show();
  search_line->take_focus();  // typing goes to the search line
}

// Option edits and configuration files reach the help window through these.
[[maybe_unused]] static const bool config_host_filled = [] {
  config_host.update_help = update_help;
  config_host.focus_help_window = focus_help_window;
  config_host.help_status_label = help_status_label;
  config_host.help_query = help_query;
  config_host.set_help_fontsize = set_help_fontsize;
  config_host.set_help_sbattr = set_help_sbattr;
  return true;
}();

// The commands that explain keys and commands: show-help opens the manual,
// explain-key describes the command of the next key sequence, apropos finds a
// command by a part of its name. Both explanations share one small viewer
// window.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "dialogs/query.h"
#include "help/kov_html.h"
#include "help/kov_manual.h"
#include "modes/kov_mode.h"

namespace {

// The explanation window closes on Escape, Return and ^G.
class ExplainWindow : public Fl_Double_Window {
 public:
  using Fl_Double_Window::Fl_Double_Window;
  int handle(int event) override {
    if (event == FL_KEYBOARD) {
      int k = Fl::event_key();
      if (k == FL_Escape || k == FL_Enter || k == FL_KP_Enter ||
          (k == 'g' && Fl::event_state(FL_CTRL))) {
        hide();
        return 1;
      }
    }
    return Fl_Double_Window::handle(event);
  }
};

ExplainWindow* explain_window = nullptr;
KovHTML* explain_view = nullptr;

const char* const explain_footer =
    "<center><font color=#0000cc size=-1><b>(Escape, Return or ^G to close this window)</b></font></center>\n"
    "</body>\n</html>\n";

}  // namespace

// The explanation of a command (row), or of an unbound key sequence when row
// is the unbound-command row or null.
std::string KovWidget::explain_key_html(const KeyCommand* row, const char* keys_typed) const {
  char header[96];
  snprintf(header, sizeof header, "<html>\n<body text=#%6.6x bgcolor=#%6.6x>\n", default_foreground_colour >> 8,
           default_background_colour >> 8);
  const KovMode* m = mode ? mode : fundamental_mode;
  const char* mode_name = m ? m->name : "Fundamental";
  std::string html;
  char buf[1024];
  if (!row || row->cmd == &KovWidget::unbound_command) {
    snprintf(buf, sizeof buf,
             "%s<br>The key <kbd><font color=#0000cc>%s</font></kbd> is not bound to any command in "
             "<font color=#aa0000>%s</font> mode.\n<br>",
             header, keys_typed ? keys_typed : "", mode_name);
    html = buf;
  } else {
    const char* keys = function_to_key(mode_keymap(), row->cmd, nullptr);
    snprintf(buf, sizeof buf,
             "%s<br><kbd>%s&nbsp;&nbsp;&nbsp;<font color=#0000cc>%s</font></kbd>&nbsp;&nbsp;"
             "<font color=#aa0000>(%s mode)</font><p>",
             header, row->name, keys ? keys : "", mode_name);
    html = buf;
    html += row->help ? row->help : "";
    html += "\n";
  }
  html += explain_footer;
  return html;
}

void KovWidget::explain_key_display(const KeyCommand* row, const char* keys_typed) {
  std::string html = explain_key_html(row, keys_typed);
  if (!explain_window) {
    explain_window = new ExplainWindow(600, 120, "Key binding documentation");
    explain_view = new KovHTML(0, 0, 600, 120);
    explain_view->base_size = font_size;
    explain_window->resizable(explain_view);
    explain_window->end();
  }
  Fl_Window* top = window();
  int wx = (top ? top->x() : 0) + x() - 4;
  int wy = (top ? top->y() : 0) + y() - 21;
  int ww = w() > 100 ? w() : 600;
  // Laid out at the window's width first: the page's height is known then.
  explain_window->resize(wx > 0 ? wx : 0, wy > 0 ? wy : 0, ww, explain_window->h());
  explain_view->set_html(html.c_str());
  int wh = std::min(explain_view->content_height + 4, std::max(120, Fl::h() - 40));
  explain_window->size(ww, std::max(wh, 24));
  explain_window->show();
  message(nullptr);
}

int KovWidget::explain_window_height() {
  return explain_window && explain_window->shown() ? explain_window->h() : 0;
}

int KovWidget::explain_page_height() { return explain_view ? explain_view->content_height : 0; }

// The keys explained stay echoed until the echo timer fires.
void KovWidget::explain_echo_timeout(void* data) {
  auto* w = static_cast<KovWidget*>(data);
  w->explain_redraw = false;
  w->redraw();
}

// Called by the dispatcher for each key while explain-key waits.
void KovWidget::key_to_keycommand(int key) {
  if (key < 0 || key >= KEY_CODES) return;
  const KovMap* map;
  if (pending_state == PENDING_PREFIX && cur_keymap) {
    pending_state = 0;
    map = cur_keymap;
  } else {
    map = mode_keymap();
    echo_text[0] = '\0';
  }
  if (!map) {
    explain_key_mode = false;
    return;
  }
  const KovMap& slot = map[key];
  const char* name = key == 27 ? "Esc-" : (key_name[key] ? key_name[key] : "?");
  if (slot.cmd == &KovWidget::prefix && slot.arg) {
    pending_state = PENDING_PREFIX;
    cur_keymap = static_cast<KovMap*>(slot.arg);
    snprintf(echo_text, sizeof echo_text, "%s", name);
    message("%s", echo_text);
    return;
  }
  size_t used = strlen(echo_text);
  snprintf(echo_text + used, sizeof echo_text - used, "%s", key_name[key] ? key_name[key] : "?");
  explain_key_mode = false;
  message("%s", echo_text);
  explain_redraw = true;
  Fl::remove_timeout(explain_echo_timeout, this);
  Fl::add_timeout(shape_timeout / 1000.0, explain_echo_timeout, this);
  KovCmd cmd = slot.cmd ? slot.cmd : &KovWidget::unbound_command;
  if (const KeyCommand* row = find_command(cmd)) explain_key_display(row, echo_text);
  cur_keymap = mode_keymap();
}

bool KovWidget::explain_key(int, void*) {
  explain_key_mode = true;
  return true;
}

bool KovWidget::show_help(int, void*) {
  show_manual_cb(-1, nullptr);
  return false;
}

bool KovWidget::apropos(int, void*) {
  if (!owner || owner->kind != 1 || !owner->query) return false;
  std::vector<char*> items;
  for (KeyCommand* row = all_cmd; row->name && items.size() < QUERY_MAX_ENTRIES - 1; row++)
    items.push_back(const_cast<char*>(row->name));
  items.push_back(nullptr);
  // Asked for the name, not the index: the input stays visible, so typing
  // narrows the list to the names holding the typed text.
  intptr_t r = owner->query->show("Apropos", QUERY_ITEM, nullptr, nullptr, true, true, nullptr, items.data(), false);
  const char* answer = reinterpret_cast<const char*>(r);
  if (!answer || !*answer) return false;
  // The name typed whole, else (Return on a list) the first name listed,
  // in the list's alphabetical order, that holds the typed text.
  KeyCommand* exact = nullptr;
  KeyCommand* first = nullptr;
  for (KeyCommand* row = all_cmd; row->name; row++) {
    if (strcmp(row->name, answer) == 0) exact = row;
    else if (strstr(row->name, answer) && (!first || strcmp(row->name, first->name) < 0)) first = row;
  }
  KeyCommand* chosen = exact ? exact : first;
  if (chosen) explain_key_display(chosen, nullptr);
  return false;
}

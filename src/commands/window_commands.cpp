// Window and tab commands: new windows and tabs, moving tabs between windows,
// splitting, closing, and the status-bar toggles that have commands.
#include <FL/Fl.H>

#include <cstring>
#include <string>
#include <vector>

#include "app/kov_diff.h"
#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "dialogs/query.h"
#include "modes/kov_mode.h"

// Runs from the timeout set by new_window. The window may have closed in the 0.03 seconds since
// then, so the pointer is warped only while e is still in the list of windows and still has a
// view.
static void warp_later(void* data) {
  KovEdit* e = static_cast<KovEdit*>(data);
  for (KovEdit* w = KovEdit::the_windows; w; w = w->next)
    if (w == e && e->view) e->view->warp_pointer();
}

bool KovWidget::new_window(int, void*) {
  KovEdit* e = KovEdit::new_window(-1, -1, nullptr);
  if (KovEdit::warp_pointer_option) Fl::add_timeout(0.03, warp_later, e);
  return true;
}

bool KovWidget::new_tab(int, void*) {
  KovEdit* e = KovEdit::editing_window(this);
  if (!e) return false;
  e->add_tab(e->plus_btn, nullptr);
  return true;
}

// Needs at least two tabs, so the source window keeps one. Any split is joined before the current
// tab's view is taken.
bool KovWidget::tab_to_window(int, void*) {
  KovEdit* e = KovEdit::editing_window(this);
  if (!e || e->tab_count() < 2) return false;
  e->join();
  TabBtn* t = e->current_tab;
  KovWidget* v = t->view;
  t->view = nullptr;  // the view moves with its buffer; the tab goes
  e->remove_tab(t);
  // The new window is built around the moved view, and the tab's short name becomes its title.
  KovEdit* n = KovEdit::new_window(-1, -1, v);
  n->set_title(v->short_name);
  return true;
}

// The entry is the file name after its last '/'. A window without a file is named by its 1-based
// place among the candidates, so the third such candidate is "Window-3".
static std::string window_entry_name(KovEdit* w, int number) {
  const char* name = w->view ? w->view->file_name : nullptr;
  if (name) {
    const char* s = strrchr(name, '/');
    return s ? s + 1 : name;
  }
  return "Window-" + std::to_string(number);
}

bool KovWidget::window_to_tab(int, void*) {
  KovEdit* e = KovEdit::editing_window(this);
  if (!e) return false;
  std::vector<KovEdit*> candidates;
  std::vector<std::string> names;
  for (KovEdit* w = KovEdit::the_windows; w; w = w->next) {
    // A window qualifies only if it has kind 1, is not a wall chart and has exactly one tab, so
    // its single view can become a tab.
    if (w == e || w->kind != 1 || w->wall_chart || w->tab_count() != 1) continue;
    candidates.push_back(w);
    names.push_back(window_entry_name(w, static_cast<int>(candidates.size())));
  }
  if (candidates.empty()) {
    message("No window can be put in a new tab");
    return false;
  }
  std::vector<char*> items;
  // The items point into the strings held in names, so names must stay unchanged until show
  // returns. The list ends with nullptr.
  for (auto& n : names) items.push_back(&n[0]);
  items.push_back(nullptr);
  intptr_t r = e->query->show("Window:", QUERY_ITEM, nullptr, nullptr, true, false, nullptr,
                              items.data(), true);
  // Any result that is not a candidate index ends the command with nothing changed.
  if (r < 0 || r >= static_cast<intptr_t>(candidates.size())) return false;
  KovEdit* taken = candidates[r];
  taken->join();
  KovWidget* v = taken->view;
  // As in tab_to_window, the tab lets go of the view before its old window is closed.
  taken->current_tab->view = nullptr;
  e->add_tab(e->plus_btn, v);
  taken->close(2, false);
  return true;
}

// Diff windows get 2 or 0. Edit windows get numarg when it is 1 or 2, and 0 for any other value,
// so a numarg of 5 closes with 0.
bool KovWidget::close_window(int numarg, void*) {
  if (KovDiff* d = KovDiff::of(this)) return d->close(numarg == 2 ? 2 : 0, true);
  KovEdit* e = KovEdit::owner_of(this);
  if (!e) return false;
  return e->close(numarg == 1 || numarg == 2 ? numarg : 0, true);
}

bool KovWidget::toggle_split_window(int, void*) {
  KovEdit* e = KovEdit::editing_window(this);
  if (!e) return false;
  if (e->second_pane())
    e->join();
  else
    e->split(false);
  return true;
}

bool KovWidget::toggle_pane(int, void*) {
  KovEdit* e = KovEdit::editing_window(this);
  KovWidget* p2 = e ? e->second_pane() : nullptr;
  if (!p2) return false;
  // Focus goes to the other pane: from the second pane to the main view, and from anywhere else to
  // the second pane.
  KovWidget* to = this == p2 ? e->view : p2;
  to->take_focus();
  e->focus_view = to;
  return true;
}

bool KovWidget::select_next_tab(int, void*) {
  KovEdit* e = KovEdit::editing_window(this);
  if (!e) return false;
  if (!e->select_tab(true)) {
    message("No next tab");
    return false;
  }
  return true;
}

bool KovWidget::select_prev_tab(int, void*) {
  KovEdit* e = KovEdit::editing_window(this);
  if (!e) return false;
  if (!e->select_tab(false)) {
    message("No previous tab");
    return false;
  }
  return true;
}

bool KovWidget::toggle_iso_utf8(int, void*) {
  KovEdit* e = KovEdit::editing_window(this);
  if (!e) return false;
  e->toggle_utf8_mode();
  return true;
}

bool KovWidget::cycle_gzip_encrypt(int, void*) {
  KovEdit* e = KovEdit::editing_window(this);
  if (!e) return false;
  static const char* const names[] = {"Standard: uncompressed, uncrypted", "Compressed", "Crypted",
                                      "Compressed then crypted"};
  // Reads the two-bit state stored from bit 5 up and advances it modulo 4 (0, 1, 2, 3, then 0),
  // which indexes names. A state of 3 becomes 0, "Standard".
  int state = ((file_flags >> 5) + 1) & 3;
  file_flags = (file_flags & ~(FILE_GZIP | FILE_CIPHER)) | (state << 5);
  // A twin gets the same flags, so both views save alike.
  if (twin) twin->file_flags = file_flags;
  // The file on disk no longer matches: the change is saved or asked about.
  if (file_name || length() > 0) modify_buffer(true);
  message("%s", names[state]);
  e->set_icons();
  return true;
}


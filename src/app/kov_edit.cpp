// Editing windows: construction, tabs, panes, the status bar and closing.
#include "app/kov_edit.h"

#include <FL/Fl.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>

#include "app/unix_socket.h"
#include "app/views_window.h"
#include "core/kov_widget.h"
#include "core/resources.h"
#include "dialogs/completion_list.h"
#include "dialogs/query.h"
#include "modes/config_file.h"
#include "modes/config_host.h"
#include "modes/global_options.h"
#include "modes/kov_mode.h"
#include "repository/check_in.h"

KovEdit* KovEdit::the_windows = nullptr;
// One slot per emoji code, null until make_icons finds its image.
Fl_Image* KovEdit::emoji_images[32] = {};
int KovEdit::window_counter = 0;
bool& KovEdit::at_startup = KovBuffer::at_startup;  // the loader asks no key then

static const char* const DEFAULT_TITLE = "Type esc-esc for help";
static const char* const CLOSE_QUESTION = "Modified buffer, still close? [Y/n]";

// ---- icons ----

static std::map<std::string, Fl_Image*>& icons() {
  // A function-local map built on first use, so the order in which other statics are initialized
  // does not matter.
  static std::map<std::string, Fl_Image*> m;
  return m;
}

void KovEdit::make_icons() {
  // The icons are loaded once; a later call returns at once.
  if (!icons().empty()) return;
  static const char* const names[] = {
      "pt_rouge.png", "pt_vert.png", "pt_bleu.png", "ascii.png", "iso1.png", "utf8.png",
      "dos.png", "unx.png", "awm.png", "llm.png", "ins.png", "repl.png", "zip.png",
      "crypt.png", "zipcrypt.png", "std.png", "nsp.png", "ml.png", "croix.png", "plus.png",
      "frflag.png", "ukflag.png", "geflag.png", "spflag.png", "ptflag.png", "itflag.png"};
  for (const char* n : names) {
    size_t size = 0;
    std::string path = std::string("icons/") + n;
    const unsigned char* data = find_resource(path.c_str(), &size);
    // A name with no resource gets no entry, and icon() then gives null for it.
    if (data) icons()[n] = new Fl_PNG_Image(n, data, static_cast<int>(size));
  }
  // The emoji codes 0x80-0x9F: e200-e207, e210-e217, e220-e227, e230-e237,
  // scaled to the text's font size for the display.
  for (int i = 0; i < 32; i++) {
    char path[32];
    // i = 10 names "emoji/e212.png": row i / 8 = 1, column i % 8 = 2.
    snprintf(path, sizeof path, "emoji/e2%d%d.png", i / 8, i % 8);
    size_t size = 0;
    const unsigned char* data = find_resource(path, &size);
    if (!data) continue;
    Fl_PNG_Image* img = new Fl_PNG_Image(path, data, static_cast<int>(size));
    emoji_images[i] = img;
    int fs = KovWidget::default_font_size;
    // The scaled copy is made at the font size in force at this moment.
    KovWidget::emojis_resized[i] = img->copy(fs, fs);
  }
  // Turns off FLTK's dotted focus box for every widget in the process.
  Fl::option(Fl::OPTION_VISIBLE_FOCUS, false);
}

Fl_Image* KovEdit::icon(const char* name) {
  auto it = icons().find(name);
  return it == icons().end() ? nullptr : it->second;
}

// ---- window callbacks ----

// The window manager's close button closes like close-window; a key never
// closes the window (FLTK's Escape).
static void window_close_cb(Fl_Widget*, void* data) {
  if (ViewsWindow::callback_by_key()) return;
  static_cast<KovEdit*>(data)->close(0, true);
}

// ---- what configuring asks of the windows ----

static void redraw_views(KovMode* retake) {
  // Only the first pane of each tab is visited. With retake, a view's mode is set again so that it
  // is re-applied.
  for (KovEdit* e = KovEdit::the_windows; e; e = e->next)
    for (int i = 0; i < e->tabs->children(); i++) {
      if (e->tabs->child(i) == e->plus_btn) continue;
      KovWidget* v = static_cast<TabBtn*>(e->tabs->child(i))->view;
      if (!v) continue;
      if (retake && v->mode) v->set_mode(v->mode, true);
      v->redraw();
    }
}

static void redraw_windows() {
  for (KovEdit* e = KovEdit::the_windows; e; e = e->next)
    if (e->window) e->window->redraw();
}

static void apply_to_windows(void* variable) {
  using W = KovWidget;
  for (KovEdit* e = KovEdit::the_windows; e; e = e->next) {
    // The changed option is recognised by its address. Options of the window's own bar apply once
    // per window and skip the pane loop below.
    if (variable == &KovSettings::gui_font_size) {
      e->change_gui_fontsize();
      continue;
    }
    if (variable == &KovSettings::gui_foreground) {
      e->change_gui_foreground();
      continue;
    }
    if (variable == &W::default_monoline_font_size) {
      // The prompt line's input takes the monoline font size and the monochrome colours; the panes
      // are left alone.
      if (e->query && e->query->input) set_view_font_size(e->query->input, W::default_monoline_font_size);
      continue;
    }
    if (variable == &W::mono_background_colour || variable == &W::mono_foreground_colour) {
      if (e->query && e->query->input) {
        e->query->input->background = W::mono_background_colour;
        e->query->input->colours[0] = W::mono_foreground_colour;
        e->query->input->redraw();
      }
      continue;
    }
    for (int i = 0; i < e->tabs->children(); i++) {
      if (e->tabs->child(i) == e->plus_btn) continue;
      KovWidget* v = static_cast<TabBtn*>(e->tabs->child(i))->view;
      if (!v) continue;
      // A font size goes to the tab's pane and, when it is split, to its second pane as well.
      if (variable == &W::default_font_size) {
        set_view_font_size(v, W::default_font_size);
        if (KovWidget* twin = static_cast<KovWidget*>(v->twin)) set_view_font_size(twin, W::default_font_size);
        continue;
      }
      // Any other option is treated as a colour and handed to apply_global_colour.
      apply_global_colour(v, variable);
      v->redraw();
    }
    if (e->window) e->window->redraw();
  }
}

// Whether the configuration window is still open: the user may have closed
// it, or one of its tabs, since it was made.
static bool config_window_alive() {
  // A pointer to a closed window is found in no list and is cleared here.
  for (KovEdit* e = KovEdit::the_windows; e; e = e->next)
    if (e == KovMode::the_config_window) return true;
  KovMode::the_config_window = nullptr;
  return false;
}

static KovWidget* config_tab(KovWidget* known, bool& fresh) {
  KovEdit* w = config_window_alive() ? KovMode::the_config_window : nullptr;
  fresh = false;
  // A known configuration view that is still in a tab of that window is reused as it is.
  if (known && w && w->tab_of(known)) return known;
  // With no window, a new one is made and its first view used; fresh tells the caller so.
  if (!w) {
    w = KovEdit::new_window(-1, -1, nullptr);
    KovMode::the_config_window = w;
    fresh = true;
    return w->view;
  }
  // Otherwise a new tab is inserted before the plus button.
  TabBtn* t = w->add_tab(w->plus_btn, nullptr);
  return t ? t->view : nullptr;
}

static void show_config_tab(KovWidget* v, const char* label) {
  KovEdit* w = KovMode::the_config_window;
  // Nothing happens when the window is gone or v is in none of its tabs.
  if (TabBtn* t = w ? w->tab_of(v) : nullptr) {
    t->set_label(label);
    t->set_current();
  }
}

static void config_window_clean() {
  if (KovEdit* w = KovMode::the_config_window) {
    // set_modified acts on the window's current view.
    w->set_modified(false);
    if (w->window) w->window->redraw();
  }
}

[[maybe_unused]] static const bool config_host_filled = [] {
  // Filled during static initialization, before main runs, so that the configuration code reaches
  // these functions through config_host.
  config_host.redraw_views = redraw_views;
  config_host.apply_to_windows = apply_to_windows;
  config_host.redraw_windows = redraw_windows;
  config_host.config_tab = config_tab;
  config_host.show_config_tab = show_config_tab;
  config_host.config_window_clean = config_window_clean;
  return true;
}();

KovEdit* KovEdit::owner_of(KovWidget* w) {
  // Only a window still in the_windows counts. A pane whose owner was destroyed, cleared to null
  // or set to a diff window's as_owner() gives null.
  for (KovEdit* e = the_windows; e; e = e->next)
    if (w && w->owner == e) return e;
  return nullptr;
}

KovEdit* KovEdit::editing_window(KovWidget* w) {
  KovEdit* e = owner_of(w);
  return e && e->kind == 1 ? e : nullptr;
}

static const char* base_name(const char* path) {
  // "/a/b.txt" gives "b.txt". A path without '/' is returned whole, and null stays null.
  const char* s = path ? strrchr(path, '/') : nullptr;
  return s ? s + 1 : path;
}

void KovEdit::title_callback(KovBuffer* b, const char* title) {
  KovWidget* w = static_cast<KovWidget*>(b);
  KovEdit* e = owner_of(w);
  if (!e || e->kind != 1) return;
  // The window title follows only the current tab's panes. The tab label takes the base name; a
  // title ending in '/' has an empty base name and keeps the full title.
  if (w == e->view || w == e->second_pane()) e->set_title(title ? title : DEFAULT_TITLE);
  if (TabBtn* t = e->tab_of(w)) {
    const char* label = title ? base_name(title) : "New tab";
    t->set_label(label && *label ? label : title);
  }
}

void KovEdit::modif_callback(KovBuffer* b, int) {
  KovWidget* w = static_cast<KovWidget*>(b);
  KovEdit* e = owner_of(w);
  if (!e || e->kind != 1) return;
  // A change made while a command runs, with auto_update off, asks about the project update.
  if (w->modified && KovWidget::command_started && !KovWidget::auto_update) ask_project_update(w);
  // set_modified reads e->view, so for this call it is pointed at the tab that owns w and then put
  // back. That tab's first pane is used even when w is the second pane.
  KovWidget* keep = e->view;
  if (TabBtn* t = e->tab_of(w)) e->view = t->view;
  e->set_modified(w->modified);
  e->view = keep;
}

// ---- tabs ----

static void active_tab_cb(Fl_Widget* w, void*) {
  // The label button's parent is its TabBtn.
  TabBtn* t = static_cast<TabBtn*>(w->parent());
  if (t && t->owner->current_tab != t) t->set_current();
}

static void close_tab_cb(Fl_Widget* w, void*) {
  TabBtn* t = static_cast<TabBtn*>(w->parent());
  KovEdit* e = t->owner;
  // A modified buffer is not dropped without asking, as close-window asks.
  if (t->view->modified && !t->view->read_only) {
    // The tab is brought forward first, so the question is asked over the buffer it concerns.
    if (t != e->current_tab) t->set_current();
    if (!e->query_yes_no(CLOSE_QUESTION, true)) return;
  }
  // remove_tab closes the whole window when this is its last tab.
  e->remove_tab(t);
}

TabBtn::TabBtn(int x, int y, int w, int h, const char* text, KovEdit* e, KovWidget* v)
    : My_Pack(x, y, w, h, OK_Pack::HORIZONTAL), owner(e), view(v) {
  // Spacing -1 lets the label and the close button share a border pixel.
  spacing = -1;
  box(FL_NO_BOX);
  label_btn = new Fl_Button(x, y, 40, h);
  label_btn->box(FL_NO_BOX);
  label_btn->labelsize(KovEdit::gui_font_size);
  label_btn->labelcolor(KovEdit::gui_foreground);
  label_btn->callback(active_tab_cb);
  close_btn = new Fl_Button(x + 40, y, 22, 16);
  close_btn->box(FL_NO_BOX);
  close_btn->image(KovEdit::icon("croix.png"));
  close_btn->callback(close_tab_cb);
  end();
  set_label(text);
}

void TabBtn::set_label(const char* text) {
  label_btn->copy_label(text ? text : "");
  fl_font(label_btn->labelfont(), label_btn->labelsize());
  // The label button is its text width plus 6 pixels wide. The tab is that width plus the close
  // button, less the shared pixel.
  int tw = static_cast<int>(fl_width(label_btn->label())) + 6;
  label_btn->size(tw, label_btn->h());
  size(tw + close_btn->w() - 1, h());
  if (parent()) {
    // The tab bar is laid out again, because the neighbouring tabs shift with this width.
    static_cast<OK_Pack*>(parent())->layout();
    parent()->redraw();
  }
}

void TabBtn::set_active(bool on) {
  active = on;
  redraw();
}

void TabBtn::draw() {
  // In a split window where neither pane has focus, the current tab is drawn in the window
  // background instead of the active colour.
  bool split = owner->current_tab == this && owner->second_pane();
  bool focused = view->has_focus || (split && owner->second_pane()->has_focus);
  unsigned c = active ? KovEdit::active_tab_colour : KovEdit::inactive_gui_background;
  if (active && split && !focused) c = KovEdit::gui_background;
  fl_color(c);
  fl_rectf(x(), y(), w(), h());
  // Children are laid out on every draw, after any width change from set_label.
  layout();
  draw_children();
  fl_color(FL_DARK3);
  // Only the left, top and right borders are drawn; there is no bottom line.
  fl_line(x(), y() + h() - 1, x(), y(), x() + w() - 1, y());
  fl_line(x() + w() - 1, y(), x() + w() - 1, y() + h() - 1);
}

My_TabGroup::My_TabGroup(int x, int y, int w, int h) : OK_Pack(x, y, w, h, OK_Pack::HORIZONTAL) {
  // Spacing -2 overlaps the borders of neighbouring tabs.
  spacing = -2;
}

void My_TabGroup::draw() {
  layout();
  fl_color(color());
  fl_rectf(x() + 1, y() + 1, w() - 2, h() - 3);
  // Every child is marked fully damaged, because the fill above paints over all of them.
  for (int i = 0; i < children(); i++) child(i)->damage(FL_DAMAGE_ALL);
  draw_children();
}

// Fl_Widget::resize skips Fl_Group's rescaling, so the tabs keep their widths, and layout() places
// them at draw time.
void My_TabGroup::resize(int x, int y, int w, int h) { Fl_Widget::resize(x, y, w, h); }

void TabBtn::set_current() {
  KovEdit* e = owner;
  // The previous tab's pane, its second pane and the divider are hidden. The window has one
  // divider, shared by all its tabs.
  if (e->current_tab && e->current_tab != this) {
    TabBtn* old = e->current_tab;
    old->set_active(false);
    old->view->hide();
    if (KovWidget* p = e->second_pane()) p->hide();
    if (e->divider) e->divider->hide();
  }
  e->current_tab = this;
  set_active(true);
  e->view = view;
  e->focus_view = view;
  view->show();
  // Panes are laid out after view changes, because layout_views sizes e->view.
  e->layout_views();
  e->set_title(view->short_name ? view->short_name : DEFAULT_TITLE);
  e->set_icons();
  e->set_modified(view->modified);
  // The first pane takes focus even if the second pane had it.
  view->take_focus();
  e->window->redraw();
}

int KovEdit::tab_count() const {
  int n = 0;
  // The plus button is also a child of the bar and is not counted.
  for (int i = 0; i < tabs->children(); i++)
    if (tabs->child(i) != plus_btn) n++;
  return n;
}

TabBtn* KovEdit::tab_of(KovWidget* v) const {
  for (int i = 0; i < tabs->children(); i++) {
    if (tabs->child(i) == plus_btn) continue;
    TabBtn* t = static_cast<TabBtn*>(tabs->child(i));
    // A second pane made as the twin of a tab's view maps to that tab.
    if (t->view == v || (v && v->twin == t->view && v->made_as_twin)) return t;
  }
  return nullptr;
}

static void plus_cb(Fl_Widget* w, void*) {
  KovEdit* e = static_cast<My_TabGroup*>(w->parent())->owner;
  // The new tab goes just before the plus button.
  e->add_tab(w, nullptr);
}

static KovWidget* make_view(KovEdit* e, int x, int y, int w, int h) {
  KovWidget* v = new KovWidget(x, y, w, h);
  // Callers place the view in view_area themselves.
  e->attach(v, e);
  v->modified_cb = KovEdit::modif_callback;
  v->filename_cb = KovEdit::title_callback;
  return v;
}

// Hands an existing view (and its buffer) to this window.
static void adopt_view(KovEdit* e, KovWidget* v) {
  // Taken out of its old group first, so it is never the child of two groups.
  if (v->parent()) v->parent()->remove(v);
  e->view_area->add(v);
  e->attach(v, e);
  v->modified_cb = KovEdit::modif_callback;
  v->filename_cb = KovEdit::title_callback;
}

TabBtn* KovEdit::add_tab(Fl_Widget* before, KovWidget* adopt) {
  // The first extra tab shows the bar and grows the window by the bar's height so the text keeps
  // its size. At start-up the bar is shown without growing the window.
  if (!tabs->visible() && !at_startup) {
    int bar = tabs->h();
    // The minimum size is lowered to fit the bar: at most 100 pixels wide and two GUI lines plus
    // 18 pixels high.
    window->size_range(window->w() > 100 ? 100 : window->w(), 2 * gui_font_size + 18, 0, 0, cell_w, cell_h);
    window->size(window->w(), window->h() + bar);
    tabs->show();
  }
  if (!tabs->visible()) tabs->show();
  KovWidget* v;
  if (adopt) {
    // Adopting a view of a split window first joins that window, so its second pane is removed
    // before the view moves.
    if (adopt->twin) {
      // A split source keeps its store; the moved view goes alone.
      KovEdit* from = owner_of(adopt);
      if (from) from->join();
    }
    adopt_view(this, adopt);
    v = adopt;
  } else {
    v = make_view(this, view_area->x(), view_area->y(), view_area->w(), view_area->h());
    view_area->add(v);
  }
  const char* label = adopt && adopt->short_name ? base_name(adopt->short_name) : "New tab";
  // end() would leave this window's column open for the next window made.
  Fl_Group* open_group = Fl_Group::current();
  tabs->begin();
  TabBtn* t = new TabBtn(0, tabs->y() + 2, 60, gui_font_size + 4, label, this, v);
  Fl_Group::current(open_group);
  // A null before inserts ahead of the last child, the plus button, which therefore stays last;
  // select_tab relies on that order.
  int at = before ? tabs->find(before) : tabs->children() - 1;
  tabs->insert(*t, at);
  t->set_current();
  tabs->layout();
  tabs->redraw();
  return t;
}

void KovEdit::remove_tab(TabBtn* t) {
  if (!t) return;
  // The tab's file goes into the history before its view is deleted.
  KovWidget::store_info(t->view);
  if (tab_count() <= 1) {
    // The last tab closes the whole window without a question. how 2 also skips close()'s history
    // pass, which is already done for this tab.
    close(2, false);
    return;
  }
  // The current tab's second pane is joined first, so the deletion below finds only one pane.
  if (t == current_tab) join();
  int i = tabs->find(t);
  if (t == current_tab) {
    TabBtn* other = nullptr;
    // The next tab to the right takes over, or else the nearest one to the left. The plus button
    // is last, so the leftward loop never meets it.
    for (int k = i + 1; k < tabs->children() && !other; k++)
      if (tabs->child(k) != plus_btn) other = static_cast<TabBtn*>(tabs->child(k));
    for (int k = i - 1; k >= 0 && !other; k--) other = static_cast<TabBtn*>(tabs->child(k));
    // current_tab is cleared first so that set_current does not hide the removed tab's views a
    // second time.
    current_tab = nullptr;
    if (t->view) t->view->hide();
    if (other) other->set_current();
  }
  tabs->remove(t);
  KovWidget* v = t->view;
  // The tab forgets its view before the view is queued for deletion.
  t->view = nullptr;
  // A view that has since moved to another group is left alone.
  if (v && v->parent() == view_area) {
    view_area->remove(v);
    Fl::delete_widget(v);
  }
  Fl::delete_widget(t);
  // Back at one tab, the bar hides and the window shrinks by its height, unless always_show_tab
  // keeps it shown.
  if (tab_count() == 1 && !always_show_tab) {
    int bar = tabs->h();
    tabs->hide();
    window->size(window->w(), window->h() - bar);
  }
  tabs->layout();
  window->redraw();
}

bool KovEdit::select_tab(bool forward) {
  int n = tab_count();
  if (n < 2) return false;
  int i = tabs->find(current_tab);
  // Cycles over the first n children, which are the tabs because the plus button is last. With 3
  // tabs, going backward from index 0 gives (0 + 3 - 1) % 3 = 2.
  int k = forward ? (i + 1) % n : (i + n - 1) % n;
  static_cast<TabBtn*>(tabs->child(k))->set_current();
  return true;
}

// ---- panes ----

KovWidget* KovEdit::second_pane() const {
  // Only a twin made as a twin counts; the view's twin link alone does not make a second pane.
  return view && view->twin && view->twin->made_as_twin ? static_cast<KovWidget*>(view->twin) : nullptr;
}

void KovEdit::layout_views() {
  int x = view_area->x(), y = view_area->y(), w = view_area->w(), h = view_area->h();
  KovWidget* p2 = second_pane();
  if (!view) return;
  if (!p2 || !divider) {
    view->resize(x, y, w, h);
    return;
  }
  // The top pane keeps the divider's stored size, or half the height at first, clamped so that
  // each pane is at least 25 pixels. For h 400, (400 - 8) / 2 = 196 goes to the top pane, 8 to the
  // divider and 196 below.
  int top_h = divider->first_size > 0 ? divider->first_size : (h - 8) / 2;
  if (top_h > h - 8 - 25) top_h = h - 8 - 25;
  if (top_h < 25) top_h = 25;
  view->resize(x, y, w, top_h);
  divider->resize(x, y + top_h, w, 8);
  p2->resize(x, y + top_h + 8, w, h - top_h - 8);
  // The clamped size is stored, so later layouts start from it.
  divider->first_size = top_h;
  divider->show();
  p2->show();
}

My_Box::My_Box(int x, int y, int w, int h, bool vert, KovEdit* e)
    : Fl_Box(x, y, w, h), vertical(vert), owner(e) {
  box(FL_FLAT_BOX);
  color(FL_DARK2);
}

int My_Box::handle(int event) {
  switch (event) {
    case FL_ENTER:
      window()->cursor(vertical ? FL_CURSOR_WE : FL_CURSOR_NS);
      return 1;
    case FL_LEAVE:
      window()->cursor(FL_CURSOR_DEFAULT);
      return 1;
    case FL_PUSH:
      push_pos = vertical ? Fl::event_x() : Fl::event_y();
      // The pointer position and the size at the push anchor the drag, as in TwoKov.
      second_pos = first_size;
      return 1;
    case FL_DRAG: {
      int cell = vertical ? owner->cell_w : owner->cell_h;
      int moved = (vertical ? Fl::event_x() : Fl::event_y()) - push_pos;
      // Moves snap to whole text cells: with cell_h 16, a pointer move of 37 becomes 32.
      moved = cell > 0 ? moved / cell * cell : moved;
      int total = vertical ? owner->view_area->w() : owner->view_area->h();
      int size = second_pos + moved;
      // A snapped move of zero, or one that would leave either pane under 25 pixels, changes
      // nothing.
      if (moved == 0 || size < 25 || total - size - 8 < 25) return 1;
      first_size = size;
      owner->layout_views();
      owner->window->redraw();
      return 1;
    }
    default:
      return Fl_Box::handle(event);
  }
}

void KovEdit::split(bool vertical) {
  // A window is split only once; a second call does nothing.
  if (second_pane()) return;
  // The divider is made once per window and reused by later splits.
  if (!divider) {
    view_area->begin();
    divider = new My_Box(view_area->x(), view_area->y(), view_area->w(), 8, vertical, this);
    view_area->end();
  }
  divider->first_size = (view_area->h() - 8) / 2;
  view_area->begin();
  // Made as the twin of view, sharing the store it shows.
  KovWidget* p2 = new KovWidget(view_area->x(), view_area->y(), view_area->w(), 40, false, view);
  view_area->end();
  attach(p2, this);
  p2->modified_cb = modif_callback;
  p2->filename_cb = title_callback;
  layout_views();
  window->redraw();
}

void KovEdit::join() {
  KovWidget* p2 = second_pane();
  if (!p2) return;
  // Focus bookkeeping moves to the first pane before the second pane goes.
  if (focus_view == p2) focus_view = view;
  view_area->remove(p2);
  p2->hide();
  // Whether p2 is the pane whose command is running is checked before it is deleted.
  bool running = p2 == KovWidget::dispatching;
  delete p2;  // gives the store back to the first pane alone
  // Joined by a command of the second pane itself: its dispatcher must not
  // touch it again.
  if (running) KovWidget::_goodbye_ = true;
  if (divider) divider->hide();
  layout_views();
  view->take_focus();
  window->redraw();
}

// ---- indicators ----

void KovEdit::set_title(const char* title) {
  window->copy_label(title && *title ? title : DEFAULT_TITLE);
}

void KovEdit::set_modified(bool m) {
  // A read-only view shows its own icon, whatever m says.
  const char* img = view->read_only ? "pt_bleu.png" : m ? "pt_rouge.png" : "pt_vert.png";
  modified_btn->image(icon(img));
  modified_btn->redraw();
  if (TabBtn* t = tab_of(view)) {
    const char* name = view->short_name ? base_name(view->short_name) : nullptr;
    // A modified tab's label gets a leading "*"; a view without a short name is labelled
    // "Untitled".
    std::string label = std::string(m ? "*" : "") + (name ? name : "Untitled");
    t->set_label(label.c_str());
  }
}

void KovEdit::reset_modified() {
  // A click on the status icon makes a read-only view and its twin writable, and marks a writable
  // view unmodified.
  if (view->read_only) {
    view->read_only = 0;
    if (view->twin) view->twin->read_only = 0;
  } else {
    view->modify_buffer(false);
  }
  set_modified(view->modified);
}

void KovEdit::show_check_spelling() {
  // Flags by dictionary language, in the order of KovMode::lang_code.
  static const char* const flags[6] = {"frflag.png", "ukflag.png", "geflag.png",
                                       "spflag.png", "ptflag.png", "itflag.png"};
  bool on = view && view->spell_on;
  if (on && view->spelling_waits) return;  // shown once the dictionaries are in
  // spell_language() indexes the flag table; -1 stands for spelling off.
  int lang = on ? view->spell_language() : -1;
  Fl_Image* img = lang >= 0 ? icon(flags[lang]) : nullptr;
  spell_btn->image(img ? img : icon("nsp.png"));
  // A dictionary of no known language has no flag: a frame tells that
  // spelling is on all the same.
  spell_btn->box(on && !img ? FL_THIN_DOWN_FRAME : FL_NO_BOX);
  spell_btn->redraw();
}

// A status field is repainted only when what it shows changes.
static void show_icon(Fl_Widget* b, Fl_Image* img) {
  if (b->image() == img) return;
  b->image(img);
  b->redraw();
}

void KovEdit::set_icons() {
  if (!view) return;
  int f = view->file_flags;
  // The charset icon follows utf8_charset first, and the low three bits of file_flags only after
  // that.
  show_icon(charset_btn, icon(view->utf8_charset ? "utf8.png" : (f & 7) == 4 ? "ascii.png" : "iso1.png"));
  show_icon(eol_btn, icon(view->dos_line_ends ? "dos.png" : "unx.png"));
  show_icon(wrap_btn, icon(view->folded ? "awm.png" : "llm.png"));
  static const char* const gz[] = {"std.png", "zip.png", "crypt.png", "zipcrypt.png"};
  // Bits 5 and 6 of file_flags pick the icon: flags 0x60 give index 3, "zipcrypt.png".
  show_icon(gzcrypt_btn, icon(gz[(f >> 5) & 3]));
  show_icon(replace_btn, icon("ins.png"));
  show_check_spelling();
  const char* mname = view->mode ? view->mode->name : "";
  char label[sizeof mode_label];
  // A mode in force that differs from the chosen mode is shown in parentheses before it.
  if (view->mode_in_force && view->mode_in_force != view->mode)
    snprintf(label, sizeof label, "(%s) %s", view->mode_in_force->name, mname);
  else
    snprintf(label, sizeof label, "%s", mname);
  // The button is also relabelled when its label no longer points at mode_label.
  if (strcmp(label, mode_label) != 0 || mode_btn->label() != mode_label) {
    // label() keeps the pointer, not a copy, so the text lives in the window's mode_label.
    memcpy(mode_label, label, sizeof mode_label);
    mode_btn->label(mode_label);
    // The label is drawn right-aligned over the box: the bar behind it too.
    status->redraw();
  }
}

// Both panes show one text and save it: they read and write it alike.
void KovEdit::toggle_utf8_mode() {
  unsigned char utf8 = !view->utf8_charset;
  for (KovBuffer* v : {static_cast<KovBuffer*>(view), view->twin})
    if (v) v->utf8_charset = utf8;
  // A non-empty buffer is marked modified, so the change shows as unsaved; an empty buffer stays
  // clean.
  if (view->length() > 0) view->modify_buffer(true);
  set_icons();
}

void KovEdit::toggle_unix_mode() {
  unsigned char dos = !view->dos_line_ends;
  // The flags are taken once from the first pane, and the same value is written to both panes, so
  // the two cannot differ.
  int flags = view->file_flags ^ KovBuffer::FILE_CRLF;
  for (KovBuffer* v : {static_cast<KovBuffer*>(view), view->twin}) {
    if (!v) continue;
    v->dos_line_ends = dos;
    v->file_flags = flags;
  }
  if (view->length() > 0) view->modify_buffer(true);
  set_icons();
}

static void reset_modified_cb(Fl_Widget*, void* d) { static_cast<KovEdit*>(d)->reset_modified(); }
static void charset_cb(Fl_Widget*, void* d) { static_cast<KovEdit*>(d)->toggle_utf8_mode(); }
static void eol_cb(Fl_Widget*, void* d) { static_cast<KovEdit*>(d)->toggle_unix_mode(); }
static void view_command_cb(Fl_Widget* w, void* d) {
  KovEdit* e = static_cast<KovEdit*>(d);
  // Status bar commands act on the focused pane and hand focus back to it.
  KovWidget* v = e->focus_view ? e->focus_view : e->view;
  const char* name = static_cast<const char*>(w->user_data() == d ? w->tooltip() : nullptr);
  (void)name;
  if (w == e->wrap_btn) v->toggle_wrap_mode(1, nullptr);
  else if (w == e->spell_btn) v->cycle_check_spelling(1, nullptr);
  else if (w == e->replace_btn) v->toggle_replace_mode(1, nullptr);
  else if (w == e->gzcrypt_btn) v->cycle_gzip_encrypt(1, nullptr);
  else if (w == e->mode_btn) {
    // A right click on the mode button opens a wall chart of the pane's mode instead.
    if (Fl::event_button() == FL_RIGHT_MOUSE) e->make_wall_chart(v->mode);
    else v->select_mode(1, nullptr);
  }
  v->take_focus();
}

// ---- construction ----

// The area of the current tab's panes: its panes follow its size.
class ViewArea : public Fl_Group {
 public:
  ViewArea(int x, int y, int w, int h, KovEdit* e) : Fl_Group(x, y, w, h), owner(e) {}
  void resize(int x, int y, int w, int h) override {
    // Fl_Widget::resize keeps Fl_Group from rescaling the panes; layout_views places them instead.
    Fl_Widget::resize(x, y, w, h);
    owner->layout_views();
  }
  KovEdit* owner;
};

KovEdit::KovEdit(int ncol, int nlin, int req, int x, int y, KovWidget* adopt) {
  kind = 1;
  requester = req;
  make_icons();
  // Each window gets the next number from a counter that is never reset.
  orig_id = ++window_counter;
  next = the_windows;
  // Linked before its widgets exist, so owner_of finds this window from the first callback made
  // during construction.
  the_windows = this;
  columns_wanted = ncol;
  lines = nlin;

  KovMode* fund = KovWidget::fundamental_mode;
  fl_font(KovWidget::mono_font, KovWidget::default_font_size);
  cell_h = fl_height() + (fund ? fund->line_spacing_offset : 0);
  cell_w = static_cast<int>(fl_width(' '));
  if (cell_w < 1) cell_w = 1;
  // The requested size covers ncol cells plus the frame. 80 columns of 8 pixels, with line numbers
  // and no lift, give 640 + 5 * 8 + 14 = 694.
  int width = ncol * cell_w + frame_width();
  int bar = gui_font_size + 6;
  int height = nlin * cell_h + frame_height();

  // A top-level window: never a child of a group left open elsewhere.
  Fl_Group::current(nullptr);
  // An x of -1 leaves placement to the window manager; a given position is corrected by the window
  // manager's offsets.
  if (x == -1)
    window = new ViewsWindow(width, height, this);
  else
    window = new ViewsWindow(x - wm_x_offset, y - wm_y_offset, width, height, this);
  window->copy_label(DEFAULT_TITLE);
  window->xclass("orvn");
  window->color(gui_background);
  window->user_data(this);
  window->callback(window_close_cb, this);
  // The window resizes in steps of whole cells.
  window->size_range(frame_width(), gui_font_size + 12, 0, 0, cell_w, cell_h);

  outer = new OK_Pack(2, 0, width - 4, height, OK_Pack::VERTICAL);
  outer->color(gui_background);
  tabs = new My_TabGroup(2, 0, width - 4, bar);
  tabs->owner = this;
  tabs->color(gui_background);
  plus_btn = new Fl_Button(0, 0, 22, gui_font_size + 2);
  plus_btn->box(FL_NO_BOX);
  plus_btn->image(icon("plus.png"));
  plus_btn->callback(plus_cb);
  tabs->end();
  // The tab bar appears only from the second tab on, unless always_show_tab is set.
  if (!always_show_tab) tabs->hide();

  query = new Query(2, 0, width - 4, KovWidget::default_font_size + 11, this);
  query->asker = &focus_view;
  query->hide();
  list = new FileList(2, 0, width - 4, 350, query);
  list->hide();
  // The file list belongs to the prompt line.
  query->list = list;

  view_area = new ViewArea(2, 0, width - 4, nlin * cell_h, this);
  // ViewArea places its panes itself, through layout_views.
  view_area->resizable(nullptr);
  view_area->end();

  status = new OK_Pack(2, 0, width - 4, bar, OK_Pack::HORIZONTAL);
  status->spacing = 3;
  status->color(gui_background);
  auto button = [&](int w, const char* tip, Fl_Callback* cb) {
    Fl_Button* b = new Fl_Button(0, 0, w, bar);
    b->box(FL_NO_BOX);
    b->clear_visible_focus();  // a click leaves the keys with the view
    b->color(gui_background);
    if (tip) b->tooltip(tip);
    // Every button's callback gets this window as its data.
    b->callback(cb, this);
    return b;
  };
  modified_btn = button(gui_font_size + 4, nullptr, reset_modified_cb);
  charset_btn = button(24, "UTF8/Iso_Latin-15 charset", charset_cb);
  eol_btn = button(24, "UNIX/MSDOS line terminators", eol_cb);
  wrap_btn = button(20, "Auto wrap long lines", view_command_cb);
  spell_btn = button(22, "Automatic spelling", view_command_cb);
  replace_btn = button(24, "Replace or Insert mode", view_command_cb);
  gzcrypt_btn = button(20, "Compress/Cipher", view_command_cb);
  version_box = new Fl_Box(0, 0, 100, bar, version_text);
  version_box->box(FL_FLAT_BOX);
  version_box->color(gui_background);
  version_box->labelcolor(gui_foreground);
  version_box->labelsize(gui_font_size);
  mode_btn = button(100, "Change the editing mode / Make Wall Chart", view_command_cb);
  mode_btn->align(FL_ALIGN_INSIDE | FL_ALIGN_RIGHT);
  mode_btn->labelsize(gui_font_size);
  mode_btn->labelcolor(gui_foreground);
  icon_box = new Fl_Box(0, 0, 16, bar);
  icon_box->hide();
  // The version box takes whatever width the buttons leave.
  status->resizable(version_box);
  status->end();

  outer->resizable(view_area);
  outer->end();
  window->resizable(outer);
  window->end();

  KovWidget* first;
  if (adopt) {
    // An adopted view leaves any second pane behind in its old window.
    if (KovEdit* from = owner_of(adopt)) from->join();
    adopt_view(this, adopt);
    first = adopt;
  } else {
    view_area->begin();
    first = make_view(this, 2, 0, width - 4, nlin * cell_h);
    view_area->end();
  }
  tabs->begin();
  TabBtn* t = new TabBtn(0, 2, 60, gui_font_size + 4, adopt && adopt->short_name ? base_name(adopt->short_name) : "new tab", this, first);
  tabs->end();
  // The first tab goes before the plus button, which stays last.
  tabs->insert(*t, plus_btn);
  t->set_current();
  if (adopt) set_title(adopt->short_name ? adopt->short_name : DEFAULT_TITLE);
  outer->layout();
  window->show();
}

// What a window holds beside its text: gutters, lift, tab and status bars.
// The state file and the file history record a window as the size the
// constructor was asked for, so that it comes back as it was.
int KovEdit::frame_width() const {
  KovMode* fund = KovWidget::fundamental_mode;
  bool numbers = fund && fund->display_line_number;
  int lift = KovWidget::lift_always_visible ? KovWidget::lift_width : 0;
  // The gutters take 14 pixels, plus five cells when the fundamental mode shows line numbers, plus
  // the lift when it is always visible.
  return lift + (numbers ? 5 * cell_w + 14 : 14);
}

int KovEdit::frame_height() const {
  // The status bar's height, plus the tab bar's height when that bar always shows.
  return gui_font_size + 12 + (always_show_tab ? gui_font_size + 6 : 0);
}

int KovEdit::cur_columns() const {
  if (!window) return columns_wanted;
  // The inverse of the constructor's width, never below 1: a 694-pixel window with a 54-pixel
  // frame gives 80 columns.
  return std::max(1, (window->w() - frame_width()) / cell_w);
}

int KovEdit::cur_lines() const {
  if (!window) return lines;
  return std::max(1, (window->h() - frame_height()) / cell_h);
}

KovEdit::~KovEdit() {
  // Unlinking here after destroy_window has already unlinked is harmless: the second walk finds
  // nothing.
  unlink();
}

void KovEdit::unlink() {
  for (KovEdit** p = &the_windows; *p; p = &(*p)->next) {
    if (*p == this) {
      *p = next;
      break;
    }
  }
  next = nullptr;
}

// The labels that follow the options gui_fontsize and gui_foreground.
static void gui_labels(KovEdit* e, void (*apply)(Fl_Widget*)) {
  for (int i = 0; i < e->tabs->children(); i++) {
    if (e->tabs->child(i) == e->plus_btn) continue;
    apply(static_cast<TabBtn*>(e->tabs->child(i))->label_btn);
  }
  for (Fl_Widget* w : {static_cast<Fl_Widget*>(e->version_box), static_cast<Fl_Widget*>(e->mode_btn)})
    if (w) apply(w);
}

void KovEdit::change_gui_fontsize() {
  gui_labels(this, [](Fl_Widget* w) { w->labelsize(gui_font_size); });
  // The tabs take the width of their labels at the new size.
  for (int i = 0; i < tabs->children(); i++) {
    if (tabs->child(i) == plus_btn) continue;
    TabBtn* t = static_cast<TabBtn*>(tabs->child(i));
    // The text is copied out before set_label replaces the label it came from.
    std::string text = t->label_btn->label() ? t->label_btn->label() : "";
    t->set_label(text.c_str());
  }
  if (window) window->redraw();
}

void KovEdit::change_gui_foreground() {
  gui_labels(this, [](Fl_Widget* w) { w->labelcolor(gui_foreground); });
  // The prompt's label follows the foreground colour too.
  if (query && query->label_box) query->label_box->labelcolor(gui_foreground);
  if (window) window->redraw();
}

KovEdit* KovEdit::new_window(int x, int y, KovWidget* adopt) {
  // The requester is -1, so closing this window answers no client.
  return new KovEdit(def_ncol, def_nlin, -1, x, y, adopt);
}

// ---- closing ----

void KovBase::attach(KovBuffer* v, KovEdit* as_owner) {
  // owner is the window seen as a KovEdit, which for a diff window is as_owner(); host is the
  // KovBase itself.
  v->owner = as_owner;
  v->host = this;
}

bool KovBase::forces_fundamental(KovBuffer* v) {
  // Every host but an editing window forces the fundamental mode. In an editing window, only a tab
  // marked fundamental forces it, and a view in no tab does not.
  if (kind != 1) return true;
  TabBtn* tab = static_cast<KovEdit*>(this)->tab_of(static_cast<KovWidget*>(v));
  return tab && tab->fundamental;
}

void KovBase::mode_changed(KovBuffer* v) {
  if (kind != 1) return;
  KovEdit* e = static_cast<KovEdit*>(this);
  // Icons change only for the current tab's panes.
  if (v == e->view || v == e->second_pane()) e->set_icons();
}

void KovBase::submode_changed(KovBuffer* v) {
  if (kind != 1) return;
  KovEdit* e = static_cast<KovEdit*>(this);
  if (v != e->view) return;
  e->set_icons();
  // Flushed at once, so the bar shows the submode before the next event.
  Fl::flush();
}

void KovBase::show_message(const char* text) {
  if (!text) text = "";
  // The clearing every third key mostly finds nothing to clear.
  bool shown = version_box && version_box->label() == message_text;
  // The comparison covers at most the buffer's size less one, the most the buffer can hold.
  if (shown && strncmp(message_text, text, sizeof message_text - 1) == 0) return;
  snprintf(message_text, sizeof message_text, "%s", text);
  if (!version_box) return;
  version_box->label(message_text);
  // Kept inside its box, over which the next message alone is drawn; one
  // too long for it shows its beginning.
  Fl_Font font = fl_font();
  Fl_Fontsize size = fl_size();
  fl_font(version_box->labelfont(), version_box->labelsize());
  bool fits = fl_width(message_text) <= version_box->w() - 4;
  if (size > 0) fl_font(font, size);
  version_box->align(FL_ALIGN_INSIDE | FL_ALIGN_CLIP | (fits ? FL_ALIGN_CENTER : FL_ALIGN_LEFT));
  version_box->redraw();
  // Drawn now, not at the next idle: a message said before a long task (a
  // big file, a slow command) must be on screen while it runs.
  if (window && window->shown() && window->visible_r()) {
    Fl_Box* b = version_box;
    window->make_current();
    fl_push_clip(b->x(), b->y(), b->w(), b->h());
    fl_draw_box(b->box(), b->x(), b->y(), b->w(), b->h(), b->color());
    b->draw_label(b->x(), b->y(), b->w(), b->h(), b->align());
    fl_pop_clip();
  }
}

bool KovBase::query_yes_no(const char* question, bool yes_by_default) {
  // Without a prompt line, the default answer is taken without asking.
  if (!query) return yes_by_default;
  query->label_box->labelcolor(KovEdit::yes_no_colour);
  intptr_t r = query->show(question, QUERY_TEXT, nullptr, yes_by_default ? "Yes" : "No", true,
                           false, nullptr, nullptr, false);
  query->label_box->labelcolor(KovEdit::gui_foreground);
  const char* a = reinterpret_cast<const char*>(r);
  // Only an answer starting with Y or y counts as yes; a cancelled question gives null and so
  // counts as no.
  return a && (a[0] == 'Y' || a[0] == 'y');
}

static bool ask_close(KovEdit* e) {
  // A window under 50 pixels high asks through an FLTK dialog instead of its prompt line; the
  // second button, Yes, returns 1.
  if (e->window->h() >= 50) return e->query_yes_no(CLOSE_QUESTION, true);
  return fl_choice("Modified buffer, still close?", "No", "Yes", nullptr) == 1;
}

static void destroy_window(KovEdit* e) {
  // Also on a close without questions: a waiting client must not wait for
  // a window that is gone.
  e->release_requester();
  e->unlink();
  // The configuration views went with it: the next edit makes new ones.
  if (KovMode::the_config_window == e) {
    KovMode::the_config_window = nullptr;
    for (KovWidget*& v : ConfigFile::cf_kov) v = nullptr;
  }
  if (e->query && e->query->active) e->query->cancel();
  e->window->hide();
  Fl::delete_widget(e->window);
  delete e;
  KovWidget::do_save_state = true;
}

// A client waiting with -w learns that the last window of its request closed.
void KovEdit::release_requester() {
  // With a requester of 0 or less, no client is waiting.
  if (requester <= 0) return;
  for (KovEdit* e = the_windows; e; e = e->next)
    if (e != this && e->requester == requester) {
      requester = -1;
      return;
    }
  // The last window of the request sends "goo" with its terminating zero (4 bytes) and closes the
  // connection.
  protocol::send(requester, "goo", 4);
  ::close(requester);
  requester = -1;
}

bool KovEdit::close(int how, bool ask) {
  // how 2 destroys the window at once: no question, no history record and no frequency save.
  if (how == 2) {
    destroy_window(this);
    return true;
  }
  // In every other case, a split is undone first.
  join();
  // how 1 closes only the current tab while other tabs remain.
  if (how == 1 && tab_count() > 1) {
    if (ask && view->modified && !view->read_only && !ask_close(this)) return false;
    remove_tab(current_tab);
    return true;
  }
  if (ask) {
    // Only the first modified, writable tab is asked about, and it is brought forward first; a yes
    // closes all the tabs.
    for (int i = 0; i < tabs->children(); i++) {
      if (tabs->child(i) == plus_btn) continue;
      TabBtn* t = static_cast<TabBtn*>(tabs->child(i));
      if (t->view->modified && !t->view->read_only) {
        if (t != current_tab) t->set_current();
        if (!ask_close(this)) return false;
        break;
      }
    }
  }
  // Every tab's file goes into the history before the window is destroyed.
  store_info();
  KovMode::save_frequencies();
  destroy_window(this);
  return true;
}

// ---- modes and the wall chart ----

void KovEdit::make_wall_chart(KovMode* mode) {
  if (!mode) return;
  // A new 80-by-40 window with no requester, placed where the window manager chooses.
  KovEdit* e = new KovEdit(80, 40, -1, -1, -1, nullptr);
  e->wall_chart = true;
  std::string text = "                  " + std::string(mode->name) + " mode wall chart\n\n";
  std::string chart;
  KovWidget::keymap_to_string(mode->keymap ? mode->keymap : KovWidget::default_trans_table, chart);
  text += chart;
  // The chart is inserted without undo records, then marked clean and read-only, so closing the
  // window never asks about it.
  e->view->undo_off = 1;
  e->view->insert_string(reinterpret_cast<const unsigned char*>(text.data()),
                         static_cast<int>(text.size()), nullptr);
  e->view->undo_off = 0;
  e->view->set_point(e->view->text_start);
  e->view->modify_buffer(false);
  e->view->read_only = 1;
  e->set_modified(false);
}

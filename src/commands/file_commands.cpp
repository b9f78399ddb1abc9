// The commands that bring files into buffers: load-file, load-same-file,
// read-file, insert-file and unclose-window, with the helpers they share
// (asking a name, the buffer's folder, finding a file already open).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/Fl_Native_File_Chooser.H>

#include "app/kov_edit.h"
#include "commands/file_commands.h"
#include "core/kov_widget.h"
#include "core/paths.h"
#include "dialogs/query.h"
#include "modes/global_option_vars.h"
#include "modes/kov_mode.h"
#include "repository/check_in.h"

// The toolkit's native chooser (the desktop's where there is one, else
// FLTK's own). False when it failed, and the prompt line asks instead; a
// cancelled choice is true with an empty name.
static bool native_file_chooser(const char* title, bool writing, const char* patterns,
                                const char* folder, std::string& out) {
  Fl_Native_File_Chooser chooser;
  chooser.title(title);
  chooser.type(writing ? Fl_Native_File_Chooser::BROWSE_SAVE_FILE : Fl_Native_File_Chooser::BROWSE_FILE);
  // One filter per blank-separated pattern of the mode.
  std::string filter;
  for (const char* p = patterns; p && *p;) {
    while (*p == ' ' || *p == '\t') p++;
    const char* e = p;
    while (*e && *e != ' ' && *e != '\t') e++;
    if (e > p) filter += (filter.empty() ? "" : "\n") + std::string(p, e - p);
    p = e;
  }
  if (!filter.empty() && filter != "*") chooser.filter(filter.c_str());
  if (folder && *folder) chooser.directory(folder);
  switch (chooser.show()) {
    case -1:
      fprintf(stderr, "ERROR: %s\n", chooser.errmsg());
      return false;
    case 1:
      out.clear();
      return true;
    default:
      out = chooser.filename() ? chooser.filename() : "";
      return true;
  }
}


// Absolute paths are made in a buffer of this size and cut to fit it.
constexpr size_t PATH_LIMIT = 255;

std::string KovWidget::file_name_arg(void* arg, const char* prompt, const char* title,
                                     bool writing, const char* patterns, const char* initial) {
  std::string folder;
  if (cur_dir[0]) folder = abspath(nullptr, cur_dir);
  std::string name;
  bool too_long = false;
  if (is_string_arg(arg)) {
    const char* given = get_arg(static_cast<char*>(arg));
    too_long = strlen(given) >= PATH_LIMIT;
    if (*given && !too_long) name = abspath(folder.empty() ? nullptr : folder.c_str(), given);
  } else {
    // The mode's file-name patterns colour the list of the question.
    const char* suffixes = patterns                                ? patterns
                           : mode && mode->suffix && *mode->suffix ? mode->suffix
                                                                   : "*";
    bool chosen = KovWidget::use_native_fsel &&
                  native_file_chooser(title, writing, suffixes, folder.c_str(), name);
    if (!chosen) {
      if (!owner || !owner->query) return std::string();
      intptr_t r = owner->query->show(prompt, QUERY_FILE, suffixes, initial, !writing, writing,
                                      folder.empty() ? nullptr : &folder[0], nullptr, false);
      if (r) name = reinterpret_cast<const char*>(r);
    }
  }
  // A name that was cut to fit names another file: refused whole.
  if (too_long || name.size() >= PATH_LIMIT) {
    message("File name too long");
    return std::string();
  }
  return name;
}

void KovWidget::tilde(char* path) {
  const std::string& home = home_dir;
  size_t n = home.size();
  if (!path || n == 0 || home == "/" || strncmp(path, home.c_str(), n) != 0) return;
  if (path[n] != '/' && path[n] != '\0') return;  // /home/u2 is not inside /home/u
  path[0] = '~';
  memmove(path + 1, path + n, strlen(path + n) + 1);
}

const char* KovWidget::set_curdir(const char* name) {
  const char* slash = strrchr(name, '/');
  if (!slash) return name;
  std::string dir(name, slash + 1);
  std::vector<char> buf(dir.begin(), dir.end());
  buf.push_back('\0');
  tilde(buf.data());
  // A folder that does not fit is not cut: a cut folder names another one.
  if (strlen(buf.data()) < sizeof cur_dir) {
    snprintf(cur_dir, sizeof cur_dir, "%s", buf.data());
    if (twin) memcpy(static_cast<KovWidget*>(twin)->cur_dir, cur_dir, sizeof cur_dir);
  }
  return slash + 1;
}

KovWidget* KovWidget::already_edited(const char* name) {
  if (!name) return nullptr;
  for (KovEdit* e = KovEdit::the_windows; e; e = e->next) {
    if (e->kind != 1) continue;
    for (int i = 0; i < e->tabs->children(); i++) {
      if (e->tabs->child(i) == e->plus_btn) continue;
      KovWidget* v = static_cast<TabBtn*>(e->tabs->child(i))->view;
      if (!v || v == this || v == twin) continue;
      if (v->file_name && strcmp(v->file_name, name) == 0) return v;
    }
  }
  return nullptr;
}

// The status line after a load: what kind of text the file holds.
static void report_file_type(KovWidget* w) {
  const char* crlf = w->dos_line_ends ? " with CR+LF line terminators" : "";
  int base = w->file_flags & 15;
  if (base & KovBuffer::FILE_BINARY) w->message("Binary Data");
  else if (base == KovBuffer::FILE_UTF8) w->message("UTF8 Unicode text%s", crlf);
  else if (base == KovBuffer::FILE_ASCII) w->message("ASCII text%s", crlf);
  else w->message("ISO-8859 text%s", crlf);
}

// A name that no file has yet: the buffer empties and takes the name, in one
// undo group, so that undo brings back the text and the name it replaced.
static void start_new_file(KovWidget* w, const char* name) {
  int off = static_cast<int>(w->offset(w->point));
  w->open_undo_group();
  w->undo_write_block(UNDO_FILENAME, off, reinterpret_cast<unsigned char*>(w->file_name),
                      static_cast<int>(w->file_name_len), nullptr);
  w->KovBuffer::clear_buffer();
  w->set_point(w->text_start);
  w->cur_line = 0;
  w->top_line = 0;
  for (int i = 0; i < 8; i++) w->mark[i] = w->text_start;
  for (KovBuffer* v : {static_cast<KovBuffer*>(w), w->twin}) {
    if (!v) continue;
    // No file to classify: the type is the character set a save will
    // write, so that the status bar says what the file will hold.
    v->utf8_charset = w->mode_wants_utf8();
    v->file_flags = v->utf8_charset ? KovBuffer::FILE_UTF8 : KovBuffer::FILE_ISO;
    v->dos_line_ends = 0;
    v->code_display = 0;
    v->file_time = 0;
    v->file_dev = v->file_ino = 0;  // no file yet: none to tell from another
    v->file_size = -1;
  }
  w->modify_buffer(false);
  w->undo_write_block(UNDO_FILENAME, 0, reinterpret_cast<unsigned char*>(w->file_name),
                      static_cast<int>(w->file_name_len), nullptr);
  w->set_file_name(name);
}

int KovWidget::load_named_file(int numarg, const char* name) {
  KovEdit* e = KovEdit::editing_window(this);
  if (!e || !name || !*name) return LOAD_FAILED;
  // The key is asked once a load: the mode's choice may ask it first, and
  // a cancel there is not asked again by the load itself.
  struct KeyAskedOnce {
    KovBuffer* b;
    explicit KeyAskedOnce(KovBuffer* v) : b(v) { b->key_cancelled = false; }
    ~KeyAskedOnce() { b->key_cancelled = false; }
  } key_asked_once(this);
  const char* last = last_component(name);
  // The file is opened once, and only when it is a regular file: a FIFO or
  // a device would block every window, or do something on opening.
  struct stat st;
  bool exists = stat(name, &st) == 0;
  if (!exists && errno != ENOENT) {
    message("Cannot open %s: %s", last, strerror(errno));
    return LOAD_FAILED;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    message("Not a regular file: %s", last);
    return LOAD_FAILED;
  }
  if (!exists && numarg != 0) {
    message("File not found: %s", last);
    return LOAD_FAILED;
  }
  bool not_regular = false;
  FILE* opened = exists ? KovBuffer::open_regular(name, &not_regular) : nullptr;
  if (exists && !opened) {
    // An existing file that cannot be read never becomes an empty buffer of
    // its name: saving that would replace the file with nothing.
    if (not_regular) message("Not a regular file: %s", last);
    else message("Cannot open %s: %s", last, strerror(errno));
    return LOAD_FAILED;
  }
  struct Closer {
    FILE* f;
    ~Closer() {
      if (f) fclose(f);
    }
  } closer{opened};

  bool duplicate = false;
  if (KovWidget* other = already_edited(name)) {
    KovEdit* oe = KovEdit::owner_of(other);
    if (KovWidget::multiple_edit) {
      duplicate = true;
    } else if (oe == e) {
      if (TabBtn* t = e->tab_of(other)) t->set_current();
      return LOAD_FAILED;
    } else {
      int result = LOAD_FAILED;
      if (numarg == 0) {
        // This view may go with its window: nothing of it is touched after,
        // and the dispatcher is told.
        e->remove_tab(e->tab_of(this));
        _goodbye_ = true;
        result = LOAD_TAB_CLOSED;
      }
      if (oe) {
        if (TabBtn* t = oe->tab_of(other)) t->set_current();
        other->warp_pointer();
      }
      other->message("File already being edited here!");
      return result;
    }
  }

  TabBtn* tab = e->tab_of(this);
  bool verbatim = numarg == 4;
  // Until the file's first screen is shown, nothing asks for the
  // dictionaries (the mode's icons neither).
  spelling_waits = true;
  painted_when_opened = painted_px;
  KovMode* old_mode = mode;
  if (verbatim || (tab && tab->fundamental)) {
    set_mode(KovEdit::n_modes > 0 ? KovEdit::the_modes[0] : fundamental_mode, true);
  } else {
    set_mode(opened, name, false);
  }
  unsigned char was_read_only = read_only;
  read_only = duplicate || (exists && access(name, W_OK) != 0);
  last_message.clear();
  if (exists) {
    if (!KovBuffer::load_open_file(opened, name, verbatim)) {
      read_only = was_read_only;
      spelling_waits = false;
      set_mode(old_mode, true);
      if (last_message.empty()) message("Cannot read %s", last);
      return LOAD_FAILED;
    }
  } else {
    start_new_file(this, name);
  }
  bool warned = !last_message.empty();  // a decoding warning outranks the file type
  if (tab) tab->fundamental = false;
  if (KovWidget* t = dynamic_cast<KovWidget*>(twin)) t->set_mode(mode, false);
  if (twin) twin->read_only = read_only;
  set_curdir(name);
  KovEdit::title_callback(this, short_name);
  if (KovWidget::auto_update) start_background_check_in(this);
  if (!warned) report_file_type(this);
  if (mode && mode->ascii_quote) {
    for (unsigned char* p = text_start; p < text_end; p++)
      if (*p == 0xB4) *p = '\'';
  }
  if (spell_on) {
    // The first screen does not wait for the dictionaries: the file's
    // misspellings show just after it.
    spelling_tries = 0;
    Fl::remove_timeout(spelling_after_paint, this);
    Fl::add_timeout(0.0, spelling_after_paint, this);
  }
  if (!spell_on) spelling_waits = false;
  if (this == e->view || this == e->second_pane()) e->set_icons();
  KovEdit::modif_callback(this, modified);
  redraw();
  if (duplicate) message("File '%s' already being edited", last);
  return LOAD_OK;
}

void KovWidget::spelling_after_paint(void* data) {
  KovWidget* w = static_cast<KovWidget*>(data);
  if (!w->spelling_waits) return;
  // In a window not yet painted since (FLTK paints a window only once it is
  // on the screen): once more later, two seconds at most, as a window may
  // never be shown.
  if (w->window() && w->painted_px == w->painted_when_opened && w->spelling_tries++ < 200) {
    Fl::repeat_timeout(0.01, spelling_after_paint, data);
    return;
  }
  w->finish_opening_spelling();
}

void KovWidget::finish_opening_spelling() {
  if (!spelling_waits) return;
  spelling_waits = false;
  Fl::remove_timeout(spelling_after_paint, this);
  if (!spell_on) return;
  // The file's misspellings, in the language it is written in.
  if (mode && mode->infer_language) {
    // Its list of the text's words serves the check that follows: nothing
    // changes the text in between.
    infer_language_inner();
    spelling_list_fresh = word_list != nullptr;
  } else {
    lang_changes = 2;
  }
  if (spell_on) check_spelling(1, nullptr);
  spelling_list_fresh = false;
  buffer2dict(true);  // its words are offered by completion
  KovEdit* e = KovEdit::editing_window(this);
  if (e && (this == e->view || this == e->second_pane())) e->set_icons();
  redraw();
}

bool KovWidget::load_file(int numarg, void* arg) {
  if (!KovEdit::editing_window(this)) return false;
  std::string name = file_name_arg(arg, "Open File:", "Open File", false);
  if (name.empty()) return false;
  do_save_state = true;
  // A large file into an empty view shows its first screen first (4 loads
  // the bytes as they are, which the start alone would not show).
  if (numarg != 4 && length() == 0 && !file_name && !modified && shows_start_first(this, name.c_str()))
    return load_and_go(this, name.c_str(), 0, 0, false);
  return load_named_file(numarg, name.c_str()) == LOAD_OK;
}

bool KovWidget::load_same_file(int numarg, void*) {
  if (!file_name) {
    message("The buffer has no file to load again");
    return false;
  }
  std::string name = file_name;
  if (diff_pane) return KovBuffer::load_file(name.c_str()) != 0;
  do_save_state = true;
  return load_named_file(numarg == 4 ? 4 : 1, name.c_str()) == LOAD_OK;
}

bool KovWidget::read_file(int numarg, void* arg) {
  KovEdit* e = KovEdit::editing_window(this);
  if (!e) return false;
  std::string name = file_name_arg(arg, "Find File:", "Find File", false);
  if (name.empty()) return false;
  if (numarg != 0) {
    struct stat st;
    if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(name.c_str(), R_OK) != 0)
      return false;
  }
  do_save_state = true;
  KovWidget* target = e->view;
  bool new_tab = numarg == 0 || target->length() > 0 || target->file_name;
  // A large file shows its first screen first.
  if (numarg != 4 && shows_start_first(this, name.c_str()))
    return load_and_go(new_tab ? this : target, name.c_str(), 0, 0, new_tab);
  if (new_tab) {
    e->add_tab(e->plus_btn, nullptr);
    KovWidget* fresh = e->view;
    memcpy(fresh->cur_dir, cur_dir, sizeof cur_dir);
    target = fresh;
  }
  int r = target->load_named_file(numarg, name.c_str());
  if (r == LOAD_FAILED && new_tab) {
    // The reason stays in sight when the new tab goes.
    std::string why = target->last_message;
    e->remove_tab(e->tab_of(target));
    if (!why.empty() && KovEdit::is_open(e) && e->view) e->view->message("%s", why.c_str());
  }
  if (r == LOAD_TAB_CLOSED && new_tab) _goodbye_ = false;  // only the new tab went
  return r == LOAD_OK;
}

bool KovWidget::insert_file(int, void* arg) {
  if (edit_refused()) return false;
  std::string name = file_name_arg(arg, "Insert File:", "Insert File", false);
  if (name.empty()) return false;
  bool not_regular = false;
  FILE* f = KovBuffer::open_regular(name.c_str(), &not_regular);
  if (!f) {
    message(not_regular       ? "Not a regular file: %s"
            : errno == ENOENT ? "File not found: %s"
                              : "Cannot open %s",
            last_component(name.c_str()));
    return false;
  }
  open_undo_group();
  bool ok = KovBuffer::insert_file(f, name.c_str(), false);
  fclose(f);
  redraw();
  return ok;
}

bool KovWidget::unclose_window(int, void*) {
  KovEdit* e = KovEdit::editing_window(this);
  if (!e) return false;
  if (last_filename.empty()) {
    message("No window to restore");
    return false;
  }
  std::vector<uint32_t> ids;
  std::vector<std::string> names;
  for (auto& kv : last_filename) {
    ids.push_back(kv.first);
    names.push_back(kv.second.name);
  }
  std::vector<char*> items;
  for (auto& n : names) items.push_back(&n[0]);
  items.push_back(nullptr);
  intptr_t r = e->query->show("Window to restore", QUERY_ITEM, nullptr, nullptr, true, false,
                              nullptr, items.data(), true);
  if (r < 0 || r >= static_cast<intptr_t>(ids.size())) return false;
  uint32_t id = ids[r];
  auto kept = last_filename.find(id);
  if (kept == last_filename.end()) return false;  // brought back meanwhile
  ClosedBuffer closed = kept->second;
  last_filename.erase(kept);
  std::string log = undo_dir() + "/U-" + std::to_string(id);
  FILE* f = fopen(log.c_str(), "r+");
  if (!f) {
    message("Cannot open the undo log of %s", last_component(names[r].c_str()));
    return false;
  }
  fseeko(f, 0, SEEK_END);
  int64_t size = ftello(f);
  if (size <= 0) {
    // A log cut to nothing holds no text to bring back.
    message("Cannot bring back %s: its undo log is empty", last_component(names[r].c_str()));
    fclose(f);
    return false;
  }
  e->add_tab(e->plus_btn, nullptr);
  KovWidget* v = e->view;
  // The new tab gives up its own fresh log and takes the closed buffer's.
  v->replace_undo_log(f, id, log, size);
  // The mode first, while the buffer is empty: the text then comes back
  // under it, and what it sets for a new text is set again below.
  if (KovMode* m = KovSettings::name2mode(closed.mode.c_str())) v->set_mode(m, true);
  bool file_changed = false;
  v->undo_block(file_changed);
  v->take_closed(closed);
  v->recolour(true);
  if (v->file_name) {
    v->set_curdir(v->file_name);
    if (v->already_edited(v->file_name)) {
      v->read_only = 1;
      v->message("File already being edited");
    }
  }
  if (v->spell_on) {
    // As after loading: the misspellings once the text is on the screen.
    v->spelling_waits = true;
    v->painted_when_opened = v->painted_px;
    v->spelling_tries = 0;
    Fl::remove_timeout(spelling_after_paint, v);
    Fl::add_timeout(0.0, spelling_after_paint, v);
  }
  KovEdit::title_callback(v, v->short_name);
  e->set_icons();
  KovEdit::modif_callback(v, v->modified);
  v->redraw();
  return false;
}

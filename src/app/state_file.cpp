// Writing the state file after window operations and at quit, with backup
// copies of modified buffers when no question can be asked; reading it back
// at start-up.
#include "app/state_file.h"

#include <setjmp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdarg>
#include <cstring>

#include "app/kov_diff.h"
#include "app/kov_edit.h"
#include "app/startup.h"
#include "commands/query_replace.h"
#include "core/kov_widget.h"
#include "core/paths.h"
#include "core/save_target.h"


static const char* const pattern_keys[4] = {"search_pattern", "find_pattern", "repl_pattern",
                                            "regexp_pattern"};

std::string state_file_path() { return KovBuffer::home_dir + "/.flstate"; }

static void append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void append(std::string& out, const char* format, ...) {
  va_list a, b;
  va_start(a, format);
  va_copy(b, a);
  int n = vsnprintf(nullptr, 0, format, a);
  va_end(a);
  if (n > 0) {
    size_t at = out.size();
    out.resize(at + n + 1);
    vsnprintf(&out[at], n + 1, format, b);
    out.resize(at + n);
  }
  va_end(b);
}

void write_state(std::string& out, const StateFile& s) {
  append(out, "help_location = %d %d %d\n", s.help_line, s.help_x, s.help_y);
  for (int i = 0; i < 4; i++) {
    // One line between quotes: a line end would break the record.
    std::string p = s.patterns[i].substr(0, s.patterns[i].find('\n'));
    append(out, "%s = '%s'\n", pattern_keys[i], p.c_str());
  }
  for (const StateWindow& w : s.windows) {
    append(out, "geometry = %d %d %d %d\n", w.x, w.y, w.columns, w.lines);
    for (const StateTab& t : w.tabs) {
      append(out, "filename = '%s'\n", t.name.c_str());
      append(out, "position = %" PRId64 "\n", t.position);
      append(out, "the_mark = %" PRId64 "\n", t.mark);
      append(out, "vshift = %d, current = %d\n", t.vshift, t.current ? 1 : 0);
      if (t.has_file_time)
        append(out, "file_time = %" PRId64 " %" PRId64 "\n", t.file_sec, t.file_nsec);
    }
  }
}

void write_state(FILE* f, const StateFile& s) {
  std::string text;
  write_state(text, s);
  fwrite(text.data(), 1, text.size(), f);
}

static bool next_line(FILE* f, std::string& line) {
  line.clear();
  int c;
  while ((c = fgetc(f)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  return c != EOF || !line.empty();
}

// The text between the first and the last single quote after "key = ".
static bool quoted(const std::string& line, const char* key, std::string& out) {
  size_t k = strlen(key);
  if (line.compare(0, k, key) != 0) return false;
  size_t a = line.find('\'', k), b = line.rfind('\'');
  if (a == std::string::npos || b == a) return false;
  out = line.substr(a + 1, b - a - 1);
  return true;
}

void read_state(FILE* f, StateFile& s) {
  std::string line;
  if (!next_line(f, line)) return;
  if (sscanf(line.c_str(), "help_location = %d %d %d", &s.help_line, &s.help_x, &s.help_y) == 3) {
    s.has_help = true;
    if (!next_line(f, line)) return;
  } else {
    s.help_line = -1;
  }
  for (int i = 0; i < 4; i++) {
    std::string p;
    if (quoted(line, pattern_keys[i], p)) {
      // Between the first and the last quote, as file names are read: a
      // quote inside the pattern is part of it.
      s.patterns[i] = p;
      if (!next_line(f, line)) return;
    }
  }
  StateWindow* w = nullptr;
  bool have_line = true;  // line holds a line not yet taken
  while (have_line) {
    StateWindow nw;
    if (sscanf(line.c_str(), "geometry = %d %d %d %d", &nw.x, &nw.y, &nw.columns, &nw.lines) == 4) {
      s.windows.push_back(nw);
      w = &s.windows.back();
      have_line = next_line(f, line);
      continue;
    }
    StateTab t;
    if (!w || !quoted(line, "filename", t.name)) return;
    long long pos = 0, mark = 0;
    int vshift = 0, current = 0;
    std::string l2, l3, l4;
    if (!next_line(f, l2) || sscanf(l2.c_str(), "position = %lld", &pos) != 1) return;
    if (!next_line(f, l3) || sscanf(l3.c_str(), "the_mark = %lld", &mark) != 1) return;
    if (!next_line(f, l4) || sscanf(l4.c_str(), "vshift = %d, current = %d", &vshift, &current) != 2)
      return;
    t.position = pos < 0 ? 0 : pos;
    t.mark = mark < 0 ? 0 : mark;
    t.vshift = vshift < 0 ? 0 : vshift;
    t.current = current == 1;
    have_line = next_line(f, line);
    long long sec = 0, nsec = -1;
    if (have_line && sscanf(line.c_str(), "file_time = %lld %lld", &sec, &nsec) == 2) {
      t.has_file_time = true;
      t.file_sec = sec < 0 ? 0 : sec;
      t.file_nsec = nsec < 0 || nsec > 999999999 ? -1 : nsec;
      have_line = next_line(f, line);
    }
    w->tabs.push_back(t);
  }
}

// ---- writing ----

std::string backup_dir() { return KovBuffer::home_dir + "/.orvn-backup"; }

static bool named(KovWidget* v) { return v->file_name && *v->file_name; }

// Writes the copy of a modified buffer kept at SIGTERM and restart: beside
// its file as "._#NAME" with the file's mode, or, without a name, as
// "._#N" in the private backup folder, 0600. name gets the copy's path
// (empty when none could be chosen); false when it was not written.
static bool write_backup(KovWidget* v, std::string& name) {
  int mode = 0600;
  name.clear();
  if (named(v)) {
    std::string n = abspath(nullptr, v->file_name);
    size_t slash = n.rfind('/');
    name = n.substr(0, slash + 1) + "._#" + n.substr(slash + 1);
    struct stat st;
    if (stat(n.c_str(), &st) == 0) mode = st.st_mode & 0777;
  } else if (!v->backup_file.empty()) {
    name = v->backup_file;
  } else {
    std::string dir = backup_dir();
    if (!make_private_dir(dir)) return false;
    // A number no other kept copy uses: those still wait to be taken back.
    for (int i = 0; name.empty() || access(name.c_str(), F_OK) == 0; i++)
      name = dir + "/._#" + std::to_string(i);
  }
  if (!v->KovBuffer::write_file(name.c_str(), mode)) return false;
  v->backup_file = name;
  return true;
}

// What a tab records as its "filename": its backup copy while that holds
// edits not yet saved (so that a crash after a restart loses nothing), else
// its file; empty when the tab is not recorded.
static std::string recorded_name(KovWidget* v) {
  if (v->modified && !v->backup_file.empty() && access(v->backup_file.c_str(), F_OK) == 0)
    return v->backup_file;
  return named(v) ? abspath(nullptr, v->file_name) : "";
}

static std::vector<KovWidget*> views_of(KovEdit* e) {
  std::vector<KovWidget*> out;
  for (int i = 0; e->tabs && i < e->tabs->children(); i++) {
    if (e->tabs->child(i) == e->plus_btn) continue;
    if (KovWidget* v = static_cast<TabBtn*>(e->tabs->child(i))->view) out.push_back(v);
  }
  return out;
}

static bool is_backup_name(const char* path);

static StateTab tab_record(KovWidget* v, const std::string& name, bool current) {
  StateTab t;
  t.name = name;
  if (is_backup_name(name.c_str()) && named(v)) {
    t.has_file_time = true;
    t.file_sec = v->file_time;
    t.file_nsec = v->file_time_nsec_of == v->file_time ? v->file_time_nsec : -1;
  }
  t.position = v->offset(v->point);
  t.mark = v->mark[0] ? v->offset(v->mark[0]) : 0;
  t.vshift = v->top_line;
  t.current = current;
  return t;
}

bool KovWidget::save_state(bool backup) {
  StateFile s;
  s.patterns[0] = search_pattern;
  s.patterns[1] = find_pattern;
  s.patterns[2] = repl_pattern;
  s.patterns[3] = regexp_pattern;
  bool all_kept = true;
  for (KovEdit* e = KovEdit::the_windows; e; e = e->next) {
    if (e->kind != 1 || e->wall_chart) continue;
    std::vector<KovWidget*> views = views_of(e);
    if (views.empty()) continue;
    StateWindow w;
    w.x = e->window->x();
    w.y = e->window->y();
    w.columns = e->cur_columns();
    w.lines = e->cur_lines();
    for (KovWidget* v : views) {
      std::string name = recorded_name(v);
      if (backup && v->modified) {
        std::string copy;
        if (write_backup(v, copy)) name = copy;
        else all_kept = false;
      }
      if (name.empty()) continue;
      w.tabs.push_back(tab_record(v, name, e->current_tab && e->current_tab->view == v));
    }
    if (!w.tabs.empty()) s.windows.push_back(w);
  }
  // A diff window's modified panes come back as the tabs of an editing window.
  for (KovDiff* d = backup ? KovDiff::diff_windows : nullptr; d; d = d->next) {
    StateWindow w;
    w.x = d->window->x();
    w.y = d->window->y();
    w.columns = KovEdit::def_ncol;
    w.lines = KovEdit::def_nlin;
    for (KovWidget* v : {d->left, d->right}) {
      if (!v || !v->modified || v->read_only) continue;
      std::string copy;
      if (write_backup(v, copy)) w.tabs.push_back(tab_record(v, copy, w.tabs.empty()));
      else all_kept = false;
    }
    if (!w.tabs.empty()) s.windows.push_back(w);
  }
  std::string text;
  write_state(text, s);
  // Without the state file the backups would not be found again.
  bool written = write_private_file(state_file_path(), text.data(), text.size());
  return all_kept && (written || !backup);
}

// ---- restoring ----

std::string restore_note;

static bool is_backup_name(const char* path) {
  const char* slash = strrchr(path, '/');
  return strncmp(slash ? slash + 1 : path, "._#", 3) == 0;
}

static void put_mark(KovWidget* v, int64_t mark) {
  if (!v) return;
  int64_t m = mark < 0 ? 0 : mark > v->length() ? v->length() : mark;
  v->mark[0] = v->text_start + m;
}

// One file under the fault guard: a crash while loading skips the file.

static bool guarded_load(KovEdit* e, const StateTab& t, bool as_tab) {
  if (sigsetjmp(jbuf, 1) != 0) return false;
  if (!KovEdit::is_open(e)) return false;
  if (!KovWidget::load_and_go(e->view, t.name.c_str(), t.position, t.vshift, as_tab)) return false;
  put_mark(e->view, t.mark);
  fix_name(e, t.name.c_str());
  // The file's time as the buffer knew it when it was backed up, not the
  // time the file has now: a change made meanwhile is asked about at save.
  if (t.has_file_time && e->view->file_name) e->view->set_file_time(t.file_sec, t.file_nsec);
  return true;
}


int restore_state(bool reopen) {
  FILE* f = fopen(state_file_path().c_str(), "r");
  if (!f) return 0;
  StateFile s;
  read_state(f, s);
  fclose(f);
  char* into[4] = {KovBuffer::search_pattern, find_pattern, repl_pattern, KovBuffer::regexp_pattern};
  size_t sizes[4] = {sizeof KovBuffer::search_pattern, sizeof find_pattern, sizeof repl_pattern,
                     sizeof KovBuffer::regexp_pattern};
  for (int i = 0; i < 4; i++) snprintf(into[i], sizes[i], "%s", s.patterns[i].c_str());
  if (!reopen) return 0;
  int opened = 0;
  KovEdit::at_startup = true;
  for (const StateWindow& w : s.windows) {
    KovEdit* e = nullptr;
    TabBtn* current = nullptr;
    for (const StateTab& t : w.tabs) {
      if (t.name.empty()) continue;
      // An enciphered file would ask for its key: skipped. Its edits kept at
      // SIGTERM are not forgotten silently.
      if (crypted_file(t.name.c_str())) {
        if (is_backup_name(t.name.c_str()) && access(t.name.c_str(), F_OK) == 0) {
          restore_note = "Unsaved enciphered edits are kept in " + t.name;
          fprintf(stderr, "%s\n", restore_note.c_str());
        }
        continue;
      }
      bool first = !e;
      if (first) e = new KovEdit(w.columns, w.lines, -1, w.x, w.y, nullptr);
      if (!guarded_load(e, t, !first)) {
        // A window whose first file failed is not kept empty.
        if (first) {
          if (KovEdit::is_open(e)) e->close(2, false);
          e = nullptr;
        }
        continue;
      }
      if (t.current) current = e->current_tab;
    }
    if (!e) continue;
    opened++;
    if (current && current != e->current_tab) current->set_current();
  }
  return opened;
}

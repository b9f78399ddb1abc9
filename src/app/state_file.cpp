// Writing the state file after window operations and at quit, with backup
// copies of modified buffers when no question can be asked; reading it back
// at start-up.
#include "app/state_file.h"

#include <fcntl.h>
#include <setjmp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "app/kov_diff.h"
#include "app/kov_edit.h"
#include "app/startup.h"
#include "commands/query_replace.h"
#include "core/copy_journal.h"
#include "core/kov_widget.h"
#include "core/name_quote.h"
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

// A name as a record line holds it: between single quotes as always, or,
// when it has a byte no line can hold (a line end), between double quotes
// with that byte escaped.
static std::string name_field(const std::string& name) {
  return has_control_byte(name) ? quoted_name(name) : "'" + name + "'";
}

static std::string copy_made_line(const CopyMade& m) {
  std::string out;
  append(out, "copy_made = %ld %" PRId64 " %llu %llu %d %s\n", m.pid, m.id, m.dev, m.ino, m.encipher ? 1 : 0,
         quoted_name(m.copy).c_str());
  return out;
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
      append(out, "filename = %s\n", name_field(t.name).c_str());
      append(out, "position = %" PRId64 "\n", t.position);
      append(out, "the_mark = %" PRId64 "\n", t.mark);
      append(out, "vshift = %d, current = %d\n", t.vshift, t.current ? 1 : 0);
      if (t.has_file_time)
        append(out, "file_time = %" PRId64 " %" PRId64 "\n", t.file_sec, t.file_nsec);
      if (!t.backup_of.empty()) append(out, "backup_of = %s\n", name_field(t.backup_of).c_str());
      if (!t.backup_stamp.empty()) append(out, "backup_stamp = %s\n", t.backup_stamp.c_str());
      if (t.encipher) append(out, "encipher = 1\n");
      if (t.due_pid)
        append(out, "copy_due = %ld %" PRId64 " %s\n", t.due_pid, t.due_id, quoted_name(t.due_log).c_str());
    }
  }
  // After the windows: a reader that knows no such line stops there.
  for (const KeptLog& k : s.kept_logs)
    append(out, "kept_undo_log = %s %s\n", quoted_name(k.log).c_str(), quoted_name(k.name).c_str());
  for (const CopyMade& m : s.copies_made) out += copy_made_line(m);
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

static bool begins(const std::string& line, const char* key) { return line.compare(0, strlen(key), key) == 0; }

// The name after "key = ": between double quotes, escaped; or between the
// first and the last single quote (a quote inside the name is part of it).
static bool quoted(const std::string& line, const char* key, std::string& out) {
  size_t k = strlen(key);
  if (line.compare(0, k, key) != 0) return false;
  size_t at = line.find_first_not_of(" =", k);
  if (at != std::string::npos && line[at] == '"') return unquote_name(line, at, out) && at == line.size();
  size_t a = line.find('\'', k), b = line.rfind('\'');
  if (a == std::string::npos || b == a) return false;
  out = line.substr(a + 1, b - a - 1);
  return true;
}

// Files written before names were escaped hold a name with line ends over
// several lines: they are joined again up to the line that closes the quote
// and is followed by the tab's "position" line.
static bool cut_name(const std::vector<std::string>& lines, size_t& i, std::string& name) {
  const std::string& first = lines[i];
  if (!begins(first, "filename = '") || first.find('\'', 12) != std::string::npos) return false;
  std::string joined = first;
  for (size_t j = i + 1; j + 1 < lines.size() && j < i + 64; j++) {
    joined += "\n" + lines[j];
    if (!lines[j].empty() && lines[j].back() == '\'' && begins(lines[j + 1], "position = ")) {
      name = joined.substr(12, joined.size() - 13);
      i = j;
      return true;
    }
  }
  return false;
}

// "copy_due = PID ID "LOG"": the copy record that an emergency exit had
// yet to write for the tab's buffer.
static bool read_copy_due(const std::string& line, StateTab& t) {
  long pid = 0;
  long long id = -1;
  int at = -1;
  if (sscanf(line.c_str(), "copy_due = %ld %lld %n", &pid, &id, &at) != 2 || at < 0 || pid <= 0) return false;
  size_t q = size_t(at);
  if (q >= line.size() || line[q] != '"' || !unquote_name(line, q, t.due_log) || q != line.size()) return false;
  t.due_pid = pid;
  t.due_id = id;
  return true;
}

static bool read_copy_made(const std::string& line, CopyMade& m) {
  long long id = -1;
  int cipher = 0, at = -1;
  if (sscanf(line.c_str(), "copy_made = %ld %lld %llu %llu %d %n", &m.pid, &id, &m.dev, &m.ino, &cipher, &at) != 5 ||
      at < 0)
    return false;
  size_t q = size_t(at);
  m.id = id;
  m.encipher = cipher == 1;
  return q < line.size() && line[q] == '"' && unquote_name(line, q, m.copy) && q == line.size();
}

// One tab's record from its "filename" line at lines[i]; i ends on the first
// line not taken. False (i past the lines looked at) when it cannot be read.
static bool read_tab(const std::vector<std::string>& lines, size_t& i, StateTab& t) {
  if (!quoted(lines[i], "filename", t.name) && !cut_name(lines, i, t.name)) {
    i++;
    return false;
  }
  i++;
  long long pos = 0, mark = 0;
  int vshift = 0, current = 0;
  auto line = [&](size_t k) { return k < lines.size() ? lines[k].c_str() : ""; };
  if (sscanf(line(i), "position = %lld", &pos) != 1) return false;
  if (sscanf(line(++i), "the_mark = %lld", &mark) != 1) return false;
  if (sscanf(line(++i), "vshift = %d, current = %d", &vshift, &current) != 2) return false;
  i++;
  t.position = pos < 0 ? 0 : pos;
  t.mark = mark < 0 ? 0 : mark;
  t.vshift = vshift < 0 ? 0 : vshift;
  t.current = current == 1;
  // Then the lines a backup may have, in any order.
  for (; i < lines.size(); i++) {
    long long sec = 0, nsec = -1;
    int flag = 0;
    if (sscanf(lines[i].c_str(), "file_time = %lld %lld", &sec, &nsec) == 2) {
      t.has_file_time = true;
      t.file_sec = sec < 0 ? 0 : sec;
      t.file_nsec = nsec < 0 || nsec > 999999999 ? -1 : nsec;
    } else if (quoted(lines[i], "backup_of = ", t.backup_of)) {
    } else if (begins(lines[i], "backup_stamp = ")) {
      t.backup_stamp = lines[i].substr(15);
    } else if (sscanf(lines[i].c_str(), "encipher = %d", &flag) == 1) {
      t.encipher = flag == 1;
    } else if (read_copy_due(lines[i], t)) {
    } else {
      break;
    }
  }
  return true;
}

static bool read_kept_log(const std::string& line, KeptLog& k) {
  if (!begins(line, "kept_undo_log = \"")) return false;
  size_t at = 16;
  if (!unquote_name(line, at, k.log) || at + 1 >= line.size() || line[at] != ' ') return false;
  at++;
  return line[at] == '"' && unquote_name(line, at, k.name) && at == line.size();
}

void read_state(FILE* f, StateFile& s) {
  std::vector<std::string> lines;
  std::string l;
  while (next_line(f, l)) lines.push_back(l);
  size_t i = 0;
  if (i < lines.size() &&
      sscanf(lines[i].c_str(), "help_location = %d %d %d", &s.help_line, &s.help_x, &s.help_y) == 3) {
    s.has_help = true;
    i++;
  } else {
    s.help_line = -1;
  }
  for (int k = 0; k < 4 && i < lines.size(); k++) {
    // Between the first and the last quote, as file names are read: a
    // quote inside the pattern is part of it.
    if (quoted(lines[i], pattern_keys[k], s.patterns[k])) i++;
  }
  // A record that cannot be read is passed over: the next "geometry" or
  // "filename" line starts the records after it.
  StateWindow* w = nullptr;
  while (i < lines.size()) {
    const std::string& line = lines[i];
    if (begins(line, "geometry")) {
      StateWindow nw;
      if (sscanf(line.c_str(), "geometry = %d %d %d %d", &nw.x, &nw.y, &nw.columns, &nw.lines) != 4)
        nw = StateWindow();  // its tabs are still there: in a window of the usual size
      s.windows.push_back(nw);
      w = &s.windows.back();
      i++;
      continue;
    }
    KeptLog kept;
    if (read_kept_log(line, kept)) {
      s.kept_logs.push_back(kept);
      i++;
      continue;
    }
    CopyMade made;
    if (read_copy_made(line, made)) {
      s.copies_made.push_back(made);
      i++;
      continue;
    }
    if (!begins(line, "filename")) {
      i++;
      continue;
    }
    StateTab t;
    if (read_tab(lines, i, t) && w) w->tabs.push_back(t);
  }
}

// ---- writing ----

std::string backup_dir() { return KovBuffer::home_dir + "/.orvn-backup"; }

static bool named(KovWidget* v) { return v->file_name && *v->file_name; }

std::string backup_stamp_of(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  char b[96];
  snprintf(b, sizeof b, "%llu %lld %lld %ld", static_cast<unsigned long long>(st.st_ino),
           static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
           static_cast<long>(st.st_mtim.tv_nsec));
  return b;
}

// Writes the copy of v in dir: over the copy this process wrote or restored
// there, when it is still as it left it; else under the first free one of
// stem, stem#1, ... (stem0, stem1, ... for a buffer without a name), which
// it takes only once written whole, so that a kill at any moment leaves no
// empty or partial copy under a backup's name. name gets the copy's path.
// told: a record of the whole copy just before it takes name.
static bool write_copy(KovWidget* v, const std::string& dir, const std::string& stem,
                       bool numbered, int mode, std::string& name,
                       const std::function<void(const std::string&, const struct stat&)>& told) {
  auto before_naming = [&](const struct stat& st) { told(name, st); };
  const std::string& own = v->backup_file;
  if (!own.empty() && own.compare(0, dir.size() + 1, dir + "/") == 0 &&
      own.find('/', dir.size() + 1) == std::string::npos &&
      own.compare(dir.size() + 1, stem.size(), stem) == 0 && !v->backup_stamp.empty() &&
      backup_stamp_of(own) == v->backup_stamp) {
    name = own;
    if (v->KovBuffer::write_file(name.c_str(), mode, false, nullptr, before_naming)) return true;
    name.clear();
    return false;
  }
  for (int i = 0; i < 1000; i++) {
    name = dir + "/" + stem;
    if (numbered) name += std::to_string(i);
    else if (i > 0) name += "#" + std::to_string(i);
    struct stat st;
    if (lstat(name.c_str(), &st) == 0) continue;  // another session's
    if (errno != ENOENT) break;
    if (v->KovBuffer::write_file(name.c_str(), mode, true, nullptr, before_naming)) return true;
    if (errno != EEXIST) break;  // else taken meanwhile: the next one
  }
  name.clear();
  return false;
}

static std::string unkept;
static std::vector<KeptLog> kept_logs;
// The state file on disk is the one this emergency exit wrote before its
// copies: each copy made is added to it.
static bool due_state_written = false;
// The logs that an earlier session kept: named again in every state file
// while they are there, so that each start says where those edits are.
static std::vector<KeptLog> earlier_kept_logs;

// While the state file's windows come back, the records not opened yet: an
// ending meanwhile writes them back as they were, not dropped.
static const StateFile* restoring = nullptr;
static size_t restoring_window = 0, restoring_tab = 0;

static void keep_unrestored(StateFile& s) {
  if (!restoring) return;
  for (size_t w = restoring_window; w < restoring->windows.size(); w++) {
    StateWindow rest = restoring->windows[w];
    if (w == restoring_window)
      rest.tabs.erase(rest.tabs.begin(), rest.tabs.begin() + std::min(restoring_tab, rest.tabs.size()));
    if (!rest.tabs.empty()) s.windows.push_back(rest);
  }
}

std::string unkept_edits() { return unkept; }

std::vector<std::string> unkept_logs() {
  std::vector<std::string> out;
  for (const KeptLog& k : kept_logs)
    if (!k.log.empty()) out.push_back(k.log);
  return out;
}

// Writes the copy of a modified buffer kept at SIGTERM and restart: beside
// its file as "._#NAME" with the file's mode; or, in the private backup
// folder, 0600, for a buffer without a name ("._#N"), for one whose folder
// takes no new file, and for one to be enciphered before any key was given
// (its copy is plain, and nothing may be asked now). name gets the copy's
// path; false when it was not written.
static bool write_backup(KovWidget* v, std::string& name) {
  bool keyless = (v->file_flags & KovBuffer::FILE_CIPHER) && !KovBuffer::crypt_key[0];
  auto told = [&](const std::string& copy, const struct stat& st) {
    if (!due_state_written) return;
    CopyMade m;
    m.pid = long(getpid());
    m.id = v->buf_id;
    m.dev = st.st_dev;
    m.ino = st.st_ino;
    m.encipher = keyless;
    m.copy = copy;
    std::string line = copy_made_line(m);
    int fd = open(state_file_path().c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    // Unsynced, as the state file itself: a kill keeps what was written.
    if (!write_all(fd, reinterpret_cast<const unsigned char*>(line.data()), line.size())) due_state_written = false;
    close(fd);
  };
  int flags = v->file_flags;
  if (keyless) v->file_flags &= ~KovBuffer::FILE_CIPHER;
  bool ok = false;
  if (named(v)) {
    std::string n = abspath(nullptr, v->file_name);
    size_t slash = n.rfind('/');
    std::string stem = "._#" + n.substr(slash + 1);
    if (!keyless) {
      int mode = 0600;
      struct stat st;
      if (stat(n.c_str(), &st) == 0) mode = st.st_mode & 0777;
      ok = write_copy(v, slash == 0 ? "" : n.substr(0, slash), stem, false, mode, name, told);
    }
    if (!ok)
      ok = make_private_dir(backup_dir()) && write_copy(v, backup_dir(), stem, false, 0600, name, told);
  } else {
    ok = make_private_dir(backup_dir()) && write_copy(v, backup_dir(), "._#", true, 0600, name, told);
  }
  v->file_flags = flags;
  if (!ok) {
    // Said on standard error: the window may be gone, and the logs stay
    // when a backup is missing.
    const std::string& log = v->undo_path;
    bool in_log = !log.empty() && access(log.c_str(), F_OK) == 0;
    unkept += "Not kept: the edits of " + std::string(named(v) ? v->file_name : "an untitled buffer") +
              (in_log ? " are in its undo log " + log : " are lost") + "\n";
    // Named at the next start either way: there is nothing else to find.
    kept_logs.push_back({in_log ? log : "", named(v) ? abspath(nullptr, v->file_name) : ""});
    return false;
  }
  // This session's copy under another name (its folder takes files again)
  // has done its work.
  if (!v->backup_file.empty() && v->backup_file != name && !v->backup_stamp.empty() &&
      backup_stamp_of(v->backup_file) == v->backup_stamp)
    unlink(v->backup_file.c_str());
  v->backup_file = name;
  v->backup_stamp = backup_stamp_of(name);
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

// The file's time as the buffer knows it, for a tab that a copy restores.
static void record_file_time(KovWidget* v, StateTab& t) {
  if (!named(v)) return;
  t.has_file_time = true;
  t.file_sec = v->file_time;
  t.file_nsec = v->file_time_nsec_of == v->file_time ? v->file_time_nsec : -1;
}

// Marks the tab of a modified buffer whose copy is still to be written:
// the record of that copy, once made, makes the next start take the copy.
static void mark_due(KovWidget* v, StateTab& t) {
  t.due_pid = long(getpid());
  t.due_id = v->buf_id;
  if (!v->undo_path.empty() && access(v->undo_path.c_str(), F_OK) == 0) t.due_log = v->undo_path;
  if (named(v) && t.name != abspath(nullptr, v->file_name)) t.backup_of = abspath(nullptr, v->file_name);
  record_file_time(v, t);
}

static StateTab tab_record(KovWidget* v, const std::string& name, bool current) {
  StateTab t;
  t.name = name;
  if (is_backup_name(name.c_str())) record_file_time(v, t);
  if (!name.empty() && name == v->backup_file) {
    if (named(v)) t.backup_of = abspath(nullptr, v->file_name);
    t.backup_stamp = v->backup_stamp;
    t.encipher = (v->file_flags & KovBuffer::FILE_CIPHER) && !crypted_file(name.c_str());
  }
  t.position = v->offset(v->point);
  t.mark = v->mark[0] ? v->offset(v->mark[0]) : 0;
  t.vshift = v->top_line;
  t.current = current;
  return t;
}

// On a full disk the state file cannot be written beside itself, as it
// always is: it is written over its old bytes, in room it already has.
// Blank lines pad a shorter text until the file is cut, so that a kill
// meanwhile leaves no part of an old record after the new ones.
static bool write_state_in_place(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
  std::string bytes = text;
  if (ok && off_t(bytes.size()) < st.st_size) bytes.append(size_t(st.st_size) - bytes.size(), '\n');
  off_t room = off_t(st.st_blocks) * 512;
  ok = ok && (off_t(bytes.size()) <= room || fallocate(fd, 0, 0, off_t(bytes.size())) == 0) &&
       write_all(fd, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) &&
       fsync(fd) == 0 && ftruncate(fd, off_t(text.size())) == 0;
  if (close(fd) != 0) ok = false;
  return ok;
}

// What a snapshot does with a modified buffer: nothing (its file is
// recorded), mark it due (its undo log the edits' only place until its
// copy is written), or write its copy first.
enum class Copies { NONE, DUE, WRITE };

// The windows and tabs as the state file records them; false when a copy
// that had to be written was not.
static bool take_snapshot(StateFile& s, Copies copies) {
  s.patterns[0] = KovBuffer::search_pattern;
  s.patterns[1] = find_pattern;
  s.patterns[2] = repl_pattern;
  s.patterns[3] = KovBuffer::regexp_pattern;
  bool all_kept = true;
  auto keep = [&](KovWidget* v, std::string& name) {
    if (!v->modified || copies != Copies::WRITE) return;
    std::string copy;
    if (write_backup(v, copy)) name = copy;
    else all_kept = false;
  };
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
      keep(v, name);
      // An untitled buffer's tab, without a name until its copy has one.
      bool due = copies == Copies::DUE && v->modified;
      if (name.empty() && !due) continue;
      w.tabs.push_back(tab_record(v, name, e->current_tab && e->current_tab->view == v));
      if (due) mark_due(v, w.tabs.back());
    }
    if (!w.tabs.empty()) s.windows.push_back(w);
  }
  // A diff window's modified panes come back as the tabs of an editing window.
  for (KovDiff* d = copies != Copies::NONE ? KovDiff::diff_windows : nullptr; d; d = d->next) {
    StateWindow w;
    w.x = d->window->x();
    w.y = d->window->y();
    w.columns = KovEdit::def_ncol;
    w.lines = KovEdit::def_nlin;
    for (KovWidget* v : {d->left, d->right}) {
      if (!v || !v->modified || v->read_only) continue;
      std::string copy;
      keep(v, copy);
      bool due = copies == Copies::DUE;
      if (!copy.empty() || due) w.tabs.push_back(tab_record(v, copy, w.tabs.empty()));
      if (due) mark_due(v, w.tabs.back());
    }
    if (!w.tabs.empty()) s.windows.push_back(w);
  }
  s.kept_logs.insert(s.kept_logs.end(), kept_logs.begin(), kept_logs.end());
  for (const KeptLog& k : earlier_kept_logs)
    if (access(k.log.c_str(), F_OK) == 0) s.kept_logs.push_back(k);
  keep_unrestored(s);
  return all_kept;
}

static bool write_snapshot(const StateFile& s) {
  std::string text;
  write_state(text, s);
  return write_private_file(state_file_path(), text.data(), text.size()) ||
         ((errno == ENOSPC || errno == EDQUOT) && write_state_in_place(state_file_path(), text));
}

bool KovWidget::save_state(bool backup) {
  unkept.clear();
  kept_logs.clear();
  if (backup) {
    // A kill before the copies and the state file naming them are written
    // leaves this one: it says where the edits are meanwhile, and each copy
    // made is added to it.
    StateFile pending;
    take_snapshot(pending, Copies::DUE);
    due_state_written = write_snapshot(pending);
  }
  StateFile s;
  bool all_kept = take_snapshot(s, backup ? Copies::WRITE : Copies::NONE);
  due_state_written = false;
  // Without the state file the backups would not be found again.
  bool written = write_snapshot(s);
  return all_kept && (written || !backup);
}

// ---- restoring ----

std::string restore_note;

static bool is_backup_name(const char* path) {
  const char* slash = strrchr(path, '/');
  return strncmp(slash ? slash + 1 : path, "._#", 3) == 0;
}

// One more thing to tell the user once start-up is over.
static void note(const std::string& text) {
  fprintf(stderr, "%s\n", text.c_str());
  restore_note += (restore_note.empty() ? "" : "; ") + text;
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
  fix_name(e, t.name.c_str(), t.backup_of.c_str());
  if (is_backup_name(t.name.c_str())) e->view->backup_stamp = backup_stamp_of(t.name);
  if (t.encipher) {
    // Its copy is plain; the file itself is enciphered at the next save.
    e->view->file_flags |= KovBuffer::FILE_CIPHER;
    if (e->view->twin) e->view->twin->file_flags = e->view->file_flags;
    e->set_icons();
    note("Unsaved edits of " + std::string(e->view->file_name ? e->view->file_name : "an untitled buffer") +
         " restored from " + t.name + ", to be enciphered");
  }
  // The file's time as the buffer knew it when it was backed up, not the
  // time the file has now: a change made meanwhile is asked about at save.
  if (t.has_file_time && e->view->file_name) e->view->set_file_time(t.file_sec, t.file_nsec);
  return true;
}


// What backups and saves cut short by a kill left of themselves: in the
// private backup folder, and beside the files of the last session. A live
// server's are locked while it writes them, and stay.
static void remove_dead_leftovers(const StateFile& s) {
  std::map<std::string, std::set<std::string>> bases;  // by folder: one look at each
  bases[backup_dir()].insert("");
  for (const StateWindow& w : s.windows)
    for (const StateTab& t : w.tabs) {
      const std::string& n = t.backup_of.empty() ? t.name : t.backup_of;
      size_t slash = n.rfind('/');
      if (slash == std::string::npos) continue;
      std::string base = n.substr(slash + 1);
      if (is_backup_name(n.c_str())) base.erase(0, 3);
      if (!base.empty()) bases[slash == 0 ? "/" : n.substr(0, slash)].insert(base);
    }
  for (const auto& d : bases) remove_save_leftovers(d.first, d.second);
}

// The tabs that an emergency exit marked before its copies: a tab whose
// copy was made (its name still has the inode recorded, so it is whole and
// this session's) comes back from that copy, as if the state file naming it
// had been written; the others are told where their edits are: in the undo
// log, or lost.
static void take_made_copies(StateFile& s) {
  for (StateWindow& w : s.windows)
    for (StateTab& t : w.tabs) {
      if (!t.due_pid) continue;
      const CopyMade* made = nullptr;
      for (const CopyMade& m : s.copies_made) {
        struct stat st;
        if (m.pid == t.due_pid && m.id == t.due_id && lstat(m.copy.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_dev == m.dev && st.st_ino == m.ino)
          made = &m;
      }
      std::string file = !t.backup_of.empty() || is_backup_name(t.name.c_str()) ? t.backup_of : t.name;
      if (made) {
        t.name = made->copy;
        t.backup_of = file;
        t.backup_stamp = backup_stamp_of(made->copy);
        t.encipher = made->encipher;
      } else {
        // The file itself comes back, as its time on disk says.
        if (!is_backup_name(t.name.c_str())) t.has_file_time = false;
        s.kept_logs.push_back({t.due_log, file});
      }
      t.due_pid = 0;
    }
  s.copies_made.clear();
}

int restore_state(bool reopen) {
  // A file whose save a kill cut short while its new text was copied over
  // it: the user is told where that text is, whatever the state file says.
  for (const CopyNote& c : cut_short_copies())
    note("The save of " + c.target + " was cut short while it rewrote the file: its new text is in " +
         c.copy);
  FILE* f = fopen(state_file_path().c_str(), "r");
  if (!f) return 0;
  StateFile s;
  read_state(f, s);
  fclose(f);
  take_made_copies(s);
  char* into[4] = {KovBuffer::search_pattern, find_pattern, repl_pattern, KovBuffer::regexp_pattern};
  size_t sizes[4] = {sizeof KovBuffer::search_pattern, sizeof find_pattern, sizeof repl_pattern,
                     sizeof KovBuffer::regexp_pattern};
  for (int i = 0; i < 4; i++) snprintf(into[i], sizes[i], "%s", s.patterns[i].c_str());
  // Edits that an emergency exit could copy nowhere: the user is told where
  // they are, whether or not the windows come back.
  earlier_kept_logs.clear();
  for (const KeptLog& k : s.kept_logs) {
    if (k.log.empty()) {
      note("The unsaved edits of " + (k.name.empty() ? std::string("an untitled buffer") : k.name) +
           " could not be backed up: they are lost");
      continue;
    }
    if (access(k.log.c_str(), F_OK) != 0) continue;
    bool again = false;
    for (const KeptLog& e : earlier_kept_logs) again |= e.log == k.log;
    if (again) continue;
    earlier_kept_logs.push_back(k);
    note("The unsaved edits of " + (k.name.empty() ? std::string("an untitled buffer") : k.name) +
         " could not be backed up: they are in the undo log " + k.log);
  }
  remove_dead_leftovers(s);
  if (!reopen) {
    // Not brought back, the copies are named no more after this start: the
    // user is told where those edits are.
    for (const StateWindow& w : s.windows)
      for (const StateTab& t : w.tabs)
        if (is_backup_name(t.name.c_str()) && access(t.name.c_str(), F_OK) == 0) {
          // Older files name no file: the copy's own name tells, as at a restore.
          std::string file = t.backup_of;
          size_t slash = t.name.rfind('/');
          const char* rest = t.name.c_str() + (slash == std::string::npos ? 0 : slash + 1) + 3;
          if (file.empty() && *rest && !isdigit(static_cast<unsigned char>(*rest)))
            file = t.name.substr(0, slash == std::string::npos ? 0 : slash + 1) + rest;
          note("The unsaved edits of " + (file.empty() ? std::string("an untitled buffer") : file) +
               " are kept in " + t.name);
        }
    return 0;
  }
  int opened = 0;
  KovEdit::at_startup = true;
  restoring = &s;
  restoring_window = 0;
  for (const StateWindow& w : s.windows) {
    KovEdit* e = nullptr;
    TabBtn* current = nullptr;
    restoring_tab = 0;
    for (const StateTab& t : w.tabs) {
      struct Next {
        ~Next() { restoring_tab++; }
      } next;
      if (t.name.empty()) continue;
      // An enciphered file would ask for its key: skipped. Its edits kept at
      // SIGTERM are not forgotten silently.
      if (crypted_file(t.name.c_str())) {
        if (is_backup_name(t.name.c_str()) && access(t.name.c_str(), F_OK) == 0)
          note("Unsaved enciphered edits are kept in " + t.name);
        continue;
      }
      // Another session's copy that took this one's place is not this
      // session's edits: left alone.
      if (!t.backup_stamp.empty() && backup_stamp_of(t.name) != t.backup_stamp) {
        note("Not restored: " + t.name + " is not the backup this session wrote");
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
    restoring_window++;
    if (!e) continue;
    opened++;
    if (current && current != e->current_tab) current->set_current();
  }
  restoring = nullptr;
  return opened;
}

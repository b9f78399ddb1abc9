// The project commands: commit, restore, the file list and the creation of
// a repository, adding and removing files, and the choice of the master.
#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/kov_edit.h"
#include "commands/file_commands.h"
#include "core/kov_widget.h"
#include "dialogs/query.h"
#include "repository/file_list.h"
#include "repository/project.h"

// Lets the event loop draw a "Please wait" message before a slow copy.
static void let_draw() {
  // Fl::check handles pending events, including redraws, and returns without waiting; with no
  // window open there is nothing to draw, so it is skipped.
  if (Fl::first_window()) Fl::check();
}

// Adapter that lets Project::commit report each file's problem in this widget's message line; ctx
// must be a KovWidget. The text is passed as an argument to "%s", so a '%' in a file name is
// printed as it is.
static void note_message(void* ctx, const char* text) { static_cast<KovWidget*>(ctx)->message("%s", text); }

// Null for a buffer without a file name, and also when Project::get finds no project for it; every
// caller checks for null.
static Project* project_of(KovWidget* w) { return w->file_name ? Project::get(w->file_name) : nullptr; }

// A text question in the window's prompt line; empty when cancelled.
static std::string ask_text(KovWidget* w, const char* label, const char* proposal) {
  if (!w->owner || !w->owner->query) return std::string();
  // The result is read as a pointer to the answer's text, and zero means cancelled; the text is
  // copied into the returned string.
  intptr_t r = w->owner->query->show(label, QUERY_TEXT, nullptr, proposal, false, false, nullptr,
                                     nullptr, false);
  return r ? std::string(reinterpret_cast<const char*>(r)) : std::string();
}

// Same pattern as ask_text, but with a file chooser that shows every file ("*") and starts in
// folder when one is given.
static std::string ask_file(KovWidget* w, const char* label, const char* folder) {
  if (!w->owner || !w->owner->query) return std::string();
  std::string dir = folder ? folder : "";
  intptr_t r = w->owner->query->show(label, QUERY_FILE, "*", nullptr, false, true,
                                     dir.empty() ? nullptr : &dir[0], nullptr, false);
  return r ? std::string(reinterpret_cast<const char*>(r)) : std::string();
}

// An answer starting with 'l' or 'L' chooses a local root. Any other answer, including a cancel,
// goes on to the host question. False means no usable repository location.
bool Project::get_host_cmd(KovBase* window, bool create) {
  Query* q = window ? window->query : nullptr;
  if (!q) return false;
  q->label_box->labelcolor(KovSettings::yes_no_colour);
  intptr_t r = q->show("Remote (scp) or Local (cp) repository [R/l]: ", QUERY_TEXT, nullptr, "Remote",
                       false, false, nullptr, nullptr, false);
  q->label_box->labelcolor(KovSettings::gui_foreground);
  const char* a = reinterpret_cast<const char*>(r);
  if (a && (a[0] == 'l' || a[0] == 'L')) {
    r = q->show("Repository root directory: ", QUERY_TEXT, nullptr, nullptr, false, false, nullptr,
                nullptr, false);
    // Cancelling the root directory question cancels the whole setup.
    if (!r) return false;
    return prepare_local_root(reinterpret_cast<const char*>(r), create);
  }
  r = q->show("Repository host: ", QUERY_TEXT, nullptr, master_host, false, false, nullptr, nullptr,
              false);
  // Cancelling the host question still succeeds and leaves master_host as it was.
  if (!r) return true;
  std::string h = reinterpret_cast<const char*>(r);
  // A host beginning with '-' is refused. host_refusal carries the reason, and create_repository
  // shows it instead of its generic message.
  if (!h.empty() && h[0] == '-') {
    host_refusal = update_repo_messages[REPO_BAD_HOST];
    return false;
  }
  // The host is stored as a copy prefix ending in ':': "build" becomes "build:", "build:" stays as
  // it is, and an empty answer becomes ":".
  if (h.empty() || h.back() != ':') h += ':';
  // A name that leaves no room for the terminating null fails and leaves master_host unchanged.
  if (h.size() >= sizeof master_host) return false;
  snprintf(master_host, sizeof master_host, "%s", h.c_str());
  return true;
}

// ---- commit and restore ----

bool KovWidget::commit(Project* p) {
  // The mutex is recursive, so Project::commit, update_repo and the others can take it again on
  // this thread.
  std::lock_guard<std::recursive_mutex> hold(Project::lock);
  const char* name = last_component(p->dir);
  // Written again, a list read cut short would drop the files it lost.
  if (p->list_cut) {
    message("Project %s: its file list is damaged: nothing committed.", name);
    return false;
  }
  // A file whose working copy never saw the master's newer version would
  // undo that version's changes: the user says whether to, or it waits.
  std::string held;
  // Returns true to hold a file back and false to commit over the master's version. Each held name
  // is added to a comma-separated list for the final message.
  auto hold_back = [&](const ProjectEntry& e) {
    std::string q = std::string(e.name) + " changed on the master since your copy: commit over it [y/N]";
    // The default answer is No. A widget without an owner cannot ask, so the file is held back.
    if (owner && owner->query_yes_no(q.c_str(), false)) return false;
    held += (held.empty() ? "" : ", ") + std::string(e.name);
    return true;
  };
  // A project with no entries skips recording. A result of -1 means the version files were written
  // but the master file was not, and the project was reloaded from disk.
  int modified = p->count == 0 ? 0 : p->commit(note_message, this, hold_back);
  if (modified < 0) {
    message("Cannot write the master file...");
    return false;
  }
  // A version the master still lacks (its push refused or cut) goes now.
  bool lagging = p->lags();
  // Nothing recorded and nothing left to push: only the held files, if there are any, are worth
  // reporting.
  if (modified == 0 && !lagging) {
    if (!held.empty()) message("%s not committed: the master has a newer version.", held.c_str());
    else message("Project %s: already up to date.", name);
    return false;
  }
  if (p->master_host[0]) {
    message("Updating master host; Please wait ...");
    // The "Please wait" line is drawn before update_repo blocks the event loop.
    let_draw();
    int r = p->update_repo(false);
    // A locked master reports who holds the lock. If that name comes back empty, the code goes on
    // to the general failure check below.
    std::string who = r == REPO_LOCKED ? master_lock_holder() : std::string();
    if (!who.empty()) {
      message("Version %d kept here; %s", static_cast<int>(p->version), who.c_str());
      return false;
    }
    // Codes 0, 1 and 5 count as sent. Any other code keeps the new version on this side only.
    if (r > 1 && r != 5) {
      // The cause first: the rest may not fit the status line.
      message("%s Version %d kept here only.", update_repo_message(r).c_str(), static_cast<int>(p->version));
      return false;
    }
    // Here the push carried only a version the master was missing, with no new file changes.
    if (modified == 0) {
      if (!held.empty())
        message("Version %d sent; %s not committed: the master's is newer", static_cast<int>(p->version),
                held.c_str());
      else
        message("Project %s: version %d sent to the master host.", name, static_cast<int>(p->version));
      return false;
    }
  }
  if (!held.empty())
    message("Version %d commited (%u files); %s not: the master's is newer", static_cast<int>(p->version),
            static_cast<unsigned>(modified), held.c_str());
  else
    message("Project %s: version %d commited (%u files modified)", name, static_cast<int>(p->version),
            static_cast<unsigned>(modified));
  return false;
}

void KovWidget::commit_all() {
  // Each project in the list is committed in turn, and each one reports through this widget's
  // message line.
  for (Project* p = Project::head; p; p = p->next) commit(p);
}

bool KovWidget::commit_project(int, void*) {
  std::lock_guard<std::recursive_mutex> hold(Project::lock);
  Project* p = project_of(this);
  if (!p) {
    message("This project does not exist.");
    return false;
  }
  return commit(p);
}

bool KovWidget::get_project_version(int, void*) {
  std::lock_guard<std::recursive_mutex> hold(Project::lock);
  Project* p = project_of(this);
  if (!p) {
    message("No project to update.");
    return false;
  }
  std::string proposal = std::to_string(p->version);
  // The current version is offered as the default answer.
  std::string a = ask_text(this, "Project version: ", proposal.c_str());
  unsigned v;
  // A cancel, or an answer that is not a number, does nothing.
  if (a.empty() || sscanf(a.c_str(), "%u", &v) != 1) return false;
  int r = p->get_project_version(v);
  // A version-named target file that already existed is reported first. restore_blocked holds the
  // first such name.
  if (r >= 0 && !restore_blocked.empty()) {
    message("%s exists, not overwritten", restore_blocked.c_str());
  } else if (r == -1) {
    message("Version number must be: 0 < v <= %u", p->version);
  } else if (r == -2) {
    message("A file does not exist in repository...");
  } else if (r == 0) {
    // The flag is set by the restore for any working file it kept. It is cleared once reported, so
    // the next restore starts fresh.
    if (files_not_overwritten) {
      files_not_overwritten = false;
      message("Newer files not overwritten (version %d)", static_cast<int>(v));
    } else {
      message("Current version: %u", v);
    }
  } else if (r == 1) {
    message("One file recovered");
  } else {
    message("%u files recovered", static_cast<unsigned>(r));
  }
  return r >= 0;
}

// ---- the file list and the creation of a repository ----

static bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool KovWidget::project_file_list(int, void*) {
  KovEdit* e = KovEdit::editing_window(this);
  if (!e) return false;
  std::string dir = ask_file(this, "Project directory:", cur_dir[0] ? cur_dir : nullptr);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir.empty()) return false;
  // A folder with a .orvnvers entry already holds a project.
  if (exists(dir + "/.orvnvers")) {
    message("This project already exists...");
    return false;
  }
  std::vector<char> block(QUERY_ENTRY_BLOCK);
  char* names[QUERY_MAX_ENTRIES];
  // The names point into block. A negative count means the folder could not be read.
  int n = Query::list_files(dir.c_str(), names, block.data(), nullptr);
  if (n < 0) {
    message("Cannot read the directory %s", dir.c_str());
    return false;
  }
  std::sort(names, names + n, [](const char* a, const char* b) { return strcmp(a, b) < 0; });
  // Each name as create-repository reads it back whole.
  std::vector<std::string> words;
  for (int i = 0; i < n; i++) words.push_back(file_list_word(names[i]));
  size_t longest = 1;
  for (const std::string& word : words) longest = std::max(longest, word.size());
  fl_font(font_id[0], font_size);
  // The width of "n" is at least 1, so the column count below never divides by zero.
  int nw = std::max(1, static_cast<int>(fl_width("n")));
  // Example: a widget 800 pixels wide, "n" 8 pixels wide and a longest name of 10 give 800/8/12 =
  // 8 columns.
  int cols = std::max(1, static_cast<int>(w() / nw / static_cast<int>(longest + 2)));
  // Names fill the columns top to bottom. Example: 20 names in 8 columns give (20+8)/8 = 3 rows.
  int rows = (n + cols) / cols;
  std::vector<size_t> width(static_cast<size_t>(cols), 0);
  for (int i = 0; i < n; i++) {
    // Name i lands in column i/rows: with 3 rows, name 7 goes to column 2. Each column is as wide
    // as its longest name plus 2.
    size_t& wc = width[static_cast<size_t>(i / rows)];
    wc = std::max(wc, words[static_cast<size_t>(i)].size() + 2);
  }
  std::string text;
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < cols; c++) {
      int i = c * rows + r;
      if (i >= n) break;
      const std::string& word = words[static_cast<size_t>(i)];
      text += word;
      // Padding is added only when another name follows on the same row, and never more than 32
      // spaces.
      if ((c + 1) * rows + r < n) {
        size_t pad = std::min<size_t>(32, width[static_cast<size_t>(c)] - word.size());
        text.append(pad, ' ');
      }
    }
    text += '\n';
  }
  e->add_tab(e->plus_btn, nullptr);
  KovWidget* list = e->view;
  // The list is named dir/_flist_, the only name create_repository accepts once the list is saved.
  std::string path = dir + "/_flist_";
  list->set_file_name(path.c_str());
  list->set_curdir(path.c_str());
  list->insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()),
                      nullptr);
  list->redraw();
  return true;
}

// Reads the names of a saved file list; false with a message on a bad one.
static bool read_file_list(KovWidget* w, const Project* p, const std::string& dir,
                           const std::string& list, std::vector<std::string>& names) {
  std::string text;
  FILE* f = fopen(list.c_str(), "rb");
  if (!f) {
    w->message("No file list...");
    return false;
  }
  char block[8192];
  size_t got;
  while ((got = fread(block, 1, sizeof block, f)) > 0) text.append(block, got);
  // ferror tells a read failure apart from the normal end of the file.
  bool read_whole = !ferror(f);
  fclose(f);
  std::vector<std::string> words;
  std::string bad;
  if (!read_whole) {
    w->message("No file list...");
    return false;
  }
  // file_list_names splits the text into names; on failure, bad holds the name it could not read.
  if (!file_list_names(text, words, bad)) {
    w->message("'%s' not readable. Wrong file list format???", bad.c_str());
    return false;
  }
  for (const std::string& word : words) {
    std::string path = dir + "/" + word;
    struct stat st;
    if (const char* problem = p->name_problem(word.c_str())) {
      // name_problem returns a format that takes the name as its argument.
      w->message(problem, word.c_str());
      return false;
    }
    if (stat(path.c_str(), &st) != 0 || access(path.c_str(), R_OK) != 0) {
      w->message("'%s' not readable. Wrong file list format???", word.c_str());
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      w->message("Error: '%s' is not a regular file...", word.c_str());
      return false;
    }
    // The limit counts names before duplicates are removed, so a name listed twice counts twice
    // here.
    if (names.size() >= PROJECT_MAX_FILES) {
      w->message("Too many files: a project holds at most %d", PROJECT_MAX_FILES);
      return false;
    }
    names.push_back(word);
  }
  if (names.empty()) {
    w->message("No file in project...");
    return false;
  }
  return true;
}

bool KovWidget::create_repository(int, void*) {
  std::lock_guard<std::recursive_mutex> hold(Project::lock);
  KovEdit* e = KovEdit::editing_window(this);
  if (!e) return false;
  // Only an unmodified buffer saved as _flist_ is accepted, so the list on disk is the one shown.
  if (modified || !file_name || strcmp(last_component(file_name), "_flist_") != 0) {
    message("The file list must be saved into 'project_dir/_flist_'");
    return false;
  }
  char dir[PROJECT_PATH_SIZE];
  if (!Project::base(file_name, dir, sizeof dir)) {
    message("No file list...");
    return false;
  }
  std::string list_path = file_name;
  Project* p = new Project(dir);
  if (!p->paths_fit) {
    message("Project directory name too long");
    delete p;
    return false;
  }
  if (exists(p->vers_dir)) {
    message("This project already exists...");
    delete p;
    return false;
  }
  // Every check up to this point writes nothing. Failing here leaves no version folder behind.
  if (!p->get_host_cmd(e, true)) {
    if (p->host_refusal) message("%s", p->host_refusal);
    else message("Cannot create repo root: '%s'", (std::string(p->master_host) + p->rel(p->dir)).c_str());
    delete p;
    return false;
  }
  // The probe of the master lands at this name in the project's folder.
  struct stat probe_st;
  // lstat also finds a symbolic link named __rmaster, and any such entry stops the creation.
  if (p->master_host[0] && lstat((std::string(dir) + "/__rmaster").c_str(), &probe_st) == 0) {
    message(p->name_problem("__rmaster"), "__rmaster");
    delete p;
    return false;
  }
  if (p->master_host[0]) {
    message("Checking master host; Please wait...");
    let_draw();
    if (p->master_has_project()) {
      message("This project already exists on the master host...");
      delete p;
      return false;
    }
  }
  std::vector<std::string> names;
  if (!read_file_list(this, p, dir, list_path, names)) {
    delete p;
    return false;
  }
  // The mode is reduced by the umask. From here on, a failure leaves a partly built project.
  if (mkdir(p->vers_dir, 0777) != 0) {
    message("Cannot create %s", p->vers_dir);
    delete p;
    return false;
  }
  std::sort(names.begin(), names.end());
  // A name listed twice is one file: a second entry would record it twice.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  // The first entry that fails stops the loop, and the project is still created with the entries
  // added before it.
  for (const std::string& n : names)
    if (!p->add_entry(n.c_str())) {
      message("Cannot add '%s' to the project.", n.c_str());
      break;
    }
  p->write_master_file(true);
  // The list file is removed once its names are recorded.
  unlink(list_path.c_str());
  p->next = Project::head;
  Project::head = p;
  // The list's tab goes; a window keeps at least one tab to report in.
  if (e->tab_count() <= 1) e->add_tab(e->plus_btn, nullptr);
  // This widget's tab goes away, so every later message is written to say, the view the window
  // keeps.
  e->remove_tab(e->tab_of(this));
  _goodbye_ = true;
  KovWidget* say = e->view;
  const char* name = last_component(p->dir);
  if (p->master_host[0]) {
    // The master's copy carries empty settings, the local one the real ones.
    std::string s = p->scp_cmd, h = p->master_host;
    p->scp_cmd[0] = p->master_host[0] = 0;
    p->write_settings();
    snprintf(p->scp_cmd, sizeof p->scp_cmd, "%s", s.c_str());
    snprintf(p->master_host, sizeof p->master_host, "%s", h.c_str());
    say->message("Creating the project on the master host; Please wait ...");
    let_draw();
    // If the connection fails, the project still exists locally.
    if (p->copy_to_master()) say->message("Project %s created.", name);
    else say->message("Connection to master host failed.");
  } else {
    say->message("Project %s created.", name);
  }
  p->write_settings();
  return true;
}

// ---- adding and removing files ----

// The name of a file chosen inside the project folder, or empty.
static std::string project_member(KovWidget* w, Project* p, const char* label) {
  // The chooser starts inside the project folder.
  std::string path = ask_file(w, label, (std::string(p->dir) + "/").c_str());
  if (path.empty()) return std::string();
  char d[PROJECT_PATH_SIZE];
  // The chosen file's folder must equal p->dir exactly, so a file in a subfolder is refused.
  if (!Project::base(path.c_str(), d, sizeof d) || strcmp(d, p->dir) != 0) {
    w->message("'%s' is not in the project directory", last_component(path.c_str()));
    return std::string();
  }
  return last_component(path.c_str());
}

// The project of the buffer's file and a file chosen in its folder; false
// with a message when there is none.
static bool chosen_member(KovWidget* w, const char* label, Project*& p, std::string& name) {
  p = project_of(w);
  if (!p) {
    w->message("No repository in this directory.");
    return false;
  }
  // A damaged list would be written back short by publish_table, so both add and remove stop here.
  if (p->list_cut) {
    w->message("Project %s: its file list is damaged: nothing changed.", last_component(p->dir));
    return false;
  }
  name = project_member(w, p, label);
  return !name.empty();
}

// After a change of the table: the master file is rewritten and, with a
// master, pushed there as a commit is.
static bool publish_table(KovWidget* w, Project* p) {
  // The master file is written before any push, so the local table is current even when the host
  // cannot be reached.
  if (!p->write_master_file(true)) {
    w->message("Cannot write the master file...");
    return false;
  }
  if (!p->master_host[0]) return true;
  w->message("Updating the master host. Please wait ...");
  let_draw();
  int r = p->update_repo(false);
  // Here only codes 0 and 5 count as pushed.
  if (r == 0 || r == 5) return true;
  w->message("%s", update_repo_message(r).c_str());
  return false;
}

bool KovWidget::add_to_project(int, void*) {
  std::lock_guard<std::recursive_mutex> hold(Project::lock);
  Project* p;
  std::string name;
  if (!chosen_member(this, "Add file:", p, name)) return false;
  if (p->find_entry(name.c_str()) >= 0) {
    message("%s is already in the repository.", name.c_str());
    return false;
  }
  if (const char* problem = p->name_problem(name.c_str())) {
    message(problem, name.c_str());
    return false;
  }
  // Comparing counts separates a refused entry from one that was kept with a failed version file.
  uint32_t before = p->count;
  bool added = p->add_entry(name.c_str());
  // An entry whose version file failed stays in the table, as the master
  // file then says.
  if (!added && p->count == before) {
    message("Cannot add '%s' to the project.", name.c_str());
    return false;
  }
  if (!publish_table(this, p)) return false;
  // A partly added entry is published, then still reported as a failure.
  if (!added) {
    message("Cannot add '%s' to the project.", name.c_str());
    return false;
  }
  message("File '%s' added to the repository.", name.c_str());
  return true;
}

bool KovWidget::remove_from_project(int, void*) {
  std::lock_guard<std::recursive_mutex> hold(Project::lock);
  Project* p;
  std::string name;
  if (!chosen_member(this, "Remove file:", p, name)) return false;
  // False when the name is not an entry of the project; nothing is published then.
  if (!p->remove_entry(name.c_str())) {
    message("'%s' is not part of this repository.", name.c_str());
    return false;
  }
  if (!publish_table(this, p)) return false;
  message("File '%s' removed from the repository.", name.c_str());
  return true;
}

// Check-in from the master repository, the update of a project, and the
// background check-in with the GUI thread's poll.
#include "repository/check_in.h"

#include <FL/Fl.H>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "app/kov_edit.h"
#include "commands/file_commands.h"
#include "core/kov_widget.h"
#include "modes/kov_mode.h"
#include "repository/project.h"

// A silent check-in runs on its own thread and never touches a window: its
// message waits here for the poll to show it.
static std::atomic<const char*> silent_note{nullptr};

// A silent run's message kept for the poll, which reads it once the
// thread has ended.
static void note_silently(const std::string& text) {
  static std::string kept;
  kept = text;
  silent_note = kept.c_str();
}

static void say(KovWidget* w, const char* text) {
  if (w) w->message("%s", text);
  else note_silently(text);
}

static void let_draw() {
  if (Fl::first_window()) Fl::check();
}

static KovWidget* open_view_of(const std::string& path);

// Sends what the master lacks after a comparison that succeeded; the
// result of the whole.
static int push_if_lagging(Project* p, int pulled) {
  if ((pulled != 0 && pulled != 5) || !p->lags()) return pulled;
  int r = p->update_repo(false);
  return r == 5 ? pulled : r;
}

// check-in for the file at path; w is null for a silent run. The result of
// the comparison with the master (update_repo's), or -1 when there was none.
static int run_check_in(const char* path, KovWidget* w) {
  std::lock_guard<std::recursive_mutex> hold(Project::lock);
  Project* p = Project::get(path);
  if (!p) {
    if (!w) return -1;
    char d[PROJECT_PATH_SIZE];
    if (!Project::base(path, d, sizeof d)) {
      w->message("Cannot find the project base directory...");
      return -1;
    }
    Project probe(d);
    if (!probe.get_host_cmd(w->owner, false)) {
      w->message("%s", probe.host_refusal ? probe.host_refusal : "Connection to master host failed.");
      return -1;
    }
    w->message("Dowloading project from remote host. Please wait ...");
    let_draw();
    if (!probe.copy_from_master()) {
      w->message("Connection to master host failed.");
      return 6;
    }
    p = Project::get(path);
    if (!p) {
      w->message("No repository in this directory.");
      return -1;
    }
    // A local master keeps its "cp -p": the scp of the option would read
    // the root folder as a host name.
    bool local = probe.master_host[0] == '/';
    if (local || !KovWidget::scp_cmd) {
      snprintf(p->scp_cmd, sizeof p->scp_cmd, "%s", probe.scp_cmd);
    } else {
      snprintf(p->scp_cmd, sizeof p->scp_cmd, "%s -p", KovWidget::scp_cmd);
      KovMode::subst_vars(p->scp_cmd, sizeof p->scp_cmd);
    }
    snprintf(p->master_host, sizeof p->master_host, "%s", probe.master_host);
    p->write_settings();
    p->state |= PROJECT_SYNCED;
    w->message("Project %s created.", last_component(p->dir));
    return 0;
  }
  if (!p->master_host[0]) {
    say(w, "No remote host defined");
    return 1;
  }
  if (w) {
    w->message("Updating the local repository. Please wait...");
    let_draw();
  }
  int r = push_if_lagging(p, p->update_repo(true));
  if (w) w->message("%s", update_repo_message(r).c_str());
  else if (r != 0 && r != 5) note_silently(update_repo_message(r));
  return r;
}

// How the restore treats working files open in an editor: kept while
// their buffer holds edits; when asking is allowed, the user may drop them.
static bool ask_to_drop_edits = true;
static std::vector<std::string> edits_dropped;   // reloaded although modified
static std::vector<std::string> edited_at_start;  // a silent run's modified buffers
static bool keep_for_window(KovWidget* w, const std::string& path) {
  KovWidget* v = open_view_of(path);
  if (!v || !v->modified) return false;
  if (!ask_to_drop_edits || !w->owner) return true;
  std::string q = std::string(last_component(path.c_str())) + " is modified: drop the edits [y/N]";
  if (!w->owner->query_yes_no(q.c_str(), false)) return true;
  edits_dropped.push_back(path);
  return false;
}

// The files whose working copy is not based on the repository's latest
// text, with the master's text written beside the first one, which comes
// first (a long list is cut at the status line's end):
// "see 4-f.txt; f.txt, g.txt kept, changed on both sides"; empty when
// there is none.
static std::string kept_on_both_sides(Project* p) {
  p->note_taken_versions();
  std::string names, beside;
  for (uint32_t i = 0; i < p->count; i++) {
    const ProjectEntry& e = p->entries[i];
    if (based_on_entry(e)) continue;
    names += (names.empty() ? "" : ", ") + std::string(e.name);
    std::string b = p->write_latest_beside(e);
    if (beside.empty()) beside = b;
  }
  if (names.empty()) return names;
  names += " kept, changed on both sides";
  return beside.empty() ? names : "see " + beside + "; " + names;
}

// update-project for the file at path; w is null for a silent run.
static void run_update(const char* path, KovWidget* w) {
  std::lock_guard<std::recursive_mutex> hold(Project::lock);
  Project::status = -1;
  Project* p = path ? Project::get(path) : nullptr;
  if (!p) {
    if (!w) Project::status = 0;
    else run_check_in(path ? path : "", w);
    if (Project::status < 0) Project::status = 0;
    return;
  }
  // Asked for, the update compares with the master every time: only then
  // can it say that both agree. The background one does it once a run,
  // and sends what the master lacks.
  int sync = -1;
  if (w || !(p->state & PROJECT_SYNCED)) sync = run_check_in(path, w);
  else if (p->master_host[0]) sync = push_if_lagging(p, 5);
  bool failed = sync >= 0 && sync != 0 && sync != 1 && sync != 5;
  if (failed && !w) note_silently(update_repo_message(sync));
  if (w) p->state |= PROJECT_ASKED;  // updated now: no question at the first change
  int updated = -1;
  if (!(p->state & PROJECT_RESTORED)) {
    if (w) Project::keep_working_file = [w](const std::string& f) { return keep_for_window(w, f); };
    else Project::keep_working_file = [](const std::string& f) {
      return std::find(edited_at_start.begin(), edited_at_start.end(), f) != edited_at_start.end();
    };
    int r = p->get_project_version(p->version);
    Project::keep_working_file = nullptr;
    if (r >= 0) {
      Project::status = r;
      updated = r;
    }
  }
  // Files whose working copy holds changes of its own while the master
  // changed them too are never "up to date": named, with the master's
  // text beside them for the diff window.
  std::string kept = kept_on_both_sides(p);
  if (!w) {
    if (!kept.empty() && !failed) note_silently(kept);
    if (updated >= 0) return;
  }
  // The failure stays on the status line: nothing is up to date then.
  if (w && !failed && !kept.empty()) {
    files_not_overwritten = false;
    if (updated > 0) w->message("Version %u (%d updated): %s", p->version, updated, kept.c_str());
    else w->message("Version %u: %s", p->version, kept.c_str());
  } else if (w && !failed && (p->state & (PROJECT_RESTORED | PROJECT_SYNCED))) {
    if (files_not_overwritten) {
      files_not_overwritten = false;
      w->message("Newer files not overwritten (version %d)", static_cast<int>(p->version));
    } else {
      w->message("Files and local repository are up to date.");
    }
  }
  if (Project::status < 0) Project::status = 0;
}

bool KovWidget::check_in(int numarg, void*) {
  if (!file_name) {
    if (numarg) message("Cannot find the project base directory...");
    return false;
  }
  std::string path = file_name;
  int r = run_check_in(path.c_str(), numarg ? this : nullptr);
  return r == 0 || r == 5;
}

bool KovWidget::auto_check_in(int numarg, void*) {
  std::string path = file_name ? file_name : "";
  run_update(path.empty() ? nullptr : path.c_str(), numarg ? this : nullptr);
  return true;
}

bool KovWidget::update_project(int numarg, void* arg) {
  bool ok = auto_check_in(numarg, arg);
  // Files the update rewrote are reloaded where they are open.
  if (numarg) check_repo_change();
  return ok;
}

// True while check_repo_change reloads files: a reload is no edit of the user's.
static bool reloading = false;

void ask_project_update(KovWidget* w) {
  if (reloading) return;
  Project* p = w->file_name ? Project::get(w->file_name) : nullptr;
  if (!p || (p->state & PROJECT_ASKED) || !w->owner) return;
  p->state |= PROJECT_ASKED;
  if (!w->owner->query_yes_no("Update project [y/N]", false)) return;
  // The change that asked is being made: its buffer, and any other one
  // holding edits, keeps them; the update writes only the other files.
  ask_to_drop_edits = false;
  w->auto_check_in(1, nullptr);
  ask_to_drop_edits = true;
  w->check_repo_change();
}

// ---- the poll and the diverted saves ----

static std::atomic<bool> poll_running{false};
// One background check-in at a time: a file loaded while one runs starts
// none (the running one's poll reloads what it rewrites).
static std::atomic<bool> check_in_running{false};

static void poll_tick(void*);
static int poll_calls = 0;
static std::mutex diverted_lock;
static std::vector<std::string> diverted;  // files whose save went to "-bkp"

bool repository_check_running() { return poll_running; }

void note_diverted_save(const std::string& path) {
  std::lock_guard<std::mutex> hold(diverted_lock);
  if (std::find(diverted.begin(), diverted.end(), path) == diverted.end()) diverted.push_back(path);
}

// A diverted save goes to the file its name stands for: through a symbolic
// link, and with that file's mode (the "-bkp" file was made with it).
static void put_back(const std::string& f) {
  std::string bkp = f + "-bkp";
  struct stat st;
  if (lstat(bkp.c_str(), &st) != 0) return;
  std::string target = lstat(f.c_str(), &st) == 0 ? written_through(f) : f;
  bool ok = !target.empty();
  if (ok && stat(target.c_str(), &st) == 0 && chmod(bkp.c_str(), st.st_mode & 07777) != 0) ok = false;
  if (ok && rename(bkp.c_str(), target.c_str()) != 0) {
    // A link into another file system: the bytes are copied over.
    FILE* in = errno == EXDEV ? fopen(bkp.c_str(), "rb") : nullptr;
    ok = in && replace_file(target, [&](FILE* out) {
           char buf[1 << 16];
           size_t n;
           while ((n = fread(buf, 1, sizeof buf, in)) > 0)
             if (fwrite(buf, 1, n, out) != n) return false;
           return !ferror(in);
         });
    if (in) fclose(in);
    if (ok) unlink(bkp.c_str());
  }
  if (!ok) fprintf(stderr, "%s: the save stays in %s\n", f.c_str(), bkp.c_str());
}

// The diverted saves go back to their files: the user's text is never left
// behind in a "-bkp" file.
static void restore_diverted() {
  std::lock_guard<std::mutex> hold(diverted_lock);
  for (const std::string& f : diverted) put_back(f);
  diverted.clear();
}

bool finish_background_check_in(int max_seconds) {
  for (int i = 0; check_in_running && i < max_seconds * 20; i++) usleep(50000);
  if (check_in_running) return false;
  if (poll_running) {
    Fl::remove_timeout(poll_tick);
    poll_running = false;
  }
  restore_diverted();
  return true;
}

static KovWidget* open_view_of(const std::string& path) {
  for (KovEdit* e = KovEdit::the_windows; e; e = e->next)
    for (int i = 0; i < e->tabs->children(); i++) {
      if (e->tabs->child(i) == e->plus_btn) continue;
      KovWidget* v = static_cast<TabBtn*>(e->tabs->child(i))->view;
      if (v && v->file_name && path == v->file_name) return v;
    }
  return nullptr;
}

int KovWidget::check_repo_change() {
  int s = Project::status;
  if (s < 0) return -1;
  if (s == 0) return 0;
  // The check-in that set the status has let go of the projects, or is
  // about to: its entries are read once it has.
  std::lock_guard<std::recursive_mutex> hold(Project::lock);
  Project::status = -1;
  int n = 0;
  for (Project* p = Project::head; p; p = p->next)
    for (uint32_t i = 0; i < p->count; i++) {
      ProjectEntry& e = p->entries[i];
      if (!(e.flags & ENTRY_REWRITTEN)) continue;
      e.flags &= static_cast<uint8_t>(~ENTRY_REWRITTEN);
      n++;
      std::string path = std::string(p->dir) + "/" + e.name;
      KovWidget* v = open_view_of(path);
      bool dropped = std::find(edits_dropped.begin(), edits_dropped.end(), path) != edits_dropped.end();
      // A buffer edited meanwhile keeps its edits; the file on disk has the
      // update, and saving the buffer asks before writing over it.
      if (v && (!v->modified || dropped)) {
        reloading = true;
        v->KovBuffer::load_file(path.c_str());
        reloading = false;
        v->redraw();
        std::lock_guard<std::mutex> hold(diverted_lock);
        diverted.erase(std::remove(diverted.begin(), diverted.end(), path), diverted.end());
      }
    }
  edits_dropped.clear();
  return n;
}

bool background_check_in_running() { return check_in_running; }

static void poll_tick(void*) {
  poll_running = true;
  KovWidget* w = KovEdit::the_windows ? KovEdit::the_windows->view : nullptr;
  // The status is read once the worker has ended: it sets the status
  // before it lets go of the projects, and the next check-in may start only
  // after that.
  int r = background_check_in_running() ? -1
          : w                          ? w->check_repo_change()
                                       : (Project::status >= 0 ? 0 : -1);
  const char* end = nullptr;
  if (r >= 0) end = "Repositories checked!";
  else if (++poll_calls >= 300) end = "Timeout reached checking for repositories.";
  if (!end) {
    Fl::repeat_timeout(0.1, poll_tick);
    return;
  }
  poll_running = false;
  restore_diverted();
  const char* note = silent_note.exchange(nullptr);
  if (w) w->message("%s", note ? note : end);
}

bool start_background_check_in(KovWidget* w) {
  if (!w || !w->file_name) return false;
  if (check_in_running.exchange(true)) return false;
  std::string path = w->file_name;
  Project::status = -1;
  // The thread may not look at the windows: the buffers holding edits now
  // are noted for it, and their files are not written.
  edited_at_start.clear();
  for (KovEdit* e = KovEdit::the_windows; e; e = e->next)
    for (int i = 0; i < e->tabs->children(); i++) {
      if (e->tabs->child(i) == e->plus_btn) continue;
      KovWidget* v = static_cast<TabBtn*>(e->tabs->child(i))->view;
      if (v && v->file_name && v->modified) edited_at_start.push_back(v->file_name);
    }
  std::thread([path] {
    run_update(path.c_str(), nullptr);
    check_in_running = false;
  }).detach();
  if (!poll_running) {
    poll_running = true;
    poll_calls = 0;
    Fl::add_timeout(0.05, poll_tick);
  }
  return true;
}

// Ending the server: asking about modified buffers, writing back what must
// survive, removing the undo logs, then exiting or starting again.
#include <setjmp.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "app/kov_diff.h"
#include "app/kov_edit.h"
#include "app/startup.h"
#include "app/state_file.h"
#include "app/unix_socket.h"
#include "core/kov_widget.h"
#include "core/paths.h"
#include "modes/config_file.h"
#include "modes/kov_mode.h"
#include "repository/check_in.h"
#include "repository/project.h"

// Every buffer of the editing windows' tabs and of the diff windows' panes.
template <typename F>
static void for_each_buffer(F f) {
  for (KovEdit* e = KovEdit::the_windows; e; e = e->next)
    for (int i = 0; i < e->tabs->children(); i++)
      if (e->tabs->child(i) != e->plus_btn)
        if (KovWidget* v = static_cast<TabBtn*>(e->tabs->child(i))->view) f(v);
  for (KovDiff* d = KovDiff::diff_windows; d; d = d->next)
    for (KovWidget* v : {d->left, d->right})
      if (v) f(v);
}

static bool any_modified() {
  bool some = false;
  for_each_buffer([&](KovWidget* v) { some |= v->modified && !v->read_only; });
  return some;
}

// An editing window, or a diff window seen as its panes' owner, still open.
static bool window_alive(KovEdit* e) {
  if (KovEdit::is_open(e)) return true;
  for (KovDiff* d = KovDiff::diff_windows; d; d = d->next)
    if (d->as_owner() == e) return true;
  return false;
}

bool KovWidget::quit_orvnd(bool restart, KovEdit* window, bool signalled) {
  // Questions are asked in an editing window; at SIGTERM in the newest one
  // when something goes wrong.
  if (!window_alive(window)) window = nullptr;
  if (!signalled && window && any_modified() &&
      !window->query_yes_no("Some editing buffers are modified, continue? [Y/n]", true))
    return false;
  // A check-in still rewriting working files is let finish first.
  bool repo_free = finish_background_check_in(60);
  if (!repo_free) fprintf(stderr, "The background check-in did not end: quitting while it runs\n");
  // The undo logs go only when every edit is kept, or the user lets it go.
  bool logs_may_go = true;
  if (signalled) {
    // Backups ask nothing (a key, an overwrite). A signal asks nothing at
    // all: whoever sent it may kill the process a moment later.
    bool may_ask = !no_questions && restart;
    no_questions = true;
    logs_may_go = save_state(true);
    no_questions = !may_ask;
    if (!logs_may_go) {
      fputs(unkept_edits().c_str(), stderr);
      // A restart the user asked for lets him choose; the undo logs that
      // hold what was not kept stay either way, until he removes them.
      if (may_ask && window_alive(window) &&
          !window->query_yes_no("Some backups failed, quit anyway? [y/N]", false))
        return false;
      if (!window_alive(window)) window = nullptr;
    }
  }
  // Option edits reach the configuration files.
  ConfigFile::update();
  for (KovEdit* e = KovEdit::the_windows; e; e = e->next)
    if (e->requester > 0) protocol::send(e->requester, "go", 3);
  if (!signalled) {
    // The user let the modified buffers go: so go the copies kept of them.
    for_each_buffer([](KovWidget* v) {
      if (v->backup_file.empty()) return;
      unlink(v->backup_file.c_str());
      v->backup_file.clear();
    });
    save_state(false);
  }
  KovMode::save_frequencies();
  if (!logs_may_go) fprintf(stderr, "The undo logs are kept in %s\n", undo_dir().c_str());
  remove_own_logs(logs_may_go ? std::vector<std::string>() : unkept_logs());
  // A commit would wait for the running check-in's lock for ever.
  if (repo_free && Project::head && window && window->kind == 1 && window->view &&
      (KovWidget::auto_commit || window->query_yes_no("Commit changes [Y/n]", true)))
    window->view->commit_all();
  // Closing the socket removes its file: the next invocation is a server.
  delete the_socket;
  the_socket = nullptr;
  if (!restart) {
    usleep(50000);
    exit(0);
  }
  std::vector<const char*> args = {"orvn", "-daemon", "-no-splash"};
  if (startup.alt_display) args.push_back("-alt-display");
  if (debug_mode) args.push_back("-debug");
  if (!startup.launch_icon) args.push_back("-no-launch-icon");
  // The switches that chose the settings start the new process the same
  // way: without them it would read (or write) another configuration.
  if (KovEdit::no_orvnrc) args.push_back("-no-orvnrc");
  char font_size[16];
  if (startup.font_size > 0) {
    snprintf(font_size, sizeof font_size, "%d", startup.font_size);
    args.push_back("-fontsize");
    args.push_back(font_size);
  }
  args.push_back(nullptr);
  for (int fd = 3; fd < 128; fd++) close(fd);
  usleep(50000);
  execvp(startup.app_path, const_cast<char* const*>(args.data()));
  exit(1);
}

// Nothing can be asked or drawn any more (the display is gone): modified
// buffers are kept as at SIGTERM, the next start brings them back, and the
// process ends. An X call made on the way (a title, a message) cannot be
// answered and comes back here: it ends that step, not the whole rescue.
static sigjmp_buf rescue_step;
static volatile sig_atomic_t rescuing = 0;

void KovWidget::x_call_failed() {
  if (rescuing) siglongjmp(rescue_step, 1);
}

void KovWidget::quit_without_display(const char* why) {
  static volatile sig_atomic_t step = 0;
  static volatile sig_atomic_t all_kept = 1;
  if (rescuing) siglongjmp(rescue_step, 1);
  rescuing = 1;
  display_lost = true;
  no_questions = true;
  fprintf(stderr, "%s: keeping the modified buffers and ending\n", why);
  sigsetjmp(rescue_step, 1);
  // Each step once, even when a later one fails.
  while (step < 6) {
    int now = step++;
    switch (now) {
      case 0:
        all_kept = 0;
        if (save_state(true)) {
          all_kept = 1;
        } else {
          fputs(unkept_edits().c_str(), stderr);
          fprintf(stderr, "Some backups failed: the undo logs are kept in %s\n", undo_dir().c_str());
        }
        break;
      case 1:
        ConfigFile::update();
        break;
      case 2:
        for (KovEdit* e = KovEdit::the_windows; e; e = e->next)
          if (e->requester > 0) protocol::send(e->requester, "go", 3);
        break;
      case 3:
        KovMode::save_frequencies();
        break;
      case 4:
        remove_own_logs(all_kept ? std::vector<std::string>() : unkept_logs());
        break;
      case 5:
        delete the_socket;
        the_socket = nullptr;
        break;
    }
  }
  fflush(nullptr);
  // exit() would run destructors that talk to the display again.
  _exit(1);
}

void KovWidget::out_of_memory_exit() {
  static bool ending = false;
  if (ending) {
    // What failed now is only a backup: the others were written or are lost.
    throw std::bad_alloc();
  }
  ending = true;
  no_questions = true;
  static const char text[] = "orvn: out of memory: the modified buffers are kept in backups\n";
  (void)!write(2, text, sizeof text - 1);
  bool kept = false;
  try {
    kept = save_state(true);
  } catch (const std::bad_alloc&) {
  }
  // Without every backup the undo logs are all that is left of some edits.
  if (kept) {
    remove_own_logs({});
  } else {
    (void)!write(2, "orvn: some backups could not be written; the undo logs are kept\n", 64);
    try {
      fputs(unkept_edits().c_str(), stderr);
    } catch (const std::bad_alloc&) {
    }
  }
  delete the_socket;
  the_socket = nullptr;
  _exit(1);
}

bool KovWidget::quit_the_editor(int, void*) {
  return quit_orvnd(false, KovEdit::owner_of(this), false);
}

bool KovWidget::restart_the_editor(int, void*) {
  KovEdit* e = KovEdit::owner_of(this);
  if (!e || e->kind != 1) return false;
  return quit_orvnd(true, e, true);
}

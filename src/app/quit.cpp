// Ending the server: asking about modified buffers, writing back what must
// survive, removing the undo logs, then exiting or starting again.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/kov_edit.h"
#include "app/startup.h"
#include "app/tcp_socket.h"
#include "core/kov_widget.h"
#include "dialogs/path_functions.h"
#include "modes/config_file.h"
#include "modes/kov_mode.h"
#include "repository/project.h"

static bool any_modified() {
  for (KovEdit* e = KovEdit::the_windows; e; e = e->next)
    for (int i = 0; i < e->tabs->children(); i++) {
      if (e->tabs->child(i) == e->plus_btn) continue;
      KovWidget* v = static_cast<TabBtn*>(e->tabs->child(i))->view;
      if (v && v->modified && !v->read_only) return true;
    }
  return false;
}

bool KovWidget::quit_orvnd(bool restart, KovEdit* window, bool signalled) {
  if (!signalled && window && any_modified() &&
      !window->query_yes_no("Some editing buffers are modified, continue? [Y/n]", true))
    return false;
  // Option edits reach the configuration files.
  ConfigFile::update();
  for (KovEdit* e = KovEdit::the_windows; e; e = e->next)
    if (e->requester > 0) protocol::send(e->requester, "go", 3);
  save_state(signalled);
  KovMode::save_frequencies();
  clean_dir(undo_dir().c_str());
  if (Project::head && window && window->view &&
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
  args.push_back(nullptr);
  for (int fd = 3; fd < 128; fd++) close(fd);
  usleep(50000);
  execvp(startup.app_path, const_cast<char* const*>(args.data()));
  exit(1);
}

bool KovWidget::quit_the_editor(int, void*) {
  return quit_orvnd(false, KovEdit::owner_of(this), false);
}

bool KovWidget::restart_the_editor(int, void*) {
  KovEdit* e = KovEdit::owner_of(this);
  if (!e || e->kind != 1) return false;
  return quit_orvnd(true, e, true);
}

// Commands whose code has not landed yet. Each keeps its row in the command
// table (name, keys and help are real) and fails with a clear message, so a
// binding, a macro or a user command that reaches one stops cleanly. A
// command leaves this file when its subsystem arrives.
#include "core/kov_widget.h"

bool KovWidget::not_yet_available(const char* name) {
  message("Not yet available: %s", name);
  return false;
}

// Hooks of the dispatcher into subsystems still to come.
void KovWidget::key_to_keycommand(int) { explain_key_mode = false; }
void KovWidget::save_state(bool) {}

bool KovWidget::open_file(int, void*) { return not_yet_available("open-file"); }
bool KovWidget::grep_file(int, void*) { return not_yet_available("grep-file"); }
bool KovWidget::export_to_PDF(int, void*) { return not_yet_available("export-to-PDF"); }
bool KovWidget::view_PDF(int, void*) { return not_yet_available("view-PDF"); }
bool KovWidget::forward_search(int, void*) { return not_yet_available("forward-search"); }
bool KovWidget::backward_search(int, void*) { return not_yet_available("backward-search"); }
bool KovWidget::forward_regexp_search(int, void*) { return not_yet_available("forward-regexp-search"); }
bool KovWidget::backward_regexp_search(int, void*) { return not_yet_available("backward-regexp-search"); }
bool KovWidget::forward_search_emoji(int, void*) { return not_yet_available("forward-search-emoji"); }
bool KovWidget::backward_search_emoji(int, void*) { return not_yet_available("backward-search-emoji"); }
bool KovWidget::query_replace(int, void*) { return not_yet_available("query-replace"); }
bool KovWidget::default_search(int, void*) { return not_yet_available("default-search"); }
bool KovWidget::project_file_list(int, void*) { return not_yet_available("project-file-list"); }
bool KovWidget::create_repository(int, void*) { return not_yet_available("create-repository"); }
bool KovWidget::add_to_project(int, void*) { return not_yet_available("add-to-project"); }
bool KovWidget::remove_from_project(int, void*) { return not_yet_available("remove-from-project"); }
bool KovWidget::commit_project(int, void*) { return not_yet_available("commit-project"); }
bool KovWidget::update_project(int, void*) { return not_yet_available("update-project"); }
bool KovWidget::check_in(int, void*) { return not_yet_available("check-in"); }
bool KovWidget::get_project_version(int, void*) { return not_yet_available("get-project-version"); }
bool KovWidget::show_diff_window(int, void*) { return not_yet_available("show-diff-window"); }
bool KovWidget::next_diff(int, void*) { return not_yet_available("next-diff"); }
bool KovWidget::prev_diff(int, void*) { return not_yet_available("prev-diff"); }
bool KovWidget::apply_line_change(int, void*) { return not_yet_available("apply-line-change"); }
bool KovWidget::make_diff(int, void*) { return not_yet_available("make-diff"); }
bool KovWidget::focus_other_pane(int, void*) { return not_yet_available("focus-other-pane"); }
bool KovWidget::infer_mode(int, void*) { return not_yet_available("infer-mode"); }
bool KovWidget::select_mode(int, void*) { return not_yet_available("select-mode"); }
bool KovWidget::show_help(int, void*) { return not_yet_available("show-help"); }
bool KovWidget::apropos(int, void*) { return not_yet_available("apropos"); }
bool KovWidget::explain_key(int, void*) { return not_yet_available("explain-key"); }

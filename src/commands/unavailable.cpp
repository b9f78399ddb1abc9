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

bool KovWidget::expand_alias(int, void*) { return not_yet_available("expand-alias"); }
bool KovWidget::open_file(int, void*) { return not_yet_available("open-file"); }
bool KovWidget::grep_file(int, void*) { return not_yet_available("grep-file"); }
bool KovWidget::save_macro(int, void*) { return not_yet_available("save-macro"); }
bool KovWidget::load_macro(int, void*) { return not_yet_available("load-macro"); }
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
bool KovWidget::toggle_zoom_window(int, void*) { return not_yet_available("toggle-zoom-window"); }
bool KovWidget::adjust_window_size(int, void*) { return not_yet_available("adjust-window-size"); }
bool KovWidget::select_window(int, void*) { return not_yet_available("select-window"); }
bool KovWidget::project_file_list(int, void*) { return not_yet_available("project-file-list"); }
bool KovWidget::create_repository(int, void*) { return not_yet_available("create-repository"); }
bool KovWidget::add_to_project(int, void*) { return not_yet_available("add-to-project"); }
bool KovWidget::remove_from_project(int, void*) { return not_yet_available("remove-from-project"); }
bool KovWidget::commit_project(int, void*) { return not_yet_available("commit-project"); }
bool KovWidget::update_project(int, void*) { return not_yet_available("update-project"); }
bool KovWidget::check_in(int, void*) { return not_yet_available("check-in"); }
bool KovWidget::get_project_version(int, void*) { return not_yet_available("get-project-version"); }
bool KovWidget::change_tab_equivalent(int, void*) { return not_yet_available("change-tab-equivalent"); }
bool KovWidget::set_crypt_key(int, void*) { return not_yet_available("set-crypt-key"); }
bool KovWidget::infer_mode(int, void*) { return not_yet_available("infer-mode"); }
bool KovWidget::process_buffer(int, void*) { return not_yet_available("process-buffer"); }
bool KovWidget::line_counter(int, void*) { return not_yet_available("line-counter"); }
bool KovWidget::word_counter(int, void*) { return not_yet_available("word-counter"); }
bool KovWidget::start_macro_learn(int, void*) { return not_yet_available("start-macro-learn"); }
bool KovWidget::stop_macro_learn(int, void*) { return not_yet_available("stop-macro-learn"); }
bool KovWidget::exec_macro(int, void*) { return not_yet_available("exec-macro"); }
bool KovWidget::exec_user_cmd(int, void*) { return not_yet_available("exec-user-cmd"); }
bool KovWidget::select_mode(int, void*) { return not_yet_available("select-mode"); }
bool KovWidget::unmodify_buffer(int, void*) { return not_yet_available("unmodify-buffer"); }
bool KovWidget::binary_display(int, void*) { return not_yet_available("binary-display"); }
bool KovWidget::show_help(int, void*) { return not_yet_available("show-help"); }
bool KovWidget::apropos(int, void*) { return not_yet_available("apropos"); }
bool KovWidget::explain_key(int, void*) { return not_yet_available("explain-key"); }
bool KovWidget::fix_spelling(int, void*) { return not_yet_available("fix-spelling"); }
bool KovWidget::check_spelling(int, void*) { return not_yet_available("check-spelling"); }
bool KovWidget::toggle_check_spelling(int, void*) { return not_yet_available("toggle-check-spelling"); }
bool KovWidget::add_word_to_dict(int, void*) { return not_yet_available("add-word-to-dict"); }
bool KovWidget::toggle_line_numbers(int, void*) { return not_yet_available("toggle-line-numbers"); }
bool KovWidget::change_fontsize(int, void*) { return not_yet_available("change-fontsize"); }
bool KovWidget::toggle_auto_mode(int, void*) { return not_yet_available("toggle-auto-mode"); }
bool KovWidget::toggle_word_replace_mode(int, void*) { return not_yet_available("toggle-word-replace-mode"); }
bool KovWidget::toggle_replace_mode(int, void*) { return not_yet_available("toggle-replace-mode"); }
bool KovWidget::toggle_read_only(int, void*) { return not_yet_available("toggle-read-only"); }
bool KovWidget::toggle_wrap_mode(int, void*) { return not_yet_available("toggle-wrap-mode"); }

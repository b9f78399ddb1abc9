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
void KovWidget::save_state(bool) {}

bool KovWidget::expand_alias(int, void*) { return not_yet_available("expand-alias"); }
bool KovWidget::open_file(int, void*) { return not_yet_available("open-file"); }
bool KovWidget::grep_file(int, void*) { return not_yet_available("grep-file"); }
bool KovWidget::forward_search(int, void*) { return not_yet_available("forward-search"); }
bool KovWidget::backward_search(int, void*) { return not_yet_available("backward-search"); }
bool KovWidget::forward_regexp_search(int, void*) { return not_yet_available("forward-regexp-search"); }
bool KovWidget::backward_regexp_search(int, void*) { return not_yet_available("backward-regexp-search"); }
bool KovWidget::forward_search_emoji(int, void*) { return not_yet_available("forward-search-emoji"); }
bool KovWidget::backward_search_emoji(int, void*) { return not_yet_available("backward-search-emoji"); }
bool KovWidget::query_replace(int, void*) { return not_yet_available("query-replace"); }
bool KovWidget::default_search(int, void*) { return not_yet_available("default-search"); }
bool KovWidget::infer_mode(int, void*) { return not_yet_available("infer-mode"); }
bool KovWidget::select_mode(int, void*) { return not_yet_available("select-mode"); }
bool KovWidget::fix_spelling(int, void*) { return not_yet_available("fix-spelling"); }
bool KovWidget::check_spelling(int, void*) { return not_yet_available("check-spelling"); }
bool KovWidget::toggle_check_spelling(int, void*) { return not_yet_available("toggle-check-spelling"); }
bool KovWidget::add_word_to_dict(int, void*) { return not_yet_available("add-word-to-dict"); }

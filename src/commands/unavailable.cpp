// Commands whose code has not landed yet. Each keeps its row in the command
// table (name, keys and help are real) and fails with a clear message, so a
// binding, a macro or a user command that reaches one stops cleanly. A
// command leaves this file when its subsystem arrives.
#include "core/kov_widget.h"

bool KovWidget::not_yet_available(const char* name) {
  message("Not yet available: %s", name);
  return false;
}

bool KovWidget::show_diff_window(int, void*) { return not_yet_available("show-diff-window"); }
bool KovWidget::next_diff(int, void*) { return not_yet_available("next-diff"); }
bool KovWidget::prev_diff(int, void*) { return not_yet_available("prev-diff"); }
bool KovWidget::apply_line_change(int, void*) { return not_yet_available("apply-line-change"); }
bool KovWidget::make_diff(int, void*) { return not_yet_available("make-diff"); }
bool KovWidget::focus_other_pane(int, void*) { return not_yet_available("focus-other-pane"); }
bool KovWidget::infer_mode(int, void*) { return not_yet_available("infer-mode"); }
bool KovWidget::select_mode(int, void*) { return not_yet_available("select-mode"); }

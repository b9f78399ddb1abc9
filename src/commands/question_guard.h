#pragma once
// A window closed while its prompt line asks takes the prompt and its views
// with it: a command that asked touches neither before checking.
#include "app/kov_edit.h"
#include "core/kov_widget.h"

inline bool window_still_open(const KovEdit* e) {
  for (KovEdit* w = KovEdit::the_windows; w; w = w->next)
    if (w == e) return true;
  return false;
}

// The command's view went with its window: the dispatcher is told to touch
// nothing of it, and the command fails.
inline bool window_gone() {
  KovWidget::_goodbye_ = true;
  return false;
}

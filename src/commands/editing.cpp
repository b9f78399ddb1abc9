// Typed characters and bound strings: self-insert and insert-string.
#include <algorithm>
#include <cstring>

#include "core/kov_widget.h"

bool KovWidget::edit_refused() const {
  return read_only || (point && *point == '\n' && style_point && *style_point == FILLER_LINE);
}

bool KovWidget::insert_string(int n, void* arg) {
  if (!is_string_arg(arg) || edit_refused()) return false;
  const unsigned char* s = static_cast<const unsigned char*>(arg);
  // The count comes from a macro or a binding; it never reaches past the text.
  int len = static_cast<int>(std::min<size_t>(strlen(static_cast<const char*>(arg)), n > 0 ? n : 0));
  open_undo_group();
  if (sel_active) delete_selection();
  if (len > 0) insert_string(s, len, nullptr);
  return true;
}

// The typed character is the key code's low byte. Bound with a string
// argument, the command receives the key code as its count.
bool KovWidget::self_insert(int count, void* arg) {
  unsigned char c;
  if (is_string_arg(arg)) {
    c = static_cast<unsigned char>(count & 0xFF);
    count = 1;
  } else {
    c = static_cast<unsigned char>(arg_key(arg) & 0xFF);
  }
  if (edit_refused() || (c == '\n' && monoline)) return false;
  open_undo_group();
  if (sel_active) delete_selection();
  if (replace_mode || word_replace_mode) {
    for (int i = 0; i < count; i++) {
      if (replace_mode || !is_delimiter(*point)) replace_string(&c, 1);
      else insert_string(&c, 1, nullptr);
    }
  } else {
    unsigned char chunk[4096];
    memset(chunk, c, sizeof chunk);
    for (int left = count; left > 0;) {
      int k = std::min<int>(left, sizeof chunk);
      if (!insert_string(chunk, k, nullptr)) break;
      left -= k;
    }
  }
  if (changed_cb) changed_cb(this, 1, 1, c);
  return true;
}

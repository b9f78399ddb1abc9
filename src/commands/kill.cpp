// Kill, copy, paste and undo commands: thin commands over the kill stack, the
// X selection and clipboard, and the undo log. Commands that change the text
// refuse in read-only buffers and on diff filler lines and open an undo
// group; the copy commands also work in read-only buffers.
#include <FL/Fl.H>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/kov_widget.h"
#include "modes/kov_mode.h"

static const char* plural(int n) { return n >= 2 ? "s" : ""; }

// kill_line gives -1 for a kill of a lone newline: one character.
int KovWidget::kill_removed(int n) {
  int count = n < 0 ? 1 : n;
  message("%d char%s removed", count, plural(count));
  return count;
}

// The second press of a kill joins the text the first press killed: that
// text is put back, its kill-stack item dropped, and the whole is killed
// again as one item. Both presses stay one undo group (no Command record).
bool KovWidget::append_kill(int how) {
  int64_t at = offset(point);   // an offset: the yank may move the store
  if (append_reinserts) {
    KovBuffer::yank(1);
    drop_kill_top();
    set_point(text_start + at);
  }
  kill_append = false;
  append_reinserts = false;
  int n = kill_line(how);
  kill_removed(n);
  return n != 0;
}

// The second press of a chain is refused (and the chain ends) where joining
// makes no sense.
bool KovWidget::chain_refused(int count) {
  if (!monoline && count == 1 && point < text_end) return false;
  kill_append = false;
  append_reinserts = false;
  return true;
}

// A press of either kill-line command. A second press joins what the first
// killed with the rest of its line (kill-end-of-line, which chains only after
// text before a newline) or with the whole line (emacs-kill-line, which
// chains after any first press).
bool KovWidget::kill_line_press(int count, bool whole_line) {
  if (edit_refused()) return false;
  if (kill_append) return !chain_refused(count) && append_kill(whole_line ? 1 : -1);
  open_undo_group();
  int n = 0;
  if (count == 1) {
    n = kill_line(0);
    append_reinserts = whole_line ? n != 0 : n > 0 && !(folded && *point != '\n');
    kill_append = whole_line || append_reinserts;
  } else if (!monoline) {
    n = kill_line(count);
  }
  kill_removed(n);
  return n != 0;
}

bool KovWidget::kill_end_of_line(int count, void*) { return kill_line_press(count, false); }

bool KovWidget::emacs_kill_line(int count, void*) { return kill_line_press(count, true); }

bool KovWidget::delete_lines(int count, void*) {
  if (edit_refused()) return false;
  open_undo_group();
  int n = kill_line(count);
  kill_removed(n);
  return n != 0;
}

bool KovWidget::delete_begline(int, void*) {
  if (edit_refused()) return false;
  if (sel_active && sel_start && sel_end && sel_start != sel_end) {
    open_undo_group();
    delete_selection();
    return true;
  }
  unsigned char* line = point;
  while (line > text_start && line[-1] != '\n') line--;
  if (line == point) return false;
  open_undo_group();
  int n = static_cast<int>(point - line);
  set_point(line);
  delete_char(-n);
  if (changed_cb) changed_cb(this, 0, -n, 0);
  follow_point = true;
  return true;
}

bool KovWidget::wipe_point_mark(int, void*) {
  if (edit_refused() || !mark[0] || mark[0] == point) return false;
  open_undo_group();
  int n = wipe_point_mark();
  if (n <= 0) return false;
  kill_removed(n);
  follow_point = true;
  return true;
}

// The argument "clipboard" sends the copy to the clipboard as well; the
// one-shot flag never outlives the command, even when nothing was copied.
static int copy_with(KovWidget* w, void* arg, int (KovBuffer::*copy)()) {
  if (KovWidget::named_arg(arg, "clipboard")) w->kill_to_clipboard = 1;
  int n = (w->*copy)();
  w->kill_to_clipboard = 0;
  return n;
}

bool KovWidget::copy_point_mark(int, void* arg) {
  int n = copy_with(this, arg, &KovBuffer::copy_point_mark);
  if (n <= 0) return false;
  message("%d char%s copied", n, plural(n));
  return true;
}

bool KovWidget::copy_line(int, void* arg) {
  int n = copy_with(this, arg, &KovBuffer::copy_line);
  message("%d char%s copied", n, plural(n));
  return n > 0;
}

bool KovWidget::copy_top_kill_stack(int, void*) {
  if (top_ks_to_clipb()) return true;
  message("Empty kill-stack or too big to put into the clipboard");
  return false;
}

bool KovWidget::pop_kill_stack(int count, void*) { return up_kill_stack(std::max(1, count)) != 0; }

// Inserts the item that ends at `end` in the kill stack (with `walk`, the
// first one from there down that a diff pane can take); the chain then shows
// it. False when nothing was inserted.
bool KovWidget::yank_chain_from(int64_t end, bool walk) {
  yank_chain_len = 0;
  int64_t top = cur_killed_blk;
  while (end > 0) {
    cur_killed_blk = end;
    int edits = edit_count;
    int len = KovBuffer::yank(1);
    int64_t below = std::max<int64_t>(kill_item_below(end, 1), 0);
    cur_killed_blk = top;
    if (edit_count != edits) {
      yank_chain_below = below;
      yank_chain_len = len;
      yank_chain_at = offset(point);
      yank_chain_edits = edit_count;
      return true;
    }
    end = walk ? below : 0;
  }
  cur_killed_blk = top;
  return false;
}

bool KovWidget::yank(int n, void*) {
  if (edit_refused()) return false;
  open_undo_group();
  if (sel_active) delete_selection();
  n = std::max(1, n);
  // The end of the n-th item: popping n - 1 items from the top reaches it.
  int64_t end = std::max<int64_t>(kill_item_below(cur_killed_blk, n - 1), 0);
  yank_chain_from(end, false);
  if (changed_cb) changed_cb(this, 1, 0, 0);
  follow_point = true;
  return true;
}

// Right after a yank (nothing edited, the point still after the yanked
// text) yank-previous replaces that text by the item below it, logged in the
// yank's own undo group. Without a yank before it, it inserts the top item
// and then walks down from there; that text is logged by the dispatcher
// once it is final.
bool KovWidget::yank_previous(int, void*) {
  if (edit_refused()) return false;
  if (yank_chain_len > 0 && yank_chain_at == offset(point) && yank_chain_edits == edit_count &&
      yank_chain_len <= offset(point)) {
    LettersHeld held(this);
    set_point(point - yank_chain_len);
    delete_char(yank_chain_len);
    yank_chain_from(yank_chain_below, true);
    follow_point = true;
    return true;
  }
  yank_chain_len = 0;
  if (sel_active && sel_start && sel_end && sel_start != sel_end) {
    open_undo_group();
    delete_selection();
  }
  yank_previous_();
  follow_point = true;
  return true;
}

bool KovWidget::clear_buffer(int, void*) {
  if (edit_refused()) return false;
  open_undo_group();
  if (!clear_buffer()) return true;
  undo_write_block(UNDO_FILENAME, 0, reinterpret_cast<unsigned char*>(file_name),
                   file_name ? static_cast<int>(file_name_len) : 0, nullptr);
  set_file_name(nullptr);
  if (twin) twin->redraw_view();
  undo_write_block(UNDO_FILENAME, 0, nullptr, 0, nullptr);
  if (filename_cb) filename_cb(this, nullptr);
  follow_point = true;
  return true;
}

// --- the X selection and the clipboard ---

bool KovWidget::copy(int, void*) {
  if (!sel_active || !sel_start || !sel_end || sel_start == sel_end) {
    message("No selection.");
    return false;
  }
  unsigned char* lo = std::max(text_start, std::min(sel_start, sel_end));
  unsigned char* hi = std::min(text_end, std::max(sel_start, sel_end));
  copy_to_clipboard(lo, static_cast<int>(hi - lo));
  return true;
}

bool KovWidget::paste(int, void*) {
  if (edit_refused()) return false;
  open_undo_group();
  paste_to_buffer = false;
  drop_pending = false;
  Fl::paste(*this, 0);
  return true;
}

bool KovWidget::copy_buffer(int, void*) {
  copy_to_clipboard(text_start, static_cast<int>(length()));
  message("Buffer copied to the clipboard");
  return false;
}

// --- undo ---

bool KovWidget::undo_redo(int count, bool forward) {
  if (read_only) return false;
  KovMode* before = mode;
  bool any = false, file_changed = false;
  // The groups' edits are gathered and written into the text once.
  begin_replay_run();
  for (int i = 0; i < std::max(1, count); i++) {
    // Asked to end: what is undone so far is whole text, and is kept.
    if (any && stop_now()) break;
    bool fc = false;
    std::string said = last_message;
    bool did = forward ? redo_block(fc) : undo_block(fc);
    file_changed = file_changed || fc;
    if (!did) {
      // A damaged log has said so already; otherwise the log ran out.
      if (last_message == said) message(forward ? "Top of Undo Stack" : "Bottom of Undo Stack");
      break;
    }
    any = true;
  }
  end_replay_run();
  if (mode != before) mode_in_force = mode;
  if (owner) recolour(true);
  if (file_changed && file_name) {
    struct stat st;
    read_only = stat(file_name, &st) == 0 && access(file_name, W_OK) != 0;
    if (modified_cb) modified_cb(this, modified);
    if (any && twin) twin->redraw_view();
  }
  goal_reset = 1;
  follow_point = true;
  redraw();
  return any;
}

bool KovWidget::undo(int count, void*) { return undo_redo(count, false); }

bool KovWidget::redo(int count, void*) { return undo_redo(count, true); }

bool KovWidget::undo_history(int, void*) {
  undo_history(stdout);
  return false;
}

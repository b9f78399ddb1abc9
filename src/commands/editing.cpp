// Typed characters, bound strings and numbers, new lines, and the deletion of
// characters and words. Every command here refuses in a read-only buffer and
// on a filler line of a diff pane, opens its own undo group (unless a macro
// or a paragraph refill already holds one open) and, where it inserts,
// replaces an active selection.
#include <FL/Fl.H>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/char_bounds.h"
#include "core/char_code.h"
#include "core/kov_widget.h"
#include "modes/global_option_vars.h"
#include "modes/kov_mode.h"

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

static bool insert_number(KovWidget* w, long long value) {
  if (!w->begin_typed_insert()) return false;
  char text[24];
  int n = snprintf(text, sizeof text, "%lld", value);
  w->insert_string(reinterpret_cast<unsigned char*>(text), n, nullptr);
  return true;
}

bool KovWidget::insert_numarg(int n, void*) { return insert_number(this, n); }

bool KovWidget::insert_line_number(int, void*) { return insert_number(this, num_line(point)); }

// --- typed characters ---

// Bytes of `count` characters after (before) the point: whole UTF-8
// sequences in a UTF-8 buffer; -1 when the text ends first.
static int char_bytes(const KovWidget* w, int count, bool forward) {
  if (w->utf8_charset) return forward ? w->chars_forward(count) : w->chars_backward(count);
  int64_t room = forward ? w->text_end - w->point : w->point - w->text_start;
  return count <= room ? count : -1;
}

// The character at the point becomes the character s (n bytes): every
// byte of a UTF-8 sequence goes. A line end is never overwritten: the
// character goes in before it.
void KovWidget::overwrite_chars(const unsigned char* s, int n) {
  if (monoline || n < 1) return;  // single-line inputs have no overwriting
  if (point >= text_end || *point == '\n') {
    insert_string(s, n, nullptr);
    return;
  }
  int bytes = std::max(1, char_bytes(this, 1, true));
  LettersHeld held(this);  // the first step leaves half a character
  int k = std::min(n, bytes);
  replace_string(s, k);
  if (n > k) insert_string(s + k, n - k, nullptr);
  if (bytes > k) delete_char(bytes - k);
}

void KovWidget::overwrite_char(unsigned char c) { overwrite_chars(&c, 1); }

// The character s (n bytes) put `count` times: overwriting in replace mode,
// and in the word-replace submode while the point is inside a word; inserted
// otherwise.
void KovWidget::put_chars(const unsigned char* s, int n, int count) {
  if (n < 1) return;
  // A count typed too large (Esc 2147483647, ^U seventeen times) is stopped
  // by ^G; what was inserted until then stays, in the command's undo group.
  if (replace_mode || word_replace_mode) {
    for (int i = 0; i < count; i++) {
      if ((i & 4095) == 4095 && interrupted()) return repetition_stopped();
      if (replace_mode || !is_delimiter(*point)) overwrite_chars(s, n);
      else insert_string(s, n, nullptr);
    }
    return;
  }
  int64_t total = int64_t(n) * std::max(count, 0);
  if (count > 1 && !room_for(total, std::count(s, s + n, '\n') * int64_t(count))) return;
  unsigned char chunk[4096];
  int per = static_cast<int>(sizeof chunk) / n;  // whole characters in a chunk
  for (int i = 0; i < per; i++) memcpy(chunk + i * n, s, n);
  for (int left = count; left > 0;) {
    if (left != count && interrupted()) return repetition_stopped();
    int k = std::min(left, per);
    if (!insert_string(chunk, k * n, nullptr)) break;
    left -= k;
  }
}

void KovWidget::put_char(unsigned char c, int count) { put_chars(&c, 1, count); }

static bool is_typo_separator(unsigned char c) {
  return c == '\t' || c == '\n' || c == ' ' || c == '!' || c == '"' || c == '\'' || c == ')' ||
         c == ',' || c == '.' || c == ';' || c == '?';
}

void KovWidget::save_typo_word(int64_t at, const unsigned char* original, const unsigned char* replacement,
                               int length) {
  saved_word.pending = false;
  if (length < 1 || length > static_cast<int>(sizeof saved_word.original)) return;
  memcpy(saved_word.original, original, length);
  memcpy(saved_word.replacement, replacement, length);
  saved_word.length = length;
  saved_word.offset = at;
  saved_word.edit_count = edit_count;
  saved_word.pending = true;
}

// The word goes back only when nothing touched the text since the correction
// and the point still ends the corrected word: a click, a paste or any other
// command in between leaves the text as it is.
bool KovWidget::write_back_saved_word() {
  SavedWord w = saved_word;
  saved_word.pending = false;
  if (!w.pending || last_cmd != &KovWidget::self_insert || w.edit_count != edit_count) return false;
  int n = w.length;
  if (w.offset < 0 || w.offset + n != offset(point)) return false;
  unsigned char* at = text_start + w.offset;
  if (memcmp(at, w.replacement, n) != 0) return false;
  if (!replaying && !undo_off) {
    undo_write_block(UNDO_DELETE, static_cast<int>(w.offset), at, n, style_start + w.offset);
    undo_write_block(UNDO_INSERT, static_cast<int>(w.offset), w.original, n, style_start + w.offset);
  }
  memcpy(at, w.original, n);
  note_rewrite(w.offset, n);
  modify_buffer(true);
  edit_count++;
  redraw_view();
  return true;
}


// The typed character is the key code's low byte. Bound with a string
// argument, the command receives the key code as its count.
// The character of a typing command: bound with a string argument the key
// code comes as the count and one character is typed.
static unsigned char typed_char(int& count, void* arg) {
  if (is_string_arg(arg)) {
    unsigned char c = static_cast<unsigned char>(count & 0xFF);
    count = 1;
    return c;
  }
  return static_cast<unsigned char>(arg_key(arg) & 0xFF);
}

bool KovWidget::self_insert(int count, void* arg) {
  unsigned char c = typed_char(count, arg);
  return type_chars(&c, 1, count);
}

bool KovWidget::type_letter(int count, void* arg) {
  if (!is_string_arg(arg)) return false;
  const unsigned char* s = static_cast<const unsigned char*>(arg);
  size_t n = strlen(static_cast<const char*>(arg));
  if (n < 1 || n > sizeof key_letter) return false;
  return type_chars(s, static_cast<int>(n), count);
}

bool KovWidget::type_chars(const unsigned char* s, int n, int count) {
  unsigned char c = s[0];
  if (edit_refused() || (c == '\n' && monoline)) {
    saved_word.pending = false;
    return false;
  }
  open_undo_group();
  if (sel_active) delete_selection();
  if (saved_word.pending && !(n == 1 && is_typo_separator(c))) write_back_saved_word();
  saved_word.pending = false;
  put_chars(s, n, count);
  if (spell_on) {
    // A word ends before these; only French asks for it, to put the
    // apostrophe of an elision (l'eau) once the word is typed.
    int separator = n == 1 && spell_language() == 0 && (c == ' ' || c == ',' || c == '.' || c == ';');
    bool no_correction = !KovWidget::strict_accent_check && point > text_start && !is_delimiter(point[-1]);
    correct_typo(separator, no_correction);
  }
  if (changed_cb) changed_cb(this, 1, 1, c);
  return true;
}

bool KovWidget::self_replace(int count, void* arg) {
  unsigned char c = typed_char(count, arg);
  if ((c == '\n' && monoline) || !begin_typed_insert()) return false;
  for (int i = 0; i < count; i++) {
    if ((i & 4095) == 4095 && interrupted()) {
      repetition_stopped();
      break;
    }
    overwrite_char(c);
  }
  if (spell_on) correct_typo(0, false);
  if (changed_cb) changed_cb(this, 1, 1, c);
  return true;
}

bool KovWidget::tabulation(int count, void*) {
  if (!begin_typed_insert()) return false;
  put_char('\t', std::max(count, 0));
  // Repeated as what it is: typed tabs.
  repeat_step = {&KovWidget::self_insert, count, key_arg('\t')};
  // A prompt's file-name completion takes its Tab from here.
  if (changed_cb) changed_cb(this, 1, 1, '\t');
  return true;
}

bool KovWidget::new_line(int count, void*) {
  if (monoline || (count > 1 && !room_for(count, count)) || !begin_typed_insert()) return false;
  unsigned char nl = '\n';
  for (int i = 0; i < count; i++) insert_string(&nl, 1, nullptr);
  return true;
}

bool KovWidget::open_line(int count, void*) {
  if (monoline || (count > 1 && !room_for(count, count)) || !begin_typed_insert()) return false;
  const int64_t at = point - text_start;  // an insertion may grow the store, which moves the text
  unsigned char nl = '\n';
  for (int i = 0; i < count; i++) insert_string(&nl, 1, nullptr);
  set_point(text_start + at);
  return true;
}

// --- deletion ---

bool KovWidget::delete_chars(int count, bool forward) {
  if (edit_refused()) return false;
  if (sel_active) {
    open_undo_group();
    delete_selection();
    // A macro's run of single presses (a negative count): the first press
    // took the selection, the others go on over characters.
    if (count >= -1) return true;
    count++;
  }
  bool push = count >= 2;
  int n = count < 0 ? -count : count;
  int bytes = char_bytes(this, n, forward);
  if (bytes < 0) {
    message(forward ? "End of Buffer" : "Beginning of Buffer");
    return false;
  }
  unsigned char* from = forward ? point : point - bytes;
  if (monoline && memchr(from, '\n', bytes)) return false;
  open_undo_group();
  if (!forward) set_point(from);
  delete_char(push ? -bytes : bytes);
  if (spell_on) correct_typo(0, !KovWidget::strict_accent_check, true);
  return true;
}

bool KovWidget::delete_char(int count, void*) { return delete_chars(count, true); }

bool KovWidget::rubout_char(int count, void*) { return delete_chars(count, false); }

bool KovWidget::delete_word(int count, void*) {
  if (edit_refused()) return false;
  if (point >= text_end) {
    message("End of Buffer");
    return false;
  }
  open_undo_group();
  return delete_word(std::max(count, 1)) != 0;
}

bool KovWidget::rubout_word(int count, void*) {
  if (edit_refused()) return false;
  if (point <= text_start) {
    message("Beginning of Buffer");
    return false;
  }
  open_undo_group();
  return rubout_word(std::max(count, 1)) != 0;
}

static bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool KovWidget::remove_word(int, void*) {
  if (edit_refused() || point >= text_end || is_space(*point)) return false;
  unsigned char* from = point;
  while (from > text_start && !is_space(from[-1])) from--;
  unsigned char* to = point;
  while (to < text_end && !is_space(*to)) to++;
  while (to < text_end && is_space(*to)) to++;
  if (to[-1] == '\n' && to - 1 > from) to--;  // the line end stays
  open_undo_group();
  set_point(from);
  delete_char(static_cast<int>(to - from));
  if (changed_cb) changed_cb(this, 0, 0, 0);
  return true;
}

// --- two characters exchanged ---

bool KovWidget::twiddle_chars(int, void*) {
  if (edit_refused()) return false;
  if (point - text_start < 2 || point[-1] == '\n' || point[-2] == '\n') return false;
  // In a UTF-8 buffer a character is a whole sequence.
  int second = char_bytes(this, 1, false);
  int both = char_bytes(this, 2, false);
  if (second < 1 || both <= second || both > 8) return false;
  int first = both - second;
  if (point[-second - 1] == '\n') return false;
  unsigned char swapped[12];
  memcpy(swapped, point - second, second);
  memcpy(swapped + second, point - second - first, first);
  int n = first + second;
  // A Latin-1 letter brought before codes (É before €) is kept apart from
  // them inside the swapped pair, as the store keeps the pair's edges.
  if (utf8_charset && ::letter_joined_across(swapped, second, n) >= 0) {
    unsigned char wide[4];
    int k = static_cast<int>(iso2utf8(swapped, wide, 1));
    memmove(swapped + k, swapped + 1, n - 1);
    memcpy(swapped, wide, k);
    n += k - 1;
  }
  open_undo_group();
  LettersHeld held(this);
  set_point(point - first - second);
  delete_char(first + second);
  insert_string(swapped, n, nullptr);
  if (spell_on) correct_typo(0, true, true);
  if (changed_cb) changed_cb(this, 1, 0, 0);
  return true;
}

// --- the point's neighbourhood replaced ---

// The n bytes before the point become s.
bool KovWidget::replace_before_point(int n, const unsigned char* s, int len) {
  if (n > point - text_start) return false;
  LettersHeld held(this);
  set_point(point - n);
  if (n > 0) delete_char(n);
  if (len > 0) insert_string(s, len, nullptr);
  return true;
}

// --- a closing bracket shows its partner ---

bool KovWidget::in_macro_replay = false;

bool KovWidget::flasher_parenthesis(int count, void* arg) {
  unsigned char c = static_cast<unsigned char>((is_string_arg(arg) ? count : arg_key(arg)) & 0xFF);
  if ((c == '\n' && monoline) || !begin_typed_insert()) return false;
  insert_string(&c, 1, nullptr);
  if (in_macro_replay) return true;
  int open = c == ')' ? '(' : c == ']' ? '[' : c == '}' ? '{' : 0;
  if (!open) return true;
  KovMode* m = par_mode();
  unsigned char* back = point;
  if (!find_open(open, c, m && m->quote_in_attributes)) return true;
  // Only a shown view has something to show; elsewhere the point just returns.
  if (visible_r()) {
    redraw();
    Fl::flush();
    usleep(300000);
  }
  set_point(back);
  goal_reset = 1;
  return true;
}

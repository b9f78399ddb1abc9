// Characters entered other than by their own key: an octal code after ^Q,
// accents typed as pairs (replace-char, replace-string), a colour picked in
// the chooser, a font name, and the emoji and symbol choosers.
#include <FL/Fl.H>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/kov_edit.h"
#include "core/char_code.h"
#include "core/kov_widget.h"
#include "dialogs/query.h"

// Null until set elsewhere; while null, insert-colour only reports that the chooser is not
// available. It gets a title, the colour to start from and, for a line with two colours, the
// second one, each as 0xrrggbb00, and returns the text to insert or null.
const char* (*KovWidget::edit_rgb_option)(const char*, unsigned*, unsigned*) = nullptr;

// Key codes of ^B and ^D: the arguments of the steps that a replacement
// leaves in a recorded macro.
static void* const BACKWARD_KEY = key_arg(2);
static void* const DELETE_KEY = key_arg(4);

// --- octal character codes ---

bool KovWidget::insert_octal(int, void*) {
  if (edit_refused()) return false;
  pending_state = PENDING_OCTAL;
  octal_code = 0;
  octal_digits = 0;
  message("Octal:");
  return false;
}

bool KovWidget::octal_insert(unsigned char c) {
  // The step recorded is the insertion of the resulting byte, so repeat-command and a recorded
  // macro give the same character without new digits; it is recorded even when the edit is then
  // refused.
  repeat_step = {&KovWidget::self_insert, numarg, key_arg(c)};
  if (recording_macro) append_macro_step(repeat_step);
  bool ok = false;
  if (!edit_refused()) ok = self_insert(numarg, key_arg(c));
  pending_state = 0;
  octal_code = 0;
  octal_digits = 0;
  // The number typed before ^Q was used here: a key after it gets none.
  numarg = 1;
  number_typed = false;
  redraw();
  return ok;
}

bool KovWidget::insert_octal_code(int key) {
  if (key >= '0' && key <= '7') {
    octal_code = octal_code * 8 + (key - '0');
    message("Octal: %o", octal_code);
    // The count goes 0, 2, 1, 0: the first digit leaves two to come and the third ends the entry.
    // Typing 1, 0, 1 builds 1, 8, then 65, and byte 65 is inserted; typing 7, 7, 7 builds 511 and
    // inserts nothing.
    octal_digits = octal_digits == 0 ? 2 : octal_digits - 1;
    if (octal_digits > 0) return true;
    if (octal_code > 255) {
      // Three digits reach 0777; only bytes are characters.
      message("No character has the code %o", octal_code);
      pending_state = 0;
      octal_code = 0;
      numarg = 1;
      return false;
    }
    return octal_insert(static_cast<unsigned char>(octal_code));
  }
  // Keys without a byte of their own (arrows, page keys, Shift+Ctrl and Meta
  // combinations) cannot be inserted: they end the entry, and the dispatcher
  // runs them as usual.
  if (!has_byte(key)) {
    pending_state = 0;
    octal_code = 0;
    octal_digits = 0;
    numarg = 1;
    message(nullptr);
    return false;
  }
  // Any other key with a byte is inserted as itself and ends the entry, even after one or two
  // digits, which are dropped.
  return octal_insert(static_cast<unsigned char>(key));
}

// Codes 0 to 255, less 128 to 159, the C1 control range of ISO-8859-1.
bool KovWidget::has_byte(int key) { return key >= 0 && key < 256 && !(key >= 128 && key <= 159); }

// --- pairs typed as accents ---

bool KovWidget::replace_char(int key, void* arg) {
  if (edit_refused()) return false;
  open_undo_group();
  // The argument is a list of bytes taken in pairs, a byte to find just before the cursor and then
  // its replacement: with "ab", an a before the cursor becomes b. The first matching pair wins; a
  // non-string argument gives no pairs, so only the typed key is inserted.
  const unsigned char* pairs = is_string_arg(arg) ? static_cast<const unsigned char*>(arg) : nullptr;
  size_t n = pairs ? strlen(reinterpret_cast<const char*>(pairs)) : 0;
  // An unpaired last character of an odd-length list is ignored.
  for (size_t i = 0; point > text_start && i + 1 < n; i += 2) {
    if (pairs[i] != point[-1]) continue;
    unsigned char c = pairs[i + 1];
    replace_before_point(1, &c, 1);
    if (recording_macro) {
      append_macro_step({&KovWidget::backward_char, 1, BACKWARD_KEY});
      append_macro_step({&KovWidget::delete_char, 1, DELETE_KEY});
    }
    repeat_step = {&KovWidget::self_insert, 1, key_arg(c)};
    if (spell_on) correct_typo(1, false);
    return true;
  }
  if (password) return false;
  unsigned char c = static_cast<unsigned char>(key & 0xFF);
  repeat_step = {&KovWidget::self_insert, 1, key_arg(c)};
  insert_string(&c, 1, nullptr);
  if (spell_on) correct_typo(1, false);
  return true;
}

// The double-quoted strings of a replace-string argument; false when a
// string is never closed.
static bool quoted_strings(const char* p, std::vector<std::string>& out) {
  // Text outside quotes is skipped; inside a string a backslash before a quote gives the quote and
  // any other backslash stays, so the text "a\"b" x "c" gives the strings a"b and c. On an
  // unclosed string the strings found before it stay in out.
  while (*p) {
    if (*p != '"') {
      p++;
      continue;
    }
    std::string s;
    for (p++; *p && *p != '"'; p++) {
      if (p[0] == '\\' && p[1] == '"') p++;
      s += *p;
    }
    if (*p != '"') return false;
    p++;
    out.push_back(s);
  }
  return true;
}

bool KovWidget::replace_string(int key, void* arg) {
  if (edit_refused()) return false;
  std::vector<std::string> strings;
  if (is_string_arg(arg) && !quoted_strings(static_cast<const char*>(arg), strings)) {
    message("Malformed replacement list");
    return false;
  }
  for (size_t i = 0; i < strings.size(); i += 2) {
    // When no earlier pair matched and the last string has no partner, the command returns false
    // here and the typed key is not inserted.
    if (i + 1 >= strings.size()) return false;
    const std::string& from = strings[i];
    const std::string& to = strings[i + 1];
    int n = static_cast<int>(from.size());
    if (point - text_start < n || memcmp(point - n, from.data(), n) != 0) continue;
    if (recording_macro) {
      append_macro_step({&KovWidget::backward_char, n, BACKWARD_KEY});
      append_macro_step({&KovWidget::delete_char, -n, DELETE_KEY});
    }
    // The step points into repeat_text, which outlives the local strings; an empty replacement is
    // recorded with a null argument.
    repeat_text = to;
    repeat_step = {static_cast<KovCmd>(&KovWidget::insert_string), static_cast<int>(to.size()),
                   repeat_text.empty() ? nullptr : &repeat_text[0]};
    open_undo_group();
    replace_before_point(n, reinterpret_cast<const unsigned char*>(to.data()), static_cast<int>(to.size()));
    if (spell_on) correct_typo(1, false);
    return true;
  }
  if (password) return true;
  repeat_step = {&KovWidget::self_insert, 1, key_arg(key & 0xFF)};
  return self_insert(1, key_arg(key & 0xFF));
}

// --- a colour written on the current line ---

static bool hex6(const unsigned char* p, const unsigned char* end, unsigned& value) {
  // Exactly six hex digits of either case: "00ff80" gives 0x00ff80. Fewer than six bytes before
  // end, or any other character among them, gives false.
  if (end - p < 6) return false;
  value = 0;
  for (int i = 0; i < 6; i++) {
    if (!isxdigit(p[i])) return false;
    value = value * 16 + (isdigit(p[i]) ? p[i] - '0' : (tolower(p[i]) - 'a' + 10));
  }
  return true;
}

bool KovWidget::insert_colour(int, void*) {
  if (edit_refused()) return false;
  unsigned char* line = beginning_of_line(point);
  unsigned char* end = end_of_line(point);
  unsigned char* hash = static_cast<unsigned char*>(memchr(line, '#', end - line));
  unsigned colour = 0x80808000, second = 0;
  int replaced = 0;      // bytes of the colour text on the line
  bool two = false;
  char title[64] = "Choose colour";
  if (hash && hex6(hash + 1, end, colour)) {
    // Only "#rrggbb", and " #rrggbb" after it, are the colour's text.
    replaced = 7;
    colour <<= 8;
    unsigned v;
    // A second colour counts only when a blank and another # follow the first at once, as in
    // "#112233 #445566"; the replaced text then spans 15 bytes.
    if (hash + 9 < end && hash[7] == ' ' && hash[8] == '#' && hex6(hash + 9, end, v)) {
      second = v << 8;
      two = true;
      replaced = 15;
    }
    const unsigned char* w = line;
    while (w < end && (*w == ' ' || *w == '\t')) w++;
    int n = 0;
    while (w + n < end && w[n] != ' ' && w[n] != '\t' && n < static_cast<int>(sizeof title) - 1) n++;
    if (n > 0) snprintf(title, sizeof title, "%.*s", n, reinterpret_cast<const char*>(w));
  } else {
    hash = nullptr;
  }
  if (!edit_rgb_option) {
    message("Not yet available: %s", "colour chooser");
    return false;
  }
  const char* text = edit_rgb_option(title, &colour, two ? &second : nullptr);
  if (!text) return false;
  int len = static_cast<int>(strnlen(text, 128));
  // Held as an offset because deleting the selection moves the text: a colour at offset 20, after
  // a 5-byte selection from offset 5 is deleted, is at 15. A selection reaching into the colour
  // text has removed part of it, so nothing more is deleted and the chooser's text goes in at the
  // cursor.
  int64_t at = hash ? offset(hash) : -1;
  if (sel_active) {
    int64_t lo = offset(std::min(sel_start, sel_end));
    int removed = delete_selection();
    // The colour text moves with the deletion, or goes with it.
    if (at >= 0 && lo + removed <= at) at -= removed;
    else if (at >= 0 && lo < at + replaced) at = -1;
  }
  open_undo_group();
  if (at >= 0) {
    set_point(text_start + at);
    delete_char(replaced);
  }
  insert_string(reinterpret_cast<const unsigned char*>(text), len, nullptr);
  repeat_step = CommandStep();
  return true;
}

// --- a font name ---

bool KovWidget::insert_fontname(int, void*) {
  if (!owner || owner->kind != 1 || monoline || !owner->query) return false;
  if (edit_refused()) return false;
  int n = Fl::set_fonts("*-");
  std::vector<std::string> names;
  for (int i = 0; i < n && names.size() < QUERY_MAX_ENTRIES - 1; i++) {
    int attr = 0;
    const char* name = Fl::get_font_name(static_cast<Fl_Font>(i), &attr);
    if (name && *name) names.push_back(name);
  }
  std::vector<char*> items;
  for (std::string& s : names) items.push_back(&s[0]);
  items.push_back(nullptr);
  intptr_t r = owner->query->show("Choose Font:", QUERY_ITEM, nullptr, nullptr, false, false, nullptr,
                                  items.data(), false);
  // show returns the chosen item's text as an integer; zero or an empty text means no choice was
  // made.
  const char* chosen = reinterpret_cast<const char*>(r);
  if (!chosen || !*chosen) return false;
  if (!begin_typed_insert()) return false;
  insert_string(reinterpret_cast<const unsigned char*>(chosen), static_cast<int>(strnlen(chosen, 256)), nullptr);
  return true;
}

bool KovWidget::begin_typed_insert() {
  if (edit_refused()) return false;
  // The group is opened before the selection is deleted, so the deletion and the insertion that
  // follows share it.
  open_undo_group();
  if (sel_active) delete_selection();
  return true;
}

// --- emoji and symbol choosers ---

namespace {
// One chooser is open at a time: the characters its clicks gave.
constexpr size_t CHOSEN_MAX = 2000;
// Filled by chooser_clicked while the chooser is shown, and read by choose_from_list once it
// closes.
std::string chosen_chars;
bool chooser_for_symbols = false;

// Each click inserts one byte at once: a symbol's code from the symbol table, or 0x80 plus the
// index for an emoji, so emoji 3 gives 0x83. Indexes outside the current list are ignored.
void chooser_clicked(KovWidget* w, int index) {
  if (!w || index < 0) return;
  unsigned char c;
  if (chooser_for_symbols) {
    if (index >= KovBuffer::n_symbols) return;
    c = KovBuffer::utf8_symbols[index].code;
  } else {
    if (index >= KovBuffer::n_emojis) return;
    c = static_cast<unsigned char>(0x80 + index);
  }
  if (chosen_chars.size() >= CHOSEN_MAX) {
    w->message("Too many characters chosen at once");
    return;
  }
  chosen_chars += static_cast<char>(c);
  // The byte is kept in chosen_chars in any case, but not inserted on the newline of a filler
  // line.
  if (!(*w->point == '\n' && *w->style_point == FILLER_LINE)) {
    w->open_undo_group();
    if (w->sel_active) w->delete_selection();
    w->insert_string(&c, 1, nullptr);
  }
  w->redraw();
}
}  // namespace

bool KovWidget::choose_from_list(bool symbols) {
  if (!owner || owner->kind != 1 || monoline || read_only || !owner->query) return false;
  Query* q = owner->query;
  if (q->active) return false;
  chosen_chars.clear();
  chooser_for_symbols = symbols;
  // The click callback is set only while the chooser is shown, and it is cleared on every way out.
  q->key_cb = chooser_clicked;
  if (symbols) {
    std::vector<std::string> texts;
    for (int i = 0; i < n_symbols; i++)
      texts.emplace_back(reinterpret_cast<const char*>(utf8_symbols[i].utf8), utf8_symbols[i].len);
    std::vector<char*> items;
    for (std::string& s : texts) items.push_back(&s[0]);
    items.push_back(nullptr);
    int size = Query::list_font_size;
    Query::list_font_size = size + 6;
    q->show("\t\t\t\t\t\t\t\tChoose a symbol from the list", QUERY_ITEM, nullptr, nullptr, false, false,
            nullptr, items.data(), true);
    Query::list_font_size = size;
  } else {
    // The image list ends at its first null entry, so it stops at the first emoji without a
    // resized image; with none, the chooser does not open.
    Fl_Image* images[n_emojis + 1] = {};
    for (int i = 0; i < n_emojis && emojis_resized[i]; i++) images[i] = emojis_resized[i];
    if (!images[0]) {
      message("No emoji images");
      q->key_cb = nullptr;
      return false;
    }
    q->show("\t\t\t\t\t\t\tChoose an Emoji from the list", QUERY_IMAGE, nullptr, nullptr, false, false,
            nullptr, reinterpret_cast<char**>(images), true);
  }
  q->key_cb = nullptr;
  if (chosen_chars.empty()) return true;
  // The choice is replayed as the text it gave.
  repeat_text = chosen_chars;
  CommandStep step = {static_cast<KovCmd>(&KovWidget::insert_string), static_cast<int>(repeat_text.size()),
                      &repeat_text[0]};
  // While a macro is recorded the step goes to the macro and repeat_step is untouched; otherwise
  // repeat-command inserts the same characters again.
  if (recording_macro) append_macro_step(step);
  else repeat_step = step;
  return true;
}

void KovWidget::insert_emoji() { choose_from_list(false); }

void KovWidget::insert_symbol() { choose_from_list(true); }

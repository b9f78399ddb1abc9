// The spelling checker: one word looked up in the mode's dictionaries, the
// whole-buffer check that underlines through the style bytes' high bits,
// and the commands that switch it and feed the personal dictionary.
#include <FL/Fl.H>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/kov_edit.h"
#include "core/char_bounds.h"
#include "core/char_code.h"
#include "core/kov_widget.h"
#include "modes/kov_mode.h"
#include "spelling/alias.h"
#include "spelling/word_hash.h"

// The run of entries equal to the last word modulo accents.
Alias* _f = nullptr;
Alias* _l = nullptr;

static constexpr unsigned char UNDERLINE_BITS = 0xE0;

// The end of the run of letters that starts at p, and whether a letter of
// another script stands in it (see spell_letter_len).
static unsigned char* letter_run_end(unsigned char* p, const unsigned char* end, bool whole, bool& foreign) {
  foreign = false;
  for (int k; p < end && (k = spell_letter_len(p, end, whole)) > 0; p += k) foreign = foreign || k > 1;
  return p;
}

// Mode choice tries the candidates through these.
static bool silent_count(KovWidget* w, int& words, int& unknown) {
  if (!w->check_spelling(2, nullptr)) return false;
  words = w->words_checked;
  unknown = w->words_wrong;
  return true;
}

static int main_dictionary_words(KovMode* m) {
  m->load_dictionaries();
  return m->dict_count[KovMode::DICT_MAIN];
}

bool (*KovWidget::count_unknown_words)(KovWidget*, int&, int&) = silent_count;
int (*KovWidget::dictionary_words)(KovMode*) = main_dictionary_words;

// A dictionary that could not be read is said once in the window too, where
// the user looks, not only on a terminal that may not be seen.
static void report_unread_dictionary(KovWidget* w, KovMode* m) {
  if (m->unread_dictionary.empty() || w->monoline) return;
  w->message("Cannot read dictionary: '%s'", m->unread_dictionary.c_str());
  m->unread_dictionary.clear();
}

KovMode* KovWidget::dict_mode() {
  if (!mode) return nullptr;
  mode->load_dictionaries();
  report_unread_dictionary(this, mode);
  if (mode->dict_count[KovMode::DICT_MAIN] > 0) return mode;
  for (int k = 0; k < MODE_STYLES; k++) {
    KovMode* s = mode->submodes[k];
    if (!s || s == mode) continue;
    s->load_dictionaries();
    report_unread_dictionary(this, s);
    if (s->dict_count[KovMode::DICT_MAIN] > 0) return s;
  }
  return nullptr;
}

bool KovWidget::first_dictionaries(Alias*& first, int& first_count, Alias*& second, int& second_count) {
  KovMode* m = dict_mode();
  first = second = nullptr;
  first_count = second_count = 0;
  if (!m) return false;
  int a = alt_lang && m->dict_count[KovMode::DICT_ALT] > 0 ? KovMode::DICT_ALT : KovMode::DICT_MAIN;
  first = m->dict[a];
  first_count = m->dict_count[a];
  second = m->dict[1 - a];
  second_count = m->dict_count[1 - a];
  return first_count > 0;
}

int KovWidget::spell_language() const {
  KovMode* m = const_cast<KovWidget*>(this)->dict_mode();
  if (!m) return -1;
  int lang = alt_lang && m->dict_count[KovMode::DICT_ALT] > 0 ? m->dict_lang[1] : m->dict_lang[0];
  return lang < 6 ? lang : -1;
}

bool KovWidget::search_alt(Alias*& found, Alias*& table, CheckRecord*& out, char*& word, int& length) {
  const unsigned char* w = reinterpret_cast<unsigned char*>(word);
  auto same = [&](const Alias* a) {
    const unsigned char* k = reinterpret_cast<const unsigned char*>(a->word);
    for (int i = 0; i < length; i++)
      if (no_accents[k[i]] != no_accents[w[i]] || !k[i]) return false;
    return k[length] == 0;
  };
  Alias* f = found;
  while (f > table && same(f - 1)) f--;
  Alias* l = found + 1;
  while (l->word && same(l)) l++;
  _f = f;
  _l = l;
  for (Alias* a = f; a < l; a++)
    if (memcmp(a->word, word, length) == 0) {
      _f = _l = nullptr;
      return true;
    }
  out->word = word;
  out->length = static_cast<uint16_t>(length);
  out->capitalised = 0;
  long run = l - f;
  out->result = run == 1 ? reinterpret_cast<intptr_t>(f->word) : (run + 1 > 19 ? 19 : run + 1);
  out++;
  return false;
}

// The table holds the word byte for byte, as written or with its first
// letter lowered. The entries equal to it modulo accents lie together.
static bool holds_exactly(Alias* table, int count, unsigned char* word, int len) {
  if (!table || count <= 0) return false;
  unsigned char c0 = word[0];
  bool found = false;
  for (int pass = 0; pass < 2 && !found; pass++) {
    if (pass == 1) {
      if (!spell_upper(c0)) break;
      word[0] = lowered(c0);
    }
    char* w = reinterpret_cast<char*>(word);
    Alias* a = exbsearch(w, len, table, count);
    if (!a) continue;
    auto same = [&](const Alias* e) {
      const unsigned char* k = reinterpret_cast<const unsigned char*>(e->word);
      for (int i = 0; i < len; i++)
        if (!k[i] || no_accents[k[i]] != no_accents[word[i]]) return false;
      return k[len] == 0;
    };
    Alias* f = a;
    while (f > table && same(f - 1)) f--;
    for (Alias* e = f; e->word && same(e) && !found; e++) found = memcmp(e->word, w, len) == 0;
  }
  word[0] = c0;
  return found;
}

void KovWidget::check_word_spelling(unsigned char* word, Alias*& first, int& first_count, Alias*& second,
                                    int& second_count, CheckRecord*& out) {
  char* w = reinterpret_cast<char*>(word);
  int len = static_cast<int>(strlen(w));
  unsigned char c0 = word[0];
  bool up = spell_upper(c0);
  KovMode* m = dict_mode();
  Alias* user = m ? m->dict[KovMode::DICT_USER] : nullptr;
  int user_count = m ? m->dict_count[KovMode::DICT_USER] : 0;

  // Looks the word up as it stands, then with its first letter lowered.
  auto lookup = [&](Alias* table, int count, bool& capitalised) -> Alias* {
    word[0] = c0;
    capitalised = false;
    Alias* a = exbsearch(w, len, table, count);
    if (!a && up) {
      word[0] = lowered(c0);
      a = exbsearch(w, len, table, count);
      capitalised = a != nullptr;
      if (!a) word[0] = c0;
    }
    return a;
  };
  auto finish = [&](CheckRecord* before, bool capitalised) {
    if (out != before) before->capitalised = capitalised;
    word[0] = c0;
  };

  bool cap = false;
  Alias* table = user;
  Alias* hit = lookup(user, user_count, cap);
  if (!hit) {
    table = first;
    hit = lookup(first, first_count, cap);
  }
  if (hit) {
    CheckRecord* before = out;
    bool exact = search_alt(hit, table, out, w, len);
    finish(before, cap);
    // Not an accent mistake when another dictionary holds the word as it
    // is: correcting it would turn a right word into another one.
    if (!exact && table == user && holds_exactly(first, first_count, word, len)) {
      out = before;
    } else if (!exact && holds_exactly(second, second_count, word, len)) {
      *before = CheckRecord{w, 1, static_cast<uint16_t>(len), 0};
      out = before + 1;
      _f = _l = nullptr;
    }
    return;
  }
  hit = lookup(second, second_count, cap);
  if (hit) {
    CheckRecord* before = out;
    if (search_alt(hit, second, out, w, len)) *out++ = CheckRecord{w, 1, static_cast<uint16_t>(len), 0};
    finish(before, cap);
    return;
  }
  word[0] = c0;
  *out++ = CheckRecord{w, 0, static_cast<uint16_t>(len), 0};
}

std::vector<KovWidget::CheckRecord> KovWidget::check_word_list() {
  Alias *first, *second;
  int first_count, second_count;
  std::vector<CheckRecord> records;
  if (!word_list || !first_dictionaries(first, first_count, second, second_count)) return records;
  records.resize(word_count + 1);
  CheckRecord* out = records.data();
  for (int i = 0; i < word_count; i++)
    check_word_spelling(reinterpret_cast<unsigned char*>(word_list[i].word), first, first_count, second,
                        second_count, out);
  records.resize(out - records.data());
  return records;
}

bool KovWidget::spell_style(unsigned char* p) {
  int s = style_start[p - text_start] & 0x1F;
  KovMode* m = mode_in_force ? mode_in_force : mode;
  if (!m) return true;
  // Style 0 inside another mode's region belongs to that mode, not to ours.
  if (s == 0 && m != mode) return false;
  return (m->att_flags[s] & 4) != 0;
}

void KovWidget::clear_underlines(unsigned char* from, unsigned char* to) {
  unsigned char* s = style_start + (from - text_start);
  for (unsigned char* p = from; p < to; p++, s++)
    // A newline's whole byte may mark a filler line or a soft break.
    if (*p != '\n') *s &= static_cast<unsigned char>(~UNDERLINE_BITS);
}

void KovWidget::release_spelling() {
  free(word_list);
  word_list = nullptr;
  word_count = 0;
  word_text.clear();
  free(completion_candidates);
  completion_candidates = nullptr;
  completion_count = 0;
}

static bool ident_byte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' ||
         c == '_' || c >= 0xC0;
}

void KovWidget::buffer2dict(bool identifiers) {
  release_spelling();
  list_for_spelling = false;
  int64_t capacity_words = length() / 6 + 1024;
  if (capacity_words > 0x80000) return;
  // The words to check are picked by their colours; identifiers are not, and
  // a text too large to check is not coloured whole before it is shown.
  if (!identifiers) finish_colouring();
  struct Found {
    int64_t at;
    int len;
    int64_t key;  // position in the copy, or distance to the cursor
  };
  // Each distinct word once: its first occurrence, or for completion the
  // one nearest the cursor.
  std::vector<Found> kept;
  WordHash seen(4096);
  int64_t occurrences = 0;
  auto add = [&](unsigned char* start, int len, int64_t key) {
    occurrences++;
    int k = seen.insert(start, len, static_cast<int>(kept.size()));
    if (k == static_cast<int>(kept.size())) kept.push_back({start - text_start, len, key});
    else if (key < kept[k].key) kept[k] = {start - text_start, len, key};
  };
  // Bytes of the identifier character at q, 0 when none: in a UTF-8 text a
  // letter of another script goes whole, never its first byte alone.
  auto ident_char = [&](const unsigned char* q) {
    int k = utf8_charset && *q >= 0xC0 ? char_len(q, text_end, true) : 1;
    return k > 1 ? k : ident_byte(*q) ? 1 : 0;
  };
  const bool whole = chars_utf8();
  unsigned char* p = text_start;
  while (p < text_end && occurrences < capacity_words) {
    unsigned char* start = p;
    if (identifiers) {
      if (!ident_char(p)) {
        p++;
        continue;
      }
      for (int k; p < text_end && (k = ident_char(p)) > 0;) p += k;
      if (p - start < 3 || (start <= point && p >= point)) continue;
      int64_t d = point - start;
      add(start, static_cast<int>(p - start), d < 0 ? -d : d);
      continue;
    }
    if (!spell_letter_len(p, text_end, whole)) {
      p++;
      continue;
    }
    bool starts = !(p[0] == 0xE2 && p[1] == 0x80) && spell_style(p);
    bool foreign;
    p = letter_run_end(p, text_end, whole, foreign);
    if (!starts || foreign) continue;
    if (spell_upper(*start) && !at_beginning_of_sentence(start)) continue;  // names are not checked
    if (p - start < 2 || (start <= point && p >= point) || p - start > 255) continue;
    add(start, static_cast<int>(p - start), start - text_start);
  }
  if (kept.empty()) {
    word_list = static_cast<Alias*>(calloc(1, sizeof(Alias)));
    if (!identifiers) list_for_spelling = true;
    return;
  }
  size_t total = 0;
  for (const Found& f : kept) total += f.len + 1;
  word_text.assign(total, '\0');
  size_t at = 0;
  for (Found& f : kept) {
    memcpy(&word_text[at], text_start + f.at, f.len);
    f.at = static_cast<int64_t>(at);
    if (!identifiers) f.key = f.at;
    at += f.len + 1;
  }
  const unsigned char* base = reinterpret_cast<const unsigned char*>(word_text.data());
  auto name_less = [&](const Found& a, const Found& b) {
    const unsigned char* x = base + a.at;
    const unsigned char* y = base + b.at;
    for (;; x++, y++) {
      if (no_accents[*x] != no_accents[*y]) return no_accents[*x] < no_accents[*y];
      if (!*x) break;
    }
    // Forms equal but for accents in a fixed order.
    int c = strcmp(reinterpret_cast<const char*>(base + a.at), reinterpret_cast<const char*>(base + b.at));
    if (c) return c < 0;
    return a.key < b.key;
  };
  std::sort(kept.begin(), kept.end(), name_less);
  if (identifiers)
    std::stable_sort(kept.begin(), kept.end(), [](const Found& a, const Found& b) { return a.key < b.key; });
  word_list = static_cast<Alias*>(calloc(kept.size() + 1, sizeof(Alias)));
  word_count = static_cast<int>(kept.size());
  for (size_t i = 0; i < kept.size(); i++) {
    char* w = &word_text[kept[i].at];
    word_list[i] = Alias{w, w, static_cast<uint16_t>(kept[i].len), 0};
  }
  if (!identifiers) list_for_spelling = true;
}

void KovWidget::replace_word(unsigned char* at, int len, const unsigned char* with, int with_len) {
  int64_t from = offset(at);
  int delta = with_len - len;
  std::string styles(reinterpret_cast<char*>(style_start + from), len);
  for (char& s : styles) s = static_cast<char>(s & 0x1F);
  styles.resize(with_len, len ? styles[0] : 0);
  replace_region(at, at + len, std::string(reinterpret_cast<const char*>(with), with_len), styles,
                 [from, len, delta](int64_t o) { return o >= from + len ? o + delta : o; });
}

// The kind of underline for a check record.
unsigned char KovWidget::underline_kind(intptr_t result) {
  if (result == 0) return 1;
  if (result == 1) return 4;
  if (!KovWidget::strict_accent_check) return 1;
  return result < 20 ? 2 : 3;
}

bool KovWidget::check_spelling(int n, void*) {
  if (n == 0 && !check_pending) return true;
  Alias *first, *second;
  int first_count, second_count;
  if (!first_dictionaries(first, first_count, second, second_count)) return false;
  if (n == 2) {
    buffer2dict(false);
    if (!word_list) return false;
    words_checked = word_count;
    words_wrong = static_cast<int>(check_word_list().size());
    return true;
  }
  clear_underlines(text_start, text_end);
  if (!spelling_list_fresh || !list_for_spelling) buffer2dict(false);
  spelling_list_fresh = false;
  check_pending = false;
  spell_refresh[0] = spell_refresh[1] = 0;
  if (!word_list) {
    redraw_view();
    return false;
  }
  std::vector<CheckRecord> records = check_word_list();
  // One pass over the text: every run of letters that is a recorded word.
  WordHash wrong(records.size());
  for (size_t i = 0; i < records.size(); i++)
    wrong.insert(reinterpret_cast<unsigned char*>(records[i].word), records[i].length, static_cast<int>(i));
  const bool whole = chars_utf8();
  unsigned char* p = text_start;
  while (p < text_end) {
    if (!spell_letter_len(p, text_end, whole)) {
      p++;
      continue;
    }
    unsigned char* hit = p;
    bool foreign;
    p = letter_run_end(p, text_end, whole, foreign);
    int len = static_cast<int>(p - hit);
    if (len < 2 || len > 255 || foreign) continue;
    int k = wrong.find(hit, len);
    if (k < 0 || (hit[0] == 0xE2 && hit[1] == 0x80) || !spell_style(hit)) continue;
    const CheckRecord* r = &records[k];
    unsigned char kind = underline_kind(r->result);
    if (kind == 3 && p <= point && point - p <= 3) {
      // The word just finished takes its only correct accentuation.
      unsigned char fixed[256];
      memcpy(fixed, reinterpret_cast<char*>(r->result), len);
      if (r->capitalised) fixed[0] = raised(fixed[0]);
      int64_t end = p - text_start;
      replace_word(hit, len, fixed, len);
      p = text_start + end;
      continue;
    }
    unsigned char* st = style_start + (hit - text_start);
    for (int i = 0; i < len; i++) st[i] |= static_cast<unsigned char>(kind << 5);
  }
  redraw_view();
  return true;
}

// Off to on with the first dictionary chosen by alt; returns false with the
// message when there is nothing to check with.
static bool switch_on(KovWidget* w, bool alt) {
  KovMode* m = w->dict_mode();
  if (!m) {
    w->message("No dictionary in the %s mode", w->mode ? w->mode->name : "");
    return false;
  }
  w->alt_lang = alt;
  w->spell_on = 1;
  w->lang_changes = 2;
  w->check_spelling(1, nullptr);
  return true;
}

static void switch_off(KovWidget* w) {
  w->spell_on = 0;
  w->lang_changes = 0;
  w->clear_underlines(w->text_start, w->text_end);
  w->redraw_view();
}

static void refresh_button(KovWidget* w) {
  KovEdit* e = KovEdit::owner_of(w);
  if (e && e->kind == 1 && e->view == w) e->show_check_spelling();
}

bool KovWidget::toggle_check_spelling(int, void*) {
  if (monoline || diff_pane) return false;
  bool ok = true;
  if (spell_on) switch_off(this);
  else ok = switch_on(this, false);
  refresh_button(this);
  return ok;
}

bool KovWidget::cycle_check_spelling(int, void*) {
  if (monoline || diff_pane) return false;
  bool ok = true;
  if (!spell_on) {
    ok = switch_on(this, false);
  } else if (!alt_lang) {
    KovMode* m = dict_mode();
    if (m && m->dict_count[KovMode::DICT_ALT] > 0) {
      alt_lang = true;
      check_spelling(1, nullptr);
    } else {
      message("No alternate dictionary in the %s mode", mode ? mode->name : "");
      switch_off(this);
      ok = false;
    }
  } else {
    alt_lang = false;
    switch_off(this);
  }
  refresh_button(this);
  return ok;
}

// The word at the cursor: back over delimiters, back to its first byte,
// forward to the next delimiter.
unsigned char* word_at_cursor(KovWidget* w, int& len) {
  unsigned char* p = w->point;
  while (p > w->text_start && w->is_delimiter(p[-1]) && (p >= w->text_end || w->is_delimiter(*p))) p--;
  while (p > w->text_start && !w->is_delimiter(p[-1])) p--;
  unsigned char* e = p;
  while (e < w->text_end && !w->is_delimiter(*e)) e++;
  len = static_cast<int>(e - p);
  return p;
}

bool KovWidget::add_to_dict(int, void*) {
  if (monoline || diff_pane || !mode) return false;
  KovMode* m = dict_mode();
  if (!m) m = mode;
  m->load_dictionaries();
  int len = 0;
  unsigned char* word = word_at_cursor(this, len);
  if (len <= 0 || len > 255) return false;
  char w[256];
  memcpy(w, word, len);
  w[len] = 0;
  if (exbsearch(w, len, m->dict[KovMode::DICT_USER], m->dict_count[KovMode::DICT_USER])) {
    message("'%s' is already in the %s mode personal dictionary", w, m->name);
    return false;
  }
  switch (m->add_to_dict(reinterpret_cast<unsigned char*>(w), len)) {
    case 0: break;
    case 1: message("No personal dictionary in the %s mode", m->name); return false;
    case 2: message("Cannot write the %s mode personal dictionary", m->name); return false;
    default: message("Cannot read the %s mode personal dictionary", m->name); return false;
  }
  message("'%*.*s' added to the personal dictionary", len, len, w);
  check_pending = true;
  return check_spelling(0, nullptr);
}

bool KovWidget::add_word_to_dict(int n, void* arg) { return add_to_dict(n, arg); }

bool KovWidget::add_to_perso_dict(unsigned char* word, int length) {
  KovMode* m = dict_mode();
  if (!m) m = mode;
  if (!m || length <= 0 || length > 255) return false;
  m->load_dictionaries();
  if (m->add_to_dict(word, length) != 0) return false;
  message("'%*.*s' automatically added to the user dict.", length, length, reinterpret_cast<char*>(word));
  check_pending = true;
  return true;
}

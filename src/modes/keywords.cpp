// A mode's keyword table: words hashed to their style codes, with the
// second-style rules that let a keyword colour its neighbour, and up to 63
// pattern keywords sorted by length. Built from the mode's keyword text;
// the colouriser adds the words it learns.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/command_types.h"
#include "core/kov_widget.h"
#include "modes/config_lexer.h"
#include "modes/config_parser.h"
#include "modes/global_options.h"
#include "modes/kov_mode.h"

namespace {

constexpr int KEYWORD_WORK_SIZE = 65536;  // the keyword text with its lists expanded
constexpr int MAX_KEYWORD_LEN = 255;

bool blank(char c) { return c == ' ' || c == '\t'; }
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

const char* const cst_names[] = {"Linux", "MacOSX", "Darwin", "Windows", "IsoLatin", "ISO-8859-1",
                                 "UTF-8", "utf8", "FRE", "ENG", "GER", "SPA", "ITA", "POR", "Shift",
                                 "Ctrl", "Meta_L", "Meta_R", "Alt_L", "Alt_R", "Meta", "None", "Alt"};
const char* const cst_values[] = {"solid", "dash", "dot", "dashdot", "dashdotdot", "false", "true",
                                  "alt_lang", "accented", "mult_spell", "misspell", "par-ind", "par-noind",
                                  "not-par", "none", "\\-[0-9]+", "[0-9]+", "#[0-9a-fA-F]+"};
const char* const cmd_args[] = {"from_alias_table", "C-style", "clipboard", "selection", "awm"};
const char* const list_names[] = {"$loc_opts$",    "$glob_opts$",    "$std_fonts$", "$cst_names$",
                                  "$var_names$",   "$commands$",     "$plain_styles$", "$alias_styles$",
                                  "$cst_values$",  "$cmd_args$",     "$list_parm$"};

void add_member(std::string& out, const char* member, const std::string& style) {
  out += '\t';
  out += member;
  out += '\t';
  out += style;
  out += '\n';
}

// The lines a list name stands for; false for an unknown name.
bool expand_list(const std::string& name, const std::string& style, std::string& out) {
  int which = -1;
  for (int i = 0; i < 11; i++)
    if (name == list_names[i]) which = i;
  switch (which) {
    case 0:
      for (int i = 0; i < KovMode::n_options; i++) add_member(out, KovMode::options[i].name, style);
      return true;
    case 1:
      for (const GOptionRec& g : uns_g_options)
        if (g.name) add_member(out, g.name, style);
      return true;
    case 2:
      for (int i = 0; std_font_name(i); i++) add_member(out, std_font_name(i), style);
      return true;
    case 3:
      for (const char* n : cst_names) add_member(out, n, style);
      return true;
    case 4:
      for (const char* n : var_name) add_member(out, n, style);
      return true;
    case 5:
      if (!KovWidget::default_trans_table) KovWidget::init_command_table();
      for (const KeyCommand* c = KovWidget::all_cmd; c->name; c++) add_member(out, c->name, style);
      return true;
    case 6:
    case 7:
      for (int i = 0; i < KovMode::n_style_names; i++)
        if ((KovMode::style_names[i].is_alias != 0) == (which == 7)) {
          // A name is literal: the dots of "..dummy_line.." escaped, or it
          // would be a pattern tried at every byte of the text.
          std::string name;
          for (const char* c = KovMode::style_names[i].name; *c; c++) {
            if (*c == '.') name += '\\';
            name += *c;
          }
          add_member(out, name.c_str(), style);
        }
      return true;
    case 8:
      for (const char* n : cst_values) add_member(out, n, style);
      return true;
    case 9:
      for (const char* n : cmd_args) add_member(out, n, style);
      return true;
    case 10:
      for (const char* n : list_names) {
        // Both dollars escaped: the names become literal keywords.
        char line[64];
        snprintf(line, sizeof line, "\\%.*s\\$", static_cast<int>(strlen(n)) - 1, n);
        add_member(out, line, style);
      }
      return true;
    default:
      return false;
  }
}

}  // namespace

unsigned KovMode::learned_words = 0;

int KovMode::hash(const char* word, int len) {
  int32_t h = 11;
  for (int i = 0; i < len; i++) {
    h = (h * 17) ^ static_cast<signed char>(word[i]);
    h %= KW_HASH_SLOTS;
  }
  if (h < 0) h += KW_HASH_SLOTS;
  return h;
}

// The table starts at the classic 4096 slots with their classic hash; a
// grown table (a large text teaches many words) mixes the bits instead, so
// that the short words do not crowd the low slots of a large table.
int KovMode::home_slot(const char* word, int len) const {
  if (kw_hash_slots == KW_HASH_SLOTS) return hash(word, len);
  uint32_t h = 2166136261u;
  for (int i = 0; i < len; i++) h = (h ^ static_cast<unsigned char>(word[i])) * 16777619u;
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  return static_cast<int>(h & static_cast<uint32_t>(kw_hash_slots - 1));
}

// Learned words would otherwise fill the table until every look-up probes
// all of it: past half full the hash part doubles, and emptied slots go.
void KovMode::grow_keyword_table() {
  int old_slots = kw_hash_slots;
  KeywordRec* old = keyword_table;
  kw_hash_slots = old_slots * 2;
  keyword_table = new KeywordRec[kw_hash_slots + KW_PATTERN_SLOTS]();
  memcpy(kw_patterns(), old + old_slots, KW_PATTERN_SLOTS * sizeof(KeywordRec));
  kw_hash_used = 0;
  for (int i = 0; i < old_slots; i++) {
    if (!old[i].word) continue;
    int slot = home_slot(old[i].word, old[i].len);
    while (keyword_table[slot].word) slot = (slot + 41) & (kw_hash_slots - 1);
    keyword_table[slot] = old[i];
    kw_hash_used++;
  }
  delete[] old;
}

void KovMode::empty_keyword_slot(int slot) {
  KeywordRec& r = keyword_table[slot];
  delete[] r.word;
  r.word = nullptr;
  r.len = KW_EMPTIED;
}

int KovMode::intern(const char* word, int style, int len, int origin) {
  if (!keyword_table || len <= 0) return -1;
  int mask = kw_hash_slots - 1;
  int slot = home_slot(word, len);
  int reuse = -1;
  for (int tries = 0; tries < kw_hash_slots; tries++) {
    KeywordRec& r = keyword_table[slot];
    if (!r.word) {
      if (r.len != KW_EMPTIED) break;
      if (reuse < 0) reuse = slot;
    } else if (r.len == len && memcmp(r.word, word, len) == 0) {
      return slot;
    }
    slot = (slot + 41) & mask;
  }
  if (style < 0) return -1;
  if (reuse < 0) {
    if (2 * (kw_hash_used + 1) > kw_hash_slots) {
      grow_keyword_table();
      return intern(word, style, len, origin);
    }
    kw_hash_used++;
    reuse = slot;
  }
  KeywordRec& r = keyword_table[reuse];
  if (r.len == KW_EMPTIED) r.style2 = 0;  // nothing of the word that was there before
  r.word = new char[len + 1];
  memcpy(r.word, word, len);
  r.word[len] = 0;
  r.len = len;
  r.style = style;
  r.origin = origin;
  return reuse;
}

int KovMode::get_one_char_keyword(char c) { return intern(&c, -1, 1, 0); }

void KovMode::forget_learned_words() {
  if (!keyword_table) return;
  for (int i = 0; i < kw_hash_slots; i++) {
    KeywordRec& r = keyword_table[i];
    if (r.word && r.origin == -1) empty_keyword_slot(i);
  }
}

void KovMode::free_keyword_table() {
  if (!keyword_table) return;
  for (int i = 0; i < kw_hash_slots + KW_PATTERN_SLOTS; i++) delete[] keyword_table[i].word;
  delete[] keyword_table;
  keyword_table = nullptr;
  kw_hash_slots = KW_HASH_SLOTS;
  kw_hash_used = 0;
}

int KovMode::string2style(const char* name) {
  int lo = 0, hi = n_style_names - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = strcmp(style_names[mid].name, name);
    if (c == 0) return style_names[mid].code;
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  bool fatal = exit_on_syntax;
  exit_on_syntax = false;
  syntax("Bad style name: %s", name);
  exit_on_syntax = fatal;
  static bool listed = false;
  if (!listed) {
    listed = true;
    fprintf(stderr, "\nValid styles are:\n");
    const char* shown[MAX_STYLE_NAMES];
    int n = 0;
    for (int i = 0; i < n_style_names; i++)
      if (style_names[i].code != 2) shown[n++] = style_names[i].name;
    int full = n / 4 * 4;
    for (int i = 0; i < full; i += 4)
      fprintf(stderr, "  %-17s %-17s %-17s %-17s\n", shown[i], shown[i + 1], shown[i + 2], shown[i + 3]);
    for (int i = full; i < n; i++) fprintf(stderr, "%-17s ", shown[i]);
    fprintf(stderr, "\n");
  }
  return 0;
}

const char* KovMode::style2string(int code) {
  if (code == 0) return "StandardStyle";
  // Every row: with aliases the table holds more rows than there are styles.
  for (int i = 0; i < n_style_names; i++)
    if (style_names[i].code == code) return style_names[i].name;
  return "??";
}

// Pattern slots in use (the last one always stays empty).
static int filled_pattern_slots(const KeywordRec* t) {
  int n = 0;
  for (int i = 0; i < KW_PATTERN_SLOTS - 1; i++)
    if (t[i].len != -2) n++;
  return n;
}

// Opens pattern slot `at` by shifting the following ones up; false when the
// pattern area is full.
static bool open_pattern_slot(KeywordRec* t, int at) {
  if (filled_pattern_slots(t) >= KW_PATTERN_SLOTS - 1) {
    fprintf(stderr, "Too many keywords in the regexpr table (max %d).\n", KW_PATTERN_SLOTS);
    return false;
  }
  memmove(&t[at + 1], &t[at], (KW_PATTERN_SLOTS - 2 - at) * sizeof(KeywordRec));
  t[at] = {nullptr, -2, 0, 0, 0};
  return true;
}

// One line of keyword text taken apart: the word (a literal, a pattern or a
// list name), the name of its style, and where the rest of the line begins.
struct KeywordLine {
  std::string word;
  bool quoted = false;
  std::string style_name;
  size_t rest = 0;
};

// 1 for a keyword line, 0 for an empty one, -1 (said) for one that is neither.
static int split_keyword_line(const std::string& line, KeywordLine& k) {
  size_t i = 0;
  while (i < line.size() && blank(line[i])) i++;
  if (i >= line.size()) return 0;
  k.quoted = line[i] == '"';
  if (k.quoted) {
    size_t j = ++i;
    while (j < line.size() && line[j] != '"') j += line[j] == '\\' && j + 1 < line.size() ? 2 : 1;
    k.word = line.substr(i, j - i);
    i = j < line.size() ? j + 1 : j;
  } else {
    size_t j = i;
    while (j < line.size() && !blank(line[j])) j += line[j] == '\\' && j + 1 < line.size() ? 2 : 1;
    k.word = line.substr(i, j - i);
    i = j;
  }
  size_t before_name = i;
  while (i < line.size() && blank(line[i])) i++;
  size_t ns = i;
  while (i < line.size() && letter(line[i])) i++;
  k.style_name = line.substr(ns, i - ns);
  k.rest = i;
  if ((k.word.empty() && !k.quoted) || k.style_name.empty() || before_name == ns || (i < line.size() && !blank(line[i]))) {
    fprintf(stderr, "Syntax error in keyword line: %s\n", line.c_str());
    return -1;
  }
  return 1;
}

// The second-style rule after the style name: the style, negated when it
// colours the word before ('<'), plus 100 when both ('-').
static int second_style(KovMode& m, const std::string& line, size_t i) {
  int style2 = KW_NO_RULE;
  while (i < line.size() && blank(line[i])) i++;
  if (i < line.size()) {
    size_t s2 = i;
    while (i < line.size() && !blank(line[i])) i++;
    style2 = m.string2style(line.substr(s2, i - s2).c_str());
    while (i < line.size() && blank(line[i])) i++;
    char dir = i < line.size() ? line[i] : 0;
    if (dir == '<') style2 = -style2;
    else if (dir == '-') style2 += 100;
    else if (dir != '>') fprintf(stderr, "Syntax...\n");
  }
  return style2;
}

// The key a pattern keyword is sorted by: its length when fixed, else the
// number of its bytes when it must be matched by them, else -1.
static int pattern_key_length(const KovMode& m, const char* w, int nbytes, bool fixed, int length) {
  if (fixed || length != -1) return length;
  unsigned char first = static_cast<unsigned char>(w[0]);
  unsigned char last = static_cast<unsigned char>(w[nbytes - 1]);
  bool by_bytes = (m.is_cdelim[first] && first != '[' && first != '\\') || strchr(w, ' ') || strchr(w, '\t') ||
                  (m.is_cdelim[last] && last != '*' && last != '+' && last != ']');
  return by_bytes ? nbytes : -1;
}

enum class KeywordAdded { Done, Skipped, TableFull };

// A fixed word into the hash part with its second-style rule.
static KeywordAdded intern_keyword(KovMode& m, const char* w, int style, int len, int origin, int style2) {
  int slot = m.intern(w, style, len, origin);
  if (slot < 0) {
    fprintf(stderr, "Too many keywords in the table (max %d).\n", KW_HASH_SLOTS);
    return KeywordAdded::TableFull;
  }
  m.keyword_table[slot].style2 = style2;
  return KeywordAdded::Done;
}

// A keyword that is a pattern, or holds a colour delimiter, into the pattern
// slots: a fixed one marks a slot of its length and is interned, a pattern
// takes a slot of its own.
static KeywordAdded add_pattern_keyword(KovMode& m, const char* w, int nbytes, bool fixed, int key, int style,
                                        int style2) {
  // The slot before which the entry goes: the first with a smaller key
  // (the last slot, always empty, when every slot has a larger one).
  int at = 0;
  bool marked = false;
  KeywordRec* t = m.kw_patterns();
  while (at < KW_PATTERN_SLOTS - 1 && t[at].len >= key) {
    if (fixed && !t[at].word && t[at].len == key) marked = true;
    at++;
  }
  if (fixed) {
    if (!marked) {
      if (!open_pattern_slot(t, at)) return KeywordAdded::Skipped;
      t[at].len = key;
      t[at].style = style;
    }
    return intern_keyword(m, w, style, key, 1, style2);
  }
  if (!open_pattern_slot(t, at)) return KeywordAdded::Skipped;
  t[at].word = new char[nbytes + 1];
  memcpy(t[at].word, w, nbytes + 1);
  t[at].len = key;
  t[at].style = style;
  t[at].style2 = style2;
  return KeywordAdded::Done;
}

// One keyword with its styles: a plain word into the hash part, the rest
// through add_pattern_keyword.
static KeywordAdded add_keyword(KovMode& m, const std::string& word, int style, int style2) {
  if (word.size() > MAX_KEYWORD_LEN) {
    fprintf(stderr, "Keyword too long (max %d): %.40s...\n", MAX_KEYWORD_LEN, word.c_str());
    return KeywordAdded::Skipped;
  }
  char w[MAX_KEYWORD_LEN + 1];
  snprintf(w, sizeof w, "%s", word.c_str());
  int nbytes = static_cast<int>(strlen(w));
  bool fixed;
  int length = KovMode::re_length(w, fixed);
  if (length == 0) {
    fprintf(stderr, "Null length regexpr: %s\n", w);
    return KeywordAdded::Skipped;
  }
  if (length == -2) {
    fprintf(stderr, "Ill formed regexpr: %s\n", w);
    return KeywordAdded::Skipped;
  }
  bool has_delim = false;
  if (fixed) {
    nbytes = static_cast<int>(strlen(w));
    for (int k = 0; k < nbytes; k++)
      if (m.is_cdelim[static_cast<unsigned char>(w[k])]) has_delim = true;
  }
  if (fixed && !has_delim) return intern_keyword(m, w, style, length, 0, style2);
  int key = pattern_key_length(m, w, nbytes, fixed, length);
  return add_pattern_keyword(m, w, nbytes, fixed, key, style, style2);
}

void KovMode::make_keyword_table(const char* text) {
  memset(is_cdelim, 0, sizeof is_cdelim);
  for (const char* d = colour_delimiters ? colour_delimiters : " \t\n"; *d; d++)
    is_cdelim[static_cast<unsigned char>(*d)] = 1;
  is_cdelim[0] = 1;
  free_keyword_table();
  if (!text || !*text) return;
  std::string work(text);
  if (work.size() >= KEYWORD_WORK_SIZE) {
    fprintf(stderr, "Keyword text too long (max %d bytes): %s\n", KEYWORD_WORK_SIZE - 1, name);
    return;
  }
  keyword_table = new KeywordRec[KW_TABLE_SLOTS]();
  for (int i = 0; i < KW_PATTERN_SLOTS; i++) kw_patterns()[i].len = -2;

  size_t pos = 0;
  while (pos < work.size()) {
    size_t eol = work.find('\n', pos);
    if (eol == std::string::npos) eol = work.size();
    std::string line = work.substr(pos, eol - pos);
    size_t line_start = pos;
    pos = eol + 1;

    KeywordLine k;
    if (split_keyword_line(line, k) <= 0) continue;
    if (k.rest >= line.size() && k.word[0] == '$') {
      // A list name stands for its lines, read in its place.
      std::string lines;
      if (!expand_list(k.word, k.style_name, lines)) {
        syntax("unknown list name: %s", k.word.c_str());
        continue;
      }
      if (work.size() - line.size() + lines.size() >= KEYWORD_WORK_SIZE) {
        fprintf(stderr, "Keyword text too long after expanding %s (max %d bytes)\n", k.word.c_str(),
                KEYWORD_WORK_SIZE - 1);
        continue;
      }
      work.replace(line_start, eol < work.size() ? line.size() + 1 : line.size(), lines);
      pos = line_start;
      continue;
    }
    int style = string2style(k.style_name.c_str());
    int style2 = second_style(*this, line, k.rest);
    if (add_keyword(*this, k.word, style, style2) == KeywordAdded::TableFull) return;
  }
}

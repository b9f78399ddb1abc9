// The mode's alias table: abbreviations that expand-alias turns into their
// templates, looked up in file order.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <cstring>
#include <memory>
#include <vector>

#include "core/char_bounds.h"
#include "core/kov_widget.h"
#include "core/regexp.h"
#include "modes/kov_mode.h"
#include "spelling/alias.h"

// Tables and texts outlive the modes that asked for them (modes are never
// freed while the program runs; tests rebuild modes and leave these here).
static std::vector<std::unique_ptr<unsigned char, decltype(&free)>>& alias_blocks() {
  static std::vector<std::unique_ptr<unsigned char, decltype(&free)>> blocks;
  return blocks;
}

void KovMode::build_alias_table() {
  if (alias_built) return;
  alias_built = true;
  if (!alias_text || !*alias_text) return;
  unsigned char* copy = nullptr;
  std::string text(alias_text);
  int count = 0;
  Alias* table = make_alias_table(reinterpret_cast<unsigned char*>(&text[0]), count, false, &copy, false, nullptr);
  alias_blocks().emplace_back(copy, &free);
  alias_blocks().emplace_back(reinterpret_cast<unsigned char*>(table), &free);
  alias_table = table;
  alias_count = count;
}

// A pattern key run on the prefix: a leading '^' asks that the prefix begin
// a line, a trailing unescaped '$' that it end one and that the match reach
// its end. Every match must end with the prefix, since it is the text before
// the cursor that is replaced. The key is compiled with its replacement, so that _dosub can
// expand the match afterwards; start and end receive the match's bounds.
bool alias_pattern_match(KovWidget* w, const Alias& a, const unsigned char* prefix, int length, int& start,
                         int& end) {
  std::string key(a.word);
  bool at_line_start = false, at_line_end = false;
  if (!key.empty() && key[0] == '^') {
    at_line_start = true;
    key.erase(0, 1);
  }
  if (key.size() >= 2 && key.back() == '$' && key[key.size() - 2] != '\\') {
    at_line_end = true;
    key.pop_back();
  }
  int64_t from = w->prefix_at;
  if (at_line_start && from > 0 && w->text_start[from - 1] != '\n') return false;
  if (at_line_end && w->text_start + from + length < w->text_end && w->text_start[from + length] != '\n')
    return false;
  if (_compsub(key.c_str(), a.text)) return false;
  // Run in place: _dosub later reads the groups out of the same bytes.
  if (prefix[length] != 0) return false;
  char* s = const_cast<char*>(reinterpret_cast<const char*>(prefix));
  char* match = nullptr;
  char* e = my_re_exec(s, match);
  // The match ends at the cursor: what it replaces runs to the prefix's end.
  if (!e || !match || e != s + length) return false;
  start = static_cast<int>(match - s);
  end = static_cast<int>(e - s);
  return true;
}

// An alias entry matches the prefix.
static bool alias_matches(KovWidget* w, const Alias& a, const unsigned char* prefix, int length,
                          bool from_alias_table) {
  if (a.flag) {
    int start = 0, end = 0;
    if (!alias_pattern_match(w, a, prefix, length, start, end)) return false;
    w->match_start = start;
    w->match_end = end;
    return true;
  }
  size_t klen = strlen(a.word);
  if (klen < static_cast<size_t>(length) || memcmp(a.word, prefix, length) != 0) return false;
  w->match_start = 0;
  w->match_end = length;
  bool has_text = a.text != a.word;
  if (!has_text) return true;
  if (KovWidget::alias_prefix && !from_alias_table) return true;
  return klen == static_cast<size_t>(length);
}

static Alias* alias_scan(KovWidget* w, KovMode* m, Alias* from, const unsigned char* prefix, int length,
                         bool only) {
  m->build_alias_table();
  if (!m->alias_table) return nullptr;
  for (Alias* a = from; a && a->word; a++)
    if (alias_matches(w, *a, prefix, length, only)) return a;
  return nullptr;
}

// The first identifier of the list from `from` that extends the prefix by
// whole characters: in a UTF-8 text a Latin-1 letter (ð) is no first byte
// of a word's letter kept raw (🚀).
static Alias* list_scan(Alias* from, const unsigned char* prefix, int length, bool utf8) {
  for (Alias* a = from; a && a->word; a++) {
    const unsigned char* word = reinterpret_cast<const unsigned char*>(a->word);
    if (a->length > length && memcmp(word, prefix, length) == 0 &&
        char_boundary(word, word + length, word + a->length, utf8))
      return a;
  }
  return nullptr;
}

Alias* KovMode::get_first(unsigned char* prefix, int length, KovWidget* w, int source, bool from_alias_table) {
  switch (source) {
    case 0:
      build_alias_table();
      return alias_scan(w, this, alias_table, prefix, length, from_alias_table);
    case 1:
      if (!w->word_list || w->list_for_spelling) w->buffer2dict(true);
      return list_scan(w->word_list, prefix, length, w->chars_utf8());
    case 2:
      return prefix_search(prefix, length, dict[DICT_USER], dict_count[DICT_USER]);
    case 3: {
      int k = w->alt_lang && dict_count[DICT_ALT] > 0 ? DICT_ALT : DICT_MAIN;
      Alias* a = prefix_search(prefix, length, dict[k], dict_count[k]);
      free(w->completion_candidates);
      w->completion_candidates = nullptr;
      w->completion_count = w->completion_cursor = 0;
      if (!a) return nullptr;
      std::vector<Alias*> found;
      for (; a->word && folded_prefix(prefix, length, a->word); a++) found.push_back(a);
      glob_dictable = dict[k];
      glob_freq = dict_freq[k];
      if (glob_freq)
        std::stable_sort(found.begin(), found.end(),
                         [](Alias* x, Alias* y) { return freq_compare(&x, &y) < 0; });
      w->completion_candidates = static_cast<Alias**>(calloc(found.size() + 1, sizeof(Alias*)));
      memcpy(w->completion_candidates, found.data(), found.size() * sizeof(Alias*));
      w->completion_count = static_cast<int>(found.size());
      return found[0];
    }
  }
  return nullptr;
}

Alias* KovMode::get_next(unsigned char* prefix, int length, KovWidget* w, Alias* current, int source,
                         bool from_alias_table) {
  if (!current) return nullptr;
  switch (source) {
    case 0:
      return alias_scan(w, this, current + 1, prefix, length, from_alias_table);
    case 1:
      return list_scan(current + 1, prefix, length, w->chars_utf8());
    case 2:
      return current[1].word && folded_prefix(prefix, length, current[1].word) ? current + 1 : nullptr;
    case 3:
      if (!w->completion_candidates || w->completion_cursor + 1 >= w->completion_count) return nullptr;
      return w->completion_candidates[++w->completion_cursor];
  }
  return nullptr;
}

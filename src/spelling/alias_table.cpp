// The mode's alias table: abbreviations that expand-alias turns into their
// templates, looked up in file order.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <cstring>
#include <memory>
#include <vector>

#include "core/kov_widget.h"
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

// An alias entry matches the prefix. Pattern keys wait for the substitution
// engine and match nothing.
static bool alias_matches(const Alias& a, const unsigned char* prefix, int length, bool from_alias_table) {
  if (a.flag) return false;
  size_t klen = strlen(a.word);
  if (klen < static_cast<size_t>(length) || memcmp(a.word, prefix, length) != 0) return false;
  bool has_text = a.text != a.word;
  if (!has_text) return true;
  if (KovWidget::alias_prefix && !from_alias_table) return true;
  return klen == static_cast<size_t>(length);
}

static Alias* alias_scan(KovMode* m, Alias* from, const unsigned char* prefix, int length, bool only) {
  m->build_alias_table();
  if (!m->alias_table) return nullptr;
  for (Alias* a = from; a && a->word; a++)
    if (alias_matches(*a, prefix, length, only)) return a;
  return nullptr;
}

// The first identifier of the list from `from` that extends the prefix.
static Alias* list_scan(Alias* from, const unsigned char* prefix, int length) {
  for (Alias* a = from; a && a->word; a++)
    if (a->length > length && memcmp(a->word, prefix, length) == 0) return a;
  return nullptr;
}

Alias* KovMode::get_first(unsigned char* prefix, int length, KovWidget* w, int source, bool from_alias_table) {
  switch (source) {
    case 0:
      build_alias_table();
      return alias_scan(this, alias_table, prefix, length, from_alias_table);
    case 1:
      if (!w->word_list || w->list_for_spelling) w->buffer2dict(true);
      return list_scan(w->word_list, prefix, length);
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
      return alias_scan(this, current + 1, prefix, length, from_alias_table);
    case 1:
      return list_scan(current + 1, prefix, length);
    case 2:
      return current[1].word && folded_prefix(prefix, length, current[1].word) ? current + 1 : nullptr;
    case 3:
      if (!w->completion_candidates || w->completion_cursor + 1 >= w->completion_count) return nullptr;
      return w->completion_candidates[++w->completion_cursor];
  }
  return nullptr;
}

// Word completion: expand-alias replaces the word before the cursor by
// candidates from the alias table, the buffer, the personal dictionary and
// the main dictionary in turn; any other command accepts the candidate.
#include <cstring>
#include <string>

#include "core/char_bounds.h"
#include "core/kov_widget.h"
#include "core/regexp.h"
#include "modes/kov_mode.h"
#include "spelling/alias.h"

static const char* const expand_msg[4] = {"=> Alias table", "=> Current buffer", "=> Personal dictionary",
                                          "=> Main dictionary"};

// The source exists for this mode (3 is the first dictionary in use).
static bool source_present(KovWidget* w, KovMode* m, int source) {
  switch (source) {
    case 0: m->build_alias_table(); return m->alias_count > 0;
    case 2: return m->dict_count[KovMode::DICT_USER] > 0;
    case 3: return m->dict_count[w->alt_lang && m->dict_count[KovMode::DICT_ALT] > 0 ? 1 : 0] > 0;
  }
  return true;
}

static KovMode* completion_mode(KovWidget* w) {
  KovMode* m = w->dict_mode();
  if (m && m == w->mode) return m;
  if (w->mode) w->mode->load_dictionaries();
  return w->mode ? w->mode : m;
}

// Writes the template of text into out (at most size bytes), returning the
// length; cursor receives the offset of the "|*" code or -1.
static int expand_template(KovWidget* w, const char* text, unsigned char* out, int size, int& cursor) {
  cursor = -1;
  bool tabs = false;
  int indent = -1;
  int n = 0;
  auto put = [&](unsigned char c) {
    if (n < size) out[n++] = c;
  };
  auto newline = [&](int delta) {
    if (indent < 0) indent = w->get_indent(false, &tabs, nullptr);
    int step = w->tab_equiv > 0 ? w->tab_equiv : 4;
    int cols = indent + delta * step;
    put('\n');
    if (cols < 0) cols = 0;
    if (tabs)
      for (; cols >= step; cols -= step) put('\t');
    for (; cols > 0; cols--) put(' ');
  };
  for (const char* p = text; *p; p++) {
    if (*p == '\\' && p[1]) {
      put(static_cast<unsigned char>(*++p));
    } else if (*p == '|' && p[1] && strchr("*+-in", p[1])) {
      switch (*++p) {
        case '*': cursor = n; break;
        case '+': newline(1); break;
        case '-': newline(-1); break;
        case 'i': newline(0); break;
        default: put('\n');
      }
    } else {
      put(static_cast<unsigned char>(*p));
    }
  }
  return n;
}

bool KovWidget::try_expand(bool restore, unsigned char key) {
  unsigned char* at = text_start + prefix_at + match_start;
  if (at + expansion_length > text_end || (completion_pending && edit_count != completion_edits)) {
    // The text changed under the candidate: nothing of it is to be trusted.
    completion_pending = false;
    completion_current = nullptr;
    return false;
  }
  // The candidate is logged once final, as one insertion of the bytes then
  // standing in the prefix's place (close_completion): a letter kept apart
  // from the codes next to it may change only bytes of that stretch, or
  // undo would not give back the text as it was.
  push_undo_off();
  hold_letters();
  auto written = [&](int n) {
    int64_t before = length();
    release_letters(true);
    expansion_length = n + static_cast<int>(length() - before);
    pop_undo_off();
  };
  if (restore) {
    if (saved_capital) completion_prefix[0] = saved_capital;
    saved_capital = 0;
    int n = prefix_length - match_start;
    replace_word(at, expansion_length, completion_prefix + match_start, n);
    set_point(at + n);
    completion_pending = false;
    written(n);
    return true;
  }
  Alias* a = completion_current;
  const char* source = a->text;
  if (a->flag) {
    // The replacement of the pattern's match, made again for this key.
    int ms = 0, me = 0;
    if (!alias_pattern_match(this, *a, completion_prefix, prefix_length, ms, me)) {
      written(expansion_length);
      return false;
    }
    source = _dosub(reinterpret_cast<char*>(completion_prefix) + ms, reinterpret_cast<char*>(completion_prefix) + me);
    if (!source) {  // an expansion that does not fit is not cut
      written(expansion_length);
      return false;
    }
  }
  int cursor = -1;
  int n = expand_template(this, source, expansion, static_cast<int>(sizeof expansion) - 1, cursor);
  if (key && n < static_cast<int>(sizeof expansion)) expansion[n++] = key;
  if (saved_capital && a->text == a->word && n > 0) expansion[0] = raised(expansion[0]);
  replace_word(at, expansion_length, expansion, n);
  set_point(at + (cursor >= 0 ? cursor : n));
  completion_offset = cursor;
  written(n);
  completion_pending = true;
  completion_edits = edit_count;
  return true;
}

void KovWidget::close_completion(bool raise_count) {
  if (completion_pending && completion_current && !monoline && edit_count == completion_edits) {
    if (raise_count && completion_source == 3) {
      KovMode* m = completion_mode(this);
      int k = alt_lang && m && m->dict_count[KovMode::DICT_ALT] > 0 ? 1 : 0;
      Alias* table = m ? m->dict[k] : nullptr;
      uint16_t* freq = m ? m->dict_freq[k] : nullptr;
      if (freq && completion_current >= table && completion_current < table + m->dict_count[k]) {
        uint16_t& c = freq[completion_current - table];
        if (c < 65535) c++;
      }
    }
    // One undo group: the typed prefix replaced by the completed text.
    int64_t at = prefix_at + match_start;
    if (at + expansion_length <= length()) {
      undo_write_block(UNDO_COMMAND, static_cast<int>(at), nullptr, 0, nullptr);
      undo_write_block(UNDO_DELETE, static_cast<int>(at), completion_prefix + match_start, prefix_length - match_start,
                       nullptr);
      undo_write_block(UNDO_INSERT, static_cast<int>(at), text_start + at, expansion_length, style_start + at);
      modify_buffer(true);
      if (recording_macro) {
        // Replayed as the edit it was: back over the prefix, remove it, put
        // the word. The motion and the deletion count characters: a letter
        // kept as raw UTF-8 is one.
        const unsigned char* p = completion_prefix + match_start;
        const unsigned char* end = completion_prefix + prefix_length;
        int n = 0;
        for (; p < end; p += char_len(p, end, chars_utf8())) n++;
        std::string done(reinterpret_cast<char*>(text_start + at), expansion_length);
        append_macro_step({static_cast<KovCmd>(&KovWidget::backward_char), n, nullptr});
        append_macro_step({static_cast<KovCmd>(&KovWidget::delete_char), -n, nullptr});
        append_macro_step({static_cast<KovCmd>(&KovWidget::insert_string), expansion_length, &done[0]});
      }
    }
  }
  completion_pending = false;
  not_completing = false;
  completion_current = nullptr;
  completion_source = 0;
  completion_key = -1;
  saved_capital = 0;
}

void KovWidget::complete_word_hook() { close_completion(true); }

bool KovWidget::expand_alias(int n, void* arg) {
  if (edit_refused()) return false;
  bool only = named_arg(arg, "from_alias_table");
  int key = is_string_arg(arg) ? n : arg_key(arg);
  int count = is_string_arg(arg) ? 1 : n;
  unsigned char key_char = static_cast<unsigned char>(key & 0xFF);
  KovMode* m = completion_mode(this);
  auto insert_key = [&]() {
    repeat_step = {&KovWidget::self_insert, count, key_arg(key_char)};
    return self_insert(count, key_arg(key_char));
  };
  if (!m) return insert_key();

  // The next candidate of the source; at its end the prefix comes back and
  // the next press goes on with the next source.
  auto advance = [&]() -> bool {
    int old_start = match_start;
    Alias* next = m->get_next(completion_prefix, prefix_length, this, completion_current, completion_source, from_alias_only);
    if (next && match_start != old_start) {
      // Another pattern's match begins elsewhere: the prefix comes back first.
      int new_start = match_start;
      match_start = old_start;
      try_expand(true, 0);
      match_start = new_start;
      expansion_length = prefix_length - new_start;
    }
    if (next) {
      completion_current = next;
      try_expand(false, from_alias_only ? key_char : 0);
      return true;
    }
    try_expand(true, 0);
    completion_current = nullptr;
    if (!from_alias_only) {
      int s = completion_source;
      for (int i = 0; i < 4; i++) {
        s = (s + 1) & 3;
        if (s == 1 || source_present(this, m, s)) break;
      }
      completion_source = s;
      not_completing = true;  // the next press starts that source
      completion_key = key;
    }
    return false;
  };

  if (completion_pending && key != completion_key) {
    try_expand(true, 0);
    close_completion(false);
    return true;
  }
  if (completion_pending && edit_count != completion_edits) close_completion(false);
  if (completion_pending && completion_current) {
    advance();
    return true;
  }

  bool continuing = not_completing && key == completion_key;
  open_undo_group();
  if (sel_active) {
    // A completion is recorded once it is final, as an edit of its word:
    // the selection it replaced is a step of its own.
    if (recording_macro) append_macro_step({static_cast<KovCmd>(&KovWidget::delete_char), 1, nullptr});
    delete_selection();
  }
  unsigned char* s = point;
  while (s > text_start && !is_delimiter(s[-1])) s--;
  int len = static_cast<int>(point - s);
  if (len == 0 || len > 255) {
    close_completion(false);
    return insert_key();
  }
  memcpy(completion_prefix, s, len);
  completion_prefix[len] = 0;
  unsigned char typed[256];
  memcpy(typed, s, len);
  prefix_length = len;
  prefix_at = offset(s);
  match_start = 0;
  match_end = len;
  expansion_length = len;
  from_alias_only = only;
  completion_key = key;
  if (!continuing) completion_source = 0;
  not_completing = false;
  int start = only ? 0 : completion_source;
  int tries = only ? 1 : 4;
  for (int i = 0; i < tries; i++) {
    int src = (start + i) & 3;
    if (saved_capital) completion_prefix[0] = saved_capital;
    saved_capital = 0;
    if (src == 3 && spell_upper(completion_prefix[0])) {
      saved_capital = completion_prefix[0];
      completion_prefix[0] = lowered(completion_prefix[0]);
    }
    Alias* a = m->get_first(completion_prefix, len, this, src, only);
    if (!a) continue;
    completion_source = src;
    completion_current = a;
    expansion_length = len - match_start;
    message("%s", expand_msg[src]);
    try_expand(false, only ? key_char : 0);
    // A word already complete goes on to the next candidate at once.
    if (expansion_length == len && memcmp(text_start + prefix_at, typed, len) == 0) {
      if (!advance()) {
        close_completion(false);
        return insert_key();
      }
    }
    return true;
  }
  if (saved_capital) completion_prefix[0] = saved_capital;
  saved_capital = 0;
  close_completion(false);
  return insert_key();
}

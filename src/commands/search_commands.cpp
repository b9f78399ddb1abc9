// The search commands: incremental literal search in the prompt line, search
// for a given string (from a binding, a macro or repeat-command), emoji
// search, and the regular-expression searches. The found text is the
// highlight range for a few commands.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/kov_edit.h"
#include "commands/question_guard.h"
#include "core/char_bounds.h"
#include "core/kov_widget.h"
#include "dialogs/query.h"

namespace {

constexpr int ISEARCH_TEXT = 4096;   // prompt text the arrow keys search again

// The incremental search under way; the prompt's hooks are plain functions.
KovWidget* isearch_view = nullptr;
unsigned char* search_loc = nullptr;   // where the search started or last matched
bool searched_something = false;       // a search ran during this prompt
bool last_found = false;               // and found its text

bool printable(int key) { return (key >= 32 && key <= 126) || (key >= 161 && key <= 255); }

int pattern_length(const unsigned char* pat) { return static_cast<int>(strlen(reinterpret_cast<const char*>(pat))); }

// Where the point goes over as many characters as the pattern holds: over a
// match at the point, or back over the one that ends there. In a UTF-8
// buffer a match and its pattern may hold a character in different bytes,
// but never in a different number of characters.
unsigned char* over_pattern(const KovWidget* w, const unsigned char* pat, bool forward) {
  bool utf8 = w->chars_utf8();
  int n = pattern_length(pat);
  int chars = 0;
  for (const unsigned char* p = pat; p < pat + n; p += char_len(p, pat + n, utf8)) chars++;
  const unsigned char* p = w->point;
  for (int i = 0; i < chars; i++) {
    if (forward ? p >= w->text_end : p <= w->text_start) break;
    p = forward ? p + char_len(p, w->text_end, utf8) : char_before(w->text_start, p, w->text_end, utf8);
  }
  return const_cast<unsigned char*>(p);
}

// The prompt's current text, the way the incremental hooks see it.
void prompt_text(KovWidget* input, unsigned char* out, int size) {
  int64_t n = std::min<int64_t>(input->length(), size - 1);
  for (int64_t i = 0; i < n; i++) {
    unsigned char c = input->text_start[i];
    out[i] = c == 0xA0 && input->monoline ? '\n' : c;
  }
  out[n] = 0;
}

void found(KovWidget* w, bool ok) {
  last_found = ok;
  if (!ok) {
    // The earlier match no longer answers the pattern: its highlight goes.
    w->clear_highlight();
    w->message("Search Fails");
    w->set_point(search_loc);
  } else {
    w->message(nullptr);
    w->follow_point = true;
    w->redraw();
  }
  // The page shows where the search is now, as the draw would show it,
  // whether a draw comes before the next key of the question or not.
  w->lay_out_page();
}

// Each edit of the prompt searches its whole text again from where the
// search started.
void isearch_step(char* text, bool forward) {
  KovWidget* w = isearch_view;
  if (!w || !text) return;  // a null text: the prompt was cancelled
  w->set_point(search_loc);
  searched_something = true;
  unsigned char* pat = reinterpret_cast<unsigned char*>(text);
  if (!*pat) {
    last_found = false;
    w->clear_highlight();
    return;
  }
  if (!forward) {
    found(w, w->do_backward_search(pat));
    return;
  }
  KovBuffer::prev_was_forward = true;
  bool ok = w->forward_search(pat, true);
  if (ok) w->set_highlight(w->found_start, w->point);
  found(w, ok);
}

// What the incremental search under way did, for a macro that records it:
// each search in order, an edit of the prompt as 'E' LENGTH ':' TEXT and a
// key that searched on as 'A' KEY LENGTH ':' TEXT. Edits in a row search
// from the same place, so only the last one counts. The step a macro keeps
// puts the answer first, as 'R' LENGTH ':' TEXT.
std::string moves;
size_t last_edit_at = std::string::npos;  // where the last record begins, when it is an edit
bool moved_on = false;                    // a key searched on from a match

void add_move(std::string& to, char kind, int key, const char* text) {
  to += kind;
  if (kind == 'A') to += static_cast<char>(key);
  to += std::to_string(strlen(text)) + ':';
  to += text;
}

void note_move(char kind, int key, const unsigned char* text) {
  if (kind == 'E' && last_edit_at != std::string::npos) moves.resize(last_edit_at);
  last_edit_at = kind == 'E' ? moves.size() : std::string::npos;
  add_move(moves, kind, key, reinterpret_cast<const char*>(text));
  moved_on |= kind == 'A';
}

void forget_moves() {
  moves.clear();
  last_edit_at = std::string::npos;
  moved_on = false;
}

// One record of `m` from `at`: its kind, key and text; false at the end or
// at a record that is not whole.
bool next_move(const std::string& m, size_t& at, char& kind, int& key, std::string& text) {
  if (at >= m.size()) return false;
  kind = m[at++];
  key = 0;
  if (kind == 'A' && at < m.size()) key = static_cast<unsigned char>(m[at++]);
  size_t colon = m.find(':', at);
  if (colon == std::string::npos) return false;
  size_t n = strtoul(m.c_str() + at, nullptr, 10);
  if (n > m.size() - colon - 1) return false;
  text = m.substr(colon + 1, n);
  at = colon + 1 + n;
  return true;
}

void incremental_search(Query*, char* text) {
  if (text) note_move('E', 0, reinterpret_cast<unsigned char*>(text));
  isearch_step(text, true);
}
void bk_incremental_search(Query*, char* text) {
  if (text) note_move('E', 0, reinterpret_cast<unsigned char*>(text));
  isearch_step(text, false);
}

// Down and Ctrl+N go to the next match, Up and Ctrl+P to the previous one.
void search_on(KovWidget* w, unsigned char* pat, int key) {
  if (!*pat) return;
  searched_something = true;
  if (key == 14 || key == 131) {
    if (!w->do_forward_search(pat)) {
      w->message("Search Fails");
      return;
    }
    search_loc = w->found_start;
  } else if (key == 16 || key == 130) {
    if (!w->do_backward_search(pat)) {
      w->message("Search Fails");
      return;
    }
    search_loc = w->point;
  } else {
    return;
  }
  last_found = true;
  w->message(nullptr);
  w->hscroll = 0;
  w->follow_point = true;
  w->redraw();
  w->lay_out_page();
}

void arrow_fun(KovWidget* input, int key) {
  KovWidget* w = isearch_view;
  if (!w) return;
  unsigned char pat[ISEARCH_TEXT + 1];
  prompt_text(input, pat, sizeof pat);
  if (!*pat) return;
  note_move('A', key, pat);
  search_on(w, pat, key);
}

// A recorded incremental search run again in w: its searches as the
// prompt's hooks made them, from where the search begins; whether the last
// one found its text.
bool search_again(KovWidget* w, const std::string& m, bool forward) {
  search_loc = w->point;
  searched_something = false;
  last_found = false;
  KovBuffer::prev_was_forward = forward;
  isearch_view = w;
  size_t at = 0;
  char kind;
  int key;
  std::string text;
  next_move(m, at, kind, key, text);  // the answer
  while (next_move(m, at, kind, key, text)) {
    text += '\0';
    if (kind == 'E') isearch_step(&text[0], forward);
    else search_on(w, reinterpret_cast<unsigned char*>(&text[0]), key);
  }
  isearch_view = nullptr;
  return searched_something && last_found;
}

}  // namespace

std::string KovWidget::search_answer_of(const char* moves) {
  size_t at = 0;
  char kind;
  int key;
  std::string text;
  next_move(moves, at, kind, key, text);
  return text;
}

void KovWidget::set_highlight(unsigned char* from, unsigned char* to) {
  highlight_start = from;
  highlight_end = to;
  highlight_edits = edit_count;
  highlight_age = 3;  // this command, the next one, then it goes
  redraw();
}

void KovWidget::clear_highlight() {
  highlight_start = highlight_end = nullptr;
  highlight_age = 0;
  if (found_marked) {
    found_marked = false;
    highlight_string(nullptr);
  }
  redraw();
}

void KovWidget::mark_all_found(unsigned char* pat) {
  if (!highlight_all_found || monoline) return;
  highlight_string(pat);
  found_marked = true;
}

bool KovWidget::do_forward_search(unsigned char* pat) {
  int n = pattern_length(pat);
  if (n == 0) return false;
  unsigned char* before = point;
  // After a backward search the point is on the match: pass it first.
  if (!prev_was_forward) set_point(over_pattern(this, pat, true));
  prev_was_forward = true;
  if (!forward_search(pat, true)) {
    set_point(before);
    return false;
  }
  set_highlight(found_start, point);
  follow_point = true;
  return true;
}

bool KovWidget::do_backward_search(unsigned char* pat) {
  int n = pattern_length(pat);
  if (n == 0) return false;
  unsigned char* before = point;
  // After a forward search the point is just past the match: go back over it.
  if (prev_was_forward) set_point(over_pattern(this, pat, false));
  prev_was_forward = false;
  if (!backward_search(pat)) {
    set_point(before);
    return false;
  }
  set_highlight(point, found_end);
  follow_point = true;
  return true;
}

// The match just found, everywhere when highlight_all_found asks so.
static void show_found(KovWidget* w, unsigned char* pat) {
  w->mark_all_found(pat);
  w->hscroll = 0;
  w->follow_point = true;
}

bool KovWidget::search_command(int numarg, void* arg, bool forward, bool by_default) {
  exact_case = case_sensitive;
  KovCmd self = by_default ? &KovWidget::default_search
                           : forward ? static_cast<KovCmd>(&KovWidget::forward_search)
                                     : static_cast<KovCmd>(&KovWidget::backward_search);
  if (is_string_arg(arg) && typed_answer(arg, ANSWER_MOVES)) {
    // An incremental search whose keys searched on from a match.
    std::string answer = search_answer_of(static_cast<const char*>(arg));
    if (!search_again(this, static_cast<const char*>(arg), forward)) {
      message("Search Fails");
      return false;
    }
    mark_all_found(reinterpret_cast<unsigned char*>(&answer[0]));
    return true;
  }
  if (is_string_arg(arg)) {
    unsigned char* pat = reinterpret_cast<unsigned char*>(get_arg(static_cast<char*>(arg)));
    if (by_default && !*pat) return true;
    bool ok;
    if (typed_answer(arg)) {
      // As its question ran it: a pattern typed searched from the point,
      // one accepted as offered searched again.
      if (typed_answer(arg, ANSWER_SEARCHED)) prev_was_forward = forward;
      ok = forward ? do_forward_search(pat) : do_backward_search(pat);
    } else if (forward) {
      ok = do_forward_search(pat);
    } else {
      prev_was_forward = false;
      ok = backward_search(pat);
      if (ok) set_highlight(point, found_end);
    }
    if (!ok) {
      message("Search Fails");
      return false;
    }
    show_found(this, pat);
    return true;
  }

  int key = arg_key(arg);
  Query* q = owner ? owner->query : nullptr;
  bool came_forward = prev_was_forward;  // the direction of the search before this one
  search_loc = point;
  searched_something = false;
  last_found = false;
  prev_was_forward = forward;
  isearch_view = this;
  forget_moves();
  if (forward && printable(key)) {
    // The key itself starts the pattern (^S then a letter, all the bytes of
    // a raw UTF-8 one); the prompt goes on from this search, so accepting it
    // does not pass the first match.
    std::string first(1, static_cast<char>(key));
    if (command_letter.size() > 1 && static_cast<unsigned char>(command_letter[0]) == key) first = command_letter;
    snprintf(search_pattern, sizeof search_pattern, "%s", first.c_str());
    searched_something = true;
    unsigned char* pat = reinterpret_cast<unsigned char*>(search_pattern);
    note_move('E', 0, pat);
    bool ok = forward_search(pat, true);
    if (ok) set_highlight(found_start, point);
    found(this, ok);
  }
  if (!q) {
    // Without a prompt line the key's own search is the whole search.
    isearch_view = nullptr;
    if (searched_something) return last_found;
    message("Search Aborted");
    return false;
  }
  owner->focus_view = this;
  q->change_cb = forward ? incremental_search : bk_incremental_search;
  q->key_cb = arrow_fun;
  KovEdit* e = owner;
  intptr_t r = q->show(forward ? "Incremental Search:" : "Backward Search:", QUERY_ISEARCH, nullptr,
                       search_pattern, false, false, nullptr, nullptr, false);
  if (!window_still_open(e)) {
    isearch_view = nullptr;
    return window_gone();
  }
  q->change_cb = nullptr;
  q->key_cb = nullptr;
  isearch_view = nullptr;
  take_focus();
  const char* answer = reinterpret_cast<const char*>(r);
  if (!answer || !*answer) {
    message("Search Aborted");
    return false;
  }
  repeat_text = answer;
  repeat_step = {self, numarg, &repeat_text[0], 0, searched_something ? ANSWER_SEARCHED : ANSWER_TYPED};
  // A key that searched on from a match moved where the later edits search
  // from: a macro does all the searches again (a repetition only the last).
  if (moved_on && recording_macro) {
    search_moves.clear();
    add_move(search_moves, 'R', 0, answer);
    search_moves += moves;
    macro_step = {self, numarg, &search_moves[0], 0, ANSWER_MOVES};
  }
  forget_moves();
  do_save_state = true;
  unsigned char* pat = reinterpret_cast<unsigned char*>(&repeat_text[0]);
  if (searched_something) {
    if (!last_found) {
      message("Search Fails");
      return false;
    }
    mark_all_found(pat);
    return true;
  }
  // The default accepted unchanged: a search in the other direction than the
  // last one first passes the match it left the point at.
  prev_was_forward = came_forward;
  bool ok = forward ? do_forward_search(pat) : do_backward_search(pat);
  if (!ok) {
    message("Search Fails");
    return false;
  }
  show_found(this, pat);
  return true;
}

bool KovWidget::default_search(int numarg, void* arg) { return search_command(numarg, arg, true, true); }
bool KovWidget::forward_search(int numarg, void* arg) { return search_command(numarg, arg, true, false); }
bool KovWidget::backward_search(int numarg, void* arg) { return search_command(numarg, arg, false, false); }

bool KovWidget::search_emoji(bool forward) {
  // An emoji code is a character of its own; in a UTF-8 buffer the same
  // bytes also continue raw sequences, inside which they are no emoji.
  bool utf8 = chars_utf8();
  auto emoji = [this, utf8](unsigned char* s) {
    return *s >= 0x80 && *s <= 0x9F && char_boundary(text_start, s, text_end, utf8);
  };
  unsigned char* p = nullptr;
  if (forward) {
    for (unsigned char* s = point + 1; s < text_end; s++)
      if (emoji(s)) {
        p = s;
        break;
      }
  } else {
    for (unsigned char* s = point; s > text_start;)
      if (emoji(--s)) {
        p = s;
        break;
      }
  }
  if (!p) {
    message("No emoji found.");
    return false;
  }
  goto_location(p);
  follow_point = true;
  return true;
}

bool KovWidget::forward_search_emoji(int, void*) { return search_emoji(true); }
bool KovWidget::backward_search_emoji(int, void*) { return search_emoji(false); }

bool KovWidget::regexp_search_command(int numarg, void* arg, bool forward) {
  const char* re;
  bool asked = false;
  if (is_string_arg(arg)) {
    re = get_arg(static_cast<char*>(arg));
  } else {
    Query* q = owner ? owner->query : nullptr;
    intptr_t r = 0;
    if (q) {
      KovEdit* e = owner;
      r = q->show(forward ? "Forward Regexpr Search:" : "Backward Regexpr Search:", QUERY_TEXT,
                  nullptr, regexp_pattern, false, false, nullptr, nullptr, false);
      if (!window_still_open(e)) return window_gone();
      take_focus();
    }
    if (!r) {
      message("Search Aborted");
      return false;
    }
    repeat_text = reinterpret_cast<const char*>(r);
    KovCmd self = forward ? &KovWidget::forward_regexp_search : &KovWidget::backward_regexp_search;
    repeat_step = {self, numarg, &repeat_text[0], 0, ANSWER_TYPED};
    re = repeat_text.c_str();
    asked = true;
  }
  unsigned char* other = nullptr;
  const char* err = forward ? forward_re_search(re, other) : backward_re_search(re, other);
  if (err) {
    message("%s", err);
    return false;
  }
  if (forward) set_highlight(other, point);
  else set_highlight(point, other);
  hscroll = 0;
  follow_point = true;
  if (asked) do_save_state = true;
  return true;
}

bool KovWidget::forward_regexp_search(int numarg, void* arg) { return regexp_search_command(numarg, arg, true); }
bool KovWidget::backward_regexp_search(int numarg, void* arg) { return regexp_search_command(numarg, arg, false); }

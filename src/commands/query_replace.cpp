// query-replace: asks a pattern and its replacement, then offers each match
// in turn and takes the answers as single keys through the dispatcher's
// pending state 24. Each replacement is its own undo group, so ^U takes back
// the last one alone.
#include <FL/Fl.H>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/kov_edit.h"
#include "commands/question_guard.h"
#include "core/char_bounds.h"
#include "commands/query_replace.h"
#include "core/kov_widget.h"
#include "core/regexp.h"
#include "dialogs/query.h"

char find_pattern[PATTERN_SIZE] = "";   // the pattern, or the combined answer once done
char repl_pattern[PATTERN_SIZE] = "";   // the replacement as typed

namespace {

const char* const KEYS_MESSAGE =
    "Skip: SP   Change: CR   Repl-all: ^R   Undo: ^U, ^-   Exit: ^G   Repl-last: ^L";
const char* const DONE_MESSAGE = "Undo: ^U, ^-   Exit: ^G   ";

char repl_string[PATTERN_SIZE + 1] = "";  // the last expanded replacement
char repsep = '/';                      // separator of the combined answer
char the_pattern[PATTERN_SIZE] = "";    // the pattern of the query-replace under way
int find_len = 0, repl_len = 0;
// The replacements made, for ^U: where each was, and whether it changed the
// text (an empty match replaced by nothing leaves no undo group to take back).
struct Replaced {
  int64_t at;
  bool edited;
};
std::vector<Replaced> replaced_at;

void copy_cut(char* to, const char* from, size_t n, size_t size) {
  if (n > size - 1) n = size - 1;
  memmove(to, from, n);
  to[n] = 0;
}

// "/old/new/" or "|old|new|": exactly three separators, the last at the end.
bool split_combined(const char* answer, std::string& pat, std::string& repl) {
  char sep = answer[0];
  if (sep != '/' && sep != '|') return false;
  size_t n = strlen(answer);
  int count = 0;
  for (size_t i = 0; i < n; i++) count += answer[i] == sep;
  if (count != 3 || n < 3 || answer[n - 1] != sep) return false;
  const char* second = strchr(answer + 1, sep);
  pat.assign(answer + 1, second - answer - 1);
  repl.assign(second + 1, answer + n - 1 - second - 1);
  repsep = sep;
  return true;
}

// The text that replaces the match [s, e) just found: the replacement as
// typed, or, for a regular expression, with "&" and the groups expanded (the
// groups are those of the last match). Every replacement is made of it.
// False when the expansion does not fit (re_failure says so): nothing is cut.
bool replacement_text(KovWidget* w, unsigned char* s, unsigned char* e, std::string& out) {
  if (!w->qrepl_regexp) {
    out.assign(repl_pattern, repl_len);
    return true;
  }
  int n = 0;
  const char* t = _dosub(reinterpret_cast<char*>(s), reinterpret_cast<char*>(e), &n);
  if (!t) return false;
  out.assign(t, n);
  return true;
}

// Whether offset x of w's text starts a line: a newline before it that is
// not a soft break, or the text's start.
bool starts_line(const KovWidget* w, int64_t x) {
  return x == 0 || (w->text_start[x - 1] == '\n' && w->style_start[x - 1] != SOFT_BREAK);
}

// The match offered is held in this mark slot: every edit, through either
// pane, carries it along as it carries the marks, so it stays at the match
// when the other pane changes the text before it.
constexpr int OFFER_MARK = 8;

// The combined answer goes back into find_pattern (cut to fit), so the next
// query-replace offers it again.
void memqrep() {
  char combined[PATTERN_SIZE * 2 + 4];
  snprintf(combined, sizeof combined, "%c%s%c%s%c", repsep, the_pattern, repsep, repl_pattern, repsep);
  copy_cut(find_pattern, combined, strlen(combined), sizeof find_pattern);
}

}  // namespace

// The answers of a query-replace as the argument of its repeat record:
// "L" or "R" (literal or regular expression), the separator of the combined
// answer or "-", the pattern's length, ":", the pattern, the replacement.
static std::string answered_arg(bool regexp, bool combined, const std::string& pat, const std::string& repl) {
  return std::string(1, regexp ? 'R' : 'L') + (combined ? repsep : '-') + std::to_string(pat.size()) + ":" + pat +
         repl;
}

static bool parse_answered(const char* a, bool& regexp, char& sep, std::string& pat, std::string& repl) {
  if ((a[0] != 'L' && a[0] != 'R') || !a[1]) return false;
  regexp = a[0] == 'R';
  sep = a[1];
  char* end = nullptr;
  unsigned long n = strtoul(a + 2, &end, 10);
  if (end == a + 2 || *end != ':' || n == 0 || n > strlen(end + 1)) return false;
  pat.assign(end + 1, n);
  repl = end + 1 + n;
  return true;
}

bool KovWidget::query_replace(int numarg, void* arg) {
  if (qrepl_state != 0 && pending_state == PENDING_QUERY_REPLACE) return qrepl_key(numarg);
  if (qrepl_state != 0) {
    // A click ended the key state under a query-replace: it is over.
    qrepl_state = 0;
    mark[OFFER_MARK] = nullptr;
    clear_highlight();
  }
  return qrepl_start(arg);
}

bool KovWidget::query_replace_key(int key, void*) {
  if (qrepl_state == 0 || pending_state != PENDING_QUERY_REPLACE) return false;
  return qrepl_key(key);
}

bool KovWidget::query_replace_answered(int, void* arg) {
  bool regexp;
  char sep;
  std::string pat, repl;
  if (!is_string_arg(arg) || !parse_answered(static_cast<const char*>(arg), regexp, sep, pat, repl)) return false;
  if (edit_refused() || !owner || owner->kind != 1 || !owner->query) return false;
  if (qrepl_state != 0) {
    pending_state = 0;
    qrepl_state = 0;
    mark[OFFER_MARK] = nullptr;
    clear_highlight();
  }
  qrepl_regexp = regexp;
  qrepl_combined = sep != '-';
  if (qrepl_combined) repsep = sep;
  else copy_cut(find_pattern, pat.data(), pat.size(), sizeof find_pattern);
  return qrepl_begin(pat, repl);
}

bool KovWidget::qrepl_start(void* arg) {
  if (edit_refused() || !owner || owner->kind != 1 || !owner->query) return false;
  Query* q = owner->query;
  KovEdit* e = owner;
  qrepl_regexp = is_string_arg(arg);
  qrepl_combined = false;
  intptr_t r = q->show(qrepl_regexp ? "Regexpr:" : "Search:", QUERY_TEXT, nullptr, find_pattern,
                       false, false, nullptr, nullptr, false);
  if (!window_still_open(e)) return window_gone();
  const char* answer = reinterpret_cast<const char*>(r);
  if (!answer || !*answer) {
    take_focus();
    qrepl_regexp = false;
    return false;
  }
  std::string pat, repl;
  if (split_combined(answer, pat, repl) && !pat.empty()) {
    qrepl_combined = true;
  } else {
    pat = answer;
    copy_cut(find_pattern, pat.data(), pat.size(), sizeof find_pattern);
    r = q->show("Replace by:", QUERY_TEXT, nullptr, repl_pattern, false, false, nullptr, nullptr, false);
    if (!window_still_open(e)) return window_gone();
    if (!r) {
      take_focus();
      qrepl_regexp = false;
      return false;
    }
    repl = reinterpret_cast<const char*>(r);
  }
  take_focus();
  // The answers become the argument of the repeat record (a copy while a
  // macro is recorded): repeating the command or replaying a macro replaces
  // them without asking.
  repeat_text = answered_arg(qrepl_regexp, qrepl_combined, pat, repl);
  repeat_step = {&KovWidget::query_replace_answered, 0, &repeat_text[0]};
  return qrepl_begin(pat, repl);
}

bool KovWidget::qrepl_begin(const std::string& pat, const std::string& repl) {
  // A replacement that does not fit is refused, never cut.
  if (repl.size() >= sizeof repl_pattern) {
    message("%s", RE_REPL_TOO_LONG);
    qrepl_regexp = false;
    return false;
  }
  copy_cut(the_pattern, pat.data(), pat.size(), sizeof the_pattern);
  copy_cut(repl_pattern, repl.data(), repl.size(), sizeof repl_pattern);
  find_len = static_cast<int>(strlen(the_pattern));
  repl_len = static_cast<int>(strlen(repl_pattern));
  exact_case = case_sensitive;
  qrepl_count = 0;
  replaced_at.clear();
  if (qrepl_regexp) {
    if (const char* err = _compsub(the_pattern, repl_pattern, chars_utf8())) {
      message("%s", err);
      qrepl_regexp = false;
      if (qrepl_combined) memqrep();
      return false;
    }
  }
  qrepl_match_len = -1;  // nothing offered yet: seek from the point itself
  if (!qrepl_next()) {
    // A search that gave up (too costly, or ^G) says so rather than "not found".
    message("%s", qrepl_regexp && re_failure() ? re_failure() : "Search Fails");
    qrepl_state = 0;
    qrepl_regexp = false;
    if (qrepl_combined) memqrep();
    return false;
  }
  pending_state = PENDING_QUERY_REPLACE;
  do_save_state = true;
  qrepl_stamp();
  message("%s", KEYS_MESSAGE);
  return true;
}

// Seeks the next match after the point; found, it is offered (state 1),
// else state 2.
bool KovWidget::qrepl_next() {
  // After an empty match the search steps over one character, or it would
  // find the same empty match for ever.
  if (qrepl_match_len == 0) {
    if (point >= text_end) {
      qrepl_state = 2;
      return false;
    }
    set_point(point + char_len(point, text_end, chars_utf8()));
  }
  bool ok;
  if (qrepl_regexp) {
    unsigned char* result = nullptr;
    int match_len = 0, result_len = 0;
    unsigned char* from = point;
    ok = forw_re_sub(reinterpret_cast<unsigned char*>(the_pattern),
                     reinterpret_cast<unsigned char*>(repl_pattern), result, match_len, result_len);
    // The empty line after a final newline is no line of the file: an empty
    // match there is not offered.
    if (ok && match_len == 0 && point == text_end && starts_line(this, length())) {
      set_point(from);
      ok = false;
    }
    if (ok) {
      qrepl_match_len = match_len;
      replacement_text(this, point - match_len, point, qrepl_result);
      copy_cut(repl_string, qrepl_result.data(), qrepl_result.size(), sizeof repl_string);
    }
  } else {
    unsigned char* end = forward_search(reinterpret_cast<unsigned char*>(the_pattern), point, text_end);
    ok = end != nullptr;
    if (ok) {
      unsigned char* start = found_start;
      goto_location(end);
      qrepl_match_len = static_cast<int>(end - start);
      replacement_text(this, start, end, qrepl_result);
      copy_cut(search_pattern, the_pattern, find_len, sizeof search_pattern);
    }
  }
  if (!ok) {
    qrepl_state = 2;
    mark[OFFER_MARK] = nullptr;
    return false;
  }
  qrepl_state = 1;
  mark[OFFER_MARK] = point - qrepl_match_len;
  qrepl_offered.assign(reinterpret_cast<const char*>(point - qrepl_match_len), qrepl_match_len);
  set_highlight(point - qrepl_match_len, point);
  hscroll = 0;
  follow_point = true;
  return true;
}

void KovWidget::qrepl_stamp() {
  qrepl_edits = edit_count;
  qrepl_twin = twin;
  qrepl_twin_edits = twin ? twin->edit_count : 0;
}

// Whether the match offered is still there, the same bytes at the place the
// edits carried it to, and (for a regular expression, whose match may hang on
// what is around it) still a match of the pattern there. The point is put at
// its end, where a replacement expects it.
bool KovWidget::qrepl_still_offered() {
  unsigned char* at = mark[OFFER_MARK];
  int64_t n = qrepl_match_len;
  if (!at || n < 0 || at < text_start || at > text_end || text_end - at < n ||
      static_cast<size_t>(n) != qrepl_offered.size() || memcmp(at, qrepl_offered.data(), n) != 0)
    return false;
  if (qrepl_regexp) {
    // Another search may have compiled its own expression meanwhile.
    if (_compsub(the_pattern, repl_pattern, chars_utf8())) return false;
    const unsigned char *ms, *me;
    if (!re_search(regexp_text(), at, end_of_line(at + n), ms, me) || ms != at || me != at + n) return false;
    std::string r;
    if (!replacement_text(this, at, at + n, r)) return false;
    qrepl_result = r;
    copy_cut(repl_string, r.data(), r.size(), sizeof repl_string);
  }
  if (point != at + n) set_point(at + n);
  return true;
}

bool KovWidget::qrepl_replace() {
  unsigned char* at = mark[OFFER_MARK];
  if (!at || at < text_start || qrepl_match_len < 0 || text_end - at < qrepl_match_len) return false;
  bool edits = qrepl_match_len > 0 || !qrepl_result.empty();
  if (edits) open_undo_group();
  replaced_at.push_back({offset(at), edits});
  LettersHeld held(this);
  set_point(at);
  KovBuffer::delete_char(qrepl_match_len);
  KovBuffer::insert_string(reinterpret_cast<const unsigned char*>(qrepl_result.data()),
                           static_cast<int>(qrepl_result.size()), nullptr);
  qrepl_count++;
  return true;
}

namespace {

// Progress of a replace-all that takes more than a moment, and ^G.
class ReplaceAllProgress {
 public:
  explicit ReplaceAllProgress(KovWidget* w) : w_(w), started_(Clock::now()), next_poll_(started_) {}
  // Looked at between matches: whether ^G was typed. Now and then the share
  // of the text searched so far is shown.
  bool stop(int64_t done, int64_t total) {
    Clock::time_point now = Clock::now();
    if (now < next_poll_) return false;
    next_poll_ = now + POLL_EVERY;
    if (now - started_ >= SHOW_AFTER && now >= next_show_) {
      next_show_ = now + SHOW_EVERY;
      w_->message("Replacing... %d%%", total > 0 ? static_cast<int>(done * 100 / total) : 100);
      Fl::flush();
    }
    return w_->interrupt_requested();
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr auto POLL_EVERY = std::chrono::milliseconds(20);
  static constexpr auto SHOW_AFTER = std::chrono::milliseconds(300);
  static constexpr auto SHOW_EVERY = std::chrono::milliseconds(100);
  KovWidget* w_;
  Clock::time_point started_, next_poll_, next_show_;
};

}  // namespace

// Replaces the match offered and every following one. The matches are found
// first, in the text as it is, as the loop replacing one at a time meets
// them: each search starts after the last replacement (one character further
// after an empty match), and a "^" there sees the replacement's last byte.
// Then they are made in one pass, with the undo records of single
// replacements. ^G stops the search between matches; what was found until
// then is replaced. Null, or why it stopped before the last match.
static const char* replace_all(KovWidget* w) {
  ReplacementList found;
  std::string text;
  const int64_t len = w->length();
  unsigned char* const base = w->text_start;
  auto add = [&](int64_t s, int64_t e, const std::string& r) {
    return found.add(s, e, r.data(), static_cast<int64_t>(r.size()));
  };
  static const char* const NO_MEMORY = "Not enough memory: nothing replaced";
  // The match offered, checked by the caller: within the text.
  int64_t s = w->offset(w->mark[OFFER_MARK]), e = s + w->qrepl_match_len;
  if (s < 0 || e < s || e > len) return nullptr;
  if (!add(s, e, w->qrepl_result)) return NO_MEMORY;
  // Whether the place just past the last replacement starts a line in the
  // text being made.
  bool at_start = starts_line(w, s);
  bool after = w->qrepl_result.empty() ? at_start : w->qrepl_result.back() == '\n';
  if (w->qrepl_regexp) _compsub(the_pattern, repl_pattern, w->chars_utf8());  // the same program: kept
  ReText t = w->regexp_text();
  const char* why = nullptr;
  int stepped = 0;   // bytes of the character the point went past after an empty match
  ReplaceAllProgress progress(w);
  for (;;) {
    if (progress.stop(e, len)) {
      why = RE_INTERRUPTED;
      break;
    }
    int64_t from = e;
    t.from_starts_line = after;
    if (s == e) {
      if (e >= len) break;
      stepped = char_len(base + e, base + len, w->chars_utf8());
      from = e + stepped;
      t.from_starts_line = -1;
    }
    const unsigned char *ms, *me;
    if (w->qrepl_regexp) {
      if (!re_search(t, base + from, base + len, ms, me)) {
        why = re_failure();
        break;
      }
    } else {
      me = w->forward_search(reinterpret_cast<const unsigned char*>(the_pattern), base + from, base + len);
      if (!me) break;
      ms = w->found_start;
    }
    int64_t ns = ms - base, ne = me - base;
    at_start = ns == e && s != e ? after : starts_line(w, ns);
    if (ns == len && ne == len && at_start) break;  // the empty line after a final newline
    if (!replacement_text(w, const_cast<unsigned char*>(ms), const_cast<unsigned char*>(me), text)) {
      // One expansion that does not fit refuses them all: nothing is cut,
      // nothing is changed.
      return RE_REPL_TOO_LONG;
    }
    if (!add(ns, ne, text)) return NO_MEMORY;
    // The replacements alone would make a text past the bound: nothing is
    // replaced (nor can their offsets be kept).
    if (found.pool_size() > MAX_TEXT_BYTES) return "Text too large: an editor text stays below 2 GiB";
    after = text.empty() ? at_start : text.back() == '\n';
    s = ns;
    e = ne;
    stepped = 0;
  }
  // Asked to end (a signal): nothing is replaced, so that the text kept
  // is the one before the command. ^G replaces what was found.
  if (KovBuffer::stop_now()) return RE_INTERRUPTED;
  int64_t final_point = found.last()->end + found.growth() + stepped;
  const int64_t count = found.count();
  if (!w->replace_ranges(found, final_point)) {
    static std::string refused;  // why nothing was replaced, shown beside the count
    refused = w->last_message;
    return refused.c_str();
  }
  w->qrepl_count += static_cast<int>(count);
  return why;
}

void KovWidget::qrepl_end(const char* why) {
  qrepl_state = 0;
  pending_state = 0;
  mark[OFFER_MARK] = nullptr;
  clear_highlight();
  qrepl_regexp = false;
  // A replace-all that gave up says so beside the count of what it did.
  message("%s%s%d occurrence%s replaced", why ? why : "", why ? ": " : "", qrepl_count,
          qrepl_count >= 2 ? "s" : "");
  if (qrepl_combined) memqrep();
  qrepl_combined = false;
  replaced_at.clear();
  redraw();
}

// The other pane changed the text since query-replace last acted: the
// match offered may be gone, and the last undo group is that pane's edit, not
// the last replacement (those stay for undo proper).
static bool edited_elsewhere(const KovWidget* w) {
  return w->edit_count != w->qrepl_edits || w->twin != w->qrepl_twin ||
         (w->twin && w->twin->edit_count != w->qrepl_twin_edits);
}

bool KovWidget::qrepl_key(int key) {
  bool undo_key = key == 21 || key == 31 || key == 149;
  bool answers = key == ' ' || key == 13 || key == 12 || key == 18;
  if (edited_elsewhere(this)) replaced_at.clear();
  // An answer is for the match the user saw. Gone (an edit through the other
  // pane took it), the next match from where it was is offered instead, and
  // the answer waits for that one.
  if (qrepl_state == 1 && answers && !qrepl_still_offered()) {
    unsigned char* from = mark[OFFER_MARK];
    if (!from || from < text_start || from > text_end) from = point;
    set_point(from);
    clear_highlight();
    qrepl_match_len = -1;
    if (qrepl_next()) message("%s", KEYS_MESSAGE);
    else message("%s", qrepl_regexp && re_failure() ? re_failure() : DONE_MESSAGE);
    qrepl_stamp();
    redraw();
    return true;
  }
  bool done = qrepl_answer(key, undo_key);
  if (qrepl_state != 0) qrepl_stamp();
  return done;
}

bool KovWidget::qrepl_answer(int key, bool undo_key) {
  if (qrepl_state == 2) {
    if (key == 7) {
      qrepl_end();
      return true;
    }
    if (!undo_key || replaced_at.empty()) return false;
  }
  switch (key) {
    case ' ':
      break;
    case 13:
      qrepl_replace();
      break;
    case 12:
      qrepl_replace();
      qrepl_end();
      return true;
    case 18:
      qrepl_end(replace_all(this));
      return true;
    case 7:
      qrepl_end();
      return true;
    case 21: case 31: case 149: {
      if (replaced_at.empty()) return false;
      Replaced last = replaced_at.back();
      int64_t at = last.at;
      replaced_at.pop_back();
      qrepl_count--;
      if (last.edited) undo_redo(1, false);
      clear_highlight();
      // The restored match is offered again.
      set_point(text_start + std::min<int64_t>(at, length()));
      qrepl_match_len = -1;
      if (qrepl_next()) message("%s", KEYS_MESSAGE);
      else message("%s", DONE_MESSAGE);
      redraw();
      return true;
    }
    default:
      return false;
  }
  if (!qrepl_next()) {
    if (qrepl_count > 0) redraw();
    message("%s", qrepl_regexp && re_failure() ? re_failure() : DONE_MESSAGE);
  }
  redraw();
  return true;
}

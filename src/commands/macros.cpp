// The keyboard macro (recording, compaction, replay, saving and loading) and
// user commands defined with "defcmd".
#include <FL/Fl.H>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/kov_edit.h"
#include "core/char_bounds.h"
#include "core/char_code.h"
#include "core/kov_widget.h"
#include "dialogs/query.h"
#include "modes/config_parser.h"
#include "modes/kov_mode.h"

bool KovWidget::start_macro_learn(int, void*) {
  if (!KovEdit::editing_window(this) || read_only) return false;
  if (recording_macro) {
    message("Already in Macro Collection");
    return false;
  }
  clear_macro();
  recording_macro = true;
  message("Start Macro Collection");
  show_macro_indicator(true);
  return false;
}

// The "M" beside the mode button while a macro is recorded.
void KovWidget::show_macro_indicator(bool on) {
  KovEdit* e = KovEdit::editing_window(this);
  if (!e || !e->icon_box) return;
  if (on) {
    e->icon_box->image(KovEdit::icon("ml.png"));
    e->icon_box->show();
  } else {
    e->icon_box->hide();
  }
  e->status->layout();
  e->status->redraw();
}

// A run of one command becomes one step only where the counts add up to
// the same effect: typed characters (one insert-string), character, word
// and line motions, and single-key deletions (the sum negated, so that
// replaying deletes without filling the kill stack, as single presses do).
// Every other run replays step by step: two kill-end-of-line presses chain,
// two case changes cancel, which a count of 2 would not do.
// A typed key with a larger count stays one step, as it was typed: its text
// could take more pieces than the run has steps.
constexpr int MERGED_TYPING_COUNT = 64;
// The longest text of one insert-string step.
constexpr size_t PIECE_BYTES = 8191;

static bool merges(const CommandStep& s) {
  static const KovCmd motions[] = {
      static_cast<KovCmd>(&KovWidget::forward_char), static_cast<KovCmd>(&KovWidget::backward_char),
      &KovWidget::forward_word, &KovWidget::backward_word, &KovWidget::next_line, &KovWidget::prev_line};
  const bool typing = s.typing == 0 && s.count >= 1 && s.count <= MERGED_TYPING_COUNT;
  if (s.cmd == &KovWidget::type_letter) return typing;
  if (is_string_arg(s.arg)) return false;  // a bound text or a selection-extending motion
  // A NUL byte (^Q 0 0 0) would end the text of an insert-string step.
  if (s.cmd == &KovWidget::self_insert) return typing && arg_key(s.arg) != 0;
  if (s.cmd == static_cast<KovCmd>(&KovWidget::delete_char) || s.cmd == &KovWidget::rubout_char)
    return s.count == 1;  // a count of 2 or more keeps its text in the kill stack
  for (KovCmd m : motions)
    if (s.cmd == m) return s.count >= 1;
  return false;
}

// Typed characters: a byte of its own key, or a letter of several bytes.
static bool typed(const CommandStep& s) {
  return s.cmd == &KovWidget::self_insert || s.cmd == &KovWidget::type_letter;
}

static bool same_run(const CommandStep& a, const CommandStep& b) {
  return a.cmd == b.cmd || (typed(a) && typed(b));
}

static void compact_macro() {
  CommandStep* m = KovWidget::macro_buffer;
  int n = KovWidget::macro_length;
  // An undo or redo takes back or brings again what single keys did, key by
  // key: the steps before it stay as they were typed.
  int first_merging = 0;
  for (int i = 0; i < n; i++)
    if (m[i].cmd == &KovWidget::undo || m[i].cmd == &KovWidget::redo) first_merging = i + 1;
  int out = 0;
  for (int i = 0; i < n;) {
    int j = i + 1;
    if (i >= first_merging && merges(m[i]))
      while (j < n && same_run(m[j], m[i]) && merges(m[j])) j++;
    if (j - i == 1) {
      m[out++] = m[i];
    } else if (typed(m[i])) {
      // A Latin-1 letter typed before codes (ß then €) would read, in one
      // piece, as one UTF-8 character: the piece ends there, and the text
      // keeps them apart between the two insertions as between the keys.
      // A piece also ends after a key that typed a byte 0x80 and above: its
      // insertion met the text around the point (ß before 😀 writes the
      // emoji as its raw UTF-8, € after ð€€ one of those €), which inside
      // a piece it would not.
      std::vector<std::string> pieces(1);
      for (int k = i; k < j; k++) {
        std::string one = m[k].cmd == &KovWidget::type_letter ? static_cast<const char*>(m[k].arg)
                                                               : std::string(1, static_cast<char>(arg_key(m[k].arg)));
        const bool leads = one.size() == 1 && static_cast<unsigned char>(one[0]) >= 0x80;
        for (int c = 0; c < m[k].count; c++) {
          std::string joined = pieces.back() + one;
          int64_t at = static_cast<int64_t>(pieces.back().size());
          if (joined.size() > PIECE_BYTES ||
              letter_joined_across(reinterpret_cast<const unsigned char*>(joined.data()), at,
                                   static_cast<int64_t>(joined.size())) >= 0)
            pieces.push_back(one);
          else
            pieces.back() = joined;
        }
        if (leads) pieces.emplace_back();
        if (m[k].cmd == &KovWidget::type_letter) free(m[k].arg);
      }
      for (const std::string& text : pieces) {
        if (text.empty()) continue;
        char* s = static_cast<char*>(malloc(text.size() + 1));
        memcpy(s, text.c_str(), text.size() + 1);
        m[out++] = {static_cast<KovCmd>(&KovWidget::insert_string), static_cast<int>(text.size()), s};
      }
    } else {
      long long sum = 0;
      for (int k = i; k < j; k++) sum += m[k].count;
      if (sum > INT_MAX) sum = INT_MAX;
      KovCmd cmd = m[i].cmd;
      if (cmd == static_cast<KovCmd>(&KovWidget::delete_char) || cmd == &KovWidget::rubout_char) sum = -sum;
      m[out++] = {cmd, static_cast<int>(sum), m[i].arg};
    }
    i = j;
  }
  KovWidget::macro_length = out;
  m[out] = CommandStep();
}

bool KovWidget::stop_macro_learn(int, void*) {
  if (!KovEdit::editing_window(this) || read_only) return false;
  if (!recording_macro) {
    message("Not in Macro Collection");
    return false;
  }
  recording_macro = false;
  show_macro_indicator(false);
  message("Stop Macro Collection");
  compact_macro();
  return false;
}

// Macros and user commands may run each other (a loaded macro, a user
// command naming itself): past this depth they stop instead of exhausting
// the stack.
constexpr int MAX_COMMAND_NESTING = 32;
static int command_nesting = 0;

namespace {
struct NestingScope {
  NestingScope() { command_nesting++; }
  ~NestingScope() { command_nesting--; }
};
}  // namespace

static bool too_deep(KovWidget* w) {
  if (command_nesting < MAX_COMMAND_NESTING) return false;
  w->message("Commands nested too deep");
  return true;
}

// The mark given back after a replay or a user command. It is held in mark
// slot 9, which every edit carries along as it does the mark itself: an
// offset would point elsewhere once the steps changed the text before it.
// The slot's earlier holder (an enclosing replay) gets it back afterwards.
class KeptMark {
 public:
  explicit KeptMark(KovWidget* w) : w_(w), outer_(w->mark[9]) { w->mark[9] = w->mark[0]; }
  ~KeptMark() {
    if (!w_) return;   // the view is gone
    if (w_->mark[9] && w_->mark[9] >= w_->text_start && w_->mark[9] <= w_->text_end) w_->mark[0] = w_->mark[9];
    w_->mark[9] = outer_ && outer_ >= w_->text_start && outer_ <= w_->text_end ? outer_ : nullptr;
  }
  KeptMark(const KeptMark&) = delete;
  KeptMark& operator=(const KeptMark&) = delete;
  void forget() { w_ = nullptr; }

 private:
  KovWidget* w_;
  unsigned char* outer_;
};

bool KovWidget::exec_macro(int numarg, void*) {
  if (read_only || !KovEdit::editing_window(this)) return false;
  if (recording_macro) {
    message("No macro execution allowed while in collection phase!");
    return false;
  }
  if (numarg < 1) return true;
  // Checked before the repetitions: each would open an undo group of its own.
  if (macro_length < 1) {
    message("No macro recorded");
    return false;
  }
  if (too_deep(this)) return false;
  NestingScope nested;
  KeptMark kept(this);
  bool was_replaying = in_macro_replay;
  in_macro_replay = true;
  // A macro that undoes marks where its keys began undo groups (see
  // mark_replay_step); inside a user command's group it does not.
  bool undoes = false;
  for (int i = 0; i < macro_length; i++)
    undoes |= macro_buffer[i].cmd == &KovWidget::undo || macro_buffer[i].cmd == &KovWidget::redo;
  int64_t outer_group_at = replay_group_at;
  unsigned char outer_bounds = step_bounds;
  for (int r = 0; r < numarg; r++) {
    if (r > 0 && interrupted()) {
      repetition_stopped();
      break;
    }
    bool own_group = !no_cmd_records;
    // The repetition's group begins with the first record it writes: one
    // that starts with a redo redoes as the key did.
    if (own_group) group_owed = offset(point);
    else open_undo_group();
    unsigned char keep = no_cmd_records;
    no_cmd_records = 1;
    bool marks = undoes && own_group && undo_pointer() >= 0;
    replay_group_at = marks ? REPLAY_GROUP_OWED : -1;
    step_bounds = marks;
    // Each repetition starts as the recording did, after the key that
    // began it: no selection, no kill chain, the search highlight a command
    // older.
    after_command(&KovWidget::start_macro_learn);
    bool ok = true;
    for (int i = 0; i < macro_length && ok; i++) {
      CommandStep& s = macro_buffer[i];
      if (!s.cmd) {
        ok = false;
        break;
      }
      step_due = marks;
      // Each step is preceded and followed by what precedes and follows the
      // key it was recorded from; an answer to a query-replace, what keys
      // in a question did to the kill stack and what a key without a step
      // left are no commands of their own.
      bool command = s.cmd != &KovWidget::query_replace_key && s.cmd != &KovWidget::replay_kills &&
                     s.cmd != &KovWidget::replay_key_state;
      KovCmd typed_as = s.cmd == &KovWidget::type_letter ? &KovWidget::self_insert : s.cmd;
      if (command) before_command(typed_as, false);
      if (s.cmd != &KovWidget::kill_end_of_line && s.cmd != &KovWidget::emacs_kill_line) kill_append = false;
      // A step's count was given when it was recorded (Esc 1 ^G goes to
      // line 1, where a bare ^G goes nowhere).
      number_typed = true;
      ok = run_step(s);
      if (_goodbye_) {  // the step took this view away: touch nothing of it
        kept.forget();
        in_macro_replay = was_replaying;
        return false;
      }
      step_due = false;
      number_typed = false;
      if (!command) continue;
      last_cmd = typed_as;
      after_command(last_cmd);
    }
    no_cmd_records = keep;
    if (own_group) group_owed = -1;
    replay_group_at = outer_group_at;
    step_bounds = outer_bounds;
    if (!ok) {
      message("Error during macro execution");
      break;
    }
  }
  in_macro_replay = was_replaying;
  // The steps left the selection as the keys did; the key that ran the
  // replay takes nothing more away.
  keep_selection = true;
  return true;
}

bool KovWidget::replay_kills(int, void* noted) {
  return is_string_arg(noted) && apply_kill_journal(static_cast<const char*>(noted));
}

// What later keys read of the state, as bits: a selection shown, a kill
// chain, the replace modes, read-only, folding, a yank that yank-previous may
// still replace, a character typed last, and the search highlight's age.
enum : int {
  KEY_SELECTION = 1,
  KEY_KILL_CHAIN = 2,
  KEY_REPLACE = 4,
  KEY_WORD_REPLACE = 8,
  KEY_READ_ONLY = 16,
  KEY_FOLDED = 32,
  KEY_YANK_OPEN = 64,
  KEY_AFTER_TYPING = 128,
  KEY_HIGHLIGHT_SHIFT = 8,  // two bits of age
};

int KovWidget::key_state() const {
  return (sel_active ? KEY_SELECTION : 0) | (kill_append ? KEY_KILL_CHAIN : 0) | (replace_mode ? KEY_REPLACE : 0) |
         (word_replace_mode ? KEY_WORD_REPLACE : 0) | (read_only ? KEY_READ_ONLY : 0) | (folded ? KEY_FOLDED : 0) |
         (last_yanked_len > 0 ? KEY_YANK_OPEN : 0) | (last_cmd == &KovWidget::self_insert ? KEY_AFTER_TYPING : 0) |
         std::min(std::max(highlight_age, 0), 3) << KEY_HIGHLIGHT_SHIFT;
}

// A key that runs no recordable command, or one that fails without failing
// (a mode toggled, an octal code begun, a numeric argument) still changes
// what the keys after it read: it drops the selection, ends a kill chain,
// toggles a mode. Not being a step, it would leave the replay in another
// state than the recording; the change it made becomes a step instead (the
// state before it in the high half of the count, after it in the low).
void KovWidget::note_key_state(int before) {
  int now = key_state();
  if (now != before) append_macro_step({&KovWidget::replay_key_state, before << 16 | now, nullptr});
}

// The same change, made to the state the replay is in: a mode the key
// toggled is toggled, as typing the key again would.
bool KovWidget::replay_key_state(int change, void*) {
  int before = change >> 16, after = change & 0xFFFF, changed = before ^ after;
  if ((changed & KEY_SELECTION) && sel_active) {
    sel_active = 0;
    redraw();
  }
  if (changed & KEY_KILL_CHAIN) kill_append = after & KEY_KILL_CHAIN;
  // Through the toggles, which show the modes as typing them does.
  if (changed & KEY_REPLACE) toggle_replace_mode(1, nullptr);
  if (changed & KEY_WORD_REPLACE) toggle_word_replace_mode(1, nullptr);
  if (changed & KEY_READ_ONLY) toggle_read_only(1, nullptr);
  if (changed & KEY_FOLDED) toggle_wrap_mode(1, nullptr);
  if ((changed & KEY_YANK_OPEN) && !(after & KEY_YANK_OPEN)) close_pending_yank();
  int aged = (before >> KEY_HIGHLIGHT_SHIFT & 3) - (after >> KEY_HIGHLIGHT_SHIFT & 3);
  if (aged > 0 && highlight_age > 0) {
    highlight_age = std::max(0, highlight_age - aged);
    if (highlight_age == 0) clear_highlight();
  }
  if (changed & KEY_AFTER_TYPING) last_cmd = after & KEY_AFTER_TYPING ? &KovWidget::self_insert : &KovWidget::replay_key_state;
  return true;
}

// An insert-string line that the configuration lexer reads back as the text:
// only a backslash before a double quote is an escape there, so quotes get
// one and backslashes stay as they are. A text ending in a backslash cannot
// be closed that way: it is written with a blank after it, which the next
// line rubs out again (a negative count keeps it off the kill stack).
static std::string insert_line(const char* name, const char* s, size_t n) {
  std::string out = std::string("\t") + name + " (\"";
  for (size_t i = 0; i < n; i++) {
    if (s[i] == '"') out += '\\';
    out += s[i];
  }
  if (n > 0 && s[n - 1] == '\\') return out + " \");\n\trubout-char (-1);\n";
  return out + "\");\n";
}

bool KovWidget::save_macro(int, void* arg) {
  KovEdit* e = KovEdit::editing_window(this);
  if (!e) return false;
  if (macro_length == 0) {
    message("No macro to save");
    return false;
  }
  std::string path = file_name_arg(arg, "Save Macro:", "Save Macro", true, "*");
  if (path.empty()) return false;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !e->query_yes_no("File exists, overwrite it? [Y/n]", true))
    return false;
  int mask = decode_umask(path.c_str());
  mode_t old = mask >= 0 ? umask(static_cast<mode_t>(mask)) : 0;
  FILE* f = fopen(path.c_str(), "w");
  if (mask >= 0) umask(old);
  if (!f) {
    message("Cannot create '%s'", path.c_str());
    return false;
  }
  std::string text = "defcmd saved-macro () {\n";
  for (int i = 0; i < macro_length; i++) {
    const CommandStep& s = macro_buffer[i];
    const char* name = command_name(s.cmd);
    // A query-replace whose answers were recorded has no form in the
    // configuration language: saved, it asks them again.
    if (s.cmd == &KovWidget::query_replace_key) continue;
    // Nor has what keys typed in a question did to the kill stack: saved,
    // the question is asked again, or its answer is given as an argument.
    // Nor what a key without a step of its own left (a mode, a selection
    // dropped).
    if (s.cmd == &KovWidget::replay_kills || s.cmd == &KovWidget::replay_key_state) continue;
    if (s.cmd == &KovWidget::query_replace_answered) {
      bool regexp = is_string_arg(s.arg) && static_cast<const char*>(s.arg)[0] == 'R';
      text += regexp ? "\tquery-replace (\"regexpr\");\n" : "\tquery-replace (1);\n";
      continue;
    }
    if (s.cmd == &KovWidget::self_insert || s.cmd == &KovWidget::type_letter) {
      // The count is the number of times the character was typed (Esc 3 x).
      std::string one = s.cmd == &KovWidget::type_letter && is_string_arg(s.arg)
                            ? static_cast<const char*>(s.arg)
                            : std::string(1, static_cast<char>(arg_key(s.arg)));
      std::string typed;
      for (int c = 0; c < std::max(s.count, 1); c++) {
        if (typed.size() + one.size() > PIECE_BYTES) {
          text += insert_line("insert-string", typed.data(), typed.size());
          typed.clear();
        }
        typed += one;
      }
      text += insert_line("insert-string", typed.data(), typed.size());
    } else if (name && is_string_arg(s.arg) && s.answer == ANSWER_MOVES) {
      // Saved, an incremental search's moves are its answer searched for.
      std::string a = search_answer_of(static_cast<const char*>(s.arg));
      text += insert_line(name, a.data(), a.size());
    } else if (name && is_string_arg(s.arg)) {
      const char* a = static_cast<const char*>(s.arg);
      text += insert_line(name, a, strlen(a));
    } else if (name) {
      text += std::string("\t") + name + " (" + std::to_string(s.count) + ");\n";
    } else {
      const char* a = is_string_arg(s.arg) ? static_cast<const char*>(s.arg) : "";
      size_t n = std::min(strlen(a), static_cast<size_t>(std::max(s.count, 0)));
      text += insert_line("insert-string", a, n);
    }
  }
  text += "}\n";
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  if (fclose(f) != 0) ok = false;
  if (!ok) {
    message("Cannot create '%s'", path.c_str());
    return false;
  }
  return true;
}

// Steps of a user command, resolved from their names.
static bool resolve_step(const StepText& t, CommandStep& out) {
  KeyCommand** row = KovWidget::intern(t.command, static_cast<int>(strlen(t.command)), true);
  if (!row || !*row || !(*row)->cmd) return false;
  out.cmd = (*row)->cmd;
  out.count = t.count;
  out.arg = t.argument;
  return true;
}

bool KovWidget::load_macro(int, void* arg) {
  KovEdit* e = KovEdit::editing_window(this);
  if (!e) return false;
  std::string path = file_name_arg(arg, "Load Macro:", "Load Macro", false, "*");
  if (path.empty()) return false;
  FILE* f = fopen(path.c_str(), "r");
  if (!f) {
    message("Cannot open '%s'", path.c_str());
    return false;
  }
  // One byte more than a macro file may hold tells a file that would be cut.
  char buf[10241];
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  bool read_error = ferror(f);
  fclose(f);
  if (read_error) {
    message("Cannot open '%s'", path.c_str());
    return false;
  }
  if (n > sizeof buf - 2) {
    message("Macro file too long: '%s'", path.c_str());
    return false;
  }
  if (n > 0 && buf[n - 1] == '\n') n--;
  buf[n] = 0;
  if (strlen(buf) != n) {
    message("Not a macro file: '%s'", path.c_str());
    return false;
  }
  int before = n_user_cmd_text;
  KovMode::syntax_error = false;
  bool pushed = KovMode::push_config_file(path.c_str());
  // A macro file defines commands and nothing else: one from elsewhere must
  // not set options (the commands the editor runs, hosts) or modes.
  bool only_commands = parse_user_commands(buf);
  if (pushed) KovMode::pop_config_file();
  if (!only_commands) {
    KovMode::syntax_error = false;
    message("Not a macro file: '%s'", path.c_str());
    return false;
  }
  if (KovMode::syntax_error) {
    KovMode::syntax_error = false;
    return false;
  }
  if (n_user_cmd_text > 0 && n_user_cmd_text >= before &&
      strcmp(user_cmd_text[n_user_cmd_text - 1].name, "saved-macro") == 0) {
    UserCommandText& u = user_cmd_text[n_user_cmd_text - 1];
    for (int i = 0; i < macro_length; i++)
      if (is_string_arg(macro_buffer[i].arg)) free(macro_buffer[i].arg);
    int k = 0;
    for (StepText* s = u.steps; s && s->command && k < MACRO_SLOTS - 1; s++) {
      CommandStep step;
      if (!resolve_step(*s, step)) continue;
      if (is_string_arg(step.arg)) step.arg = strdup(static_cast<const char*>(step.arg));
      macro_buffer[k++] = step;
    }
    macro_length = k;
    macro_buffer[k] = CommandStep();
    forget_user_command(n_user_cmd_text - 1);  // its steps are the macro's now
  }
  return true;
}

bool KovWidget::exec_user_cmd(int numarg, void* arg) {
  if (read_only || !is_string_arg(arg)) return false;
  const char* name = static_cast<const char*>(arg);
  const UserCommandText* u = nullptr;
  for (int i = 0; i < n_user_cmd_text && !u; i++)
    if (strcmp(user_cmd_text[i].name, name) == 0) u = &user_cmd_text[i];
  if (!u) {
    message("User command not found");
    return false;
  }
  if (too_deep(this)) return false;
  NestingScope nested;
  // As a replay's: the group begins with the command's first record.
  bool own_group = !no_cmd_records;
  if (own_group) group_owed = offset(point);
  else open_undo_group();
  unsigned char keep = no_cmd_records;
  no_cmd_records = 1;
  KeptMark kept(this);
  // The clipboard's contents are at hand while the command runs (fetched
  // once, by the outermost user command).
  bool outermost = command_nesting == 1;
  if (outermost) {
    paste_to_buffer = true;
    Fl::paste(*this, 1);
    for (int i = 0; i < 20 && paste_to_buffer; i++) Fl::wait(0.005);
    paste_to_buffer = false;
  }
  for (const StepText* s = u->steps; s && s->command; s++) {
    CommandStep step;
    if (!resolve_step(*s, step)) continue;
    if (step.cmd != &KovWidget::yank_previous) close_pending_yank();   // as between typed keys
    if (step.cmd == &KovWidget::insert_numarg) {
      if (!read_only) {
        std::string digits = std::to_string(numarg);
        insert_string(reinterpret_cast<const unsigned char*>(digits.data()), static_cast<int>(digits.size()), nullptr);
      }
      continue;
    }
    (this->*step.cmd)(step.count == 0 ? numarg : step.count, step.arg);
    if (_goodbye_) break;  // the step took this view away: touch nothing of it
  }
  bool gone = _goodbye_;
  if (gone) {
    kept.forget();
  } else {
    no_cmd_records = keep;
    if (own_group) group_owed = -1;
  }
  if (outermost && clipboard_buffer) {
    Fl::copy(clipboard_buffer, clipboard_buffer_len, 0);
    Fl::copy(clipboard_buffer, clipboard_buffer_len, 1);
    free(clipboard_buffer);
    clipboard_buffer = nullptr;
    clipboard_buffer_len = 0;
  }
  return !gone;
}

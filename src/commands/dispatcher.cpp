// The key dispatcher: every key press of a widget arrives here as a key code.
// It follows prefix keys and numeric arguments, runs the bound command, and
// does the bookkeeping all commands share: the repeat record, macro
// recording, undo groups of pending yanks, the kill-append and selection
// flags, the search highlight, auto-save and language re-checks.
//
// Pending states: 0 normal; 24 query-replace waits at a match; 25 an octal
// code is being typed; 26 decimal digits of a numeric argument; 27 after a
// prefix key (the next key is looked up in the prefix's nested map).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/kov_widget.h"
#include "modes/kov_mode.h"

CommandStep KovWidget::macro_buffer[KovWidget::MACRO_SLOTS];
int KovWidget::macro_length = 0;
bool KovWidget::command_started = false;
bool KovWidget::do_save_state = false;
bool KovWidget::_goodbye_ = false;
KovWidget* KovWidget::dispatching = nullptr;
std::string KovWidget::command_letter;
int KovWidget::checkpoint_interval = 0;
bool KovWidget::highlight_all_found = true;

// A recorded macro holds at most this many steps; the slots after them keep
// room for the end mark.
constexpr int MACRO_MAX_STEPS = 254;
// Numeric arguments saturate here instead of overflowing.
constexpr int NUMARG_MAX = 1000000000;

static int saturated(long long v) { return v > NUMARG_MAX ? NUMARG_MAX : static_cast<int>(v); }

KovMap* KovWidget::mode_keymap() const {
  if (!default_trans_table) init_command_table();
  if (mode && mode->keymap) return mode->keymap;
  if (monoline) return mono_trans_table;
  if (diff_pane) return diff_trans_table;
  return default_trans_table;
}

void KovWidget::open_undo_group() {
  if (!no_cmd_records) {
    undo_write_block(UNDO_COMMAND, static_cast<int>(offset(point)), nullptr, 0, nullptr);
  } else if (step_due) {
    step_due = false;
    mark_replay_step(static_cast<int>(offset(point)));
  }
}

// A replayed macro is one undo group, but an undo key recorded in it takes
// back what the key undid when typed: the groups its keys began are marked
// with Step records, at which the replay's own undo steps stop. When such a
// step went back past the replay's Command record, the replay's group is
// gone: the next group begins with a Command record of its own, as the key's
// did.
void KovWidget::mark_replay_step(int at) {
  int type = replay_step_record();
  if (type < 0) return;
  undo_write_block(type, at, nullptr, 0, nullptr);
  if (type == UNDO_COMMAND) replay_group_at = undo_pointer();
}

// Commands that never become the repeat record and are never recorded.
static bool recordable(KovCmd cmd) {
  return cmd != &KovWidget::multiplier && cmd != &KovWidget::prefix &&
         cmd != &KovWidget::expand_alias && cmd != &KovWidget::start_macro_learn &&
         cmd != &KovWidget::repeat_command && cmd != &KovWidget::stop_macro_learn;
}

// Commands whose false result does not mean failure: they succeed without a
// result worth replaying, so they neither end a recording nor enter it.
static bool false_on_success(KovCmd cmd) {
  return cmd == &KovWidget::insert_octal || cmd == &KovWidget::toggle_replace_mode ||
         cmd == &KovWidget::toggle_word_replace_mode ||
         cmd == &KovWidget::copy_buffer || cmd == static_cast<KovCmd>(&KovWidget::undo_history) ||
         cmd == &KovWidget::unmodify_buffer || cmd == &KovWidget::save_same_file ||
         cmd == static_cast<KovCmd>(&KovWidget::write_file);
}

static void free_step(CommandStep& step) {
  if (is_string_arg(step.arg)) free(step.arg);
  step = CommandStep();
}

void KovWidget::stop_macro_recording(const char* why) {
  message("%s", why);
  recording_macro = false;
  show_macro_indicator(false);
  clear_macro();
}

void KovWidget::clear_macro() {
  for (int i = 0; i < macro_length; i++) free_step(macro_buffer[i]);
  macro_length = 0;
  macro_buffer[0] = CommandStep();
}

// The macro owns copies of string arguments: the keymap slot a string came
// from may be freed while the macro lives on.
void KovWidget::append_macro_step(const CommandStep& step) {
  if (macro_length >= MACRO_MAX_STEPS) {
    stop_macro_recording("Too much commands in macro");
    return;
  }
  CommandStep& slot = macro_buffer[macro_length];
  slot = step;
  // How a typed character went in: one that overwrote is no text to insert
  // (a replay types it again, in the modes the replay has toggled as the
  // recording did).
  bool typed = step.cmd == &KovWidget::self_insert || step.cmd == &KovWidget::type_letter;
  slot.typing = !typed ? 0 : replace_mode ? 1 : word_replace_mode ? 2 : 0;
  if (is_string_arg(step.arg)) {
    const char* s = static_cast<const char*>(step.arg);
    size_t n = strlen(s) + 1;
    char* copy = static_cast<char*>(malloc(n));
    if (!copy) {
      stop_macro_recording("Too much commands in macro");
      return;
    }
    memcpy(copy, s, n);
    slot.arg = copy;
  }
  macro_length++;
}

// A step put before steps already recorded (the last ones, of the same key).
void KovWidget::insert_macro_step(int at, const CommandStep& step) {
  int end = macro_length;
  append_macro_step(step);
  if (macro_length != end + 1 || at < 0 || at >= end) return;
  CommandStep moved = macro_buffer[end];
  for (int i = end; i > at; i--) macro_buffer[i] = macro_buffer[i - 1];
  macro_buffer[at] = moved;
}

// The text of a yank that yank-previous could still replace is not in the
// undo log yet; it is entered once the yank is final: at any other command,
// and before a click or the wheel moves the point away from it.
void KovWidget::close_pending_yank() {
  if (last_yanked_len <= 0) return;
  if (yank_state_valid()) {
    unsigned char* from = point - last_yanked_len;
    int at = static_cast<int>(offset(from));
    if (!no_cmd_records) undo_write_block(UNDO_COMMAND, at, nullptr, 0, nullptr);
    else mark_replay_step(at);
    undo_write_block(UNDO_INSERT, at, from, last_yanked_len, style_point - last_yanked_len);
    modify_buffer(true);
  }
  last_yanked_len = 0;
  last_yanked_blk = 0;
}

// A click or the wheel abandons a half-typed sequence, and a kill after it
// starts a new kill-stack entry.
void KovWidget::cancel_key_state() {
  close_pending_yank();
  if (qrepl_state != 0) {
    qrepl_end();  // as ^G: the offered match's highlight goes, the count is said
  } else if (pending_state != 0) {
    message(nullptr);
    pending_state = 0;
  }
  kill_append = false;
}

// An input that takes keys afresh (a prompt line asking a new question)
// keeps nothing of the keys typed before: a sequence or a numeric argument
// begun when its last question ended otherwise than by a key would take the
// first key of the new one.
void KovWidget::forget_typed_keys() {
  cancel_key_state();
  numarg = 1;
  number_typed = false;
  echo_text[0] = '\0';
}

bool KovWidget::prefix(int, void* arg) {
  int key = arg_key(arg);
  if (!cur_keymap || key < 0 || key >= KEY_CODES) return false;
  KovMap* nested = static_cast<KovMap*>(cur_keymap[key].arg);
  if (!nested) return false;
  pending_state = PENDING_PREFIX;
  cur_keymap = nested;
  snprintf(echo_text, sizeof echo_text, "%s", key == 27 ? "Esc-" : key_name[key]);
  message("%s", echo_text);
  if (explain_key_mode) redraw();
  return false;
}

bool KovWidget::multiplier(int, void* arg) {
  int key = is_string_arg(arg) ? -1 : arg_key(arg);
  if (key >= '1' && key <= '9') {
    numarg = key - '0';
    pending_state = PENDING_NUMBER;
  } else {
    numarg = saturated(4LL * numarg);
  }
  message("Esc-%d", numarg);
  return false;
}

bool KovWidget::multiplier_aux(int key) {
  if (key >= '0' && key <= '9') {
    numarg = saturated(10LL * numarg + (key - '0'));
    message("Esc-%d", numarg);
    return true;
  }
  pending_state = 0;
  return false;
}

void KovWidget::repetition_stopped() { message("Interrupted"); }

bool KovWidget::run_step(const CommandStep& step) {
  const CommandStep running = step;  // the command may record another in its place
  struct Answer {
    const CommandStep* outer;
    explicit Answer(const CommandStep* s) : outer(answering) { answering = s->answer ? s : nullptr; }
    ~Answer() { answering = outer; }
  } answer(&running);
  return (this->*running.cmd)(running.count, running.arg);
}

bool KovWidget::repeat_command(int n, void*) {
  repeat_runs = 0;
  KovCmd cmd = repeat_step.cmd;
  if (!cmd) return false;
  for (int i = 0; i < n; i++) {
    if (i > 0 && interrupted()) {
      repetition_stopped();
      return true;
    }
    bool ok = run_step(repeat_step);
    if (_goodbye_) return false;  // the command took this view away
    if (ok) {
      repeat_runs++;
      continue;
    }
    if (cmd == static_cast<KovCmd>(&KovWidget::forward_search) ||
        cmd == static_cast<KovCmd>(&KovWidget::backward_search) ||
        cmd == &KovWidget::forward_regexp_search || cmd == &KovWidget::backward_regexp_search)
      message("Search Fails");
    return false;
  }
  return true;
}

// The dialog keys of a single-line input go to its prompt's handler.
bool KovWidget::key_stroke(int numarg, void* arg) {
  int key = is_string_arg(arg) ? numarg : arg_key(arg);
  if (keystroke_cb) keystroke_cb(this, key);
  return false;
}

bool KovWidget::debug(int, void*) { return false; }

bool KovWidget::unbound_command(int, void*) {
  message("Invalid Command");
  return false;
}


// Bit 1: an auto-save was attempted; bit 2: the language was re-checked. The
// two periods are counted apart, so an auto-save period above 15 changes
// still comes round.
int KovWidget::after_changes() {
  int did = 0;
  if (edit_count < autosave_base) autosave_base = edit_count;
  if (edit_count < recheck_base) recheck_base = edit_count;
  if (checkpoint_interval > 0 && edit_count - autosave_base >= checkpoint_interval) {
    did |= 1;
    if (auto_save_file()) {
      autosave_base = recheck_base = edit_count;
      recheck_language(false);
      did |= 2;
    }
  }
  if (edit_count - recheck_base > 14) {
    recheck_base = edit_count;
    recheck_language(true);
    did |= 2;
  }
  return did;
}

// What the dispatcher does before every command, typed or replayed from a
// macro: the page is the one a draw would show, the word-replace submode
// ends at any other command, a yank that yank-previous could replace becomes
// final, and so does a completion (unless the command goes on cycling it).
void KovWidget::before_command(KovCmd cmd, bool continues_alias) {
  lay_out_for_command();
  // The goal column the cursor's display after the last key takes from the
  // point, taken now whether that display came or not: a vertical motion
  // after a command that moved the point and kept the goal (keys typed
  // faster than the draws, a replay) aims where it aims after a draw.
  refresh_goal_column();
  if (word_replace_mode && cmd != &KovWidget::self_insert && cmd != &KovWidget::toggle_word_replace_mode) {
    word_replace_mode = false;
    if (owner) message("Leaving word replace submode");
  }
  if (cmd != &KovWidget::yank_previous) close_pending_yank();
  if (!continues_alias) close_completion(cmd != &KovWidget::rubout_char);
}

// What every command leaves to the dispatcher, typed or replayed from a
// macro: a kill chain ends unless the command may continue it, the selection
// goes unless the command kept it, a search highlight ages. A replay that
// skipped this would go on with a selection or a chain that typing the same
// keys had ended.
void KovWidget::after_command(KovCmd cmd) {
  if (cmd != &KovWidget::kill_end_of_line && cmd != &KovWidget::emacs_kill_line) kill_append = false;

  if (keep_selection) {
    keep_selection = false;
  } else if (sel_active || (monoline && sel_start != sel_end)) {
    sel_active = 0;
    if (monoline) sel_start = sel_end = point;
    redraw();
  }

  if (highlight_age > 0) {
    bool keeps = highlight_all_found && (cmd == &KovWidget::next_underlined_word ||
                                         cmd == &KovWidget::prev_underlined_word);
    if (!keeps && --highlight_age == 0) clear_highlight();
  }
  // The range points into the text: after an edit it may point anywhere.
  if (highlight_start && edit_count != highlight_edits) {
    highlight_start = highlight_end = nullptr;
    redraw();
  }
}

// The whole letter a key of a raw UTF-8 letter typed, taken now: a command
// that asks a question reads keys of its own meanwhile.
std::string KovWidget::take_key_letter(int key) {
  std::string letter;
  if (key_letter_len > 0 && key == key_letter[0])
    letter.assign(reinterpret_cast<const char*>(key_letter), key_letter_len);
  key_letter_len = 0;
  return letter;
}

// The other pane's last yank and completion are final once a key here may
// edit the text under them (also inside a multi-key input): else they would
// never reach the undo log.
void KovWidget::finish_twin_edits() {
  if (twin) {
    auto* other = static_cast<KovWidget*>(twin);
    other->close_pending_yank();
    other->close_completion(true);
  }
}

// The key goes on a multi-key input first; false when the input took it
// whole and no command runs for it.
bool KovWidget::continue_pending_input(int key, const std::string& letter) {
  switch (pending_state) {
    case PENDING_QUERY_REPLACE:
      // The answers that acted are recorded: a replay answers as the keys
      // did. A replay is one undo group, where the undo key would take back
      // more than the last replacement: it cannot be recorded.
      if (query_replace(key, nullptr) && recording_macro) {
        if (key == 21 || key == 31 || key == 149) stop_macro_recording("Error during macro collection");
        else append_macro_step({&KovWidget::query_replace_key, key, nullptr});
      }
      return false;
    case PENDING_OCTAL:
      if (!letter.empty()) {
        // A letter of several bytes is no code: the entry ends and the
        // letter is typed as it is.
        pending_state = 0;
        octal_code = 0;
        octal_digits = 0;
        message(nullptr);
        cur_keymap = mode_keymap();
        break;
      }
      insert_octal_code(key);
      if (has_byte(key)) return false;
      cur_keymap = mode_keymap();   // a special key ended the entry: it runs as usual
      break;
    case PENDING_NUMBER:
      if (multiplier_aux(key)) return false;
      number_typed = true;
      cur_keymap = mode_keymap();
      break;
    case PENDING_PREFIX:
      pending_state = 0;
      if (!cur_keymap) cur_keymap = mode_keymap();
      break;
    case 0:
      cur_keymap = mode_keymap();
      break;
    default:
      if (!cur_keymap) cur_keymap = mode_keymap();
  }
  return true;
}

void KovWidget::clear_key_echo() {
  if (!monoline && ++keys_since_clear >= 3) {
    message(nullptr);
    keys_since_clear = 0;
  }
  // The echo of a prefix lasts while its sequence is typed: the key that
  // ends it takes it away, also when its command says nothing.
  if (echo_text[0] && !monoline && last_message == echo_text) message(nullptr);
  echo_text[0] = '\0';
}

KovCmd KovWidget::look_up_key(int key, const std::string& letter, void** arg) {
  KovCmd cmd = cur_keymap[key].cmd;
  *arg = cur_keymap[key].arg;
  // An emoji typed is text wherever a letter would be, not the special key
  // that shares its code.
  if (letter.size() == 1 && cur_keymap == mode_keymap()) {
    cmd = &KovWidget::self_insert;
    *arg = nullptr;
  }
  return cmd;
}

// Keys typed into a question that a recorded command asks (the prompt
// line of its window) change the kill stack as everywhere (^A ^K pushes
// the old answer): noted for the macro, since a replay asks nothing. The
// recording view's own kills are its commands' and are not noted.
std::string* KovWidget::prompt_kill_journal() {
  return monoline && dispatching && dispatching != this && dispatching->recording_macro &&
                 dispatching->top_window() == top_window()
             ? &dispatching->prompt_kills
             : nullptr;
}

namespace {
struct KillJournalScope {
  std::string* outer;
  explicit KillJournalScope(std::string* j) : outer(KovBuffer::kill_journal) { KovBuffer::kill_journal = j; }
  ~KillJournalScope() { KovBuffer::kill_journal = outer; }
};
// Known while the command runs, so that one that deletes this view (the
// second pane, joined from itself) can say so.
struct DispatchingScope {
  KovWidget* outer;
  explicit DispatchingScope(KovWidget* w) : outer(KovWidget::dispatching) { KovWidget::dispatching = w; }
  ~DispatchingScope() { KovWidget::dispatching = outer; }
};
struct CommandLetterScope {
  std::string outer;
  explicit CommandLetterScope(const std::string& l) : outer(KovWidget::command_letter) { KovWidget::command_letter = l; }
  ~CommandLetterScope() { KovWidget::command_letter = outer; }
};
}  // namespace

bool KovWidget::run_key_command(int key, KovCmd cmd, void* arg, const std::string& letter, bool is_recordable) {
  bool ok = false;
  if (!cmd) {
    ok = false;  // a row that only documents a key
  } else if (cmd == &KovWidget::prefix) {
    ok = prefix(numarg, key_arg(key));
  } else if (cmd == &KovWidget::self_insert && !letter.empty() && !is_string_arg(arg)) {
    // The letter is one character: repeated, recorded and typed whole.
    repeat_text = letter;
    repeat_step = {&KovWidget::type_letter, numarg, &repeat_text[0]};
    ok = type_letter(numarg, &repeat_text[0]);
  } else if (cmd == static_cast<KovCmd>(&KovWidget::insert_string)) {
    // A bound string is inserted once, whatever the numeric argument.
    if (is_string_arg(arg)) {
      int n = static_cast<int>(strlen(static_cast<char*>(arg)));
      repeat_step = {cmd, n, arg};
      ok = insert_string(n, arg);
    }
  } else if (is_string_arg(arg)) {
    if (is_recordable) repeat_step = {cmd, key, arg};
    ok = (this->*cmd)(key, arg);
  } else {
    if (is_recordable) repeat_step = {cmd, numarg, key_arg(key)};
    ok = (this->*cmd)(numarg, key_arg(key));
  }
  return ok;
}

// The macro being recorded gets the step the command left, or ends at a
// command that failed; true when a step went in.
bool KovWidget::record_key_command(KovCmd cmd, bool ok, bool is_recordable, bool alias_inserted) {
  bool stepped = false;
  if (!ok) {
    // A repetition that failed fails as its command would have.
    bool repeat_failed = cmd == &KovWidget::repeat_command && repeat_step.cmd && !false_on_success(repeat_step.cmd);
    if (recording_macro && ((is_recordable && !false_on_success(cmd)) || repeat_failed))
      stop_macro_recording("Error during macro collection");
  } else {
    if (recording_macro && (is_recordable || alias_inserted)) {
      if (!repeat_step.cmd) stop_macro_recording("Error during macro collection");
      else append_macro_step(macro_step.cmd ? macro_step : repeat_step);
      stepped = true;
    }
    // repeat-command is no step of its own: what it ran is, once per run.
    if (recording_macro && cmd == &KovWidget::repeat_command) {
      for (int i = 0; i < repeat_runs && recording_macro; i++) append_macro_step(repeat_step);
      stepped = repeat_runs > 0;
    }
  }
  return stepped;
}

// The argument (and the mark that it was typed) carries over to the key
// after a prefix.
void KovWidget::end_numeric_argument(KovCmd cmd) {
  if (cmd != &KovWidget::multiplier && cmd != &KovWidget::prefix && cmd != &KovWidget::insert_octal) {
    numarg = 1;
    number_typed = false;
  }
}

// What the key changed of the state later keys read goes into the macro
// being recorded: as a step of its own when the key left none, or before
// the step it left when that step is of another command.
void KovWidget::record_key_state(KovCmd cmd, int state_before, int state_ready, bool stepped, int first_step) {
  if (recording_macro && state_before >= 0 && !stepped) note_key_state(state_before);
  if (recording_macro && stepped && state_ready != state_before) {
    int at = first_step < macro_length && macro_buffer[first_step].cmd == &KovWidget::replay_kills ? first_step + 1 : first_step;
    KovCmd as = at < macro_length ? macro_buffer[at].cmd : nullptr;
    if (as == &KovWidget::type_letter) as = &KovWidget::self_insert;
    if (as && as != cmd) insert_macro_step(at, {&KovWidget::replay_key_state, state_before << 16 | state_ready, nullptr});
  }
}

void KovWidget::key_to_command(int key) {
  if (key < 0 || key >= KEY_CODES) return;
  command_started = true;
  std::string letter = take_key_letter(key);
  // A key typed before the opened file's spelling ran sees it done.
  finish_opening_spelling();
  if (explain_key_mode) {
    key_to_keycommand(key);
    return;
  }
  finish_twin_edits();
  if (!continue_pending_input(key, letter)) return;
  clear_key_echo();
  do_save_state = false;
  void* arg = nullptr;
  KovCmd cmd = look_up_key(key, letter, &arg);

  // What later keys read, as this key found it: a key that leaves no step
  // of its own in a macro being recorded leaves what it changed of it.
  int state_before = recording_macro ? key_state() : -1;
  // A prefix key or a numeric argument is not a command: what follows it
  // decides (Esc ; leaves the submode, a kill behind ^X chains, a copy
  // behind ^X sees the selection).
  bool lead_in = cmd == &KovWidget::prefix || cmd == &KovWidget::multiplier;
  if (!lead_in) {
    bool continues_alias = cmd == &KovWidget::expand_alias && arg == last_arg;
    if (!continues_alias) last_arg = arg;
    before_command(cmd, continues_alias);
  }
  // What that changed is the replay's to do when the step this key leaves
  // is of another command (expand-alias and tabulation leave a typed tab).
  int state_ready = state_before >= 0 ? key_state() : -1;

  prompt_kills.clear();
  KillJournalScope journal(prompt_kill_journal());

  bool is_recordable = cmd && recordable(cmd);
  CommandStep before = repeat_step;
  // Whether expand-alias inserts text itself is told by the repeat record it
  // leaves: it starts empty (two tabs leave two equal records).
  bool alias = cmd == &KovWidget::expand_alias;
  if (alias) repeat_step = CommandStep();
  DispatchingScope running(this);
  CommandLetterScope typed_letter(letter);
  int first_step = macro_length;
  macro_step = CommandStep();
  bool ok = run_key_command(key, cmd, arg, letter, is_recordable);

  if (_goodbye_) {
    _goodbye_ = false;
    return;
  }
  // What the question's keys did comes before what the command did after it.
  if (recording_macro && !prompt_kills.empty()) append_macro_step({&KovWidget::replay_kills, 0, &prompt_kills[0]});
  prompt_kills.clear();
  bool alias_inserted = alias && repeat_step.cmd;
  if (alias && !alias_inserted) repeat_step = before;
  if (!lead_in) last_cmd = cmd;
  if (do_save_state && !monoline) save_state(false);

  if (!ok && cmd == &KovWidget::close_window) return;
  bool stepped = record_key_command(cmd, ok, is_recordable, alias_inserted);
  // A command that fails may still have moved the point (a kill of more
  // lines than follow leaves it at its line's start): what changed repaints
  // either way, and nothing does when nothing changed.
  refresh();

  end_numeric_argument(cmd);
  if (lead_in) {
    if (cmd != &KovWidget::prefix) kill_append = false;
    if (recording_macro && state_before >= 0) note_key_state(state_before);
    return;
  }
  after_command(cmd);
  record_key_state(cmd, state_before, state_ready, stepped, first_step);

  if (monoline) return;
  if (style_point) show_submode(*style_point);  // the style under the cursor may name a submode
  after_changes();
}

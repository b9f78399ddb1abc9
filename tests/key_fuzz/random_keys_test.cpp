// Random key sequences drawn from the default bindings, typed into an editing
// window (sometimes split, sometimes into its second pane) over small random
// texts. After every key the store must be sound: sentinels, point, marks and
// selection inside the text, a clean line index that matches the text, both
// panes over one text. At the end, undoing everything must give back the
// first text byte for byte, and redoing everything the last.
//
// ORVN_RANDOM_KEYS=N runs N sequences for each seed instead of the few the
// suite runs; ORVN_RANDOM_KEYS_SEED=S starts from another seed, and
// ORVN_RANDOM_KEYS_LENGTH=K makes sequences of up to K keys (80);
// ORVN_RANDOM_KEYS_KEEP_MACRO=1 replays macros recorded by earlier sequences
// (a failure then names the macro, and does not shrink reliably). A failing
// sequence is shrunk before it is reported, so that it reads as a key case.
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../keys/window_fixture.h"

namespace {

// Keys of the editing commands (motion, kill and yank, undo, case, indentation,
// paragraphs, marks, arguments, split panes), and of a few that only show
// things. Commands that open windows or files, run processes, ask for a mode
// or quit are left out.
const char* const single_keys[] = {
    // motion
    "^A", "^B", "^E", "^F", "^N", "^P", "^V", "$^A", "$^E", "$N", "$P", "$L", "$R", "$U", "$D",
    "$<", "$>", "$Eb", "$Ee", "$Ef", "$Ev", "$E<", "$E>", "^X^N", "^X^P", "^L", "^S{", "^S}",
    "^S[", "^S]", "^S(", "^S)", "$$L", "$$R", "$$U", "$$D", "^$L", "^$R",
    // editing
    "^D", "^H", "^?", "^K", "^M", "^O", "^R", "^T", "^W", "^Y", "$^Y", "^\\", "$E^H", "$Ec",
    "$Ed", "$Ek", "$El", "$Eu", "$Ew", "$EW", "^<", "^>", "$T", "^I", "^X#", "$Ei", "$Ep",
    "$E^F", "^Xk", "^X^K", "^^",
    // undo, repeat
    "^_", "^-", "^+", "^=", "^C",
    // marks
    "^@", "^Z", "^X^X", "^X^J",
    // modes and display
    "^S^T", "$E;", "$E~", "^X^L", "^X=", "^X-", "$E^W", "$E^U",
    // split panes
    "^X^G", "^Xp",
    // keyboard macro
    "^X(", "^X)", "^X^E",
};

// Characters typed as text.
const char typed[] = "abc xyz\t(){}[]\n.,;-_éA";

class RandomKeys {
 public:
  explicit RandomKeys(unsigned seed) : rng_(seed) {}
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  std::string random_text() {
    static const char* const pieces[] = {"a", "b", "word", " ", "  ", "\t", "\n", "\n\n", "é", "€",
                                         "ж", "𝄞", "(", ")", "{", "}", "x.", "Zz", "// ",
                                         "\r", "\x80", "\xe2\x82", "\xff"};
    if (pick(10) == 0) return "";
    std::string s;
    int n = pick(3) == 0 ? 60 : 12;
    for (int i = pick(n) + 1; i > 0; i--) s += pieces[pick(sizeof pieces / sizeof *pieces)];
    if (pick(5) == 0) s += std::string(100 + pick(200), 'w') + " " + std::string(50, 'q');
    return s;
  }

  // One key in the notation, or a short run of them that makes one whole
  // input (a search with its pattern, a numeric argument).
  void random_keys(std::vector<std::string>& out) {
    int kind = pick(22);
    if (kind < 5) {
      char c = typed[pick(sizeof typed - 1)];
      if (c == '\n') out.push_back("^M");
      else if (c == '\t') out.push_back("^I");
      else if (c == ' ') out.push_back("$S");
      else if (static_cast<unsigned char>(c) >= 0x80) out.push_back("é");
      else out.push_back(std::string(1, c));
    } else if (kind < 14) {
      out.push_back(single_keys[pick(sizeof single_keys / sizeof *single_keys)]);
    } else if (kind < 16) {  // numeric argument
      static const char* const args[] = {"^U", "$E2", "$E3", "$E9"};
      out.push_back(args[pick(4)]);
      if (pick(2)) out.push_back(std::string(1, char('0' + pick(10))));
    } else if (kind < 18) {  // a search for a short pattern
      static const char* const searches[] = {"^S^S", "^S^R", "$^S", "^S^F", "^S^B", "^S"};
      static const char* const pats[] = {"a", "b", "w", "$S", "é", "^J", "x.", "ab", "[a-c]"};
      const char* s = searches[pick(6)];
      out.push_back(s);
      out.push_back("^A");
      out.push_back("^K");
      for (int i = pick(3); i >= 0; i--) out.push_back(pats[pick(sizeof pats / sizeof *pats)]);
      if (pick(6)) out.push_back("^M");
    } else if (kind == 18) {  // goto-line
      out.push_back("^G");
      out.push_back(std::string(1, char('1' + pick(9))));
      out.push_back("^M");
    } else if (kind == 21) {  // a keyboard macro recorded, then replayed
      out.push_back("^X(");
      for (int i = pick(5); i >= 0; i--) random_keys(out);
      out.push_back("^X)");
      if (pick(2)) out.push_back("$E3");
      out.push_back("^X^E");
    } else if (kind == 20) {  // query-replace, answered
      static const char* const pats[] = {"a", "w", "$S", "é", "ab"};
      static const char* const answers[] = {"y", "n", "!", ".", "^G", "y"};
      out.push_back(pick(2) ? "$E%" : "$E\\$");
      out.push_back("^A");
      out.push_back("^K");
      out.push_back(pats[pick(sizeof pats / sizeof *pats)]);
      out.push_back("^M");
      out.push_back("^A");
      out.push_back("^K");
      for (int i = pick(3); i > 0; i--) out.push_back(pats[pick(sizeof pats / sizeof *pats)]);
      out.push_back("^M");
      for (int i = pick(4); i >= 0; i--) out.push_back(answers[pick(6)]);
    } else {  // insert-octal
      out.push_back("^Q");
      for (int i = 0; i < 3; i++) out.push_back(std::string(1, char('0' + pick(8))));
    }
  }

 private:
  std::mt19937 rng_;
};

std::string join(const std::vector<std::string>& keys) {
  std::string s;
  for (const std::string& k : keys) s += (s.empty() ? "" : " ") + k;
  return s;
}

std::string escaped(const std::string& s) {
  std::string q;
  for (unsigned char c : s) {
    if (c == '\n') q += "\\n";
    else if (c == '\t') q += "\\t";
    else if (c < 32) q += "\\" + std::to_string(c) + ";";
    else q += static_cast<char>(c);
  }
  return q;
}

// Text as written to a file: soft breaks are blanks.
std::string logical_text(const KovBuffer& b) {
  std::string s(reinterpret_cast<const char*>(b.text_start), b.length());
  if (b.folded)
    for (size_t i = 0; i < s.size(); i++)
      if (s[i] == '\n' && b.style_start[i] == SOFT_BREAK) s[i] = ' ';
  return s;
}

// What is wrong with a pane's store, or "".
std::string unsound(const KovBuffer& b) {
  if (b.text_start[-1] != '\n') return "no newline before the text";
  if (*b.text_end != '\n') return "no newline after the text";
  if (b.style_end - b.style_start != b.text_end - b.text_start) return "style and text lengths differ";
  if (b.style_point - b.style_start != b.point - b.text_start) return "style point apart from the point";
  if (b.point < b.text_start || b.point > b.text_end) return "point outside the text";
  for (int i = 0; i < 10; i++)
    if (b.mark[i] && (b.mark[i] < b.text_start || b.mark[i] > b.text_end))
      return "mark " + std::to_string(i) + " outside the text";
  // Edits clear the ends of a selection (null ends show nothing).
  for (unsigned char* end : {b.sel_start, b.sel_end})
    if (end && (end < b.text_start || end > b.text_end)) return "selection outside the text";
  if (b.length() >= b.capacity) return "no room for the closing newline";
  if (!b.lines_dirty) {
    int n = 0;
    if (b.lines[0] != b.text_start) return "line index does not start at the text";
    for (unsigned char* p = b.text_start; p < b.text_end; p++)
      if (*p == '\n') {
        if (++n >= b.line_count) return "line index has too few lines";
        if (b.lines[n] != p + 1) return "line " + std::to_string(n) + " starts elsewhere in the index";
      }
    if (b.line_count != n + 1) return "line index has " + std::to_string(b.line_count) + " lines, the text " +
                                      std::to_string(n + 1);
    if (b.lines[n + 1] != b.text_end + 1) return "line index does not end after the text";
    if (b.hashes_valid)
      for (int i = 0; i < b.line_count; i++)
        if (b.line_hashes[i] != line_hash(b.lines[i], b.text_end) ||
            b.line_hashes_nb[i] != line_hash_no_blanks(b.lines[i], b.text_end))
          return "hash of line " + std::to_string(i) + " is stale";
  }
  int line = static_cast<int>(std::count(b.text_start, b.point, '\n'));
  if (b.cur_line != line)
    return "current line " + std::to_string(b.cur_line) + ", the point is on " + std::to_string(line);
  return "";
}

// One sequence typed into a fresh editing window: the keys go to the prompt
// while a question is open, else to the pane they were typed in.
class Run {
 public:
  Run(const std::string& text, const std::vector<std::string>& keys, const std::vector<bool>& in_second) {
    for (size_t i = 0; i < keys.size(); i++) {
      std::vector<int> codes;
      parse_keys(keys[i].c_str(), codes);
      for (int c : codes) {
        codes_.push_back(c);
        in_second_.push_back(in_second[i]);
        names_.push_back(keys[i]);
      }
    }
    // The first text is there as a loaded file's is: not an edit to undo.
    ed_.view()->push_undo_off();
    ed_.load(text);
    ed_.view()->pop_undo_off();
    original_ = text;
  }

  // The first fault met, or "".
  std::string go() {
    if (std::string f = check(); !f.empty()) return "before any key: " + f;
    Fl::add_timeout(0.001, tick, this);
    while (next_ < codes_.size() && fault_.empty()) feed();
    Fl::remove_timeout(tick, this);
    if (!fault_.empty()) return fault_;
    // Undo everything from the first pane; replace modes stay as they are:
    // undo must work whatever the modes.
    if (Query* q = ed_.open_question()) q->cancel();
    // A click ends a half-typed sequence; the undo key then makes a last
    // yank or completion (in either pane) final before it undoes.
    KovWidget* v = ed_.view();
    if (KovWidget* p2 = ed_.win->second_pane()) p2->cancel_key_state();
    v->cancel_key_state();
    v->key_to_command(31);   // ^_
    if (std::string f = check(); !f.empty()) return "after the first undo: " + f;
    // Redo first reaches the end of what was undone, the text that redoing
    // everything must give again after undoing everything.
    bool fc;
    for (int guard = 0; v->redo_block(fc); guard++) {
      if (std::string f = check(); !f.empty()) return "while redoing: " + f;
      if (guard > 100000) return "redo never ends";
    }
    std::string last = logical_text(*v);
    for (int guard = 0; v->undo_block(fc); guard++) {
      if (std::string f = check(); !f.empty()) return "while undoing: " + f;
      if (guard > 100000) return "undo never ends";
    }
    std::string back = logical_text(*v);
    if (back != original_) return "undoing everything gives \"" + escaped(back) + "\"";
    // And redoing everything the last text.
    for (int guard = 0; v->redo_block(fc); guard++) {
      if (std::string f = check(); !f.empty()) return "while redoing: " + f;
      if (guard > 100000) return "redo never ends";
    }
    std::string again = logical_text(*v);
    if (again != last) return "redoing everything gives \"" + escaped(again) + "\", not \"" + escaped(last) + "\"";
    return "";
  }

 private:
  std::string check() {
    KovWidget* v = ed_.view();
    if (std::string f = unsound(*v); !f.empty()) return "first pane: " + f;
    if (KovWidget* p2 = ed_.win->second_pane()) {
      if (std::string f = unsound(*p2); !f.empty()) return "second pane: " + f;
      if (p2->text_start != v->text_start || p2->text_end != v->text_end) return "the panes show different texts";
    }
    return "";
  }
  void feed() {
    size_t i = next_++;
    int code = codes_[i];
    if (Query* q = ed_.open_question()) {
      q->input->key_to_command(code);
    } else {
      KovWidget* p2 = ed_.win->second_pane();
      KovWidget* target = in_second_[i] && p2 ? p2 : ed_.view();
      target->key_to_command(code);
    }
    if (getenv("ORVN_RANDOM_KEYS_TRACE")) {
      KovWidget* v = ed_.view();
      fprintf(stderr, "key %zu (in %s) pane %d: \"%s\" point %ld length %ld cur_line %d\n", i, names_[i].c_str(), in_second_[i] ? 2 : 1,
              escaped(logical_text(*v)).c_str(), static_cast<long>(v->point - v->text_start), static_cast<long>(v->length()), v->cur_line);
    }
    if (fault_.empty())
      if (std::string f = check(); !f.empty()) fault_ = "after key " + std::to_string(i) + " (in " + names_[i] + "): " + f;
  }
  // Runs inside a question's modal loop.
  static void tick(void* data) {
    auto* self = static_cast<Run*>(data);
    if (Query* q = self->ed_.open_question()) {
      if (self->next_ < self->codes_.size() && self->fault_.empty()) self->feed();
      else q->cancel();
    }
    Fl::repeat_timeout(0.001, tick, data);
  }
  WindowEditor ed_;
  std::string original_;
  std::vector<int> codes_;
  std::vector<bool> in_second_;
  std::vector<std::string> names_;
  size_t next_ = 0;
  std::string fault_;
};

std::string run_once(const std::string& text, const std::vector<std::string>& keys,
                     const std::vector<bool>& in_second) {
  // Each sequence starts without a keyboard macro, so that a failure shrinks
  // to keys that record what they replay.
  KovWidget::prev_was_forward = true;
  if (!getenv("ORVN_RANDOM_KEYS_KEEP_MACRO")) {
    KovWidget::clear_macro();
  }
  Run r(text, keys, in_second);
  return r.go();
}

// Drops keys while the sequence still fails, so that what is reported is short.
void shrink(const std::string& text, std::vector<std::string>& keys, std::vector<bool>& in_second) {
  for (size_t chunk = keys.size() / 2; chunk >= 1; chunk /= 2) {
    for (size_t at = 0; at + chunk <= keys.size();) {
      std::vector<std::string> k = keys;
      std::vector<bool> s = in_second;
      k.erase(k.begin() + at, k.begin() + at + chunk);
      s.erase(s.begin() + at, s.begin() + at + chunk);
      if (!run_once(text, k, s).empty()) {
        keys = k;
        in_second = s;
      } else {
        at += chunk;
      }
    }
  }
}

class RandomKeySequences : public ::testing::TestWithParam<unsigned> {};

TEST_P(RandomKeySequences, KeepTheStoreSoundAndUndoToTheFirstText) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  int count = getenv("ORVN_RANDOM_KEYS") ? atoi(getenv("ORVN_RANDOM_KEYS")) : 25;
  int max_keys = getenv("ORVN_RANDOM_KEYS_LENGTH") ? std::max(40, atoi(getenv("ORVN_RANDOM_KEYS_LENGTH"))) : 80;
  unsigned seed = GetParam();
  if (getenv("ORVN_RANDOM_KEYS_SEED")) seed += static_cast<unsigned>(atoi(getenv("ORVN_RANDOM_KEYS_SEED")));
  RandomKeys gen(seed);
  for (int n = 0; n < count; n++) {
    std::string text = gen.random_text();
    std::vector<std::string> keys;
    int length = 20 + gen.pick(max_keys - 20);
    while (static_cast<int>(keys.size()) < length) gen.random_keys(keys);
    std::vector<bool> in_second;
    for (size_t i = 0; i < keys.size(); i++) in_second.push_back(gen.pick(3) == 0);
    std::string fault = run_once(text, keys, in_second);
    if (fault.empty()) continue;
    std::string macro;
    for (int i = 0; i < KovWidget::macro_length; i++) {
      const CommandStep& st = KovWidget::macro_buffer[i];
      const char* name = st.cmd ? KovWidget::command_name(st.cmd) : nullptr;
      macro += std::string(name ? name : "?") + "(" + std::to_string(st.count) + ") ";
    }
    shrink(text, keys, in_second);
    std::string panes;
    for (bool b : in_second) panes += b ? '2' : '1';
    FAIL() << "sequence " << n << " of seed " << seed << ": " << fault << "\n  text: \"" << escaped(text)
           << "\"\n  keys: " << join(keys) << "\n  pane: " << panes << "\n  after shrinking: "
           << run_once(text, keys, in_second) << "\n  macro: " << macro;
  }
}

// Replays one sequence, as a failure reports it: ORVN_RANDOM_KEYS_TEXT (with
// \n and \t), ORVN_RANDOM_KEYS_KEYS (keys parted by blanks), ORVN_RANDOM_KEYS_PANES.
TEST(RandomKeySequence, Replay) {
  const char* text = getenv("ORVN_RANDOM_KEYS_TEXT");
  const char* keys = getenv("ORVN_RANDOM_KEYS_KEYS");
  const char* panes = getenv("ORVN_RANDOM_KEYS_PANES");
  if (!have_display() || !text || !keys || !panes) GTEST_SKIP() << "nothing to replay";
  std::string t;
  for (const char* p = text; *p; p++) {
    if (*p == '\\' && (p[1] == 'n' || p[1] == 't')) t += *++p == 'n' ? '\n' : '\t';
    else t += *p;
  }
  std::vector<std::string> k;
  std::string one;
  for (const char* p = keys;; p++) {
    if (!*p || *p == ' ') {
      if (!one.empty()) k.push_back(one);
      one.clear();
      if (!*p) break;
    } else {
      one += *p;
    }
  }
  std::vector<bool> s;
  for (size_t i = 0; i < k.size(); i++) s.push_back(panes[i] == '2');
  EXPECT_EQ(run_once(t, k, s), "");
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomKeySequences, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace

static ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new TempHomeAndDisplay);

// The keys a mode's key table adds in the shipped configuration (paragraphs,
// indentation, selection motion) are bound here too, so that they are typed.
class ExtraBindings : public ::testing::Environment {
 public:
  void SetUp() override {
    KovWidget::default_trans_table = KovWidget::override_keymap(
        "^$L\tbackward-word\n^$R\tforward-word\n$$L\tbackward-char(selection)\n$$R\tforward-char(selection)\n"
        "$$U\tprev-line(selection)\n$$D\tnext-line(selection)\n^^\texec-user-cmd(open-prev-line)\n"
        "$Ei\tindent-line\n$Ep\tadjust-paragraph\n$E^F\tflatten-paragraph\n^Xk\tpop-kill-stack\n",
        KovWidget::default_trans_table);
  }
};
static ::testing::Environment* const bindings = ::testing::AddGlobalTestEnvironment(new ExtraBindings);

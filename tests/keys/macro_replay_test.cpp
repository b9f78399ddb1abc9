// A replayed macro does what its keys did when typed. Each case types its
// keys twice (with the keys `between` after the first time), and in a second
// window records them once and replays the recording at the same place: the
// texts, points, selections, marks and what went onto the kill stack must be
// the same. The expectation is the typed keys' effect, whatever the replay
// code does.
#include <FL/Fl.H>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/char_code.h"
#include "modes/kov_mode.h"
#include "kill_stack_and_bindings.h"
#include "window_fixture.h"

namespace {

struct ReplayCase {
  const char* name;
  const char* text;     // start text, '|' at the point
  const char* keys;     // typed, then recorded
  const char* between;  // typed after the first time, before the second
  bool sets_mark;       // a replay gives the mark back as it was before it
  const char* before = "";  // typed first in both runs
  const char* after = "";   // typed last in both runs
};

const ReplayCase replay_cases[] = {
    // name                          text                              keys                  between   sets_mark
    {"selection-dropped-by-motion",  "|abcdef\nabcdef\n",              "$$R$$R^Ex",          "^N^A",   false},
    {"selection-replaced-by-typing", "|abcdef\nabcdef\n",              "$$R$$Rx",            "^N^A",   false},
    {"selection-deleted",            "|abcdef\nabcdef\n",              "$$R$$R^D",           "^N^A",   false},
    {"selection-dropped-then-del",   "|abcdef\nabcdef\n",              "$$R$$R^F^D",         "^N^A",   false},
    {"selection-down-then-motion",   "|ab\ncd\nef\nab\ncd\nef\n",      "$$D^Ey",             "^N^N^A", false},
    {"counted-deletions",            "|abcdefgh\nabcdefgh\n",          "$E2^D$E2^D",         "^N^A",   false},
    {"counted-rubouts",              "abcdefgh|\nabcdefgh\n",          "$E2^H$E2^H",         "^N^E",   false},
    {"single-then-counted-deletion", "|abcdefgh\nabcdefgh\n",          "^D$E2^D^D",          "^N^A",   false},
    {"selection-deleted-then-more",  "|abcdefgh\nabcdefgh\n",          "$$R$$R^D^D^D",       "^N^A",   false},
    {"selection-rubbed-out-then-more", "ab|cdefgh\nabcdefgh\n",        "$$R$$R^H^H",         "^N^A^F^F", false},
    {"selection-deleted-then-repeat", "|abcdefgh\nabcdefgh\n",         "$$R^D^C",            "^N^A",   false},
    {"selection-then-counted-del",   "|abcdefgh\nabcdefgh\n",          "$$R^F$E2^D",         "^N^A",   false},
    {"kill-chain",                   "|ab\ncd\nef\nab\ncd\nef\n",      "^K^K",               "^N^A",   false},
    {"kill-chain-broken-by-motion",  "|ab\ncd\nef\nab\ncd\nef\n",      "^K^F^K",             "^N^A",   false},
    {"counted-kill-then-kill",       "|ab\ncd\nef\ngh\nab\ncd\nef\ngh\n", "$E2^K^K",         "",       false},
    {"kill-yank-previous",           "|ab cd\nab cd\n",                "$Ed$Ed^Y$^Y",        "^N^A",   false},
    {"mark-region-kill",             "|abcdef\nabcdef\n",              "^@^F^F^W",           "^N^A",   true},
    {"typed-then-counted-typed",     "|ab\nab\n",                      "x$E3yz",             "^N^A",   false},
    // Letters kept as raw UTF-8 are typed as a keyboard sends them.
    {"typed-cyrillic-letter",        "|ab\nab\n",                      "ж",                  "^N^A",   false},
    {"typed-letters-and-counted",    "|ab\nab\n",                      "x$E3жα中y",          "^N^A",   false},
    // A Latin-1 letter typed before an emoji writes the emoji as its raw
    // UTF-8; the keys after it must not change how the replay writes it.
    {"letter-typed-before-an-emoji", "|😀)\n😀)\n",                    "ß(",                 "^N^A",   false},
    {"euro-typed-after-eth-euros",   "ω|ð€€ü\nωð€€ü\n",                  "^F€ò",               "^N^A^F", false},
    {"letters-counted-before-emoji", "|😀)\n😀)\n",                    "x$E2ßé(",            "^N^A",   false},
    {"letter-over-a-letter",         "|αβγ\nαβγ\n",                    "$E^Rж^Fω$E^R",       "^N^A",   false},
    {"letter-then-repeat",           "|ab\nab\n",                      "ж^C$E2^C",           "^N^A",   false},
    {"two-tabs",                     "|ab\nab\n",                      "^I^I",               "^N^A",   false},
    {"repeat-command",               "|ab\nab\n",                      "}^C",                "^N^A",   false},
    {"repeat-counted-kill",          "|ab\ncd\nef\ngh\nab\ncd\nef\ngh\n", "^K^C",         "^N^N",   false},
    {"octal-entry-ended-by-letter",  "|ab\nab\n",                      "^Qж",                "^N^A",   false},
    {"query-replace-answered",       "|aαβ bαβ cαβ\naαβ bαβ cαβ\n",    "$E%αβ^Mx^M^M ^M^G",  "^A",     false},
    {"query-replace-skip-then-last", "|aαβ bαβ cαβ\naαβ bαβ cαβ\n",    "$E%αβ^Mx^M ^L",      "",       false},
    {"query-replace-combined",       "|ab ab\nab ab\n",                "$E%/b/yz/^M ^M^G",   "^A",     false},
    {"query-replace-regexp",         "|ab1 ab2\nab3 ab4\n",            "$E\\$b[0-9]^M<&>^M ^M^G", "^A",   false},
    // Typed, each replacement of a replace-all is an undo step of its own.
    {"replace-all-then-undo",        "|wa wb\nwa wb\n",               "$E%w^M^M^R^-",       "$<",     false},
    {"replace-all-then-undo-twice",  "|wa wb\nwa wb\n",               "$E%w^Mxy^M^R^-^-",   "$<",     false},
    {"replace-all-undo-and-redo",    "|wa wb\nwa wb\n",               "$E%w^Mww^M^R^-^-^=", "$<",     false},
    // The keys typed in a question change the kill stack, which the replay,
    // asking nothing, must change alike.
    {"kill-in-search-prompt",        "|ab ab\nab ab\n",                 "^S^Fa^M^S^F^A^Kb^M", "^N^A",   false},
    // An undo key takes back what it took back when typed: the last
    // key's group, not the whole replay; redo brings back one key's.
    {"undo-last-typed",              "|ab\nab\n",                       "xy^_",               "^N^A",   false},
    {"undo-typed-letters",           "|ab\nab\n",                       "жΣ^-",               "^N^A",   false},
    {"undo-twice-then-type",         "|ab\nab\n",                       "xy^_^_z",            "^N^A",   false},
    {"undo-counted-deletions",       "|abcd\nabcd\n",                   "^D^D^_",             "^N^A",   false},
    {"undo-redo-then-type",          "|ab\nab\n",                       "xy^_^_^+z",          "^N^A",   false},
    {"undo-a-kill",                  "|ab cd\nab cd\n",                 "$Ed^K^_",            "^N^A",   false},
    // An undo reaching before the recording began: what follows it in the
    // replay is a group of its own, as typed (the undo after shows it).
    {"undo-before-the-recording",    "|ab\nab\n",                       "^_y^F",              "^N^Ax",  false, "x", "^_"},
    // A redo before any edit of the replay finds the history the keys found.
    {"redo-at-the-start",            "|ab\nab\n",                       "^=",                 "^_",     false, "^K^_"},
    {"redo-after-a-motion",          "|ab\nab\n",                       "^N^=^N",             "^_",     false, "^K^_"},
    {"pop-in-search-prompt",         "|ab ab\nab ab\n",                 "^Sab^A^Kcd^A^K^Xkb^M", "^N^A", false},
    {"yank-in-search-prompt",        "|ab ab\nab ab\n",                 "^Sab^A^K^Y^M",       "^N^A",   false},
    {"kill-in-replace-prompts",      "|ab ab\nab ab\n",                 "$E%a^Mx^M^G$E%^A^Kb^M^A^Ky^M^G", "^N^A", false},
    // Keys that leave no step of their own still change what later keys
    // read: a selection they drop, a kill chain they break, a mode they set.
    {"selection-dropped-by-submode", "|abcdef ghi\nabcdef ghi\n",      "$$R$$R$E;x",         "^N^A",   false},
    {"selection-dropped-by-replace", "|abcdef ghi\nabcdef ghi\n",      "$$R$$R$E^Rx$E^R",    "^N^A",   false},
    {"selection-dropped-by-unmodify","|abcdef ghi\nabcdef ghi\n",      "$$R$$R$E~x",         "^N^A",   false},
    {"selection-dropped-by-copy",    "|abcdef ghi\nabcdef ghi\n",      "$$R$$R$^Cx",         "^N^A",   false},
    {"selection-dropped-by-octal",   "|abcdef ghi\nabcdef ghi\n",      "$$R$$R^Q101",        "^N^A",   false},
    {"selection-dropped-by-octal-nl","|abcdef ghi\nabcdef ghi\n",      "$$R$$R^Q^J",         "^N^A",   false},
    {"line-selection-octal",         "|ab\ncd\nef\nab\ncd\nef\n",      "$$D^Q027",           "^N^N^A", false},
    {"line-selection-submode",       "|жab\ncd\nef\nжab\ncd\nef\n",    "$$D$E;x",            "^N^N^A", false},
    {"replace-mode-left-on",         "|abcdef\nabcdef\n",              "$E^Rxy",             "^N^A",   false},
    {"submode-left-on",              "|abcdef\nabcdef\n",              "^F$E;",              "^N^A",   false},
    {"completion-over-a-selection",  "|ab\nwordy\nab\nwordy\n",       "w$$R^I",             "^N^N^A", false},
    {"octal-nul-then-letter",        "|ab\nab\n",                      "^Q000x",             "^N^A",   false},
    {"goto-line-one-typed",          "ab\n|ab\n",                      "$E1^Gx",             "^N^A",   false},
    {"submode-left-by-a-tab",        "|abc def\nabc def\n",            "$E;$T^Fx",           "^N^A",   false},
    {"kill-chain-broken-by-count",   "|ab\ncd\nef\nab\ncd\nef\n",      "^K$E2^C",            "^N^A",   false},
    // A search's default is the last pattern: each run of the keys begins
    // with the same one.
    {"kill-and-yank-in-a-prompt",    "|abc ghi ghi\nabc ghi ghi\n",    "^S^S^A^Kghi^A^K^Y^M", "^N^A^S^S^A^Kg^M", false, "^S^Sg^M"},
    // A pattern is searched for as it was typed, leading blanks and all.
    {"search-led-by-a-blank",        "|cb cxc c\ncb cxc c\n",          "^S^S^A^K$Sc^M",      "^N^A",   false, "^S^S$Sc^M^A"},
    {"backward-search-led-by-a-tab", "cb\tcxc\tc|\ncb\tcxc\tc\n",  "$^S^A^K^Ic^M",       "^N^E",   false, "$^S^Ic^M^E"},
    {"regexp-search-led-by-a-blank", "|cb cxc c\ncb cxc c\n",          "^S^F^A^K$Sc^M",      "^N^A",   false, "^S^F$Sc^M^A"},
    // A pattern typed searches from the point, also after a search the
    // other way, which left the point on its match; one accepted as
    // offered searches again, past that match.
    {"search-typed-after-one-backward", "|ab ab ab\nab ab ab\n",       "^E$^S^A^Ka^M^S^S^A^Ka^M", "^N^E", false, "^S^Sa^M"},
    {"offered-pattern-searched-again", "|ab ab ab ab\nab ab ab ab\n", "^S^S^M$^S^M",        "^N^A",   false, "^S^Sab^M"},
    // A completed word replaces its prefix, however many bytes its letters take.
    {"completion-of-a-greek-word",   "σοφος σο|\nσοφος σο\n",          "^I",                 "^N^E",   false},
    // A pattern is searched for as it was typed, blanks and quotes first
    // in it included, again and again (each run begins with it as default).
    {"search-for-blanks",            "|ab  cd  e\nab  cd  e\n",        "^S^S^A^K$S$S^Mx",    "^N^A",   false, "^S^S^A^K$S$S^M^A"},
    {"backward-search-for-blanks",   "ab  cd  e\nab  cd  e|\n",        "$^S^A^K$S$S^Mx",     "^P^E",   false, "$^S^A^K$S$S^M^E"},
    {"search-for-a-quote",           "|a c \"c\"\na c \"c\"\n",          "^S^S^A^K\"c^Mx",    "^N^A",   false, "^S^S^A^K\"c^M^A"},
    {"regexp-search-for-blanks",     "|ac  cd  e\nac  cd  e\n",        "^S^F^A^K$S$S[c]^Mx", "^N^A",   false, "^S^F^A^K$S$S[c]^M^A"},
    // A key that searches on from a match (^N, ^P) in a search's prompt
    // moves where the prompt's later edits search from.
    // Each run begins with "ж" as the default.
    {"search-on-then-edit-backward", "|ж é ж é ж é\nж é ж é ж é\n", "^S^R^A^Ké^N^A^Kж^Mx", "^N^A^F^F^F^F", false,
     "^S^Sж^M^A^F^F^F^F"},
    {"search-on-then-edit-forward",  "|ж é ж é ж é\nж é ж é ж é\n", "^S^S^A^Kж^P^P^A^Kж^Mx", "^N^A^F^F^F^F", false,
     "^S^Sж^M^A^F^F^F^F"},
    {"search-on-last",               "|ж é ж é ж é\nж é ж é ж é\n", "^S^S^A^Ké^N^Mx",    "^S^S^A^Kж^M^A^F^F^F^F", false,
     "^S^Sж^M^A^F^F^F^F"},
    {"search-for-blanks-repeated",   "|a  b  c  d\na  b  c  d\n",      "^S^S^A^K$S$S^M^Cx",  "^N^A",   false, "^S^S^A^K$S$S^M^A"},
    // A replay of keys that undo marks where each key began; an undo
    // replayed later takes back a whole earlier replay, as the typed key did.
    {"undo-of-a-replay-that-undid",  "|{\nZz word\n",                   "^_",                 "^=",     false, "^X(^X#$El]^_^X)^X^E"},
    {"undo-twice-past-such-a-replay", "|{\nZz word\n",                  "^_^_",               "^=^=",   false, "x^X(^X#$El]^_^X)^X^E"},
};

std::string text_of(const KovWidget* v) {
  return std::string(reinterpret_cast<const char*>(v->text_start), v->length());
}

struct Outcome {
  std::string text;
  int64_t point = 0, mark = -1, sel_from = -1, sel_to = -1;
  int64_t marks[7] = {-1, -1, -1, -1, -1, -1, -1};  // the numbered marks
  bool sel_active = false;
  std::string modes;  // the modes a later key reads, as letters
  std::vector<std::string> killed;
};

// A marked UTF-8 text in the internal code, as a load leaves it (an emoji
// one byte), '|' still at the point.
std::string as_loaded(const std::string& marked) {
  auto decode = [](const std::string& u) {
    std::string out(u.size(), '\0');
    out.resize(decode_utf8(reinterpret_cast<const unsigned char*>(u.data()), static_cast<int64_t>(u.size()),
                           reinterpret_cast<unsigned char*>(&out[0]), KEEP_CR, false));
    return out;
  };
  size_t at = marked.find('|');
  if (at == std::string::npos) return decode(marked);
  std::string whole = decode(marked.substr(0, at) + marked.substr(at + 1));
  size_t point = std::min(decode(marked.substr(0, at)).size(), whole.size());
  return whole.insert(point, "|");
}

// Replace, word-replace, read-only, folding: one letter each when on.
std::string modes_of(const KovWidget* v) {
  std::string m;
  if (v->replace_mode) m += 'R';
  if (v->word_replace_mode) m += 'W';
  if (v->read_only) m += 'O';
  if (v->folded) m += 'F';
  return m;
}

// The selection motions of the shipped configuration, bound in the view's
// keymap while a case runs, and in the question's input line a pop of the
// kill stack, which only a user's configuration binds there.
const char* const selection_keys =
    "$$L\tbackward-char(selection)\n$$R\tforward-char(selection)\n"
    "$$U\tprev-line(selection)\n$$D\tnext-line(selection)\n";

Outcome run(const std::string& start, const std::string& keys) {
  Outcome o;
  WindowEditor ed;
  BoundKeys bound(ed.view(), selection_keys);
  EXPECT_NE(ed.win->query, nullptr) << "no input line for questions";
  BoundKeys pop(question_keymap(ed), "^Xk\tpop-kill-stack\n");
  // Letters beyond ASCII make a UTF-8 text and are typed as text.
  bool utf8 = false;
  for (unsigned char c : start + keys) utf8 |= c >= 0x80;
  ed.letters_as_text = utf8;
  ed.view()->utf8_charset = utf8;
  ed.view()->push_undo_off();   // the start text is there as a file's is
  ed.load(utf8 ? as_loaded(start) : start);
  ed.view()->pop_undo_off();
  int64_t below = kill_stack_file_end();
  EXPECT_TRUE(ed.keys(keys.c_str())) << keys;
  const KovWidget* v = ed.view();
  o.text = text_of(v);
  o.point = v->offset(v->point);
  if (v->mark[0]) o.mark = v->offset(v->mark[0]);
  for (int i = 1; i <= 7; i++)
    if (v->mark[i]) o.marks[i - 1] = v->offset(v->mark[i]);
  o.modes = modes_of(v);
  o.sel_active = v->sel_active;
  if (v->sel_active && v->sel_start && v->sel_end) {
    o.sel_from = v->offset(v->sel_start);
    o.sel_to = v->offset(v->sel_end);
  }
  o.killed = pushed_since(below);
  return o;
}

void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

class MacroReplay : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(MacroReplay, DoesWhatTheTypedKeysDid) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  const ReplayCase& c = GetParam();
  std::string keys = c.keys, between = c.between;
  Outcome typed = run(c.text, c.before + keys + between + keys + c.after);
  Outcome replayed = run(c.text, c.before + ("^X(" + keys + "^X)") + between + "^X^E" + c.after);
  EXPECT_EQ(replayed.text, typed.text);
  EXPECT_EQ(replayed.point, typed.point);
  EXPECT_EQ(replayed.sel_active, typed.sel_active);
  EXPECT_EQ(replayed.sel_from, typed.sel_from);
  EXPECT_EQ(replayed.sel_to, typed.sel_to);
  if (!c.sets_mark) {
    EXPECT_EQ(replayed.mark, typed.mark);
  }
  for (int i = 0; i < 7; i++) EXPECT_EQ(replayed.marks[i], typed.marks[i]) << "mark " << i + 1;
  EXPECT_EQ(replayed.modes, typed.modes);
  EXPECT_EQ(replayed.killed, typed.killed);
}

std::string case_name(const ::testing::TestParamInfo<ReplayCase>& info) {
  std::string s = info.param.name;
  for (char& ch : s)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Cases, MacroReplay, ::testing::ValuesIn(replay_cases), case_name);

// Typed keys meet the page a draw between them showed; a replay draws
// nothing between its steps, and its page motion must start from the same
// page all the same.
TEST(MacroReplayPage, PageMotionStartsFromThePageShown) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  std::string text;
  for (int i = 0; i < 100; i++) text += "line " + std::to_string(i) + "\n";
  auto typed = [&](const std::vector<const char*>& keys) {
    WindowEditor ed;
    ed.view()->push_undo_off();
    ed.load(text);
    ed.view()->pop_undo_off();
    for (const char* k : keys) {
      EXPECT_TRUE(ed.keys(k)) << k;
      Fl::flush();  // as the screen shows each key's result
    }
    return ed.view()->offset(ed.view()->point);
  };
  int64_t line_40 = static_cast<int64_t>(text.find("line 40\n"));
  int64_t by_hand = typed({"$E40^N", "$P"});
  ASSERT_LT(by_hand, line_40) << "the page motion moved nowhere";
  EXPECT_EQ(typed({"^X(", "$E40^N", "$P", "^X)", "$<", "^X^E"}), by_hand);
}

}  // namespace

// A macro whose search searched on from a match is saved with the pattern
// it found, as any search is: the searches it made have no saved form.
TEST(MacroReplaySave, SearchThatSearchedOnSavesItsPattern) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  WindowEditor ed;
  ed.load("|ab ab ab\n");
  ASSERT_TRUE(ed.keys("^X(^S^S^A^Kab^N^M^X)"));
  std::string path = std::string(getenv("HOME")) + "/searched-on.orvn";
  remove(path.c_str());
  std::string arg = path;
  ASSERT_TRUE(ed.view()->save_macro(1, &arg[0]));
  std::stringstream saved;
  saved << std::ifstream(path).rdbuf();
  remove(path.c_str());
  EXPECT_NE(saved.str().find("\tforward-search (\"ab\");\n"), std::string::npos) << saved.str();
}

// Key notation, binding texts, keymap building, listing and reverse
// lookup, and the built-in bindings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/kov_widget.h"
#include "core/resources.h"

namespace {

// Returns the function of the named command. It gives nullptr both for an unknown name and for a
// row that has no function.
KovCmd cmd_of(const char* name) {
  KeyCommand** slot = KovWidget::intern(name, static_cast<int>(strlen(name)), true);
  return slot && *slot ? (*slot)->cmd : nullptr;
}

// The prefix marker is tested first, because command_name is not relied on to name it. A function
// with no name comes out as "(none)".
const char* name_of(KovCmd cmd) {
  if (cmd == &KovWidget::prefix) return "prefix";
  const char* n = KovWidget::command_name(cmd);
  return n ? n : "(none)";
}

// The slot a key sequence leads to, without creating anything.
const KovMap* slot_at(const KovMap* map, const char* keys) {
  const char* p = keys;
  const KovMap* slot = nullptr;
  while (*p) {
    // next_key moves p past one key. A bad key, or any key after a slot that is not a prefix, ends
    // the walk with nullptr.
    int code = KovWidget::next_key(p);
    if (code < 0 || !map) return nullptr;
    slot = &map[code];
    // Only a prefix slot's arg is a nested map. For "^Xa" with ^X a prefix, the walk takes slot
    // 24, then slot 97 of the map behind it.
    map = slot->cmd == &KovWidget::prefix ? static_cast<const KovMap*>(slot->arg) : nullptr;
  }
  return slot;
}

// "(invalid)" tells a sequence that cannot be reached apart from a key that is reachable but
// unbound.
std::string bound(const KovMap* map, const char* keys) {
  const KovMap* s = slot_at(map, keys);
  return s ? name_of(s->cmd) : "(invalid)";
}

class Keymaps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { KovWidget::init_command_table(); }
};

// The key notation and the code it should give, where -1 means the notation is rejected.
struct KeyCase {
  const char* spec;
  int code;
};

class NextKey : public ::testing::TestWithParam<KeyCase> {};

// A valid notation must be read whole, leaving p on the terminator. After a rejected one, where p
// stands is not checked.
TEST_P(NextKey, GivesTheCodeAndConsumesTheKey) {
  const char* p = GetParam().spec;
  EXPECT_EQ(KovWidget::next_key(p), GetParam().code) << GetParam().spec;
  if (GetParam().code >= 0) {
    EXPECT_EQ(*p, '\0') << GetParam().spec;
  }
}

// A caret with a capital or @_[? gives a control code, for example ^A is 1 and ^? is 127, and a
// caret with a digit gives 352 to 361. Dollar forms name special keys from 128 up, and
// dollar-caret forms give 256 to 281. For @ forms, the characters from backquote to tilde give the
// same code as the character 32 below them, so @a and @A are both 321. A backslash takes the next
// byte as it is. A missing, lower-case or unknown character after a marker is rejected, as is the
// empty string.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextKey,
    ::testing::Values(KeyCase{"^A", 1}, KeyCase{"^@", 0}, KeyCase{"^_", 31}, KeyCase{"^[", 27},
                      KeyCase{"^?", 127}, KeyCase{"^0", 352}, KeyCase{"^9", 361},
                      KeyCase{"^:", 143}, KeyCase{"^<", 145}, KeyCase{"^!", 150},
                      KeyCase{"^$L", 137}, KeyCase{"^$T", 142}, KeyCase{"^$>", 156},
                      KeyCase{"$E", 27}, KeyCase{"$S", 32}, KeyCase{"$L", 128}, KeyCase{"$T", 141},
                      KeyCase{"$I", 136}, KeyCase{"$$L", 151}, KeyCase{"$$S", 159},
                      KeyCase{"$$>", 158}, KeyCase{"$^A", 256}, KeyCase{"$^Z", 281},
                      KeyCase{"@a", 321}, KeyCase{"@A", 321}, KeyCase{"@ ", 288},
                      KeyCase{"@~", 350}, KeyCase{"@`", 320}, KeyCase{"@@", 320},
                      KeyCase{"@1", 305}, KeyCase{"@0", 304}, KeyCase{"\\^", 94},
                      KeyCase{"\\$", 36}, KeyCase{"\\\xe9", 233}, KeyCase{"\xe9", 233},
                      KeyCase{"a", 97}, KeyCase{"{", 123},
                      // invalid forms
                      KeyCase{"^a", -1}, KeyCase{"^ ", -1}, KeyCase{"^", -1}, KeyCase{"$x", -1},
                      KeyCase{"$^a", -1}, KeyCase{"$", -1}, KeyCase{"$$x", -1},
                      KeyCase{"^$x", -1}, KeyCase{"@\x01", -1}, KeyCase{"@\xe9", -1},
                      KeyCase{"@", -1}, KeyCase{"\\", -1}, KeyCase{"", -1}));

// Each call takes exactly one key, however many characters its notation has.
TEST(NextKeySequence, ReadsOneKeyAtATime) {
  const char* p = "^X^F$Ea";
  EXPECT_EQ(KovWidget::next_key(p), 24);
  EXPECT_EQ(KovWidget::next_key(p), 6);
  EXPECT_EQ(KovWidget::next_key(p), 27);
  EXPECT_EQ(KovWidget::next_key(p), 'a');
  EXPECT_EQ(*p, '\0');
}

// In a full map, the printable ASCII keys 32 to 126 and the Latin-1 keys 161 to 255 insert
// themselves. Control codes, 127, codes 128 to 160 and every code from 256 up start out unbound.
TEST_F(Keymaps, FullMapDefaults) {
  KovMap* m = KovWidget::make_keymap("", true);
  EXPECT_EQ(m['a'].cmd, &KovWidget::self_insert);
  EXPECT_EQ(m[' '].cmd, &KovWidget::self_insert);
  EXPECT_EQ(m[126].cmd, &KovWidget::self_insert);
  EXPECT_EQ(m[161].cmd, &KovWidget::self_insert);
  EXPECT_EQ(m[255].cmd, &KovWidget::self_insert);
  for (int c : {0, 31, 127, 128, 160, 256, 321, 367}) EXPECT_EQ(m[c].cmd, &KovWidget::unbound_command) << c;
  KovWidget::delete_keymap(m);
  // A map that is not full leaves even printable keys unbound.
  m = KovWidget::make_keymap("", false);
  EXPECT_EQ(m['a'].cmd, &KovWidget::unbound_command);
  KovWidget::delete_keymap(m);
}

// Blanks and tabs may lead a line and separate its fields. An argument may follow the command with
// or without a blank, and a backslash keeps a closing parenthesis inside the argument.
TEST_F(Keymaps, BindingLines) {
  KovMap* m = KovWidget::make_keymap(
      "^Z \tset-a-mark\n"
      "  ^< re-indent(+)\n"
      "^> re-indent (+)\n"
      "^A insert-string (a\\)b)\n"
      "^X^F\tload-file\n"
      "^S default-search\n"
      "^S^S forward-search\n",
      true);
  EXPECT_EQ(bound(m, "^Z"), "set-a-mark");
  // The argument is stored as a string in the slot's arg.
  EXPECT_STREQ(static_cast<char*>(slot_at(m, "^<")->arg), "+");
  EXPECT_STREQ(static_cast<char*>(slot_at(m, "^>")->arg), "+");
  EXPECT_STREQ(static_cast<char*>(slot_at(m, "^A")->arg), "a)b");
  // ^X was free: behind it everything stays free except ^F.
  EXPECT_EQ(bound(m, "^X"), "prefix");
  EXPECT_EQ(bound(m, "^X^F"), "load-file");
  EXPECT_EQ(bound(m, "^X^G"), "unbound-command");
  EXPECT_EQ(bound(m, "^Xa"), "unbound-command");
  // ^S keeps searching for any key behind it but ^S.
  EXPECT_EQ(bound(m, "^S^S"), "forward-search");
  // Binding ^S^S after "^S default-search" makes ^S a prefix. Its nested map is filled with the
  // old binding, without any argument.
  EXPECT_EQ(bound(m, "^Sx"), "default-search");
  EXPECT_EQ(slot_at(m, "^Sx")->arg, nullptr);
  KovWidget::delete_keymap(m);
}

// A later plain binding on a prefix key replaces the prefix. The slot's arg no longer points to
// the nested map.
TEST_F(Keymaps, RebindingAPrefixAsAPlainKeyDropsWhatWasBehindIt) {
  KovMap* m = KovWidget::make_keymap("^X^F load-file\n^X yank\n", true);
  EXPECT_EQ(bound(m, "^X"), "yank");
  EXPECT_EQ(slot_at(m, "^X")->arg, nullptr);
  KovWidget::delete_keymap(m);
}

// Each faulty line is skipped on its own, so the lines after it, down to ^E, are still applied. An
// invalid key is reported with the rest of its text and its line number. A name that is only the
// start of a command, such as ta, counts as unknown.
TEST_F(Keymaps, FaultyLinesAreReportedAndSkipped) {
  ::testing::internal::CaptureStderr();
  KovMap* m = KovWidget::make_keymap(
      "^A beginning-of-line\n"
      "^A no-such-command\n"
      "^X^a yank\n"
      "^B\n"
      "^C insert-string (open\n"
      "^D ta\n"
      "^E end-of-line\n",
      true);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Unknown command 'no-such-command' for key '^A'"), std::string::npos) << err;
  EXPECT_NE(err.find("Invalid key specification: '^a '"), std::string::npos) << err;
  EXPECT_NE(err.find("line 3"), std::string::npos) << err;
  EXPECT_NE(err.find("Unknown command 'ta' for key '^D'"), std::string::npos) << err;
  EXPECT_EQ(bound(m, "^A"), "beginning-of-line");
  // The invalid key binds nothing: neither ^@ nor a prefix on ^X.
  EXPECT_EQ(bound(m, "^@"), "unbound-command");
  EXPECT_EQ(bound(m, "^X"), "unbound-command");
  EXPECT_EQ(bound(m, "^B"), "unbound-command");
  EXPECT_EQ(bound(m, "^C"), "unbound-command");
  EXPECT_EQ(bound(m, "^D"), "unbound-command");
  EXPECT_EQ(bound(m, "^E"), "end-of-line");
  KovWidget::delete_keymap(m);
}

// A text over 10239 characters is read to its end, and its last line counts even without a
// newline.
TEST_F(Keymaps, LongTablesAreAppliedWhole) {
  std::string text;
  for (int i = 0; i < 2000; i++) text += "^A beginning-of-line\n";
  text += "^E end-of-line";  // past 10239 characters, and no final newline
  ASSERT_GT(text.size(), 10239u);
  KovMap* m = KovWidget::make_keymap(text.c_str(), true);
  EXPECT_EQ(bound(m, "^E"), "end-of-line");
  KovWidget::delete_keymap(m);
}

// The copy is deep. Changing a binding behind ^S in the copy leaves the original's nested map
// alone.
TEST_F(Keymaps, DuplicateIsDeep) {
  KovMap* copy = KovWidget::duplicate_keymap(KovWidget::default_trans_table);
  KovWidget::override_keymap("^S^S yank\n^< undo\n", copy);
  EXPECT_EQ(bound(copy, "^S^S"), "yank");
  EXPECT_EQ(bound(KovWidget::default_trans_table, "^S^S"), "forward-search");
  // The copy's ^< was rebound to undo, yet the original still holds re-indent with "-".
  EXPECT_STREQ(static_cast<char*>(slot_at(KovWidget::default_trans_table, "^<")->arg), "-");
  // The argument strings are separate copies, not shared pointers.
  EXPECT_NE(slot_at(copy, "^>")->arg, slot_at(KovWidget::default_trans_table, "^>")->arg);
  // Duplicating a null map gives null.
  EXPECT_EQ(KovWidget::duplicate_keymap(nullptr), nullptr);
  KovWidget::delete_keymap(copy);
}

// Keys are padded to 18 characters before the command, and an argument follows after one blank, in
// parentheses. Single keys come first in code order, so ^A (1) comes before ^< (145). Each prefix
// group follows after a blank line, with Esc written as a word. The default-search binding on ^S
// is not listed.
TEST_F(Keymaps, ListingLayout) {
  KovMap* m = KovWidget::make_keymap(
      "^A beginning-of-line\n^X^F load-file\n$Ea restart-the-editor\n^< re-indent(-)\n^S default-search\n",
      true);
  std::string out;
  KovWidget::keymap_to_string(m, out);
  EXPECT_EQ(out,
            "^A                beginning-of-line\n"
            "^<                re-indent (-)\n"
            "\n"
            "^X^F              load-file\n"
            "\n"
            "Esc a             restart-the-editor\n");
  KovWidget::delete_keymap(m);
}

// The fundamental map lists over 4000 characters, so the output must grow rather than stop at a
// fixed size.
TEST_F(Keymaps, ListingOfTheFundamentalMapGrowsAsNeeded) {
  std::string out;
  KovWidget::keymap_to_string(KovWidget::default_trans_table, out);
  EXPECT_GT(out.size(), 4000u);
  EXPECT_NE(out.find("^S^G              goto-line\n"), std::string::npos);
  EXPECT_NE(out.find("Esc $             query-replace (regexpr)\n"), std::string::npos);
}

// A command and the key text expected for it, where nullptr means no key is reported.
struct ReverseCase {
  const char* command;
  const char* keys;
};

// Uses the Keymaps fixture so that the command table is filled before cmd_of runs.
class FunctionToKey : public Keymaps, public ::testing::WithParamInterface<ReverseCase> {};

TEST_P(FunctionToKey, OnTheFundamentalMap) {
  const char* got = KovWidget::function_to_key(KovWidget::default_trans_table, cmd_of(GetParam().command), nullptr);
  if (!GetParam().keys) {
    EXPECT_EQ(got, nullptr);
  } else {
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, GetParam().keys);
  }
}

// Several keys are joined by a comma and a blank, and named keys are spelled out. Self-insert,
// default-search, unbound-command and debug give no key text.
INSTANTIATE_TEST_SUITE_P(
    Cases, FunctionToKey,
    ::testing::Values(ReverseCase{"goto-line", "^G, ^S^G"}, ReverseCase{"forward-char", "^F, Right Arrow"},
                      ReverseCase{"undo", "^_, ^-"}, ReverseCase{"new-line", "Return"},
                      ReverseCase{"load-macro", "Esc ^M"}, ReverseCase{"show-help", "Esc Esc"},
                      ReverseCase{"self-insert", nullptr}, ReverseCase{"default-search", nullptr},
                      ReverseCase{"unbound-command", nullptr}, ReverseCase{"debug", nullptr}));

TEST_F(Keymaps, FunctionToKeyMatchesTheArgumentAndStaysInItsBuffer) {
  // Only the binding whose argument matches is reported. In the result, > is written as an HTML
  // entity.
  EXPECT_STREQ(KovWidget::function_to_key(KovWidget::default_trans_table, cmd_of("re-indent"), "+"), "^&gt;");
  EXPECT_STREQ(KovWidget::function_to_key(KovWidget::default_trans_table, cmd_of("query-replace"), nullptr),
               "Esc $, Esc %");
  std::string text;
  // Makes 52 yank bindings: Shift-^A to Shift-^Z, then ^XA to ^XZ.
  for (int c = 'A'; c <= 'Z'; c++) text += std::string("$^") + char(c) + " yank\n" + "^X" + char(c) + " yank\n";
  KovMap* m = KovWidget::make_keymap(text.c_str(), true);
  const char* got = KovWidget::function_to_key(m, cmd_of("yank"), nullptr);
  ASSERT_NE(got, nullptr);
  // The text is cut to fewer than 256 characters. It starts with the Shift forms and leaves no
  // trailing blank where it was cut.
  EXPECT_LT(strlen(got), 256u);
  EXPECT_EQ(strncmp(got, "Shift-^A, Shift-^B", 18), 0);
  EXPECT_NE(got[strlen(got) - 1], ' ');
  KovWidget::delete_keymap(m);
}

// Counts the bindings a map holds beyond the defaults of a full map: a slot
// counts when its command differs from what the key had before the prefix.
int count_bindings(const KovMap* map, const KovMap* defaults_of, KovCmd inherited) {
  int n = 0;
  for (int c = 0; c < KEY_CODES; c++) {
    // At the top level each key is compared with its default in a full map. Inside a nested map it
    // is compared with the command the prefix key passed down.
    KovCmd base = defaults_of ? defaults_of[c].cmd : inherited;
    const KovMap& s = map[c];
    if (s.cmd == &KovWidget::prefix) {
      const KovMap* nested = static_cast<const KovMap*>(s.arg);
      // The key's own binding, if any, is what the nested map inherits.
      KovCmd own = nested[0].cmd;
      for (int k = 0; k < KEY_CODES; k++)
        if (nested[k].cmd != base) own = nested[k].cmd;
      int same = 0;
      for (int k = 0; k < KEY_CODES; k++) same += nested[k].cmd == own;
      own = same > KEY_CODES / 2 ? own : base;
      if (own != base) n++;
      n += count_bindings(nested, nullptr, own);
    } else if (s.cmd != base || s.arg) {
      n++;
    }
  }
  return n;
}

TEST_F(Keymaps, BuiltInBindingCounts) {
  KovMap* full = KovWidget::make_keymap("", true);
  // These counts pin how many bindings each built-in map holds beyond a full map's defaults.
  EXPECT_EQ(count_bindings(KovWidget::default_trans_table, full, nullptr), 166);
  EXPECT_EQ(count_bindings(KovWidget::diff_trans_table, full, nullptr), 105);
  EXPECT_EQ(count_bindings(KovWidget::mono_trans_table, full, nullptr), 63);
  KovWidget::delete_keymap(full);
}

// Each built-in key text must build a map without writing anything to stderr.
TEST_F(Keymaps, BuiltInTextsParseWithoutComplaint) {
  for (const char* name : {"keys/fundamental.txt", "keys/diff.txt", "keys/mono.txt"}) {
    const char* text = reinterpret_cast<const char*>(find_resource(name, nullptr));
    ASSERT_NE(text, nullptr) << name;
    ::testing::internal::CaptureStderr();
    KovWidget::delete_keymap(KovWidget::make_keymap(text, true));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << name;
  }
}

TEST_F(Keymaps, BuiltInMaps) {
  const KovMap* f = KovWidget::default_trans_table;
  const KovMap* d = KovWidget::diff_trans_table;
  const KovMap* m = KovWidget::mono_trans_table;
  EXPECT_EQ(bound(f, "^Sx"), "default-search");
  EXPECT_EQ(bound(f, "^S^S"), "forward-search");
  EXPECT_EQ(bound(f, "$E`"), "toggle-read-only");
  // The backslash makes $ a plain key after Esc, not the start of a special-key name.
  EXPECT_EQ(bound(f, "$E\\$"), "query-replace");
  EXPECT_EQ(bound(f, "$E5"), "multiplier");
  EXPECT_EQ(bound(f, "^U"), "multiplier");
  EXPECT_EQ(bound(f, "^C"), "repeat-command");
  for (const char* k : {"^-", "^_"}) EXPECT_EQ(bound(d, k), "diff-undo");
  for (const char* k : {"^+", "^="}) EXPECT_EQ(bound(d, k), "diff-redo");
  EXPECT_EQ(bound(m, "^M"), "key-stroke");
  EXPECT_EQ(bound(m, "'"), "replace-char");
  // The argument keeps its Latin-1 bytes exactly as written.
  EXPECT_STREQ(static_cast<char*>(slot_at(m, "'")->arg), "e\xe9\xe9" "eE\xc9\xc9" "E'\xbb\xbb'");
  EXPECT_EQ(bound(m, "a"), "self-insert");
}

}  // namespace

// Random key sequences drawn from the default bindings, typed into an editing
// window (sometimes split, sometimes into its second pane) over small random
// texts of three kinds: ISO-8859-1 bytes, UTF-8 letters (Latin, Cyrillic,
// Greek, CJK, emoji) and long UTF-8 lines folded. Letters beyond ASCII are
// typed as a keyboard sends them, as UTF-8 text with the key.
//
// After every key the store must be sound (sentinels, point, marks and
// selection inside the text, a clean line index that matches the text, both
// panes over one text) and the text valid in its character set: a UTF-8
// buffer saves as UTF-8 holding only letters of the alphabet the test types
// and their other cases (a command that breaks a multi-byte character leaves
// a stray byte that saves as some other letter), and an ISO-8859-1 buffer
// holds only bytes it was given and their other cases. Every few keys, and
// at the end, both panes must show what a full redraw shows, pixel for
// pixel. At the end, undoing everything must give back the first text byte
// for byte, and redoing everything the last. And each keyboard macro
// recorded must do, replayed, what its recording did: the same keys typed
// again from the start in a fresh window up to where the recording began,
// then the macro replayed there, must leave the text, point, selection,
// numbered marks and kill stack the recording left.
//
// ORVN_RANDOM_KEYS=N runs N sequences for each seed instead of the few the
// suite runs; ORVN_RANDOM_KEYS_SEED=S starts from another seed, and
// ORVN_RANDOM_KEYS_LENGTH=K makes sequences of up to K keys (80). A failing
// sequence is shrunk before it is reported, so that it reads as a key case.
// With ORVN_RANDOM_KEYS_TRACE=1 a replay traces each key and where a pane
// differs from its full redraw; ORVN_RANDOM_KEYS_PICTURES=DIR also writes
// both pictures of that pane there (after_keys.ppm, full_redraw.ppm).
//
// A sequence that hangs (no key handled for ORVN_RANDOM_KEYS_HANG_SECONDS,
// 20) is reported as a failure by a watchdog thread, and shrunk by replaying
// shorter sequences in processes of their own, each bounded alike, for at
// most ORVN_RANDOM_KEYS_SHRINK_SECONDS (40) in all.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../keys/window_fixture.h"
#include "watchdog.h"
#include "../valid_utf8.h"
#include "commands/query_replace.h"
#include "core/char_code.h"
#include "core/regexp.h"

// After gtest: X11's macros (None, Bool) clash with its names.
#include <FL/x.H>
#include <X11/Xutil.h>

namespace {

// Faults known and being mended elsewhere; each switch keeps the test from
// meeting its fault, and goes once the mend is in.
struct KnownFaults {
  // Query-replace computes its match from the point after the other pane
  // moved it and writes outside the text (a heap overflow that ends the
  // run): the offer of one pane is ended before a key goes to the other.
  bool query_replace_after_other_pane_edit = false;
  // A typed letter kept as raw UTF-8 (Cyrillic, Greek, CJK) is recorded, for
  // a macro and for repeat-command, as its first byte only: a replay or ^C
  // puts a lone byte. Such a macro is not replayed, nor such a key repeated.
  bool typed_letter_recorded_as_its_first_byte = false;
  // Two tabs typed while a macro is recorded replay as one.
  bool two_tabs_in_a_macro_replay_as_one = false;
  // The panes of a split window over folded text keep stale rows: no
  // pixel comparison while folded text is split.
  bool split_folded_text_keeps_stale_rows = false;
  // Line numbers turned on or off over folded text leave rows drawn for the
  // old width, and a whole redraw after it draws otherwise than the next:
  // the panes are redrawn whole twice after the key.
  bool line_numbers_toggled_on_folded_text_keep_stale_rows = false;
  // repeat-command (^C) typed while a macro is recorded is not recorded:
  // the replay does the command once less. ^C is not typed while recording.
  bool repeat_command_not_recorded = false;
  // A replay keeps a selection that the recording's keys dropped (a key
  // that is not recorded, such as Esc ;, or a plain motion): a macro that
  // extends a selection is not replayed.
  bool replay_keeps_a_selection_typing_dropped = false;
  // The answers typed to a query-replace while a macro is recorded are not
  // recorded: the replay asks again (and the test cancels). A macro that
  // runs a query-replace is not replayed.
  bool query_replace_answers_not_recorded = false;
  // The internal code is ambiguous: a Latin-1 letter (0xC0-0xF7) followed by
  // codes 0x80-0xBF (emoji, the euro sign, oe) reads as one UTF-8 sequence,
  // so typing "ß" before "œ" saves U+07FA. Such a pair is taken as the two
  // letters it was typed as.
  bool latin1_letter_joins_the_codes_after_it = false;
  // Folding happens where rows are drawn: a draw between two keys of a
  // recording over folded text (the pixel check every few keys) refolded the
  // rows around the point, which ^A and ^K then saw, where a replay met the
  // rows as they were. Rows now fold alike with or without a draw between.
  bool replay_over_folded_text_skips_the_draws_between_keys = false;
  // A search in a UTF-8 text for a letter that leads a four-byte sequence
  // (ð) matched the first byte of a letter kept as raw UTF-8 (an emoji), and
  // a replacement there broke it. Matches now start on whole characters.
  // (With them in patterns folded seed 3 met a search for blanks that a
  // replay took as a binding's quoted text, with its blanks dropped.)
  bool letter_matches_the_lead_of_a_raw_letter = false;
};
const KnownFaults known_faults;

enum class Charset { LATIN1, UTF8, FOLDED };

const char* charset_name(Charset c) {
  return c == Charset::LATIN1 ? "latin1" : c == Charset::UTF8 ? "utf8" : "folded";
}

// Keys of the editing commands (motion, kill and yank, undo, case, indentation,
// paragraphs, marks, arguments, overwriting), and of a few that only show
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
    "^S^T", "$E;", "$E^R", "$E~", "^X^L", "^X=", "^X-", "$E^W", "$E^U",
};

// Keys that split or join the window and move between its panes: kept out of
// a recorded macro, whose keys all go to one pane.
const char* const pane_keys[] = {"^X^G", "^Xp"};

// The keyboard macro's keys alone, which need not pair up.
const char* const macro_keys[] = {"^X(", "^X)", "^X^E"};

// Changing case and overwriting, typed often over the letters beyond ASCII.
const char* const case_keys[] = {"$Ec", "$El", "$Eu", "$E^R", "$E;", "$Ec", "$El", "$Eu"};

// Characters typed as text; a blank, tab and line end are typed as their keys.
const char* const typed_ascii[] = {"a", "b", "c", "x", "y", "z", "$S", "^I", "(", ")", "{", "}", "[",
                                   "]", "^M", ".", ",", ";", "-", "_", "A", "Z"};
const char* const typed_latin1[] = {"é", "É", "ü", "ß", "ÿ", "×", "÷", "à"};
const char* const typed_utf8[] = {"ж", "Ж", "п", "α", "Σ", "ς", "ω", "中", "😀", "🚀",
                                  "é", "É", "ÿ", "ß", "€", "œ", "Т"};

// Drawn apart from the keys and texts above (from a stream of their own, so
// that the sequences of a seed stay what they were, these added): the
// Latin-1 letters that read as the lead of a four-byte sequence, regular
// expressions, and keys of the kill stack in a question's input line.
const char* const wide_letters[] = {"ð", "ñ", "ò", "ó", "ô", "õ", "ö", "÷", "Ð", "Ö"};
const char* const wide_utf8_text[] = {"ð€€", "ñ😀", "ö€œ", "÷", "õ"};
const char* const wide_latin1_text[] = {"\xf0\xa4\xa4", "\xf1", "\xf6\x80", "\xf7"};
const char* const wide_regexps[] = {"a.", "[aw]", "w*", "x.", "[a-c]b"};
const char* const wide_prompt_keys[] = {"^Y", "^Xk"};

// The letters of the UTF-8 texts, each group closed under changes of case.
const char* const utf8_alphabet[] = {"Жж", "Пп", "Рр", "Ии", "Вв", "Ее", "Тт", "Αα", "Ββ", "Γγ",
                                     "Σσς", "Οο", "Φφ", "Ωω", "Éé", "Üü", "Ÿÿ", "Œœ", "ẞß",
                                     "中", "文", "😀", "🚀", "€",
                                     "Ðð", "Ññ", "Òò", "Óó", "Ôô", "Õõ", "Öö", "÷"};

// Code points of UTF-8 text (assumed valid).
std::vector<uint32_t> code_points(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int k = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    uint32_t cp = k == 0 ? c : k == 1 ? c & 0x1F : k == 2 ? c & 0x0F : c & 0x07;
    for (int j = 1; j <= k && i + j < s.size(); j++) cp = cp << 6 | (static_cast<unsigned char>(s[i + j]) & 0x3F);
    out.push_back(cp);
    i += k + 1;
  }
  return out;
}

std::string utf8_of(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | cp >> 6);
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | cp >> 12);
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | cp >> 18);
    s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// What a UTF-8 save of the internal code must write, worked out here from
// the code's definition: bytes 0x80-0x9F are emoji, four bytes of
// 0xA0-0xBF stand for the euro sign, the oe ligatures and the right quote,
// a well-formed UTF-8 sequence stays as it is, and every other byte is its
// ISO-8859-1 character.
std::string internal_as_utf8(const std::string& internal) {
  static const uint32_t emoji[32] = {0x1F600, 0x1F601, 0x1F602, 0x1F603, 0x1F604, 0x1F382, 0x1F609, 0x1F60A,
                                     0x1F60B, 0x1F60C, 0x1F60D, 0x1F60E, 0x1F60F, 0x1F970, 0x1F379, 0x1F99C,
                                     0x1F618, 0x1F619, 0x1F61A, 0x1F61B, 0x1F61C, 0x1F48B, 0x1F493, 0x1F495,
                                     0x1F496, 0x1F497, 0x1F49B, 0x1F49D, 0x1F49E, 0x1F62D, 0x1F62E, 0x1F62F};
  std::string out;
  for (size_t i = 0; i < internal.size();) {
    unsigned char c = static_cast<unsigned char>(internal[i]);
    if (c >= 0x80 && c < 0xA0) {
      out += utf8_of(emoji[c - 0x80]);
    } else if (c == 0xA4 || c == 0xAA || c == 0xBA || c == 0xB4) {
      out += utf8_of(c == 0xA4 ? 0x20AC : c == 0xAA ? 0x152 : c == 0xBA ? 0x153 : 0x2019);
    } else if (c >= 0xC0) {
      int k = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      if (i + k <= internal.size() && valid_utf8(internal.substr(i, k))) {
        out += internal.substr(i, k);
        i += k;
        continue;
      }
      out += utf8_of(c);
    } else {
      out += utf8_of(c);
    }
    i++;
  }
  return out;
}

// The code points of the internal code, as internal_as_utf8 reads it; with
// `apart`, a Latin-1 letter of the alphabet (É, é, Ü, ß) that reads as one
// sequence with the codes after it counts as the letters that it and they
// are.
std::vector<uint32_t> internal_code_points(const std::string& in, bool apart) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < in.size();) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    size_t k = c >= 0xC0 ? (c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4) : 1;
    bool sequence = k > 1 && i + k <= in.size() && valid_utf8(in.substr(i, k));
    if (sequence && apart && (c == 0xC9 || c == 0xE9 || c == 0xDC || c == 0xDF)) sequence = false;
    std::string one = in.substr(i, sequence ? k : 1);
    out.push_back(code_points(sequence ? one : internal_as_utf8(one))[0]);
    i += one.size();
  }
  return out;
}

// Latin-1 letters of the other case: the ranges 0xC0-0xDE and 0xE0-0xFE,
// less the multiplication and division signs.
int latin1_other_case(int c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  return c;
}

// A key of a sequence: its name in the key notation (a letter beyond ASCII
// is typed as text), and whether it goes to the second pane.
struct Key {
  std::string name;
  bool second;
};

class RandomKeys {
 public:
  RandomKeys(unsigned seed, Charset cs) : rng_(seed), wide_(seed + 7919), cs_(cs) {}
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  template <size_t N>
  const char* one_of(const char* const (&a)[N]) { return a[pick(N)]; }

  std::string random_text() {
    static const char* const latin1[] = {"a", "b", "word", " ", "  ", "\t", "\n", "\n\n", "\xe9", "\xc9",
                                         "\xfc", "\xdf", "\xff", "\xd7", "\xb5", "(", ")", "{", "}", "x.",
                                         "Zz", "// ", "\r", "\x80", "\xe2\x82", "\xa4"};
    static const char* const utf8[] = {"a", "b", "word", " ", "  ", "\t", "\n", "\n\n", "é", "É", "€", "œ",
                                       "ж", "Привет", "αβγ", "ΣΟΦΟΣ", "σς", "ω", "中文", "😀", "🚀", "ÿ",
                                       "ß", "ü", "(", ")", "{", "}", "x.", "Zz", "// ", "\r"};
    if (pick(10) == 0) return "";
    std::string s;
    if (cs_ == Charset::FOLDED) {
      // Lines of words, most of them longer than the window is wide.
      for (int line = pick(6) + 1; line > 0; line--) {
        for (int w = pick(3) == 0 ? pick(4) : 8 + pick(30); w > 0; w--) {
          if (pick(4)) s += pick(2) ? "word" : "αβγ";
          else s += one_of(utf8);
          s += pick(8) ? " " : "  ";
        }
        s += "\n";
      }
      return s;
    }
    int n = pick(3) == 0 ? 60 : 12;
    for (int i = pick(n) + 1; i > 0; i--) {
      s += cs_ == Charset::LATIN1 ? one_of(latin1) : one_of(utf8);
      if (widen(5)) s += cs_ == Charset::LATIN1 ? wide_one_of(wide_latin1_text) : wide_one_of(wide_utf8_text);
    }
    if (pick(5) == 0) s += std::string(100 + pick(200), 'w') + " " + std::string(50, 'q');
    return s;
  }

  // A piece of a pattern; an ISO-8859-1 text gets only its own letters.
  template <size_t N>
  std::string pattern(const char* const (&a)[N]) {
    for (;;) {
      std::string p = one_of(a);
      if (cs_ != Charset::LATIN1 || code_points(p)[0] < 0x100) return p;
    }
  }

  std::string typed_char() {
    int n = pick(3);
    std::string c = n > 0 ? one_of(typed_ascii) : cs_ == Charset::LATIN1 ? one_of(typed_latin1) : one_of(typed_utf8);
    std::string w = wide_letter(false);
    return w.empty() ? c : w;
  }

  // One key in the notation, or a short run of them that makes one whole
  // input (a search with its pattern, a numeric argument, a macro recorded
  // and replayed), all typed into one pane.
  void random_keys(std::vector<Key>& out, bool in_macro = false) {
    bool second = pick(3) == 0;
    if (in_macro) second = out.back().second;
    auto push = [&](const std::string& k) { out.push_back({k, second}); };
    int kind = pick(24);
    if (kind < 5) {
      push(typed_char());
    } else if (kind < 13) {
      push(one_of(single_keys));
    } else if (kind == 13) {
      if (in_macro) push(one_of(single_keys));
      else if (pick(3)) push(one_of(pane_keys));
      else push(one_of(macro_keys));
    } else if (kind < 16) {  // numeric argument
      static const char* const args[] = {"^U", "$E2", "$E3", "$E9"};
      push(one_of(args));
      if (pick(2)) push(std::string(1, char('0' + pick(10))));
    } else if (kind < 18) {  // a search for a short pattern
      static const char* const searches[] = {"^S^S", "^S^R", "$^S", "^S^F", "^S^B", "^S"};
      static const char* const pats[] = {"a", "b", "w", "$S", "é", "^J", "x.", "ab", "[a-c]", "ж", "α"};
      push(one_of(searches));
      push("^A");
      push("^K");
      if (widen(4)) push(wide_one_of(wide_prompt_keys));
      for (int i = pick(3); i >= 0; i--) push(pattern(pats));
      if (std::string w = wide_letter(true); !w.empty()) push(w);
      if (pick(6)) push("^M");
    } else if (kind == 18) {  // goto-line
      push("^G");
      push(std::string(1, char('1' + pick(9))));
      push("^M");
    } else if (kind == 19 && !in_macro) {  // a keyboard macro recorded, then replayed
      push("^X(");
      for (int i = pick(5); i >= 0; i--) random_keys(out, true);
      push("^X)");
      if (pick(2)) push("$E3");
      push("^X^E");
    } else if (kind == 20) {  // query-replace, answered
      static const char* const pats[] = {"a", "w", "$S", "é", "ab", "ж", "αβ"};
      static const char* const answers[] = {"y", "n", "!", ".", "^G", "y"};
      bool regexp = !pick(2);
      push(regexp ? "$E\\$" : "$E%");
      push("^A");
      push("^K");
      if (widen(4)) push(wide_one_of(wide_prompt_keys));
      std::string pat = pattern(pats);
      if (regexp && widen(3)) pat = wide_one_of(wide_regexps);
      if (std::string w = wide_letter(true); !w.empty()) pat = w;
      push(pat);
      push("^M");
      push("^A");
      push("^K");
      if (widen(4)) push(wide_one_of(wide_prompt_keys));
      for (int i = pick(3); i > 0; i--) push(pattern(pats));
      push("^M");
      for (int i = pick(4); i >= 0; i--) push(one_of(answers));
    } else if (kind < 23 && cs_ != Charset::LATIN1) {  // case and overwriting over letters beyond ASCII
      push(one_of(case_keys));
      if (pick(2)) push(typed_char());
    } else {  // insert-octal: ASCII in a UTF-8 text, any byte in an ISO-8859-1 one
      push("^Q");
      push(std::string(1, char('0' + (cs_ == Charset::LATIN1 ? pick(4) : pick(2)))));
      for (int i = 0; i < 2; i++) push(std::string(1, char('0' + pick(8))));
    }
  }

  // From the stream of the added keys: whether to add one (one time in n),
  // and which.
  bool widen(int n) { return std::uniform_int_distribution<int>(0, n - 1)(wide_) == 0; }
  template <size_t N>
  const char* wide_one_of(const char* const (&a)[N]) {
    return a[std::uniform_int_distribution<int>(0, int(N) - 1)(wide_)];
  }
  // A letter of 0xF0-0xF7, where the test may type it.
  std::string wide_letter(bool in_pattern) {
    if (in_pattern && cs_ != Charset::LATIN1 && known_faults.letter_matches_the_lead_of_a_raw_letter) return "";
    return widen(6) ? wide_one_of(wide_letters) : "";
  }

 private:
  std::mt19937 rng_;
  std::mt19937 wide_;
  Charset cs_;
};

std::string join(const std::vector<Key>& keys) {
  std::string s;
  for (const Key& k : keys) s += (s.empty() ? "" : " ") + k.name;
  return s;
}

std::string escaped(const std::string& s) {
  std::string q;
  for (unsigned char c : s) {
    if (c == '\n') q += "\\n";
    else if (c == '\t') q += "\\t";
    else if (c < 32 || c == '\\') q += "\\" + std::to_string(c) + ";";
    else q += static_cast<char>(c);
  }
  return q;
}

// The text escaped() wrote.
std::string unescaped(const char* s) {
  std::string t;
  for (const char* p = s; *p; p++) {
    if (*p == '\\' && (p[1] == 'n' || p[1] == 't')) {
      t += *++p == 'n' ? '\n' : '\t';
    } else if (*p == '\\' && p[1] >= '0' && p[1] <= '9' && strchr(p, ';')) {
      char* end = nullptr;
      long c = strtol(p + 1, &end, 10);
      if (*end != ';') {
        t += *p;
        continue;
      }
      t += static_cast<char>(c);
      p = end;
    } else {
      t += *p;
    }
  }
  return t;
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

// The kill stack from its top down, read from its file (see kill_stack.cpp
// for the record layout).
std::vector<std::string> kill_stack() {
  std::vector<std::string> items;
  FILE* f = KovBuffer::kstack_fp;
  for (int64_t end = KovBuffer::cur_killed_blk; f && end >= 12 && items.size() < 50;) {
    int64_t start;
    int32_t n;
    if (fseeko(f, end - 8, SEEK_SET) != 0 || fread(&start, 1, 8, f) != 8 || start < 0 || start >= end ||
        fseeko(f, start, SEEK_SET) != 0 || fread(&n, 1, 4, f) != 4 || n < 0 || start + 12 + n != end)
      break;
    std::string text(n, '\0');
    if (n > 0 && fread(&text[0], 1, n, f) != size_t(n)) break;
    items.push_back(text);
    end = start;
  }
  return items;
}

void clear_kill_stack() {
  if (FILE* f = KovBuffer::kstack_fp) {
    fflush(f);
    if (ftruncate(fileno(f), 0) != 0) {
    }
    fseeko(f, 0, SEEK_SET);
  }
  KovBuffer::cur_killed_blk = 0;
}

// What a replay is compared on.
struct PaneState {
  std::string text;
  int64_t point = 0;
  int64_t marks[7] = {};  // the numbered marks, -1 when unset
  bool selection = false;
  int64_t sel_from = 0, sel_to = 0;
  std::vector<std::string> kills;
  std::string modes;  // replace, word-replace, read-only, folding: a letter each when on

  explicit PaneState(const KovWidget& w) : text(logical_text(w)), point(w.point - w.text_start) {
    modes = std::string(w.replace_mode ? "R" : "") + (w.word_replace_mode ? "W" : "") + (w.read_only ? "O" : "") +
            (w.folded ? "F" : "");
    for (int i = 1; i <= 7; i++) marks[i - 1] = w.mark[i] ? w.mark[i] - w.text_start : -1;
    selection = w.sel_active && w.sel_start && w.sel_end && w.sel_start != w.sel_end;
    if (selection) {
      sel_from = std::min(w.sel_start, w.sel_end) - w.text_start;
      sel_to = std::max(w.sel_start, w.sel_end) - w.text_start;
    }
    kills = kill_stack();
  }
  // How other differs, or "".
  std::string differs(const PaneState& o) const {
    if (text != o.text) return "text \"" + escaped(o.text) + "\", not \"" + escaped(text) + "\"";
    if (point != o.point) return "point " + std::to_string(o.point) + ", not " + std::to_string(point);
    for (int i = 0; i < 7; i++)
      if (marks[i] != o.marks[i]) return "mark " + std::to_string(i + 1) + " elsewhere";
    if (selection != o.selection || sel_from != o.sel_from || sel_to != o.sel_to)
      return std::string("selection ") + (o.selection ? "shown" : "not shown") + " (" + std::to_string(o.sel_from) +
             "-" + std::to_string(o.sel_to) + "), not " + (selection ? "shown" : "not shown") + " (" +
             std::to_string(sel_from) + "-" + std::to_string(sel_to) + ")";
    if (modes != o.modes) return "modes \"" + o.modes + "\", not \"" + modes + "\"";
    if (kills != o.kills) {
      std::string s = "kill stack";
      for (const std::string& k : o.kills) s += " \"" + escaped(k) + "\"";
      s += ", not";
      for (const std::string& k : kills) s += " \"" + escaped(k) + "\"";
      return s;
    }
    return "";
  }
};

// A deep copy of the keyboard macro.
struct MacroCopy {
  std::vector<CommandStep> steps;
  MacroCopy() {
    for (int i = 0; i < KovWidget::macro_length; i++) {
      CommandStep s = KovWidget::macro_buffer[i];
      if (is_string_arg(s.arg)) s.arg = strdup(static_cast<const char*>(s.arg));
      steps.push_back(s);
    }
  }
  MacroCopy(const MacroCopy&) = delete;
  ~MacroCopy() {
    for (CommandStep& s : steps)
      if (is_string_arg(s.arg)) free(s.arg);
  }
  void install() const {
    KovWidget::clear_macro();
    for (size_t i = 0; i < steps.size(); i++) {
      CommandStep s = steps[i];
      if (is_string_arg(s.arg)) s.arg = strdup(static_cast<const char*>(s.arg));
      KovWidget::macro_buffer[i] = s;
    }
    KovWidget::macro_length = static_cast<int>(steps.size());
    KovWidget::macro_buffer[steps.size()] = CommandStep();
  }
};

// A macro recorded during a run: where its recording began (the index of
// the key that started it), its pane, the state the recording left.
struct Recorded {
  size_t start_key;
  bool second;
  PaneState after;
  std::shared_ptr<MacroCopy> macro;
};

// The pixels of a widget as the X server holds them.
std::vector<char> widget_pixels(Fl_Widget* w) {
  XSync(fl_display, False);
  XImage* img = XGetImage(fl_display, fl_xid(w->window()), w->x(), w->y(), w->w(), w->h(), AllPlanes, ZPixmap);
  std::vector<char> px;
  if (!img) return px;
  px.assign(img->data, img->data + size_t(img->bytes_per_line) * img->height);
  XDestroyImage(img);
  return px;
}

size_t pixels_apart(const std::vector<char>& a, const std::vector<char>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size()) / 4;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); i += 4) n += memcmp(&a[i], &b[i], std::min<size_t>(4, a.size() - i)) != 0;
  return n;
}

// Where two pictures of a widget differ, and what its rows are, for tracing.
void trace_apart(const std::vector<char>& a, const std::vector<char>& b, KovWidget* w) {
  int width = w->w();
  if (a.size() != b.size() || width <= 0) return;
  int x0 = width, x1 = -1, y0 = -1, y1 = -1;
  for (size_t i = 0; i + 4 <= a.size(); i += 4)
    if (memcmp(&a[i], &b[i], 4) != 0) {
      int x = static_cast<int>(i / 4) % width, y = static_cast<int>(i / 4) / width;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      if (y0 < 0) y0 = y;
      y1 = y;
    }
  fprintf(stderr, "pixels apart in x %d-%d, y %d-%d; rows from y %d, %d high, top line %d of %d\n", x0, x1, y0, y1,
          w->rows_y - w->y(), w->line_height, w->top_line, w->line_count);
  if (const char* dir = getenv("ORVN_RANDOM_KEYS_PICTURES")) {
    // Both pictures as PPM files, to look at.
    const std::vector<char>* pics[2] = {&a, &b};
    for (int k = 0; k < 2; k++) {
      std::string name = std::string(dir) + (k ? "/full_redraw.ppm" : "/after_keys.ppm");
      if (FILE* f = fopen(name.c_str(), "wb")) {
        int height = static_cast<int>(pics[k]->size() / 4 / width);
        fprintf(f, "P6\n%d %d\n255\n", width, height);
        for (size_t i = 0; i + 4 <= pics[k]->size(); i += 4) {
          const char px[3] = {(*pics[k])[i + 2], (*pics[k])[i + 1], (*pics[k])[i]};
          fwrite(px, 1, 3, f);
        }
        fclose(f);
      }
    }
  }
}

// Keys between two comparisons of the panes with a full redraw.
constexpr size_t REDRAW_CHECK_EVERY = 8;

// The sequence being typed, for the watchdog to tell of when it hangs.
struct Typing {
  std::mutex mutex;
  std::string what = "sequence";  // which one, of which seed
  Charset cs = Charset::LATIN1;
  std::string text;
  std::vector<Key> keys;
  std::atomic<size_t> key{0};  // the key being handled
};

Typing& typing() {
  static Typing t;
  return t;
}

void typing_what(const std::string& what) {
  std::lock_guard<std::mutex> lock(typing().mutex);
  typing().what = what;
}

// One sequence typed into a fresh editing window: the keys go to the prompt
// while a question is open, else to the pane they were typed in.
class Run {
 public:
  Run(Charset cs, const std::string& text, const std::vector<Key>& keys) : cs_(cs), keys_(keys) {
    for (size_t i = 0; i < keys.size(); i++) {
      if (static_cast<unsigned char>(keys[i].name[0]) >= 0x80) {
        strokes_.push_back({-1, keys[i].name, i});
        continue;
      }
      std::vector<int> codes;
      parse_keys(keys[i].name.c_str(), codes);
      for (int c : codes) strokes_.push_back({c, "", i});
    }
    // The first text is there as a loaded file's is: not an edit to undo.
    KovWidget* v = ed_.view();
    v->push_undo_off();
    if (cs == Charset::LATIN1) {
      original_ = text;
    } else {
      v->utf8_charset = 1;
      original_.assign(text.size(), '\0');
      original_.resize(decode_utf8(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                   reinterpret_cast<unsigned char*>(&original_[0]), KEEP_CR, false));
    }
    ed_.load(original_);
    v->set_point(v->text_start);
    if (cs == Charset::FOLDED) v->toggle_wrap_mode(1, nullptr);
    v->pop_undo_off();
    v->redraw();  // as a load shows its text
    allowed_latin1_.assign(256, false);
    for (int c = 0; c < 128; c++) allowed_latin1_[c] = true;
    for (unsigned char c : original_) allowed_latin1_[c] = allowed_latin1_[latin1_other_case(c)] = true;
    for (const char* t : typed_latin1) {
      int c = code_points(t)[0];
      allowed_latin1_[c] = allowed_latin1_[latin1_other_case(c)] = true;
    }
    for (const char* t : wide_letters) {
      int c = code_points(t)[0];
      allowed_latin1_[c] = allowed_latin1_[latin1_other_case(c)] = true;
    }
    for (const char* group : utf8_alphabet)
      for (uint32_t cp : code_points(group)) allowed_utf8_.insert(cp);
    for (const char* t : typed_utf8) {
      std::string internal(strlen(t), '\0');
      internal.resize(decode_utf8(reinterpret_cast<const unsigned char*>(t), strlen(t),
                                  reinterpret_cast<unsigned char*>(&internal[0]), KEEP_CR, false));
      if (internal.size() > 1) raw_leads_.insert(static_cast<unsigned char>(internal[0]));
    }
    // insert-octal types a byte of its own: one to three digits after ^Q;
    // a letter so typed is typed, and so is its other case.
    for (size_t i = 0; i < keys.size(); i++) {
      if (keys[i].name != "^Q") continue;
      int byte = 0;
      for (size_t j = i + 1; j < keys.size() && j <= i + 3 && keys[j].name.size() == 1 &&
                             keys[j].name[0] >= '0' && keys[j].name[0] <= '7'; j++) {
        byte = (byte * 8 + keys[j].name[0] - '0') & 0xFF;
        for (int b : {byte, latin1_other_case(byte)}) {
          allowed_latin1_[b] = true;
          for (uint32_t cp : code_points(internal_as_utf8(std::string(1, static_cast<char>(b)))))
            allowed_utf8_.insert(cp);
        }
      }
    }
    for (int c = 0; c < 128; c++) allowed_utf8_.insert(c);
  }

  // Types the keys before `end`, checking after each; the first fault, or "".
  std::string type(size_t end_key) {
    if (std::string f = check(); !f.empty()) return "before any key: " + f;
    end_key_ = end_key;
    Fl::add_timeout(0.001, tick, this);
    while (next_ < strokes_.size() && strokes_[next_].key < end_key_ && fault_.empty()) feed();
    Fl::remove_timeout(tick, this);
    return fault_;
  }

  // The whole sequence, then undo and redo of all of it.
  std::string go() {
    if (std::string f = type(keys_.size()); !f.empty()) return f;
    if (std::string f = redraw_fault(); !f.empty()) return "at the end: " + f;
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

  // Types the key that began the recording and ends the recording at once,
  // so that a numeric argument or a prefix typed before it is spent alike,
  // then replays the recorded macro in that pane.
  PaneState replay(const Recorded& r) {
    KovWidget* p2 = ed_.win->second_pane();
    KovWidget* pane = r.second && p2 ? p2 : ed_.view();
    std::vector<int> codes;
    parse_keys("^X(^X)", codes);
    for (int c : codes) pane->key_to_command(c);
    r.macro->install();
    codes.clear();
    parse_keys("^X^E", codes);
    // A question the replay asks finds no keys left: it is cancelled.
    Fl::add_timeout(0.001, tick, this);
    for (int c : codes) pane->key_to_command(c);
    Fl::remove_timeout(tick, this);
    return PaneState(*pane);
  }

  std::vector<Recorded> recorded;

 private:
  struct Stroke {
    int code;          // a key code, or -1: text typed with a key
    std::string text;  // that text (UTF-8)
    size_t key;        // index of the key in the sequence
  };

  std::string check() {
    Watchdog::step();
    KovWidget* v = ed_.view();
    if (std::string f = unsound(*v); !f.empty()) return "first pane: " + f;
    if (KovWidget* p2 = ed_.win->second_pane()) {
      if (std::string f = unsound(*p2); !f.empty()) return "second pane: " + f;
      if (p2->text_start != v->text_start || p2->text_end != v->text_end) return "the panes show different texts";
    }
    return charset_fault(*v);
  }

  std::string charset_fault(const KovWidget& v) {
    // Once toggle-iso-utf8 has changed what the bytes mean, they are no more
    // letters of the alphabet typed.
    if (v.utf8_charset != (cs_ != Charset::LATIN1)) charset_known_ = false;
    if (!charset_known_) return "";
    std::string text = logical_text(v);
    if (cs_ == Charset::LATIN1) {  // also after toggle-iso-utf8: the bytes are the same
      for (unsigned char c : text)
        if (!allowed_latin1_[c]) return "the byte " + std::to_string(c) + " came from nowhere";
      return "";
    }
    std::string saved(4 * text.size() + 1, '\0');
    saved.resize(KovBuffer::iso2utf8(reinterpret_cast<const unsigned char*>(text.data()),
                                     reinterpret_cast<unsigned char*>(&saved[0]), text.size()));
    if (!valid_utf8(saved)) return "saves as bytes that are not UTF-8: \"" + escaped(saved) + "\"";
    std::string expected = internal_as_utf8(text);
    if (saved != expected) return "saves as \"" + escaped(saved) + "\", not \"" + escaped(expected) + "\"";
    for (uint32_t cp : internal_code_points(text, known_faults.latin1_letter_joins_the_codes_after_it))
      if (!allowed_utf8_.count(cp))
        return "saves a letter " + utf8_of(cp) + " (U+" + std::to_string(cp) + ") no key typed: \"" +
               escaped(saved) + "\"";
    return "";
  }

  // Whether both panes show what a full redraw shows.
  std::string redraw_fault() {
    KovWidget* panes[2] = {ed_.view(), ed_.win->second_pane()};
    if (known_faults.split_folded_text_keeps_stale_rows && panes[1] && panes[0]->folded) return "";
    std::vector<char> before[2];
    // What the panes show once the loop has turned: a draw that refolds
    // rows the other pane shows has that pane repaint them at the loop's
    // next turn (a timeout due at once), which a flush alone does not run.
    for (int turn = 0; turn < 100 && Fl::ready(); turn++) Fl::wait(0.0);
    Fl::flush();
    for (int i = 0; i < 2; i++)
      if (panes[i]) before[i] = widget_pixels(panes[i]);
    for (KovWidget* p : panes)
      if (p) p->redraw();
    Fl::flush();
    for (int i = 0; i < 2; i++) {
      if (!panes[i]) continue;
      std::vector<char> after = widget_pixels(panes[i]);
      size_t n = pixels_apart(before[i], after);
      if (n && getenv("ORVN_RANDOM_KEYS_TRACE")) trace_apart(before[i], after, panes[i]);
      if (n) return (i ? "second" : "first") + std::string(" pane differs from a full redraw in ") +
                    std::to_string(n) + " pixels";
    }
    return "";
  }

  void feed() {
    size_t i = next_++;
    const Stroke& s = strokes_[i];
    const Key& key = keys_[s.key];
    KovWidget* v = ed_.view();
    KovWidget* p2 = ed_.win->second_pane();
    KovWidget* target = key.second && p2 ? p2 : v;
    int pane = target == v ? 0 : 1;
    bool was_recording = target->recording_macro;
    bool starts_key = i == 0 || strokes_[i - 1].key != s.key;
    if (starts_key && !was_recording) recording_from_[pane] = s.key;
    Query* q = ed_.open_question();
    if (!q && known_faults.query_replace_after_other_pane_edit && p2) {
      KovWidget* other = target == v ? p2 : v;
      if (other->qrepl_state != 0 || other->pending_state == 24) other->cancel_key_state();
    }
    if (!q && starts_key && skipped(key.name, target)) {
      while (next_ < strokes_.size() && strokes_[next_].key == s.key) next_++;
      return;
    }
    // The recording's state is the one before the key that ends it: that
    // key, a command of its own, is no part of the macro.
    if (!q && starts_key && was_recording && key.name == "^X)") before_stop_ = std::make_shared<PaneState>(*target);
    KovWidget* to = q ? q->input : target;
    typing().key = s.key;
    if (s.code >= 0) {
      to->key_to_command(s.code);
    } else {
      static char text[16];
      snprintf(text, sizeof text, "%s", s.text.c_str());
      Fl::e_keysym = 0x1000000 + static_cast<int>(code_points(s.text)[0]);  // X's keysym of a Unicode letter
      Fl::e_text = text;
      Fl::e_length = static_cast<int>(strlen(text));
      Fl::e_state = 0;
      to->handle(FL_KEYDOWN);
    }
    // The key may have joined the window from its second pane, which is
    // gone then: only the panes there are now are read.
    v = ed_.view();
    p2 = ed_.win->second_pane();
    bool target_left = target == v || target == p2;
    if (getenv("ORVN_RANDOM_KEYS_TRACE")) {
      fprintf(stderr, "key %zu (%s) pane %d: \"%s\" point %ld length %ld cur_line %d top %d", s.key, key.name.c_str(),
              key.second ? 2 : 1, escaped(logical_text(*v)).c_str(), static_cast<long>(v->point - v->text_start),
              static_cast<long>(v->length()), v->cur_line, v->top_line);
      if (p2) fprintf(stderr, "; second pane point %ld top %d", static_cast<long>(p2->point - p2->text_start), p2->top_line);
      fprintf(stderr, "\n");
    }
    if (!fault_.empty()) return;
    std::string where = "after key " + std::to_string(s.key) + " (" + key.name + "): ";
    if (std::string f = check(); !f.empty()) {
      fault_ = where + f;
      return;
    }
    // A recording that ended well in the pane it began in.
    if (!q && was_recording && target_left && !target->recording_macro && key.name == "^X)" &&
        KovWidget::macro_length > 0 && recorded.size() < 2 && one_pane(recording_from_[pane], s.key) &&
        !skipped("^X^E", target))
      recorded.push_back({recording_from_[pane], pane == 1, *before_stop_, std::make_shared<MacroCopy>()});
    bool last_of_key = next_ == strokes_.size() || strokes_[next_].key != s.key;
    if (known_faults.line_numbers_toggled_on_folded_text_keep_stale_rows && last_of_key && key.name == "^X^L" &&
        v->folded) {
      for (int i = 0; i < 2; i++) {
        v->redraw();
        if (KovWidget* p = ed_.win->second_pane()) p->redraw();
        Fl::flush();
      }
    }
    KovWidget* second = ed_.win->second_pane();  // the key may have split or joined the window
    bool recording_folded = v->folded && (v->recording_macro || (second && second->recording_macro));
    if (known_faults.replay_over_folded_text_skips_the_draws_between_keys && recording_folded &&
        keys_since_redraw_ + 1 >= REDRAW_CHECK_EVERY)
      return;
    if (last_of_key && !ed_.open_question() && ++keys_since_redraw_ >= REDRAW_CHECK_EVERY) {
      keys_since_redraw_ = 0;
      if (std::string f = redraw_fault(); !f.empty()) fault_ = where + f;
    }
  }
  // Whether a key is left out for a known fault.
  bool skipped(const std::string& name, KovWidget* target) {
    if (known_faults.typed_letter_recorded_as_its_first_byte) {
      auto raw = [&](const CommandStep& st) {
        if (st.cmd == &KovWidget::self_insert && !is_string_arg(st.arg)) return raw_leads_.count(arg_key(st.arg)) > 0;
        if (st.cmd == static_cast<KovCmd>(&KovWidget::insert_string) && is_string_arg(st.arg))
          for (const char* p = static_cast<const char*>(st.arg); *p; p++)
            if (raw_leads_.count(static_cast<unsigned char>(*p))) return true;
        return false;
      };
      if (name == "^C" && raw(target->repeat_step)) return true;
      if (name == "^X^E")
        for (int i = 0; i < KovWidget::macro_length; i++)
          if (raw(KovWidget::macro_buffer[i])) return true;
    }
    if (known_faults.repeat_command_not_recorded && name == "^C" && target->recording_macro) return true;
    if (known_faults.query_replace_answers_not_recorded && name == "^X^E")
      for (int i = 0; i < KovWidget::macro_length; i++) {
        const char* n = KovWidget::macro_buffer[i].cmd ? KovWidget::command_name(KovWidget::macro_buffer[i].cmd) : nullptr;
        if (n && strstr(n, "query-replace")) return true;
      }
    if (known_faults.replay_keeps_a_selection_typing_dropped && name == "^X^E")
      for (int i = 0; i < KovWidget::macro_length; i++) {
        const CommandStep& st = KovWidget::macro_buffer[i];
        if (is_string_arg(st.arg) && strcmp(static_cast<const char*>(st.arg), "selection") == 0) return true;
      }
    if (known_faults.two_tabs_in_a_macro_replay_as_one && name == "^X^E")
      for (int i = 0; i < KovWidget::macro_length; i++) {
        const CommandStep& st = KovWidget::macro_buffer[i];
        if (st.cmd == &KovWidget::self_insert && !is_string_arg(st.arg) && arg_key(st.arg) == '\t') return true;
        if (st.cmd == static_cast<KovCmd>(&KovWidget::insert_string) && is_string_arg(st.arg) &&
            strchr(static_cast<const char*>(st.arg), '\t'))
          return true;
      }
    return false;
  }

  // Whether keys from..to all went to one pane, none splitting or joining
  // the window: a replay runs in one pane.
  bool one_pane(size_t from, size_t to) const {
    for (size_t k = from; k <= to; k++) {
      if (keys_[k].second != keys_[to].second && ed_.win->second_pane()) return false;
      for (const char* p : pane_keys)
        if (keys_[k].name == p) return false;
    }
    return true;
  }
  // Runs inside a question's modal loop.
  static void tick(void* data) {
    auto* self = static_cast<Run*>(data);
    if (Query* q = self->ed_.open_question()) {
      if (self->next_ < self->strokes_.size() && self->strokes_[self->next_].key < self->end_key_ &&
          self->fault_.empty())
        self->feed();
      else
        q->cancel();
    }
    Fl::repeat_timeout(0.001, tick, data);
  }
  WindowEditor ed_;
  // pop-kill-stack bound in the input line of the window's questions, as a
  // configuration may bind it.
  BoundKeys pop_{question_keymap(ed_), "^Xk\tpop-kill-stack\n"};
  Charset cs_;
  std::vector<Key> keys_;
  std::string original_;
  std::vector<Stroke> strokes_;
  std::vector<bool> allowed_latin1_;
  std::set<uint32_t> allowed_utf8_;
  size_t next_ = 0;
  size_t end_key_ = 0;
  size_t recording_from_[2] = {};  // by pane: the key that began its recording
  size_t keys_since_redraw_ = 0;
  bool charset_known_ = true;
  std::shared_ptr<PaneState> before_stop_;
  std::set<int> raw_leads_;  // first bytes of the letters typed that stay raw UTF-8
  std::string fault_;
};

// Global state every sequence starts from, so that a sequence typed twice
// does the same.
void fresh_start() {
  KovWidget::prev_was_forward = true;
  // The questions' defaults: the last pattern searched, the last regular
  // expression, the last query-replace's answers (which ^A ^K kills).
  KovBuffer::search_pattern[0] = KovBuffer::regexp_pattern[0] = '\0';
  find_pattern[0] = repl_pattern[0] = '\0';
  // And no previous regular expression, which an empty one stands for: an
  // expression that fails to compile empties the program.
  my_re_comp("\\(");
  KovWidget::clear_macro();
  clear_kill_stack();
}

std::string run_once(Charset cs, const std::string& text, const std::vector<Key>& keys) {
  {
    std::lock_guard<std::mutex> lock(typing().mutex);
    typing().cs = cs;
    typing().text = text;
    typing().keys = keys;
    typing().key = 0;
  }
  Watchdog::step();
  fresh_start();
  std::vector<Recorded> recorded;
  {
    Run r(cs, text, keys);
    if (std::string f = r.go(); !f.empty()) return f;
    recorded = r.recorded;
  }
  // Each macro replayed from where its recording began.
  for (const Recorded& rec : recorded) {
    fresh_start();
    Run r(cs, text, keys);
    if (std::string f = r.type(rec.start_key); !f.empty()) return "typing again up to the recording: " + f;
    PaneState replayed = r.replay(rec);
    if (std::string f = rec.after.differs(replayed); !f.empty())
      return "the macro recorded from key " + std::to_string(rec.start_key) + " replays to: " + f;
  }
  return "";
}

// Drops keys while the sequence still fails, so that what is reported is short.
void shrink(std::vector<Key>& keys, const std::function<bool(const std::vector<Key>&)>& fails) {
  for (size_t chunk = keys.size() / 2; chunk >= 1; chunk /= 2) {
    for (size_t at = 0; at + chunk <= keys.size();) {
      std::vector<Key> k = keys;
      k.erase(k.begin() + at, k.begin() + at + chunk);
      if (fails(k)) keys = k;
      else at += chunk;
    }
  }
}

// Which pane each key goes to: 1 or 2.
std::string panes_of(const std::vector<Key>& keys) {
  std::string panes;
  for (const Key& k : keys) panes += k.second ? '2' : '1';
  return panes;
}

// A sequence as a failure reports it, which RandomKeySequence.Replay reads.
std::string replay_form(const std::string& text, const std::vector<Key>& keys) {
  return "  text: \"" + escaped(text) + "\"\n  keys: " + join(keys) + "\n  pane: " + panes_of(keys);
}

// A replay that the watchdog stopped exits with this code.
constexpr int HUNG_EXIT = 86;

// Seconds without a key handled before a sequence counts as hung.
double hang_seconds() { return seconds_from_env("ORVN_RANDOM_KEYS_HANG_SECONDS", 20); }

// Whether the sequence hangs, replayed in a process of its own that the
// same watch bounds.
bool hangs_apart(Charset cs, const std::string& text, const std::vector<Key>& keys) {
  std::vector<std::pair<std::string, std::string>> env = {{"ORVN_RANDOM_KEYS_CHARSET", charset_name(cs)},
                                                          {"ORVN_RANDOM_KEYS_TEXT", escaped(text)},
                                                          {"ORVN_RANDOM_KEYS_KEYS", join(keys)},
                                                          {"ORVN_RANDOM_KEYS_PANES", panes_of(keys)},
                                                          {"ORVN_RANDOM_KEYS_TRACE", ""}};
  return run_apart("RandomKeySequence.Replay", env, HUNG_EXIT, 2 * hang_seconds() + 30) == Apart::HUNG;
}

// Runs on the watchdog's thread while the sequence being typed is stuck:
// reports it as the test's failure, shrinks it if asked (each shorter
// sequence replayed apart, within ORVN_RANDOM_KEYS_SHRINK_SECONDS in all),
// and ends the process.
[[noreturn]] void report_hang(const std::string& test, bool shrink_it) {
  std::unique_lock<std::mutex> lock(typing().mutex);
  const Charset cs = typing().cs;
  const std::string text = typing().text, what = typing().what;
  std::vector<Key> keys = typing().keys;
  const size_t at = typing().key;
  lock.unlock();
  printf("%s:%d: Failure\n%s %s hangs: no key handled for %g s since key %zu (%s) was typed\n%s\n", __FILE__, __LINE__,
         charset_name(cs), what.c_str(), hang_seconds(), at, at < keys.size() ? keys[at].name.c_str() : "none",
         replay_form(text, keys).c_str());
  fflush(stdout);
  if (shrink_it) {
    using Clock = std::chrono::steady_clock;
    const double budget = seconds_from_env("ORVN_RANDOM_KEYS_SHRINK_SECONDS", 40);
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(budget));
    shrink(keys, [&](const std::vector<Key>& k) { return Clock::now() < end && hangs_apart(cs, text, k); });
    printf("  after shrinking (for at most %g s), still hanging:\n%s\n", budget, replay_form(text, keys).c_str());
  }
  printf("[  FAILED  ] %s (hung)\n", test.c_str());
  fflush(stdout);
  _exit(HUNG_EXIT);
}

std::string current_test_name() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

struct Param {
  Charset charset;
  unsigned seed;
};

class RandomKeySequences : public ::testing::TestWithParam<Param> {};

TEST_P(RandomKeySequences, KeepTheTextSoundAndValidAndUndoableAndTheirMacrosFaithful) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  int count = getenv("ORVN_RANDOM_KEYS") ? atoi(getenv("ORVN_RANDOM_KEYS")) : 20;
  int max_keys = getenv("ORVN_RANDOM_KEYS_LENGTH") ? std::max(40, atoi(getenv("ORVN_RANDOM_KEYS_LENGTH"))) : 80;
  Charset cs = GetParam().charset;
  unsigned seed = GetParam().seed;
  if (getenv("ORVN_RANDOM_KEYS_SEED")) seed += static_cast<unsigned>(atoi(getenv("ORVN_RANDOM_KEYS_SEED")));
  RandomKeys gen(seed * 3 + static_cast<unsigned>(cs), cs);
  Watchdog watch(hang_seconds(), [test = current_test_name()] { report_hang(test, true); });
  for (int n = 0; n < count; n++) {
    std::string text = gen.random_text();
    std::vector<Key> keys;
    int length = 20 + gen.pick(max_keys - 20);
    while (static_cast<int>(keys.size()) < length) gen.random_keys(keys);
    const std::string what = "sequence " + std::to_string(n) + " of seed " + std::to_string(seed);
    typing_what(what);
    std::string fault = run_once(cs, text, keys);
    if (fault.empty()) continue;
    // The whole sequence first: a fault that hangs on timing may shrink to
    // keys that pass.
    const std::string whole = replay_form(text, keys);
    typing_what(what + ", shrunk");
    shrink(keys, [&](const std::vector<Key>& k) { return !run_once(cs, text, k).empty(); });
    FAIL() << charset_name(cs) << " " << what << ": " << fault << "\n  as typed:\n" << whole << "\n  shrunk:\n"
           << replay_form(text, keys) << "\n  after shrinking: " << run_once(cs, text, keys);
  }
}

// Replays one sequence, as a failure reports it: ORVN_RANDOM_KEYS_CHARSET
// (latin1, utf8 or folded), ORVN_RANDOM_KEYS_TEXT (with \n and \t),
// ORVN_RANDOM_KEYS_KEYS (keys parted by blanks), ORVN_RANDOM_KEYS_PANES.
// Keys in the replay form: names parted by blanks, and a pane ('1' or '2')
// for each.
std::vector<Key> keys_of(const char* names, const char* panes) {
  std::vector<Key> k;
  std::string one;
  for (const char* p = names;; p++) {
    if (!*p || *p == ' ') {
      if (!one.empty()) k.push_back({one, false});
      one.clear();
      if (!*p) break;
    } else {
      one += *p;
    }
  }
  for (size_t i = 0; i < k.size() && panes[i]; i++) k[i].second = panes[i] == '2';
  return k;
}

Charset charset_named(const char* name) {
  if (name && strcmp(name, "utf8") == 0) return Charset::UTF8;
  if (name && strcmp(name, "folded") == 0) return Charset::FOLDED;
  return Charset::LATIN1;
}

TEST(RandomKeySequence, Replay) {
  const char* charset = getenv("ORVN_RANDOM_KEYS_CHARSET");
  const char* text = getenv("ORVN_RANDOM_KEYS_TEXT");
  const char* keys = getenv("ORVN_RANDOM_KEYS_KEYS");
  const char* panes = getenv("ORVN_RANDOM_KEYS_PANES");
  if (!have_display() || !text || !keys || !panes) GTEST_SKIP() << "nothing to replay";
  typing_what("sequence replayed");
  Watchdog watch(hang_seconds(), [test = current_test_name()] { report_hang(test, false); });
  EXPECT_EQ(run_once(charset_named(charset), unescaped(text), keys_of(keys, panes)), "");
}

// Sequences that fresh seeds found faulty, in the replay form, shrunk.
struct Found {
  const char* what;
  const char* charset;
  const char* text;
  const char* keys;
  const char* panes;
};

const Found found[] = {
    // Two panes refolding a run of blanks made each other repaint for ever.
    {"question_over_folded_blanks", "folded",
     "word word word αβγ αβγ αβγ  word αβγ word αβγ   word word αβγ  word  ß word word αβγ αβγ word word ( ü "
     "word  word 😀 αβγ { word  word αβγ αβγ αβγ word \\nword word αβγ word word αβγ αβγ word word  🚀 word αβγ "
     "word αβγ word αβγ αβγ αβγ word αβγ  word word  \\nÿ  word αβγ word word word αβγ word    🚀 word αβγ word "
     "word αβγ word 中文 αβγ  word  word αβγ αβγ αβγ αβγ αβγ word αβγ αβγ word αβγ αβγ  word αβγ ΣΟΦΟΣ ω "
     "\\nαβγ word word word αβγ αβγ αβγ  αβγ word \\nword word αβγ αβγ word 😀 word αβγ word  word αβγ \\n αβγ "
     "αβγ  \\n",
     "$Ei ^Q 0 3 5 ^X( $E9 $S $E9 8 ^X) $E3 ^X^E $E2 5 ^S^B ^M $Ek $E2 1 ж y $^Y ^X= ^A ÷ _ ^P $E9 ^X^G ^J ^M "
     "^Q 0 ^K é ò ^M x ^S^R ^M",
     "21111111111111111211212121121211221111112"},
    // A replace-all undone in a macro: the replay undid all of it at once.
    {"replace_all_undone_in_a_macro", "utf8", "word a word\\n", "^X( $E% w ^M ^M ^R ^- ^X)", "11111111"},
    // The second pane typed into the row above the first pane's top row,
    // in the same folded line: that row kept its old text.
    {"typed_above_the_other_panes_top_row", "folded",
     "αβγ ( Zz  word word αβγ  ü word αβγ word //  word \\nword  \\n αβγ αβγ  É \\13;  αβγ ( //   αβγ  word  αβγ  "
     "\\n\\n } word word ü αβγ  word €  αβγ ΣΟΦΟΣ word αβγ ß  x. αβγ αβγ αβγ αβγ word αβγ \\n\\nword é word \\n\\n",
     "$> ^X^G ^K $Eu $E9 😀 ^R $^Y b ^$L ж", "11212111122"},
    // A word completed before a euro sign: the sign's code was rewritten
    // as raw UTF-8 with the log off, and undo left it so.
    {"completed_before_a_euro_sign", "utf8", "€ ÷xÉ\\n", "÷ ^I", "11"},
};

void PrintTo(const Found& f, std::ostream* os) { *os << f.what; }

class FoundSequence : public ::testing::TestWithParam<Found> {};

TEST_P(FoundSequence, StaysMended) {
  if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  const Found& f = GetParam();
  typing_what(std::string("found sequence ") + f.what);
  Watchdog watch(hang_seconds(), [test = current_test_name()] { report_hang(test, false); });
  EXPECT_EQ(run_once(charset_named(f.charset), unescaped(f.text), keys_of(f.keys, f.panes)), "");
}

INSTANTIATE_TEST_SUITE_P(Sequences, FoundSequence, ::testing::ValuesIn(found),
                         [](const ::testing::TestParamInfo<Found>& i) { return std::string(i.param.what); });

std::vector<Param> params() {
  std::vector<Param> p;
  for (Charset cs : {Charset::LATIN1, Charset::UTF8, Charset::FOLDED})
    for (unsigned seed = 1; seed <= 4; seed++) p.push_back({cs, seed});
  return p;
}

std::string param_name(const ::testing::TestParamInfo<Param>& info) {
  return std::string(charset_name(info.param.charset)) + "_" + std::to_string(info.param.seed);
}

INSTANTIATE_TEST_SUITE_P(Texts, RandomKeySequences, ::testing::ValuesIn(params()), param_name);

// A failure's text, as reported, replays as the text that failed: line
// ends, tabs, carriage returns and other control bytes, and backslashes.
TEST(RandomKeySequence, AReportedTextReadsBackAsItWas) {
  std::vector<std::string> texts = {"a\rb\n", "\t\x01\x1f ", "\\n\\t\\13;", "x\\", "\xe9\r\n\r"};
  for (Charset cs : {Charset::LATIN1, Charset::UTF8, Charset::FOLDED}) {
    RandomKeys gen(7, cs);
    for (int i = 0; i < 300; i++) texts.push_back(gen.random_text());
  }
  for (const std::string& t : texts) EXPECT_EQ(unescaped(escaped(t).c_str()), t) << escaped(t);
}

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

// The built-in configuration text: it must parse cleanly, define every mode,
// and every value in it must be one that the mode builder accepts.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config_test_util.h"
#include "core/kov_widget.h"
#include "modes/global_option_vars.h"

namespace {

// Every command name a keytable line may bind, separated by blanks.
const char* const command_names =
    "forward-char backward-char forward-word end-word backward-word end-of-line beginning-of-line "
    "end-of-folded-line beginning-of-folded-line next-empty-line prev-empty-line next-line prev-line "
    "goto-line prev-page next-page end-of-buffer beginning-of-buffer scroll-up scroll-down set-the-mark "
    "swap-point-mark set-a-mark goto-next-mark find-closing-par find-opening-par find-closing-brace "
    "find-opening-brace find-closing-bracket find-opening-bracket next-underlined-word "
    "prev-underlined-word insert-string insert-numarg insert-line-number insert-emoji insert-symbol "
    "delete-char rubout-char delete-word remove-word rubout-word capitalise-word lower-case-word "
    "upper-case-word new-line twiddle-chars adjust-paragraph flatten-paragraph flasher-parenthesis "
    "new-line-indent indent-line open-line self-replace self-insert tabulation insert-octal clear-buffer "
    "wipe-point-mark emacs-kill-line kill-end-of-line delete-lines delete-begline yank yank-previous "
    "expand-alias replace-char replace-string insert-fontname insert-colour copy paste copy-buffer "
    "re-indent undo redo diff-undo diff-redo undo-history load-file load-same-file open-file read-file "
    "insert-file grep-file write-file save-same-file save-macro load-macro export-to-PDF view-PDF "
    "forward-search backward-search forward-regexp-search backward-regexp-search forward-search-emoji "
    "backward-search-emoji query-replace default-search close-window unclose-window new-window "
    "toggle-zoom-window adjust-window-size toggle-split-window toggle-pane tab-to-window window-to-tab "
    "new-tab select-next-tab select-prev-tab select-window quit-the-editor restart-the-editor "
    "project-file-list create-repository add-to-project remove-from-project commit-project "
    "update-project check-in get-project-version show-diff-window next-diff prev-diff "
    "apply-line-change make-diff focus-other-pane change-tab-equivalent set-crypt-key infer-mode "
    "process-buffer line-counter word-counter repeat-command start-macro-learn stop-macro-learn "
    "exec-macro exec-user-cmd center-curline copy-top-kill-stack copy-line copy-point-mark "
    "pop-kill-stack multiplier debug key-stroke select-mode unmodify-buffer binary-display show-help "
    "apropos explain-key fix-spelling check-spelling toggle-check-spelling cycle-check-spelling "
    "add-word-to-dict unbound-command toggle-line-numbers change-fontsize toggle-auto-mode "
    "toggle-word-replace-mode toggle-replace-mode toggle-read-only toggle-iso-utf8 toggle-wrap-mode "
    "cycle-gzip-encrypt";

// The mode options whose names do not come from the style list.
const char* const fixed_mode_options =
    "suffix charset magic priority main_dictionary jump_type language_recheck paragraph_delimiters "
    "wrap_column colour_delimiters process_command infer_language keytable keywords alias tabsize "
    "user_font_1 user_font_2 user_font_3 user_font_4 user_font_5 user_font_6 user_font_7 user_font_8 "
    "user_font_offset_1 user_font_offset_2 user_font_offset_3 user_font_offset_4 user_font_offset_5 "
    "user_font_offset_6 user_font_offset_7 user_font_offset_8 auto_wrap word_delimiters "
    "auto_spell_check user_dictionary alt_dictionary line_spacing_offset display_line_number "
    "indent_with_tabs stop_on_comment include_directive ascii_quote text_font";

// Options whose value must be exactly true or false.
const char* const bool_options =
    "language_recheck infer_language auto_wrap auto_spell_check display_line_number indent_with_tabs "
    "stop_on_comment ascii_quote";

// The words allowed in a text_font value or any option ending in _font.
const char* const font_names =
    "mono mono-bold mono-italic mono-bold-italic sans sans-bold sans-italic sans-bold-italic serif "
    "serif-bold serif-italic serif-bold-italic symbol user_font_1 user_font_2 user_font_3 user_font_4 "
    "user_font_5 user_font_6 user_font_7 user_font_8";

// The $-names allowed as the first field of a two-field keyword line.
const char* const list_names =
    "$loc_opts$ $glob_opts$ $std_fonts$ $cst_names$ $var_names$ $commands$ $plain_styles$ "
    "$alias_styles$ $cst_values$ $cmd_args$ $list_parm$";

// Splits on whitespace. Repeated words collapse into one entry.
std::set<std::string> words(const char* s) {
  std::set<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.insert(w);
  return out;
}

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Drops the last five characters, lower-cases the first one, and writes each later capital as an
// underscore followed by its lower-case letter. For example, "CommentBlockStyle" becomes
// "comment_block".
std::string stem(const std::string& style) {
  std::string s;
  for (size_t i = 0; i + 5 < style.size(); i++) {
    char c = style[i];
    if (i == 0) s += static_cast<char>(tolower(c));
    else if (isupper(static_cast<unsigned char>(c))) s += std::string("_") + static_cast<char>(tolower(c));
    else s += c;
  }
  return s;
}

// clean_continued works in place on a copy. Building the result from c_str cuts it at the first
// NUL, so any text left past a shortened end is dropped.
std::string cleaned(const char* value) {
  std::string v = value;
  clean_continued(&v[0]);
  return v.c_str();
}

class BuiltinConfig : public ConfigTest {
 protected:
  std::string errors;
  std::set<std::string> styles;   // declared style names and aliases
  std::set<std::string> options;  // every mode option name
  void SetUp() override {
    ConfigTest::SetUp();
    // Holds whatever error text the parse of the built-in configuration returns.
    errors = parse_builtin_config();
    ASSERT_NE(KovMode::styles_value, nullptr);
    // "Name (Alias, Alias), Name": blanks and backslash-newlines separate nothing.
    std::string decl;
    // Blanks, tabs, backslashes and newlines are removed first, so a declaration may span
    // continued lines.
    for (const char* p = KovMode::styles_value; *p; p++)
      if (*p != ' ' && *p != '\t' && *p != '\\' && *p != '\n') decl += *p;
    std::string name;
    // The extra comma flushes the last name. Names and their aliases are collected alike, so "Kw
    // (K, W), Cm" gives Kw, K, W and Cm.
    for (char c : decl + ",") {
      if (c == ',' || c == '(' || c == ')') {
        if (!name.empty()) styles.insert(name);
        name.clear();
      } else {
        name += c;
      }
    }
    options = words(fixed_mode_options);
    for (const std::string& s : styles)
      for (const char* suffix : {"", "_colour", "_font", "_submode"}) {
        // Each style adds four option names. One already present, whether fixed or from another
        // style, would make two options share a name.
        bool fresh = options.insert(stem(s) + suffix).second;
        EXPECT_TRUE(fresh) << "style option clashes: " << stem(s) + suffix;
      }
  }
};

TEST_F(BuiltinConfig, ParsesWithoutErrorAndDefinesEveryMode) {
  EXPECT_EQ(errors, "");
  EXPECT_FALSE(KovMode::syntax_error);
  for (const char* name : {"Fundamental", "Diff", "C", "C++", "CUDA", "Objective-C++", "Shell", "C-Shell",
                           "Python", "XML", "Text", "German", "LaTex", "Bibtex", "Mail", "MarkDown",
                           "Makefile", "SED", "HTML", "ORVN", "WallChart", "Hsim", "Lisp"})
    EXPECT_NE(mode(name), nullptr) << name;
  struct {
    const char* name;
    const char* base;
  } bases[] = {{"C++", "C"}, {"CUDA", "C++"}, {"Objective-C++", "C++"}, {"C-Shell", "Shell"},
               {"German", "Text"}, {"LaTex", "Text"}, {"Bibtex", "Text"}, {"Mail", "Text"},
               {"MarkDown", "LaTex"}, {"Hsim", "C"}};
  for (auto& b : bases) {
    ASSERT_NE(mode(b.name), nullptr);
    ASSERT_NE(mode(b.name)->base, nullptr) << b.name;
    EXPECT_STREQ(mode(b.name)->base, b.base);
  }
  // The steps end at a step with a null command, and this user command has two.
  const UserCommandText* u = user_command("open-prev-line");
  ASSERT_NE(u, nullptr);
  ASSERT_NE(u->doc, nullptr);
  int n = 0;
  while (u->steps[n].command) n++;
  EXPECT_EQ(n, 2);
  EXPECT_LE(styles.size(), 159u);
}

TEST_F(BuiltinConfig, EveryModeOptionHasAValidValue) {
  std::set<std::string> bools = words(bool_options), fonts = words(font_names), lists = words(list_names);
  std::set<std::string> commands = words(command_names);
  // The option's line number goes into each failure label, so a failure points at the line in the
  // configuration.
  for (int m = 0; m < KovMode::n_mode_definitions; m++) {
    const ModeInfo* mi = KovMode::mode_definitions[m];
    for (const ModeOptionText& o : mi->options) {
      std::string name = o.name, value = o.value;
      std::string where = std::string(mi->name) + "." + name + " (line " + std::to_string(o.where) + ")";
      // An unknown name stops the test, because the checks that follow assume a known option.
      ASSERT_TRUE(options.count(name)) << "unknown mode option " << where;
      if (bools.count(name)) {
        EXPECT_TRUE(value == "true" || value == "false") << where;
      }
      if (name == "tabsize") {
        EXPECT_TRUE(atoi(o.value) >= 1 && atoi(o.value) <= 24) << where;
      }
      if (name == "priority") {
        EXPECT_TRUE(atoi(o.value) >= 0 && atoi(o.value) <= 9) << where;
      }
      if (name == "jump_type") {
        // get_ul_list must accept the value, which shows as a non-negative result.
        EXPECT_GE(get_ul_list(o.value, false), 0) << where;
      }
      if ((name.size() > 5 && name.compare(name.size() - 5, 5, "_font") == 0) || name == "text_font") {
        std::istringstream in(value);
        std::string f;
        while (in >> f) EXPECT_TRUE(fonts.count(f)) << where << ": " << f;
      }
      if (name.size() > 7 && name.compare(name.size() - 7, 7, "_colour") == 0) {
        uint32_t a = 0, b = 0;
        // A scratch option row with two local targets, so scanning a colour changes no real
        // option. Only success is checked.
        GOptionRec row = {"x", &a, &b, GOPT_COLOUR, 0};
        std::string v = value;
        EXPECT_TRUE(scan_colour(&v[0], &row, static_cast<int>(v.size()), false)) << where;
      }
      if (name == "paragraph_delimiters") {
        std::string v = cleaned(o.value);
        testing::internal::CaptureStderr();
        // The decoder must stay silent and return a list, which is then freed.
        ParDelimiter* d = decode_par(&v[0]);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_NE(d, nullptr) << where;
        free_par(d);
      }
      // An option named after a style stem with no ending holds either none or its attribute text.
      bool attribute = false;
      for (const std::string& s : styles)
        if (stem(s) == name) attribute = true;
      if (attribute && value != "none") {
        // Two quoted delimiters, then four booleans.
        const char* p = o.value;
        for (int i = 0; i < 2; i++) {
          while (*p == ' ' || *p == '\t') p++;
          ASSERT_EQ(*p, '"') << where;
          for (p++; *p && *p != '"'; p++)
            if (*p == '\\' && p[1]) p++;
          ASSERT_EQ(*p, '"') << where;
          p++;
        }
        std::istringstream in(p);
        std::string b;
        int n = 0;
        while (in >> b) {
          EXPECT_TRUE(b == "true" || b == "false") << where;
          n++;
        }
        EXPECT_EQ(n, 4) << where;
      }
      if (name == "keywords") {
        std::string v = cleaned(o.value);
        std::vector<char> out(65536);
        // Variables are expanded into a 64 KiB buffer before the keyword lines are read.
        ASSERT_NE(expand_variables(v.c_str(), out.data(), static_cast<int>(out.size())), nullptr) << where;
        for (const std::string& line : lines(out.data())) {
          // Fields end at blanks and tabs, but not at one after a backslash
          // (a keyword holding a blank).
          std::vector<std::string> f;
          std::string w;
          for (size_t i = 0; i <= line.size(); i++) {
            char c = i < line.size() ? line[i] : ' ';
            if (c == '\\' && i + 1 < line.size()) {
              w += c;
              w += line[++i];
            } else if (c == ' ' || c == '\t') {
              if (!w.empty()) f.push_back(w);
              w.clear();
            } else {
              w += c;
            }
          }
          // A line names either a single style or a range: two fields, or four fields holding a
          // second style and a direction mark.
          ASSERT_TRUE(f.size() == 2 || f.size() == 4) << where << ": malformed keyword line '" << line << "'";
          if (f.size() == 2 && f[0][0] == '$') {
            EXPECT_TRUE(lists.count(f[0])) << where << ": " << f[0];
          }
          // StandardStyle: the built-in name of code 0, the text's own colour.
          EXPECT_TRUE(styles.count(f[1]) || f[1] == "StandardStyle") << where << ": " << line;
          if (f.size() == 4) {
            EXPECT_TRUE(styles.count(f[2])) << where << ": " << line;
            EXPECT_TRUE(f[3] == ">" || f[3] == "<" || f[3] == "-") << where << ": " << line;
          }
        }
      }
      // Every alias line, after expansion, must begin with a key.
      if (name == "alias") {
        std::string v = cleaned(o.value);
        std::vector<char> out(65536);
        ASSERT_NE(expand_variables(v.c_str(), out.data(), static_cast<int>(out.size())), nullptr) << where;
        for (const std::string& line : lines(out.data())) {
          std::istringstream in(line);
          std::string key, text;
          in >> key >> text;
          EXPECT_FALSE(key.empty()) << where << ": empty alias line";
        }
      }
      if (name == "keytable") {
        for (const std::string& line : lines(cleaned(o.value))) {
          std::istringstream in(line);
          std::string keys, command;
          in >> keys >> command;
          std::string argument;
          // An argument is read only when the parenthesis is written against the command. The last
          // character of the word is taken to be the closing one.
          size_t paren = command.find('(');
          if (paren != std::string::npos) {
            argument = command.substr(paren + 1, command.size() - paren - 2);
            command = command.substr(0, paren);
          }
          EXPECT_TRUE(commands.count(command)) << where << ": " << line;
          if (command == "exec-user-cmd") {
            // exec-user-cmd is valid only if its argument names a user command that exists.
            EXPECT_NE(user_command(argument.c_str()), nullptr) << line;
          }
        }
      }
      if (name == "suffix") {
        // Suffix lists must stay shorter than 288 characters.
        EXPECT_LT(value.size(), 288u) << where;
      }
    }
  }
}

}  // namespace

namespace {

TEST_F(ConfigTest, AfterStartUpNoErrorEndsTheProgram) {
  // Set before loading, so that the load itself shows whether it clears the flag.
  KovMode::exit_on_syntax = true;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(load_prefs(nullptr));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Using the built-in configuration file ...\n");
  // Loading the preferences clears the flag. After that, a syntax error only sets syntax_error and
  // does not end the program.
  EXPECT_FALSE(KovMode::exit_on_syntax);
  EXPECT_EQ(KovWidget::long_line_colour, KovWidget::default_fold_mark_colour)
      << "an unset long-line colour takes the Fundamental mode's fold-mark colour";
  parse("no_such_option = 1\n");  // reported, and the test goes on
  EXPECT_TRUE(KovMode::syntax_error);
}

}  // namespace

// Mode options: the style declarations and their option codes, and the
// decoding of each kind of mode option.
#include <functional>
#include <string>

#include "../config/config_test_util.h"
#include "app/kov_edit.h"
#include "modes/mode_info.h"

namespace {

// Tests how mode options are declared and decoded: a styles line adds four options for each style
// name and alias, and each option line of a mode is read into a KovMode field with range checks
// and messages. The ModeOptionsTest fixture parses configuration text and returns its messages;
// parse_all also runs finish_modes and declare runs finish_mode_options, each adding what that
// step prints on stderr. code_of looks an option name up and gives its code, or -1 when the name
// is unknown. run resets the configuration before every case, so no definition carries over from
// one case to the next.
int code_of(const char* option) {
  int i = KovMode::get_mode_option_index(option);
  return i < 0 ? -1 : KovMode::options[i].code;
}

// One option line, a fragment its messages must contain and an optional check of the resulting
// mode M.
struct AssignCase {
  const char* line;
  const char* message;  // "" when none is expected
  std::function<void(const KovMode&)> check;
};

class ModeOptionsTest : public ConfigTest {
 protected:
  // Defines mode M with one option line; returns the messages.
  std::string define(const std::string& line, const std::string& before = "") {
    // The text before comes first, so any styles it declares are known when M's option line is
    // read.
    return parse(before + "defmode M {\n  " + line + "\n}\n");
  }
  KovMode* m() { return KovEdit::name2mode("M"); }
  // Each case in a fresh configuration, after the text before.
  template <size_t N>
  void run(const AssignCase (&cases)[N], const std::string& before) {
    for (const AssignCase& c : cases) {
      reset_config_state();
      std::string err = define(c.line, before);
      // An empty message means no message at all; otherwise only a substring is required.
      if (*c.message)
        EXPECT_NE(err.find(c.message), std::string::npos) << c.line << "\ngot: " << err;
      else
        EXPECT_EQ(err, "") << c.line;
      // M must exist even when its line was refused, and the check then sees the field's default
      // value.
      ASSERT_NE(m(), nullptr) << c.line;
      if (c.check) {
        SCOPED_TRACE(c.line);
        c.check(*m());
      }
    }
  }
  // Parses text and finishes the configuration as start-up does.
  std::string parse_all(const std::string& text) {
    std::string err = parse(text);
    // Only what finish_modes prints is captured; parse reports through its return value.
    testing::internal::CaptureStderr();
    finish_modes();
    return err + testing::internal::GetCapturedStderr();
  }
  // Parses text and declares its styles.
  std::string declare(const std::string& text) {
    std::string err = parse(text);
    testing::internal::CaptureStderr();
    finish_mode_options();
    return err + testing::internal::GetCapturedStderr();
  }
};

TEST_F(ModeOptionsTest, StyleDeclarationsGiveFourOptionsPerNameAndAlias) {
  std::string err = declare("styles = LineCommentStyle (ChangeStyle), \\\n  StringStyle\n");
  EXPECT_EQ(err, "");
  // Line comment gets style code 3 and String code 4, so the plain option is 72 plus the code (75,
  // 76) and the colour option 104 plus it (107, 108). The alias ChangeStyle gets the same four
  // codes as its style.
  EXPECT_EQ(code_of("line_comment"), 75);
  EXPECT_EQ(code_of("line_comment_font"), 44);
  EXPECT_EQ(code_of("line_comment_colour"), 107);
  EXPECT_EQ(code_of("line_comment_submode"), 139);
  EXPECT_EQ(code_of("change"), 75);
  EXPECT_EQ(code_of("change_font"), 44);
  EXPECT_EQ(code_of("change_colour"), 107);
  EXPECT_EQ(code_of("change_submode"), 139);
  EXPECT_EQ(code_of("string_colour"), 108);
  EXPECT_EQ(code_of("string"), 76);
  EXPECT_EQ(code_of("tabsize"), 15);
  EXPECT_EQ(code_of("text_font"), 43);
  // Written as 44 plus 12: four new options for each of the three declared names.
  EXPECT_EQ(KovMode::n_options, 44 + 12);
  EXPECT_EQ(KovMode::n_style_names, 6);
  // Each neighbouring pair must be strictly increasing, so the table is sorted with no repeated
  // name.
  for (int i = 1; i < KovMode::n_options; i++)
    EXPECT_LT(std::string(KovMode::options[i - 1].name), KovMode::options[i].name);
  // The alias shares its style's code and is marked as an alias.
  bool seen = false;
  for (int i = 0; i < KovMode::n_style_names; i++) {
    if (std::string(KovMode::style_names[i].name) != "ChangeStyle") continue;
    seen = true;
    EXPECT_EQ(KovMode::style_names[i].code, 3);
    EXPECT_EQ(KovMode::style_names[i].is_alias, 1);
  }
  EXPECT_TRUE(seen);
}

TEST_F(ModeOptionsTest, StyleErrors) {
  std::string thirty = "styles = ";
  // Builds "S0Style, S1Style, ..." with 30 names, one more than the 29 allowed; the aliases line
  // below likewise gets 40 aliases against a maximum of 31.
  for (int i = 0; i < 30; i++) thirty += (i ? ", S" : "S") + std::to_string(i) + "Style";
  std::string aliases = "styles = ManyStyle (";
  for (int i = 0; i < 40; i++) aliases += (i ? ", A" : "A") + std::to_string(i) + "Style";
  // SuffixStyle becomes the option name suffix, which already exists; a name of 80 capitals before
  // Style is refused with the same message as the ill-formed names.
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {aliases + ")\n", "too many aliases of 'ManyStyle' (max = 31)"},
      {"styles = LongStyle (" + std::string(70, 'x') + ")\n", "style alias too long (max = 63 characters)"},
      {"styles = SuffixStyle\n", "duplicate option name: 'suffix'"},
      {"styles = FooStyle, FooStyle\n", "duplicate style name: 'FooStyle'"},
      {thirty + "\n", "too many styles (max = 29)"},
      {"styles = Style\n", "a style name must be made of letters or digits ending with 'Style'\n\tgot 'Style'"},
      {"styles = Foo_Style\n", "got 'Foo_Style'"},
      {"styles = " + std::string(80, 'A') + "Style\n", "a style name must be made of letters"},
  };
  for (const Case& c : cases) {
    reset_config_state();
    // Every text is parsed and finished in a fresh configuration, so messages from finish_modes
    // are searched too.
    std::string err = parse_all(c.text);
    EXPECT_NE(err.find(c.message), std::string::npos) << c.text << "\ngot: " << err;
  }
}

TEST_F(ModeOptionsTest, TwentyNineStylesFitAndTheLastGetsCode31) {
  std::string text = "styles = ";
  for (int i = 0; i < 29; i++) text += (i ? ", S" : "S") + std::to_string(i) + "Style";
  EXPECT_EQ(declare(text + "\n"), "");
  // The first declared style gets code 3, as LineCommentStyle does above, so the 29th gets 3 + 28
  // = 31 and its colour option 104 + 31 = 135.
  EXPECT_EQ(code_of("s28_colour"), 104 + 31);
  EXPECT_EQ(code_of("s28"), 72 + 31);
}

TEST_F(ModeOptionsTest, StyleStems) {
  char stem[64];
  // The Style ending is dropped and each capital becomes lower case, with an underscore before
  // every word after the first: LineCommentStyle gives line_comment.
  EXPECT_STREQ(KovMode::style_to_attr("LineCommentStyle", stem), "line_comment");
  EXPECT_STREQ(KovMode::style_to_attr("AliasStStyle", stem), "alias_st");
  EXPECT_STREQ(KovMode::style_to_attr("NoStyle", stem), "no");
  // A long name is cut to the buffer.
  KovMode::style_to_attr((std::string(100, 'A') + "Style").c_str(), stem);
  EXPECT_EQ(std::string(stem, 5), "a_a_a");
  EXPECT_LT(strlen(stem), 64u);
}

TEST_F(ModeOptionsTest, StylesAfterTheFirstModeOptionAreRefused) {
  std::string err = parse("defmode A {\n  tabsize = 4\n}\nstyles = LateStyle\ndefmode B {\n  tabsize = 4\n}\n");
  // Once a mode option has been read, a styles line is refused and its style gets no option, so
  // late looks up as -1.
  EXPECT_NE(err.find("styles must be declared before the first mode option"), std::string::npos) << err;
  EXPECT_EQ(code_of("late"), -1);
}

TEST_F(ModeOptionsTest, AssignmentsRangesAndMessages) {
  // Refused values leave the default: tabsize stays 4, font and spacing offsets 0, while priority
  // is reset to 5. Numbers take C prefixes, so 010 is 8 and 0x10 is 16, and a colon works like =.
  // The delimiter options keep " \t\n" before the given characters, and a trailing space after
  // true is refused.
  const AssignCase cases[] = {
      {"tabsize = 0", "tab equivalent out of range [1, 24] : 0", [](const KovMode& m) { EXPECT_EQ(m.tab_size, 4); }},
      {"tabsize = 24", "", [](const KovMode& m) { EXPECT_EQ(m.tab_size, 24); }},
      {"tabsize = 25", "tab equivalent out of range [1, 24] : 25", [](const KovMode& m) { EXPECT_EQ(m.tab_size, 4); }},
      {"tabsize = 010", "", [](const KovMode& m) { EXPECT_EQ(m.tab_size, 8); }},
      {"tabsize: 0x10", "", [](const KovMode& m) { EXPECT_EQ(m.tab_size, 16); }},
      {"user_font_offset_1 = -6", "", [](const KovMode& m) { EXPECT_EQ(m.user_font_size[0], -6); }},
      {"user_font_offset_8 = -7", "font size offset out of range [-6, +6] : -7",
       [](const KovMode& m) { EXPECT_EQ(m.user_font_size[7], 0); }},
      {"priority = 12", "Mode M: priority out of range [0-9]: 12, reset to 5.",
       [](const KovMode& m) { EXPECT_EQ(m.priority, 5); }},
      {"priority = 9", "", [](const KovMode& m) { EXPECT_EQ(m.priority, 9); }},
      {"line_spacing_offset = -10", "", [](const KovMode& m) { EXPECT_EQ(m.line_spacing_offset, -10); }},
      {"line_spacing_offset = 11", "line spacing offset out of range [-10, +10] : 11",
       [](const KovMode& m) { EXPECT_EQ(m.line_spacing_offset, 0); }},
      {"wrap_column = 72", "", [](const KovMode& m) { EXPECT_EQ(m.wrap_column, 72); }},
      {"wrap_column = wide", "integer value expected, got: 'wide'",
       [](const KovMode& m) { EXPECT_EQ(m.wrap_column, 0); }},
      {"wrap_column = 99999999999", "integer value expected", [](const KovMode& m) { EXPECT_EQ(m.wrap_column, 0); }},
      {"colour = #ff0000", "Unkown keyword: 'colour'.", nullptr},
      {"auto_wrap = yes", "Value must be 'true' or 'false', got : 'yes'",
       [](const KovMode& m) { EXPECT_EQ(m.auto_wrap, 0); }},
      {"auto_wrap = true ", "Value must be 'true' or 'false'", [](const KovMode& m) { EXPECT_EQ(m.auto_wrap, 0); }},
      {"indent_with_tabs = false", "", [](const KovMode& m) { EXPECT_EQ(m.indent_with_tabs, 0); }},
      {"infer_language = false", "", [](const KovMode& m) { EXPECT_EQ(m.infer_language, 0); }},
      {"display_line_number = true", "", [](const KovMode& m) { EXPECT_EQ(m.display_line_number, 1); }},
      {"charset = utf8", "", [](const KovMode& m) { EXPECT_EQ(m.utf8, 1); }},
      {"jump_type = misspell, accented", "", [](const KovMode& m) { EXPECT_EQ(m.jump_type, 10); }},
      {"jump_type = misspelt", "unknown spelling type: 'misspelt'",
       [](const KovMode& m) { EXPECT_EQ(m.jump_type, 255); }},
      {"word_delimiters = ,;", "", [](const KovMode& m) { EXPECT_STREQ(m.delimiters, " \t\n,;"); }},
      {"colour_delimiters = ()", "", [](const KovMode& m) { EXPECT_STREQ(m.colour_delimiters, " \t\n()"); }},
      {"text_font = serif-italic sans-bold", "",
       [](const KovMode& m) {
         // The first font name sets the low byte of style_attr and the second the PDF font; with
         // one name, as for comment_font below, the same font 6 serves both.
         EXPECT_EQ(m.style_attr[0] & 0xff, 9);
         EXPECT_EQ(m.pdf_font[0], 6);
       }},
      {"text_font = courier", "Bad font name: 'courier'", [](const KovMode& m) { EXPECT_EQ(m.style_attr[0], 0); }},
      {"user_font_3 = No Such Font At All", "user_font_3: unknown font 'No Such Font At All'",
       [](const KovMode& m) { EXPECT_EQ(m.user_font_inherit[2], 1); }},
      {"paragraph_delimiters = \"\\\\item\" par-ind\\\n  \"%\" not-par", "",
       [](const KovMode& m) {
         // The first pattern gains a leading [ \t]*, so the delimiter may be indented, and the
         // list ends with an entry whose pattern is null.
         ASSERT_NE(m.par_delimiters, nullptr);
         EXPECT_STREQ(m.par_delimiters[0].pattern, "[ \t]*\\\\item");
         EXPECT_EQ(m.par_delimiters[1].kind, 2);
         EXPECT_EQ(m.par_delimiters[2].pattern, nullptr);
       }},
      {"paragraph_delimiters = \"[ab\" par-ind", "Mode 'M', paragraph_delimiters #1: ill formed regexpr",
       [](const KovMode& m) { EXPECT_EQ(m.par_delimiters, nullptr); }},
  };
  run(cases, "");
}

TEST_F(ModeOptionsTest, StyleOptions) {
  const char* styles = "styles = CommentStyle, StringStyle\n";
  const AssignCase cases[] = {
      {"comment_colour = #ff8000", "",
       [](const KovMode& m) {
         // Colours are kept as 0xRRGGBB00, so #ff8000 becomes 0xff800000; without a second colour
         // the PDF colour stays 0.
         EXPECT_EQ(m.colour[3], 0xff800000u);
         EXPECT_EQ(m.pdf_colour[3], 0u);
       }},
      {"comment_colour = #ff8000 #102030", "",
       [](const KovMode& m) {
         EXPECT_EQ(m.colour[3], 0xff800000u);
         EXPECT_EQ(m.pdf_colour[3], 0x10203000u);
       }},
      {"string_colour = red", "Bad colour specification: 'red' (should be: #rrggbb [#rrggbb])",
       [](const KovMode& m) { EXPECT_EQ(m.colour[4], KovEdit::the_modes[0]->colour[4]); }},
      {"comment_font = sans-bold", "",
       [](const KovMode& m) {
         // sans-bold is font 6 in the low byte, and the byte above holds 3, the same number as
         // CommentStyle's index.
         EXPECT_EQ(m.style_attr[3], 6 | 3 << 8);
         EXPECT_EQ(m.pdf_font[3], 6);
       }},
      {"comment_font = mono-bold bogus", "Bad font name: 'mono-bold bogus'",
       [](const KovMode& m) { EXPECT_EQ(m.style_attr[3] & 0xff, 0); }},
      {"comment_submode = Shell", "", [](const KovMode& m) { EXPECT_STREQ(m.submode_names[3], "Shell"); }},
      {"comment = \"#\" \"$\" true false true false", "",
       [](const KovMode& m) {
         EXPECT_STREQ(m.open_att[3], "#");
         EXPECT_STREQ(m.close_att[3], "$");
         // The four flags set one bit each in order: true false true false gives 1 + 4 = 5, and
         // true true false false below gives 1 + 2 = 3.
         EXPECT_EQ(m.att_flags[3], 5);
         EXPECT_EQ(m.quote_in_attributes, 0);
       }},
      {"string = \"\\\"\" \"\\\"\" true true false false", "",
       [](const KovMode& m) {
         EXPECT_STREQ(m.open_att[4], "\\\"");
         EXPECT_EQ(m.att_flags[4], 3);
         // quote_in_attributes is 1 only in this case, where the delimiters contain a double
         // quote.
         EXPECT_EQ(m.quote_in_attributes, 1);
       }},
      {"comment = none", "",
       [](const KovMode& m) {
         // none empties the delimiters and clears has_attributes.
         EXPECT_STREQ(m.open_att[3], "");
         EXPECT_EQ(m.has_attributes, 0);
       }},
      {"comment = \"/*\" \"*/\" true", "Syntax error in open/close attr definition: '/* ... */'",
       [](const KovMode& m) { EXPECT_EQ(m.open_att[3], nullptr); }},
      {"comment = \"/*", "Syntax error in open/close attr definition: ' ... '", nullptr},
  };
  run(cases, styles);
}

TEST_F(ModeOptionsTest, PlacesOfDefinitionArePerModeSlot) {
  KovMode::included_files[0] = new char[8];  // freed by reset_config_state
  strcpy(KovMode::included_files[0], "test.rc");
  KovMode::n_included_files = 1;
  // Lines count from 1, as in every configuration message; 0 is "never set".
  parse("defmode A {\n  suffix = *.a\n}\ndefmode B {\n\n  tabsize = 3\n}\n");
  char* file = nullptr;
  int index = -1;
  EXPECT_EQ(KovMode::get_mode_option_ln("suffix", file, index, 1), 2);
  EXPECT_STREQ(file, "test.rc");
  EXPECT_EQ(KovMode::options[index].code, 0);
  EXPECT_EQ(KovMode::get_mode_option_ln("tabsize", file, index, 2), 6);
  EXPECT_EQ(KovMode::get_mode_option_ln("tabsize", file, index, 1), 0);
  // Looking up by code 15 finds tabsize as well.
  EXPECT_EQ(KovMode::get_mode_option_ln(15, file, index, 2), 6);
  EXPECT_EQ(KovMode::get_mode_option_ln("no_such", file, index, 2), -1);
  EXPECT_EQ(index, -1);
  finish_modes();  // frees the arrays of the unused slots
  // Slot 2, used by B, keeps its array, while slot 3, used by no mode, has none.
  EXPECT_NE(KovMode::md_line_num[2], nullptr);
  EXPECT_EQ(KovMode::md_line_num[3], nullptr);
}

TEST_F(ModeOptionsTest, CommentStylesByNameOrByOption) {
  EXPECT_EQ(parse_all("styles = LineCommentStyle, BlockCommentStyle\n"), "");
  // Styles named LineCommentStyle and BlockCommentStyle are found by their names, at 3 and 4.
  EXPECT_EQ(KovMode::line_comment_idx, 3);
  EXPECT_EQ(KovMode::block_comment_idx, 4);

  reset_config_state();
  // linecomment_name marks RemStyle as the line comment, but nothing marks a block comment, so a
  // message is given and block_comment_idx stays -1.
  std::string err = parse_all("styles = RemStyle, LongRemStyle\nlinecomment_name = RemStyle\n");
  EXPECT_NE(err.find("Line and/or Block comments styles are not identified as such."), std::string::npos);
  EXPECT_EQ(KovMode::line_comment_idx, 3);
  EXPECT_EQ(KovMode::block_comment_idx, -1);

  reset_config_state();
  EXPECT_FALSE(KovMode::check_comment_style(true));  // no style declared
}

}  // namespace

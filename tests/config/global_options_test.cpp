/*
 * Tests of the global option decoders and of the parser applied to global options. Colour values
 * go through a parameterised table that calls scan_colour directly. The other decoders are called
 * directly or through ConfigTest::parse(), whose standard error is checked for messages. Most
 * tests first parse an empty text so the option tables are ready, then check name lookup, the
 * dump, each integer option's range and colour refusals, which must name file and line. Tests that
 * parse more than once inside a loop call fresh_parse_state first, so each parse starts from a
 * reset state.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/kov_edit.h"
#include "config_test_util.h"
#include "core/kov_widget.h"
#include "modes/global_option_vars.h"

namespace {

// Colour variables keep the RGB value in the upper 24 bits, so shifting right by 8 drops the low
// byte and "%6.6x" prints six digits with leading zeros: 0x10203000 becomes "#102030" and
// 0x0000FF00 becomes "#0000ff".
std::string hex(unsigned v) {
  char b[16];
  snprintf(b, sizeof b, "#%6.6x", v >> 8);
  return b;
}

// One value for scan_colour, with the results expected on the fill and border variables.
struct ColourCase {
  const char* value;
  bool two;             // the row has a border colour
  const char* first;    // expected fill ("" when refused)
  const char* second;   // expected border
  const char* message;  // part of the error, or ""
};

// ConfigTest gives each row a reset parser state with non-fatal errors, and WithParamInterface
// supplies the row.
class ColourTable : public ConfigTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourTable, Decodes) {
  const ColourCase& c = GetParam();
  // Distinct starting values with a zero low byte let a refused value be seen to leave both
  // variables untouched.
  uint32_t a = 0x11111100, b = 0x22222200;
  // A row without a second variable takes one colour only, so "#643c32 #c87864" is refused on it
  // with "Only one colour expected".
  GOptionRec row = {"x", &a, c.two ? &b : nullptr, GOPT_COLOUR, 0};
  std::string v = c.value;
  testing::internal::CaptureStderr();
  // The value goes in as a writable buffer with its length, as the decoder takes a char pointer.
  bool ok = scan_colour(&v[0], &row, static_cast<int>(v.size()), true);
  std::string err = testing::internal::GetCapturedStderr();
  // An empty expected fill marks a row that must be refused.
  if (*c.first) {
    EXPECT_TRUE(ok) << c.value << ": " << err;
    EXPECT_EQ(hex(a), c.first) << c.value;
    // Given one colour on a two-colour row, the border comes from the fill: per the table, #ffffff
    // gives #d4d4d4 and #0000ff stays #0000ff.
    if (c.two) {
      EXPECT_EQ(hex(b), c.second) << c.value;
    }
  } else {
    EXPECT_FALSE(ok) << c.value;
    EXPECT_EQ(a, 0x11111100u) << "a refused value leaves the variable";
    EXPECT_EQ(b, 0x22222200u);
  }
  // Either the expected message is part of standard error, or nothing at all was printed.
  if (*c.message)
    EXPECT_NE(err.find(c.message), std::string::npos) << c.value << ": " << err;
  else
    EXPECT_EQ(err, "") << c.value;
}

// Three digits are doubled ("#abc" becomes "#aabbcc"). Other counts are read as one hex number:
// "#12345" gives 0x012345, and "#0000ff0" gives 0xff0, which is "#000ff0". "#1234567" exceeds 24
// bits and is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColourTable,
    ::testing::Values(
        ColourCase{"#102030", true, "#102030", "#132639", ""},
        ColourCase{"#0000ff", true, "#0000ff", "#0000ff", ""},
        ColourCase{"#ffffff", true, "#ffffff", "#d4d4d4", ""},
        ColourCase{"#64ff64", true, "#64ff64", "#53d453", ""},
        ColourCase{"#643c32 #c87864", true, "#643c32", "#c87864", ""},
        ColourCase{"#643c32 #c87864", false, "", "", "Only one colour expected, but two provided: '#643c32 #c87864'"},
        ColourCase{"#abc", false, "#aabbcc", "", ""},
        ColourCase{"#fff", true, "#ffffff", "#d4d4d4", ""},
        // Other digit counts read as "#%x" reads them.
        ColourCase{"#12345", false, "#012345", "", ""},
        ColourCase{"#0000ff0", false, "#000ff0", "", ""},
        ColourCase{"#0000000", false, "#000000", "", ""},
        ColourCase{"#xyz", false, "", "", "Bad colour specification (#rrggbb), got: '#xyz'"},
        ColourCase{"red", false, "", "", "Bad colour specification (#rrggbb), got: 'red'"},
        ColourCase{"#1234567", false, "", "", "Bad colour specification (#rrggbb), got: '#1234567'"},
        ColourCase{"", false, "", "", "Bad colour specification (#rrggbb), got: ''"},
        ColourCase{"#ff0000 [wavy 1]", false, "", "", "Bad line style specification: 'wavy' (solid, dash, dot, dashdot, dashdotdot)"},
        ColourCase{"#ff0000 [dot 16]", false, "", "", "Bad line width: 16 (0 to 15)"},
        ColourCase{"#ff0000 [dot -1]", false, "", "", "Bad line width: -1 (0 to 15)"}));

// The low byte holds the style's place in the list solid, dash, dot, dashdot, dashdotdot in its
// low four bits and the width in the high four: "dot 2" gives 0x22 and "dashdotdot 15" gives 0xF4.
TEST_F(ConfigTest, UnderlineColourKeepsStyleAndWidth) {
  parse("misspell_colour = #ff0000 [dot 2]\naccented_colour = #00ff00 [dashdotdot 15]\n");
  EXPECT_EQ(KovWidget::misspell_colour, 0xFF000022u);
  EXPECT_EQ(KovWidget::accented_colour, 0x00FF00F4u);
}

// The state is not reset between the cases, so the checks after the loop see what the whole
// sequence left. The two popup keys are equal because modifier order does not change the key code,
// and the third case is refused because its trailing blank is compared too.
TEST_F(ConfigTest, DecoderMessagesAndValues) {
  struct {
    const char* text;
    const char* message;  // "" when accepted
  } cases[] = {
      {"case_sensitive = false\n", ""},
      {"case_sensitive = true \n", "Value must be 'true' or 'false', got: 'true '"},
      {"case_sensitive = yes\n", "Value must be 'true' or 'false', got: 'yes'"},
      {"lift_width = abc\n", "integer value expected, got: 'abc'"},
      {"lift_width = 7 8\n", "only one value expected, got two: '7 8'"},
      {"lift_width = 99999999999\n", "integer value expected, got: '99999999999'"},
      {"wheel_acceleration = 3 9\n", ""},
      {"info_path = /a(1):/b(22)\n", ""},
      {"dir_umask = /a(1):/b\n", "Bad syntax for \"info_path\", got: '/a(1):/b'"},
      {"pop_emoji = Shift+Ctrl+Alt_R\n", ""},
      {"pop_symbol = Ctrl+Shift+Alt_R\n", "Popup key 'Ctrl+Shift+Alt_R' already used."},
      {"pop_emoji = Hyper_L\n", "bad modifier spec. [Shift+][Ctrl+][Meta_L|Meta_R|Alt_L|Alt_R] got: 'Hyper_L'"},
      {"follow_mouse_modifiers = Ctrl+Hyper\n", "unknown keyboard modifier: Hyper"},
      {"nonexistent = 1\n", "unknown global option: 'nonexistent'"},
  };
  for (auto& c : cases) {
    std::string err = parse(c.text);
    if (*c.message)
      EXPECT_NE(err.find(c.message), std::string::npos) << c.text << " -> " << err;
    else
      EXPECT_EQ(err, "") << c.text;
  }
  // The values after the loop are those of the last statement that set each option.
  EXPECT_FALSE(KovWidget::case_sensitive);
  EXPECT_EQ(KovWidget::lift_width, 7) << "the first number is kept";
  EXPECT_EQ(KovWidget::wheel_normal, 3);
  EXPECT_EQ(KovWidget::wheel_accel, 9);
  EXPECT_STREQ(KovEdit::info_path, "/a(1):/b(22)");
  EXPECT_EQ(KovEdit::dir_umask, nullptr);
  EXPECT_EQ(KovWidget::pop_emoji, 0) << "the last, bad value clears the key";
  EXPECT_EQ(KovWidget::pop_symbol, 0x6FFEA);
  EXPECT_EQ(KovEdit::follow_mouse_modifiers, 0);
}

// String options keep every character up to the newline, unlike booleans, where a trailing blank
// is refused.
TEST_F(ConfigTest, StringOptionsKeepTrailingBlanks) {
  parse("pdf_viewer_cmd = okular -p  \n");
  EXPECT_STREQ(KovWidget::pdf_viewer_cmd, "okular -p  ");
}

// A value continued by a backslash at the line end reads as one line: the
// backslash, the newline, the comment lines kept inside the value and the
// indentation of the next line make one blank.
TEST_F(ConfigTest, ContinuedValuesReadAsOneLine) {
  std::string err = parse(
      "wheel_acceleration = 4 \\\n\t11\n"
      "scp_cmd = scp -q \\\n# keep the times\n\t-p\n"
      "pdf_viewer_cmd = okular\\\n  --unique\n"
      "lift_width = 9\n");
  EXPECT_EQ(err, "");
  EXPECT_EQ(KovWidget::wheel_normal, 4);
  EXPECT_EQ(KovWidget::wheel_accel, 11);
  EXPECT_STREQ(KovWidget::scp_cmd, "scp -q -p");
  EXPECT_STREQ(KovWidget::pdf_viewer_cmd, "okular --unique");
  EXPECT_EQ(KovWidget::lift_width, 9) << "the statement after a continued value";
}

// Plain TEST without the fixture: the decoders are called directly and nothing is parsed. The last
// argument is passed as true only where standard error is captured and the message checked.
TEST(Decoders, PopupKeysAndModifiers) {
  struct {
    const char* text;
    int key;
  } keys[] = {{"Ctrl+Shift+Alt_R", 0x6FFEA}, {"Shift+Ctrl+Alt_R", 0x6FFEA}, {"Meta_L", 0xFFE7},
              {"Ctrl+Meta_R", 0x4FFE8}, {"Alt_L ", 0}, {"Ctrl+Ctrl+Alt_L", 0}, {"", 0}};
  for (auto& k : keys) {
    // Starting from -1 shows that a refused key is stored as 0, not left as it was. Refused
    // examples are a trailing blank after Alt_L, a repeated Ctrl, and an empty text.
    int key = -1, other = 0;
    char* v = const_cast<char*>(k.text);
    EXPECT_EQ(get_modifier_key(key, other, v, false), k.key != 0) << k.text;
    EXPECT_EQ(key, k.key) << k.text;
  }
  struct {
    const char* text;
    int mask;
    bool ok;
  } mods[] = {{"Ctrl+Alt", 0xC0000, true}, {"None", 0, true}, {"none", 0, true}, {"", 0, true},
              {"Shift Meta\t+Ctrl", 0x450000, true}, {"Ctrl+Super", 0, false}};
  for (auto& m : mods) {
    int mask = -1;
    char* v = const_cast<char*>(m.text);
    EXPECT_EQ(modifier_specs(mask, v, false), m.ok) << m.text;
    EXPECT_EQ(mask, m.mask) << m.text;
  }
  char out[32];
  // 0x4D0000 is Ctrl 0x40000, Shift 0x10000, Alt 0x80000 and Meta 0x400000. The names are written
  // in that fixed order, whatever order the text used.
  EXPECT_STREQ(KovMode::mod2str(0x4D0000, out), "Ctrl+Shift+Alt+Meta");
  EXPECT_STREQ(KovMode::mod2str(0, out), "");
  EXPECT_STREQ(KovMode::pop_modifier2str(0x6FFEA, out), "Ctrl+Shift+Alt_R");
  EXPECT_STREQ(KovMode::pop_modifier2str(0xFFE7, out), "Meta_L");
}

// The result is a sum of bits: alt_lang alone is 16 and with misspell 18, so misspell is 2. A
// blank after a comma is allowed, a blank before one is not, and any refusal returns -1.
TEST(Decoders, UnderlineKinds) {
  struct {
    const char* text;
    int bits;
  } cases[] = {{"misspell, alt_lang", 18}, {"misspell,\tmult_spell,accented", 14}, {"alt_lang", 16},
               {"misspell,bogus", -1}, {"misspell ,alt_lang", -1}};
  for (auto& c : cases) EXPECT_EQ(get_ul_list(const_cast<char*>(c.text), false), c.bits) << c.text;
  testing::internal::CaptureStderr();
  // Errors are made non-fatal only for the one reporting call, as ConfigTest's SetUp would, and
  // exit_on_syntax is restored to true afterwards.
  KovMode::exit_on_syntax = false;
  get_ul_list(const_cast<char*>("misspell,bogus"), true);
  KovMode::exit_on_syntax = true;
  EXPECT_NE(testing::internal::GetCapturedStderr().find("unknown spelling type: 'bogus'"), std::string::npos);
}

// Each entry is a quoted pattern followed by a kind word: "not-par" gives kind 2, "then par-noind"
// gives 1 and "par-ind" gives 0. A leading '^' is dropped, "\t" becomes a tab, "\\" stays doubled,
// and "^*-" becomes "[ \t]*-".
TEST_F(ConfigTest, ParagraphDelimiters) {
  char good[] = "\"^[ \t]*$\" not-par\n  \"[ \\t]*\\\\item\" then par-noind\n\"^*-\" par-ind";
  ParDelimiter* d = decode_par(good);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d[0].pattern, "[ \t]*$");
  EXPECT_EQ(d[0].kind, 2);
  EXPECT_STREQ(d[1].pattern, "[ \t]*\\\\item");
  EXPECT_EQ(d[1].kind, 1);
  EXPECT_STREQ(d[2].pattern, "[ \t]*-");
  EXPECT_EQ(d[2].kind, 0);
  // A null pattern ends the array that free_par releases.
  EXPECT_EQ(d[3].pattern, nullptr);
  free_par(d);
  struct {
    const char* text;
    const char* message;
  } bad[] = {{"", "syntax error in paragraph_delimiters: 0 ''"},
             {"^x par-ind", "syntax error in paragraph_delimiters: 0"},
             {"\"abc par-ind", "syntax error in paragraph_delimiters: 1"},
             {"\"a\\\"b\" nothing", "syntax error in paragraph_delimiters: 2"}};
  for (auto& b : bad) {
    std::string v = b.text;
    testing::internal::CaptureStderr();
    EXPECT_EQ(decode_par(&v[0]), nullptr) << b.text;
    EXPECT_NE(testing::internal::GetCapturedStderr().find(b.message), std::string::npos) << b.text;
  }
  // A 302-character value: a 300-character pattern inside quotes.
  std::string longer = "\"" + std::string(300, 'a') + "\" par-ind";
  testing::internal::CaptureStderr();
  EXPECT_EQ(decode_par(&longer[0]), nullptr) << "a pattern too long for the matcher is refused";
  testing::internal::GetCapturedStderr();
}

// After a parse, get_global_option_index returns an index into g_options, and uns_g_options keeps
// the order of the option list. Both a missing name and the empty name give -1.
TEST_F(ConfigTest, EveryOptionIsFoundByName) {
  parse("");
  for (const GOptionRec& r : uns_g_options) {
    int i = KovMode::get_global_option_index(r.name);
    ASSERT_GE(i, 0) << r.name;
    EXPECT_STREQ(KovMode::g_options[i].name, r.name);
  }
  EXPECT_EQ(KovMode::get_global_option_index("zzz"), -1);
  EXPECT_EQ(KovMode::get_global_option_index(""), -1);
  EXPECT_STREQ(uns_g_options[0].name, "highlight_colour") << "the copy keeps the file order";
  EXPECT_STREQ(uns_g_options[84].name, "blockcomment_name");
}

// Names are right-aligned in 22 columns, as in "      highlight_colour". The 23-character
// inactive_gui_background is printed whole, pushing its value one place right. highlight_colour
// comes before background because the list follows file order, not alphabetical order.
TEST_F(ConfigTest, DumpListsOptionsInFileOrder) {
  parse("fontsize = 17\nmaster_host = me@there\n");
  testing::internal::CaptureStdout();
  KovMode::dump_options();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(0, 18), "\nGlobal options:\n\n");
  EXPECT_NE(out.find("      highlight_colour = #643c32 #c87864\n"), std::string::npos);
  EXPECT_NE(out.find("              fontsize = 17\n"), std::string::npos);
  EXPECT_NE(out.find("           master_host = me@there\n"), std::string::npos);
  EXPECT_NE(out.find("    wheel_acceleration = 2 2\n"), std::string::npos);
  EXPECT_NE(out.find("inactive_gui_background = #dbe8f3\n"), std::string::npos) << "names are never cut";
  EXPECT_EQ(out.find("styles"), std::string::npos);
  EXPECT_EQ(out.find("pop_emoji"), std::string::npos);
  EXPECT_LT(out.find("highlight_colour"), out.find("background"));
}

}  // namespace

namespace {

// Each integer option's range: what cannot work is refused (no size or
// count of zero or below where one is needed, no negative period, nothing
// wider than X's 32767 pixels, no character taller than the tallest screens'
// 4320 pixels, no PDF text above libharu's 600 points, A4 margins that leave
// room); periods and counts without a limit take every int.
struct IntOption {
  // The inclusive bounds that the refusal messages print.
  const char* name;
  long long lo, hi;
};
// INT_MAX: for an unlimited option, hi+1 (2147483648) does not fit an int and is refused as
// "integer value expected" rather than as out of range.
const long long ANY = 2147483647;
const IntOption int_options[] = {
    {"lift_width", 1, 32767},      {"pdf_fontsize", 1, 600},        {"pdf_hmargin", 0, 104},
    {"pdf_vmargin", 0, 148},       {"fontsize", 1, 4320},           {"help_fontsize", 1, 4320},
    {"gui_fontsize", 1, 4320},     {"list_fontsize", 1, 4320},      {"query_fontsize", 1, 4320},
    {"num_columns", 1, 32767},     {"num_lines", 1, 32767},         {"alt_num_columns", 1, 32767},
    {"alt_num_lines", 1, 32767},   {"wm_x_offset", -32767, 32767},  {"wm_y_offset", -32767, 32767},
    {"adjust_offset", 0, 32767},   {"click_interval", 0, ANY},      {"checkpoint_interval", 0, ANY},
    {"info_delay", 0, ANY},        {"shape_timeout", 0, ANY},       {"wheel_acceleration", 1, 32767},
};

// Looks the name up in file order, skipping rows without a name; returns the option's variable, or
// null for an unknown name.
int* int_variable(const char* name) {
  for (const GOptionRec& r : uns_g_options)
    if (r.name && strcmp(r.name, name) == 0) return static_cast<int*>(r.var);
  return nullptr;
}

// A parse of its own: line numbers count from the text's first line.
void fresh_parse_state() {
  // The same settings as ConfigTest's SetUp, so a loop inside one test can start each parse anew.
  reset_config_state();
  KovMode::exit_on_syntax = false;
  KovMode::config_file = "test.rc";
}

}  // namespace

// Every integer option of the table has a range; a value out of it, or with
// anything after its numbers, is refused with the file and line, and the
// option keeps its value.
TEST_F(ConfigTest, EveryIntegerOptionHasARange) {
  parse("");  // sorts the table
  int with_range = 0;
  for (const GOptionRec& r : uns_g_options)
    if (r.type == GOPT_INT) {
      int lo, hi;
      EXPECT_TRUE(global_int_range(r.name, lo, hi)) << r.name;
      with_range++;
    }
  // With 21 rows, a new GOPT_INT option fails this count until it is added to int_options. Only
  // the existence of a range is checked here; the bounds are checked by value below.
  EXPECT_EQ(with_range, static_cast<int>(sizeof int_options / sizeof int_options[0]));
}

TEST_F(ConfigTest, BadIntegerValuesNameTheFileAndLine) {
  parse("");  // the table in file order
  for (const IntOption& o : int_options) {
    int* var = int_variable(o.name);
    ASSERT_NE(var, nullptr) << o.name;
    // For lift_width the first value is "0", with the message "lift_width out of range [1, 32767]
    // : 0".
    struct {
      std::string value;
      std::string message;
    } bad[] = {
        {std::to_string(o.lo - 1), std::string(o.name) + " out of range [" + std::to_string(o.lo) + ", " +
                                       std::to_string(o.hi) + "] : " + std::to_string(o.lo - 1)},
        {std::to_string(o.hi + 1),
         o.hi == ANY ? "integer value expected, got: '" + std::to_string(o.hi + 1) + "'"
                     : std::string(o.name) + " out of range [" + std::to_string(o.lo) + ", " +
                           std::to_string(o.hi) + "] : " + std::to_string(o.hi + 1)},
        {"x4", "integer value expected, got: 'x4'"},
        {"99999999999", "integer value expected, got: '99999999999'"},
    };
    for (const auto& b : bad) {
      SCOPED_TRACE(std::string(o.name) + " = " + b.value);
      fresh_parse_state();
      *var = static_cast<int>(o.hi);
      std::string err = parse("\n# a comment\n" + std::string(o.name) + " = " + b.value + "\n");
      EXPECT_NE(err.find("test.rc:3: "), std::string::npos) << err;
      EXPECT_NE(err.find(b.message), std::string::npos) << err;
      EXPECT_EQ(*var, o.hi) << "a refused value changes nothing";
    }
    // What follows the number is not read, as with scanf's "%d".
    for (std::string value : {std::to_string(o.lo) + " garbage", std::to_string(o.lo) + "x4"}) {
      int want = 0;
      // sscanf gives the expected value: "1 garbage" and "1x4" both read as 1.
      ASSERT_EQ(sscanf(value.c_str(), "%d", &want), 1);
      fresh_parse_state();
      EXPECT_EQ(parse(std::string(o.name) + " = " + value + "\n"), "") << value;
      EXPECT_EQ(*var, want) << value;
    }
    // Both ends are taken.
    EXPECT_EQ(parse(std::string(o.name) + " = " + std::to_string(o.lo) + "\n"), "");
    EXPECT_EQ(*var, o.lo);
    // A trailing blank after the number is accepted.
    EXPECT_EQ(parse(std::string(o.name) + " = " + std::to_string(o.hi) + " \n"), "");
    EXPECT_EQ(*var, o.hi);
  }
}

TEST_F(ConfigTest, BothNumbersOfAPairAreChecked) {
  std::string err = parse("wheel_acceleration = 3 9\n\nwheel_acceleration = 4 0\n");
  EXPECT_NE(err.find("test.rc:3: "), std::string::npos) << err;
  EXPECT_NE(err.find("wheel_acceleration out of range [1, 32767] : 0"), std::string::npos) << err;
  EXPECT_EQ(KovWidget::wheel_normal, 3);
  EXPECT_EQ(KovWidget::wheel_accel, 9);
}

// What follows a colour's digits is not read, as with scanf's "#%x": the
// colour is the one the C library reads there.
TEST_F(ConfigTest, ColourDigitsAreReadAsScanfReadsThem) {
  parse("");
  for (const GOptionRec& r : uns_g_options) {
    if (r.type != GOPT_COLOUR) continue;
    // sscanf stops at the first non-hex character: "#ffgg00" reads 0xff, so the variable holds
    // #0000ff, and "#102030 x" reads 0x102030.
    for (const char* value : {"#ffgg00", "#12345z", "#102030 x", "#ff0000 [dot 2] x", "#0000ff0"}) {
      SCOPED_TRACE(std::string(r.name) + " = " + value);
      unsigned want = 0;
      ASSERT_EQ(sscanf(value, "#%x", &want), 1);
      fresh_parse_state();
      EXPECT_EQ(parse("\n\n\n" + std::string(r.name) + " = " + value + "\n"), "");
      EXPECT_EQ(*static_cast<uint32_t*>(r.var) >> 8, want);
    }
  }
}

// A colour without digits, or one beyond 24 bits, means no colour: refused
// at its file and line, nothing changed.
TEST_F(ConfigTest, ColoursWithoutDigitsNameTheFileAndLine) {
  parse("");
  for (const GOptionRec& r : uns_g_options) {
    if (r.type != GOPT_COLOUR) continue;
    // Values with no '#', no digits, a blank after '#', or more than 24 bits.
    for (const char* value : {"#xyz", "ffffff", "#", "#1234567", "# 102030"}) {
      SCOPED_TRACE(std::string(r.name) + " = " + value);
      uint32_t before = *static_cast<uint32_t*>(r.var);
      fresh_parse_state();
      std::string err = parse("\n\n\n" + std::string(r.name) + " = " + value + "\n");
      EXPECT_NE(err.find("test.rc:4: "), std::string::npos) << err;
      EXPECT_NE(err.find("Bad colour specification (#rrggbb), got: '" + std::string(value) + "'"),
                std::string::npos)
          << err;
      EXPECT_EQ(*static_cast<uint32_t*>(r.var), before);
    }
  }
}

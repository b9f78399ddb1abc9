// Options edited the way the help viewer's option editor edits them, over a
// real configuration: the built-in text in a temporary home folder, which
// includes a second file with options on its first line, on an "if" line,
// inside a "defmode" block and continued over two lines. The files are
// parsed, edited, written back and parsed again; undo and redo restore them
// byte for byte; values the next start would refuse are refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../app/file_bytes.h"
#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "help/kov_manual.h"
#include "modes/config_file.h"
#include "modes/config_lexer.h"
#include "modes/config_parser.h"
#include "modes/global_options.h"
#include "modes/kov_mode.h"
// After the others: Xlib's macros clash with them.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include "dialogs/query.h"
#include "help/kov_html.h"
#include "option_value_table.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) lines.push_back(line);
  return lines;
}

// The second file; its lines are numbered from 1 in the comments.
const char* const extra_text =
    "lift_width = 12\n"                          // 1
    "if (\"a\" == \"a\") help_fontsize = 13\n"   // 2
    "defmode Extra : C {\n"                      // 3
    "\ttabsize: 6\n"                             // 4
    "\tpriority: 4\n"                            // 5
    "\tjump_type: misspell\n"                    // 6
    "\tline_spacing_offset: 1\n"                 // 7
    "\tstring_submode: C\n"                      // 8
    "}\n"                                        // 9
    "scp_cmd = scp -q \\\n"                      // 10
    "\t-p\n"                                     // 11
    "# end\n";                                   // 12

class OptionEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orvn-optedit-XXXXXX";
    home = mkdtemp(tmpl);
    const char* h = getenv("HOME");
    saved_home = h ? h : "";
    saved_home_dir = KovBuffer::home_dir;
    setenv("HOME", home.c_str(), 1);
    KovBuffer::home_dir = home;
    rc = home + "/.orvnrc";
    extra = home + "/extra.rc";
    size_t size = 0;
    const char* builtin = builtin_config(&size);
    ASSERT_NE(builtin, nullptr);
    spit(rc, std::string(builtin, size) + "include " + extra + "\n");
    spit(extra, extra_text);
    original_rc = slurp(rc);
    original_extra = slurp(extra);
    saved_allow = KovMode::allow_edit_config;
    KovMode::allow_edit_config = true;
    KovEdit::no_orvnrc = false;
    ConfigFile::on_change = nullptr;
    load();
  }
  void TearDown() override {
    ConfigFile::reset();
    ConfigFile::on_change = nullptr;
    reset_config_state();
    KovMode::exit_on_syntax = true;
    KovMode::allow_edit_config = saved_allow;
    setenv("HOME", saved_home.c_str(), 1);
    KovBuffer::home_dir = saved_home_dir;
    std::string cmd = "rm -rf '" + home + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }
  // Reads the configuration as start-up does, with errors not fatal.
  void load() {
    ConfigFile::reset();
    reset_config_state();
    KovMode::exit_on_syntax = false;
    KovMode::syntax_error = false;
    testing::internal::CaptureStderr();
    load_prefs(rc.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    KovMode::exit_on_syntax = false;
    ASSERT_FALSE(KovMode::syntax_error) << err;
  }
  static KovMode* mode(const char* name) { return KovEdit::name2mode(name); }
  static int slot_of(const char* name) {
    for (int m = 0; m < KovEdit::n_modes; m++)
      if (KovEdit::the_modes[m] && strcmp(KovEdit::the_modes[m]->name, name) == 0) return m;
    return -1;
  }
  // What a click on a global option link and an answer do.
  static bool edit_global(const char* name, const char* value) {
    return KovMode::set_global_option_text(KovMode::get_global_option_index(name), value);
  }
  // What a click on a mode option link (for that mode) and an answer do.
  static bool edit_mode(const char* mode_name, const char* option, const char* value) {
    int m = slot_of(mode_name);
    EXPECT_GE(m, 0) << mode_name;
    if (m < 0) return false;
    char* file = nullptr;
    int index = -1;
    int line = KovMode::get_mode_option_ln(option, file, index, m);
    EXPECT_GE(index, 0) << option;
    return KovMode::set_mode_option_text(KovEdit::the_modes[m], index, value, file, line);
  }
  static std::string mode_value(const char* mode_name, const char* option) {
    int index = KovMode::get_mode_option_index(option);
    char buf[256];
    return KovEdit::name2mode(mode_name)->get_mode_option_value(KovMode::options[index].code, buf);
  }
  static int style_code(const char* option, int base) {
    return KovMode::options[KovMode::get_mode_option_index(option)].code - base;
  }

  std::string home, rc, extra, original_rc, original_extra, saved_home, saved_home_dir;
  bool saved_allow = true;
};

struct Edit {
  const char* mode;  // null: a global option
  const char* option;
  const char* value;
  const char* file;  // "rc" or "extra"
  int line;          // 1-based line that the edit rewrites; -1: the C mode's string line
  const char* after; // that line afterwards
};

const Edit edits[] = {
    {nullptr, "lift_width", "9", "extra", 1, "lift_width = 9"},
    {nullptr, "help_fontsize", "17", "extra", 2, "if (\"a\" == \"a\") help_fontsize = 17"},
    {"Extra", "tabsize", "7", "extra", 4, "\ttabsize: 7"},
    {nullptr, "scp_cmd", "scp -r", "extra", 10, "scp_cmd = scp -r"},
    {"Fundamental", "word_delimiters", "!;:.,", "rc", 199, "\tword_delimiters = !;:.,"},
    {"Fundamental", "text_font", "serif mono", "rc", 207, "\ttext_font = serif mono"},
    {"C", "string", "\"'\" \"'\" true true false false", "rc", -1,
     "\tstring = \"'\" \"'\" true true false false"},
    {"Fundamental", "keyword_colour", "#112233 #445566", "rc", 0, nullptr},
};

TEST_F(OptionEditTest, EditedOptionsReadBackAndEveryOtherLineStays) {
  std::vector<std::string> rc_snap = {original_rc}, extra_snap = {original_extra};
  std::vector<int> changed_rc, changed_extra;
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.option);
    bool ok = e.mode ? edit_mode(e.mode, e.option, e.value) : edit_global(e.option, e.value);
    ASSERT_TRUE(ok) << help_status_text();
    ConfigFile::update();
    rc_snap.push_back(slurp(rc));
    extra_snap.push_back(slurp(extra));
    int line = e.line;
    if (line < 0) {  // found in the configuration as it was, which moves as it grows
      auto before = lines_of(original_rc);
      bool in_c = false;
      for (size_t i = 0; i < before.size() && line < 0; i++) {
        if (before[i].rfind("defmode ", 0) == 0) in_c = before[i] == "defmode C {";
        if (in_c && before[i].rfind("\tstring = ", 0) == 0) line = (int)i + 1;
      }
      ASSERT_GT(line, 0);
    }
    if (line > 0) {
      auto lines = lines_of(slurp(std::string(e.file) == "rc" ? rc : extra));
      ASSERT_GE((int)lines.size(), line);
      EXPECT_EQ(lines[line - 1], e.after);
      (std::string(e.file) == "rc" ? changed_rc : changed_extra).push_back(line);
    }
  }
  // The continued value left its second line empty; nothing else moved.
  changed_extra.push_back(11);
  auto before_rc = lines_of(original_rc), now_rc = lines_of(slurp(rc));
  auto before_extra = lines_of(original_extra), now_extra = lines_of(slurp(extra));
  ASSERT_EQ(before_rc.size(), now_rc.size());
  ASSERT_EQ(before_extra.size(), now_extra.size());
  int colour_line = 0;
  for (size_t i = 0; i < before_rc.size(); i++) {
    bool edited = std::find(changed_rc.begin(), changed_rc.end(), (int)i + 1) != changed_rc.end();
    if (!edited && before_rc[i] != now_rc[i]) {
      EXPECT_EQ(colour_line, 0) << "second unexpected change on line " << i + 1;
      colour_line = (int)i + 1;
      EXPECT_NE(now_rc[i].find("keyword_colour = #112233 #445566"), std::string::npos) << now_rc[i];
    }
  }
  EXPECT_GT(colour_line, 0);
  for (size_t i = 0; i < before_extra.size(); i++) {
    bool edited = std::find(changed_extra.begin(), changed_extra.end(), (int)i + 1) != changed_extra.end();
    if (!edited) {
      EXPECT_EQ(before_extra[i], now_extra[i]) << "line " << i + 1;
    }
  }
  EXPECT_EQ(now_extra[10], "");

  // The next start reads the new values.
  load();
  EXPECT_EQ(KovWidget::lift_width, 9);
  EXPECT_EQ(KovEdit::help_font_size, 17);
  EXPECT_EQ(mode("Extra")->tab_size, 7);
  EXPECT_EQ(mode("Extra")->priority, 4);
  EXPECT_STREQ(KovWidget::scp_cmd, "scp -r");
  EXPECT_STREQ(mode("Fundamental")->delimiters, " \t\n!;:.,");
  EXPECT_EQ(mode("Fundamental")->style_attr[0] & 0xff, 8);
  EXPECT_EQ(mode("Fundamental")->pdf_font[0], 0);
  int s = style_code("string", 72);
  ASSERT_NE(mode("C")->open_att[s], nullptr);
  EXPECT_STREQ(mode("C")->open_att[s], "'");
  EXPECT_EQ(mode("Fundamental")->colour[style_code("keyword_colour", 104)], 0x11223300u);
  EXPECT_EQ(mode("Fundamental")->pdf_colour[style_code("keyword_colour", 104)], 0x44556600u);

  // So does the real program.
  std::string out = home + "/out";
  std::string cmd = "HOME='" + home + "' '" ORVN_BINARY_DIR "/orvn' -o >'" + out +
                    "' 2>'" + home + "/err'";
  EXPECT_EQ(system(cmd.c_str()), 0) << slurp(home + "/err");
  std::string listing = slurp(out);
  EXPECT_NE(listing.find("            lift_width = 9\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("         help_fontsize = 17\n"), std::string::npos);
  EXPECT_NE(listing.find("               scp_cmd = scp -r\n"), std::string::npos);
}

TEST_F(OptionEditTest, UndoAndRedoRestoreTheFilesByteForByte) {
  std::vector<std::string> rc_snap = {original_rc}, extra_snap = {original_extra};
  for (const Edit& e : edits) {
    bool ok = e.mode ? edit_mode(e.mode, e.option, e.value) : edit_global(e.option, e.value);
    ASSERT_TRUE(ok) << e.option << ": " << help_status_text();
    ConfigFile::update();
    rc_snap.push_back(slurp(rc));
    extra_snap.push_back(slurp(extra));
  }
  const int n = (int)(sizeof edits / sizeof edits[0]);
  for (int k = n; k > 0; k--) {
    ASSERT_TRUE(ConfigFile::undo()) << k;
    ConfigFile::update();
    EXPECT_EQ(slurp(rc), rc_snap[k - 1]) << "undo of edit " << k;
    EXPECT_EQ(slurp(extra), extra_snap[k - 1]) << "undo of edit " << k;
  }
  EXPECT_FALSE(ConfigFile::undo());
  // The running values are those of the file again.
  EXPECT_EQ(KovWidget::lift_width, 12);
  EXPECT_EQ(KovEdit::help_font_size, 13);
  EXPECT_EQ(mode("Extra")->tab_size, 6);
  EXPECT_STREQ(KovWidget::scp_cmd, "scp -q -p") << "as the file reads";
  EXPECT_EQ(mode("Fundamental")->style_attr[0] & 0xff, 0);
  for (int k = 1; k <= n; k++) {
    ASSERT_TRUE(ConfigFile::redo()) << k;
    ConfigFile::update();
    EXPECT_EQ(slurp(rc), rc_snap[k]) << "redo of edit " << k;
    EXPECT_EQ(slurp(extra), extra_snap[k]) << "redo of edit " << k;
  }
  EXPECT_FALSE(ConfigFile::redo());
  EXPECT_EQ(KovWidget::lift_width, 9);
  EXPECT_EQ(mode("Extra")->tab_size, 7);
  EXPECT_STREQ(KovWidget::scp_cmd, "scp -r");
  // The copies made before the first edit hold the files as they were.
  EXPECT_EQ(slurp(rc + ".bak"), original_rc);
  EXPECT_EQ(slurp(extra + ".bak"), original_extra);
}

struct Refusal {
  const char* mode;  // null: a global option
  const char* option;
  const char* value;
  const char* message;
};

TEST_F(OptionEditTest, ValuesTheNextStartWouldRefuseAreRefusedAndNothingIsWritten) {
  const Refusal cases[] = {
      {"Extra", "tabsize", "30", "tab equivalent out of range [1, 24] : 30"},
      {"Extra", "tabsize", "0", "tab equivalent out of range [1, 24] : 0"},
      {"Extra", "tabsize", "wide", "integer value expected, got: 'wide'"},
      {"Extra", "tabsize", "x4", "integer value expected, got: 'x4'"},
      {"Extra", "priority", "12", "Mode Extra: priority out of range [0-9]: 12, reset to 5."},
      {"Extra", "line_spacing_offset", "20", "line spacing offset out of range [-10, +10] : 20"},
      {"Extra", "jump_type", "misspell, nonsense", "unknown spelling type: 'nonsense'"},
      {"Extra", "string_submode", "NoSuchMode", "Unknown mode name"},
      {"Fundamental", "keyword_colour", "red", "Bad colour specification: 'red' (should be: #rrggbb [#rrggbb])"},
      {"Fundamental", "text_font", "fancy", "Invalid font specification"},
      {"Fundamental", "text_font", "mono fancy", "Invalid font specification"},
      {"C", "string", "\"x\" true", "Syntax error in open/close attr definition: 'x ... '"},
      {nullptr, "lift_width", "3 4", "only one value expected, got two: '3 4'"},
      {nullptr, "help_fontsize", "big", "integer value expected, got: 'big'"},
      {nullptr, "highlight_colour", "red", "Bad colour specification (#rrggbb), got: 'red'"},
      {nullptr, "misspell_colour", "#ff0000 [wavy 2]",
       "Bad line style specification: 'wavy' (solid, dash, dot, dashdot, dashdotdot)"},
      {nullptr, "fsel_file_colour", "#101010 #202020", "Only one colour expected, but two provided: '#101010 #202020'"},
      {nullptr, "case_sensitive", "yes", "Value must be 'true' or 'false', got: 'yes'"},
      {nullptr, "fontsize", "9000", "fontsize out of range [1, 4320] : 9000"},
      {nullptr, "fontsize", "x4", "integer value expected, got: 'x4'"},
      {nullptr, "num_columns", "0", "num_columns out of range [1, 32767] : 0"},
      {nullptr, "num_lines", "-3", "num_lines out of range [1, 32767] : -3"},
      {nullptr, "lift_width", "-40", "lift_width out of range [1, 32767] : -40"},
      {nullptr, "gui_fontsize", "0", "gui_fontsize out of range [1, 4320] : 0"},
      {nullptr, "wheel_acceleration", "2 0", "wheel_acceleration out of range [1, 32767] : 0"},
      {nullptr, "background", "#xyz", "Bad colour specification (#rrggbb), got: '#xyz'"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " = " + c.value);
    std::string before;
    if (c.mode) {
      before = mode_value(c.mode, c.option);
    } else {
      char buf[256];
      before = KovMode::global_option_text(KovMode::get_global_option_index(c.option), buf);
    }
    bool ok = c.mode ? edit_mode(c.mode, c.option, c.value) : edit_global(c.option, c.value);
    EXPECT_FALSE(ok);
    EXPECT_STREQ(help_status_text(), c.message);
    EXPECT_EQ(ConfigFile::history, nullptr);
    if (c.mode) {
      EXPECT_EQ(mode_value(c.mode, c.option), before);
    } else {
      char buf[256];
      EXPECT_EQ(KovMode::global_option_text(KovMode::get_global_option_index(c.option), buf), before);
    }
  }
  ConfigFile::update();
  EXPECT_EQ(slurp(rc), original_rc);
  EXPECT_EQ(slurp(extra), original_extra);
  EXPECT_EQ(access((rc + ".bak").c_str(), F_OK), -1) << "no file was even loaded for writing";
}

// The table of option values typed into the editor: an accepted value is
// applied and written where the option was set, and reads back from the
// file; a refused one shows its message and changes neither the running
// value nor a file.
TEST_F(OptionEditTest, TheValueTableThroughTheEditor) {
  auto rows = option_value_table();
  ASSERT_GT(rows.size(), 50u) << "the table cannot be read";
  spit(extra, std::string(extra_text) +
                  "defmode Table : C {\n\twrap_column: 60\n\ttabsize: 4\n\tuser_font_offset_1: 0\n"
                  "\tkeyword_colour: #102030\n}\n");
  load();
  std::map<std::string, std::string> last;  // each option's last accepted text
  for (const OptionValueRow& r : rows) {
    SCOPED_TRACE(r.where());
    auto text = [&] { return r.mode ? mode_text(mode("Table"), r.option) : global_text(r.option); };
    std::string before = text();
    ConfigChange* history = ConfigFile::history;
    help_status_label("");
    bool ok = r.mode ? edit_mode("Table", r.option.c_str(), r.value.c_str())
                     : edit_global(r.option.c_str(), r.value.c_str());
    if (r.accepted) {
      EXPECT_TRUE(ok) << help_status_text();
      EXPECT_EQ(text(), r.outcome);
      last[(r.mode ? "mode:" : "") + r.option] = r.outcome;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(std::string(help_status_text()), r.outcome);
      EXPECT_EQ(text(), before) << "a refused value changes nothing";
      EXPECT_EQ(ConfigFile::history, history) << "and writes nothing";
    }
  }
  // What the editor wrote starts the next time with the same values.
  ConfigFile::update();
  load();
  for (const auto& o : last) {
    bool is_mode = o.first.compare(0, 5, "mode:") == 0;
    std::string option = is_mode ? o.first.substr(5) : o.first;
    EXPECT_EQ(is_mode ? mode_text(mode("Table"), option) : global_text(option), o.second) << o.first;
  }
}

TEST_F(OptionEditTest, OptionsThatAreNotEditableOrNeverSetAreLeftAlone) {
  // ascii_quote is listed but not edited; a mode option the mode never set
  // has no line to rewrite.
  EXPECT_FALSE(edit_mode("Fundamental", "ascii_quote", "true"));
  // A click on one of them does nothing at all: no prompt, no message.
  std::string rc_name = rc;
  for (const char* name : {"paragraph_delimiters", "keytable", "keywords", "alias", "ascii_quote"}) {
    int index = KovMode::get_mode_option_index(name);
    ASSERT_GE(index, 0) << name;
    help_status_label("untouched");
    KovMode::edit_mode_option(mode("C"), index, &rc_name[0], 3);
    EXPECT_STREQ(help_status_text(), "untouched") << name;
  }
  testing::internal::CaptureStderr();
  EXPECT_FALSE(edit_mode("Extra", "wrap_column", "60"));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("(Extra) wrap_column"), std::string::npos) << err;
  EXPECT_EQ(ConfigFile::history, nullptr);
  ConfigFile::update();
  EXPECT_EQ(slurp(rc), original_rc);
  EXPECT_EQ(slurp(extra), original_extra);
}

// An edit reaches every mode that takes the option from the edited mode,
// through its chain of base modes, and no mode that sets its own.
TEST_F(OptionEditTest, EditsReachTheModesThatInheritThem) {
  int c_tab = mode("C")->tab_size;
  ASSERT_TRUE(edit_mode("Fundamental", "tabsize", "3")) << help_status_text();
  EXPECT_EQ(mode("Fundamental")->tab_size, 3);
  for (const char* m : {"Text", "LaTex", "MarkDown", "Mail"}) EXPECT_EQ(mode(m)->tab_size, 3) << m;
  EXPECT_EQ(mode("C")->tab_size, c_tab);
  EXPECT_EQ(mode("Extra")->tab_size, 6);

  // A dictionary is read at once, for the mode and those inheriting it.
  spit(home + "/words_dict", "apple\nbanana\ncherry\n");
  ASSERT_TRUE(edit_mode("Text", "main_dictionary", "~/words_dict")) << help_status_text();
  for (const char* m : {"Text", "LaTex", "MarkDown"}) {
    ASSERT_NE(mode(m)->main_dictionary, nullptr) << m;
    EXPECT_EQ(std::string(mode(m)->main_dictionary), home + "/words_dict") << m;
    EXPECT_EQ(mode(m)->dict_count[KovMode::DICT_MAIN], 3) << m;
  }
  EXPECT_EQ(mode_value("Text", "main_dictionary"), "~/words_dict");
  EXPECT_NE(std::string(mode("German")->main_dictionary ? mode("German")->main_dictionary : ""), home + "/words_dict");

  // A submode is a mode found by its name.
  ASSERT_TRUE(edit_mode("Extra", "string_submode", "Python")) << help_status_text();
  int s = style_code("string_submode", 136);
  EXPECT_EQ(mode("Extra")->submodes[s], mode("Python"));
  ConfigFile::update();
  auto lines = lines_of(slurp(extra));
  EXPECT_EQ(lines[7], "\tstring_submode: Python");
  EXPECT_EQ(lines_of(slurp(rc))[199], "\ttabsize = 3");
}

// The manual is rebuilt after an edit and shows the value the mode holds
// now, not the text it was read from.
TEST_F(OptionEditTest, TheRebuiltManualShowsTheEditedValue) {
  ASSERT_TRUE(edit_mode("Fundamental", "tabsize", "3")) << help_status_text();
  ASSERT_TRUE(edit_mode("Fundamental", "word_delimiters", "!;<")) << help_status_text();
  update_manual();
  std::string doc(html_doc, html_len);
  // Each after its default in brackets.
  EXPECT_NE(doc.find("<a href=#$%tabsize>tabsize</a> [4] <tt>[3 (mode: Fundamental)]</tt>"), std::string::npos);
  EXPECT_NE(doc.find("<a href=#$%word_delimiters>word_delimiters</a> [\\!\";:.,~}*()[]=+-|@$%&amp;?&lt;&gt;] "
                     "<tt>[!;&lt; (mode: Fundamental)]</tt>"),
            std::string::npos);
}

// Fonts are shown by name: the one asked for comes back, italic and bold
// alike (their numbers are not in the order of the names).
TEST_F(OptionEditTest, FontsAreShownByTheirNames) {
  for (const char* font : {"sans-italic", "sans-bold", "serif-bold-italic", "mono-bold", "symbol"}) {
    ASSERT_TRUE(edit_mode("Fundamental", "text_font", (std::string(font) + " serif-italic").c_str())) << font;
    EXPECT_EQ(mode_value("Fundamental", "text_font"), font);
  }
  EXPECT_EQ(std::string(std_font_name(mode("Fundamental")->pdf_font[0])), "serif-italic");
}

TEST_F(OptionEditTest, AGlobalOptionNeverSetIsAppendedToTheMainFile) {
  char* file = nullptr;
  ASSERT_EQ(KovMode::get_global_option_ln("wm_x_offset", file), 0);
  ASSERT_TRUE(edit_global("wm_x_offset", "3"));
  ConfigFile::update();
  EXPECT_EQ(slurp(rc), original_rc + "wm_x_offset = 3\n");
  load();
  EXPECT_EQ(KovEdit::wm_x_offset, 3);
  EXPECT_EQ(KovMode::get_global_option_ln("wm_x_offset", file), (int)lines_of(original_rc).size() + 1);
}

// The whole path of a click: the manual in the help window, a click on the
// option's link, the question on the window's prompt line answered by keys,
// and the line of the file that set the option.
std::vector<std::string> click_asked;
const char* click_keys = nullptr;

void answer_by_keys(void*) {
  Query* q = help_query();
  if (q && q->active && click_keys) {
    click_asked.push_back(q->label_box->label() ? q->label_box->label() : "");
    for (const char* p = click_keys; *p;) {
      int code = KovWidget::next_key(p);
      if (code < 0) break;
      q->input->key_to_command(code);
    }
    click_keys = nullptr;
    return;
  }
  Fl::repeat_timeout(0.01, answer_by_keys);
}

KovHTML* help_viewer() {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->label() && strcmp(w->label(), "Orvane Documentation") == 0)
      for (int i = 0; i < w->children(); i++)
        if (KovHTML* v = dynamic_cast<KovHTML*>(w->child(i))) return v;
  return nullptr;
}

TEST_F(OptionEditTest, AClickOnAYesNoOptionLinkAsksAndWritesTheAnswer) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  spit(extra, original_extra + "case_sensitive = false\n");  // line 13
  load();
  struct Case {
    const char* keys;
    bool value;
    const char* line;
    const char* label;
  } cases[] = {
      {"^A^Ktrue^M", true, "case_sensitive = true", "case_sensitive [false]"},
      {"^A^Kfalse^M", false, "case_sensitive = false", "case_sensitive [true]"},
      {"^G", false, "case_sensitive = false", "case_sensitive [false]"},  // cancelled: nothing
  };
  show_manual_cb(0, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    KovHTML* v = help_viewer();
    ASSERT_NE(v, nullptr);
    const Block* link = nullptr;
    for (const Block* b : v->elements)
      if (b->kind == BK_WORD && b->target_str && strcmp(b->target_str, "$@case_sensitive") == 0) link = b;
    ASSERT_NE(link, nullptr) << "no link to the option in the manual";
    v->topline(link->y - 100);
    Fl::flush();
    Fl::e_x = v->x() + link->x + 2;
    Fl::e_y = v->y() + link->y - 2 - v->top;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_state = FL_BUTTON1;
    v->handle(FL_MOVE);
    v->handle(FL_PUSH);
    click_asked.clear();
    click_keys = c.keys;
    Fl::add_timeout(0.01, answer_by_keys);
    Fl::e_state = 0;
    v->handle(FL_RELEASE);
    Fl::remove_timeout(answer_by_keys);
    EXPECT_EQ(click_asked, std::vector<std::string>{c.label});
    EXPECT_EQ(KovWidget::case_sensitive, c.value);
    ConfigFile::update();
    std::vector<std::string> lines = lines_of(slurp(extra));
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[12], c.line);
    lines.pop_back();
    EXPECT_EQ(lines, lines_of(original_extra)) << "only the option's line changes";
  }
  while (Fl_Window* w = Fl::first_window()) w->hide();
}

}  // namespace

// The generated manual: it parses in the viewer's subset, names every
// command, shows the current option values and links every option.
#include <algorithm>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "../config/config_test_util.h"
#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "help/html_doc.h"
#include "help/kov_manual.h"
#include "core/resources.h"
#include "modes/global_options.h"

namespace {

// One option item of the manual: its link, its default, its current value.
struct OptionItem {
  char kind;  // '@' global, '%' mode option
  std::string def, value;
};

// The option items of a document by option name. An item that links an
// option but lacks "[default] <tt>[value]</tt>" after the link is a fault.
// A value may run over several lines (a continued styles declaration).
std::map<std::string, OptionItem> option_items(const std::string& doc, std::vector<std::string>& faults) {
  static const std::regex item(
      R"(^\t<li><a name=(\w+)></a><a href=#\$([@%])(\w+)>(\w+)</a> \[([^\n]+)\] <tt>\[([\s\S]*)\]</tt><br>)");
  std::map<std::string, OptionItem> items;
  for (size_t at = doc.find("\t<li><a name="); at != std::string::npos; at = doc.find("\t<li><a name=", at + 1)) {
    size_t end = doc.find("</li>", at);
    std::string chunk = doc.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (chunk.find("href=#$@") == std::string::npos && chunk.find("href=#$%") == std::string::npos) continue;
    std::smatch m;
    if (!std::regex_search(chunk, m, item) || m[1] != m[3] || m[3] != m[4] || items.count(m[3])) {
      faults.push_back(chunk);
      continue;
    }
    items[m[3]] = {m[2].str()[0], m[5], m[6]};
  }
  return items;
}

class ManualTest : public ConfigTest {
 protected:
  void load(const char* extra = nullptr) {
    testing::internal::CaptureStderr();
    load_prefs(nullptr);
    if (extra) {
      std::string text(extra);
      KovMode::anasyn(&text[0]);
    }
    testing::internal::GetCapturedStderr();
    update_manual();
    ASSERT_NE(html_doc, nullptr);
    doc = std::string(html_doc, html_len);
  }
  bool has(const std::string& s) const { return doc.find(s) != std::string::npos; }
  std::string doc;
};

TEST_F(ManualTest, ParsesAndNamesEveryCommand) {
  load();
  EXPECT_EQ(doc.compare(0, 6, "<html>"), 0);
  EXPECT_EQ(doc.substr(doc.size() - 16), "</body>\n</html>\n");
  EXPECT_EQ((int)doc.size(), html_len);
  EXPECT_LT(html_len, MANUAL_SIZE);
  int with_help = 0;
  for (const KeyCommand* row = KovWidget::all_cmd; row->name; row++) {
    if (!row->help || !row->help[0]) continue;
    with_help++;
    EXPECT_TRUE(has("<a name=" + std::string(row->name) + "></a><kbd>" + row->name)) << row->name;
  }
  EXPECT_GT(with_help, 150);
  for (const char* section : {"3.1 Moves", "3.2 Insertions / Deletions", "3.3 Undo / Redo", "3.4 Files",
                              "3.5 Search / Replace", "3.6 Windows / Tabs", "3.7 Miscellaneous"})
    EXPECT_TRUE(has(section)) << section;

  HtmlDoc view;
  testing::internal::CaptureStderr();
  bool ok = view.set_html(html_doc, 800);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ok);
  EXPECT_EQ(err, "");
  // Internal links reach their anchors.
  EXPECT_GE(view.anchor_element("kbcom"), 0);
  EXPECT_EQ(view.search_forward("Keyboard commands"), 1);
  EXPECT_GT(view.search_forward("forward-char"), 0);
}

TEST_F(ManualTest, KeysAndModesOfCommands) {
  load();
  // Esc Esc opens the manual in the Fundamental mode.
  const char* keys = KovWidget::function_to_key(KovWidget::default_trans_table, &KovWidget::show_help, nullptr);
  ASSERT_NE(keys, nullptr);
  EXPECT_TRUE(has(std::string("<kbd>show-help&nbsp;&nbsp;&nbsp;<font color=#0000cc>") + keys + "</font></kbd><br>"));
  // A row without help text is not shown.
  EXPECT_FALSE(has("<a name=debug>"));
}

TEST_F(ManualTest, GlobalOptionsShowTheirCurrentValues) {
  load("fontsize = 17\n");
  EXPECT_TRUE(has("<a href=#$@fontsize>fontsize</a> [14] <tt>[17]</tt>"));
  for (const GOptionRec& r : uns_g_options)
    if (r.name) {
      EXPECT_TRUE(has(std::string("<a href=#$@") + r.name + ">")) << r.name;
    }
  EXPECT_TRUE(has("<a href=#$@dir_umask>dir_umask</a> [empty] <tt>[empty]</tt>"));
}

TEST_F(ManualTest, EveryOptionItemShowsItsDefaultBeforeItsValue) {
  load("fontsize = 17\ndefmode Probe {\n  tabsize = 3\n}\n");
  std::vector<std::string> faults;
  std::map<std::string, OptionItem> items = option_items(doc, faults);
  EXPECT_TRUE(faults.empty()) << faults.size() << " items without a default, first: "
                              << (faults.empty() ? "" : faults[0]);
  int globals = 0;
  for (const GOptionRec& r : uns_g_options)
    if (r.name) {
      globals++;
      ASSERT_TRUE(items.count(r.name)) << r.name;
      EXPECT_EQ(items[r.name].kind, '@') << r.name;
      EXPECT_FALSE(items[r.name].def.empty()) << r.name;
    }
  EXPECT_EQ(globals, 85);
  // Every fixed mode option is documented, the editable and the others.
  for (const char* name :
       {"suffix", "charset", "magic", "priority", "main_dictionary", "jump_type", "language_recheck",
        "paragraph_delimiters", "wrap_column", "colour_delimiters", "process_command", "infer_language", "keytable",
        "keywords", "alias", "tabsize", "user_font_1", "user_font_5", "user_font_8", "user_font_offset_1",
        "user_font_offset_8", "auto_wrap", "word_delimiters", "auto_spell_check", "user_dictionary",
        "alt_dictionary", "line_spacing_offset", "display_line_number", "indent_with_tabs", "stop_on_comment",
        "include_directive", "ascii_quote", "text_font"}) {
    ASSERT_TRUE(items.count(name)) << name;
    EXPECT_EQ(items[name].kind, '%') << name;
    EXPECT_FALSE(items[name].def.empty()) << name;
  }
  EXPECT_EQ((int)items.size(), 85 + 44);
  // Each value stands beside its own option: the default stays, the value
  // follows the configuration.
  EXPECT_EQ(items["fontsize"].def, "14");
  EXPECT_EQ(items["fontsize"].value, "17");
  EXPECT_EQ(items["lift_width"].value, "12");
  EXPECT_EQ(items["tabsize"].def, "4");
  char buf[256];
  EXPECT_EQ(items["tabsize"].value, get_defined_option("tabsize", buf));
  EXPECT_EQ(items["user_font_offset_8"].value, "0");
  for (const auto& [name, item] : items) {
    if (item.kind != '%') continue;
    const char* v = get_defined_option(name.c_str(), buf);
    EXPECT_EQ(item.value, v ? v : name.rfind("user_font_offset_", 0) == 0 ? "0"
                                 : name.rfind("user_font_", 0) == 0       ? "Courier"
                                                                           : "not set")
        << name;
  }
}

TEST_F(ManualTest, DefaultsReadAsTheInitialValuesTable) {
  load();
  std::vector<std::string> faults;
  std::map<std::string, OptionItem> items = option_items(doc, faults);
  // Name, default as the table of initial values gives it.
  static const std::pair<const char*, const char*> cases[] = {
      {"highlight_colour",   "#643c32 #c87864"},  // two colours
      {"gui_background",     "#aa976d"},
      {"misspell_colour",    "#ff0000 [dot 2]"},  // an underline with its style
      {"lift_width",         "12"},
      {"wheel_acceleration", "2 2"},
      {"highlight_all_found", "true"},
      {"warp_pointer",       "true"},
      {"use_native_fsel",    "false"},
      {"pdf_viewer_cmd",     "evince"},
      {"master_host",        "empty"},
      {"drag_tab_modifiers", "Meta"},
      {"priority",           "5"},                // mode options
      {"tabsize",            "4"},
      {"indent_with_tabs",   "true"},
      {"infer_language",     "true"},
      {"user_font_3",        "Courier"},
      {"text_font",          "mono"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(items.count(c.first)) << c.first;
    EXPECT_EQ(items[c.first].def, c.second) << c.first;
  }
}

TEST_F(ManualTest, GlobalDefaultsAreTheValuesBeforeAnyConfiguration) {
  // Nothing read yet: every global option holds its initial value, which is
  // what its default must say (long_line_colour waits for the modes).
  size_t size = 0;
  const char* tmpl = reinterpret_cast<const char*>(find_resource("manual/man1.html", &size));
  ASSERT_NE(tmpl, nullptr);
  static char work[MANUAL_SIZE + 1];
  KovMode::update_man1(work, tmpl);
  std::vector<std::string> faults;
  std::map<std::string, OptionItem> items = option_items(work, faults);
  EXPECT_TRUE(faults.empty());
  ASSERT_EQ(items.size(), 85u);
  for (const auto& [name, item] : items)
    if (name != "long_line_colour") {
      EXPECT_EQ(item.def, item.value) << name;
    }
  EXPECT_EQ(items["long_line_colour"].def, "unset");
}

TEST_F(ManualTest, ModeOptionsNameTheirMode) {
  load();
  char buf[256];
  // The Fundamental mode's word delimiters hold '<', '>' and '&'.
  const char* v = get_defined_option("word_delimiters", buf);
  ASSERT_NE(v, nullptr);
  EXPECT_NE(strstr(v, " (mode: Fundamental)"), nullptr) << v;
  EXPECT_EQ(strchr(v, '<'), nullptr) << v;  // escaped for the page
  EXPECT_NE(strstr(v, "&lt;&gt;"), nullptr) << v;
  // Key tables and keyword lists are not shown, only marked.
  v = get_defined_option("keywords", buf);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::string(v).rfind("noedit (mode: ", 0), 0u) << v;
  // An option no mode sets has no value and no mode name.
  EXPECT_EQ(get_defined_option("no_such_option", buf), nullptr);
  EXPECT_TRUE(has("<a href=#$%suffix>suffix</a>"));
}

TEST_F(ManualTest, EveryEditableModeOptionHasItsLink) {
  load();
  for (const char* name : {"ascii_quote", "include_directive", "text_font", "suffix", "tabsize", "user_font_1",
                           "user_font_offset_8"})
    EXPECT_TRUE(has(std::string("<a href=#$%") + name + ">" + name + "</a>")) << name;
}

// The style table is drawn in a fixed-width font: each name starts under the
// heading of its column, and no name runs into the next one.
TEST_F(ManualTest, StyleTableColumnsLineUpUnderTheirHeadings) {
  load();
  size_t at = doc.find("<blockquote><tt><font size=-1>regular");
  ASSERT_NE(at, std::string::npos);
  size_t end = doc.find("</blockquote>", at);
  ASSERT_NE(end, std::string::npos);
  std::string table = doc.substr(at, end - at);
  // The rows as the viewer draws them: tags dropped, &nbsp; a blank.
  std::vector<std::string> rows;
  std::string row;
  for (size_t i = 0; i < table.size();) {
    if (table.compare(i, 4, "<br>") == 0) {
      rows.push_back(row);
      row.clear();
      i += 4;
    } else if (table[i] == '<') {
      i = table.find('>', i) + 1;
    } else if (table.compare(i, 6, "&nbsp;") == 0) {
      row += ' ';
      i += 6;
    } else if (table[i] == '\n') {
      i++;
    } else {
      row += table[i++];
    }
  }
  ASSERT_GT(rows.size(), 5u);
  const std::string& head = rows[0];
  ASSERT_EQ(head.rfind("regular expression", 0), 0u) << head;
  const size_t columns[4] = {0, head.find("font"), head.find("colour"), head.find("submode")};
  const char* const ends[4] = {nullptr, "_font", "_colour", "_submode"};
  auto ends_with = [](const std::string& s, const char* e) {
    return s.size() >= strlen(e) && s.compare(s.size() - strlen(e), strlen(e), e) == 0;
  };
  for (size_t r = 1; r < rows.size(); r++) {
    const std::string& line = rows[r];
    for (size_t i = 0; i < line.size();) {
      if (line[i] == ' ') {
        i++;
        continue;
      }
      size_t word_end = line.find(' ', i);
      std::string name = line.substr(i, word_end == std::string::npos ? std::string::npos : word_end - i);
      int c = static_cast<int>(std::find(std::begin(columns), std::end(columns), i) - std::begin(columns));
      ASSERT_LT(c, 4) << "'" << name << "' starts at column " << i << " in: " << line;
      if (ends[c]) {
        EXPECT_TRUE(ends_with(name, ends[c])) << name << " under " << ends[c];
      } else {
        for (const char* e : {"_font", "_colour", "_submode"}) EXPECT_FALSE(ends_with(name, e)) << name;
      }
      i += name.size();
    }
  }
}

TEST_F(ManualTest, AModeOptionLinkOffersTheModesThatDefineIt) {
  load();
  // The built-in configuration sets stop_on_comment in several modes; the
  // link offers each of them, in registry order.
  int slots[64];
  int n = modes_defining("stop_on_comment", slots, 64);
  ASSERT_GT(n, 1);
  for (int i = 0; i < n; i++) {
    char* file;
    int index;
    EXPECT_GT(KovMode::get_mode_option_ln("stop_on_comment", file, index, slots[i]), 0);
    if (i > 0) {
      EXPECT_GT(slots[i], slots[i - 1]);
    }
  }
  int counted = 0;
  for (int m = 0; m < KovEdit::n_modes; m++) {
    char* file;
    int index;
    if (KovMode::get_mode_option_ln("stop_on_comment", file, index, m) > 0) counted++;
  }
  EXPECT_EQ(n, counted);
  EXPECT_EQ(modes_defining("no_such_option", slots, 64), 0);
  EXPECT_EQ(modes_defining("stop_on_comment", slots, 1), 1);
}

TEST_F(ManualTest, CommandBoundOnlyInAnotherModeNamesIt) {
  load();
  // The built-in configuration binds make-diff in the Diff mode only.
  ASSERT_EQ(KovWidget::function_to_key(KovWidget::default_trans_table, &KovWidget::make_diff, nullptr), nullptr);
  EXPECT_TRUE(has("<kbd>make-diff&nbsp;&nbsp;&nbsp;<font color=#0000cc>"));
  EXPECT_TRUE(has("&nbsp;&nbsp;<font color=#aa0000>(Diff mode)</font><br>In a diff window, compare"));
}

TEST_F(ManualTest, ModeListHasEveryMode) {
  load();
  EXPECT_TRUE(has("<b>2.4 Mode list</b>"));
  for (int m = 0; m < KovEdit::n_modes; m++)
    EXPECT_TRUE(has("<a href=#$$" + std::to_string(m) + ">" + KovEdit::the_modes[m]->name + "</a>"))
        << KovEdit::the_modes[m]->name;
}

TEST_F(ManualTest, UserCommandsBoundInAModeHaveTheirSection) {
  load();
  // The built-in configuration binds open-prev-line in the Fundamental mode.
  EXPECT_TRUE(has("3.8 User commands"));
  EXPECT_TRUE(has("<a name=open-prev-line></a><kbd>open-prev-line&nbsp;&nbsp;&nbsp;<font color=#0000cc>"));
  EXPECT_TRUE(has("(Fundamental mode)</font><br>Opens an empty line above"));
}

}  // namespace

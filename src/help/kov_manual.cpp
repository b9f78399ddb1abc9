// Composition of the manual: the three templates under resources/manual/
// with the current option values, the style table, the mode list and the
// chapter of keyboard commands with their keys.
//
// A template is a printf format: every option is an item with its link, its
// default as literal text and a conversion for its current value, and the
// generator passes the values in the order of the items.
#include "help/kov_manual.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdarg>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "core/resources.h"
#include "modes/config_parser.h"
#include "modes/global_options.h"
#include "modes/kov_mode.h"

char* html_doc = nullptr;
int html_len = 0;

namespace {

// Text appended to a bounded document: past the limit nothing more is added.
struct Out {
  std::string s;
  size_t limit = MANUAL_SIZE - 1;
  void add(const char* text, size_t n) {
    if (s.size() >= limit) return;
    s.append(text, std::min(n, limit - s.size()));
  }
  void add(const char* text) { add(text, strlen(text)); }
  void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n > 0) add(buf, std::min((size_t)n, sizeof buf - 1));
  }
};

// Writes text with &, < and > escaped.
void add_escaped(Out& out, const char* text) {
  for (const char* p = text; *p; p++) {
    switch (*p) {
      case '&': out.add("&amp;"); break;
      case '<': out.add("&lt;"); break;
      case '>': out.add("&gt;"); break;
      default: out.add(p, 1);
    }
  }
}

void escape_into(const char* text, char* buffer, size_t size) {
  size_t n = 0;
  for (const char* p = text; *p && n + 6 < size; p++) {
    const char* rep = *p == '&' ? "&amp;" : *p == '<' ? "&lt;" : *p == '>' ? "&gt;" : nullptr;
    if (rep) {
      size_t k = strlen(rep);
      memcpy(buffer + n, rep, k);
      n += k;
    } else {
      buffer[n++] = *p;
    }
  }
  buffer[n] = '\0';
}

// One value for a conversion of a template: a number for "%d" and "%x", a
// text (already escaped for the page) for "%s".
struct ManArg {
  bool number;
  long n;
  std::string s;
};
ManArg num(long n) { return {true, n, ""}; }
ManArg text(const char* s) {
  Out out;
  add_escaped(out, s);
  return {false, 0, out.s};
}

// Prints a template, a printf format, with its values in order. The values
// are counted at run time, so the conversions are matched here one by one:
// a conversion without its value, of the other kind, or a value left over
// means the template and its generator disagree.
bool format_values(Out& out, const char* tmpl, const std::vector<ManArg>& args) {
  size_t next = 0;
  bool agree = true;
  for (const char* p = tmpl; *p; p++) {
    if (*p != '%') {
      const char* q = strchr(p, '%');
      size_t n = q ? (size_t)(q - p) : strlen(p);
      out.add(p, n);
      p += n - 1;
      continue;
    }
    if (p[1] == '%') {
      out.add("%");
      p++;
      continue;
    }
    size_t len = 1 + strspn(p + 1, "-+ #0123456789.");
    char conv = p[len];
    if (!conv || len > 12 || !strchr("sdx", conv)) {  // not a conversion: shown as it stands
      out.add(p, 1);
      agree = false;
      continue;
    }
    char spec[16];
    snprintf(spec, sizeof spec, "%.*s", (int)len + 1, p);
    p += len;
    bool wants_number = conv != 's';
    if (next >= args.size() || args[next].number != wants_number) {
      out.add("?");
      agree = false;
      next++;
      continue;
    }
    const ManArg& a = args[next++];
    if (!a.number && len == 1) {  // a plain "%s" takes its text whole, however long
      out.add(a.s.c_str(), a.s.size());
      continue;
    }
    char buf[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (a.number && conv == 'x') snprintf(buf, sizeof buf, spec, (unsigned)a.n);
    else if (a.number) snprintf(buf, sizeof buf, spec, (int)a.n);
    else snprintf(buf, sizeof buf, spec, a.s.c_str());
#pragma GCC diagnostic pop
    out.add(buf, std::min(strlen(buf), sizeof buf - 1));
  }
  return agree && next == args.size();
}

int print_template(char* dst, const char* tmpl, const std::vector<ManArg>& args) {
  Out out;
  bool agree = format_values(out, tmpl ? tmpl : "", args);
  assert(agree && "a manual template and its values disagree");
  (void)agree;
  memcpy(dst, out.s.data(), out.s.size());
  dst[out.s.size()] = '\0';
  return (int)out.s.size();
}

// The four spelling underline colours keep a line style and width beside
// the colour.
bool is_underline_colour(const void* var) {
  return var == &KovWidget::misspell_colour || var == &KovWidget::mult_spell_colour ||
         var == &KovWidget::accented_colour || var == &KovWidget::alt_lang_colour;
}

// The values of the global options, in file order, as the first template's
// conversions take them.
std::vector<ManArg> global_values() {
  sort_global_options();
  std::vector<ManArg> args;
  for (const GOptionRec& r : uns_g_options) {
    if (!r.name) continue;
    char buf[256] = "";
    switch (r.type) {
      case GOPT_COLOUR:
        if (is_underline_colour(r.var)) {  // with its line style and width
          args.push_back(text(KovMode::rgb_option2string(buf, (int)*static_cast<uint32_t*>(r.var), nullptr)));
          break;
        }
        args.push_back(num(*static_cast<uint32_t*>(r.var) >> 8));
        if (r.var2) args.push_back(num(*static_cast<uint32_t*>(r.var2) >> 8));
        break;
      case GOPT_BOOL:
        args.push_back(text(*static_cast<bool*>(r.var) ? "true" : "false"));
        break;
      case GOPT_INT:
        args.push_back(num(*static_cast<int*>(r.var)));
        if (r.var2) args.push_back(num(*static_cast<int*>(r.var2)));
        break;
      case GOPT_STRING:
      case GOPT_DIRLIST: {
        const char* v = *static_cast<char**>(r.var);
        args.push_back(text(v && *v ? v : "empty"));
        break;
      }
      case GOPT_STYLES:
        args.push_back(text(KovMode::styles_value && *KovMode::styles_value ? KovMode::styles_value : "empty"));
        break;
      case GOPT_POP_EMOJI:
      case GOPT_POP_SYMBOL:
        KovMode::pop_modifier2str(r.type == GOPT_POP_EMOJI ? KovWidget::pop_emoji : KovWidget::pop_symbol, buf);
        args.push_back(text(buf[0] ? buf : "none"));
        break;
      case GOPT_MODIFIERS:
        KovMode::mod2str(*static_cast<int*>(r.var), buf);
        args.push_back(text(buf[0] ? buf : "none"));
        break;
      default:
        break;
    }
  }
  return args;
}

// The first mode, in registry order, that sets an option; -1 when none.
int first_mode_setting(const char* option) {
  int slot;
  return modes_defining(option, &slot, 1) > 0 ? slot : -1;
}

// The values of mode options, in the order given, as the templates'
// conversions take them; fallback stands for an option no mode sets.
std::vector<ManArg> mode_values(const char* const* names, size_t count) {
  std::vector<ManArg> args;
  for (size_t i = 0; i < count; i++) {
    char value[256];
    const char* v = get_defined_option(names[i], value);
    const char* fallback = strncmp(names[i], "user_font_offset_", 17) == 0 ? "0"
                           : strncmp(names[i], "user_font_", 10) == 0   ? "Courier"
                                                                         : "not set";
    // get_defined_option has escaped its text already.
    args.push_back(v ? ManArg{false, 0, v} : text(fallback));
  }
  return args;
}

// The mode options of the second and third templates, in their order there.
const char* const man2_options[] = {
    "suffix",           "charset",          "magic",           "priority",           "main_dictionary",
    "jump_type",        "language_recheck", "paragraph_delimiters", "wrap_column",   "infer_language",
    "keytable",         "alias",            "tabsize",         "auto_wrap",          "word_delimiters",
    "auto_spell_check", "user_dictionary",  "alt_dictionary",  "line_spacing_offset", "display_line_number",
    "indent_with_tabs", "stop_on_comment",  "include_directive", "ascii_quote",
};
const char* const man3_options[] = {
    "text_font",   "keywords",           "process_command", "colour_delimiters",
    "user_font_1", "user_font_offset_1", "user_font_2",     "user_font_offset_2",
    "user_font_3", "user_font_offset_3", "user_font_4",     "user_font_offset_4",
    "user_font_5", "user_font_offset_5", "user_font_6",     "user_font_offset_6",
    "user_font_7", "user_font_offset_7", "user_font_8",     "user_font_offset_8",
};

const KovMap* keymap_of(const KovMode* m) {
  return m->keymap ? m->keymap : KovWidget::default_trans_table;
}

// The first mode whose keymap binds cmd (with argument text); its keys.
int first_binding(KovCmd cmd, const char* text, const char*& keys) {
  keys = nullptr;
  for (int m = 0; m < KovSettings::n_modes; m++) {
    const KovMode* mode = KovSettings::the_modes[m];
    if (!mode) continue;
    if (m > 0 && !mode->keymap) continue;  // shares the Fundamental map
    keys = KovWidget::function_to_key(keymap_of(mode), cmd, text);
    if (keys) return m;
  }
  return -1;
}

}  // namespace

int modes_defining(const char* option, int* slots, int max) {
  int n = 0;
  for (int m = 0; m < KovSettings::n_modes && n < max; m++) {
    if (!KovSettings::the_modes[m]) continue;
    char* file;
    int index;
    if (KovMode::get_mode_option_ln(option, file, index, m) > 0) slots[n++] = m;
  }
  return n;
}

const char* get_defined_option(const char* option, char* buffer) {
  int m = first_mode_setting(option);
  int index = KovMode::get_mode_option_index(option);
  if (m < 0 || index < 0) return nullptr;
  // The value the mode holds now: an edit shows in the rebuilt manual.
  KovMode* mode = KovSettings::the_modes[m];
  char value[256];
  const char* shown = mode->get_mode_option_value(KovMode::options[index].code, value);
  char text[251];
  snprintf(text, sizeof text, "%s (mode: %s)", shown, mode->name);
  escape_into(text, buffer, 256);
  return buffer;
}

int KovMode::update_man1(char* dst, const char* tmpl) {
  return print_template(dst, tmpl, global_values());
}

int KovMode::update_man2(char* dst, const char* tmpl) {
  return print_template(dst, tmpl, mode_values(man2_options, std::size(man2_options)));
}

int KovMode::update_man3(char* dst, const char* tmpl) {
  return print_template(dst, tmpl, mode_values(man3_options, std::size(man3_options)));
}

static const char* resource_text(const char* name) {
  size_t size = 0;
  const unsigned char* data = find_resource(name, &size);
  return data ? reinterpret_cast<const char*>(data) : "";
}

static void style_table(Out& out) {
  // The table is set in a fixed-width font: every column is as wide as its
  // longest name and a blank, so that the columns line up under their
  // headings and no name runs into the next.
  static const char* const headings[4] = {"regular expression", "font", "colour", "submode"};
  static const char* const suffixes[4] = {"", "_font", "_colour", "_submode"};
  std::vector<std::array<std::string, 4>> rows;
  size_t width = strlen(headings[0]) + 1;
  for (int code = 3; code < MODE_STYLES; code++) {
    const char* style = nullptr;
    for (int i = 0; i < KovMode::n_style_names; i++)
      if (KovMode::style_names[i].code == code && !KovMode::style_names[i].is_alias) style = KovMode::style_names[i].name;
    if (!style) continue;
    char stem[64];
    KovMode::style_to_attr(style, stem);
    std::array<std::string, 4> row;
    bool used = false;
    for (int c = 0; c < 4; c++) {
      std::string option = std::string(stem) + suffixes[c];
      if (first_mode_setting(option.c_str()) < 0) continue;
      width = std::max(width, option.size() + 1);
      row[c] = option;
      used = true;
    }
    if (used) rows.push_back(row);
  }
  auto pad = [&](size_t from) {
    for (size_t k = from; k < width; k++) out.add("&nbsp;");
  };
  out.add("<blockquote><tt><font size=-1>regular&nbsp;expression");
  pad(strlen(headings[0]));
  for (int c = 1; c < 4; c++) {
    out.add(headings[c]);
    if (c < 3) pad(strlen(headings[c]));
  }
  out.add("<br>\n");
  for (const auto& row : rows) {
    for (int c = 0; c < 4; c++) {
      if (!row[c].empty()) out.printf("<a href=#$%%%s>%s</a>", row[c].c_str(), row[c].c_str());
      if (c < 3) pad(row[c].size());
    }
    out.add("<br>\n");
  }
  out.add("</font></tt></blockquote>\n");
}

static void mode_list(Out& out) {
  out.add("<font color=#000080 size=4><b>2.4 Mode list</b></font><font color=#007000><tt><p>\n");
  int shown = 0;
  for (int m = 0; m < KovSettings::n_modes; m++) {
    const KovMode* mode = KovSettings::the_modes[m];
    if (!mode) continue;
    out.printf("\t<a href=#$$%d>%s</a> \n", m, mode->name);
    for (int k = (int)strlen(mode->name); k < 16; k++) out.add("&nbsp;");
    if (++shown % 4 == 0) out.add("<br>");
  }
  if (shown % 4) out.add("<br>");
  out.add("</tt></font>\n");
}

static void command_chapter(Out& out) {
  out.add("<a name=kbcom></a><font color=#000080 size=5><b>3. Keyboard commands</b></font><p>\n"
          "Each command is shown with its name, the keys bound to it in the Fundamental mode, or "
          "else in the first mode that binds it (named in red), and its description.<p>\n");
  // Columns: first row of the section, its title.
  static const char* const sections[][2] = {
      {nullptr, "Moves"},           {"insert-string", "Insertions / Deletions"},
      {"undo", "Undo / Redo"},      {"load-file", "Files"},
      {"forward-search", "Search / Replace"}, {"close-window", "Windows / Tabs"},
      {"quit-the-editor", "Miscellaneous"},
  };
  int section = 0;
  bool open = false;
  for (const KeyCommand* row = KovWidget::all_cmd; row->name; row++) {
    for (int s = section; s < 7; s++) {
      if ((s == 0 && row == KovWidget::all_cmd) || (sections[s][0] && strcmp(sections[s][0], row->name) == 0)) {
        if (open) out.add("</ul>\n");
        out.printf("<font color=#000080 size=4><b>3.%d %s</b></font>\n<ul>\n", s + 1, sections[s][1]);
        open = true;
        section = s + 1;
        break;
      }
    }
    if (!row->help || !row->help[0]) continue;
    if (out.s.size() >= (size_t)MANUAL_ROWS_LIMIT) continue;
    const char* keys = nullptr;
    int m = row->cmd ? first_binding(row->cmd, nullptr, keys) : -1;
    std::string k = keys ? keys : "";
    if (m == 0)
      out.printf("\t<li><a name=%s></a><kbd>%s&nbsp;&nbsp;&nbsp;<font color=#0000cc>%s</font></kbd><br>",
                 row->name, row->name, k.c_str());
    else if (m > 0)
      out.printf("\t<li><a name=%s></a><kbd>%s&nbsp;&nbsp;&nbsp;<font color=#0000cc>%s</font></kbd>"
                 "&nbsp;&nbsp;<font color=#aa0000>(%s mode)</font><br>",
                 row->name, row->name, k.c_str(), KovSettings::the_modes[m]->name);
    else
      out.printf("\t<li><a name=%s></a><kbd>%s</kbd><br>", row->name, row->name);
    out.add(row->help);
    out.add("\n</li>\n");
  }
  if (open) out.add("</ul>\n");
  // User commands that some mode binds.
  bool header = false;
  for (int i = 0; i < n_user_cmd_text; i++) {
    const UserCommandText& u = user_cmd_text[i];
    if (!u.name) continue;
    const char* keys = nullptr;
    int m = first_binding(&KovWidget::exec_user_cmd, u.name, keys);
    if (m < 0) continue;
    if (!header) {
      out.add("<font color=#000080 size=4><b>3.8 User commands</b></font>\n<ul>\n");
      header = true;
    }
    std::string k = keys ? keys : "";
    out.printf("\t<li><a name=%s></a><kbd>%s&nbsp;&nbsp;&nbsp;<font color=#0000cc>%s</font></kbd>"
               "&nbsp;&nbsp;<font color=#aa0000>(%s mode)</font><br>",
               u.name, u.name, k.c_str(), KovSettings::the_modes[m]->name);
    out.add(u.doc ? u.doc : "");
    out.add("\n</li>\n");
  }
  if (header) out.add("</ul>\n");
}

void update_manual() {
  Out out;
  const char* version = strchr(KovSettings::version_text, ' ');
  out.printf("<html>\n<head>\n<title>Orvane online documentation</title>\n</head>\n"
             "<body text=#%6.6x bgcolor=#%6.6x>\n<center>\n<font color=#000080 size=5>\n"
             "<b>Orvane online documentation and settings</b> (%s)\n</font>\n</center>\n<br>\n",
             KovWidget::default_foreground_colour >> 8, KovWidget::default_background_colour >> 8,
             version ? version + 1 : KovSettings::version_text);
  static char work[MANUAL_SIZE + 1];
  KovMode::update_man1(work, resource_text("manual/man1.html"));
  out.add(work);
  KovMode::update_man2(work, resource_text("manual/man2.html"));
  out.add(work);
  style_table(out);
  KovMode::update_man3(work, resource_text("manual/man3.html"));
  out.add(work);
  mode_list(out);
  command_chapter(out);
  out.limit = MANUAL_SIZE;  // the end always fits: rows stopped well before
  out.add("</body>\n</html>\n");
  delete[] html_doc;
  html_len = (int)out.s.size();
  html_doc = new char[html_len + 1];
  memcpy(html_doc, out.s.data(), html_len);
  html_doc[html_len] = '\0';
}

// Composition of the manual: the three templates under resources/manual/
// with the current option values, the style table, the mode list and the
// chapter of keyboard commands with their keys.
//
// A template holds HTML prose and one marker line ("@@global_options@@",
// "@@mode_options@@" or "@@user_fonts@@") where the generated list goes, so
// the lists always follow the option tables.
#include "help/kov_manual.h"

#include <cstdarg>
#include <cstring>
#include <string>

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

// The value of a global option as the manual shows it.
std::string global_value(const GOptionRec& r) {
  char buf[512] = "";
  switch (r.type) {
    case GOPT_COLOUR:
      if (r.var2)
        snprintf(buf, sizeof buf, "%6.6x %6.6x", *static_cast<uint32_t*>(r.var) >> 8,
                 *static_cast<uint32_t*>(r.var2) >> 8);
      else
        snprintf(buf, sizeof buf, "%6.6x", *static_cast<uint32_t*>(r.var) >> 8);
      break;
    case GOPT_BOOL:
      snprintf(buf, sizeof buf, "%s", *static_cast<bool*>(r.var) ? "true" : "false");
      break;
    case GOPT_INT:
      if (r.var2)
        snprintf(buf, sizeof buf, "%d %d", *static_cast<int*>(r.var), *static_cast<int*>(r.var2));
      else
        snprintf(buf, sizeof buf, "%d", *static_cast<int*>(r.var));
      break;
    case GOPT_STRING:
    case GOPT_DIRLIST: {
      const char* s = *static_cast<char**>(r.var);
      snprintf(buf, sizeof buf, "%s", s && *s ? s : "empty");
      break;
    }
    case GOPT_STYLES:
      snprintf(buf, sizeof buf, "%s", KovMode::styles_value ? KovMode::styles_value : "empty");
      break;
    case GOPT_POP_EMOJI:
      KovMode::pop_modifier2str(KovWidget::pop_emoji, buf);
      break;
    case GOPT_POP_SYMBOL:
      KovMode::pop_modifier2str(KovWidget::pop_symbol, buf);
      break;
    case GOPT_MODIFIERS:
      KovMode::mod2str(*static_cast<int*>(r.var), buf);
      if (!buf[0]) snprintf(buf, sizeof buf, "none");
      break;
    default:
      break;
  }
  return buf;
}

// Replaces the marker line of a template by the text that gen writes.
template <typename Gen>
int print_template(char* dst, const char* tmpl, const char* marker, Gen gen) {
  Out out;
  const char* at = tmpl ? strstr(tmpl, marker) : nullptr;
  if (!tmpl) tmpl = "";
  if (at) {
    out.add(tmpl, at - tmpl);
    gen(out);
    out.add(at + strlen(marker));
  } else {
    out.add(tmpl);
  }
  memcpy(dst, out.s.data(), out.s.size());
  dst[out.s.size()] = '\0';
  return (int)out.s.size();
}

// The first mode, in registry order, that sets an option; -1 when none.
int first_mode_setting(const char* option) {
  int slot;
  return modes_defining(option, &slot, 1) > 0 ? slot : -1;
}

void mode_option_item(Out& out, const char* name) {
  char value[256];
  const char* v = get_defined_option(name, value);
  out.printf("\t<li><a name=%s></a><a href=#$%%%s>%s</a> <tt>[%s]</tt></li>\n", name, name, name,
             v ? v : "not set");
}

const KovMap* keymap_of(const KovMode* m) {
  return m->keymap ? m->keymap : KovWidget::default_trans_table;
}

// The first mode whose keymap binds cmd (with argument text); its keys.
int first_binding(KovCmd cmd, const char* text, const char*& keys) {
  keys = nullptr;
  for (int m = 0; m < KovEdit::n_modes; m++) {
    const KovMode* mode = KovEdit::the_modes[m];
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
  for (int m = 0; m < KovEdit::n_modes && n < max; m++) {
    if (!KovEdit::the_modes[m]) continue;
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
  KovMode* mode = KovEdit::the_modes[m];
  char value[256];
  const char* shown = mode->get_mode_option_value(KovMode::options[index].code, value);
  char text[251];
  snprintf(text, sizeof text, "%s (mode: %s)", shown, mode->name);
  escape_into(text, buffer, 256);
  return buffer;
}

int KovMode::update_man1(char* dst, const char* tmpl) {
  return print_template(dst, tmpl, "@@global_options@@", [](Out& out) {
    sort_global_options();
    for (const GOptionRec& r : uns_g_options) {
      if (!r.name) continue;
      out.printf("\t<li><a name=%s></a><a href=#$@%s>%s</a> <tt>[", r.name, r.name, r.name);
      add_escaped(out, global_value(r).c_str());
      out.add("]</tt></li>\n");
    }
  });
}

int KovMode::update_man2(char* dst, const char* tmpl) {
  return print_template(dst, tmpl, "@@mode_options@@", [](Out& out) {
    // The fixed options; the style options have their own table, the user
    // fonts their own list and text_font its place in the third template.
    for (int i = 0; i < KovMode::n_options; i++) {
      const ModeOption& o = KovMode::options[i];
      if (o.code >= 16 && o.code < 32) continue;
      if (o.code < 43) mode_option_item(out, o.name);
    }
  });
}

int KovMode::update_man3(char* dst, const char* tmpl) {
  return print_template(dst, tmpl, "@@user_fonts@@", [](Out& out) {
    for (int i = 1; i <= MODE_USER_FONTS; i++) {
      char font[32], offset[32], value[256];
      snprintf(font, sizeof font, "user_font_%d", i);
      snprintf(offset, sizeof offset, "user_font_offset_%d", i);
      const char* f = get_defined_option(font, value);
      out.printf("\t<li><a href=#$%%%s>%s</a> <tt>[%s]</tt>", font, font, f ? f : "Courier");
      const char* o = get_defined_option(offset, value);
      out.printf(" <a href=#$%%%s>%s</a> <tt>[%s]</tt></li>\n", offset, offset, o ? o : "0");
    }
  });
}

static const char* resource_text(const char* name) {
  size_t size = 0;
  const unsigned char* data = find_resource(name, &size);
  return data ? reinterpret_cast<const char*>(data) : "";
}

static void style_table(Out& out) {
  out.add("<blockquote><tt><font size=-1>regular&nbsp;expression&nbsp;font&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;"
          "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;colour&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;"
          "&nbsp;&nbsp;submode<br>\n");
  static const char* const suffixes[4] = {"", "_font", "_colour", "_submode"};
  for (int code = 3; code < MODE_STYLES; code++) {
    const char* style = nullptr;
    for (int i = 0; i < KovMode::n_style_names; i++)
      if (KovMode::style_names[i].code == code && !KovMode::style_names[i].is_alias) style = KovMode::style_names[i].name;
    if (!style) continue;
    char stem[64];
    KovMode::style_to_attr(style, stem);
    Out row;
    bool used = false;
    for (const char* suffix : suffixes) {
      char option[128];
      snprintf(option, sizeof option, "%s%s", stem, suffix);
      int pad = 16;
      if (first_mode_setting(option) >= 0) {
        row.printf("<a href=#$%%%s>%s</a>", option, option);
        pad -= (int)strlen(option);
        used = true;
      }
      for (int k = 0; k < pad; k++) row.add("&nbsp;");
    }
    if (!used) continue;
    out.add(row.s.c_str());
    out.add("<br>\n");
  }
  out.add("</font></tt></blockquote>\n");
}

static void mode_list(Out& out) {
  out.add("<font color=#000080 size=4><b>2.4 Mode list</b></font><font color=#007000><tt><p>\n");
  int shown = 0;
  for (int m = 0; m < KovEdit::n_modes; m++) {
    const KovMode* mode = KovEdit::the_modes[m];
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
                 row->name, row->name, k.c_str(), KovEdit::the_modes[m]->name);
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
               u.name, u.name, k.c_str(), KovEdit::the_modes[m]->name);
    out.add(u.doc ? u.doc : "");
    out.add("\n</li>\n");
  }
  if (header) out.add("</ul>\n");
}

void update_manual() {
  Out out;
  const char* version = strchr(KovEdit::version_text, ' ');
  out.printf("<html>\n<head>\n<title>Orvane online documentation</title>\n</head>\n"
             "<body text=#%6.6x bgcolor=#%6.6x>\n<center>\n<font color=#000080 size=5>\n"
             "<b>Orvane online documentation and settings</b> (%s)\n</font>\n</center>\n<br>\n",
             KovWidget::default_foreground_colour >> 8, KovWidget::default_background_colour >> 8,
             version ? version + 1 : KovEdit::version_text);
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

// Option values as text, and values typed or restored by undo applied to the
// running program.
#include <FL/Fl_Double_Window.H>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "dialogs/color_chooser.h"
#include "dialogs/query.h"
#include "help/kov_manual.h"
#include "modes/config_file.h"
#include "modes/global_options.h"
#include "modes/kov_mode.h"

bool KovMode::allow_edit_config = true;

namespace {

// Underline looks of a colour's low 4 bits.
const char* const underline_looks[5] = {"solid", "dash", "dot", "dashdot", "dashdotdot"};

// Mode option codes (the option table's second column).
enum {
  OC_SUFFIX = 0, OC_CHARSET = 1, OC_MAGIC = 2, OC_PRIORITY = 3, OC_JUMP_TYPE = 5, OC_WRAP_COLUMN = 8,
  OC_COLOUR_DELIMITERS = 9, OC_PROCESS_COMMAND = 10, OC_TABSIZE = 15, OC_USER_FONT = 16,
  OC_USER_FONT_OFFSET = 24, OC_WORD_DELIMITERS = 33, OC_LINE_SPACING_OFFSET = 37,
  OC_INCLUDE_DIRECTIVE = 41, OC_COLOUR = 107, OC_SUBMODE = 139,
};

// The string option of a code, or null.
char** string_field(KovMode* m, int code) {
  switch (code) {
    case OC_SUFFIX: return &m->suffix;
    case OC_MAGIC: return &m->magic;
    case OC_PROCESS_COMMAND: return &m->process_command;
    case OC_INCLUDE_DIRECTIVE: return &m->include_directive;
    default: return nullptr;
  }
}

// The integer option of a code, or null.
int* int_field(KovMode* m, int code) {
  switch (code) {
    case OC_PRIORITY: return &m->priority;
    case OC_WRAP_COLUMN: return &m->wrap_column;
    case OC_TABSIZE: return &m->tab_size;
    case OC_LINE_SPACING_OFFSET: return &m->line_spacing_offset;
    default:
      if (code >= OC_USER_FONT_OFFSET && code < OC_USER_FONT_OFFSET + MODE_USER_FONTS)
        return &m->user_font_size[code - OC_USER_FONT_OFFSET];
      return nullptr;
  }
}

// The boolean option of a code with its true word, or null.
unsigned char* flag_field(KovMode* m, int code, const char*& yes, const char*& no) {
  yes = "true";
  no = "false";
  switch (code) {
    case OC_CHARSET:
      yes = "utf8";
      no = "iso-8859";
      return &m->utf8;
    case 6: return &m->language_recheck;
    case 11: return &m->infer_language;
    case 32: return &m->auto_wrap;
    case 34: return &m->auto_spell_check;
    case 38: return &m->display_line_number;
    case 39: return &m->indent_with_tabs;
    case 40: return &m->stop_on_comment;
    case 42: return &m->ascii_quote;
    default: return nullptr;
  }
}

bool is_colour_code(int code) { return code >= OC_COLOUR && code < OC_COLOUR + MODE_STYLES; }

// Options that belong to the edited mode only.
bool not_inherited(int code) {
  return code == OC_SUFFIX || code == OC_MAGIC || code == OC_PRIORITY || code == OC_JUMP_TYPE ||
         code == OC_PROCESS_COMMAND || code == OC_INCLUDE_DIRECTIVE;
}

// The value of option code copied from one mode into another.
void copy_option(KovMode* from, KovMode* to, int code) {
  const char *yes, *no;
  if (int* f = int_field(from, code)) *int_field(to, code) = *f;
  else if (unsigned char* b = flag_field(from, code, yes, no)) *flag_field(to, code, yes, no) = *b;
  else if (is_colour_code(code)) {
    to->colour[code - OC_COLOUR] = from->colour[code - OC_COLOUR];
    to->pdf_colour[code - OC_COLOUR] = from->pdf_colour[code - OC_COLOUR];
  }
}

// Whether mode m takes option code from `from`, directly or through the
// modes it inherits from.
bool inherits_from(KovMode* m, KovMode* from, int code) {
  if (code < 0 || code >= MODE_OPTION_CODES) return false;
  for (int depth = 0; m && depth < KovMode::MAX_MODES; depth++) {
    KovMode* src = m->option_source[code];
    if (!src) return false;
    if (src == from) return true;
    m = src;
  }
  return false;
}

void redraw_all_views(KovMode* retake) {
  for (KovEdit* e = KovEdit::the_windows; e; e = e->next)
    for (int i = 0; i < e->tabs->children(); i++) {
      if (e->tabs->child(i) == e->plus_btn) continue;
      KovWidget* v = static_cast<TabBtn*>(e->tabs->child(i))->view;
      if (!v) continue;
      if (retake && v->mode) v->set_mode(v->mode, true);
      v->redraw();
    }
}

}  // namespace

char* KovMode::rgb_option2string(char* buf, int colour, unsigned* second) {
  unsigned c = (unsigned)colour;
  if (second) snprintf(buf, 256, "#%6.6x #%6.6x", c >> 8, *second >> 8);
  else if ((c & 0xff) == 0) snprintf(buf, 256, "#%6.6x", c >> 8);
  else {
    unsigned look = c & 0x0f;
    snprintf(buf, 256, "#%6.6x [%s %d]", c >> 8, underline_looks[look % 5], (int)((c >> 4) & 0x0f));
  }
  return buf;
}

char* KovMode::get_mode_option_value(int index, char* buf) {
  const char *yes, *no;
  buf[0] = 0;
  if (char** s = string_field(this, index)) {
    snprintf(buf, 256, "%s", *s ? *s : "");
  } else if (int* n = int_field(this, index)) {
    snprintf(buf, 256, "%d", *n);
  } else if (unsigned char* b = flag_field(this, index, yes, no)) {
    snprintf(buf, 256, "%s", *b ? yes : no);
  } else if (index == 4 || index == 35 || index == 36) {
    const char* d = index == 4 ? main_dictionary : index == 35 ? user_dictionary : alt_dictionary;
    snprintf(buf, 256, "%s", d ? d : "");
    KovWidget::tilde(buf);
  } else if (index == OC_JUMP_TYPE) {
    static const char* const kinds[4] = {"misspell", "mult_spell", "accented", "alt_lang"};
    size_t len = 0;
    for (int k = 0; k < 4; k++)
      if (jump_type & (1 << (k + 1)) && len < 250) len += (size_t)snprintf(buf + len, 256 - len, "%s, ", kinds[k]);
    if (len >= 2) buf[len - 2] = 0;
  } else if (index == OC_COLOUR_DELIMITERS || index == OC_WORD_DELIMITERS) {
    const char* d = index == OC_WORD_DELIMITERS ? delimiters : colour_delimiters;
    snprintf(buf, 256, "%s", d && strlen(d) >= 3 ? d + 3 : "");
  } else if (index >= OC_USER_FONT && index < OC_USER_FONT + MODE_USER_FONTS) {
    snprintf(buf, 256, "%d", user_font[index - OC_USER_FONT]);
  } else if (index >= 43 && index < 75) {
    const char* f = std_font_name(style_attr[index == 43 ? 0 : index - 41] & 0xff);
    return const_cast<char*>(f ? f : "mono");
  } else if (index >= 75 && index < 107) {
    return const_cast<char*>("style");
  } else if (is_colour_code(index)) {
    return const_cast<char*>("colour");
  } else if (index >= OC_SUBMODE && index < OC_SUBMODE + MODE_STYLES) {
    return const_cast<char*>("submode");
  } else {
    return const_cast<char*>("noedit");
  }
  return buf;
}

void KovMode::unre_mode_option(int index, char* value) {
  const char *yes, *no;
  if (!value) return;
  if (char** s = string_field(this, index)) {
    size_t n = strlen(value) + 1;
    char* copy = new char[n];
    memcpy(copy, value, n);
    delete[] *s;
    *s = copy;
  } else if (int* n = int_field(this, index)) {
    int v;
    if (sscanf(value, "%d", &v) != 1) {
      help_status_label("Syntax error");
      return;
    }
    *n = v;
  } else if (unsigned char* b = flag_field(this, index, yes, no)) {
    *b = strcmp(value, yes) == 0;
  } else if (index == OC_JUMP_TYPE) {
    int bits = get_ul_list(value, false);
    if (bits < 0) {
      help_status_label("Sybtax error");
      return;
    }
    jump_type = static_cast<unsigned char>(bits);
  } else if (is_colour_code(index)) {
    unsigned a, b;
    if (sscanf(value, "#%x #%x", &a, &b) != 2) {
      help_status_label("Syntax error");
      return;
    }
    colour[index - OC_COLOUR] = a << 8;
    pdf_colour[index - OC_COLOUR] = b << 8;
  } else {
    return;
  }
  if (not_inherited(index)) return;
  for (int m = 1; m < KovEdit::n_modes; m++) {
    KovMode* other = KovEdit::the_modes[m];
    if (other && other != this && inherits_from(other, this, index)) copy_option(this, other, index);
  }
}

void KovMode::reapply_mode_option(KovMode* mode, int index, char* value) {
  mode->unre_mode_option(index, value);
  redraw_all_views(mode);
}

// A changed global colour in one view.
void apply_global_colour(KovWidget* v, void* variable) {
  using W = KovWidget;
  if (variable == &W::default_background_colour) v->background = W::default_background_colour;
  else if (variable == &W::default_foreground_colour) v->colours[0] = W::default_foreground_colour;
  else if (variable == &W::default_fold_mark_colour) v->colours[1] = W::default_fold_mark_colour;
  else if (variable == &W::default_selection_colour) {
    v->selection_colour = W::default_selection_colour;
    v->selection_border_colour = W::default_selection_border_colour;
  } else if (variable == &W::default_highlight_colour) {
    v->highlight_colour = W::default_highlight_colour;
    v->highlight_border_colour = W::default_highlight_border_colour;
  } else {
    const unsigned* kinds[4] = {&W::misspell_colour, &W::mult_spell_colour, &W::accented_colour, &W::alt_lang_colour};
    for (int k = 0; k < 4; k++)
      if (variable == kinds[k]) {
        v->colours[33 + k] = *kinds[k] & ~0xFFu;
        v->underline_look[1 + k] = *kinds[k] & 0xFF;
      }
  }
}

void KovMode::show_global_changes_effect(void* variable) {
  using W = KovWidget;
  if (variable == &KovEdit::help_font_size) {
    set_help_fontsize();
    return;
  }
  if (variable == &W::lift_always_visible || variable == &W::active_lift_colour || variable == &W::lift_colour ||
      variable == &W::lift_background || variable == &W::lift_motion_colour || variable == &W::lift_width) {
    set_help_sbattr();
    for (KovEdit* e = KovEdit::the_windows; e; e = e->next)
      if (e->window) e->window->redraw();
    return;
  }
  for (KovEdit* e = KovEdit::the_windows; e; e = e->next) {
    if (variable == &W::mono_background_colour || variable == &W::mono_foreground_colour) {
      if (e->query && e->query->input) {
        e->query->input->background = W::mono_background_colour;
        e->query->input->colours[0] = W::mono_foreground_colour;
        e->query->input->redraw();
      }
      continue;
    }
    for (int i = 0; i < e->tabs->children(); i++) {
      if (e->tabs->child(i) == e->plus_btn) continue;
      KovWidget* v = static_cast<TabBtn*>(e->tabs->child(i))->view;
      if (!v) continue;
      apply_global_colour(v, variable);
      v->redraw();
    }
    if (e->window) e->window->redraw();
  }
}

void KovMode::unre_global_option(int row, char* value) {
  if (row < 0 || row >= n_g_options || !value) return;
  GOptionRec* r = &g_options[row];
  switch (r->type) {
    case GOPT_COLOUR:
      if (scan_colour(value, r, (int)strlen(value), false)) show_global_changes_effect(r->var);
      break;
    case GOPT_BOOL:
      *static_cast<bool*>(r->var) = strcmp(value, "true") == 0;
      if (r->var == &KovWidget::lift_always_visible) show_global_changes_effect(r->var);
      break;
    case GOPT_INT: {
      int a, b;
      if (r->var2 ? sscanf(value, "%d %d", &a, &b) == 2 : sscanf(value, "%d", &a) == 1) {
        *static_cast<int*>(r->var) = a;
        if (r->var2) *static_cast<int*>(r->var2) = b;
        show_global_changes_effect(r->var);
      }
      break;
    }
    case GOPT_STRING:
    case GOPT_DIRLIST: {
      char** var = static_cast<char**>(r->var);
      char* old = *var;
      size_t n = strlen(value) + 1;
      char* copy = static_cast<char*>(malloc(n));
      if (!copy) break;
      memcpy(copy, value, n);
      *var = copy;
      if (var == &linecomment_name || var == &blockcomment_name) {
        int old_line = line_comment_idx, old_block = block_comment_idx;
        (var == &linecomment_name ? line_comment_idx : block_comment_idx) = -1;
        if (!check_comment_style(false)) {
          help_status_label(var == &linecomment_name ? "Unknown line comment style name"
                                                     : "Unknown block comment style name");
          *var = old;
          line_comment_idx = old_line;
          block_comment_idx = old_block;
          free(copy);
        }
      }
      break;
    }
    case GOPT_POP_EMOJI:
    case GOPT_POP_SYMBOL: {
      int key = 0, other = 0;
      char* p = value;
      if (!get_modifier_key(key, other, p, false)) help_status_label("Syntax error");
      else if (r->type == GOPT_POP_EMOJI) KovWidget::pop_emoji = key;
      else KovWidget::pop_symbol = key;
      break;
    }
    case GOPT_MODIFIERS: {
      int mask = 0;
      char* p = value;
      if (!modifier_specs(mask, p, false)) help_status_label("Syntax error");
      else *static_cast<int*>(r->var) = mask;
      break;
    }
    default:
      break;
  }
}

// --- asking in the help window's prompt line ---

namespace {

// Pop-up keys and modifier sets offered for the options of types 6-8.
const char* mdlist[] = {"Meta_L",       "Meta_R",       "Alt_L",             "Alt_R",
                        "Ctrl+Meta_L",  "Ctrl+Meta_R",  "Ctrl+Alt_L",        "Ctrl+Alt_R",
                        "Shift+Meta_L", "Shift+Meta_R", "Shift+Alt_L",       "Shift+Alt_R",
                        "Ctrl+Shift+Meta_L", "Ctrl+Shift+Meta_R", "Ctrl+Shift+Alt_L", "Ctrl+Shift+Alt_R",
                        nullptr};
const char* mdlist2[] = {"Ctrl",       "Shift",      "Alt",        "Meta",           "Ctrl+Shift",
                         "Ctrl+Alt",   "Ctrl+Meta",  "Shift+Ctrl", "Shift+Alt",      "Shift+Meta",
                         "Alt+Shift",  "Alt+Ctrl",   "Alt+Meta",   "Ctrl+Shift+Alt", "Ctrl+Shift+Meta",
                         "Ctrl+Shift+Alt+Meta", nullptr};

// The answer to a question, or null when cancelled, empty or unchanged.
const char* ask(const char* label, QueryType type, const char* current, const char** items = nullptr) {
  Query* q = help_query();
  if (!q) return nullptr;
  help_status_label("");
  q->list_font.size = Query::list_font_size;
  intptr_t r = q->show(label, type, nullptr, current, false, false, nullptr, const_cast<char**>(items), false);
  const char* answer = reinterpret_cast<const char*>(r);
  if (!answer || !answer[0] || (current && strcmp(answer, current) == 0)) return nullptr;
  return answer;
}

// Two-word choice; the answer when it is one of the words and differs from
// the current value.
const char* ask_boolean(const char* name, bool current, const char* yes, const char* no) {
  char label[128];
  snprintf(label, sizeof label, "%s [%s]", name, current ? yes : no);
  const char* items[] = {yes, no, nullptr};
  Query* q = help_query();
  if (!q) return nullptr;
  help_status_label("");
  intptr_t r = q->show(label, QUERY_ITEM, nullptr, current ? yes : no, false, false, nullptr,
                       const_cast<char**>(items), false);
  const char* answer = reinterpret_cast<const char*>(r);
  if (!answer) return nullptr;
  if (strcmp(answer, yes) != 0 && strcmp(answer, no) != 0) {
    char msg[160];
    snprintf(msg, sizeof msg, "'%s' or '%s' required", yes, no);
    help_status_label(msg);
    return nullptr;
  }
  if ((strcmp(answer, yes) == 0) == current) return nullptr;
  return answer;
}

// After a change: the manual shows the new values.
void refresh_manual(ConfigFile*, int) { update_help(); }

void write_option_line(const char* file, int line, const char* text, KovMode* mode, int option,
                       const char* previous) {
  ConfigFile::on_change = refresh_manual;
  if (!file) {
    fprintf(stderr, "error: %s\n", "no configuration file");
    return;
  }
  ConfigFile::replace_line(file, line, text, mode, option, previous);
}

}  // namespace

void KovMode::edit_global_option(char* name) {
  if (!allow_edit_config || !name) return;
  int row = get_global_option_index(name);
  if (row < 0) return;
  GOptionRec* r = &g_options[row];
  uint32_t where = r->where;
  int fi = (int)((where >> 20) & 0xff);
  char* file = fi < n_included_files ? included_files[fi] : nullptr;
  int line = (int)(where & 0xfffff);
  char current[256] = "";
  const char* value = nullptr;
  char value_buf[256];
  switch (r->type) {
    case GOPT_COLOUR: {
      unsigned* c = static_cast<unsigned*>(r->var);
      unsigned* c2 = static_cast<unsigned*>(r->var2);
      rgb_option2string(current, (int)*c, c2);
      value = edit_rgb_option(name, c, c2);
      if (!value) return;
      snprintf(value_buf, sizeof value_buf, "%s", value);
      value = value_buf;
      show_global_changes_effect(r->var);
      break;
    }
    case GOPT_BOOL: {
      bool* b = static_cast<bool*>(r->var);
      snprintf(current, sizeof current, "%s", *b ? "true" : "false");
      value = ask_boolean(name, *b, "true", "false");
      if (!value) return;
      *b = strcmp(value, "true") == 0;
      if (b == &KovWidget::lift_always_visible) show_global_changes_effect(r->var);
      break;
    }
    case GOPT_INT: {
      int* a = static_cast<int*>(r->var);
      int* b = static_cast<int*>(r->var2);
      if (b) snprintf(current, sizeof current, "%d %d", *a, *b);
      else snprintf(current, sizeof current, "%d", *a);
      value = ask(name, b ? QUERY_TEXT : QUERY_INTEGER, current);
      if (!value) return;
      int x, y;
      // Text that does not read as the number(s) changes nothing.
      if (b ? sscanf(value, "%d %d", &x, &y) != 2 : sscanf(value, "%d", &x) != 1) {
        help_status_label("Syntax error");
        return;
      }
      if (x == *a && (!b || y == *b)) return;
      *a = x;
      if (b) *b = y;
      show_global_changes_effect(r->var);
      break;
    }
    case GOPT_STRING:
    case GOPT_DIRLIST: {
      char** var = static_cast<char**>(r->var);
      snprintf(current, sizeof current, "%s", *var ? *var : "");
      value = ask(name, QUERY_TEXT, current);
      if (!value) return;
      snprintf(value_buf, sizeof value_buf, "%s", value);
      value = value_buf;
      unre_global_option(row, value_buf);
      break;
    }
    case GOPT_POP_EMOJI:
    case GOPT_POP_SYMBOL: {
      int& key = r->type == GOPT_POP_EMOJI ? KovWidget::pop_emoji : KovWidget::pop_symbol;
      pop_modifier2str(key, current);
      value = ask(name, QUERY_ITEM, current, mdlist);
      if (!value) return;
      snprintf(value_buf, sizeof value_buf, "%s", value);
      value = value_buf;
      int k = 0, other = 0;
      char decoded[256];
      snprintf(decoded, sizeof decoded, "%s", value_buf);
      char* p = decoded;
      if (!get_modifier_key(k, other, p, false)) {
        help_status_label("Syntax error");
        return;
      }
      if (k == key) return;
      key = k;
      break;
    }
    case GOPT_MODIFIERS: {
      int* mask = static_cast<int*>(r->var);
      mod2str(*mask, current);
      value = ask(name, QUERY_ITEM, current, mdlist2);
      if (!value) return;
      snprintf(value_buf, sizeof value_buf, "%s", value);
      value = value_buf;
      char decoded[256];
      snprintf(decoded, sizeof decoded, "%s", value_buf);
      char* p = decoded;
      int m = 0;
      if (!modifier_specs(m, p, false)) {
        help_status_label("Syntax error");
        return;
      }
      *mask = m;
      break;
    }
    default:
      return;
  }
  // Room for the whole name and value: a cut line would store another value.
  char text[256 + 264];
  snprintf(text, sizeof text, "%s = %s", name, value);
  write_option_line(file, line, text, nullptr, row, current);
}

void KovMode::edit_mode_option(KovMode* mode, int index, char* file, int line) {
  if (!allow_edit_config || !mode || index < 0 || index >= n_options) return;
  const char* name = options[index].name;
  int code = options[index].code;
  if (line == 0) {
    fprintf(stderr, "%s:%d (%s) %s\n", file ? file : "", 0, mode->name, name);
    return;
  }
  char current[256];
  const char* shown = mode->get_mode_option_value(code, current);
  if (shown != current) snprintf(current, sizeof current, "%s", shown);
  const char *yes, *no;
  const char* value = nullptr;
  char value_buf[256];
  if (string_field(mode, code)) {
    value = ask(name, QUERY_TEXT, current);
  } else if (int_field(mode, code)) {
    value = ask(name, QUERY_INTEGER, current);
    int n;
    if (value && sscanf(value, "%d", &n) != 1) {
      help_status_label("Syntax error");
      return;
    }
  } else if (unsigned char* b = flag_field(mode, code, yes, no)) {
    value = ask_boolean(name, *b != 0, yes, no);
  } else if (code == OC_JUMP_TYPE) {
    value = ask(name, QUERY_TEXT, current);
    if (value) {
      snprintf(value_buf, sizeof value_buf, "%s", value);
      if (get_ul_list(value_buf, false) < 0) {
        help_status_label("Sybtax error");
        return;
      }
    }
  } else if (is_colour_code(code)) {
    int s = code - OC_COLOUR;
    rgb_option2string(current, (int)mode->colour[s], &mode->pdf_colour[s]);
    unsigned c = mode->colour[s], c2 = mode->pdf_colour[s];
    value = edit_rgb_option(name, &c, &c2);
  } else {
    char msg[128];
    snprintf(msg, sizeof msg, "Not yet available: editing %s", name);
    help_status_label(msg);
    return;
  }
  if (!value) return;
  snprintf(value_buf, sizeof value_buf, "%s", value);
  mode->unre_mode_option(code, value_buf);
  char text[512 + 264];
  snprintf(text, sizeof text, "%s: %s", name, value_buf);
  write_option_line(file, line, text, mode, code, current);
  redraw_all_views(mode);
}

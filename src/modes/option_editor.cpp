// Option values as text, and values typed or restored by undo applied to the
// running program.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "help/kov_manual.h"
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
    snprintf(buf, 256, "#%6.6x [%s %d]", c >> 8, look < 5 ? underline_looks[look] : "solid", (int)((c >> 4) & 0x0f));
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
    // The old text may belong to the configuration parser: it is left, not freed.
    size_t n = strlen(value) + 1;
    char* copy = static_cast<char*>(malloc(n));
    if (!copy) return;
    memcpy(copy, value, n);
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

void KovMode::show_global_changes_effect(void* variable) {
  if (variable == &KovEdit::help_font_size) {
    set_help_fontsize();
    return;
  }
  if (variable == &KovWidget::lift_always_visible || variable == &KovWidget::active_lift_colour ||
      variable == &KovWidget::lift_colour || variable == &KovWidget::lift_background ||
      variable == &KovWidget::lift_motion_colour || variable == &KovWidget::lift_width)
    set_help_sbattr();
  redraw_all_views(nullptr);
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

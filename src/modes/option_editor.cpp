// Option values as text, and values typed or restored by undo applied to the
// running program.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/kov_widget.h"
#include "core/paths.h"
#include "dialogs/color_chooser.h"
#include "dialogs/query.h"
#include "modes/config_file.h"
#include "modes/config_host.h"
#include "modes/config_lexer.h"
#include "modes/global_options.h"
#include "modes/kov_mode.h"
#include "modes/kov_settings.h"
#include "modes/mode_values.h"

// Turns mode and global option values into prompt text, applies typed or undo-restored values to
// the running program, and writes each accepted edit back to its configuration line. An edit runs
// in a fixed order: read the current text (get_mode_option_value or global_option_text), ask in
// the help window's prompt line, validate, apply (apply_mode_option or unre_global_option), then
// write_option_line with the previous text. Mode options are passed on to every mode whose value
// came from the edited one, so inheriting modes follow without a reload. The undo entry points
// apply values without writing any file. allow_edit_config, when false, makes every set_ and edit_
// entry point return before doing anything.
bool KovMode::allow_edit_config = true;

namespace {

// Underline looks of a colour's low 4 bits.
const char* const underline_looks[5] = {"solid", "dash", "dot", "dashdot", "dashdotdot"};

// Mode option codes (the option table's second column). The options of
// style s (3 and up) have the codes FONT + s, ATTR + s, COLOUR + s and
// SUBMODE + s; text_font is the font of style 0.
enum {
  // Example: code 45 is the font of style 4 (41 + 4), 76 its attributes (72 + 4), 108 its colour
  // and 140 its submode. OC_FONT shares 41 with OC_INCLUDE_DIRECTIVE, but style_of only accepts
  // offsets of 3 and up, so 41 and 42 are never read as fonts; 43 is special-cased.
  OC_SUFFIX = 0, OC_CHARSET = 1, OC_MAGIC = 2, OC_PRIORITY = 3, OC_MAIN_DICTIONARY = 4, OC_JUMP_TYPE = 5,
  OC_WRAP_COLUMN = 8, OC_COLOUR_DELIMITERS = 9, OC_PROCESS_COMMAND = 10, OC_TABSIZE = 15, OC_USER_FONT = 16,
  OC_USER_FONT_OFFSET = 24, OC_WORD_DELIMITERS = 33, OC_USER_DICTIONARY = 35, OC_ALT_DICTIONARY = 36,
  OC_LINE_SPACING_OFFSET = 37, OC_INCLUDE_DIRECTIVE = 41, OC_ASCII_QUOTE = 42, OC_TEXT_FONT = 43,
  OC_FONT = 41, OC_ATTR = 72, OC_COLOUR = 104, OC_SUBMODE = 136,
};

// The style whose option of kind `base` a code is, or -1.
int style_of(int code, int base) {
  // text_font's code 43 is only 2 above OC_FONT, so without this case the offset test below would
  // reject it.
  if (base == OC_FONT && code == OC_TEXT_FONT) return 0;
  int s = code - base;
  // Example: style_of(107, OC_COLOUR) gives 3, while style_of(105, OC_COLOUR) gives 1, which is
  // below 3 and so -1.
  return s >= 3 && s < MODE_STYLES ? s : -1;
}

// The string option of a code, or null.
char** string_field(KovMode* m, int code) {
  // These field lookups let reading, applying and copying share one table of codes. A null result
  // tells the caller to try the next kind of option.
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
      // Codes from OC_USER_FONT_OFFSET on are the sizes of the user fonts, one code per font.
      if (code >= OC_USER_FONT_OFFSET && code < OC_USER_FONT_OFFSET + MODE_USER_FONTS)
        return &m->user_font_size[code - OC_USER_FONT_OFFSET];
      return nullptr;
  }
}

// The boolean option of a code with its true word, or null.
unsigned char* flag_field(KovMode* m, int code, const char*& yes, const char*& no) {
  // Every flag except the charset is written as true or false. apply_mode_option sets the flag
  // only when the typed word equals `yes`, so any other word clears it.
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
    case OC_ASCII_QUOTE: return &m->ascii_quote;
    default: return nullptr;
  }
}

// The dictionary path of a code and its kind for load_dictionary, or null.
char** dictionary_field(KovMode* m, int code, int& kind) {
  // `kind` is set only when a pointer is returned, so callers read it only after a non-null
  // result.
  switch (code) {
    case OC_MAIN_DICTIONARY: kind = KovMode::DICT_MAIN; return &m->main_dictionary;
    case OC_USER_DICTIONARY: kind = KovMode::DICT_USER; return &m->user_dictionary;
    case OC_ALT_DICTIONARY: kind = KovMode::DICT_ALT; return &m->alt_dictionary;
    default: return nullptr;
  }
}

bool is_user_font_option(int code) {
  // Covers both ranges, the user fonts from OC_USER_FONT and their sizes from OC_USER_FONT_OFFSET,
  // so the Fundamental-only rule in apply_mode_option applies to both.
  return code >= OC_USER_FONT && code < OC_USER_FONT_OFFSET + MODE_USER_FONTS;
}

// Options that belong to the edited mode only.
bool not_inherited(int code) {
  // apply_mode_option returns right after applying these codes, so no other mode receives them.
  return code == OC_SUFFIX || code == OC_MAGIC || code == OC_PRIORITY || code == OC_JUMP_TYPE ||
         code == OC_PROCESS_COMMAND || code == OC_INCLUDE_DIRECTIVE;
}

// Options that the editor never changes: their values are lists that a
// prompt line cannot hold, or (ascii_quote) not offered for editing.
bool not_editable(int code) { return code == 7 || code == 12 || code == 13 || code == 14 || code == OC_ASCII_QUOTE; }

// Options whose value depends on the mode's keyword table or attributes.
void rebuild_colouring(KovMode* m) {
  // The keyword table is rebuilt first, then the quote check and the attribute lists, which both
  // read the attributes.
  m->make_keyword_table(m->keyword_text);
  m->quote_in_attributes = attributes_hold_quotes(m);
  m->build_attribute_lists();
}

void set_attribute(KovMode* m, int s, const char* open, const char* close, int flags) {
  // Both copies are made before the old strings are freed, so copying a mode's own attribute onto
  // itself never reads freed memory.
  char* o = copy_string(open);
  char* c = copy_string(close);
  delete[] m->open_att[s];
  delete[] m->close_att[s];
  m->open_att[s] = o;
  m->close_att[s] = c;
  m->att_flags[s] = flags;
}

// The value of option code copied from one mode into another.
void copy_option(KovMode* from, KovMode* to, int code) {
  const char *yes, *no;
  int kind = 0, s;
  // The lookup on `from` picks the kind. The matching lookup on `to` then cannot be null, because
  // the same code maps to the same field in every mode.
  if (int* f = int_field(from, code)) {
    *int_field(to, code) = *f;
  } else if (unsigned char* b = flag_field(from, code, yes, no)) {
    *flag_field(to, code, yes, no) = *b;
  } else if (char** d = dictionary_field(from, code, kind)) {
    char** t = dictionary_field(to, code, kind);
    char* path = *d ? copy_string(*d) : nullptr;
    delete[] *t;
    *t = path;
    // The loaded dictionary data are assigned from the source, so no load_dictionary runs for the
    // receiving mode.
    to->dict[kind] = from->dict[kind];
    to->dict_count[kind] = from->dict_count[kind];
    // Kinds below 2 carry frequency and language tables; any other kind carries user_record
    // instead.
    if (kind < 2) {
      to->dict_freq[kind] = from->dict_freq[kind];
      to->dict_lang[kind] = from->dict_lang[kind];
    } else {
      to->user_record = from->user_record;
    }
  } else if (code == OC_WORD_DELIMITERS) {
    char* d = copy_string(from->delimiters);
    delete[] to->owned_delimiters;
    to->owned_delimiters = d;
    // delimiters is pointed at the owned copy, so the mode never keeps pointing at the source
    // mode's string.
    to->delimiters = d;
  } else if (code == OC_COLOUR_DELIMITERS) {
    // When the source has no set, the three characters space, tab and newline are stored instead.
    char* d = copy_string(from->colour_delimiters ? from->colour_delimiters : " \t\n");
    delete[] to->colour_delimiters;
    to->colour_delimiters = d;
    rebuild_colouring(to);
  } else if (code >= OC_USER_FONT && code < OC_USER_FONT + MODE_USER_FONTS) {
    to->user_font[code - OC_USER_FONT] = from->user_font[code - OC_USER_FONT];
  } else if ((s = style_of(code, OC_FONT)) >= 0) {
    // The low byte keeps the source's screen font and the high byte holds the receiving style's
    // index, the same layout apply_mode_option builds. Example: 0x0305 for style 3 stays 0x0305.
    to->style_attr[s] = static_cast<uint16_t>((from->style_attr[s] & 0xff) | (s << 8));
    to->pdf_font[s] = from->pdf_font[s];
  } else if ((s = style_of(code, OC_ATTR)) >= 0) {
    // Null delimiters become empty strings, because set_attribute copies both ends.
    set_attribute(to, s, from->open_att[s] ? from->open_att[s] : "", from->close_att[s] ? from->close_att[s] : "",
                  from->att_flags[s]);
    rebuild_colouring(to);
  } else if ((s = style_of(code, OC_COLOUR)) >= 0) {
    to->colour[s] = from->colour[s];
    to->pdf_colour[s] = from->pdf_colour[s];
  } else if ((s = style_of(code, OC_SUBMODE)) >= 0) {
    char* n = from->submode_names[s] ? copy_string(from->submode_names[s]) : nullptr;
    delete[] to->submode_names[s];
    to->submode_names[s] = n;
    to->submodes[s] = from->submodes[s];
  }
}

// The mode each option of a mode came from: an attribute's source is that
// of its opening delimiter.
KovMode* source_of(KovMode* m, int code) {
  int s = style_of(code, OC_ATTR);
  // att_source holds one source per delimiter, and the opening one stands for the whole attribute.
  if (s >= 0) return m->att_source[s][0];
  return code >= 0 && code < MODE_OPTION_CODES ? m->option_source[code] : nullptr;
}

// Whether mode m takes option code from `from`, directly or through the
// modes it inherits from.
bool inherits_from(KovMode* m, KovMode* from, int code) {
  // At most MAX_MODES steps are taken, so a loop of sources ends with false. Example: if mode A
  // took the option from B and B from C, then inherits_from(A, C, code) is true after two steps.
  for (int depth = 0; m && depth < KovMode::MAX_MODES; depth++) {
    KovMode* src = source_of(m, code);
    if (!src) return false;
    if (src == from) return true;
    m = src;
  }
  return false;
}

// Whether the mode in registry slot `slot` set the option itself.
bool sets_option(int slot, int code) {
  char* file;
  int index;
  // A line number above 0 means the mode in that slot defines the option in a file.
  return KovMode::get_mode_option_ln(code, file, index, slot) > 0;
}

}  // namespace

// The colour holds RGB in its upper 24 bits and an underline in its low byte. Example: 0xff000023
// gives "#ff0000 [dashdot 2]", with look 3 and count 2. With `second`, both colours are printed
// and no underline is shown. buf must hold 256 bytes.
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
  int kind, st;
  buf[0] = 0;
  // Text values are built in buf. For style fonts, attributes, colours and submodes the function
  // returns a fixed word instead and leaves buf empty, so callers must use the returned pointer.
  if (char** s = string_field(this, index)) {
    snprintf(buf, 256, "%s", *s ? *s : "");
  } else if (int* n = int_field(this, index)) {
    snprintf(buf, 256, "%d", *n);
  } else if (unsigned char* b = flag_field(this, index, yes, no)) {
    snprintf(buf, 256, "%s", *b ? yes : no);
  } else if (char** d = dictionary_field(this, index, kind)) {
    snprintf(buf, 256, "%s", *d ? *d : "");
    KovWidget::tilde(buf);
  } else if (index == OC_JUMP_TYPE) {
    static const char* const kinds[4] = {"misspell", "mult_spell", "accented", "alt_lang"};
    size_t len = 0;
    // Bits 1 to 4 each name one kind. Example: jump_type 6 (bits 1 and 2) gives "misspell,
    // mult_spell" after the trailing ", " is cut. The check against 250 keeps room in the 256-byte
    // buffer.
    for (int k = 0; k < 4; k++)
      if (jump_type & (1 << (k + 1)) && len < 250) len += (size_t)snprintf(buf + len, 256 - len, "%s, ", kinds[k]);
    if (len >= 2) buf[len - 2] = 0;
  } else if (index == OC_COLOUR_DELIMITERS || index == OC_WORD_DELIMITERS) {
    const char* d = index == OC_WORD_DELIMITERS ? delimiters : colour_delimiters;
    // Only the text after the first three characters is shown. The default set " \t\n" is exactly
    // three characters long, so it shows as empty.
    snprintf(buf, 256, "%s", d && strlen(d) >= 3 ? d + 3 : "");
  } else if (index >= OC_USER_FONT && index < OC_USER_FONT + MODE_USER_FONTS) {
    int f = user_font[index - OC_USER_FONT];
    // A negative font number means no user font is set, and it shows as empty.
    const char* name = f >= 0 ? Fl::get_font_name(static_cast<Fl_Font>(f)) : nullptr;
    snprintf(buf, 256, "%s", name ? name : "");
  } else if ((st = style_of(index, OC_FONT)) >= 0) {
    const char* f = std_font_name(style_attr[st] & 0xff);
    // These words are the editor's current values for kinds with their own dialogs;
    // edit_mode_option copies them into its buffer.
    return const_cast<char*>(f ? f : "mono");
  } else if (style_of(index, OC_ATTR) >= 0) {
    return const_cast<char*>("style");
  } else if (style_of(index, OC_COLOUR) >= 0) {
    return const_cast<char*>("colour");
  } else if (style_of(index, OC_SUBMODE) >= 0) {
    return const_cast<char*>("submode");
  } else {
    return const_cast<char*>("noedit");
  }
  return buf;
}

bool KovMode::apply_mode_option(int index, char* text) {
  const char *yes, *no;
  int kind, s;
  if (!text || not_editable(index)) return false;
  // The value as reading the file gives it: a continued one is one line,
  // except a style's attributes, which are decoded with their own rules.
  std::string joined = text;
  // Working on a copy keeps join_continued_lines from altering the caller's text.
  char* value = &joined[0];
  if (style_of(index, OC_ATTR) < 0) join_continued_lines(value);
  if (char** f = string_field(this, index)) {
    char* copy = copy_string(value);
    delete[] *f;
    *f = copy;
  } else if (int* n = int_field(this, index)) {
    char* end;
    // Base 0 also accepts 0x and leading-0 numbers, and text after the digits is ignored. Only a
    // value with no digits at all is refused.
    long v = strtol(value, &end, 0);
    if (end == value) {
      host::help_status_label("Syntax error");
      return false;
    }
    // A column below 0 is one not given, as in a file: the base mode's.
    if (index == OC_WRAP_COLUMN && v < 0) v = base ? base->wrap_column : 0;
    *n = static_cast<int>(v);
  } else if (unsigned char* b = flag_field(this, index, yes, no)) {
    *b = strcmp(value, yes) == 0;
  } else if (char** d = dictionary_field(this, index, kind)) {
    // An empty answer stores an empty path instead of resolving one. load_dictionary then receives
    // that empty path.
    char* path = copy_string(*value ? abspath(nullptr, value) : "");
    delete[] *d;
    *d = path;
    load_dictionary(path, kind);
  } else if (index == OC_JUMP_TYPE) {
    int bits = get_ul_list(value, false);
    if (bits < 0) {
      host::help_status_label("Sybtax error");
      return false;
    }
    jump_type = static_cast<unsigned char>(bits);
  } else if (index == OC_WORD_DELIMITERS) {
    // The new set is stored before the old one is freed, matching copy_option, so delimiters never
    // points at freed text.
    char* d = delimiter_set(value);
    delete[] owned_delimiters;
    owned_delimiters = d;
    delimiters = d;
  } else if (index == OC_COLOUR_DELIMITERS) {
    char* d = delimiter_set(value);
    delete[] colour_delimiters;
    colour_delimiters = d;
    rebuild_colouring(this);
  } else if (index >= OC_USER_FONT && index < OC_USER_FONT + MODE_USER_FONTS) {
    user_font[index - OC_USER_FONT] = fltk_font(value);
  } else if ((s = style_of(index, OC_FONT)) >= 0) {
    std::string text = value;
    char* v = &text[0];
    int pdf = 0;
    // The trial is scoped to this call. failed() reports whether get_fontdef met a syntax error,
    // so a bad font definition shows a message instead of changing the style.
    SyntaxTrial trial;
    int screen = get_fontdef(v, pdf);
    if (trial.failed()) {
      host::help_status_label("Invalid font specification");
      return false;
    }
    // The screen font goes in the low byte and the style index in the high byte. Example: screen
    // font 5 for style 3 is 0x0305.
    style_attr[s] = static_cast<uint16_t>((screen & 0xff) | (s << 8));
    pdf_font[s] = pdf;
  } else if ((s = style_of(index, OC_ATTR)) >= 0) {
    std::string text = value;
    char *open, *close;
    int flags;
    if (!decode(open, close, flags, &text[0], false)) {
      host::help_status_label("Sybtax error");
      return false;
    }
    set_attribute(this, s, open, close, flags);
    rebuild_colouring(this);
  } else if ((s = style_of(index, OC_COLOUR)) >= 0) {
    std::string text = value;
    uint32_t screen, pdf;
    SyntaxTrial trial;
    if (!read_style_colour(&text[0], screen, pdf)) {
      host::help_status_label(trial.message());
      return false;
    }
    colour[s] = screen;
    pdf_colour[s] = pdf;
  } else if ((s = style_of(index, OC_SUBMODE)) >= 0) {
    // Only an existing mode name is accepted, because submodes[s] must point at a live mode.
    KovMode* sub = KovSettings::name2mode(value);
    if (!sub) {
      host::help_status_label("Unknown mode name");
      return false;
    }
    char* n = copy_string(value);
    delete[] submode_names[s];
    submode_names[s] = n;
    submodes[s] = sub;
  } else {
    return false;
  }
  // Propagation starts only after this mode's own value is set, because copy_option reads the new
  // value from `this`.
  if (not_inherited(index)) return true;
  bool is_fundamental = strcmp(name, "Fundamental") == 0;
  // Registry slots are scanned from 1 on, and this mode is skipped.
  for (int m = 1; m < KovSettings::n_modes; m++) {
    KovMode* other = KovSettings::the_modes[m];
    if (!other || other == this) continue;
    // The user fonts pass from "Fundamental" to the modes that leave them
    // unset; no mode records a source for them.
    bool takes = is_user_font_option(index) ? is_fundamental && !sets_option(m, index)
                                            : inherits_from(other, this, index);
    if (takes) copy_option(this, other, index);
  }
  return true;
}

// Restores a value on undo or redo through the same apply path, without writing to any file.
void KovMode::unre_mode_option(int index, char* value) { apply_mode_option(index, value); }

void KovMode::reapply_mode_option(KovMode* mode, int index, char* value) {
  // The views of the mode are redrawn so the restored value shows at once.
  mode->unre_mode_option(index, value);
  host::redraw_views(mode);
}

// A view drawn at another text size.
void set_view_font_size(KovWidget* v, int size) {
  // Sizes below 4 are raised to 4.
  if (size < 4) size = 4;
  v->font_size = size;
  // font_size is set first, so the tab width and font chosen next use the new size.
  v->set_tab_equiv(v->tab_equiv);
  v->set_fl_font(0);
  v->redraw();
}

// A changed global colour in one view.
void apply_global_colour(KovWidget* v, void* variable) {
  using W = KovWidget;
  // Each global default is mapped to its field in the view, so only the changed variable is
  // copied.
  if (variable == &W::default_background_colour) v->background = W::default_background_colour;
  else if (variable == &W::default_foreground_colour) v->colours[0] = W::default_foreground_colour;
  else if (variable == &W::default_fold_mark_colour) v->colours[1] = W::default_fold_mark_colour;
  else if (variable == &W::default_selection_colour) {
    // Selection and highlight also bring their border colours, which are changed together with
    // them.
    v->selection_colour = W::default_selection_colour;
    v->selection_border_colour = W::default_selection_border_colour;
  } else if (variable == &W::default_highlight_colour) {
    v->highlight_colour = W::default_highlight_colour;
    v->highlight_border_colour = W::default_highlight_border_colour;
  } else {
    const unsigned* kinds[4] = {&W::misspell_colour, &W::mult_spell_colour, &W::accented_colour, &W::alt_lang_colour};
    for (int k = 0; k < 4; k++)
      if (variable == kinds[k]) {
        // The RGB part goes to colours 33 to 36 and the low byte to underline looks 1 to 4.
        // Example: misspell_colour 0xff000021 gives colours[33] = 0xff000000 and underline_look[1]
        // = 0x21.
        v->colours[33 + k] = *kinds[k] & ~0xFFu;
        v->underline_look[1 + k] = *kinds[k] & 0xFF;
      }
  }
}

void KovMode::show_global_changes_effect(void* variable) {
  using W = KovWidget;
  // The help font size affects only the help window, so nothing else is redrawn.
  if (variable == &KovSettings::help_font_size) {
    host::set_help_fontsize();
    return;
  }
  if (variable == &W::lift_always_visible || variable == &W::active_lift_colour || variable == &W::lift_colour ||
      variable == &W::lift_background || variable == &W::lift_motion_colour || variable == &W::lift_width) {
    // The lift options are redrawn in every window after the help window's attributes are reset.
    host::set_help_sbattr();
    host::redraw_windows();
    return;
  }
  host::apply_to_windows(variable);
}

// The string values that the option editor allocated, by option variable;
// never destroyed, as the options keep pointing at them until the exit.
static std::map<char**, char*>& edited_strings() {
  // Allocated and never deleted, so the map still exists while other static objects are destroyed
  // at exit.
  static std::map<char**, char*>& strings = *new std::map<char**, char*>;
  return strings;
}

void KovMode::unre_global_option(int row, char* text) {
  // Undo may pass any row, so rows out of range and null text are ignored.
  if (row < 0 || row >= n_g_options || !text) return;
  GOptionRec* r = &g_options[row];
  // The value as reading the file gives it: a continued one is one line.
  std::string joined = text;
  char* value = &joined[0];
  if (r->type != GOPT_STYLES) join_continued_lines(value);
  switch (r->type) {
    case GOPT_COLOUR:
      // The effect is shown only when scan_colour accepts the text; otherwise the variable is left
      // as it was.
      if (scan_colour(value, r, (int)strlen(value), false)) show_global_changes_effect(r->var);
      break;
    case GOPT_BOOL:
      *static_cast<bool*>(r->var) = strcmp(value, "true") == 0;
      // Of the boolean options, only lift_always_visible is redrawn at once.
      if (r->var == &KovWidget::lift_always_visible) show_global_changes_effect(r->var);
      break;
    case GOPT_INT: {
      // As the file is read: the second number of a pair may be left out.
      int a, b;
      // Example: "12" sets only var, and "12 3" also sets var2 when the row has one. Text with no
      // leading number changes nothing.
      int n = sscanf(value, "%d %d", &a, &b);
      if (n >= 1) {
        *static_cast<int*>(r->var) = a;
        if (r->var2 && n == 2) *static_cast<int*>(r->var2) = b;
        show_global_changes_effect(r->var);
      }
      break;
    }
    case GOPT_STRING:
    case GOPT_DIRLIST: {
      char** var = static_cast<char**>(r->var);
      char* old = *var;
      size_t n = strlen(value) + 1;
      // malloc is used because the copy is later released with free, both here and on failure.
      char* copy = static_cast<char*>(malloc(n));
      if (!copy) break;
      memcpy(copy, value, n);
      *var = copy;
      if (var == &linecomment_name || var == &blockcomment_name) {
        // The index is reset to -1 so that check_comment_style looks up the new name. On failure
        // the old name and both indices are put back and the copy is freed.
        int old_line = line_comment_idx, old_block = block_comment_idx;
        (var == &linecomment_name ? line_comment_idx : block_comment_idx) = -1;
        if (!check_comment_style(false)) {
          host::help_status_label(var == &linecomment_name ? "Unknown line comment style name"
                                                     : "Unknown block comment style name");
          *var = old;
          line_comment_idx = old_line;
          block_comment_idx = old_block;
          free(copy);
          break;
        }
      }
      // The value this editor gave the option before is its own to free;
      // the configuration's text and the built-in values are not.
      char*& mine = edited_strings()[var];
      // The first edit finds a null entry, and free does nothing with null.
      free(mine);
      mine = copy;
      break;
    }
    case GOPT_POP_EMOJI:
    case GOPT_POP_SYMBOL: {
      int key = 0, other = 0;
      char* p = value;
      // Only the key is stored; the second value read by get_modifier_key is not used.
      if (!get_modifier_key(key, other, p, false)) host::help_status_label("Syntax error");
      else if (r->type == GOPT_POP_EMOJI) KovWidget::pop_emoji = key;
      else KovWidget::pop_symbol = key;
      break;
    }
    case GOPT_MODIFIERS: {
      int mask = 0;
      char* p = value;
      // The mask is written only when the whole specification parses.
      if (!modifier_specs(mask, p, false)) host::help_status_label("Syntax error");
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
// Both lists end with null, which ends the item list the query shows.
const char* mdlist2[] = {"Ctrl",       "Shift",      "Alt",        "Meta",           "Ctrl+Shift",
                         "Ctrl+Alt",   "Ctrl+Meta",  "Shift+Ctrl", "Shift+Alt",      "Shift+Meta",
                         "Alt+Shift",  "Alt+Ctrl",   "Alt+Meta",   "Ctrl+Shift+Alt", "Ctrl+Shift+Meta",
                         "Ctrl+Shift+Alt+Meta", nullptr};

// The answer to a question, or null when cancelled, empty or unchanged.
const char* ask(const char* label, QueryType type, const char* current, const char** items = nullptr) {
  // Returns null when there is no prompt line, so callers give up quietly.
  Query* q = host::help_query();
  if (!q) return nullptr;
  host::help_status_label("");
  q->list_font.size = Query::list_font_size;
  intptr_t r = q->show(label, type, nullptr, current, false, false, nullptr, const_cast<char**>(items), false);
  const char* answer = reinterpret_cast<const char*>(r);
  // An unchanged answer gives null, so callers never rewrite a line with its own value. Callers
  // copy the answer into a std::string before using it.
  if (!answer || !answer[0] || (current && strcmp(answer, current) == 0)) return nullptr;
  return answer;
}

// Two-word choice; the answer when it is one of the words and differs from
// the current value.
const char* ask_boolean(const char* name, bool current, const char* yes, const char* no) {
  char label[128];
  // Example: "auto_wrap [false]" shows the current word after the name.
  snprintf(label, sizeof label, "%s [%s]", name, current ? yes : no);
  const char* items[] = {yes, no, nullptr};
  Query* q = host::help_query();
  if (!q) return nullptr;
  host::help_status_label("");
  intptr_t r = q->show(label, QUERY_ITEM, nullptr, current ? yes : no, false, false, nullptr,
                       const_cast<char**>(items), false);
  const char* answer = reinterpret_cast<const char*>(r);
  if (!answer) return nullptr;
  // A typed word outside the two choices is refused with a message naming both.
  if (strcmp(answer, yes) != 0 && strcmp(answer, no) != 0) {
    char msg[160];
    snprintf(msg, sizeof msg, "'%s' or '%s' required", yes, no);
    host::help_status_label(msg);
    return nullptr;
  }
  // Choosing the word that is already in effect counts as no change.
  if ((strcmp(answer, yes) == 0) == current) return nullptr;
  return answer;
}

// The file and line where a place of definition points.
const char* place_file(uint32_t where) {
  int fi = (int)((where >> 20) & 0xff);
  return fi < KovMode::n_included_files ? KovMode::included_files[fi] : nullptr;
}

bool write_option_line(const char* file, int line, const char* text, KovMode* mode, int option,
                       const char* previous) {
  // config_file_changed is installed as the change hook only when no hook is set.
  if (!ConfigFile::on_change) ConfigFile::on_change = config_file_changed;
  if (!file) {
    fprintf(stderr, "error: %s\n", "no configuration file");
    return false;
  }
  // The previous text goes along with the new line to ConfigFile::replace_line.
  return ConfigFile::replace_line(file, line, text, mode, option, previous);
}

// Dictionary dialog: a file name with completion, starting in the home
// folder; null when cancelled, empty or the current path.
const char* edit_file_option(Query* q, const char* name, const char* current) {
  if (!q) return nullptr;
  const char* last = current ? strrchr(current, '/') : nullptr;
  char label[256];
  // Only the last part of the current path is shown in the label, which keeps it short.
  snprintf(label, sizeof label, "%s [%s]", name, last ? last + 1 : current ? current : "");
  host::help_status_label("");
  q->list_font.size = Query::list_font_size;
  // The prompt keeps the folder it was given.
  static std::string home;
  // Static because the query is handed a pointer to this text and keeps it.
  home = KovBuffer::home_dir;
  intptr_t r = q->show(label, QUERY_FILE, ".*_dict*", "", false, false, &home[0], nullptr, false);
  const char* answer = reinterpret_cast<const char*>(r);
  if (!answer || !answer[0]) return nullptr;
  // Both paths are resolved before comparing, so another spelling of the same file counts as
  // unchanged.
  if (current && strcmp(abspath(nullptr, answer), abspath(nullptr, current)) == 0) return nullptr;
  return answer;
}

// The names of every font of the display, for the user fonts.
const char** display_font_names() {
  static std::vector<const char*> names;
  if (names.empty()) {
    // The display's fonts are listed on the first call only; later calls return the cached list.
    int n = Fl::set_fonts("*-");
    // At most QUERY_MAX_ENTRIES - 1 names are kept, leaving room for the null end mark.
    for (int i = 0; i < n && i < QUERY_MAX_ENTRIES - 1; i++) {
      const char* f = Fl::get_font_name(static_cast<Fl_Font>(i));
      if (f) names.push_back(f);
    }
    names.push_back(nullptr);
  }
  return names.data();
}

// The standard font names of font descriptors.
const char** fontnames() {
  static const char* names[32];
  // At most 31 names are filled, so the 32nd entry stays null as the end mark. The list is filled
  // only while its first entry is still null.
  if (!names[0])
    for (int i = 0; i < 31 && std_font_name(i); i++) names[i] = std_font_name(i);
  return names;
}

bool is_std_font(const char* name) {
  for (const char** f = fontnames(); *f; f++)
    if (strcmp(*f, name) == 0) return true;
  return false;
}

// Every mode's name, for the submodes: listed afresh each time, since the
// modes (and their names) are made again when the configuration is re-read.
const char** mode_names() {
  static std::vector<const char*> names;
  // The pointers are into the modes' own names, so the list is rebuilt on every call.
  names.clear();
  for (int m = 0; m < KovSettings::n_modes; m++)
    if (KovSettings::the_modes[m]) names.push_back(KovSettings::the_modes[m]->name);
  names.push_back(nullptr);
  return names.data();
}

}  // namespace

char* KovMode::global_option_text(int row, char* buf) {
  buf[0] = 0;
  if (row < 0 || row >= n_g_options) return buf;
  const GOptionRec* r = &g_options[row];
  switch (r->type) {
    case GOPT_COLOUR:
      // A colour row with var2 shows both colours; otherwise it shows one colour with any
      // underline.
      return rgb_option2string(buf, (int)*static_cast<unsigned*>(r->var), static_cast<unsigned*>(r->var2));
    case GOPT_BOOL:
      snprintf(buf, 256, "%s", *static_cast<bool*>(r->var) ? "true" : "false");
      break;
    case GOPT_INT:
      // A row with var2 shows both numbers, which is the pair form that unre_global_option reads
      // back.
      if (r->var2) snprintf(buf, 256, "%d %d", *static_cast<int*>(r->var), *static_cast<int*>(r->var2));
      else snprintf(buf, 256, "%d", *static_cast<int*>(r->var));
      break;
    case GOPT_STRING:
    case GOPT_DIRLIST: {
      const char* v = *static_cast<char**>(r->var);
      snprintf(buf, 256, "%s", v ? v : "");
      break;
    }
    case GOPT_POP_EMOJI:
      return pop_modifier2str(KovWidget::pop_emoji, buf);
    case GOPT_POP_SYMBOL:
      return pop_modifier2str(KovWidget::pop_symbol, buf);
    case GOPT_MODIFIERS:
      return mod2str(*static_cast<int*>(r->var), buf);
    default:
      break;
  }
  return buf;
}

bool KovMode::set_global_option_text(int row, const char* value) {
  if (!allow_edit_config || row < 0 || row >= n_g_options || !value) return false;
  GOptionRec* r = &g_options[row];
  // Style rows are never set from a single line of text.
  if (r->type == GOPT_STYLES) return false;
  // What the next start would refuse is refused now, with its message.
  std::string error = global_value_error(row, value);
  if (!error.empty()) {
    host::help_status_label(error.c_str());
    return false;
  }
  char previous[256];
  // The text before the change is taken before applying, so the write can record the old value.
  global_option_text(row, previous);
  // The value is copied because unre_global_option joins continued lines in place.
  std::string text = value;
  unre_global_option(row, &text[0]);
  // Room for the whole name and value: a cut line would store another value.
  std::string line = std::string(r->name) + " = " + value;
  // The row's place gives both the file and the line to replace.
  return write_option_line(place_file(r->where), (int)(r->where & 0xfffff), line.c_str(), nullptr, row, previous);
}

void KovMode::edit_global_option(char* name) {
  if (!allow_edit_config || !name) return;
  int row = get_global_option_index(name);
  if (row < 0) return;
  GOptionRec* r = &g_options[row];
  char current[256];
  global_option_text(row, current);
  const char* value = nullptr;
  switch (r->type) {
    case GOPT_COLOUR: {
      // The dialog works on local copies, so the variables change only through
      // set_global_option_text.
      unsigned c = *static_cast<unsigned*>(r->var);
      unsigned c2 = r->var2 ? *static_cast<unsigned*>(r->var2) : 0;
      value = edit_rgb_option(name, &c, r->var2 ? &c2 : nullptr);
      break;
    }
    case GOPT_BOOL:
      value = ask_boolean(name, *static_cast<bool*>(r->var), "true", "false");
      break;
    case GOPT_INT:
      // A row with two numbers uses a text prompt, because an integer prompt holds one number.
      value = ask(name, r->var2 ? QUERY_TEXT : QUERY_INTEGER, current);
      break;
    case GOPT_STRING:
    case GOPT_DIRLIST:
      value = ask(name, QUERY_TEXT, current);
      break;
    case GOPT_POP_EMOJI:
    case GOPT_POP_SYMBOL:
      value = ask(name, QUERY_ITEM, current, mdlist);
      break;
    case GOPT_MODIFIERS:
      value = ask(name, QUERY_ITEM, current, mdlist2);
      break;
    default:
      return;
  }
  if (!value) return;
  std::string answer = value;
  set_global_option_text(row, answer.c_str());
}

bool KovMode::set_mode_option_text(KovMode* mode, int index, const char* value, const char* file, int line) {
  // index is a row of the options table, and the row's code selects the field in the mode.
  if (!allow_edit_config || !mode || !value || index < 0 || index >= n_options) return false;
  const char* name = options[index].name;
  int code = options[index].code;
  if (not_editable(code)) return false;
  // A line number of 0 or less means there is no line to replace. The option is reported on stderr
  // and the edit is refused.
  if (line <= 0) {
    fprintf(stderr, "%s:%d (%s) %s\n", file ? file : "", 0, mode->name, name);
    return false;
  }
  if (style_of(code, OC_FONT) >= 0) {
    char first[64] = "", second[64] = "";
    // One word sets the screen font, and an optional second word sets the other font; every word
    // must be a standard font name.
    int n = sscanf(value, "%63s %63s", first, second);
    if (n < 1 || !is_std_font(first) || (n == 2 && !is_std_font(second))) {
      host::help_status_label("Invalid font specification");
      return false;
    }
  }
  std::string error = mode_value_error(mode->name, name, value);
  if (!error.empty()) {
    host::help_status_label(error.c_str());
    return false;
  }
  char before[256];
  // The old text is taken before apply_mode_option changes the field. A fixed word returned
  // instead of buf is kept the same way.
  const char* shown = mode->get_mode_option_value(code, before);
  std::string previous = shown;
  std::string text = value;
  if (!mode->apply_mode_option(code, &text[0])) return false;
  std::string statement = std::string(name) + ": " + value;
  bool written = write_option_line(file, line, statement.c_str(), mode, code, previous.c_str());
  // The mode's views are redrawn even when the file write fails, because the value has already
  // been applied.
  host::redraw_views(mode);
  return written;
}

void KovMode::edit_mode_option(KovMode* mode, int index, char* file, int line) {
  if (!allow_edit_config || !mode || index < 0 || index >= n_options) return;
  const char* name = options[index].name;
  int code = options[index].code;
  if (line <= 0) {
    fprintf(stderr, "%s:%d (%s) %s\n", file ? file : "", 0, mode->name, name);
    return;
  }
  if (not_editable(code)) return;
  char current[256];
  const char* shown = mode->get_mode_option_value(code, current);
  // For kinds that return a fixed word, that word is copied in so current always holds the shown
  // text.
  if (shown != current) snprintf(current, sizeof current, "%s", shown);
  const char *yes, *no;
  int kind, s;
  const char* value = nullptr;
  std::string composed;
  if (string_field(mode, code) || code == OC_JUMP_TYPE || code == OC_COLOUR_DELIMITERS ||
      code == OC_WORD_DELIMITERS) {
    value = ask(name, QUERY_TEXT, current);
  } else if (int_field(mode, code)) {
    value = ask(name, QUERY_INTEGER, current);
  } else if (unsigned char* b = flag_field(mode, code, yes, no)) {
    value = ask_boolean(name, *b != 0, yes, no);
  } else if (char** d = dictionary_field(mode, code, kind)) {
    value = edit_file_option(host::help_query(), name, *d);
  } else if (code >= OC_USER_FONT && code < OC_USER_FONT + MODE_USER_FONTS) {
    value = ask(name, QUERY_ITEM, current, display_font_names());
  } else if ((s = style_of(code, OC_FONT)) >= 0) {
    value = ask(name, QUERY_ITEM, current, fontnames());
    if (value && !is_std_font(value)) {
      host::help_status_label("Invalid font specification");
      return;
    }
    // The chosen screen font is paired with the mode's current print font, or with the chosen name
    // when the print font has no standard name, making the two-word form that set_mode_option_text
    // checks.
    if (value) {
      const char* print = std_font_name(mode->pdf_font[s]);
      composed = std::string(value) + " " + (print ? print : value);
      value = composed.c_str();
    }
  } else if ((s = style_of(code, OC_ATTR)) >= 0) {
    const int* f = &mode->att_flags[s];
    char def[256];
    // The four flag bits 1, 2, 4 and 8 are shown as four true or false words after the quoted
    // delimiters.
    snprintf(def, sizeof def, "\"%s\" \"%s\" %s %s %s %s", mode->open_att[s] ? mode->open_att[s] : "",
             mode->close_att[s] ? mode->close_att[s] : "", *f & 1 ? "true" : "false", *f & 2 ? "true" : "false",
             *f & 4 ? "true" : "false", *f & 8 ? "true" : "false");
    value = ask(name, QUERY_TEXT, def);
  } else if ((s = style_of(code, OC_COLOUR)) >= 0) {
    // Copies, so the mode's colours change only through set_mode_option_text.
    unsigned c = mode->colour[s], c2 = mode->pdf_colour[s];
    value = edit_rgb_option(name, &c, &c2);
  } else if ((s = style_of(code, OC_SUBMODE)) >= 0) {
    value = ask(name, QUERY_ITEM, mode->submode_names[s] ? mode->submode_names[s] : "", mode_names());
  }
  if (!value) return;
  // The answer is copied before the next query can reuse its storage.
  std::string answer = value;
  set_mode_option_text(mode, index, answer.c_str(), file, line);
}

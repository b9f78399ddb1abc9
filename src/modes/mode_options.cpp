// The option table of modes, the styles that the option `styles` declares,
// and the decoding of one option of a "defmode" into its ModeInfo.
#include <FL/Fl.H>
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/kov_widget.h"
#include "modes/config_lexer.h"
#include "modes/config_parser.h"
#include "modes/global_options.h"
#include "modes/kov_settings.h"
#include "modes/mode_info.h"
#include "modes/mode_values.h"

// Codes of the fixed options.
enum ModeOptionCode {
  // Codes 16 to 23 and 24 to 31 have no names here: the table below gives them as numbers, one per
  // user font. The list ends with MO_TEXT_FONT at 43, so N_FIXED_OPTIONS is 44, which equals
  // FONT_CODE + 3: the first declared style (code 3) gets font option code 44, right after the
  // fixed ones.
  MO_SUFFIX = 0, MO_CHARSET, MO_MAGIC, MO_PRIORITY, MO_MAIN_DICTIONARY, MO_JUMP_TYPE,
  MO_LANGUAGE_RECHECK, MO_PARAGRAPH_DELIMITERS, MO_WRAP_COLUMN, MO_COLOUR_DELIMITERS,
  MO_PROCESS_COMMAND, MO_INFER_LANGUAGE, MO_KEYTABLE, MO_KEYWORDS, MO_ALIAS, MO_TABSIZE,
  MO_USER_FONT_1 = 16, MO_USER_FONT_OFFSET_1 = 24, MO_AUTO_WRAP = 32, MO_WORD_DELIMITERS,
  MO_AUTO_SPELL_CHECK, MO_USER_DICTIONARY, MO_ALT_DICTIONARY, MO_LINE_SPACING_OFFSET,
  MO_DISPLAY_LINE_NUMBER, MO_INDENT_WITH_TABS, MO_STOP_ON_COMMENT, MO_INCLUDE_DIRECTIVE,
  MO_ASCII_QUOTE, MO_TEXT_FONT, N_FIXED_OPTIONS
};

// Per style code s, its options have the codes base + s.
constexpr int FONT_CODE = 41, ATTR_CODE = 72, COLOUR_CODE = 104, SUBMODE_CODE = 136;

// name                   code
static const ModeOption fixed_options[N_FIXED_OPTIONS] = {
  {"suffix",               MO_SUFFIX},
  {"charset",              MO_CHARSET},
  {"magic",                MO_MAGIC},
  {"priority",             MO_PRIORITY},
  {"main_dictionary",      MO_MAIN_DICTIONARY},
  {"jump_type",            MO_JUMP_TYPE},
  {"language_recheck",     MO_LANGUAGE_RECHECK},
  {"paragraph_delimiters", MO_PARAGRAPH_DELIMITERS},
  {"wrap_column",          MO_WRAP_COLUMN},
  {"colour_delimiters",    MO_COLOUR_DELIMITERS},
  {"process_command",      MO_PROCESS_COMMAND},
  {"infer_language",       MO_INFER_LANGUAGE},
  {"keytable",             MO_KEYTABLE},
  {"keywords",             MO_KEYWORDS},
  {"alias",                MO_ALIAS},
  {"tabsize",              MO_TABSIZE},
  {"user_font_1",          16},
  {"user_font_2",          17},
  {"user_font_3",          18},
  {"user_font_4",          19},
  {"user_font_5",          20},
  {"user_font_6",          21},
  {"user_font_7",          22},
  {"user_font_8",          23},
  {"user_font_offset_1",   24},
  {"user_font_offset_2",   25},
  {"user_font_offset_3",   26},
  {"user_font_offset_4",   27},
  {"user_font_offset_5",   28},
  {"user_font_offset_6",   29},
  {"user_font_offset_7",   30},
  {"user_font_offset_8",   31},
  {"auto_wrap",            MO_AUTO_WRAP},
  {"word_delimiters",      MO_WORD_DELIMITERS},
  {"auto_spell_check",     MO_AUTO_SPELL_CHECK},
  {"user_dictionary",      MO_USER_DICTIONARY},
  {"alt_dictionary",       MO_ALT_DICTIONARY},
  {"line_spacing_offset",  MO_LINE_SPACING_OFFSET},
  {"display_line_number",  MO_DISPLAY_LINE_NUMBER},
  {"indent_with_tabs",     MO_INDENT_WITH_TABS},
  {"stop_on_comment",      MO_STOP_ON_COMMENT},
  {"include_directive",    MO_INCLUDE_DIRECTIVE},
  {"ascii_quote",          MO_ASCII_QUOTE},
  {"text_font",            MO_TEXT_FONT},
};

// The styles every mode has before any declaration.
// name               code  is_alias
static const StyleName builtin_styles[] = {
  {"StandardStyle",   0,    0},
  {"..dummy_line..",  1,    0},
  {"..wrap_mark..",   2,    0},
};

// Font names of font descriptors and their codes (italic before bold for
// sans and serif).
// name                 code
static const struct {
  const char* name;
  int code;
} std_fonts[] = {
  {"mono",              0},
  {"mono-bold",         1},
  {"mono-italic",       2},
  {"mono-bold-italic",  3},
  {"sans",              4},
  {"sans-bold",         6},
  {"sans-italic",       5},
  {"sans-bold-italic",  7},
  {"serif",             8},
  {"serif-bold",        10},
  {"serif-italic",      9},
  {"serif-bold-italic", 11},
  {"symbol",            12},
  {"user_font_1",       13},
  {"user_font_2",       14},
  {"user_font_3",       15},
  {"user_font_4",       16},
  {"user_font_5",       17},
  {"user_font_6",       18},
  {"user_font_7",       19},
  {"user_font_8",       20},
};

// The reverse of the name lookup in get_fontdef, searched by code because the table is not in code
// order. For example, 6 gives "sans-bold", and any code outside 0 to 20 gives null.
const char* std_font_name(int i) {
  // By font number: the table lists italic before bold, the numbers do not.
  for (const auto& f : std_fonts)
    if (f.code == i) return f.name;
  return nullptr;
}

ModeOption KovMode::options[MAX_MODE_OPTIONS];
int KovMode::n_options = 0;
StyleName KovMode::style_names[MAX_STYLE_NAMES];
int KovMode::n_style_names = 0;
// Codes 0 to 2 belong to the built-in styles, so the first style that `styles` declares takes code
// 3.
int KovMode::n_style_code = 3;
// Each of these four counters starts at its base code + 3 and goes up by one per declared style,
// never per alias. They must match the values that reset_mode_options restores.
int KovMode::next_font = 44;
int KovMode::next_style = 75;
int KovMode::next_colour = 107;
int KovMode::next_submode = 139;
// One array of option places per registry slot, indexed like the sorted option table.
// allocate_md_line_num creates them at the first mode option.
uint32_t* KovMode::md_line_num[KovMode::MAX_MODES];
// Stays -1 until check_comment_style finds both comment styles; reset_mode_options sets it back to
// -1.
int KovMode::line_comment_idx = -1;
int KovMode::block_comment_idx = -1;
// -1 means no start-up user font, and ModeUserFonts then takes the widget's mono font.
int KovMode::st_user_font[MODE_USER_FONTS] = {-1, -1, -1, -1, -1, -1, -1, -1};
int KovMode::st_user_font_sizes[MODE_USER_FONTS];

// The styles value already declared, and one refused for coming too late.
static const char* declared_styles = nullptr;
static const char* refused_styles = nullptr;
// Set when the place arrays are created, and cleared only by reset_mode_options. While it is set,
// declare_styles refuses new styles.
static bool md_allocated = false;

// Orders by the same strcmp that find_row searches with, so the table order and the search agree.
static int option_comp(const void* a, const void* b) {
  return strcmp(static_cast<const ModeOption*>(a)->name, static_cast<const ModeOption*>(b)->name);
}

static int style_comp(const void* a, const void* b) {
  return strcmp(static_cast<const StyleName*>(a)->name, static_cast<const StyleName*>(b)->name);
}

// Binary search of a table sorted by name; the row's index or -1.
template <typename Row>
static int find_row(const Row* rows, int n, const char* name) {
  // The table must be sorted by option_comp or style_comp. Each row added after init_tables has to
  // be followed by a qsort, as get_styles does, before any search.
  int lo = 0, hi = n - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = strcmp(name, rows[mid].name);
    if (c == 0) return mid;
    if (c < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  return -1;
}

// The fixed rows, sorted, before the first use of either table.
static void init_tables() {
  // A count of zero marks the tables as empty. It is zero at start and again after
  // reset_mode_options, so the fixed rows are copied back the next time either table is used.
  if (KovMode::n_options > 0) return;
  // These rows point at string literals. reset_mode_options never deletes them because their codes
  // are below N_FIXED_OPTIONS, and the built-in style codes are below 3.
  memcpy(KovMode::options, fixed_options, sizeof fixed_options);
  KovMode::n_options = N_FIXED_OPTIONS;
  qsort(KovMode::options, KovMode::n_options, sizeof(ModeOption), option_comp);
  memcpy(KovMode::style_names, builtin_styles, sizeof builtin_styles);
  KovMode::n_style_names = 3;
  qsort(KovMode::style_names, KovMode::n_style_names, sizeof(StyleName), style_comp);
}

ModeUserFonts::ModeUserFonts() {
  for (int i = 0; i < MODE_USER_FONTS; i++) {
    // Each mode begins with the start-up user fonts and offsets, and marks every font as inherited
    // until a user_font_N option gives one.
    font[i] = KovMode::st_user_font[i] < 0 ? KovWidget::mono_font : KovMode::st_user_font[i];
    size[i] = KovMode::st_user_font_sizes[i];
    inherit[i] = 1;
  }
}

OwnedParList::~OwnedParList() { free_par(list); }

// Frees the list held so far before taking p, so a second paragraph_delimiters assignment replaces
// the first without a leak.
void OwnedParList::reset(ParDelimiter* p) {
  free_par(list);
  list = p;
}

// Hands the list on: the destructor then has nothing left to free.
ParDelimiter* OwnedParList::release() {
  ParDelimiter* p = list;
  list = nullptr;
  return p;
}

// --- styles ---

char* KovMode::style_to_attr(const char* style, char* stem) {
  // The stem drops a trailing "Style" and puts '_' before each later capital. For example,
  // "LineCommentStyle" becomes "line_comment". The check at w >= size - 2 keeps room for both the
  // '_' and its letter, so the stem never goes past 63 characters plus NUL.
  const int size = 64;
  size_t n = strlen(style);
  if (n >= 5 && strcmp(style + n - 5, "Style") == 0) n -= 5;
  int w = 0;
  for (size_t i = 0; i < n && w < size - 1; i++) {
    char c = style[i];
    if (c >= 'A' && c <= 'Z') {
      if (i > 0) {
        if (w >= size - 2) break;
        stem[w++] = '_';
      }
      c = static_cast<char>(c - 'A' + 'a');
    }
    stem[w++] = c;
  }
  stem[w] = 0;
  return stem;
}

static bool valid_style_name(const char* name) {
  // At least 6 characters, so "Style" alone, with nothing before it, is refused. Only ASCII
  // letters and digits are allowed anywhere.
  size_t n = strlen(name);
  if (n < 6 || strcmp(name + n - 5, "Style") != 0) return false;
  for (const char* p = name; *p; p++) {
    char c = *p;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

static bool add_option_row(const char* name, int code) {
  if (KovMode::n_options >= MAX_MODE_OPTIONS) {
    syntax("too many mode options (max = %d)", MAX_MODE_OPTIONS);
    return false;
  }
  // The name is a copy, which reset_mode_options deletes since every added row has a code of at
  // least N_FIXED_OPTIONS.
  KovMode::options[KovMode::n_options++] = {copy_string(name), static_cast<uint16_t>(code)};
  return true;
}

void KovMode::make_style_options(char names[][64], int count) {
  init_tables();
  // A style and all its aliases share one style code and one code of each kind. The next_*
  // counters go up only after the loop. For example, "KeywordStyle(KwStyle)" as code 3 gives
  // keyword_font and kw_font both 44, and keyword and kw both 75.
  int code = n_style_code++;
  for (int i = 0; i < count; i++) {
    // At the limit the rest of this group is dropped with a message; the names already added stay.
    if (n_style_names >= MAX_STYLE_NAMES - 1) {
      syntax("too many styles / style-aliases (max = %d)", MAX_STYLE_NAMES - 1);
      break;
    }
    // The last field is 0 for the style itself and 1 for each alias.
    style_names[n_style_names++] = {copy_string(names[i]), static_cast<uint16_t>(code),
                                    static_cast<uint16_t>(i > 0)};
    char stem[64], option[80];
    style_to_attr(names[i], stem);
    snprintf(option, sizeof option, "%s_colour", stem);
    if (!add_option_row(option, next_colour)) break;
    snprintf(option, sizeof option, "%s_font", stem);
    if (!add_option_row(option, next_font)) break;
    snprintf(option, sizeof option, "%s_submode", stem);
    if (!add_option_row(option, next_submode)) break;
    if (!add_option_row(stem, next_style)) break;
  }
  next_font++;
  next_style++;
  next_colour++;
  next_submode++;
}

// A backslash counts as a blank, so a line continuation left over in the value never ends up
// inside a name.
static bool is_style_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\\'; }

// Reads one name up to ',', '(' or ')' with every blank dropped; false when
// it does not fit 63 characters.
static bool read_style_word(const char*& p, char* out) {
  int n = 0;
  bool fits = true;
  // The loop stops on ',', '(' or ')' without consuming it, so the caller decides from *p what
  // follows.
  for (; *p && *p != ',' && *p != '(' && *p != ')'; p++) {
    if (is_style_blank(*p)) continue;
    if (n < 63) out[n++] = *p;
    else fits = false;
  }
  out[n] = 0;
  return fits;
}

void KovMode::get_styles(char* value) {
  init_tables();
  const int max_names = 32;  // a style and its aliases
  // Works on a copy, because clean_continued edits the text. The copy is deleted once parsing
  // ends.
  char* text = copy_string(value);
  clean_continued(text);
  const char* p = text;
  char names[max_names][64];
  for (;;) {
    while (is_style_blank(*p) || *p == ',') p++;
    if (!*p) break;
    int count = 0;
    bool fits = read_style_word(p, names[0]);
    count = 1;
    if (*p == '(') {
      p++;
      bool too_many = false;
      for (;;) {
        char alias[64];
        bool alias_fits = read_style_word(p, alias);
        // An alias that is too long is reported and dropped. An empty one, as in "()" or ",,", is
        // dropped silently. Past 31 aliases, only the first extra one is reported.
        if (!alias_fits) syntax("style alias too long (max = %d characters): '%s...'", 63, alias);
        else if (alias[0] && count < max_names) memcpy(names[count++], alias, sizeof alias);
        else if (alias[0] && !too_many) {
          syntax("too many aliases of '%s' (max = %d)", names[0], max_names - 1);
          too_many = true;
        }
        if (*p == ',') {
          p++;
          continue;
        }
        // A group may end at the end of the text without ')'.
        if (*p == ')') p++;
        break;
      }
    } else if (*p == ')') {
      p++;
    }
    // A bad style name drops its whole group, aliases included, but parsing goes on with the next
    // group.
    if (!fits || !valid_style_name(names[0])) {
      syntax("a style name must be made of letters or digits ending with 'Style'\n\tgot '%s'", names[0]);
      continue;
    }
    // Style codes must fit 5 bits (show_submode masks them with 31), so codes 3 to 31 allow 29
    // declared styles.
    if (n_style_code > 31) {
      syntax("too many styles (max = %d)", 29);
      continue;
    }
    make_style_options(names, count);
  }
  delete[] text;
  // Rows were appended unsorted, so both tables are sorted again before any search. Sorting also
  // puts equal names next to each other, so the duplicate checks below only need to compare
  // neighbours. For example, a style "SuffixStyle" gives the row "suffix", which clashes with the
  // fixed option of that name.
  qsort(options, n_options, sizeof(ModeOption), option_comp);
  qsort(style_names, n_style_names, sizeof(StyleName), style_comp);
  for (int i = 1; i < n_style_names; i++)
    if (strcmp(style_names[i - 1].name, style_names[i].name) == 0)
      syntax("duplicate style name: '%s'", style_names[i].name);
  for (int i = 1; i < n_options; i++)
    if (strcmp(options[i - 1].name, options[i].name) == 0)
      syntax("duplicate option name: '%s'\nProbable cause: a style name clash with a pre-definded option name.",
             options[i].name);
}

// Declares the styles of the option `styles` once it has been given. The
// place arrays are sized by the option table, so a declaration after the
// first mode option is refused.
static void declare_styles() {
  const char* v = KovMode::styles_value;
  // Values are compared by pointer, not by text. Only a value string not yet seen is parsed, and
  // its styles are added to those already declared.
  if (!v || v == declared_styles || v == refused_styles) return;
  if (md_allocated) {
    refused_styles = v;
    syntax("styles must be declared before the first mode option; ignored: '%s'", v);
    return;
  }
  declared_styles = v;
  KovMode::get_styles(KovMode::styles_value);
}

static int find_style(const char* name) {
  // An alias gives the same code as its style.
  int i = find_row(KovMode::style_names, KovMode::n_style_names, name);
  return i < 0 ? -1 : KovMode::style_names[i].code;
}

bool KovMode::check_comment_style(bool report) {
  // Once both comment styles are found the result is cached. If only one is found, the next call
  // searches again.
  if (line_comment_idx >= 0 && block_comment_idx >= 0) return true;
  // No declared style means nothing to find, and nothing is reported.
  if (n_style_code <= 3) return false;
  const char* line = linecomment_name && *linecomment_name ? linecomment_name : "LineCommentStyle";
  const char* block = blockcomment_name && *blockcomment_name ? blockcomment_name : "BlockCommentStyle";
  line_comment_idx = find_style(line);
  block_comment_idx = find_style(block);
  bool found = line_comment_idx >= 0 && block_comment_idx >= 0;
  if (!found && report)
    fprintf(stderr,
            "Line and/or Block comments styles are not identified as such.\n"
            "Some commands (adjust_paragraph, ...) may not work correctly.\n");
  return found;
}

// --- places of definition ---

static void allocate_md_line_num() {
  if (md_allocated) return;
  // Each array is zero-filled and sized by n_options at this moment. Rows added later would index
  // past its end, which is why declare_styles refuses styles once this has run.
  for (uint32_t*& a : KovMode::md_line_num) a = new uint32_t[KovMode::n_options]();
  md_allocated = true;
}

void KovMode::trim_md_line_num() {
  // Frees the arrays of slots that no registered mode uses; place_line then returns 0 for those
  // slots.
  for (int i = KovSettings::n_modes; i < KovMode::MAX_MODES; i++) {
    delete[] md_line_num[i];
    md_line_num[i] = nullptr;
  }
}

int KovMode::get_mode_option_index(const char* name) {
  init_tables();
  return find_row(options, n_options, name);
}

static int place_line(int index, char*& file, int mode) {
  file = nullptr;
  if (mode < 0 || mode >= KovMode::MAX_MODES || !KovMode::md_line_num[mode]) return 0;
  uint32_t where = KovMode::md_line_num[mode][index];
  int f = static_cast<int>((where >> 20) & 0xff);
  if (f < KovMode::n_included_files) file = KovMode::included_files[f];
  return static_cast<int>(where & 0xfffff);
}

int KovMode::get_mode_option_ln(const char* name, char*& file, int& index, int mode) {
  // Returns -1 for an unknown option name, and otherwise the line, which is 0 when no place was
  // recorded.
  index = get_mode_option_index(name);
  file = nullptr;
  if (index < 0) return -1;
  return place_line(index, file, mode);
}

int KovMode::get_mode_option_ln(int code, char*& file, int& index, int mode) {
  init_tables();
  file = nullptr;
  // A linear search, because codes are not sorted. Aliases share codes, so the row found is the
  // first in name order.
  for (int i = 0; i < n_options; i++) {
    if (options[i].code != code) continue;
    index = i;
    return place_line(i, file, mode);
  }
  return -1;
}

// --- values ---

int get_fontdef(char*& value, int& pdf_font) {
  // "sans-bold mono" gives screen 6 and PDF 0, while a single name serves both. An unknown name
  // gives 0 for both, after a message.
  char first[64] = "", second[64] = "";
  int n = sscanf(value, "%63s %63s", first, second);
  auto code_of = [](const char* name) {
    for (const auto& f : std_fonts)
      if (strcmp(f.name, name) == 0) return f.code;
    return -1;
  };
  int screen = n >= 1 ? code_of(first) : -1;
  int pdf = n >= 2 ? code_of(second) : screen;
  if (screen < 0 || pdf < 0) {
    syntax("Bad font name: '%s'", value);
    pdf_font = 0;
    return 0;
  }
  pdf_font = pdf;
  return screen;
}

// A delimiter in double quotes at p, cut out with a NUL; a backslash takes
// the next character with it.
static char* quoted(char*& p) {
  while (*p == ' ' || *p == '\t' || *p == '\n') p++;
  if (*p != '"') return nullptr;
  char* start = ++p;
  while (*p && *p != '"') p += (p[0] == '\\' && p[1]) ? 2 : 1;
  if (*p != '"') return nullptr;
  *p++ = 0;
  return start;
}

bool decode(char*& open, char*& close, int& flags, char* text, bool report) {
  char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n') p++;
  // "none" alone stands for no delimiters: open and close both become the same empty string, and
  // flags become 0.
  if (strncmp(p, "none", 4) == 0) {
    char* q = p + 4;
    while (*q == ' ' || *q == '\t' || *q == '\n') q++;
    if (!*q) {
      p[0] = 0;
      open = close = p;
      flags = 0;
      return true;
    }
  }
  // Two quoted delimiters must be followed by four true/false words, and the i-th "true" sets bit
  // i. For example, "<" ">" true false true false gives flags 5. Text after the fourth word is not
  // read.
  char* o = quoted(p);
  char* c = o ? quoted(p) : nullptr;
  int f = 0;
  bool ok = o && c;
  for (int i = 0; ok && i < 4; i++) {
    while (*p == ' ' || *p == '\t' || *p == '\n') p++;
    if (strncmp(p, "true", 4) == 0) {
      f |= 1 << i;
      p += 4;
    } else if (strncmp(p, "false", 5) == 0) {
      p += 5;
    } else {
      ok = false;
    }
  }
  // On failure open, close and flags keep their values. The cut delimiters stay as NULs in the
  // text, which is a copy made by mode_assign.
  if (!ok) {
    if (report) syntax("Syntax error in open/close attr definition: '%s ... %s'", o ? o : "", c ? c : "");
    return false;
  }
  open = o;
  close = c;
  flags = f;
  return true;
}

// The FLTK font of that name, among the fonts of the display; -1 when there
// is none (or no display to ask).
int fltk_font(const char* name) {
  // The font list is fetched once and cached. With no display it stays empty, so every name gives
  // -1 from then on.
  static int n_fonts = -1;
  if (n_fonts < 0) {
    n_fonts = 0;
    // FLTK ends the program when it cannot open the display: ask X first.
    if (Display* d = XOpenDisplay(nullptr)) {
      XCloseDisplay(d);
      n_fonts = Fl::set_fonts("*-");
    }
  }
  for (int i = 0; i < n_fonts; i++) {
    const char* f = Fl::get_font_name(static_cast<Fl_Font>(i));
    if (f && strcmp(f, name) == 0) return i;
  }
  return -1;
}

// The number a value begins with, as strtol reads it with base prefixes;
// what follows it is not read ("4 spaces" is 4: configurations written so
// have always started). False when there is none or it does not fit an int.
static bool read_int(const char* value, int& n) {
  char* end;
  errno = 0;
  // Base 0 reads prefixes: "0x10" is 16 and "010" is 8. The range check also catches values that
  // fit a 64-bit long but not an int.
  long v = strtol(value, &end, 0);
  if (end == value || errno == ERANGE || v < -0x7fffffffL - 1 || v > 0x7fffffffL) {
    syntax("integer value expected, got: '%s'", value);
    return false;
  }
  n = static_cast<int>(v);
  return true;
}

static void read_bool(ModeBool& b, const char* value) {
  // Only the exact words count. Any other value leaves both value and given as they were.
  if (strcmp(value, "true") == 0 || strcmp(value, "false") == 0) {
    b.value = value[0] == 't';
    b.given = 1;
  } else {
    syntax("Value must be 'true' or 'false', got : '%s'", value);
  }
}

// "#rrggbb [#rrggbb]": screen colour and PDF colour (0 when absent).
bool read_style_colour(char* value, uint32_t& screen, uint32_t& pdf) {
  uint32_t a = 0, b = 0;
  // The first scan allows only one colour. If it fails, a second scan with var2 set tries two, so
  // "#rrggbb #rrggbb" is read only on the second attempt.
  GOptionRec row = {"", &a, nullptr, GOPT_COLOUR, 0};
  int length = static_cast<int>(strlen(value));
  if (scan_colour(value, &row, length, false)) {
    screen = a & 0xffffff00;
    pdf = 0;
    return true;
  }
  row.var2 = &b;
  if (scan_colour(value, &row, length, false)) {
    screen = a;
    pdf = b;
    return true;
  }
  syntax("Bad colour specification: '%s' (should be: #rrggbb [#rrggbb])", value);
  return false;
}

static void check_par_delimiters(ModeInfo& info, ParDelimiter* list) {
  long k = 1;
  // The list ends at a null pattern, and k numbers its entries from 1 for the message.
  for (ParDelimiter* d = list; d && d->pattern; d++, k++) {
    bool fixed;
    int n = KovMode::re_length(d->pattern, fixed);
    // One bad pattern drops the whole new list; a list given before is kept.
    if (n == 0 || n == -2) {
      syntax("Mode '%s', paragraph_delimiters #%ld: ill formed regexpr\n", info.name, k);
      free_par(list);
      return;
    }
  }
  info.par_delimiters.reset(list);
  info.par_given = list != nullptr;
}

int ModeInfo::slot() const {
  // "Fundamental" always takes slot 0, and any other mode takes the next free slot. Places are
  // recorded under that slot before post_process registers the mode.
  return strcmp(name, "Fundamental") == 0 ? 0 : KovSettings::n_modes;
}

void ModeInfo::mode_assign(char* option, char* value, uint32_t where) {
  // Every assignment is recorded as written, even one with an unknown option.
  options.push_back({option, value, where});
  // Styles must be declared before the lookup, so their options exist, and before
  // allocate_md_line_num, so the place arrays include their rows.
  declare_styles();
  int row = KovMode::get_mode_option_index(option);
  if (row < 0) {
    syntax("Unkown keyword: '%s'.", option);
    return;
  }
  int code = KovMode::options[row].code;
  bool cleaned = code == MO_KEYTABLE || code == MO_KEYWORDS || code == MO_ALIAS || code == MO_PARAGRAPH_DELIMITERS;
  if (cleaned || (code >= ATTR_CODE + 3 && code < ATTR_CODE + MODE_STYLES)) {
    // Decoding changes the text: the value as written stays in options.
    size_t n = strlen(value) + 1;
    // The copy lives as long as this ModeInfo, and the decoded pointers below point into it.
    decoded_texts.emplace_back(new char[n]);
    value = static_cast<char*>(memcpy(decoded_texts.back().get(), value, n));
  }
  if (cleaned) clean_continued(value);
  // Style attributes are decoded with their own rules; every other option
  // holds one line, which a value continued over lines becomes.
  else if (!(code >= ATTR_CODE + 3 && code < ATTR_CODE + MODE_STYLES)) join_continued_lines(value);
  allocate_md_line_num();
  int s = slot();
  // A value tried without a place (where 0) leaves the places alone.
  if (where && s < KovMode::MAX_MODES && KovMode::md_line_num[s]) KovMode::md_line_num[s][row] = where;
  int n;
  switch (code) {
    case MO_SUFFIX: suffix = value; return;
    case MO_CHARSET: charset = value; return;
    case MO_MAGIC: magic = value; return;
    case MO_MAIN_DICTIONARY: main_dictionary = value; return;
    case MO_COLOUR_DELIMITERS: colour_delimiters = value; return;
    case MO_PROCESS_COMMAND: process_command = value; return;
    case MO_KEYTABLE: keytable = value; return;
    case MO_KEYWORDS: keywords = value; return;
    case MO_ALIAS: alias = value; return;
    case MO_WORD_DELIMITERS: word_delimiters = value; return;
    case MO_USER_DICTIONARY: user_dictionary = value; return;
    case MO_ALT_DICTIONARY: alt_dictionary = value; return;
    case MO_INCLUDE_DIRECTIVE: include_directive = value; return;
    case MO_LANGUAGE_RECHECK: read_bool(language_recheck, value); return;
    case MO_INFER_LANGUAGE: read_bool(infer_language, value); return;
    case MO_AUTO_WRAP: read_bool(auto_wrap, value); return;
    case MO_AUTO_SPELL_CHECK: read_bool(auto_spell_check, value); return;
    case MO_DISPLAY_LINE_NUMBER: read_bool(display_line_number, value); return;
    case MO_INDENT_WITH_TABS: read_bool(indent_with_tabs, value); return;
    case MO_STOP_ON_COMMENT: read_bool(stop_on_comment, value); return;
    case MO_ASCII_QUOTE: read_bool(ascii_quote, value); return;
    // A value out of range is reported and replaced by 5, which is also the default. A value that
    // is not a number leaves priority unchanged.
    case MO_PRIORITY:
      if (!read_int(value, n)) return;
      if (n < 0 || n > 9) {
        syntax("Mode %s: priority out of range [0-9]: %d, reset to 5.", name, n);
        n = 5;
      }
      priority = n;
      return;
    case MO_JUMP_TYPE: {
      int bits = get_ul_list(value, true);
      // A list that cannot be read stores 255, which differs from the default 127.
      jump_type = static_cast<uint8_t>(bits < 0 ? 255 : bits);
      return;
    }
    case MO_PARAGRAPH_DELIMITERS:
      check_par_delimiters(*this, decode_par(value));
      return;
    case MO_WRAP_COLUMN:
      // Every int works: 0 or less fills to the window's width (-1 is the
      // column not given, taken from the mode's base), a column wider than
      // any line unfills paragraphs.
      if (read_int(value, n)) wrap_column = n;
      return;
    case MO_TABSIZE:
      if (!read_int(value, n)) return;
      // A value out of range stores -1, the same as not given.
      if (n < 1 || n > 24) {
        syntax("tab equivalent out of range [1, 24] : %d", n);
        n = -1;
      }
      tabsize = n;
      return;
    case MO_LINE_SPACING_OFFSET:
      if (!read_int(value, n)) return;
      // A value out of range is reported and leaves 10, the not-given mark.
      if (n < -10 || n > 10) syntax("line spacing offset out of range [-10, +10] : %d", n);
      else line_spacing_offset = n;
      return;
    case MO_TEXT_FONT: {
      char* v = value;
      // The text font is the font of style 0, with its PDF font.
      style[0].font = get_fontdef(v, style[0].pdf_font);
      return;
    }
    default:
      break;
  }
  // user_font_N has code 15 + N, so for example user_font_3 (code 18) sets index 2 and stops
  // inheriting that font.
  if (code >= MO_USER_FONT_1 && code < MO_USER_FONT_1 + MODE_USER_FONTS) {
    int f = fltk_font(value);
    if (f < 0) {
      syntax("%s: unknown font '%s'", option, value);
      return;
    }
    fonts.font[code - MO_USER_FONT_1] = f;
    fonts.inherit[code - MO_USER_FONT_1] = 0;
  } else if (code >= MO_USER_FONT_OFFSET_1 && code < MO_USER_FONT_OFFSET_1 + MODE_USER_FONTS) {
    if (!read_int(value, n)) return;
    if (n < -6 || n > 6) syntax("font size offset out of range [-6, +6] : %d", n);
    else fonts.size[code - MO_USER_FONT_OFFSET_1] = n;
  } else if (code >= FONT_CODE + 3 && code < FONT_CODE + MODE_STYLES) {
    ModeStyleDef& d = style[code - FONT_CODE];
    char* v = value;
    d.font = get_fontdef(v, d.pdf_font);
  } else if (code >= ATTR_CODE + 3 && code < ATTR_CODE + MODE_STYLES) {
    ModeStyleDef& d = style[code - ATTR_CODE];
    // Attribute values are decoded in place in the copy made above, so open and close point into
    // it.
    decode(d.open, d.close, d.flags, value, true);
  } else if (code >= COLOUR_CODE + 3 && code < COLOUR_CODE + MODE_STYLES) {
    ModeStyleDef& d = style[code - COLOUR_CODE];
    read_style_colour(value, d.colour, d.pdf_colour);
  } else if (code >= SUBMODE_CODE + 3 && code < SUBMODE_CODE + MODE_STYLES) {
    // Only the mode name is stored here.
    style[code - SUBMODE_CODE].submode = value;
  }
}

void finish_mode_options() { declare_styles(); }

std::string mode_value_error(const char* mode_name, const char* option, const char* value) {
  // Applies the value to a scratch mode and returns what the trial gathered. The scope ends first,
  // so the scratch ModeInfo is destroyed before the message is read. With where 0 no place is
  // recorded, but the assignment can still declare styles and create the place arrays.
  if (!option || !value) return "Syntax error";
  auto copy = [](const char* t) {
    size_t n = strlen(t) + 1;
    return static_cast<char*>(memcpy(new char[n], t, n));
  };
  SyntaxTrial trial;
  {
    ModeInfo scratch(copy(mode_name ? mode_name : ""), nullptr);
    scratch.mode_assign(copy(option), copy(value), 0);
  }
  return trial.message();
}

void reset_mode_options() {
  // Deletes only the copied names, those of declared styles, and sets every counter back to its
  // starting value. The next init_tables call then reloads the fixed rows.
  for (int i = 0; i < KovMode::n_options; i++)
    if (KovMode::options[i].code >= N_FIXED_OPTIONS) delete[] KovMode::options[i].name;
  for (int i = 0; i < KovMode::n_style_names; i++)
    if (KovMode::style_names[i].code >= 3) delete[] KovMode::style_names[i].name;
  KovMode::n_options = 0;
  KovMode::n_style_names = 0;
  KovMode::n_style_code = 3;
  KovMode::next_font = 44;
  KovMode::next_style = 75;
  KovMode::next_colour = 107;
  KovMode::next_submode = 139;
  for (uint32_t*& a : KovMode::md_line_num) {
    delete[] a;
    a = nullptr;
  }
  md_allocated = false;
  KovMode::line_comment_idx = KovMode::block_comment_idx = -1;
  for (int i = 0; i < MODE_USER_FONTS; i++) {
    KovMode::st_user_font[i] = -1;
    KovMode::st_user_font_sizes[i] = 0;
  }
  declared_styles = refused_styles = nullptr;
}

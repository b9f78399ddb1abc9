// The global option table: its variables, assignment by name, the -o
// listing and the look-up of where an option was set.
#include "modes/global_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/kov_widget.h"
#include "dialogs/query.h"
#include "modes/config_lexer.h"
#include "modes/global_option_vars.h"
#include "modes/kov_mode.h"
#include "modes/kov_settings.h"

// Lets string options start at a literal while sharing the char* type of assigned values. These
// defaults never go into kept_values, so reset_global_options never deletes them, and nothing may
// write through them.
static char* literal(const char* s) { return const_cast<char*>(s); }

// These fields hold what they hold until probe_environment runs; the configuration's built-in
// variables read them.
const char* KovWidget::os_type = "Linux";
const char* KovWidget::user_name = nullptr;
const char* KovWidget::user_charset = "ISO-8859-1";
const char* KovWidget::user_lang = "en";
// The layout stays empty unless the X keyboard rules give one.
char KovWidget::kbd_layout[128] = "";
bool KovWidget::user_admin = false;
bool KovWidget::use_native_fsel = false;
bool KovWidget::case_sensitive = true;
bool KovWidget::alias_prefix = true;
bool KovWidget::pdf_frame = true;
bool KovWidget::pdf_page_number = true;
int KovWidget::pdf_font_size = 11;
int KovWidget::pdf_hmargin = 40;
int KovWidget::pdf_vmargin = 25;
char* KovWidget::pdf_viewer_cmd = literal("evince");
bool KovWidget::accented_variants_only = true;
bool KovWidget::strict_accent_check = true;
bool KovWidget::multiple_edit = false;
bool KovWidget::auto_update = false;
bool KovWidget::auto_commit = false;
char* KovWidget::master_host = nullptr;
char* KovWidget::scp_cmd = literal("scp -q");

char KovSettings::hostname[128] = "";
bool KovSettings::alt_display = false;
int KovSettings::screen_res[8] = {};
int KovSettings::screen_num = 0;
int KovSettings::n_screens = 0;
bool KovSettings::nw_near_pointer = false;
bool KovSettings::aes_crypt = true;
bool KovSettings::save_search_pattern = true;
int KovSettings::help_font_size = 14;
int KovSettings::adjust_offset = 1;
int KovSettings::info_delay = 5;
bool KovSettings::show_launch_icon = true;
char* KovSettings::launch_icon_geometry = nullptr;
char* KovSettings::dir_umask = nullptr;
char* KovSettings::info_path = nullptr;

bool KovMode::show_config_file = false;
char* KovMode::linecomment_name = literal("");
char* KovMode::blockcomment_name = literal("");
char* KovMode::styles_value = nullptr;

using W = KovWidget;
using E = KovSettings;
using Q = Query;

// name                     variable                            second variable                       type
GOptionRec KovMode::g_options[N_GLOBAL_OPTIONS] = {
  {"highlight_colour",        &W::default_highlight_colour,       &W::default_highlight_border_colour,  GOPT_COLOUR, 0},
  {"background",              &W::default_background_colour,      nullptr,                              GOPT_COLOUR, 0},
  {"foreground",              &W::default_foreground_colour,      nullptr,                              GOPT_COLOUR, 0},
  {"mono_background",         &W::mono_background_colour,         nullptr,                              GOPT_COLOUR, 0},
  {"mono_foreground",         &W::mono_foreground_colour,         nullptr,                              GOPT_COLOUR, 0},
  {"gui_background",          &E::gui_background,                 nullptr,                              GOPT_COLOUR, 0},
  {"gui_foreground",          &E::gui_foreground,                 nullptr,                              GOPT_COLOUR, 0},
  {"inactive_gui_background", &E::inactive_gui_background,        nullptr,                              GOPT_COLOUR, 0},
  {"long_line_colour",        &W::long_line_colour,               nullptr,                              GOPT_COLOUR, 0},
  {"fold_mark_colour",        &W::default_fold_mark_colour,       nullptr,                              GOPT_COLOUR, 0},
  {"dummy_mark_colour",       &W::default_dummy_mark_colour,      nullptr,                              GOPT_COLOUR, 0},
  {"accented_colour",         &W::accented_colour,                nullptr,                              GOPT_COLOUR, 0},
  {"alt_lang_colour",         &W::alt_lang_colour,                nullptr,                              GOPT_COLOUR, 0},
  {"misspell_colour",         &W::misspell_colour,                nullptr,                              GOPT_COLOUR, 0},
  {"mult_spell_colour",       &W::mult_spell_colour,              nullptr,                              GOPT_COLOUR, 0},
  {"lift_width",              &W::lift_width,                     nullptr,                              GOPT_INT, 0},
  {"lift_always_visible",     &W::lift_always_visible,            nullptr,                              GOPT_BOOL, 0},
  {"lift_background",         &W::lift_background,                nullptr,                              GOPT_COLOUR, 0},
  {"lift_colour",             &W::lift_colour,                    nullptr,                              GOPT_COLOUR, 0},
  {"lift_motion_colour",      &W::lift_motion_colour,             nullptr,                              GOPT_COLOUR, 0},
  {"active_lift_colour",      &W::active_lift_colour,             nullptr,                              GOPT_COLOUR, 0},
  {"selection_colour",        &W::default_selection_colour,       &W::default_selection_border_colour,  GOPT_COLOUR, 0},
  {"mono_selection_colour",   &W::mono_selection_colour,          &W::mono_selection_border_colour,     GOPT_COLOUR, 0},
  {"yes_no_colour",           &E::yes_no_colour,                  nullptr,                              GOPT_COLOUR, 0},
  {"use_native_fsel",         &W::use_native_fsel,               nullptr,                              GOPT_BOOL, 0},
  {"fsel_case_sensitive",     &Q::fsel_case_sensitive,            nullptr,                              GOPT_BOOL, 0},
  {"fsel_exec_colour",        &Q::fsel_text_colours[1],           nullptr,                              GOPT_COLOUR, 0},
  {"fsel_dir_colour",         &Q::fsel_text_colours[2],           nullptr,                              GOPT_COLOUR, 0},
  {"fsel_file_colour",        &Q::fsel_text_colours[3],           nullptr,                              GOPT_COLOUR, 0},
  {"fsel_match_colour",       &Q::fsel_text_colours[4],           nullptr,                              GOPT_COLOUR, 0},
  {"active_tab_colour",       &E::active_tab_colour,              nullptr,                              GOPT_COLOUR, 0},
  {"always_show_tab",         &E::always_show_tab,                nullptr,                              GOPT_BOOL, 0},
  {"case_sensitive",          &W::case_sensitive,                nullptr,                              GOPT_BOOL, 0},
  {"highlight_all_found",     &W::highlight_all_found,            nullptr,                              GOPT_BOOL, 0},
  {"alias_prefix",            &W::alias_prefix,                  nullptr,                              GOPT_BOOL, 0},
  {"pdf_frame",               &W::pdf_frame,                     nullptr,                              GOPT_BOOL, 0},
  {"pdf_page_num",            &W::pdf_page_number,               nullptr,                              GOPT_BOOL, 0},
  {"pdf_fontsize",            &W::pdf_font_size,                 nullptr,                              GOPT_INT, 0},
  {"pdf_hmargin",             &W::pdf_hmargin,                   nullptr,                              GOPT_INT, 0},
  {"pdf_vmargin",             &W::pdf_vmargin,                   nullptr,                              GOPT_INT, 0},
  {"pdf_viewer_cmd",          &W::pdf_viewer_cmd,                nullptr,                              GOPT_STRING, 0},
  {"show_config_file",        &KovMode::show_config_file,         nullptr,                              GOPT_BOOL, 0},
  {"scroll_full_screen",      &W::scroll_full_screen,             nullptr,                              GOPT_BOOL, 0},
  {"accented_variants_only",  &W::accented_variants_only,        nullptr,                              GOPT_BOOL, 0},
  {"strict_accent_check",     &W::strict_accent_check,           nullptr,                              GOPT_BOOL, 0},
  {"multiple_edit",           &W::multiple_edit,                 nullptr,                              GOPT_BOOL, 0},
  {"select_do_copy",          &W::select_do_copy,                 nullptr,                              GOPT_BOOL, 0},
  {"follow_mouse",            &E::follow_mouse,                   nullptr,                              GOPT_BOOL, 0},
  {"follow_mouse_modifiers",  &E::follow_mouse_modifiers,         nullptr,                              GOPT_MODIFIERS, 0},
  {"warp_pointer",            &E::warp_pointer_option,            nullptr,                              GOPT_BOOL, 0},
  {"near_pointer",            &E::nw_near_pointer,               nullptr,                              GOPT_BOOL, 0},
  {"aes_crypt",               &E::aes_crypt,                     nullptr,                              GOPT_BOOL, 0},
  {"save_search_pattern",     &E::save_search_pattern,           nullptr,                              GOPT_BOOL, 0},
  {"killstack_to_clipboard",  &W::also_clipboard,                 nullptr,                              GOPT_BOOL, 0},
  {"auto_update",             &W::auto_update,                   nullptr,                              GOPT_BOOL, 0},
  {"auto_commit",             &W::auto_commit,                   nullptr,                              GOPT_BOOL, 0},
  {"master_host",             &W::master_host,                   nullptr,                              GOPT_STRING, 0},
  {"scp_cmd",                 &W::scp_cmd,                       nullptr,                              GOPT_STRING, 0},
  {"fontsize",                &W::default_font_size,              nullptr,                              GOPT_INT, 0},
  {"help_fontsize",           &E::help_font_size,                nullptr,                              GOPT_INT, 0},
  {"gui_fontsize",            &E::gui_font_size,                  nullptr,                              GOPT_INT, 0},
  {"list_fontsize",           &Q::list_font_size,                 nullptr,                              GOPT_INT, 0},
  {"query_fontsize",          &W::default_monoline_font_size,     nullptr,                              GOPT_INT, 0},
  {"num_columns",             &E::def_ncol,                       nullptr,                              GOPT_INT, 0},
  {"num_lines",               &E::def_nlin,                       nullptr,                              GOPT_INT, 0},
  {"alt_num_columns",         &E::alt_ncol,                       nullptr,                              GOPT_INT, 0},
  {"alt_num_lines",           &E::alt_nlin,                       nullptr,                              GOPT_INT, 0},
  {"wm_x_offset",             &E::wm_x_offset,                    nullptr,                              GOPT_INT, 0},
  {"wm_y_offset",             &E::wm_y_offset,                    nullptr,                              GOPT_INT, 0},
  {"adjust_offset",           &E::adjust_offset,                 nullptr,                              GOPT_INT, 0},
  {"click_interval",          &W::click_interval,                 nullptr,                              GOPT_INT, 0},
  {"checkpoint_interval",     &W::checkpoint_interval,            nullptr,                              GOPT_INT, 0},
  {"info_delay",              &E::info_delay,                    nullptr,                              GOPT_INT, 0},
  {"shape_timeout",           &W::shape_timeout,                  nullptr,                              GOPT_INT, 0},
  {"wheel_acceleration",      &W::wheel_normal,                   &W::wheel_accel,                      GOPT_INT, 0},
  {"show_launch_icon",        &E::show_launch_icon,              nullptr,                              GOPT_BOOL, 0},
  {"launch_icon_geometry",    &E::launch_icon_geometry,          nullptr,                              GOPT_STRING, 0},
  {"dir_umask",               &E::dir_umask,                     nullptr,                              GOPT_DIRLIST, 0},
  {"info_path",               &E::info_path,                     nullptr,                              GOPT_DIRLIST, 0},
  {"styles",                  nullptr,                            nullptr,                              GOPT_STYLES, 0},
  {"pop_emoji",               nullptr,                            nullptr,                              GOPT_POP_EMOJI, 0},
  {"pop_symbol",              nullptr,                            nullptr,                              GOPT_POP_SYMBOL, 0},
  {"drag_tab_modifiers",      &E::drag_tab_modifiers,             nullptr,                              GOPT_MODIFIERS, 0},
  {"linecomment_name",        &KovMode::linecomment_name,         nullptr,                              GOPT_STRING, 0},
  {"blockcomment_name",       &KovMode::blockcomment_name,        nullptr,                              GOPT_STRING, 0},
};
// The table is written in the order above. sort_global_options then sorts it by name in place, so
// the same index names a different row before and after the sort.
const int KovMode::n_g_options = N_GLOBAL_OPTIONS;

// A copy in the written order, taken just before sorting. Row i of this copy matches
// initial_var[i]; reset_global_options and dump_options walk it.
GOptionRec uns_g_options[N_GLOBAL_OPTIONS];

// Initial contents of every variable, taken before the first assignment, so
// that tests can start again from them.
static const int SLOT = 8;
// [row][0] holds var and [row][1] holds var2. Each slot must hold var_size bytes of the row's
// type, so a pointer must fit in SLOT.
static unsigned char initial_var[N_GLOBAL_OPTIONS][2][SLOT];
// Values that string options point at: kept for the life of the process,
// and so is the list (a list destroyed at exit would drop them unfreed).
static std::vector<char*>& kept_values = *new std::vector<char*>;

// The number of bytes saved and restored for a row. Colours, integers and modifier masks all count
// as int.
static size_t var_size(uint8_t type) {
  switch (type) {
    case GOPT_BOOL: return sizeof(bool);
    case GOPT_STRING:
    case GOPT_DIRLIST: return sizeof(char*);
    default: return sizeof(int);
  }
}

// Orders rows by name. The binary search in get_global_option_index depends on this order.
static int gopt_comp(const void* a, const void* b) {
  return strcmp(static_cast<const GOptionRec*>(a)->name, static_cast<const GOptionRec*>(b)->name);
}

// A first row still named "highlight_colour" means the table is unsorted. Once sorted, the first
// name is "accented_colour", so later calls return at once and the saved initial values stay those
// of the first call.
void sort_global_options() {
  if (strcmp(KovMode::g_options[0].name, "highlight_colour") != 0) return;
  memcpy(uns_g_options, KovMode::g_options, sizeof uns_g_options);
  for (int i = 0; i < N_GLOBAL_OPTIONS; i++) {
    const GOptionRec& r = uns_g_options[i];
    // Rows with no variable, such as styles and the pop-up keys, save nothing.
    if (r.var) memcpy(initial_var[i][0], r.var, var_size(r.type));
    if (r.var2) memcpy(initial_var[i][1], r.var2, var_size(r.type));
  }
  qsort(KovMode::g_options, N_GLOBAL_OPTIONS, sizeof(GOptionRec), gopt_comp);
}

// Returns at once while the table is unsorted, because uns_g_options and initial_var are still
// empty. Variables are restored before the kept buffers are freed, so no string option still
// points into a deleted value when this returns.
void reset_global_options() {
  if (strcmp(KovMode::g_options[0].name, "highlight_colour") == 0) return;  // never assigned
  for (int i = 0; i < N_GLOBAL_OPTIONS; i++) {
    const GOptionRec& r = uns_g_options[i];
    if (r.var) memcpy(r.var, initial_var[i][0], var_size(r.type));
    if (r.var2) memcpy(r.var2, initial_var[i][1], var_size(r.type));
  }
  // where is cleared so that get_global_option_ln no longer reports a place for options set
  // earlier.
  for (GOptionRec& r : KovMode::g_options) r.where = 0;
  KovWidget::pop_emoji = 0;
  KovWidget::pop_symbol = 0;
  KovMode::styles_value = nullptr;
  for (char* v : kept_values) delete[] v;
  kept_values.clear();
}

// A binary search that is only correct once sort_global_options has run. It returns -1 for an
// unknown name.
int KovMode::get_global_option_index(const char* name) {
  int lo = 0, hi = N_GLOBAL_OPTIONS - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = strcmp(name, g_options[mid].name);
    if (c == 0) return mid;
    if (c < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  return -1;
}

int KovMode::get_global_option_ln(const char* name, char*& file) {
  int i = get_global_option_index(name);
  file = nullptr;
  if (i < 0) return -1;
  uint32_t where = g_options[i].where;
  int index = static_cast<int>((where >> 20) & 0xff);
  if (index < n_included_files) file = included_files[index];
  return static_cast<int>(where & 0xfffff);
}

// Skips leading blanks, takes one optional sign, then needs a digit. Digits build up in a long
// long, and reading stops as soon as the magnitude passes 2^31, so "-2147483648" is accepted and
// "2147483648" is refused once the sign is applied. On failure neither s nor n changes; on success
// s points just past the digits.
static bool parse_int(const char*& s, int& n) {
  const char* p = s;
  while (*p == ' ' || *p == '\t' || *p == '\n') p++;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  if (*p < '0' || *p > '9') return false;
  long long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    if (v > 0x80000000LL) return false;
  }
  if (negative) v = -v;
  if (v > 0x7fffffffLL) return false;
  n = static_cast<int>(v);
  s = p;
  return true;
}

// The values each integer option takes. Only what cannot work is refused:
// a size or count of zero or below where one is needed, a negative period,
// and what overflows or leaves no window to use. X addresses a window's
// pixels with 16-bit signed numbers, so nothing on screen is larger than
// X_PIXELS; libharu draws text up to 600 points on pages the PDF export
// makes A4 (210 x 297 mm); periods and counts without a limit of their own
// take every int.
static const int X_PIXELS = 32767;
// The largest int, for options whose values have no limit of their own.
static const int ANY = 0x7fffffff;
// Font sizes are pixels: a character taller than the tallest screens made
// (8K, 4320 pixels) is never seen whole, and each size keeps its emoji
// pictures at that size, a few gigabytes beyond it.
static const int FONT_MAX = 4320;
//   name                   lo          hi           why
static const struct IntRange {
  const char* name;
  int lo, hi;
} int_ranges[] = {
    {"lift_width",           1,          X_PIXELS},  // a pixel at least, to be grabbed
    {"pdf_fontsize",         1,          600},       // libharu's largest text
    {"pdf_hmargin",          0,          104},       // mm: two margins leave text room on 210
    {"pdf_vmargin",          0,          148},       // mm: the same on 297
    {"fontsize",             1,          FONT_MAX},
    {"help_fontsize",        1,          FONT_MAX},
    {"gui_fontsize",         1,          FONT_MAX},
    {"list_fontsize",        1,          FONT_MAX},
    {"query_fontsize",       1,          FONT_MAX},
    {"num_columns",          1,          X_PIXELS},  // a window of one pixel a column
    {"num_lines",            1,          X_PIXELS},  // a window of one pixel a line
    {"alt_num_columns",      1,          X_PIXELS},
    {"alt_num_lines",        1,          X_PIXELS},
    {"wm_x_offset",          -X_PIXELS,  X_PIXELS},  // a place X can address
    {"wm_y_offset",          -X_PIXELS,  X_PIXELS},
    {"adjust_offset",        0,          X_PIXELS},  // columns added to a window
    {"click_interval",       0,          ANY},       // ms; 0: no multi-clicks
    {"checkpoint_interval",  0,          ANY},       // edits; 0: no backups
    {"info_delay",           0,          ANY},       // days
    {"shape_timeout",        0,          ANY},       // ms
    {"wheel_acceleration",   1,          X_PIXELS},  // lines: no window shows more
};

// Searched linearly. Every GOPT_INT row of g_options has an entry here. Any other name returns
// false and leaves lo and hi unset.
bool global_int_range(const char* name, int& lo, int& hi) {
  for (const IntRange& r : int_ranges)
    if (strcmp(r.name, name) == 0) {
      lo = r.lo;
      hi = r.hi;
      return true;
    }
  return false;
}

// An empty result means no error, either because n is in range or because the name has no range. n
// is a long long so that callers can pass values beyond int. For example, 700 for pdf_fontsize
// gives "pdf_fontsize out of range [1, 600] : 700".
std::string int_range_error(const char* name, long long n) {
  int lo, hi;
  if (!global_int_range(name, lo, hi) || (n >= lo && n <= hi)) return "";
  char message[160];
  snprintf(message, sizeof message, "%s out of range [%d, %d] : %lld", name, lo, hi, n);
  return message;
}

// Reports through syntax(), so the message goes wherever syntax() sends it for the caller.
static bool in_range(const GOptionRec& row, int n) {
  std::string error = int_range_error(row.name, n);
  if (error.empty()) return true;
  syntax("%s", error.c_str());
  return false;
}

// "%d %d": the number the value begins with, and a second one after blanks
// for rows that take two. What follows the numbers is not read ("3 abc" is
// 3, "1x4" is 1: configurations written so have always started); a value
// that begins with no number, a first number that does not fit an int, or
// one outside the option's range changes nothing.
static void set_int_option(GOptionRec& row, char* value) {
  const char* s = value;
  int first, second;
  if (!parse_int(s, first)) {
    syntax("integer value expected, got: '%s'", value);
    return;
  }
  // The second number is read from where the first one ended. In "3 abc" it fails, so two is
  // false.
  bool two = parse_int(s, second);
  // A row that takes one value still stores the first number when it is in range, then reports the
  // extra one: "5 6" for lift_width sets 5 and complains.
  if (two && !row.var2) {
    if (in_range(row, first)) *static_cast<int*>(row.var) = first;
    syntax("only one value expected, got two: '%s'", value);
    return;
  }
  // Both numbers are checked before either one is stored. "3 0" for wheel_acceleration changes
  // neither variable, because 0 is below its lower bound of 1.
  if (!in_range(row, first) || (two && !in_range(row, second))) return;
  *static_cast<int*>(row.var) = first;
  if (two) *static_cast<int*>(row.var2) = second;
}

// Every element of a "dir(n):dir(n)" list ends with a parenthesised number.
static bool valid_dir_list(const char* v) {
  // Values shorter than two characters, the empty one included, pass unchecked. Otherwise each
  // ':'-separated element needs at least three characters ending in "(digits)". "a(1):b(22)"
  // passes; "a(1):b" fails at "b", and a trailing ':' fails on its empty element.
  if (strlen(v) < 2) return true;
  const char* p = v;
  for (;;) {
    const char* end = strchr(p, ':');
    if (!end) end = p + strlen(p);
    const char* q = end;
    if (q - p < 3 || q[-1] != ')') return false;
    q -= 2;
    if (*q < '0' || *q > '9') return false;
    while (q > p && *q >= '0' && *q <= '9') q--;
    if (*q != '(') return false;
    if (!*end) return true;
    p = end + 1;
  }
}

// Decodes a value into the row's variables (pop-up keys into emoji and
// symbol); returns whether the row keeps the value text itself.
static bool decode_global(GOptionRec& row, char* value, int& emoji, int& symbol) {
  // Returns true only for string, directory-list and styles rows. They keep the value pointer
  // itself, so the caller must keep the buffer. The other types copy what they need out of it, and
  // the caller frees it.
  switch (row.type) {
    case GOPT_COLOUR:
      scan_colour(value, &row, static_cast<int>(strlen(value)), true);
      break;
    case GOPT_BOOL:
      if (strcmp(value, "true") == 0 || strcmp(value, "false") == 0)
        *static_cast<bool*>(row.var) = value[0] == 't';
      else
        syntax("Value must be 'true' or 'false', got: '%s'", value);
      break;
    case GOPT_INT:
      set_int_option(row, value);
      break;
    case GOPT_STRING:
      *static_cast<char**>(row.var) = value;
      return true;
    case GOPT_DIRLIST:
      *static_cast<char**>(row.var) = value;
      if (!valid_dir_list(value)) {
        *static_cast<char**>(row.var) = nullptr;
        syntax("Bad syntax for \"info_path\", got: '%s'", value);
      }
      return true;
    case GOPT_STYLES:
      KovMode::styles_value = value;
      return true;
    case GOPT_POP_EMOJI:
    // The key being set goes in as the first argument and the other pop-up key as the second.
    case GOPT_POP_SYMBOL: {
      bool is_emoji = row.type == GOPT_POP_EMOJI;
      char* v = value;
      get_modifier_key(is_emoji ? emoji : symbol, is_emoji ? symbol : emoji, v, true);
      break;
    }
    case GOPT_MODIFIERS: {
      // The mask starts at 0, so the option becomes exactly what modifier_specs builds, which is 0
      // if it adds nothing.
      int mask = 0;
      char* v = value;
      modifier_specs(mask, v, true);
      *static_cast<int*>(row.var) = mask;
      break;
    }
  }
  return false;
}

// Each backslash and newline, the comment lines that follow it and the
// blanks that begin the next line make one blank.
void join_continued_lines(char* value) {
  char* out = value;
  for (const char* p = value; *p;) {
    if (p[0] != '\\' || p[1] != '\n') {
      *out++ = *p++;
      continue;
    }
    p += 2;
    while (*p == '#') {
      const char* nl = strchr(p, '\n');
      p = nl ? nl + 1 : p + strlen(p);
    }
    while (*p == ' ' || *p == '\t') p++;
    if (out > value && out[-1] != ' ' && out[-1] != '\t') *out++ = ' ';
  }
  *out = 0;
}

// value must be a new[] buffer, and ownership passes here. It is either deleted, even for an
// unknown name, or kept in kept_values. A buffer kept by an earlier assignment of the same option
// stays there until reset_global_options. where is set before decoding, so a value the decoder
// rejects still records its place.
void set_global_option(char* name, char* value, uint32_t where) {
  int i = KovMode::get_global_option_index(name);
  if (i < 0) {
    syntax("unknown global option: '%s'", name);
    delete[] value;
    return;
  }
  GOptionRec& row = KovMode::g_options[i];
  row.where = where;
  // The styles' decoder reads its continued lines itself.
  if (row.type != GOPT_STYLES) join_continued_lines(value);
  if (decode_global(row, value, KovWidget::pop_emoji, KovWidget::pop_symbol))
    kept_values.push_back(value);
  else
    delete[] value;
}

// Decodes the value without using its result, to check it. Strings and styles are never refused.
// The value is copied into text because the decoders take a writable char*.
std::string global_value_error(int index, const char* value) {
  if (index < 0 || index >= N_GLOBAL_OPTIONS || !value) return "Syntax error";
  const GOptionRec& real = KovMode::g_options[index];
  if (real.type == GOPT_STRING || real.type == GOPT_STYLES) return "";
  // The decoders write into copies: the running values stay as they are.
  union Scratch {
    uint32_t colour;
    int number;
    bool flag;
    char* text;
  } first{}, second{};
  GOptionRec row = real;
  row.var = &first;
  row.var2 = real.var2 ? &second : nullptr;
  // The trial starts from the current pop-up keys, so the check sees them without changing them.
  int emoji = KovWidget::pop_emoji, symbol = KovWidget::pop_symbol;
  std::string text = value;
  SyntaxTrial trial;
  decode_global(row, &text[0], emoji, symbol);
  // The message is read after the decode, while trial still exists; an empty string means the
  // value was accepted.
  return trial.message();
}

// Names are padded to 22 columns but never cut, so that every line of the
// listing reads back as an assignment.
void KovMode::dump_options() {
  // Fills uns_g_options if needed, so the listing follows the order the table is written in, not
  // the alphabetical one.
  sort_global_options();
  printf("\nGlobal options:\n\n");
  for (const GOptionRec& r : uns_g_options) {
    if (!r.name) continue;  // before the first parse the copy is empty
    switch (r.type) {
      case GOPT_COLOUR:
        // The low byte of each colour is shifted out and the remaining 24 bits are printed as six
        // hex digits: 0xff000000 prints "#ff0000".
        if (r.var2)
          printf("%22s = #%6.6x #%6.6x\n", r.name, *static_cast<uint32_t*>(r.var) >> 8,
                 *static_cast<uint32_t*>(r.var2) >> 8);
        else
          printf("%22s = #%6.6x\n", r.name, *static_cast<uint32_t*>(r.var) >> 8);
        break;
      case GOPT_BOOL:
        printf("%22s = %s\n", r.name, *static_cast<bool*>(r.var) ? "true" : "false");
        break;
      case GOPT_INT:
        if (r.var2)
          printf("%22s = %d %d\n", r.name, *static_cast<int*>(r.var), *static_cast<int*>(r.var2));
        else
          printf("%22s = %d\n", r.name, *static_cast<int*>(r.var));
        break;
      case GOPT_STRING:
      case GOPT_DIRLIST: {
        const char* s = *static_cast<char**>(r.var);
        printf("%22s = %s\n", r.name, s ? s : "");
        break;
      }
      // The styles and pop-up key rows have no variable to print, so they are not listed.
      default:
        break;
    }
  }
}

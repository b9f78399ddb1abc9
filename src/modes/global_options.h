#pragma once
// The table of global options and the decoders of their values.
#include <cstdint>
#include <string>

// Value types of a global option.
enum GOptionType : uint8_t {
  GOPT_COLOUR = 0,     // uint32_t 0xRRGGBB00, optional second colour in var2
  GOPT_BOOL = 1,       // bool
  GOPT_INT = 2,        // int, optional second int in var2
  GOPT_STRING = 3,     // char*: the raw value
  GOPT_DIRLIST = 4,    // char*: "dir(n):dir(n)..."
  GOPT_STYLES = 5,     // the style declarations
  GOPT_POP_EMOJI = 6,  // pop-up key of the emoji list
  GOPT_POP_SYMBOL = 7, // pop-up key of the symbol list
  GOPT_MODIFIERS = 8,  // int: FLTK event-state mask
};

struct GOptionRec {
  const char* name;  // option name
  void* var;         // variable set (null for types 5-7)
  void* var2;        // second colour or second integer, or null
  uint8_t type;      // GOptionType
  uint32_t where;    // last assignment: (file index << 20) | line; 0 when never set
};

constexpr int N_GLOBAL_OPTIONS = 85;
extern GOptionRec uns_g_options[N_GLOBAL_OPTIONS];  // the table in file order

// Sorts KovMode::g_options by name once, keeping the file order in
// uns_g_options.
void sort_global_options();
// Sets a global option from its raw value (kept by string options).
void set_global_option(char* name, char* value, uint32_t where);
// Makes a value continued over lines (a backslash ending each line but the
// last) one line, in place, as reading the file does.
void join_continued_lines(char* value);
// The message that reading `value` for global option `index` (of the
// sorted table) would report, or "" when it reads; nothing is changed.
std::string global_value_error(int index, const char* value);
// The range of an integer option's values; false for an option without one.
bool global_int_range(const char* name, int& lo, int& hi);
// The message for the number n given to integer option `name` when it is
// out of the option's range, or "": the file, the option editor and the
// command line refuse the same numbers with the same words.
std::string int_range_error(const char* name, long long n);
// Puts every option variable back to its initial value (tests).
void reset_global_options();

// Modifier bits of FLTK's event state and of pop-up keys.
constexpr int MOD_SHIFT = 0x10000;
constexpr int MOD_POP_SHIFT = 0x20000;
constexpr int MOD_CTRL = 0x40000;
constexpr int MOD_ALT = 0x80000;
constexpr int MOD_META = 0x400000;

bool scan_colour(char* value, GOptionRec* row, int length, bool report);
int get_ul_list(char* list, bool report);

// One paragraph delimiter: a pattern and its kind (0 par-ind, 1 par-noind,
// 2 not-par); an array of them ends with a null pattern.
struct ParDelimiter {
  char* pattern;
  uint8_t kind;
};
ParDelimiter* decode_par(char* value);
void free_par(ParDelimiter* list);

bool get_modifier_key(int& key, int& other_key, char*& value, bool report);
bool modifier_specs(int& mask, char*& value, bool report);

class KovWidget;
// A changed global font size or colour in one view.
void set_view_font_size(KovWidget* v, int size);
void apply_global_colour(KovWidget* v, void* variable);

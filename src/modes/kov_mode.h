#pragma once
// One editing mode: everything that depends on the kind of text edited
// (delimiters, keymap, styles and their attributes, tab, wrap and spelling
// settings). Built from a "defmode" on top of its base mode, and kept in the
// registry (KovSettings::the_modes) for the life of the process.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class KovBuffer;
struct ColourState;
class ColourMarks;
struct GOptionRec;
struct KovMap;
struct ModeInfo;
struct ParDelimiter;
struct Alias;
struct DictRecord;
class KovWidget;

// One alternative of an attribute's pattern, split once when the mode is
// built: the colouriser tries only those that can start at a byte.
struct PatternAlternative {
  std::string text;             // the alternative, without its '|'
  bool anchored = false;        // it begins with '^': only at a line start
  unsigned char starts[32] = {};  // bit c: a match can start with byte c
};

// One row of the mode option table: the option's name and its code (0-43
// the fixed options, 44 and up the options of the declared styles).
struct ModeOption {
  const char* name;
  uint16_t code;
};

// One row of the style table: a style or alias name and its style code.
struct StyleName {
  const char* name;
  uint16_t code;
  uint16_t is_alias;
};

constexpr int MODE_STYLES = 32;           // style codes 0-31
constexpr int MODE_USER_FONTS = 8;        // user_font_1 ... user_font_8
constexpr int MODE_OPTION_CODES = 168;    // fixed options and the four per style code
constexpr int MAX_MODE_OPTIONS = 683;     // rows of the option table
constexpr int MAX_STYLE_NAMES = 160;      // rows of the style table
constexpr uint32_t NO_COLOUR = 0xffffffff;  // a colour not given

// One slot of a mode's keyword table.
struct KeywordRec {
  char* word;      // owned, NUL-terminated; null: empty slot, or a length marker among the patterns
  int32_t len;     // bytes of word; in a pattern slot the sort key (-1 variable, -2 empty)
  int32_t style;   // style code of the keyword's own bytes
  int32_t style2;  // second-style rule: NO_RULE, 1-99 next word, <0 previous word, >=100 word before ';'
  int32_t origin;  // 0 plain word, 1 fixed word holding colour delimiters, -1 learned while colouring
};
constexpr int KW_HASH_SLOTS = 4096;        // open-addressing part of a new table; it doubles as words come
constexpr int32_t KW_EMPTIED = -1;         // len of an emptied hash slot: probes go on past it
constexpr int KW_PATTERN_SLOTS = 64;       // pattern slots after it; the last always stays empty
constexpr int KW_TABLE_SLOTS = KW_HASH_SLOTS + KW_PATTERN_SLOTS;
constexpr int32_t KW_NO_RULE = 123456;     // style2 of a keyword without a second-style rule

struct KovMode {
  // Word delimiters of a view without a mode.
  static const char* const default_delimiters;

  KovMode() = default;
  // Strings may be null (not given); the integers use -1 and the booleans
  // -1 for not given. Unset options come from the base mode, or from
  // "Fundamental" when the base is absent or unknown.
  KovMode(const char* name, const char* word_delimiters, const char* keytable, const char* colour_delimiters,
          const char* keywords, const char* alias, const char* main_dictionary, const char* suffix,
          const char* include_directive, const char* magic, char* const* submode_names, const char* charset,
          const char* base_name, int wrap_column, int ascii_quote, int auto_wrap, int auto_spell_check,
          const char* user_dictionary, const char* alt_dictionary, int display_line_number, int tabsize,
          int indent_with_tabs);
  ~KovMode();
  KovMode(const KovMode&) = delete;
  KovMode& operator=(const KovMode&) = delete;

  char name[64] = "";                        // "Fundamental", "C", ...
  const char* delimiters = default_delimiters;  // bytes that end a word
  unsigned char display_line_number = 0;     // views start with the line-number gutter
  unsigned char ascii_quote = 0;             // pasted U+2019 becomes an ASCII quote
  int tab_size = 4;                          // tab width in blanks
  int line_spacing_offset = 0;               // pixels added to the font height per row
  KovMap* keymap = nullptr;                  // key bindings; null: the built-in map of the widget
  // --- read by the editing commands (src/modes/mode_patterns_match.cpp) ---
  static bool stop_filtering;                // the colouriser pauses while many edits run
  // Anchored match of one pattern (no '|'): bytes consumed, 0 for none.
  static int re_match(const char* pattern, const unsigned char* text);
  // The same over the '|' alternatives of a pattern, reading before `end`:
  // the first non-zero result. An alternative that begins with '^' is tried
  // only when `line_start` says the text starts a line.
  static int re_match_alt(const char* pattern, const unsigned char* text, const unsigned char* end,
                          bool line_start = true);
  // Copies the alternative at p (up to an unescaped '|') into alt; the start
  // of the next one, or null after the last.
  static const char* next_alternative(const char* p, std::string& alt);
  // The alternatives of a pattern, each with the bytes it can start with;
  // with `naming`, those that hold "\1" go there and not to `out`.
  static void split_alternatives(const char* pattern, std::vector<PatternAlternative>& out,
                                 std::vector<std::string>* naming = nullptr);
  // The line before next_line ends with a coloured closing delimiter.
  bool end_of_closing_att(unsigned char* next_line);

  // --- mode definitions (src/modes/mode_build.cpp, mode_options.cpp) ---
  KovMode* base = nullptr;                   // the mode named as base; null when none or unknown
  char* colour_delimiters = nullptr;         // bytes that end words for colouring (blank, tab, newline first)
  char* suffix = nullptr;                    // file-name patterns of mode choice; not inherited
  char* include_directive = nullptr;         // patterns naming included files; not inherited
  char* magic = nullptr;                     // content patterns of mode choice; not inherited
  char* process_command = nullptr;           // shell command of process-buffer; not inherited
  char* keyword_text = nullptr;              // keywords, variables expanded; the keyword table's source
  char* alias_text = nullptr;                // aliases, variables expanded; the alias table's source
  char* main_dictionary = nullptr;           // absolute paths of the dictionaries
  char* alt_dictionary = nullptr;
  char* user_dictionary = nullptr;
  ParDelimiter* par_delimiters = nullptr;    // paragraph delimiters, ended by a null pattern
  unsigned char utf8 = 0;                    // charset is "utf8"
  unsigned char auto_wrap = 0;
  unsigned char auto_spell_check = 0;
  unsigned char indent_with_tabs = 1;
  unsigned char language_recheck = 0;
  unsigned char infer_language = 1;
  unsigned char stop_on_comment = 0;
  unsigned char quote_in_attributes = 0;     // some style's delimiters hold a quote character
  unsigned char jump_type = 127;             // underline kinds the jump commands stop at
  unsigned char has_attributes = 0;          // some style has an opening delimiter: colouring runs
  int wrap_column = 0;                       // column of automatic wrapping; 0: none
  int priority = 5;                          // tie-break of mode choice, 0-9
  int magic_count = 0;                       // scratch of mode choice: magic matches
  float trial_score = 0;                     // scratch of mode choice: score
  bool owns_keymap = false;                  // keymap was made for this mode (a keytable was given)
  char* owned_delimiters = nullptr;          // what delimiters points at when the mode set them

  // Per style code.
  uint32_t colour[MODE_STYLES] = {};         // screen colour 0xRRGGBB00
  uint32_t pdf_colour[MODE_STYLES] = {};     // colour in PDF exports
  uint16_t style_attr[MODE_STYLES] = {};     // font code | colour slot << 8
  int pdf_font[MODE_STYLES] = {};            // font code in PDF exports
  char* open_att[MODE_STYLES] = {};          // opening delimiter pattern of the style's attribute
  char* close_att[MODE_STYLES] = {};         // closing delimiter pattern
  int att_flags[MODE_STYLES] = {};           // 1 colour-begin, 2 colour-end, 4 spell-check, 8 nested
  unsigned char open_len[MODE_STYLES] = {};  // literal length of the opening pattern, 0 if a pattern
  unsigned char close_len[MODE_STYLES] = {}; // literal length of the closing pattern
  char* submode_names[MODE_STYLES] = {};     // mode that colours inside the style
  KovMode* submodes[MODE_STYLES] = {};       // submode_names resolved after the configuration is read
  // Per byte value: the style codes whose opening (closing) pattern can start
  // at that byte, increasing, ended by 0.
  unsigned char open_list[256][MODE_STYLES] = {};
  unsigned char close_list[256][MODE_STYLES] = {};
  // The same lists for a byte that does not start a line: without the
  // attributes whose alternatives that start with the byte all begin with '^'.
  unsigned char open_list_mid[256][MODE_STYLES] = {};
  unsigned char close_list_mid[256][MODE_STYLES] = {};
  std::vector<PatternAlternative> open_alts[MODE_STYLES];   // open_att split at its '|'
  std::vector<PatternAlternative> close_alts[MODE_STYLES];  // close_att split at its '|'
  // A closing pattern holding "\1" closes only where the text that the
  // group \( \) of the opening pattern matched stands (a here-document's
  // own word).
  unsigned char close_names_opening[MODE_STYLES] = {};
  // The opening alternatives that hold "\1": not openings where the
  // attribute is not open, but inside it, with "\1" its opening's name,
  // they open it again (an #if inside an #if 0 group).
  std::vector<std::string> reopen_alts[MODE_STYLES];
  // The brackets whose closing one is a closing alternative of a nested
  // attribute ("$(" ... ")"): 1 "()", 2 "[]", 4 "{}". Such brackets nest
  // inside it, and it closes only at its own.
  unsigned char inner_bracket[MODE_STYLES] = {};
  // The length matched at text by the first alternative that matches, as
  // re_match_alt does with the pattern they were split from; 0 for none.
  static int match_alternatives(const std::vector<PatternAlternative>& alts, const unsigned char* text,
                                const unsigned char* end, bool line_start);

  int user_font[MODE_USER_FONTS] = {};       // FLTK fonts of user_font_1 ... _8
  int user_font_size[MODE_USER_FONTS] = {};  // their size offsets
  unsigned char user_font_inherit[MODE_USER_FONTS] = {};  // not set by this mode's definition

  // Where each inheritable option came from: null when the mode sets it.
  KovMode* option_source[MODE_OPTION_CODES] = {};
  KovMode* att_source[MODE_STYLES][3] = {};  // opening, closing, flags of each attribute

  static ModeOption options[MAX_MODE_OPTIONS];  // mode options, sorted by name
  static int n_options;
  static StyleName style_names[MAX_STYLE_NAMES];  // styles and aliases, sorted by name
  static int n_style_names;
  static int n_style_code;                   // next free style code
  static int next_font, next_style, next_colour, next_submode;  // codes of the next style's options
  static uint32_t* md_line_num[64];          // per mode slot (MAX_MODES) and option row: place of definition
  static int line_comment_idx, block_comment_idx;  // style codes of comments; -1 unknown
  static int st_user_font[MODE_USER_FONTS];  // user fonts a new definition starts from
  static int st_user_font_sizes[MODE_USER_FONTS];

  static void get_styles(char* value);
  static void make_style_options(char names[][64], int count);
  static char* style_to_attr(const char* style, char* stem);  // stem holds 64 bytes
  static bool check_comment_style(bool report);
  static void trim_md_line_num();
  static int get_mode_option_index(const char* name);
  static int get_mode_option_ln(const char* name, char*& file, int& index, int mode);
  static int get_mode_option_ln(int code, char*& file, int& index, int mode);
  static int re_length(char* pattern, bool& fixed);
  void build_attribute_lists();

  // --- keyword tables and the colouriser (src/modes/keywords.cpp, colouriser*.cpp) ---
  KeywordRec* keyword_table = nullptr;       // kw_hash_slots + KW_PATTERN_SLOTS slots; null without keywords
  int kw_hash_slots = KW_HASH_SLOTS;         // size of the hash part, a power of two
  int kw_hash_used = 0;                      // hash slots holding a word or emptied
  KeywordRec* kw_patterns() const { return keyword_table + kw_hash_slots; }  // the pattern slots
  int home_slot(const char* word, int len) const;
  void grow_keyword_table();                 // doubles the hash part; slot numbers change
  void empty_keyword_slot(int slot);
  unsigned char is_cdelim[256] = {};         // colour delimiters (and NUL) as a byte table
  static const unsigned char* the_match;     // start of the group of the last pattern match, or null
  static int whole_match;                    // length of the last match, group or not
  static unsigned learned_words;             // counts changes of the learned words while colouring
  void make_keyword_table(const char* text);
  void free_keyword_table();
  static int hash(const char* word, int len);
  int intern(const char* word, int style, int len, int origin);
  int get_one_char_keyword(char c);
  void forget_learned_words();               // empties every slot of origin -1
  static int string2style(const char* name);
  static const char* style2string(int code);
  void colorise_buffer(unsigned char* p, unsigned char* s, unsigned char* end, int state, bool lookahead);
  void color_next(unsigned char* after, int slot, bool lookahead);
  static bool recoloured_beyond;             // the last edit's recolouring went past its lines
  // An edit's recolouring may stop at the first line start past
  // colour_limit (null: none); colour_stopped is then that line start, else
  // null, and colour_stopped_state the whole colouring state there.
  static const unsigned char* colour_limit;
  static unsigned char* colour_stopped;
  static ColourState colour_stopped_state;
  static const unsigned char* colour_ran_from;  // what the last recolouring went over
  static const unsigned char* colour_ran_to;
  static ColourMarks* colour_marks;          // the marks of the store being coloured; null lays none
  static KovBuffer* colouring_buffer;        // the buffer being coloured, told what was restyled
  // Colours on from the line of `from` (whose previous line's state holds,
  // or at a line start the whole state *resume when known) until, with
  // resync, the old colouring holds again past resync_floor, or past
  // `limit`, at the first line start whatever its state; where it stopped
  // at the limit, with the state there in *resume, or null.
  unsigned char* continue_colouring(KovBuffer* w, unsigned char* from, const unsigned char* limit, bool resync,
                                    ColourState* resume = nullptr, const unsigned char* resync_floor = nullptr);
  // Words learned from the files a buffer includes, the others forgotten.
  void prepare_learning(KovBuffer* w);
  bool teaches_words() const;                // some keyword has a second-style rule
  // Whether colouring [p, end), in whatever state, may teach a word: a
  // keyword with a second-style rule stands in it (also inside a longer
  // word), or a pattern keyword has a rule.
  bool may_teach(const unsigned char* p, const unsigned char* end) const;
  // Some keyword teaches the word before the last ';' of its line.
  bool teaches_before_semicolon() const;
  // The whole text from state 0, as often as it takes the learned words to settle.
  void colour_whole(unsigned char* text_start, unsigned char* style_start, unsigned char* text_end);
  void filter_curline(unsigned char*& point, unsigned char*& style_at_point, unsigned char*& text_end,
                      unsigned char*& text_start);
  void filter_buffer(KovBuffer* w, unsigned char*& text_start, unsigned char*& style_start,
                     unsigned char*& text_end);
  // Recolours from the line holding `from` until, past the line of `upto`,
  // a line ends in the state it ended in before.
  void filter_lines(KovBuffer* w, unsigned char* from, unsigned char* upto);
  void colorise_included(unsigned char* p, unsigned char* end);
  int last_style_code() const;               // highest declared style code

  // --- configuration language (src/modes/config_*.cpp, global_options.cpp) ---
  static const char* config_file;            // file being read, for messages; null for the built-in text
  static bool exit_on_syntax;                // a configuration error ends the program (start-up only)
  static bool syntax_error;                  // an error was reported while errors were not fatal
  static const int MAX_INCLUDE = 64;         // include depth and number of configuration files
  static const char* cf_stack[MAX_INCLUDE];  // file names of the including files
  static int ln_stack[MAX_INCLUDE];          // their line numbers
  static int fi_stack[MAX_INCLUDE];          // their indexes in included_files
  static int cf_sp;                          // include stack pointer, moves down from MAX_INCLUDE
  static char* included_files[MAX_INCLUDE];  // every configuration file opened; 0 is the main one
  static int n_included_files;
  static int current_file_index;             // index in included_files of the file being read
  static ModeInfo* _cmi;                     // the "defmode" being parsed, null outside one
  static const int MAX_MODES = 64;
  static ModeInfo* mode_definitions[MAX_MODES];  // parsed "defmode"s, in order, for mode building
  static int n_mode_definitions;
  static GOptionRec g_options[];             // global options, sorted by name after the first parse
  static const int n_g_options;
  static bool show_config_file;              // option show_config_file
  static class KovEdit* the_config_window;   // the window of the configuration views, made on first use
  static char* linecomment_name;             // option linecomment_name
  static char* blockcomment_name;            // option blockcomment_name
  static char* styles_value;                 // last value of the option styles, decoded with the modes

  static void anasyn(char* text);
  static bool anasyn(FILE* f);               // false when the file cannot be read
  static void parse_inst(char*& p, bool execute, bool inside_mode);
  static bool push_config_file(const char* name);
  static void pop_config_file();
  static void subst_vars(char* s, int size);
  static void dump_variables();
  static void dump_options();
  static char* mod2str(int mask, char* out);
  static char* pop_modifier2str(int key, char* out);
  static int get_global_option_index(const char* name);
  static int get_global_option_ln(const char* name, char*& file);

  // --- dictionaries, alias table and word completion (src/spelling/*.cpp) ---
  enum { DICT_MAIN = 0, DICT_ALT = 1, DICT_USER = 2 };
  Alias* dict[3] = {};                       // main, alternate, personal tables (null-ended)
  int dict_count[3] = {};                    // their entries
  uint16_t* dict_freq[2] = {};               // use counts of main and alternate
  unsigned char dict_lang[2] = {127, 127};   // languages of main and alternate
  DictRecord* user_record = nullptr;         // the personal dictionary's record, even when empty
  bool dicts_loaded = false;                 // the dictionary options have been read
  std::string unread_dictionary;             // one this mode could not read, not yet shown in a window
  Alias* alias_table = nullptr;              // the alias list as a table, in file order
  int alias_count = 0;
  bool alias_built = false;                  // alias_table was made from alias_text
  static DictRecord* all_dicts;              // every dictionary read, in load order
  static const char* const lang_code[6];
  static const char* const lang_name[6];
  static const char* const lang_words[6][8];
  static Alias* make_alias_table(unsigned char* text, int& count, bool sort, unsigned char** text_copy,
                                 bool unique, bool* resorted);
  void load_dictionary(char* path, int kind);
  void load_dictionaries();                  // once: the three dictionary options
  static void save_frequencies();
  int add_to_dict(unsigned char* word, int length);
  void build_alias_table();                  // once, from alias_text
  Alias* get_first(unsigned char* prefix, int length, KovWidget* widget, int source, bool from_alias_table);
  Alias* get_next(unsigned char* prefix, int length, KovWidget* widget, Alias* current, int source,
                  bool from_alias_table);

  // --- interactive option editing (src/modes/option_editor.cpp) ---
  static bool allow_edit_config;             // option editing allowed; cleared for good when a configuration view is made writable
  static void unre_global_option(int row, char* value);      // applies a value text to a global option
  void unre_mode_option(int index, char* value);             // applies a value text to a mode option, and to the modes inheriting it
  bool apply_mode_option(int index, char* value);            // the same; false (with a status message) when refused
  static void reapply_mode_option(KovMode* mode, int index, char* value);  // the same, then every view takes its mode again
  char* get_mode_option_value(int index, char* buf);         // the option's value as text; buf holds 256 bytes
  static char* rgb_option2string(char* buf, int colour, unsigned* second);  // buf holds 256 bytes
  static void show_global_changes_effect(void* variable);
  static void edit_global_option(char* name);
  static char* global_option_text(int row, char* buf);       // the option's value as text; buf holds 256 bytes
  // What the option editors do with an answer: the value is tried with the
  // decoders of the configuration (a value the next start would refuse is
  // refused here, with its message in the help window's status line),
  // applied to the running program and written at the option's place of
  // definition. False when refused or not written.
  static bool set_global_option_text(int row, const char* value);
  static bool set_mode_option_text(KovMode* mode, int index, const char* value, const char* file, int line);
  static void edit_mode_option(KovMode* mode, int index, char* file, int line);

  // --- the manual's templates printed with their values (src/help/kov_manual.cpp) ---
  static int update_man1(char* dst, const char* tmpl);  // length written, at most 262,144 bytes
  static int update_man2(char* dst, const char* tmpl);
  static int update_man3(char* dst, const char* tmpl);
};

// The two modes every process has before any configuration is read: "MonoLine"
// for single-line inputs and "Fundamental", the root of all others. Built on
// first use; never freed.
KovMode* builtin_mono_mode();
KovMode* builtin_fundamental_mode();
// Builds both (once) and puts "Fundamental" in slot 0 of the registry.
void init_builtin_modes();
// After a configuration is read: declared styles, comment styles, the place
// arrays of unused slots, and the submodes resolved by name.
void finish_modes();
// Forgets every mode, style and mode option (tests).
void reset_modes();

// An attribute definition: "none", or two quoted delimiters and four booleans
// (colour-begin, colour-end, spell-check, nested). Cut in place.
bool decode(char*& open, char*& close, int& flags, char* text, bool report);
// A font descriptor: one or two names of the standard fonts; returns the
// screen font and sets the PDF font.
int get_fontdef(char*& value, int& pdf_font);
// The message that reading `value` for mode option `option` in a definition
// of mode_name would report, or "" when it reads; nothing is changed.
std::string mode_value_error(const char* mode_name, const char* option, const char* value);
// A style's colour option, "#rrggbb [#rrggbb]": screen and PDF colour (0
// when absent); reports and returns false when it does not read.
bool read_style_colour(char* value, uint32_t& screen, uint32_t& pdf);
// Name of the standard font number i of font descriptors; null past the last.
const char* std_font_name(int i);

// The colourings run while it lives are of this buffer's text: they lay
// and read its marks inside long lines and tell it what they restyled.
struct ColouringMarks {
  ColourMarks* was;
  KovBuffer* was_buffer;
  explicit ColouringMarks(KovBuffer* w);
  ~ColouringMarks();
};

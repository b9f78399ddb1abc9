// Building a mode: the constructor that inherits every option a definition
// leaves unset, post_process that turns a parsed "defmode" into a registered
// mode, and the per-byte lists that tell the colouriser which attributes can
// open or close at a byte.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/kov_widget.h"
#include "core/paths.h"
#include "modes/config_lexer.h"
#include "modes/config_parser.h"
#include "modes/global_options.h"
#include "modes/kov_settings.h"
#include "modes/mode_info.h"
#include "modes/mode_values.h"

// Codes of the inheritable options, as in the option table.
enum {
  // The codes index option_source; SRC_FONT, SRC_COLOUR and SRC_SUBMODE are bases to which a style
  // index k is added, so the colour of style 3 is recorded at 104 + 3 = 107.
  SRC_CHARSET = 1, SRC_MAIN_DICTIONARY = 4, SRC_LANGUAGE_RECHECK = 6, SRC_PARAGRAPH_DELIMITERS = 7,
  SRC_WRAP_COLUMN = 8, SRC_COLOUR_DELIMITERS = 9, SRC_INFER_LANGUAGE = 11, SRC_KEYTABLE = 12,
  SRC_TABSIZE = 15, SRC_AUTO_WRAP = 32, SRC_WORD_DELIMITERS = 33, SRC_AUTO_SPELL_CHECK = 34,
  SRC_USER_DICTIONARY = 35, SRC_ALT_DICTIONARY = 36, SRC_LINE_SPACING_OFFSET = 37,
  SRC_DISPLAY_LINE_NUMBER = 38, SRC_INDENT_WITH_TABS = 39, SRC_STOP_ON_COMMENT = 40, SRC_ASCII_QUOTE = 42,
  SRC_TEXT_FONT = 43, SRC_FONT = 41, SRC_COLOUR = 104, SRC_SUBMODE = 136
};

// Size of the scratch buffer for variable expansion, so an expanded text keeps at most 65535
// characters plus its terminator.
static const int KEYWORD_TEXT_SIZE = 65536;

// Null in gives null out; otherwise the caller owns an exact-length copy and frees it with
// delete[].
char* copy_string(const char* s) {
  if (!s) return nullptr;
  size_t n = strlen(s);
  char* c = new char[n + 1];
  memcpy(c, s, n + 1);
  return c;
}

// Blank, tab and newline, then the given characters.
char* delimiter_set(const char* given) {
  // The three whitespace bytes come first, so ",;" becomes " \t\n,;"; n + 4 covers the prefix, the
  // given text and the terminator. given must not be null.
  size_t n = strlen(given);
  char* d = new char[n + 4];
  memcpy(d, " \t\n", 3);
  memcpy(d + 3, given, n + 1);
  return d;
}

// Styles 0 to 2 are not searched; any single or double quote in an opening or closing text of
// style 3 up gives true.
bool attributes_hold_quotes(const KovMode* m) {
  for (int k = 3; k < MODE_STYLES; k++)
    for (const char* t : {m->open_att[k], m->close_att[k]})
      if (t && (strchr(t, '"') || strchr(t, '\''))) return true;
  return false;
}

// The list ends at an entry with a null pattern; each pattern is copied and the terminator
// rebuilt, so two entries give an array of three that the new mode owns.
static ParDelimiter* copy_par(const ParDelimiter* list) {
  if (!list) return nullptr;
  int n = 0;
  while (list[n].pattern) n++;
  ParDelimiter* c = new ParDelimiter[n + 1];
  for (int i = 0; i < n; i++) c[i] = {copy_string(list[i].pattern), list[i].kind};
  c[n] = {nullptr, 0};
  return c;
}

// An unset flag: the source's value, or the default without a source.
static unsigned char flag(int given, KovMode* src, unsigned char KovMode::*field, unsigned char dflt,
                          KovMode*& source) {
  // given is tri-state: negative means unset. Any set value is reduced to 0 or 1, so 5 stores 1,
  // and source becomes null to mark the value as given.
  if (given >= 0) {
    source = nullptr;
    return static_cast<unsigned char>(given != 0);
  }
  // When unset, source records src even if it is null, and the default applies only without a
  // source.
  source = src;
  return src ? src->*field : dflt;
}

// Expands into a 64 KiB scratch buffer and keeps an exact-length copy; on overflow it reports a
// syntax error and keeps an empty string, not null.
static char* expanded(const char* text) {
  if (!text) return nullptr;
  char* out = new char[KEYWORD_TEXT_SIZE];
  if (!expand_variables(text, out, KEYWORD_TEXT_SIZE)) {
    syntax("text too long after expanding its variables (max = %d)", KEYWORD_TEXT_SIZE - 1);
    out[0] = 0;
  }
  char* kept = copy_string(out);
  delete[] out;
  return kept;
}

// Every negative int and every null text means unset. src is the named base if found, else slot 0
// once any mode is registered, else null for the first mode. For each option, option_source gets
// null when the definition gave it and src when it was inherited.
KovMode::KovMode(const char* name_, const char* word_delimiters, const char* keytable,
                 const char* colour_delimiters_, const char* keywords, const char* alias,
                 const char* main_dictionary_, const char* suffix_, const char* include_directive_,
                 const char* magic_, char* const* submode_names_, const char* charset, const char* base_name,
                 int wrap_column_, int ascii_quote_, int auto_wrap_, int auto_spell_check_,
                 const char* user_dictionary_, const char* alt_dictionary_, int display_line_number_,
                 int tabsize, int indent_with_tabs_) {
  // snprintf truncates a long name to fit the array and always terminates it.
  snprintf(name, sizeof name, "%s", name_ ? name_ : "");
  // An unknown base name leaves base null, so inheritance falls back to slot 0.
  base = base_name ? KovSettings::name2mode(base_name) : nullptr;
  KovMode* src = base ? base : KovSettings::n_modes > 0 ? KovSettings::the_modes[0] : nullptr;

  // An inherited set is copied, not shared, so each mode frees its own string in the destructor;
  // delimiters only aliases owned_delimiters.
  if (word_delimiters) owned_delimiters = delimiter_set(word_delimiters);
  else owned_delimiters = copy_string(src ? src->delimiters : " \t\n");
  delimiters = owned_delimiters;
  option_source[SRC_WORD_DELIMITERS] = word_delimiters ? nullptr : src;
  if (colour_delimiters_) colour_delimiters = delimiter_set(colour_delimiters_);
  else colour_delimiters = copy_string(src && src->colour_delimiters ? src->colour_delimiters : " \t\n");
  option_source[SRC_COLOUR_DELIMITERS] = colour_delimiters_ ? nullptr : src;

  display_line_number =
      flag(display_line_number_, src, &KovMode::display_line_number, 0, option_source[SRC_DISPLAY_LINE_NUMBER]);
  indent_with_tabs = flag(indent_with_tabs_, src, &KovMode::indent_with_tabs, 1, option_source[SRC_INDENT_WITH_TABS]);
  ascii_quote = flag(ascii_quote_, src, &KovMode::ascii_quote, 0, option_source[SRC_ASCII_QUOTE]);
  auto_wrap = flag(auto_wrap_, src, &KovMode::auto_wrap, 0, option_source[SRC_AUTO_WRAP]);
  auto_spell_check = flag(auto_spell_check_, src, &KovMode::auto_spell_check, 0, option_source[SRC_AUTO_SPELL_CHECK]);
  // Only a charset spelled exactly "utf8" turns utf8 on; any other given charset turns it off.
  if (charset) utf8 = strcmp(charset, "utf8") == 0;
  else utf8 = src ? src->utf8 : 0;
  option_source[SRC_CHARSET] = charset ? nullptr : src;

  // A tabsize of 0 counts as given; only a negative value inherits.
  if (tabsize >= 0) tab_size = tabsize;
  else tab_size = src ? src->tab_size : KovWidget::default_tab_equiv;
  option_source[SRC_TABSIZE] = tabsize >= 0 ? nullptr : src;
  if (wrap_column_ >= 0) wrap_column = wrap_column_;
  else wrap_column = src ? src->wrap_column : 0;
  option_source[SRC_WRAP_COLUMN] = wrap_column_ >= 0 ? nullptr : src;

  // Submode names exist only from style 3 up; each mode owns a copy, whether given or inherited.
  for (int k = 3; k < MODE_STYLES; k++) {
    const char* given = submode_names_ ? submode_names_[k] : nullptr;
    submode_names[k] = copy_string(given ? given : src ? src->submode_names[k] : nullptr);
    option_source[SRC_SUBMODE + k] = given ? nullptr : src;
  }

  // Modes without a key table share their base's keymap or the default one.
  if (!KovWidget::default_trans_table) KovWidget::init_command_table();
  KovMap* from = base ? base->keymap : KovWidget::default_trans_table;
  // A mode named "Diff" starts from the diff table even when it has a base.
  if (strcmp(name, "Diff") == 0) from = KovWidget::diff_trans_table;
  // Overrides go onto a duplicate so the shared table stays untouched; owns_keymap tells the
  // destructor to delete only such a copy, never a shared keymap.
  if (keytable) {
    keymap = KovWidget::override_keymap(keytable, KovWidget::duplicate_keymap(from));
    owns_keymap = true;
  } else {
    keymap = from;
  }
  option_source[SRC_KEYTABLE] = keytable ? nullptr : src;

  // Paths are kept absolute; the dictionaries load them.
  auto path = [](const char* p) { return p ? copy_string(abspath(nullptr, p)) : nullptr; };
  main_dictionary = main_dictionary_ ? path(main_dictionary_) : src ? copy_string(src->main_dictionary) : nullptr;
  alt_dictionary = alt_dictionary_ ? path(alt_dictionary_) : src ? copy_string(src->alt_dictionary) : nullptr;
  user_dictionary = user_dictionary_ ? path(user_dictionary_) : src ? copy_string(src->user_dictionary) : nullptr;
  option_source[SRC_MAIN_DICTIONARY] = main_dictionary_ ? nullptr : src;
  option_source[SRC_ALT_DICTIONARY] = alt_dictionary_ ? nullptr : src;
  option_source[SRC_USER_DICTIONARY] = user_dictionary_ ? nullptr : src;

  // Not inherited: a derived mode repeats its base's lists when it wants them.
  keyword_text = expanded(keywords);
  alias_text = expanded(alias);
  suffix = copy_string(suffix_);
  include_directive = copy_string(include_directive_);
  magic = copy_string(magic_);

  // colour[2] is a placeholder here; post_process overwrites colours 0 to 2 with the widget
  // defaults.
  colour[0] = KovWidget::default_foreground_colour;
  colour[1] = KovWidget::default_fold_mark_colour;
  colour[2] = 0xE000FF00;
  // The style index sits in the high byte and the font in the low byte, starting at font 0, so
  // style 5 gets 0x0500 until post_process adds its font.
  for (int k = 0; k < MODE_STYLES; k++) style_attr[k] = static_cast<uint16_t>(k << 8);
  make_keyword_table(keyword_text);
}

// Frees everything the constructor and post_process copied; delimiters is not freed on its own,
// and the keymap only when the mode owns it.
KovMode::~KovMode() {
  free_keyword_table();
  delete[] owned_delimiters;
  delete[] colour_delimiters;
  delete[] suffix;
  delete[] include_directive;
  delete[] magic;
  delete[] process_command;
  delete[] keyword_text;
  delete[] alias_text;
  delete[] main_dictionary;
  delete[] alt_dictionary;
  delete[] user_dictionary;
  free_par(par_delimiters);
  for (int k = 0; k < MODE_STYLES; k++) {
    delete[] open_att[k];
    delete[] close_att[k];
    delete[] submode_names[k];
  }
  if (owns_keymap) KovWidget::delete_keymap(keymap);
}

// --- the colouriser's per-byte lists ---

// Characters of a delimiter that is plain text, an escaped pair counting
// one; 0 when it is a pattern.
static unsigned char literal_length(const char* text) {
  int n = 0;
  for (const char* p = text; *p; n++) {
    if (p[0] == '\\' && p[1]) {
      p += 2;
      continue;
    }
    if (strchr("*+.[^|", *p)) return 0;  // a pattern, or alternatives
    p++;
  }
  return static_cast<unsigned char>(n > 255 ? 0 : n);
}

// Whether the bracket class at p (after '[') accepts c; end is set after ']'.
static bool class_accepts(const char* p, int c, const char*& end) {
  // A ']' right after the opening bracket, or after '^', is a member rather than the end. Each
  // member is a single byte or a lo-hi range, and a lone unescaped '$' stands for newline.
  bool negated = *p == '^';
  if (negated) p++;
  bool member = false;
  bool first = true;
  // With c = 'b' and the class a-c], the range 'a'..'c' matches, so member is true and end points
  // past ']'.
  while (*p && (*p != ']' || first)) {
    first = false;
    bool escaped = p[0] == '\\' && p[1];
    if (escaped) p++;
    int lo = static_cast<unsigned char>(*p);
    bool dollar = *p == '$' && !escaped;
    p++;
    int hi = lo;
    if (p[0] == '-' && p[1] && p[1] != ']') {
      p++;
      if (p[0] == '\\' && p[1]) p++;
      hi = static_cast<unsigned char>(*p);
      p++;
      dollar = false;
    }
    if (dollar) {
      if (c == '\n') member = true;
    } else if (c >= lo && c <= hi) {
      member = true;
    }
  }
  // An unterminated class leaves end on the terminator, so the caller's scan stops there.
  end = *p ? p + 1 : p;
  return member != negated;
}

// Whether a match of one alternative can start with byte c.
static bool alternative_can_start(const char* pattern, int c) {
  // The answer errs towards true: the end of the pattern, '.', or a back-reference may accept any
  // byte.
  const char* p = pattern;
  // Anchoring does not limit the first byte; split_alternatives records it separately.
  if (*p == '^') p++;
  for (;;) {
    if (!*p || *p == '.') return true;
    bool accepted;
    const char* next;
    if (*p == '$') {
      accepted = c == '\n';
      next = p + 1;
    } else if (*p == '[') {
      accepted = class_accepts(p + 1, c, next);
    } else if (p[0] == '\\' && (p[1] == '(' || p[1] == ')')) {
      p += 2;  // a group mark matches nothing
      continue;
    } else if (p[0] == '\\' && p[1] == '1') {
      return true;  // the opening's group: any text
    } else if (p[0] == '\\' && p[1]) {
      accepted = static_cast<unsigned char>(p[1]) == c;
      next = p + 2;
    } else {
      accepted = static_cast<unsigned char>(*p) == c;
      next = p + 1;
    }
    if (accepted) return true;
    // A rejected element followed by '*' may match nothing, so the scan moves on: for "a*b" and c
    // = 'b', 'a' fails, '*' follows, then 'b' accepts.
    if (*next != '*') return false;
    p = next + 1;
  }
}

// The alternatives of a pattern; with `naming` set, those that name the
// opening's group ("\1") go there and not to `out`.
void KovMode::split_alternatives(const char* pattern, std::vector<PatternAlternative>& out,
                                 std::vector<std::string>* naming) {
  // Each kept alternative gets a 256-bit set of possible first bytes; byte 65 sets bit 1 of
  // starts[8].
  out.clear();
  if (naming) naming->clear();
  if (!pattern || !*pattern) return;
  std::string alt;
  const char* p = pattern;
  for (int k = 0; k < 32 && p; k++) {  // as many as the matcher tries
    p = KovMode::next_alternative(p, alt);
    // Alternatives beyond 32 are never read, so they never enter any start set.
    if (alt.empty()) continue;
    if (naming && alt.find("\\1") != std::string::npos) {
      naming->push_back(alt);
      continue;
    }
    PatternAlternative a;
    a.text = alt;
    a.anchored = alt[0] == '^';
    for (int c = 0; c < 256; c++)
      if (alternative_can_start(alt.c_str(), c)) a.starts[c >> 3] |= static_cast<unsigned char>(1 << (c & 7));
    out.push_back(a);
  }
}

// Needs open_att, close_att and att_flags already filled, which post_process does before calling
// it; styles 0 to 2 get empty lists.
void KovMode::build_attribute_lists() {
  for (int k = 0; k < MODE_STYLES; k++) {
    // Opening alternatives that use \1 go to reopen_alts and stay out of the start lists; closing
    // alternatives keep theirs.
    split_alternatives(k >= 3 ? open_att[k] : nullptr, open_alts[k], &reopen_alts[k]);
    split_alternatives(k >= 3 ? close_att[k] : nullptr, close_alts[k]);
  }
  has_attributes = 0;
  memset(open_list, 0, sizeof open_list);
  memset(close_list, 0, sizeof close_list);
  for (int k = 3; k < MODE_STYLES; k++) {
    open_len[k] = open_att[k] && *open_att[k] ? literal_length(open_att[k]) : 0;
    close_len[k] = close_att[k] && *close_att[k] ? literal_length(close_att[k]) : 0;
    if (open_att[k] && *open_att[k]) has_attributes = 1;
  }
  for (int k = 3; k < MODE_STYLES; k++) {
    close_names_opening[k] = 0;
    inner_bracket[k] = 0;
    for (const PatternAlternative& a : close_alts[k]) {
      // Set when a closing alternative refers to \1 and the opening contains a group mark.
      if (a.text.find("\\1") != std::string::npos && open_att[k] && strstr(open_att[k], "\\(")) close_names_opening[k] = 1;
      static const char pairs[][3] = {"()", "[]", "{}"};
      for (int b = 0; b < 3; b++)
        if ((att_flags[k] & 8) && a.text.size() == 1 && a.text[0] == pairs[b][1]) inner_bracket[k] |= 1 << b;
    }
  }
  memset(open_list_mid, 0, sizeof open_list_mid);
  memset(close_list_mid, 0, sizeof close_list_mid);
  // Whether an alternative (only one that may start away from a line start,
  // unless anywhere) can start with c: from the bytes split_alternatives
  // found, the alternatives past those the matcher tries never matching.
  auto starts = [](const std::vector<PatternAlternative>& alts, int c, bool anywhere) {
    for (const PatternAlternative& a : alts)
      if ((anywhere || !a.anchored) && (a.starts[c >> 3] & (1 << (c & 7)))) return true;
    return false;
  };
  // Bytes below 9 never get entries. Style numbers go in rising order, and since the arrays were
  // zeroed and styles start at 3, a 0 ends each list. The _mid lists keep only styles with an
  // alternative not anchored at line start.
  for (int c = 9; c < 256; c++) {
    int no = 0, nc = 0, nom = 0, ncm = 0;
    for (int k = 3; k < MODE_STYLES; k++) {
      if (starts(open_alts[k], c, true)) {
        open_list[c][no++] = static_cast<unsigned char>(k);
        if (starts(open_alts[k], c, false)) open_list_mid[c][nom++] = static_cast<unsigned char>(k);
      }
      if (starts(close_alts[k], c, true)) {
        close_list[c][nc++] = static_cast<unsigned char>(k);
        if (starts(close_alts[k], c, false)) close_list_mid[c][ncm++] = static_cast<unsigned char>(k);
      }
    }
  }
}

// --- building from a definition ---

static int tri(const ModeBool& b) { return b.given ? b.value : -1; }

// Checks for a free slot first, then builds the mode with unset booleans passed as -1. It fills
// the options the constructor does not take, using the same inheritance rule, builds the
// colouriser's lists and registers the mode. It returns null on any refusal.
KovMode* ModeInfo::post_process() {
  if (!mode_slot_available(name)) {
    syntax("Too much modes defined (max = %d)", KovMode::MAX_MODES);
    return nullptr;
  }
  // Runs before the constructor, which looks up the base and slot 0 in the registry.
  init_builtin_modes();
  char* subs[MODE_STYLES];
  for (int k = 0; k < MODE_STYLES; k++) subs[k] = style[k].submode;
  KovMode* m = new KovMode(name, word_delimiters, keytable, colour_delimiters, keywords, alias, main_dictionary,
                           suffix, include_directive, magic, subs, charset, base, wrap_column, tri(ascii_quote),
                           tri(auto_wrap), tri(auto_spell_check), user_dictionary, alt_dictionary,
                           tri(display_line_number), tabsize, tri(indent_with_tabs));
  KovMode* src = m->base ? m->base : KovSettings::the_modes[0];

  m->process_command = copy_string(process_command);
  m->jump_type = jump_type;
  m->priority = priority;

  // The opening text, closing text and flags of each style inherit separately, and att_source
  // records which of the three came from src; a flags value of 0x100 means unset.
  for (int k = 3; k < MODE_STYLES; k++) {
    const ModeStyleDef& d = style[k];
    KovMode** from = m->att_source[k];
    m->open_att[k] = copy_string(d.open ? d.open : src ? src->open_att[k] : nullptr);
    from[0] = d.open ? nullptr : src;
    m->close_att[k] = copy_string(d.close ? d.close : src ? src->close_att[k] : nullptr);
    from[1] = d.close ? nullptr : src;
    m->att_flags[k] = d.flags != 0x100 ? d.flags : src ? src->att_flags[k] : 0;
    from[2] = d.flags != 0x100 ? nullptr : src;
  }

  // Like flag for ints whose "given" test is made by the caller.
  auto pick = [&](bool given, int value, int KovMode::*field, int dflt, int code) {
    m->option_source[code] = given ? nullptr : src;
    return given ? value : src ? src->*field : dflt;
  };
  // A value of 10 marks the option as unset, so a definition that gives exactly 10 inherits
  // instead.
  m->line_spacing_offset = pick(line_spacing_offset != 10, line_spacing_offset, &KovMode::line_spacing_offset, 0,
                                SRC_LINE_SPACING_OFFSET);
  m->language_recheck =
      flag(tri(language_recheck), src, &KovMode::language_recheck, 0, m->option_source[SRC_LANGUAGE_RECHECK]);
  m->infer_language =
      flag(tri(infer_language), src, &KovMode::infer_language, 1, m->option_source[SRC_INFER_LANGUAGE]);
  m->stop_on_comment =
      flag(tri(stop_on_comment), src, &KovMode::stop_on_comment, 0, m->option_source[SRC_STOP_ON_COMMENT]);
  // A given list passes its ownership to the mode; an inherited one is deep-copied so that each
  // mode frees its own.
  m->par_delimiters = par_given ? par_delimiters.release() : src ? copy_par(src->par_delimiters) : nullptr;
  m->option_source[SRC_PARAGRAPH_DELIMITERS] = par_given ? nullptr : src;

  m->colour[0] = KovWidget::default_foreground_colour;
  m->colour[1] = KovWidget::default_fold_mark_colour;
  m->colour[2] = KovWidget::default_dummy_mark_colour;
  for (int k = 0; k < MODE_STYLES; k++) {
    const ModeStyleDef& d = style[k];
    // Style 0 records its font at SRC_TEXT_FONT and style k from 3 up at SRC_FONT + k, so style 4
    // uses 45; styles 1 and 2 record none.
    int font_code = k == 0 ? SRC_TEXT_FONT : SRC_FONT + k;
    // A negative font means unset; the inherited font is the low byte of the source's style_attr.
    int font = d.font >= 0 ? d.font : src ? (src->style_attr[k] & 0xff) : 0;
    m->style_attr[k] = static_cast<uint16_t>((font & 0xff) | (k << 8));
    // Without a source, the PDF font defaults to the screen font just chosen.
    m->pdf_font[k] = d.pdf_font >= 0 ? d.pdf_font : src ? src->pdf_font[k] : font;
    if (k < MODE_OPTION_CODES && (k == 0 || k >= 3)) m->option_source[font_code] = d.font >= 0 ? nullptr : src;
    if (k < 3) continue;
    // Only styles 3 up take colours; NO_COLOUR marks the colour as unset.
    bool given = d.colour != NO_COLOUR;
    m->colour[k] = given ? d.colour : src ? src->colour[k] : KovWidget::default_foreground_colour;
    m->pdf_colour[k] = given ? d.pdf_colour : src ? src->pdf_colour[k] : 0;
    m->option_source[SRC_COLOUR + k] = given ? nullptr : src;
  }

  // This only ever sets the flag; nothing here clears it.
  if (attributes_hold_quotes(m)) m->quote_in_attributes = 1;

  for (int i = 0; i < MODE_USER_FONTS; i++) {
    m->user_font[i] = fonts.font[i];
    m->user_font_size[i] = fonts.size[i];
    m->user_font_inherit[i] = fonts.inherit[i];
  }
  // The user fonts of the mode named "Fundamental" become the shared static defaults.
  if (strcmp(m->name, "Fundamental") == 0) {
    memcpy(KovMode::st_user_font, m->user_font, sizeof m->user_font);
    memcpy(KovMode::st_user_font_sizes, m->user_font_size, sizeof m->user_font_size);
  }

  m->build_attribute_lists();
  // build_attribute_lists reads flags only from style 3 up, so setting style 0's flags afterwards
  // does not change the lists.
  m->att_flags[0] = 4;
  // If the registry refuses the mode, deleting it frees every copy made above, including any owned
  // keymap.
  if (!KovSettings::add_mode(m)) {
    delete m;
    return nullptr;
  }
  return m;
}

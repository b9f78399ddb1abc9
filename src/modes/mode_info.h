#pragma once
// The options of one "defmode" while it is parsed: the assignments as
// written, and their decoded values, which post_process turns into a mode.
#include <cstdint>
#include <memory>
#include <vector>

#include "modes/kov_mode.h"

// One option assignment inside a "defmode" body, kept as written.
struct ModeOptionText {
  char* name;      // option name
  char* value;     // raw value
  uint32_t where;  // place of definition: (file index << 20) | line
};

// A boolean mode option: its value and whether the definition gave it.
struct ModeBool {
  unsigned char value;
  unsigned char given;
};

// What a definition gives one style code.
struct ModeStyleDef {
  char* open = nullptr;          // attribute: opening delimiter; null until given
  char* close = nullptr;         // attribute: closing delimiter
  int flags = 0x100;             // attribute flags; 0x100: not given
  int font = -1;                 // screen font code; -1: not given
  int pdf_font = -1;
  uint32_t colour = NO_COLOUR;
  uint32_t pdf_colour = NO_COLOUR;
  char* submode = nullptr;       // mode name
};

// The user fonts of a definition, starting from those of "Fundamental".
struct ModeUserFonts {
  int font[MODE_USER_FONTS];
  int size[MODE_USER_FONTS];
  unsigned char inherit[MODE_USER_FONTS];
  ModeUserFonts();
};

// A decoded paragraph delimiter list, freed unless handed on.
struct OwnedParList {
  ParDelimiter* list = nullptr;
  OwnedParList() = default;
  ~OwnedParList();
  OwnedParList(const OwnedParList&) = delete;
  OwnedParList& operator=(const OwnedParList&) = delete;
  void reset(ParDelimiter* p);
  ParDelimiter* release();
};

struct ModeInfo {
  char* name;                            // mode name
  char* base;                            // base mode name, null when none
  std::vector<ModeOptionText> options;   // assignments in order of the text
  std::vector<std::unique_ptr<char[]>> decoded_texts;  // values cut or cleaned while decoding

  // Decoded values; strings point into the values above, null when not given.
  char* suffix = nullptr;
  char* include_directive = nullptr;
  char* magic = nullptr;
  char* process_command = nullptr;
  char* charset = nullptr;
  char* main_dictionary = nullptr;
  char* user_dictionary = nullptr;
  char* alt_dictionary = nullptr;
  char* word_delimiters = nullptr;
  char* colour_delimiters = nullptr;
  char* keytable = nullptr;
  char* keywords = nullptr;
  char* alias = nullptr;
  OwnedParList par_delimiters;           // paragraph_delimiters decoded
  bool par_given = false;
  ModeBool indent_with_tabs = {1, 0};
  ModeBool display_line_number = {0, 0};
  ModeBool auto_wrap = {0, 0};
  ModeBool ascii_quote = {0, 0};
  ModeBool auto_spell_check = {0, 0};
  ModeBool language_recheck = {0, 0};
  ModeBool infer_language = {1, 0};
  ModeBool stop_on_comment = {0, 0};
  uint8_t jump_type = 127;
  int priority = 5;
  int tabsize = -1;                      // -1: not given
  int wrap_column = -1;
  ModeStyleDef style[MODE_STYLES];       // per style code
  ModeUserFonts fonts;                   // the eight user fonts
  int line_spacing_offset = 10;          // 10: not given

  ModeInfo(char* name, char* base);
  ~ModeInfo();
  ModeInfo(const ModeInfo&) = delete;
  ModeInfo& operator=(const ModeInfo&) = delete;
  // Records and decodes one option assignment.
  void mode_assign(char* name, char* value, uint32_t where);
  // Builds the mode and registers it; the mode, or null when refused.
  KovMode* post_process();
  // The registry slot the mode will take.
  int slot() const;
};

// Whether the registry has room for one more mode of this name.
bool mode_slot_available(const char* name);

// Declares the styles given so far if that has not been done (a
// configuration may declare styles without defining any mode).
void finish_mode_options();
// Forgets the declared styles, their options and the places of definition.
void reset_mode_options();

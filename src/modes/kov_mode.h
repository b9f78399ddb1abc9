#pragma once
// One editing mode. The text store reads only its word delimiters and the
// widget its display settings; the rest of the mode's options are added by the
// mode definitions.

struct KovMap;

struct KovMode {
  // Word delimiters of a view without a mode.
  static const char* const default_delimiters;

  char name[64] = "";                        // "Fundamental", "C", ...
  const char* delimiters = default_delimiters;  // bytes that end a word
  unsigned char display_line_number = 0;     // views start with the line-number gutter
  unsigned char ascii_quote = 0;             // pasted U+2019 becomes an ASCII quote
  int tab_size = 4;                          // tab width in blanks
  int line_spacing_offset = 0;               // pixels added to the font height per row
  KovMap* keymap = nullptr;                  // key bindings; null: the built-in map of the widget
};

// The two modes every process has before any configuration is read: "MonoLine"
// for single-line inputs and "Fundamental", the root of all others. Built on
// first use; never freed.
KovMode* builtin_mono_mode();
KovMode* builtin_fundamental_mode();

#pragma once
// One editing mode. The text store reads only its word delimiters; the rest of
// the mode's options are added by the mode definitions.

struct KovMap;

struct KovMode {
  // Word delimiters of a view without a mode.
  static const char* const default_delimiters;

  char name[64] = "";                        // "Fundamental", "C", ...
  const char* delimiters = default_delimiters;  // bytes that end a word
  KovMap* keymap = nullptr;                  // key bindings; null: the built-in map of the widget
};

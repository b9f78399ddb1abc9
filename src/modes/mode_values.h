#pragma once
// Pieces of a mode's values shared by reading the configuration, building a
// mode and editing one from the manual.
struct KovMode;

// A copy on the heap (new[]); null stays null.
char* copy_string(const char* s);
// Blank, tab and newline, then the given characters (new[]), as modes keep
// their delimiters.
char* delimiter_set(const char* given);
// The FLTK font of that name among the fonts of the display; -1 when there
// is none, or no display to ask.
int fltk_font(const char* name);
// Whether an attribute of the mode opens or closes with a quote in it.
bool attributes_hold_quotes(const KovMode* m);

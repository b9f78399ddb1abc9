/*
 * Gives KovMode's static default_delimiters its one definition and value.
 */
#include "modes/kov_mode.h"

// Underscore, letters and digits are absent, so they never end a word.
const char* const KovMode::default_delimiters = " \t\n\r,.;:!?()[]{}<>\"'`/\\|+-*=&%$#@^~";

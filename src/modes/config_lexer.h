#pragma once
// Tokens of the configuration language (~/.orvnrc, included files, saved
// macros). The lexer works in place on a writable NUL-terminated text and
// advances a pointer owned by the caller.
#include <cstdint>

enum TLex {
  LEX_NONE = 0,       // empty push-back slot
  LEX_EOF = 1,        // end of the text
  LEX_IDENT = 2,      // identifier
  LEX_STRING = 3,     // quoted string, and every raw value
  LEX_INTEGER = 4,    // integer: the number travels in the value word
  LEX_SET = 5,
  LEX_IF = 6,
  LEX_ELSE = 7,
  LEX_DEFMODE = 8,
  LEX_DEFCMD = 9,
  LEX_INCLUDE = 10,
  LEX_ASSIGN = 11,    // =
  LEX_LPAR = 12,
  LEX_RPAR = 13,
  LEX_LBRACE = 14,
  LEX_RBRACE = 15,
  LEX_EQ = 16,        // ==
  LEX_NE = 17,        // !=
  LEX_NOT = 18,       // !
  LEX_COLON = 19,
  LEX_SEMI = 20,
  LEX_LT = 21,
  LEX_GT = 22,
  LEX_LE = 23,
  LEX_GE = 24,
  LEX_AND = 25,       // & or &&
  LEX_OR = 26,        // | or ||
  LEX_KINDS = 27
};

// Printable name of each token kind, for messages.
extern const char* const ltypes[LEX_KINDS];

// Line number in the text being read, from 1 (counted up to the last token
// returned). Messages and places of definition use it as it is.
extern int config_line_number;

// The push-back slot: one saved token (kind, value word, length).
extern TLex svt;
extern char* svv;
extern int svl;

// The number of an integer token, carried in its value word.
inline int lex_number(const char* value) { return static_cast<int>(reinterpret_cast<intptr_t>(value)); }

// Reads one token from p and leaves p after it. Identifiers, strings and raw
// values come back as new copies (the caller owns them); an integer's number
// is in the value word. Raw mode reads the rest of the line (and its
// continuation lines) as one value. Every call that returns anything but
// LEX_EOF moves p forward by at least one byte.
TLex next_lex(char*& p, char*& value, int& length, bool raw);

// next_lex behind the push-back slot.
TLex read_lex(char*& p, char*& value, int& length, bool raw = false);
// Puts a token back into the push-back slot.
void unread_lex(TLex kind, char* value, int length);
// Frees the copy that a token of this kind carries, if any.
void free_lex(TLex kind, char* value, int length);

// The text of a token for a message, whatever its kind.
const char* lex_text(TLex kind, const char* value, int length, char* out, int size);

// Reads one token and reports unless it is of the wanted kind; consumed
// either way. Returns whether it was the wanted kind.
bool expect(TLex kind, char*& p, char*& value, int& length);

// Reports a configuration error with the file name and line. Ends the
// program at start-up; otherwise sets KovMode::syntax_error.
void syntax(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While one is alive, configuration messages are neither printed nor fatal:
// the first one is kept, for a caller that tries a value with the decoders
// of the configuration before using it.
class SyntaxTrial {
 public:
  SyntaxTrial();
  ~SyntaxTrial();
  SyntaxTrial(const SyntaxTrial&) = delete;
  SyntaxTrial& operator=(const SyntaxTrial&) = delete;
  bool failed() const { return message_[0] != 0; }
  const char* message() const { return message_; }
  static SyntaxTrial* current;

 private:
  friend void syntax(const char* format, ...);
  SyntaxTrial* outer_;
  char message_[1024] = "";
};

// Resets the lexer's process-wide state (push-back slot, line count).
void reset_lexer();

// Newlines consumed but not yet counted in config_line_number (raw values and
// strings count theirs when the next token is read); returns them and clears.
int take_pending_lines();

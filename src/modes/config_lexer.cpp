/*
 * Turns configuration text into tokens by moving a char pointer forward in place. next_lex reads
 * one token, or in raw mode a whole value up to an unescaped newline; read_lex and unread_lex add
 * one token of pushback through svt, svv and svl. Line numbers are kept in the global
 * config_line_number, and raw values and strings put off counting their newlines through
 * pending_lines until the next read. Identifiers, strings and raw values own a new[] buffer that
 * free_lex releases, while integers carry their number in the value pointer itself. syntax prints
 * errors, or stores them in the innermost SyntaxTrial, and reset_lexer clears the saved token and
 * the counts before new text is read.
 */
#include "modes/config_lexer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "modes/kov_mode.h"

// Token names for messages, indexed by TLex kind; expect and lex_text read them by that index.
const char* const ltypes[LEX_KINDS] = {
    "RINGUR", "EOF", "<ident>", "<string>", "<integer>", "set", "if", "else",
    "defmode", "defcmd", "include", "=", "(", ")", "{", "}", "==", "!=", "!",
    ":", ";", "<", ">", "<=", ">=", "&&", "||"};

int config_line_number = 1;
// LEX_NONE in svt means no token is saved; otherwise svv and svl belong to the saved token until
// read_lex hands them out.
TLex svt = LEX_NONE;
char* svv = nullptr;
int svl = 0;

// Newlines already consumed but not yet counted: a raw value and a string
// count their own newlines only when the next token is read, so a message
// about them names the line on which they start.
static int pending_lines = 0;

// A token still saved is freed, so its buffer does not leak into the next parse.
void reset_lexer() {
  if (svt != LEX_NONE) free_lex(svt, svv, svl);
  svt = LEX_NONE;
  svv = nullptr;
  svl = 0;
  config_line_number = 1;
  pending_lines = 0;
}

// Allocated with new[] to match the delete[] in free_lex.
static char* copy_text(const char* s, int n) {
  char* c = new char[n + 1];
  memcpy(c, s, n);
  c[n] = 0;
  return c;
}

static bool is_ident_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '+' || c == '-' || c == '_';
}

// Digits and '-' cannot start an identifier, so "12" and "-3" reach the number branch first; a '-'
// not followed by a digit becomes an empty identifier.
static bool is_ident_start(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '_';
}

// The rest of the line (and the lines continued by a backslash) as one value.
static TLex raw_lex(char*& p, char*& value, int& length) {
  // Blanks and newlines before the value are counted at once, since they lie before the line the
  // value starts on.
  value = nullptr;
  length = 0;
  while (*p == ' ' || *p == '\t' || *p == '\n') {
    if (*p == '\n') config_line_number++;
    p++;
  }
  if (*p == 0) return LEX_EOF;
  char* start = p;
  TLex kind = LEX_STRING;
  char* end;
  for (;;) {
    // A value that runs to the end of the text is still returned, but as LEX_EOF; free_lex deletes
    // that kind too.
    if (*p == 0) {
      end = p;
      kind = LEX_EOF;
      break;
    }
    if (*p != '\n') {
      p++;
      continue;
    }
    // Safe to look back: start is neither a blank nor a newline, so p is past it. Example: "red
    // \\\n# c\n blue\nx" yields "red \\\n# c\n blue", backslash and comment kept, with 3 pending
    // lines.
    if (p[-1] != '\\') {
      end = p;
      pending_lines++;
      p++;
      break;
    }
    // A continued line; comment lines right after it belong to the value.
    pending_lines++;
    p++;
    while (*p == '#') {
      while (*p && *p != '\n') p++;
      if (*p == '\n') {
        pending_lines++;
        p++;
      }
    }
  }
  length = static_cast<int>(end - start);
  value = copy_text(start, length);
  return kind;
}

// A quoted string, rewritten in place (escaped quotes, continued lines) and
// then copied. p is on the opening quote.
static TLex string_lex(char*& p, char*& value, int& length) {
  // head keeps up to 4 characters after the quote for the error message, taken before the rewrite
  // changes them.
  p++;
  char head[5];
  int h = 0;
  while (h < 4 && p[h] && p[h] != '\n') {
    head[h] = p[h];
    h++;
  }
  head[h] = 0;
  char* start = p;
  // w never passes p, so writing over the text already read is safe.
  char* w = p;
  for (;;) {
    char c = *p;
    if (c == '"') {
      p++;
      break;
    }
    if (c == 0 || c == '\n') {
      // Ends the string at the newline (or NUL) without consuming it, so
      // the lexer goes on with the next line.
      syntax("unterminated string: '\"%s ...'", head);
      break;
    }
    if (c == '\\' && p[1] == '"') {
      *w++ = '"';
      p += 2;
      continue;
    }
    // Example: "ab\\\n   cd" becomes "ab cd": the backslash and newline turn into one space, and
    // the next line's leading blanks are dropped.
    if (c == '\\' && p[1] == '\n') {
      *w++ = ' ';
      p += 2;
      pending_lines++;
      while (*p == ' ' || *p == '\t') p++;
      continue;
    }
    *w++ = c;
    p++;
  }
  length = static_cast<int>(w - start);
  value = copy_text(start, length);
  return LEX_STRING;
}

struct Keyword {
  const char* word;
  int len;
  TLex kind;
};
static const Keyword keywords[] = {
    {"set", 3, LEX_SET},         {"if", 2, LEX_IF},         {"else", 4, LEX_ELSE},
    {"defmode", 7, LEX_DEFMODE}, {"defcmd", 6, LEX_DEFCMD}, {"include", 7, LEX_INCLUDE},
};

TLex next_lex(char*& p, char*& value, int& length, bool raw) {
  // Newlines held back by a raw value or a string are added before skipping, so this token's line
  // comes out right.
  config_line_number += pending_lines;
  pending_lines = 0;
  if (raw) return raw_lex(p, value, length);
  value = nullptr;
  length = 0;
  for (;;) {
    if (*p == ' ' || *p == '\t') {
      p++;
    } else if (*p == '\n') {
      config_line_number++;
      p++;
    } else if (*p == '#') {
      while (*p && *p != '\n') p++;
    } else {
      break;
    }
  }
  unsigned char c = static_cast<unsigned char>(*p);
  if (c == 0) return LEX_EOF;
  if ((c >= '0' && c <= '9') || (c == '-' && p[1] >= '0' && p[1] <= '9')) {
    bool negative = c == '-';
    if (negative) p++;
    // Example "-12": n becomes 12, then 0u - 12 wraps to 4294967284, which reads back as the int32
    // value -12.
    uint32_t n = 0;  // wraps on overflow like the 32-bit accumulation it is
    while (*p >= '0' && *p <= '9') n = n * 10 + static_cast<uint32_t>(*p++ - '0');
    if (negative) n = 0u - n;
    // The value is a number, not a buffer; free_lex leaves integers alone.
    value = reinterpret_cast<char*>(static_cast<intptr_t>(static_cast<int32_t>(n)));
    return LEX_INTEGER;
  }
  if (c == '"') return string_lex(p, value, length);
  char next = p[1];
  switch (c) {
    case '(': p++; return LEX_LPAR;
    case ')': p++; return LEX_RPAR;
    case '{': p++; return LEX_LBRACE;
    case '}': p++; return LEX_RBRACE;
    case ':': p++; return LEX_COLON;
    case ';': p++; return LEX_SEMI;
    case '=': p += next == '=' ? 2 : 1; return next == '=' ? LEX_EQ : LEX_ASSIGN;
    case '!': p += next == '=' ? 2 : 1; return next == '=' ? LEX_NE : LEX_NOT;
    case '<': p += next == '=' ? 2 : 1; return next == '=' ? LEX_LE : LEX_LT;
    case '>': p += next == '=' ? 2 : 1; return next == '=' ? LEX_GE : LEX_GT;
    // A single '&' or '|' is accepted as the two-character operator.
    case '&': p += next == '&' ? 2 : 1; return LEX_AND;
    case '|': p += next == '|' ? 2 : 1; return LEX_OR;
    default: break;
  }
  if (!is_ident_start(c)) {
    // Nothing can start here (a carriage return, '*', '.', a byte above 125):
    // an empty identifier that the statement parser rejects. The byte is
    // consumed so that a parse that goes on after the error cannot loop.
    value = p;
    p++;
    return LEX_IDENT;
  }
  char* start = p;
  while (is_ident_char(static_cast<unsigned char>(*p))) p++;
  int n = static_cast<int>(p - start);
  // Keywords count only when a blank or a newline follows them: "set x" gives LEX_SET, but "set;"
  // and "if(" give identifiers.
  if (*p == ' ' || *p == '\t' || *p == '\n') {
    for (const Keyword& k : keywords)
      if (k.len == n && memcmp(k.word, start, n) == 0) return k.kind;
  }
  length = n;
  value = copy_text(start, n);
  return LEX_IDENT;
}

// A token that was pushed back comes first, whatever raw asks for.
TLex read_lex(char*& p, char*& value, int& length, bool raw) {
  if (svt != LEX_NONE) {
    TLex kind = svt;
    value = svv;
    length = svl;
    svt = LEX_NONE;
    svv = nullptr;
    svl = 0;
    return kind;
  }
  return next_lex(p, value, length, raw);
}

// There is one slot only: a second unread frees the token saved before it.
void unread_lex(TLex kind, char* value, int length) {
  if (svt != LEX_NONE) free_lex(svt, svv, svl);
  svt = kind;
  svv = value;
  svl = length;
}

void free_lex(TLex kind, char* value, int length) {
  // An empty identifier points into the source text, and an integer's value is a number, so
  // neither is deleted.
  if (!value) return;
  if ((kind == LEX_IDENT && length > 0) || kind == LEX_STRING || kind == LEX_EOF) delete[] value;
}

const char* lex_text(TLex kind, const char* value, int length, char* out, int size) {
  if (size <= 0) return "";
  if (kind == LEX_INTEGER) {
    snprintf(out, size, "%d", lex_number(value));
  } else if (kind == LEX_IDENT && length == 0 && value) {
    unsigned char c = static_cast<unsigned char>(*value);
    if (c > 32 && c < 127)
      snprintf(out, size, "%c", c);
    else
      snprintf(out, size, "\\x%02x", c);
  } else if ((kind == LEX_IDENT || kind == LEX_STRING) && value) {
    snprintf(out, size, "%s", value);
  } else if (kind >= 0 && kind < LEX_KINDS) {
    snprintf(out, size, "%s", ltypes[kind]);
  } else {
    snprintf(out, size, "?");
  }
  return out;
}

// The token is consumed even on a mismatch: it is freed and value is set to null, not pushed back.
bool expect(TLex kind, char*& p, char*& value, int& length) {
  TLex got = read_lex(p, value, length);
  if (got == kind) return true;
  char text[128];
  syntax("'%s' expected, got: '%s'", ltypes[kind], lex_text(got, value, length, text, sizeof text));
  free_lex(got, value, length);
  value = nullptr;
  length = 0;
  return false;
}

void syntax(const char* format, ...) {
  char msg[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(msg, sizeof msg, format, ap);
  va_end(ap);
  if (SyntaxTrial* t = SyntaxTrial::current) {
    // Within a trial only the first message is kept, without trailing newlines, and nothing is
    // printed.
    if (!t->failed()) {
      size_t n = strlen(msg);
      while (n > 0 && msg[n - 1] == '\n') msg[--n] = 0;
      snprintf(t->message_, sizeof t->message_, "%s", n ? msg : "Syntax error");
    }
    return;
  }
  fprintf(stderr, "\033[1;31m%s:%d: \033[m %s\n",
          KovMode::config_file ? KovMode::config_file : "built-in configuration",
          config_line_number, msg);
  if (KovMode::exit_on_syntax) exit(1);
  KovMode::syntax_error = true;
}

SyntaxTrial* SyntaxTrial::current = nullptr;

// Trials nest like a stack, so they must be destroyed in the reverse order of their creation.
SyntaxTrial::SyntaxTrial() : outer_(current) { current = this; }

SyntaxTrial::~SyntaxTrial() { current = outer_; }

// Hands the uncounted newlines to the caller and clears them, so next_lex will not add them a
// second time.
int take_pending_lines() {
  int n = pending_lines;
  pending_lines = 0;
  return n;
}

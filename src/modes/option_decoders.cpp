// Decoders of option values shared by global and mode options: colours,
// underline kinds, paragraph delimiters, pop-up keys and modifier sets.
#include <cstring>

#include "modes/config_lexer.h"
#include "modes/global_options.h"
#include "modes/kov_mode.h"

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A colour at s as "#%x" reads it, with s moved past its digits: "#rrggbb",
// and any other count of digits as the number they make ("#12345" is
// #012345, "#0000ff0" #000ff0), except "#rgb", which means "#rrggbb" with
// each digit doubled (as in CSS and X resources: "#fff" is white). What
// follows the digits is left to the caller. False when no digit follows
// the '#' or the number is beyond 24 bits: no colour is meant then.
static bool read_hex_colour(const char*& s, uint32_t& colour) {
  if (*s != '#' || hex_digit(s[1]) < 0) return false;
  const char* p = s + 1;
  uint32_t v = 0;
  int digits = 0;
  for (int d; (d = hex_digit(*p)) >= 0; p++, digits++) {
    v = v * 16 + static_cast<uint32_t>(d);
    if (v > 0xffffff) return false;
  }
  if (digits == 3) v = ((v >> 8) & 0xf) * 0x110000 | ((v >> 4) & 0xf) * 0x1100 | (v & 0xf) * 0x11;
  colour = v;
  s = p;
  return true;
}

static void skip_blanks(const char*& s) {
  while (*s == ' ' || *s == '\t' || *s == '\n') s++;
}

static const char* const line_styles[] = {"solid", "dash", "dot", "dashdot", "dashdotdot"};

// A border a little darker than a bright colour, a little brighter than a
// dark one.
static uint32_t derived_border(uint32_t c) {
  int r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
  double lum = 0.3 * r + 0.59 * g + 0.11 * b;
  double f = lum >= 125 ? 1 / 1.2 : 1.2;
  auto ch = [f](int v) {
    int x = static_cast<int>(v * f);
    return static_cast<uint32_t>(x > 255 ? 255 : x);
  };
  return (ch(r) << 16) | (ch(g) << 8) | ch(b);
}

// The forms "#%x [%s %d]", "#%x #%x" and "#%x", tried in that order; as
// with scanf, what follows the form read is not looked at.
bool scan_colour(char* value, GOptionRec* row, int length, bool report) {
  uint32_t* var = static_cast<uint32_t*>(row->var);
  uint32_t* var2 = static_cast<uint32_t*>(row->var2);
  const char* s = value;
  uint32_t c1;
  if (!read_hex_colour(s, c1)) {
    if (report) syntax("Bad colour specification (#rrggbb), got: '%.*s'", length, value);
    return false;
  }
  // "#rrggbb [style width]": an underline colour.
  const char* t = s;
  skip_blanks(t);
  if (*t == '[') {
    t++;
    skip_blanks(t);
    const char* word = t;
    while (*t && *t != ' ' && *t != '\t' && *t != '\n') t++;
    int word_len = static_cast<int>(t - word);
    skip_blanks(t);
    bool negative = *t == '-';
    if (negative || *t == '+') t++;
    if (word_len > 0 && *t >= '0' && *t <= '9') {
      long width = 0;
      while (*t >= '0' && *t <= '9' && width < 1000) width = width * 10 + (*t++ - '0');
      if (negative) width = -width;
      int style = -1;
      for (int i = 0; i < 5; i++)
        if (static_cast<int>(strlen(line_styles[i])) == word_len && memcmp(line_styles[i], word, word_len) == 0)
          style = i;
      if (style < 0) {
        if (report)
          syntax("Bad line style specification: '%.*s' (solid, dash, dot, dashdot, dashdotdot)\n", word_len, word);
        return false;
      }
      if (width < 0 || width > 15) {
        if (report) syntax("Bad line width: %ld (0 to 15)", width);
        return false;
      }
      *var = (c1 << 8) | static_cast<uint32_t>(width << 4) | static_cast<uint32_t>(style);
      return true;
    }
  }
  // "#rrggbb #rrggbb": a fill and a border.
  t = s;
  skip_blanks(t);
  uint32_t c2;
  if (read_hex_colour(t, c2)) {
    if (!var2) {
      if (report) syntax("Only one colour expected, but two provided: '%.*s'", length, value);
      return false;
    }
    *var = c1 << 8;
    *var2 = c2 << 8;
    return true;
  }
  *var = c1 << 8;
  if (var2) *var2 = derived_border(c1) << 8;
  return true;
}

int get_ul_list(char* list, bool report) {
  static const struct {
    const char* word;
    int bit;
  } kinds[] = {{"misspell", 2}, {"mult_spell", 4}, {"accented", 8}, {"alt_lang", 16}};
  int bits = 0;
  const char* p = list;
  while (*p) {
    const char* end = strchr(p, ',');
    if (!end) end = p + strlen(p);
    int n = static_cast<int>(end - p);
    int bit = 0;
    for (const auto& k : kinds)
      if (static_cast<int>(strlen(k.word)) == n && memcmp(k.word, p, n) == 0) bit = k.bit;
    if (!bit) {
      if (report) syntax("unknown spelling type: '%.*s'", n, p);
      return -1;
    }
    bits |= bit;
    if (!*end) break;
    p = end + 1;
    while (*p == ' ' || *p == '\t') p++;
  }
  return bits;
}

void free_par(ParDelimiter* list) {
  if (!list) return;
  for (ParDelimiter* d = list; d->pattern; d++) delete[] d->pattern;
  delete[] list;
}

// Drops a leading "[ \t]*" (or "^", or a bracket of two blanks or tabs):
// every pattern gets its own "[ \t]*" in front.
static const char* skip_indent_prefix(const char* p) {
  if (*p == '^') p++;
  if (*p == '[') {
    const char* q = p + 1;
    int n = 0;
    while (n < 2) {
      if (*q == ' ' || *q == '\t') q++;
      else if (q[0] == '\\' && q[1] == 't') q += 2;
      else break;
      n++;
    }
    if (n == 2 && *q == ']') p = q + 1;
  }
  if (*p == '*') p++;
  return p;
}

ParDelimiter* decode_par(char* value) {
  static const struct {
    const char* word;
    uint8_t kind;
  } kinds[] = {{"par-ind", 0}, {"par-noind", 1}, {"not-par", 2}};
  static const char prefix[] = "[ \t]*";
  const int MAX_PATTERN = 256;
  int lines = 1;
  for (const char* c = value; *c; c++)
    if (*c == '\n' && c[1]) lines++;
  ParDelimiter* list = new ParDelimiter[lines + 1];
  int n = 0;
  int error = -1;
  const char* p = value;
  if (!*p) error = 0;
  while (error < 0 && *p) {
    while (*p == ' ' || *p == '\t') p++;
    if (*p != '"') {
      error = 0;
      break;
    }
    const char* start = skip_indent_prefix(p + 1);
    const char* q = start;
    while (*q && *q != '"' && *q != '\n') q += (q[0] == '\\' && q[1] && q[1] != '\n') ? 2 : 1;
    if (*q != '"') {
      error = 1;
      break;
    }
    int len = static_cast<int>(q - start);
    if (len + static_cast<int>(sizeof prefix) - 1 > MAX_PATTERN) {
      error = 1;  // a pattern longer than the matcher's buffer
      break;
    }
    const char* eol = strchr(q, '\n');
    if (!eol) eol = q + strlen(q);
    int kind = -1;
    for (const char* k = q + 1; k < eol && kind < 0; k++)
      for (const auto& w : kinds)
        if (strncmp(k, w.word, strlen(w.word)) == 0 && k + strlen(w.word) <= eol) {
          kind = w.kind;
          break;
        }
    if (kind < 0) {
      error = 2;
      break;
    }
    char* pattern = new char[sizeof prefix + len];
    memcpy(pattern, prefix, sizeof prefix - 1);
    memcpy(pattern + sizeof prefix - 1, start, len);
    pattern[sizeof prefix - 1 + len] = 0;
    list[n].pattern = pattern;
    list[n].kind = static_cast<uint8_t>(kind);
    n++;
    p = *eol ? eol + 1 : eol;
  }
  list[n].pattern = nullptr;
  list[n].kind = 0;
  if (error >= 0) {
    syntax("syntax error in paragraph_delimiters: %d '%s'", error, value);
    free_par(list);
    return nullptr;
  }
  return list;
}

struct PopSymbol {
  const char* name;
  int symbol;
};
static const PopSymbol pop_symbols[] = {
    {"Meta_L", 0xffe7}, {"Meta_R", 0xffe8}, {"Alt_L", 0xffe9}, {"Alt_R", 0xffea}};

bool get_modifier_key(int& key, int& other_key, char*& value, bool report) {
  const char* s = value;
  int bits = 0;
  for (;;) {
    if (!(bits & MOD_POP_SHIFT) && strncmp(s, "Shift+", 6) == 0) {
      bits |= MOD_POP_SHIFT;
      s += 6;
    } else if (!(bits & MOD_CTRL) && strncmp(s, "Ctrl+", 5) == 0) {
      bits |= MOD_CTRL;
      s += 5;
    } else {
      break;
    }
  }
  for (const PopSymbol& p : pop_symbols) {
    if (strcmp(s, p.name) == 0) {
      key = bits | p.symbol;
      if (key == other_key && report) syntax("Popup key '%s' already used.", value);
      return true;
    }
  }
  key = 0;
  if (report) syntax("bad modifier spec. [Shift+][Ctrl+][Meta_L|Meta_R|Alt_L|Alt_R] got: '%s'", value);
  return false;
}

struct ModifierName {
  const char* name;
  int bit;
};
// In the order in which modifier texts are written.
static const ModifierName modifier_names[] = {
    {"Ctrl", MOD_CTRL}, {"Shift", MOD_SHIFT}, {"Alt", MOD_ALT}, {"Meta", MOD_META}};

bool modifier_specs(int& mask, char*& value, bool report) {
  mask = 0;
  const char* s = value;
  for (;;) {
    while (*s == '+' || *s == ' ' || *s == '\t') s++;
    if (!*s) return true;
    const char* e = s;
    while (*e && *e != '+' && *e != ' ' && *e != '\t') e++;
    int n = static_cast<int>(e - s);
    int bit = -1;
    for (const ModifierName& m : modifier_names)
      if (static_cast<int>(strlen(m.name)) == n && memcmp(m.name, s, n) == 0) bit = m.bit;
    if (bit < 0 && ((n == 4 && memcmp(s, "None", 4) == 0) || (n == 4 && memcmp(s, "none", 4) == 0))) bit = 0;
    if (bit < 0) {
      if (report) syntax("unknown keyboard modifier: %s", s);
      mask = 0;
      return false;
    }
    mask |= bit;
    s = e;
  }
}

// out holds at least 20 bytes.
char* KovMode::mod2str(int mask, char* out) {
  out[0] = 0;
  for (const ModifierName& m : modifier_names) {
    if (!(mask & m.bit)) continue;
    if (out[0]) strcat(out, "+");
    strcat(out, m.name);
  }
  return out;
}

// out holds at least 20 bytes.
char* KovMode::pop_modifier2str(int key, char* out) {
  out[0] = 0;
  if (key & MOD_CTRL) strcat(out, "Ctrl+");
  if (key & MOD_POP_SHIFT) strcat(out, "Shift+");
  for (const PopSymbol& p : pop_symbols)
    if ((key & 0xffff) == p.symbol) strcat(out, p.name);
  return out;
}

// "set" variables, the built-in variables that conditions test, and the
// expansion of references to both.
#include <cstdio>
#include <cstring>

#include "modes/config_parser.h"
#include "modes/global_option_vars.h"
#include "modes/kov_settings.h"

// Only the first n_variables entries are in use; find_variable scans them in order, so when a name
// appears twice the earlier entry wins.
ConfigVariable variables[MAX_VARIABLES];
int n_variables = 0;

// A name's position here is the case number that get_variable_value switches on, and
// dump_variables loops over all 19 by that count. Adding, removing or reordering a name means
// changing the switch and both bounds of 19 together.
const char* const var_name[19] = {
    "OS",       "OSTYPE", "SYSTEM",      "USER",        "LOGIN",
    "USERNAME", "CHARSET", "KBD_LAYOUT", "LANG",        "ROOT",
    "ADMIN",    "HOSTNAME", "ALT_DISPLAY", "SCREEN_RESOLUTION", "SCREEN_COUNT",
    "SCREEN_WIDTH_IN", "SCREEN_HEIGHT_IN", "SCREEN_WIDTH", "SCREEN_HEIGHT"};

// Names that a condition may compare against, with their values.
struct ConstantName {
  const char* name;
  const char* value;
};
// These are searched only after var_name, so a built-in name always wins. Several names share one
// value: "Darwin" and "MacOSX" both give "MacOSX", and "utf8" gives "UTF-8".
static const ConstantName constant_names[] = {
    {"MacOSX", "MacOSX"},         {"Darwin", "MacOSX"}, {"Windows", "Windows"},
    {"Linux", "Linux"},           {"IsoLatin", "ISO-8859-1"},
    {"ISO-8859-1", "ISO-8859-1"}, {"UTF-8", "UTF-8"},   {"utf8", "UTF-8"},
    {"FRE", "fr"}, {"ENG", "en"}, {"GER", "de"}, {"SPA", "es"}, {"ITA", "it"}, {"POR", "pt"},
};

static const char* text_or_empty(const char* s) { return s ? s : ""; }

// A screen_num outside 0..7 reads as resolution 0 instead of indexing past screen_res.
static int screen_resolution() {
  int i = KovSettings::screen_num;
  return i >= 0 && i < 8 ? KovSettings::screen_res[i] : 0;
}

// Pixels divided by dots per inch, rounded to the nearest whole inch: 1920 pixels at 96 gives 20.
// With no known resolution the result is 0, so nothing is divided by zero.
static int inches(int pixels) {
  int res = screen_resolution();
  return res > 0 ? static_cast<int>(static_cast<double>(pixels) / res + 0.5) : 0;
}

// i stays at 19 when no built-in name matches, which falls to default; constant_names is searched
// next. A name found in neither gives an empty string, never a number.
VarValue get_variable_value(const char* name) {
  int i = 0;
  while (i < 19 && strcmp(var_name[i], name) != 0) i++;
  switch (i) {
    case 0: case 1: case 2: return {false, 0, text_or_empty(KovWidget::os_type)};
    case 3: case 4: case 5: return {false, 0, text_or_empty(KovWidget::user_name)};
    case 6: return {false, 0, text_or_empty(KovWidget::user_charset)};
    case 7: return {false, 0, KovWidget::kbd_layout};
    case 8: return {false, 0, text_or_empty(KovWidget::user_lang)};
    // ROOT and ADMIN both report user_admin, which probe_environment sets from an effective user
    // id of 0.
    case 9: case 10: return {false, 0, KovWidget::user_admin ? "true" : "false"};
    case 11: return {false, 0, KovSettings::hostname};
    case 12: return {false, 0, KovSettings::alt_display ? "true" : "false"};
    case 13: return {true, screen_resolution(), nullptr};
    case 14: return {true, KovSettings::n_screens, nullptr};
    case 15: return {true, inches(KovSettings::scr_w), nullptr};
    case 16: return {true, inches(KovSettings::scr_h), nullptr};
    case 17: return {true, KovSettings::scr_w, nullptr};
    case 18: return {true, KovSettings::scr_h, nullptr};
    default: break;
  }
  for (const ConstantName& c : constant_names)
    if (strcmp(c.name, name) == 0) return {false, 0, c.value};
  return {false, 0, ""};
}

void KovMode::dump_variables() {
  printf("Orvane %s\n\n", "Version: 2505.31");
  for (int i = 0; i < 19; i++) {
    VarValue v = get_variable_value(var_name[i]);
    if (v.is_int)
      printf("%s = %d\n", var_name[i], v.number);
    else
      printf("%s = %s\n", var_name[i], v.text);
  }
}

// Works in place and stops at the first newline without a backslash before it. A backslash-newline
// keeps only the newline, because the backslash already written is overwritten, and the '#' lines
// right after it are dropped: "a\\\n#x\nb\nc" becomes "a\nb". w never gets ahead of r, so each
// byte is read before it can be overwritten.
void clean_continued(char* value) {
  char* r = value;
  char* w = value;
  while (*r) {
    if (*r == '\n') {
      if (w > value && w[-1] == '\\') {
        w[-1] = '\n';
        r++;
        while (*r == '#') {  // comment lines inside a continued value
          while (*r && *r != '\n') r++;
          if (*r == '\n') r++;
        }
        continue;
      }
      break;
    }
    *w++ = *r++;
  }
  *w = 0;
}

// The length is compared first, so the text "AB" does not match a variable named "ABC".
static const ConfigVariable* find_variable(const char* name, size_t len) {
  for (int i = 0; i < n_variables; i++)
    if (strlen(variables[i].name) == len && memcmp(variables[i].name, name, len) == 0) return &variables[i];
  return nullptr;
}

// "$NAME" runs up to a blank, tab or newline. If NAME is a set variable, its value replaces it and
// the blanks after it are dropped; otherwise the '$' is copied as an ordinary character. Returns
// nullptr when the result and its terminator do not fit in size bytes, and out is then left
// unterminated.
char* expand_variables(const char* in, char* out, int size) {
  if (size <= 0) return nullptr;
  int n = 0;
  auto put = [&](const char* s, size_t k) {
    // ">=" keeps one byte free for the terminator that is written at the end.
    if (n + static_cast<long>(k) >= size) return false;
    memcpy(out + n, s, k);
    n += static_cast<int>(k);
    return true;
  };
  const char* p = in;
  while (*p) {
    if (*p == '$') {
      const char* e = p + 1;
      while (*e && *e != ' ' && *e != '\t' && *e != '\n') e++;
      const ConfigVariable* v = e > p + 1 ? find_variable(p + 1, e - p - 1) : nullptr;
      if (v) {
        if (!put(v->value, strlen(v->value))) return nullptr;
        p = e;
        while (*p == ' ' || *p == '\t') p++;
        continue;
      }
    }
    if (!put(p, 1)) return nullptr;
    p++;
  }
  out[n] = 0;
  return out;
}

// Rebuilds s with "$(NAME)" replaced by the built-in value of NAME when it is
// a non-empty string. A result that does not fit size bytes, or a "$(" with
// no ")", leaves s unchanged.
void KovMode::subst_vars(char* s, int size) {
  if (!s || size <= 0) return;
  char* scratch = new char[size];
  int n = 0;
  bool ok = true;
  const char* p = s;
  while (*p && ok) {
    const char* piece = p;
    size_t k = 1;
    // The "$(NAME)" text is kept as written when the name has 64 or more characters, when NAME is
    // an integer built-in, or when its text is empty. For example, "$(SCREEN_WIDTH)" stays as it
    // is.
    if (p[0] == '$' && p[1] == '(') {
      const char* close = strchr(p + 2, ')');
      if (!close) {
        ok = false;
        break;
      }
      char name[64];
      size_t len = close - p - 2;
      VarValue v = {false, 0, ""};
      if (len < sizeof name) {
        memcpy(name, p + 2, len);
        name[len] = 0;
        v = get_variable_value(name);
      }
      if (!v.is_int && v.text[0]) {
        piece = v.text;
        k = strlen(v.text);
      } else {
        k = close + 1 - p;
      }
      p = close + 1;
    } else {
      p++;
    }
    // The same room is kept for the terminator here. Once ok is false the loop ends and s is not
    // touched.
    if (n + static_cast<long>(k) >= size) ok = false;
    else {
      memcpy(scratch + n, piece, k);
      n += static_cast<int>(k);
    }
  }
  if (ok) {
    scratch[n] = 0;
    memcpy(s, scratch, n + 1);
  }
  delete[] scratch;
}

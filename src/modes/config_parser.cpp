// The statement parser of the configuration language and the include stack.
#include "modes/config_parser.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/char_code.h"
#include "core/kov_widget.h"
#include "core/paths.h"
#include "modes/config_lexer.h"
#include "modes/global_options.h"
#include "modes/mode_values.h"

// The name of the configuration file being read now; include_file points it at a path kept in
// included_files, and pop_config_file restores the name saved for the including file.
const char* KovMode::config_file = nullptr;
bool KovMode::exit_on_syntax = true;
bool KovMode::syntax_error = false;
const char* KovMode::cf_stack[KovMode::MAX_INCLUDE];
int KovMode::ln_stack[KovMode::MAX_INCLUDE];
int KovMode::fi_stack[KovMode::MAX_INCLUDE];
// The include stack grows downward: cf_sp == MAX_INCLUDE means empty, 0 means full, and slots
// cf_sp..MAX_INCLUDE-1 hold the saved outer files.
int KovMode::cf_sp = KovMode::MAX_INCLUDE;
char* KovMode::included_files[KovMode::MAX_INCLUDE];
int KovMode::n_included_files = 0;
int KovMode::current_file_index = 0;
ModeInfo* KovMode::_cmi = nullptr;
ModeInfo* KovMode::mode_definitions[KovMode::MAX_MODES];
int KovMode::n_mode_definitions = 0;

UserCommandText user_cmd_text[MAX_USER_CMD];
int n_user_cmd_text = 0;

// Nesting of blocks and conditions: a text of a million "if (x) {" must not
// exhaust the stack.
static const int MAX_NESTING = 200;
// One depth counter shared by blocks and conditions, so mixing "if (" and "((" still stops at
// MAX_NESTING.
static int nesting = 0;

uint32_t current_place() {
  return (static_cast<uint32_t>(KovMode::current_file_index & 0xff) << 20) |
         (static_cast<uint32_t>(config_line_number) & 0xfffff);
}

// Takes ownership of both name and base; the destructor frees them with delete[].
ModeInfo::ModeInfo(char* name_, char* base_) : name(name_), base(base_) {}

ModeInfo::~ModeInfo() {
  delete[] name;
  delete[] base;
  for (ModeOptionText& o : options) {
    delete[] o.name;
    delete[] o.value;
  }
}

// --- include stack ---

bool KovMode::push_config_file(const char* name) {
  // Returns false only when the stack is full. Pending newlines are added so the saved line is
  // where the include statement ends; current_file_index is saved but not changed here, which is
  // why include_file sets it after the push.
  if (cf_sp == 0) return false;
  cf_sp--;
  cf_stack[cf_sp] = config_file;
  ln_stack[cf_sp] = config_line_number + take_pending_lines();
  fi_stack[cf_sp] = current_file_index;
  config_file = name;
  config_line_number = 1;
  return true;
}

// Does nothing on an empty stack. The included file's uncounted newlines are dropped first so they
// are not added to the restored line.
void KovMode::pop_config_file() {
  if (cf_sp >= MAX_INCLUDE) return;
  config_file = cf_stack[cf_sp];
  take_pending_lines();
  config_line_number = ln_stack[cf_sp];
  current_file_index = fi_stack[cf_sp];
  cf_sp++;
}

// Paths are compared as strings, so a file reached again under the same absolute name is caught;
// the current file is checked besides the saved ones.
static bool being_included(const char* path) {
  if (KovMode::config_file && strcmp(KovMode::config_file, path) == 0) return true;
  for (int i = KovMode::cf_sp; i < KovMode::MAX_INCLUDE; i++)
    if (KovMode::cf_stack[i] && strcmp(KovMode::cf_stack[i], path) == 0) return true;
  return false;
}

// The file an include names: the name in double quotes (nothing but blanks
// after them) or the rest of the line; a leading ~ is the home folder, and a
// relative name is taken from the folder of the file that includes it, not
// from wherever the editor was started. Empty when there is no name.
static std::string include_path(const char* path) {
  std::string name = path ? path : "";
  if (!name.empty() && name[0] == '"') {
    size_t close = name.find('"', 1);
    // After the closing quote only blanks may follow: "a.rc" followed by blanks is accepted,
    // "a.rc" x is refused.
    if (close == std::string::npos || name.find_first_not_of(" \t\r", close + 1) != std::string::npos) {
      syntax("include: \"file name\" expected, got: '%s'", path);
      return "";
    }
    name = name.substr(1, close - 1);
  }
  if (name.empty()) {
    syntax("include: file name expected");
    return "";
  }
  const char* including = KovMode::config_file;
  std::string folder;
  // Folder keeps the trailing slash: an including file /home/u/.orvnrc gives /home/u/. An
  // including file that is not absolute leaves folder empty, and abspath gets null instead.
  if (including && including[0] == '/') folder.assign(including, strrchr(including, '/') - including + 1);
  return abspath(folder.empty() ? nullptr : folder.c_str(), name.c_str());
}

static void include_file(char* path) {
  std::string name = include_path(path);
  if (name.empty()) return;
  char* full = copy_string(name.c_str());
  // The checks run in this order, so a recursive include is reported as such even when the stack
  // is also full.
  if (being_included(full)) {
    syntax("include of a file already being read refused: %s", full);
  } else if (KovMode::cf_sp == 0) {
    syntax("includes nested too deep (max = %d): %s", KovMode::MAX_INCLUDE, full);
  } else if (KovMode::n_included_files >= KovMode::MAX_INCLUDE) {
    syntax("too many configuration files (max = %d): %s", KovMode::MAX_INCLUDE, full);
  } else if (FILE* f = fopen(full, "rb")) {
    // Only a regular file: a device or a pipe could be read for ever.
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
      fclose(f);
      syntax("cannot read include file: %s", full);
      delete[] full;
      return;
    }
    // The index is taken before the count grows, and set after push_config_file has saved the
    // outer index, so the included file's places carry its own index.
    int index = KovMode::n_included_files;
    KovMode::included_files[KovMode::n_included_files++] = full;
    KovMode::push_config_file(full);
    KovMode::current_file_index = index;
    if (!KovMode::anasyn(f)) syntax("cannot read include file: %s", full);
    fclose(f);
    KovMode::pop_config_file();
    // The stack and the places of definition keep pointing at this copy, so it lives until
    // reset_config_state.
    return;  // full is kept in included_files
  } else {
    syntax("cannot open include file: %s", full);
  }
  delete[] full;
}

// --- statements ---

static void parse_set(char*& p, bool execute) {
  char* name;
  int len;
  TLex t = read_lex(p, name, len);
  // On a bad name the statement is still read to its end, with name null, so the following
  // statements stay aligned.
  if (t != LEX_IDENT || len == 0) {
    syntax("syntax error: set var = value");
    free_lex(t, name, len);
    name = nullptr;
  }
  char* v;
  int vl;
  t = read_lex(p, v, vl);
  if (t != LEX_ASSIGN) syntax("syntax error: param = val");
  free_lex(t, v, vl);
  char* value;
  // The value is read raw, taking the rest of the line; the '=' token was consumed, not put back,
  // so the push-back slot is empty and next_lex can bypass it.
  t = next_lex(p, value, vl, true);
  if (!value) value = copy_string("");
  if (!execute || !name) {
    delete[] name;
    delete[] value;
    return;
  }
  // One slot is kept for the null name that ends the array, so at most MAX_VARIABLES - 1 = 127
  // variables are stored.
  if (n_variables >= MAX_VARIABLES - 1) {
    syntax("too many variables (max = %d)", MAX_VARIABLES - 1);
    delete[] name;
    delete[] value;
    return;
  }
  // Only stored values are cleaned; an ignored value is freed as read.
  clean_continued(value);
  variables[n_variables].name = name;
  variables[n_variables].value = value;
  n_variables++;
  variables[n_variables].name = nullptr;
}

static void parse_if(char*& p, bool execute, bool inside_mode) {
  char* v;
  int len;
  char text[128];
  TLex t = read_lex(p, v, len);
  if (t != LEX_LPAR) {
    syntax("syntax error: if: '(' missing");
    // The token is put back and the condition is still parsed, so one missing '(' yields one
    // message rather than a cascade.
    unread_lex(t, v, len);
  }
  bool cond = parse_expr(p, execute);
  t = read_lex(p, v, len);
  if (t != LEX_RPAR) {
    syntax("syntax error: if ')' missing, got: '%s'", lex_text(t, v, len, text, sizeof text));
    unread_lex(t, v, len);
  }
  // Both branches are always parsed so their tokens are consumed; only the chosen one runs with
  // execute set.
  parse_block(p, execute && cond, inside_mode);
  t = read_lex(p, v, len);
  if (t == LEX_ELSE)
    parse_block(p, execute && !cond, inside_mode);
  else
    unread_lex(t, v, len);
}

static void parse_defmode(char*& p, bool execute, bool inside_mode) {
  char text[128];
  // A mode is being built whenever _cmi is set, which catches a defmode reached through an include
  // inside a defmode block.
  bool nested = inside_mode || KovMode::_cmi;
  if (nested) syntax("Cannot nest 'defmode'");
  char* name;
  int len;
  TLex t = read_lex(p, name, len);
  if (t != LEX_IDENT || len == 0) {
    syntax("defmode: name expected, got: '%s'", lex_text(t, name, len, text, sizeof text));
    free_lex(t, name, len);
    name = nullptr;
  }
  char* base = nullptr;
  char* v;
  t = read_lex(p, v, len);
  if (t == LEX_LBRACE) {
    // The brace is left for parse_block, which needs it to read a whole block instead of one
    // statement.
    unread_lex(t, v, len);
  } else if (t == LEX_COLON) {
    t = read_lex(p, v, len);
    if (t == LEX_IDENT && len > 0) {
      base = v;
    } else {
      syntax("defmode: base mode name expected, got: '%s'", lex_text(t, v, len, text, sizeof text));
      free_lex(t, v, len);
    }
  } else {
    syntax("syntax error: defmode name [: name] { ... }");
    unread_lex(t, v, len);
  }
  bool build = execute && name && !nested;
  if (build && !mode_slot_available(name)) {
    // Refused before anything of the mode is recorded.
    syntax("Too much modes defined (max = %d)", KovMode::MAX_MODES);
    build = false;
  }
  if (build) {
    KovMode::_cmi = new ModeInfo(name, base);
  } else {
    delete[] name;
    delete[] base;
  }
  // A refused mode's block is still parsed, with inside_mode true and execute false, to skip it.
  parse_block(p, build, true);
  if (!build) return;
  KovMode::_cmi->post_process();
  if (KovMode::n_mode_definitions < KovMode::MAX_MODES) {
    KovMode::mode_definitions[KovMode::n_mode_definitions++] = KovMode::_cmi;
  } else {
    // ModeInfo's destructor frees the name, the base and the option texts.
    delete KovMode::_cmi;  // a repeated "Fundamental": its mode is built, the record is not kept
  }
  KovMode::_cmi = nullptr;
}

static void parse_defcmd(char*& p, bool execute) {
  char text[128];
  char* name;
  int len;
  TLex t = read_lex(p, name, len);
  if (t != LEX_IDENT || len == 0) {
    syntax("'%s' expected, got: '%s'", ltypes[LEX_IDENT], lex_text(t, name, len, text, sizeof text));
    free_lex(t, name, len);
    name = nullptr;
  }
  char* v;
  // Missing parentheses are only reported; the body is parsed anyway.
  if (expect(LEX_LPAR, p, v, len)) free_lex(LEX_LPAR, v, len);
  if (expect(LEX_RPAR, p, v, len)) free_lex(LEX_RPAR, v, len);
  parse_cmd_block(p, name, execute && name);
  // parse_cmd_block stores its own copy of the name, so this one is freed here.
  delete[] name;
}

static void parse_assignment(char*& p, char* name, bool execute, bool inside_mode) {
  char text[128];
  // Taken before '=' is read, so the place is the line of the option's name.
  uint32_t where = current_place();
  char* v;
  int len;
  TLex t = read_lex(p, v, len);
  if (t != LEX_ASSIGN && t != LEX_COLON) {
    syntax("syntax error: '=' or ':' expected, got %s: '%s'", ltypes[t], lex_text(t, v, len, text, sizeof text));
    free_lex(t, v, len);
    delete[] name;
    return;
  }
  char* value;
  next_lex(p, value, len, true);
  if (!value) value = copy_string("");
  if (execute && inside_mode && KovMode::_cmi) {
    // Name and value both go to mode_assign, which is why this path returns without freeing them.
    KovMode::_cmi->mode_assign(name, value, where);
    return;
  }
  // The value is handed on and not freed here; the name always is.
  if (execute && !inside_mode) set_global_option(name, value, where);
  else delete[] value;
  delete[] name;
}

void KovMode::parse_inst(char*& p, bool execute, bool inside_mode) {
  char text[128];
  char* v;
  int len;
  TLex t = read_lex(p, v, len);
  switch (t) {
    case LEX_EOF:
      free_lex(t, v, len);
      // End of text is put back so the loop above, in parse_statements or anasyn, sees it too and
      // stops.
      unread_lex(LEX_EOF, nullptr, 0);
      return;
    case LEX_SET:
      parse_set(p, execute);
      return;
    case LEX_IF:
      parse_if(p, execute, inside_mode);
      return;
    case LEX_DEFMODE:
      parse_defmode(p, execute, inside_mode);
      return;
    case LEX_DEFCMD:
      parse_defcmd(p, execute);
      return;
    case LEX_INCLUDE: {
      char* path;
      next_lex(p, path, len, true);
      if (execute) include_file(path);
      // include_file copies what it keeps, so the raw path is freed whether or not the include
      // ran.
      delete[] path;
      return;
    }
    case LEX_IDENT:
      // A zero-length identifier is how an unexpected character shows up; lex_text prints it.
      if (len == 0) {
        syntax("syntax error: unexpected character '%s'", lex_text(t, v, len, text, sizeof text));
        return;
      }
      parse_assignment(p, v, execute, inside_mode);
      return;
    default:
      free_lex(t, v, len);
      // Any other token is dropped with the message, so each call consumes at least one token.
      syntax("syntax error");
      return;
  }
}

static void parse_statements(char*& p, bool execute, bool inside_mode);

void parse_block(char*& p, bool execute, bool inside_mode) {
  if (nesting >= MAX_NESTING) {
    // What follows is parsed at the level above: every statement still
    // consumes its tokens, so the parse goes on and ends.
    syntax("blocks nested too deep (max = %d)", MAX_NESTING);
    return;
  }
  nesting++;
  parse_statements(p, execute, inside_mode);
  nesting--;
}

static void parse_statements(char*& p, bool execute, bool inside_mode) {
  char* v;
  int len;
  TLex t = read_lex(p, v, len);
  // Without a brace the block is a single statement.
  if (t != LEX_LBRACE) {
    unread_lex(t, v, len);
    KovMode::parse_inst(p, execute, inside_mode);
    return;
  }
  for (;;) {
    t = read_lex(p, v, len);
    if (t == LEX_RBRACE) return;
    if (t == LEX_EOF) {
      free_lex(t, v, len);
      syntax("'}' expected, got: 'EOF'");
      // Put back so outer blocks end too instead of reporting the same missing brace.
      unread_lex(LEX_EOF, nullptr, 0);
      return;
    }
    unread_lex(t, v, len);
    KovMode::parse_inst(p, execute, inside_mode);
  }
}

void parse_cmd_block(char*& p, char*& name, bool execute) {
  char text[128];
  char* v;
  int len;
  if (!expect(LEX_LBRACE, p, v, len)) return;
  // The command table is set up before any name is looked up with intern.
  if (execute) KovWidget::init_command_table();
  char* doc = nullptr;
  TLex t = read_lex(p, v, len);
  if (t == LEX_STRING)
    doc = v;
  else
    unread_lex(t, v, len);
  // One slot is kept for the null step that ends the array, so at most 511 steps are stored.
  StepText steps[MAX_CMD_STEPS];
  int n = 0;
  bool too_long = false;
  for (;;) {
    char* cmd;
    int cmd_len;
    t = read_lex(p, cmd, cmd_len);
    // The first token that is not a non-empty identifier ends the steps and is put back for the
    // closing-brace check.
    if (t != LEX_IDENT || cmd_len == 0) {
      unread_lex(t, cmd, cmd_len);
      break;
    }
    int count = 1;
    char* argument = nullptr;
    if (expect(LEX_LPAR, p, v, len)) {
      t = read_lex(p, v, len);
      if (t == LEX_INTEGER) {
        count = lex_number(v);
      } else if (t == LEX_STRING) {
        argument = v;
        // A string sets the count to its length for insert-string, so insert-string("abc") gets 3;
        // for any other command 0, the caller's count.
        count = strcmp(cmd, "insert-string") == 0 ? len : 0;
      } else if (t == LEX_RPAR) {
        // Empty parentheses: the ')' is put back for the expect below and the count stays 1.
        unread_lex(t, v, len);
      } else {
        syntax("string, integer or ')' expected, got: '%s'", lex_text(t, v, len, text, sizeof text));
        free_lex(t, v, len);
      }
      if (expect(LEX_RPAR, p, v, len)) free_lex(LEX_RPAR, v, len);
    }
    if (expect(LEX_SEMI, p, v, len)) free_lex(LEX_SEMI, v, len);
    if (execute && !KovWidget::intern(cmd, cmd_len, true)) {
      syntax("unknown command: '%s'", cmd);
      delete[] cmd;
      delete[] argument;
      continue;
    }
    if (execute && n < MAX_CMD_STEPS - 1) {
      steps[n++] = {cmd, count, argument};
      continue;
    }
    if (execute && !too_long) {
      // Reported once; later steps are read and freed so the parse reaches the '}'.
      syntax("user command too long (> %d)", MAX_CMD_STEPS - 1);
      too_long = true;
    }
    delete[] cmd;
    delete[] argument;
  }
  bool closed = expect(LEX_RBRACE, p, v, len);
  if (closed) free_lex(LEX_RBRACE, v, len);
  if (execute && n_user_cmd_text >= MAX_USER_CMD) {
    syntax("too many user commands (max = %d)", MAX_USER_CMD);
    // With the table full the command is parsed and thrown away like a refused one.
    execute = false;
  }
  if (!execute) {
    for (int i = 0; i < n; i++) {
      delete[] steps[i].command;
      delete[] steps[i].argument;
    }
    delete[] doc;
    return;
  }
  // The step texts and doc move into the table; only the name is copied.
  UserCommandText& u = user_cmd_text[n_user_cmd_text++];
  u.name = copy_string(name);
  u.steps = new StepText[n + 1];
  for (int i = 0; i < n; i++) u.steps[i] = steps[i];
  u.steps[n] = {nullptr, 0, nullptr};
  u.doc = doc;
}

// --- conditions ---

static const char* const os_names[] = {"OS", "OSTYPE", "SYSTEM"};

// One operand; a string operand's copy is returned in owned.
static VarValue parse_operand(char*& p, char*& owned) {
  owned = nullptr;
  char* v;
  int len;
  TLex t = read_lex(p, v, len);
  if (t == LEX_IDENT && len > 0) {
    // An identifier names a built-in variable; its value is returned and the token's copy freed.
    VarValue r = get_variable_value(v);
    delete[] v;
    return r;
  }
  if (t == LEX_STRING) {
    owned = v;
    return {false, 0, v};
  }
  if (t == LEX_INTEGER) return {true, lex_number(v), nullptr};
  syntax("syntax error: variable or string constant expected");
  free_lex(t, v, len);
  // An integer 0 on error lets the caller finish the comparison without a null text.
  return {true, 0, nullptr};
}

static bool is_comparison(TLex t) {
  return t == LEX_EQ || t == LEX_NE || t == LEX_LT || t == LEX_GT || t == LEX_LE || t == LEX_GE;
}

static bool compare(TLex op, const VarValue& a, const VarValue& b) {
  // A string compared with a number is an error and counts as false.
  if (a.is_int != b.is_int) {
    syntax("syntax error: integer variable or numeric constant expected");
    return false;
  }
  // Integers are compared without subtracting, so values far apart cannot overflow.
  int c = a.is_int ? (a.number < b.number ? -1 : a.number > b.number ? 1 : 0) : strcmp(a.text, b.text);
  switch (op) {
    case LEX_EQ: return c == 0;
    case LEX_NE: return c != 0;
    case LEX_LT: return c < 0;
    case LEX_GT: return c > 0;
    case LEX_LE: return c <= 0;
    // Only reached for comparison tokens, so the default is '>='.
    default: return c >= 0;
  }
}

static bool parse_condition(char*& p, bool execute);

bool parse_expr(char*& p, bool execute) {
  if (nesting >= MAX_NESTING) {
    syntax("condition nested too deep (max = %d)", MAX_NESTING);
    return false;
  }
  nesting++;
  bool r = parse_condition(p, execute);
  nesting--;
  return r;
}

static bool parse_condition(char*& p, bool execute) {
  char* v;
  int len;
  TLex t = read_lex(p, v, len);
  bool result;
  // '!' negates everything that follows, connectors included: "!a && b" is !(a && b).
  if (t == LEX_NOT) return !parse_expr(p, execute);
  if (t == LEX_LPAR) {
    result = parse_expr(p, execute);
    if (expect(LEX_RPAR, p, v, len)) free_lex(LEX_RPAR, v, len);
  } else {
    unread_lex(t, v, len);
    char* owned_a;
    VarValue a = parse_operand(p, owned_a);
    t = read_lex(p, v, len);
    if (is_comparison(t)) {
      char* owned_b;
      VarValue b = parse_operand(p, owned_b);
      result = compare(t, a, b);
      delete[] owned_b;
    } else if (t == LEX_RPAR || t == LEX_AND || t == LEX_OR || t == LEX_EOF) {
      unread_lex(t, v, len);
      // A lone string is true when it is "true"; a lone number when it is not 0.
      result = a.is_int ? a.number != 0 : strcmp(a.text, "true") == 0;
    } else {
      syntax("syntax error: variable or string constant expected");
      free_lex(t, v, len);
      result = false;
    }
    delete[] owned_a;
  }
  t = read_lex(p, v, len);
  if (t == LEX_AND || t == LEX_OR) {
    // The right side is always parsed, so it is neither skipped nor evaluated first. Connectors
    // group to the right with no precedence: "a && b || c" is a && (b || c).
    bool right = parse_expr(p, execute);
    return t == LEX_AND ? result && right : result || right;
  }
  // The ')' is left for whoever opened the parenthesis, an if or a nested condition, to consume.
  if (t == LEX_RPAR) {
    unread_lex(t, v, len);
    return result;
  }
  syntax("boolean connector ('&&' or '||') or ')' expected");
  if (t == LEX_EOF)
    unread_lex(t, v, len);
  else
    free_lex(t, v, len);
  return false;
}

// --- whole texts ---

void KovMode::anasyn(char* text) {
  // Runs before any statement so option assignments can be looked up.
  sort_global_options();
  char* p = text;
  for (;;) {
    char* v;
    int len;
    TLex t = read_lex(p, v, len);
    if (t == LEX_EOF) {
      free_lex(t, v, len);
      break;
    }
    unread_lex(t, v, len);
    parse_inst(p, true, false);
  }
}

// Two passes: the first only checks that every statement is a "defcmd", so
// that a refused text defines nothing at all.
bool parse_user_commands(char* text) {
  std::string copy = text;  // the lexer writes strings back in place
  // The check pass moves the line count, so it is restored and the real pass reports the same
  // lines.
  int line = config_line_number;
  char* p = text;
  for (;;) {
    char* v;
    int len;
    TLex t = read_lex(p, v, len);
    free_lex(t, v, len);
    if (t == LEX_EOF) break;
    if (t != LEX_DEFCMD) {
      take_pending_lines();
      config_line_number = line;
      return false;
    }
    parse_defcmd(p, false);
  }
  take_pending_lines();
  config_line_number = line;
  // A defcmd-only text with an error in it (or an error already set) is reported, but nothing of
  // it is defined.
  if (KovMode::syntax_error) return true;
  p = &copy[0];
  for (;;) {
    char* v;
    int len;
    TLex t = read_lex(p, v, len);
    free_lex(t, v, len);
    if (t != LEX_DEFCMD) break;
    parse_defcmd(p, true);
  }
  return true;
}

bool read_whole_file(FILE* f, std::string& data) {
  char buf[65536];
  size_t k;
  while ((k = fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, k);
  // A return of 0 from fread means end of file or error; ferror tells them apart.
  return !ferror(f);
}

void parse_file_text(const std::string& data) {
  // A writable copy: the lexer changes the text in place.
  std::vector<unsigned char> text(data.begin(), data.end());
  int64_t n = static_cast<int64_t>(text.size());
  // A file written in UTF-8 is read in the internal code, like any text.
  if (n > 0 && (KovBuffer::file_type(text.data(), n) & 2)) n = decode_utf8(text.data(), n, text.data(), KEEP_CR, false);
  text.resize(static_cast<size_t>(n));
  // The lexer reads up to a NUL, so one is appended after the decoded bytes.
  text.push_back(0);
  KovMode::anasyn(reinterpret_cast<char*>(text.data()));
}

bool KovMode::anasyn(FILE* f) {
  std::string data;
  // False only when reading fails; syntax errors are reported by the parse itself.
  if (!read_whole_file(f, data)) return false;
  parse_file_text(data);
  return true;
}

static void free_user_command(UserCommandText& u) {
  // Stops at the null command that ends the steps, and copes with a null step array.
  for (StepText* s = u.steps; s && s->command; s++) {
    delete[] s->command;
    delete[] s->argument;
  }
  delete[] u.steps;
  delete[] u.name;
  delete[] u.doc;
}

void forget_user_command(int i) {
  if (i < 0 || i >= n_user_cmd_text) return;
  free_user_command(user_cmd_text[i]);
  // Later commands move down one place and keep their order, so their indices drop by one.
  for (int k = i; k + 1 < n_user_cmd_text; k++) user_cmd_text[k] = user_cmd_text[k + 1];
  n_user_cmd_text--;
}

void reset_config_state() {
  reset_lexer();
  for (int i = 0; i < n_variables; i++) {
    delete[] variables[i].name;
    delete[] variables[i].value;
  }
  n_variables = 0;
  // The null name at slot 0 ends the now empty variable array.
  variables[0].name = nullptr;
  for (int i = 0; i < n_user_cmd_text; i++) free_user_command(user_cmd_text[i]);
  n_user_cmd_text = 0;
  for (int i = 0; i < KovMode::n_mode_definitions; i++) delete KovMode::mode_definitions[i];
  KovMode::n_mode_definitions = 0;
  delete KovMode::_cmi;
  KovMode::_cmi = nullptr;
  for (int i = 0; i < KovMode::n_included_files; i++) delete[] KovMode::included_files[i];
  KovMode::n_included_files = 0;
  KovMode::current_file_index = 0;
  // Empties the include stack.
  KovMode::cf_sp = KovMode::MAX_INCLUDE;
  KovMode::config_file = nullptr;
  KovMode::syntax_error = false;
  nesting = 0;
  reset_global_options();
  reset_modes();
}

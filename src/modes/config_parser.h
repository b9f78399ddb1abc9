#pragma once
// Statements of the configuration language: "set", "if"/"else", "defmode",
// "defcmd", "include" and option assignments; the built-in variables that
// conditions test; variable expansion.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "modes/kov_mode.h"
#include "modes/mode_info.h"

// One step of a user command. The command is kept by its name, which the
// parser has checked in the command table (KovWidget::intern).
struct StepText {
  char* command;   // command name; null ends a step array
  int count;       // numeric argument; 0 means the caller's
  char* argument;  // string argument or null
};

// A "defcmd" as parsed.
struct UserCommandText {
  char* name;        // command name
  StepText* steps;   // ended by a step whose command is null
  char* doc;         // help text or null
};

constexpr int MAX_USER_CMD = 256;
constexpr int MAX_CMD_STEPS = 512;
extern UserCommandText user_cmd_text[MAX_USER_CMD];
extern int n_user_cmd_text;
// Removes user command i (load-macro takes "saved-macro" out this way).
void forget_user_command(int i);

// "set" variables: name and value, first definition wins.
struct ConfigVariable {
  char* name;
  char* value;
};
constexpr int MAX_VARIABLES = 128;
extern ConfigVariable variables[MAX_VARIABLES];  // ended by a null name
extern int n_variables;

// A block in braces, or one statement.
void parse_block(char*& p, bool execute, bool inside_mode);
// A condition; true or false.
bool parse_expr(char*& p, bool execute);
// The body of a "defcmd".
void parse_cmd_block(char*& p, char*& name, bool execute);

// A built-in value: a string, or an integer for the screen variables.
struct VarValue {
  bool is_int;
  int number;
  const char* text;
};
VarValue get_variable_value(const char* name);
// The names of the built-in variables, in listing order.
extern const char* const var_name[19];

// Copies in to out (size bytes) with "$name" replaced by "set" variables.
// Returns out, or null when the result does not fit.
char* expand_variables(const char* in, char* out, int size);

// Cleans a continued value in place: a backslash ending a line becomes a
// newline, comment lines right after it are dropped, and the value ends at
// the first newline not continued.
void clean_continued(char* value);

// Parses a text that may only define user commands (a saved macro): any
// other statement (an option, "defmode", "set", "include", "if") refuses the
// whole text before any of it runs; false then.
bool parse_user_commands(char* text);

// Reads what is left of f; false on a read error.
bool read_whole_file(FILE* f, std::string& data);
// Parses the contents of a configuration file (UTF-8 or ISO-8859-1).
void parse_file_text(const std::string& data);

// The place of definition of the token just read.
uint32_t current_place();

// Start-up reading of the configuration: the file at path (written from the
// built-in text when it does not exist), or the built-in text without a path.
// False when the file had to be written.
bool load_prefs(const char* path);

// The built-in configuration text (a resource), and its size.
const char* builtin_config(size_t* size);

// Handles -v and -o at the top of main; -1 when neither was given, else the
// exit status.
int config_command_line(int argc, char** argv);

// Forgets everything parsed so far (variables, user commands, mode
// definitions, included files, option values): for tests and fuzzing.
void reset_config_state();

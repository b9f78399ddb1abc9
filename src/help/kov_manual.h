#pragma once
// The manual: an HTML document composed from the built-in templates and the
// current settings (options, modes, styles, key bindings, user commands),
// and the help window that shows it.
#include <cstdio>
#include <string>

extern char* html_doc;   // the last composed manual, on the heap; null before the first
extern int html_len;     // its length

// Composes the manual into html_doc.
void update_manual();
// A mode option's value for the manual, "value (mode: Name)" escaped for
// HTML, in buffer (256 bytes); null when no mode sets it.
const char* get_defined_option(const char* option, char* buffer);
// The registry slots of the modes whose configuration sets a mode option,
// in registry order, at most max of them; their number.
int modes_defining(const char* option, int* slots, int max);

constexpr int MANUAL_SIZE = 262144;
constexpr int MANUAL_ROWS_LIMIT = 261120;  // command rows stop past this size

// The help window (src/help/help_window.cpp).
void show_manual_cb(int top, FILE* out);
void update_help();
int get_help_topline();
void set_help_fontsize();
void set_help_sbattr();
void help_status_label(const char* text);
// The last text given to help_status_label, kept even without a window.
const char* help_status_text();
// Gives the keyboard focus back to the help window, when it is shown.
void focus_help_window();
// The help window's prompt line, which the option editor asks in; null
// before the window is made.
class Query;
Query* help_query();
void save_images();
std::string saved_manual_text();  // the manual with its images' place in this user's folder

#pragma once
// The background check-in that loading a file may start, and the saves it
// diverts while it runs.
#include <string>

class KovWidget;

// Starts the silent check-in of the project of a loaded file, and the poll
// that reloads what it rewrote; false when none started (one is running).
bool start_background_check_in(KovWidget* w);

// True from the start of a background check-in until its thread ends.
bool background_check_in_running();

// Waits (at most max_seconds) for a running background check-in to end and
// puts the saves it diverted back in their files: the program may then exit
// without leaving a half-written working file or a "-bkp" save behind.
// False when it was still running at the deadline.
bool finish_background_check_in(int max_seconds);

// True while the poll runs: saves then go to "<file>-bkp".
bool repository_check_running();

// The first change of a buffer whose project has not been asked about asks
// "Update project [y/N]" once per run; yes updates it now.
void ask_project_update(KovWidget* w);

// A save diverted to "<path>-bkp", renamed back when the poll ends.
void note_diverted_save(const std::string& path);

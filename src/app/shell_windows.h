#pragma once
// The application's small windows.

int run_passphrase_prompt();  // shows the prompt; prints the answer on stdout
void show_splash();           // three seconds, at start-up
void show_about_box();        // on the very first start
void show_credits();          // the contributors' window
void show_launch_icon();
// Size of the launch icon for a geometry text (null: unset) and its place;
// a place of -1 leaves it to the screen's corner.
int launch_icon_size(const char* geometry, int& left, int& top);

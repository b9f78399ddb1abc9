#pragma once
// A modal window with one or two colour choosers.

// True when the user pressed OK; then the components are written. The second
// colour is edited when r2 is not null.
bool my_color_chooser(const char* title, unsigned char& r, unsigned char& g, unsigned char& b,
                      unsigned char* r2, unsigned char* g2, unsigned char* b2);

// Edits a colour option (0xRRGGBB00; a single colour's low byte holds its
// underline look) or a pair; the new value as option text, or null when
// cancelled or unchanged.
const char* edit_rgb_option(const char* title, unsigned* colour, unsigned* second);

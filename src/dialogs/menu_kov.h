#pragma once
// A menu drawn inside an editor widget next to the word at the cursor and
// driven by the keyboard (alternative spellings offer their choices in it).
#include "core/popup_menu.h"

class KovWidget;

struct MenuKov : PopupMenu {
  char* entries[128] = {};            // entry texts (new[]), owned by the menu
  unsigned char lengths[128] = {};    // their lengths
  int count = 0;                      // entries in use
  int visible = 0;                    // entries shown at once
  int selected = 0;                   // highlighted entry
  int first = 0;                      // first entry shown
  int x = 0, y = 0, w = 0, h = 0;     // box in the owner's coordinates
  KovWidget* owner = nullptr;         // the widget that shows it
  unsigned char* word = nullptr;      // the word to replace in the owner's text
  int word_length = 0;
  void (*callback)(int selected, MenuKov* menu) = nullptr;  // an entry was chosen

  ~MenuKov() override;
  void add(const char* text);         // copies text (at most 255 bytes) as a new entry
  void sort();
  void setsize();
  void draw() override;
  int keyboard(int key) override;     // 1 keeps the menu open, 0 closes it
};

// Entries with fewer accented letters (bytes above 191) first, then byte order.
int mw_compare(const void* a, const void* b);
// A filled triangle on the base (x, y)-(x + w, y) with its apex h above it
// (below for a negative h).
void fill_triangle(int x, int y, int w, int h);

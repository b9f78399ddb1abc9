#pragma once
// The completion list shown above a prompt line: matching folder entries or
// items in columns, coloured by kind, with a hover highlight, a lift and the
// wheel.
#include <FL/Fl_Box.H>

class Query;

// Entry kinds: the first byte of each listed text.
enum FselKind {
  FSEL_EXEC = 1,    // executable file matching the suffixes
  FSEL_DIR = 2,     // folder
  FSEL_FILE = 3,    // file or item matching the suffixes
  FSEL_OTHER = 4,   // file or item matching none of them
  FSEL_BROKEN = 5,  // an entry that cannot be examined (a broken link)
};

class FileList : public Fl_Box {
 public:
  FileList(int x, int y, int w, int h, Query* query);
  void draw() override;
  int handle(int event) override;
  static void reset_hover();

  Query* query;            // the prompt this list belongs to
  int lift_state = 0;      // 0 idle, 1 pointer over the thumb, 2 dragging it

 private:
  int list_x() const;
  bool entry_at(int mx, int my, int& index) const;
  void thumb(int& top, int& length) const;
  void click_entry(int index);
  static int hover_index;  // hovered entry, -1 for none
  static int held_button;
  static int grab_offset;  // pointer y within the thumb when a drag started
};

#pragma once
// Packs that lay their visible children out in a row or a column: the
// resizable child takes what the others leave, or, with equal_split and no
// resizable child, all share the space.
#include <FL/Fl_Group.H>

class OK_Pack : public Fl_Group {
 public:
  enum { VERTICAL = 0, HORIZONTAL = 1 };
  OK_Pack(int x, int y, int w, int h, int direction = VERTICAL);
  void resize(int x, int y, int w, int h) override;
  void draw() override;
  bool layout();                 // places the children; true when one moved
  int direction;                 // VERTICAL or HORIZONTAL
  int spacing = 0;               // pixels between children (may be negative)
  bool equal_split = false;      // without a resizable child, share the space
};

// A pack whose resize only moves its own box; the children follow at the
// next layout.
class My_Pack : public OK_Pack {
 public:
  using OK_Pack::OK_Pack;
  void resize(int x, int y, int w, int h) override;
};

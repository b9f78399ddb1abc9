#pragma once
// What an editor widget needs of the menu it shows inside its text: the
// dialogs layer makes the menu, the widget draws it and hands it the keys.
struct PopupMenu {
  virtual ~PopupMenu() = default;
  virtual void draw() = 0;
  virtual int keyboard(int key) = 0;  // 1 keeps the menu open, 0 closes it
};

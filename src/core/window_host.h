#pragma once
// What a view needs from the window around it. The window layer implements
// it; the core never includes the window's classes. Every function is pure so
// that a window kind that forgets one does not compile.
class KovBuffer;

class WindowHost {
 public:
  // Shows text as the window's status message at once; null or "" clears it.
  virtual void show_message(const char* text) = 0;
  // True when the window wants v in the Fundamental mode whatever its file
  // (a diff window's pane, a tab opened with -f).
  virtual bool forces_fundamental(KovBuffer* v) = 0;
  // v took another mode: the window's mode button and icons follow when v
  // is a pane of its current tab.
  virtual void mode_changed(KovBuffer* v) = 0;
  // The point of v entered another submode: shown at once when v is the
  // current view.
  virtual void submode_changed(KovBuffer* v) = 0;
  // Asks a yes/no question in the window's prompt line; true for yes.
  virtual bool ask_yes_no(const char* question, bool yes_by_default) = 0;

 protected:
  ~WindowHost() = default;
};

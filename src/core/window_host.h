#pragma once
// What a view needs from the window around it. The window layer implements
// it; the core never includes the window's classes. Every function is pure so
// that a window kind that forgets one does not compile.
class WindowHost {
 public:
  // Shows text as the window's status message at once; null or "" clears it.
  virtual void show_message(const char* text) = 0;
  // Asks a yes/no question in the window's prompt line; true for yes.
  virtual bool ask_yes_no(const char* question, bool yes_by_default) = 0;

 protected:
  ~WindowHost() = default;
};

#pragma once
// The diff window: two files side by side in two editor panes, aligned line
// by line, scrolling together, with a status bar for each side. Every diff
// window is in KovDiff::diff_windows, newest first.
#include <cstdint>

#include "app/kov_edit.h"

class KovWidget;
class KovBuffer;

// The two panes in a row; dragging the gap between them moves the border.
class TwoKov : public OK_Pack {
 public:
  TwoKov(int x, int y, int w, int h);
  void resize(int x, int y, int w, int h) override;  // its own box only
  int handle(int event) override;
  KovWidget* left = nullptr;
  KovWidget* right = nullptr;
  int start_x = 0;                     // pointer x at the push
  int own_x = 0;                       // the pack's x at the push
  int left_w = 0, right_w = 0, right_x = 0;  // pane geometry at the push
  bool dragging = false;
};

class KovDiff : public KovBase {
 public:
  KovDiff(const char* left_file, const char* right_file, int ncol, int nlin);
  ~KovDiff();

  TwoKov* panes = nullptr;
  KovWidget* left = nullptr;           // the first file
  KovWidget* right = nullptr;          // the second file; the focus view at first
  Fl_Box* left_name = nullptr;
  Fl_Box* right_name = nullptr;
  Fl_Button* r_modified_btn = nullptr;
  Fl_Button* r_charset_btn = nullptr;
  Fl_Button* r_eol_btn = nullptr;
  KovDiff* next = nullptr;             // list link
  uint32_t shared_seq = 0;             // undo sequence counter of both panes

  static KovDiff* diff_windows;

  void set_l_modified(bool modified);
  void set_r_modified(bool modified);
  KovWidget* other(KovWidget* pane) const { return pane == left ? right : left; }
  bool close(int how, bool ask);       // close-window: false when kept
  void unlink();
  void release_panes();                // the panes forget this window before it goes
  // As the owner field of its panes and prompt line: only the KovBase part
  // is ever read through it (kind 0 tells the window apart).
  KovEdit* as_owner();

  static KovDiff* of(const KovWidget* pane);  // the diff window of a pane, or null
  static void vshift_cb(KovWidget* pane, void* partner, int top);
  static void diff_modif_cb(KovBuffer* pane, int modified);
  static void idle_handler(void* pane);
};

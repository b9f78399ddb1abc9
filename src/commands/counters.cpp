// Counting the lines and the words of a buffer.
#include <algorithm>

#include "core/kov_widget.h"

bool KovWidget::line_counter(int, void*) {
  // Folded rows are one line: soft breaks do not count.
  message("%d / %d", num_line(point), num_line(text_end));
  return false;
}

bool KovWidget::word_counter(int, void*) {
  unsigned char *from, *to;
  bool selection = sel_active && sel_start && sel_end && sel_start != sel_end;
  if (selection) {
    from = std::min(sel_start, sel_end);
    to = std::max(sel_start, sel_end);
  } else {
    unsigned char* m = mark[0] ? mark[0] : text_start;
    from = std::min(m, point);
    to = std::max(m, point);
  }
  int words = 0;
  bool in_word = false;
  for (unsigned char* p = from; p < to && p < text_end; p++) {
    bool blank = *p == ' ' || *p == '\t' || *p == '\n';
    if (!blank && !in_word) words++;
    in_word = !blank;
  }
  message("%d words in the %s", words, selection ? "selection" : "region");
  return false;
}

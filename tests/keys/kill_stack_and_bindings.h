#pragma once
// Helpers of the key cases that compare two runs: what the kill stack
// gained (keys bound for a case: BoundKeys in window_fixture.h).
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/kov_widget.h"
#include "modes/kov_mode.h"

// Where what the kill stack gains from now on begins: the end of its file.
// The top is not it when a pop (of this test or an earlier one in the same
// process) left it below items pushed before, and the next push lies on all
// of them.
inline int64_t kill_stack_file_end() {
  FILE* f = KovBuffer::kstack_fp;
  return f && fseeko(f, 0, SEEK_END) == 0 ? ftello(f) : 0;
}

// What the kill stack gained since `since` (kill_stack_file_end() before), top first. An item is its
// length (4 bytes), its text and the offset of its own start (8 bytes).
inline std::vector<std::string> pushed_since(int64_t since) {
  std::vector<std::string> items;
  FILE* f = KovBuffer::kstack_fp;
  for (int64_t end = KovBuffer::cur_killed_blk; f && end > since;) {
    int64_t start = -1;
    int32_t n = -1;
    if (fseeko(f, end - 8, SEEK_SET) != 0 || fread(&start, 1, 8, f) != 8 || start < 0 || start >= end ||
        fseeko(f, start, SEEK_SET) != 0 || fread(&n, 1, 4, f) != 4 || n < 0 || start + 12 + n != end) {
      items.push_back("(unreadable)");
      break;
    }
    std::string item(static_cast<size_t>(n), '\0');
    if (n > 0 && fread(&item[0], 1, n, f) != static_cast<size_t>(n)) item = "(unreadable)";
    items.push_back(item);
    end = start;
  }
  return items;
}

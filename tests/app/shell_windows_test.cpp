// The launch icon's size and place from its geometry option.
#include <gtest/gtest.h>

#include "app/kov_edit.h"
#include "app/shell_windows.h"

TEST(LaunchIcon, SizeAndPlace) {
  // The screen size is fixed so the corner expected from minus offsets is known: 1000 - 1 - 1 - 40
  // gives 958 across, and 800 gives 758 down.
  KovEdit::scr_w = 1000;
  KovEdit::scr_h = 800;
  struct Case { const char* geometry; int size, left, top; };
  // A requested 100x100 comes back as 64, no geometry comes back as 32, and left and top are -1
  // where no place is given.
  const Case cases[] = {
      {"100x100", 64, -1, -1},
      {"20x20", 20, -1, -1},
      {nullptr, 32, -1, -1},
      {"+0+0", 32, 0, 0},
      {"40x40-0-0", 40, 1000 - 1 - 1 - 40, 800 - 1 - 1 - 40},
  };
  for (const Case& c : cases) {
    int left, top;
    EXPECT_EQ(launch_icon_size(c.geometry, left, top), c.size) << (c.geometry ? c.geometry : "unset");
    EXPECT_EQ(left, c.left) << (c.geometry ? c.geometry : "unset");
    EXPECT_EQ(top, c.top) << (c.geometry ? c.geometry : "unset");
  }
}

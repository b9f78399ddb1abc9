#pragma once
// Colouring states inside long lines. Between colourings the state is
// otherwise known only at newlines, so an edit far into a line of
// megabytes would recolour the whole line from its start. A colouring
// leaves a mark (offset and whole state) every COLOUR_MARK_SPACING bytes
// along a line; an edit then recolours from the last mark before it until
// a mark after it finds its old state again.
//
// Marks are offsets, so the store may move; they belong to the store, not
// to one pane (both panes of a split window see the same ones).
#include <cstdint>
#include <vector>

// A colouring state that can be resumed: the attribute and the attributes
// around it (a newline keeps only the innermost).
constexpr int COLOUR_NESTING = 32;
struct ColourState {
  int state = 0;
  int depth = -1;  // -1: unknown, taken from the newline before
  int stack[COLOUR_NESTING] = {};
};

bool same_colour_state(const ColourState& a, const ColourState& b);

constexpr int64_t COLOUR_MARK_SPACING = 16384;
// Bytes kept between an edit and the marks a recolouring starts or stops
// at: a pattern that matched before a mark may have read a little past it.
constexpr int64_t COLOUR_MARK_MARGIN = 1024;

struct ColourMark {
  int64_t offset;      // a byte where the colouring loop stood, inside a line
  ColourState state;   // the whole state there
};

class ColourMarks {
 public:
  // The text changed at offset: delta > 0 bytes inserted, delta < 0 removed;
  // marks after it move, marks in what was removed go.
  void text_changed(int64_t offset, int64_t delta);
  // The last mark at or before offset, or null.
  const ColourMark* at_or_before(int64_t offset) const;
  const std::vector<ColourMark>& all() const { return marks_; }
  // A colouring went over [from, to) and left `fresh` (sorted, inside it):
  // they take the place of the marks there.
  void replace(int64_t from, int64_t to, std::vector<ColourMark>& fresh);
  // The edits since the last recolouring of their place: [dirty_from, dirty_to], -1 none.
  int64_t dirty_from = -1, dirty_to = -1;
  void dirty(int64_t from, int64_t to);  // also bytes rewritten in place
  void clean() { dirty_from = dirty_to = -1; }

 private:
  std::vector<ColourMark> marks_;  // by offset
};

// Colouring states inside long lines, kept in step with edits.
#include "core/colour_marks.h"

#include <algorithm>
#include <cstring>

// Two states match when state and depth agree and, only for a positive depth, the first depth
// stack entries agree; entries past depth never count.
bool same_colour_state(const ColourState& a, const ColourState& b) {
  return a.state == b.state && a.depth == b.depth &&
         (a.depth <= 0 || memcmp(a.stack, b.stack, sizeof(int) * a.depth) == 0);
}

namespace {

bool before(const ColourMark& m, int64_t offset) { return m.offset < offset; }

}  // namespace

// Widens the dirty range to take in [from, to]; a dirty_from of -1 means none yet, so the first
// call takes from as it is.
void ColourMarks::dirty(int64_t from, int64_t to) {
  dirty_from = dirty_from < 0 ? from : std::min(dirty_from, from);
  dirty_to = std::max(dirty_to, to);
}

void ColourMarks::text_changed(int64_t offset, int64_t delta) {
  if (delta == 0) return;
  // Marks at offset itself stay; only those after it move. Example: offset 100, delta -10 erases
  // marks at 101..110 and moves a mark at 120 to 110.
  auto first = std::upper_bound(marks_.begin(), marks_.end(), offset,
                                [](int64_t v, const ColourMark& m) { return v < m.offset; });
  if (delta < 0) {
    auto gone = std::upper_bound(first, marks_.end(), offset - delta,
                                 [](int64_t v, const ColourMark& m) { return v < m.offset; });
    first = marks_.erase(first, gone);
  }
  for (auto i = first; i != marks_.end(); ++i) i->offset += delta;
  // What the edit moved is where recolouring must look.
  if (dirty_from > offset) dirty_from = std::max(offset, dirty_from + delta);
  // A bound past the edit moves with it, but never below offset, where a removal that swallowed it
  // leaves it.
  if (dirty_to > offset) dirty_to = std::max(offset, dirty_to + delta);
  dirty(offset, offset + std::max<int64_t>(delta, 0));
}

const ColourMark* ColourMarks::at_or_before(int64_t offset) const {
  auto i = std::upper_bound(marks_.begin(), marks_.end(), offset,
                            [](int64_t v, const ColourMark& m) { return v < m.offset; });
  return i == marks_.begin() ? nullptr : &*(i - 1);
}

void ColourMarks::replace(int64_t from, int64_t to, std::vector<ColourMark>& fresh) {
  auto a = std::lower_bound(marks_.begin(), marks_.end(), from, before);
  auto b = std::lower_bound(a, marks_.end(), to, before);
  // As many fresh marks as old ones: overwritten in place, without shifting the vector's tail
  // twice.
  if (b - a == static_cast<std::ptrdiff_t>(fresh.size())) {
    std::copy(fresh.begin(), fresh.end(), a);
    return;
  }
  a = marks_.erase(a, b);
  marks_.insert(a, fresh.begin(), fresh.end());
}

#pragma once
// Measuring along long lines without walking them from their start: pixel
// columns remembered every COLUMN_MARK_SPACING bytes of a line, kept in step
// with edits (src/core/column_index.cpp). Shared by the measuring functions
// of src/core/widget_measure.cpp.
#include <cstdint>
#include <vector>

#include "core/kov_widget.h"

// Bytes between two marks, and the pixel column from which a walk by pixels
// first asks for them: shorter walks are cheaper than keeping marks.
constexpr int64_t COLUMN_MARK_SPACING = 16384;
constexpr double COLUMN_FAR_PX = 65536;

struct ColumnMark {
  int64_t rel;   // offset from the line's first byte, at a character's start
  double x;      // the running width there (before truncation)
  bool tab;      // a tab lies between the previous mark (or the line's start) and this one
  bool stale;    // x predates an edit before this mark and is to be brought in step
  bool dirty;    // an edit lies between the previous mark and this one
};

// Walks `line` (a line's first byte) up to `to` or the pixel column px as
// measure_walk does, starting from the nearest mark, and leaves marks where
// it walks past the last one.
unsigned char* column_walk(KovWidget* w, unsigned char* line, unsigned char* to, double px, double& x);

// The walk of src/core/widget_measure.cpp; see there.
unsigned char* measure_walk(KovWidget* w, unsigned char* from, unsigned char* to, double limit_px, double& x,
                            bool* tab_seen = nullptr, std::vector<ColumnMark>* marks = nullptr,
                            unsigned char* line = nullptr, int64_t next_mark = 0);

// The widths come from FLTK's own measurer (not one a test installed).
bool standard_measurer();

// Frees what a view remembered (its destructor).
void free_column_index(KovWidget::ColumnIndex* index);

#pragma once
// Shared helpers for the text-store tests: a private HOME, text access, and
// the invariants every primitive must keep.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/kov_buffer.h"
#include "../temp_home.h"

inline std::string text_of(const KovBuffer& b) {
  return std::string(reinterpret_cast<const char*>(b.text_start), b.length());
}

// The undo log's bytes as written so far; the file position is kept.
inline std::string log_bytes(KovBuffer& b) {
  fflush(b.undo_fp);
  int64_t keep = ftello(b.undo_fp);
  std::string s(b.undo_end, '\0');
  fseeko(b.undo_fp, 0, SEEK_SET);
  size_t got = fread(&s[0], 1, s.size(), b.undo_fp);
  s.resize(got);
  fseeko(b.undo_fp, keep, SEEK_SET);
  return s;
}

inline std::string styles_of(const KovBuffer& b) {
  return std::string(reinterpret_cast<const char*>(b.style_start), b.length());
}

inline void ins(KovBuffer& b, const std::string& s) {
  b.insert_string(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()),
                  nullptr);
}

inline void goto_offset(KovBuffer& b, int64_t off) { b.set_point(b.text_start + off); }

// Sentinels, style parity, and point/marks inside the text.
inline void expect_store_sound(const KovBuffer& b) {
  ASSERT_EQ(b.text_start[-1], '\n');
  ASSERT_EQ(*b.text_end, '\n');
  ASSERT_EQ(b.style_start[-1], 0);
  ASSERT_EQ(*b.style_end, 0);
  ASSERT_EQ(b.style_end - b.style_start, b.text_end - b.text_start);
  ASSERT_EQ(b.style_point - b.style_start, b.point - b.text_start);
  ASSERT_GE(b.point, b.text_start);
  ASSERT_LE(b.point, b.text_end);
  for (int i = 0; i < 10; i++) {
    if (!b.mark[i]) continue;
    ASSERT_GE(b.mark[i], b.text_start) << "mark " << i;
    ASSERT_LE(b.mark[i], b.text_end) << "mark " << i;
  }
  ASSERT_LT(b.length(), b.capacity);
}

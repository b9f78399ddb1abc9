#pragma once
// A store coloured by a mode of the built-in configuration, with its styles
// shown one letter per byte.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../config/config_test_util.h"
#include "app/kov_edit.h"
#include "core/kov_buffer.h"
#include "modes/config_parser.h"
#include "modes/kov_mode.h"

class ColourTest : public ConfigTest {
 protected:
  std::map<int, char> letters;
  void SetUp() override {
    ConfigTest::SetUp();
    ASSERT_EQ(parse_builtin_config(), "");
    const std::pair<const char*, char> names[] = {
        {"StandardStyle", '.'},   {"KeywordStyle", 'k'},      {"TypeStyle", 't'},
        {"StringStyle", 's'},     {"CharacterStyle", 'h'},    {"LineCommentStyle", 'l'},
        {"BlockCommentStyle", 'b'}, {"PreprocessorStyle", 'p'}, {"NumberStyle", 'n'},
        {"ClassNameStyle", 'C'}};
    for (const auto& n : names) letters[KovMode::string2style(n.first)] = n.second;
    KovBuffer::coloured_id = 0;
    KovBuffer::coloured_mode = nullptr;
    KovMode::stop_filtering = false;
  }
  static KovMode* mode_named(const char* name) {
    KovMode* m = KovEdit::name2mode(name);
    EXPECT_NE(m, nullptr) << name;
    return m;
  }
  // One letter per byte; '?' for a style without a letter, '|' for a soft break.
  std::string styles_of(const KovBuffer& b) {
    std::string out;
    for (const unsigned char* s = b.style_start; s < b.style_end; s++) {
      const unsigned char* p = b.text_start + (s - b.style_start);
      if (*p == '\n' && *s == SOFT_BREAK) {
        out += '|';
        continue;
      }
      auto it = letters.find(*s & 31);
      out += it == letters.end() ? '?' : it->second;
    }
    return out;
  }
  static void fill(KovBuffer& b, KovMode* m, const std::string& text) {
    b.mode = b.mode_in_force = m;
    b.insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), nullptr);
    m->filter_buffer(&b, b.text_start, b.style_start, b.text_end);
  }
  // As a file loads: the text goes in uncoloured, then the whole of it is
  // given to the colouriser (a large text waits for idle time).
  static void load(KovBuffer& b, KovMode* m, const std::string& text) {
    b.undo_off = 1;
    KovBuffer::coloured_id = 0;
    b.mode = b.mode_in_force = m;
    b.no_colouring = 1;
    type(b, text);
    b.no_colouring = 0;
    b.recolour(true);
  }
  static void type(KovBuffer& b, const std::string& text) {
    b.insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), nullptr);
  }
};

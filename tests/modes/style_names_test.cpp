// Style names and codes of the built-in configuration both ways round.
#include <string>

#include "colour_fixture.h"

namespace {

class StyleNames : public ColourTest {};

TEST_F(StyleNames, EveryStyleCodeHasItsName) {
  // The built-in text declares more names (aliases included) than 32, so
  // names sorting late sit beyond the 32nd row of the table.
  ASSERT_GT(KovMode::n_style_names, 32);
  int last = mode_named("Fundamental")->last_style_code();
  ASSERT_GE(last, 28);
  for (int code = 0; code <= last; code++) {
    if (code == 1 || code == 2) continue;  // the built-in marks of filler lines and soft breaks
    std::string name = KovMode::style2string(code);
    EXPECT_NE(name, "??") << code;
    EXPECT_EQ(KovMode::string2style(name.c_str()), code) << name;
  }
  EXPECT_STREQ(KovMode::style2string(0), "StandardStyle");
}

}  // namespace

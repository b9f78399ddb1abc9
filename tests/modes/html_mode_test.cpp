// The built-in HTML mode: scripts and style sheets are coloured in a style
// of their own, not as tags.
#include <string>

#include "colour_fixture.h"

namespace {

class HtmlMode : public ColourTest {};

TEST_F(HtmlMode, ScriptAndStyleContentsHaveTheirOwnStyle) {
  KovBuffer b;
  const std::string text =
      "<p class=\"x\">text</p>\n<script type=\"text/javascript\">var a = \"<b>\";</script>\n"
      "<style>p { color: red; }</style>\n<span>s</span>\n";
  fill(b, mode_named("HTML"), text);
  int tag = KovMode::string2style("TagStyle");
  int script = KovMode::string2style("TypeStyle");
  ASSERT_GT(tag, 0);
  ASSERT_GT(script, 0);
  auto style_at = [&](const std::string& what, size_t from = 0) {
    size_t at = text.find(what, from);
    EXPECT_NE(at, std::string::npos) << what;
    return b.style_start[at] & 31;
  };
  EXPECT_EQ(style_at("<p"), tag);
  EXPECT_EQ(style_at("var a"), script);
  EXPECT_EQ(style_at("<b>"), script);  // inside the script: no tag
  EXPECT_EQ(style_at("color"), script);
  EXPECT_EQ(style_at("<span"), tag);  // after the style sheet, tags again
  EXPECT_NE(style_at("text</p>"), script);
}

}  // namespace

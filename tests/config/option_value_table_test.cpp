// The table of option values read from a configuration file: accepted values
// set the option, refused ones stop at their file and line with their
// message and change nothing.
#include <string>

#include "app/kov_edit.h"
#include "config_test_util.h"
#include "option_value_table.h"

namespace {

std::string error_at(int line, const std::string& message) {
  return "\033[1;31mtest.rc:" + std::to_string(line) + ": \033[m " + message + "\n";
}

class OptionValueFile : public ConfigTest {
 protected:
  // A fresh start on text, as test.rc.
  std::string start(const std::string& text) {
    reset_config_state();
    KovMode::config_file = "test.rc";
    return parse(text);
  }
};

TEST_F(OptionValueFile, GlobalOptions) {
  auto rows = option_value_table();
  ASSERT_GT(rows.size(), 50u) << "the table cannot be read";
  for (const OptionValueRow& r : rows) {
    if (r.mode) continue;
    SCOPED_TRACE(r.where());
    start("");
    std::string before = global_text(r.option);
    std::string err = start("# after an upgrade\n\n" + r.option + " = " + r.value + "\n");
    if (r.accepted) {
      EXPECT_EQ(err, "");
      EXPECT_EQ(global_text(r.option), r.outcome);
    } else {
      EXPECT_EQ(err, error_at(3, r.outcome));
      EXPECT_EQ(global_text(r.option), before) << "a refused value changes nothing";
    }
  }
}

TEST_F(OptionValueFile, ModeOptions) {
  auto rows = option_value_table();
  ASSERT_GT(rows.size(), 50u) << "the table cannot be read";
  const std::string head = "styles = KeywordStyle\ndefmode M {\n";
  for (const OptionValueRow& r : rows) {
    if (!r.mode) continue;
    SCOPED_TRACE(r.where());
    // The styles are declared with the first mode option.
    ASSERT_EQ(start(head + "\tsuffix: *.m\n}\n"), "");
    std::string before = mode_text(KovEdit::name2mode("M"), r.option);
    std::string err = start(head + "\t" + r.option + ": " + r.value + "\n}\n");
    if (r.accepted) {
      EXPECT_EQ(err, "");
      EXPECT_EQ(mode_text(KovEdit::name2mode("M"), r.option), r.outcome);
    } else {
      EXPECT_EQ(err, error_at(3, r.outcome));
      EXPECT_EQ(mode_text(KovEdit::name2mode("M"), r.option), before) << "a refused value changes nothing";
    }
  }
}

}  // namespace

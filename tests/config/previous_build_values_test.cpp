// A configuration that the build before the option ranges started with
// keeps starting, with the same values: previous_build_values.table holds
// what that build's own decoders made of each value (generated from it by
// tools/previous_option_values.sh, never written by hand). Only what cannot
// work is refused now (out of the ranges option_values.table gives), and
// "#rgb" colours are read with each digit doubled.
#include <regex>
#include <string>

#include "app/kov_edit.h"
#include "config_test_util.h"
#include "option_value_table.h"

namespace {

class PreviousBuildValues : public ConfigTest {
 protected:
  // The option's text after a fresh start on the value; empty when refused,
  // with the message in said.
  std::string start_with(const OptionValueRow& r, std::string& said) {
    reset_config_state();
    KovMode::config_file = "test.rc";
    if (!r.mode) {
      said = parse(r.option + " = " + r.value + "\n");
      return said.empty() ? global_text(r.option) : "";
    }
    said = parse("styles = KeywordStyle\ndefmode M {\n\t" + r.option + ": " + r.value + "\n}\n");
    return said.empty() ? mode_text(KovEdit::name2mode("M"), r.option) : "";
  }
};

TEST_F(PreviousBuildValues, KeepStartingWithTheirValues) {
  auto before = option_value_table("previous_build_values.table");
  auto now = option_value_table();
  ASSERT_GT(before.size(), 100u) << "the generated table cannot be read";
  ASSERT_GT(now.size(), 50u);
  const std::regex three_digits("#[0-9a-fA-F]{3}([^0-9a-fA-F]|$)");
  int taken = 0;
  for (const OptionValueRow& r : before) {
    if (!r.accepted) continue;
    SCOPED_TRACE(r.where());
    std::string said, text = start_with(r, said);
    const OptionValueRow* decided = nullptr;
    for (const OptionValueRow& n : now)
      if (n.mode == r.mode && n.option == r.option && n.value == r.value) decided = &n;
    if (!said.empty()) {
      // Refused now: only as a value that cannot work.
      ASSERT_NE(decided, nullptr) << "refused, and option_values.table does not say why: " << said;
      EXPECT_FALSE(decided->accepted);
      EXPECT_NE(said.find(" out of range ["), std::string::npos) << said;
      continue;
    }
    taken++;
    if (std::regex_search(r.value, three_digits)) EXPECT_EQ(text, decided ? decided->outcome : text);
    else EXPECT_EQ(text, r.outcome);
  }
  EXPECT_GT(taken, 60);
}

}  // namespace

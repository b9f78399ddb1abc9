// Building modes from their definitions: inheritance, the registry, and the
// per-byte lists of the colouriser.
#include <string>
#include <vector>

#include "../config/config_test_util.h"
#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "modes/mode_info.h"

namespace {

using ModeBuildTest = ConfigTest;

// Collects the names in registry order, from slot 0 up to n_modes - 1; after a parse, slot 0 holds
// "Fundamental" ahead of the modes the text defined.
std::vector<std::string> registered_names() {
  std::vector<std::string> names;
  for (int i = 0; i < KovEdit::n_modes; i++) names.push_back(KovEdit::the_modes[i]->name);
  return names;
}

TEST_F(ModeBuildTest, DuplicateNamesGetACountedSuffix) {
  // Each name seen before is registered again under a new name rather than replacing the earlier
  // mode: the second "Text" becomes "Text-1" in slot 2 and the second "C" becomes "C-2" in slot 4.
  EXPECT_EQ(parse("defmode Text { }\ndefmode Text { }\ndefmode C { }\ndefmode C { }\n"), "");
  EXPECT_EQ(registered_names(), (std::vector<std::string>{"Fundamental", "Text", "Text-1", "C", "C-2"}));
  EXPECT_EQ(KovEdit::name2mode("Text-1"), KovEdit::the_modes[2]);
  EXPECT_EQ(KovEdit::name2mode("MonoLine"), nullptr);  // never registered
  EXPECT_EQ(KovEdit::next_mode(KovEdit::the_modes[1]), KovEdit::the_modes[2]);
  // next_mode wraps around: from the last slot, 4, it returns slot 0.
  EXPECT_EQ(KovEdit::next_mode(KovEdit::the_modes[4]), KovEdit::the_modes[0]);
}

TEST_F(ModeBuildTest, SixtyFourModesFitAndTheNextIsRefusedWithoutEndingTheProgram) {
  std::string text;
  // The loop starts at 1, so it defines MAX_MODES - 1 modes; with "Fundamental" in slot 0 the
  // registry is then exactly full.
  for (int i = 1; i < KovMode::MAX_MODES; i++) text += "defmode M" + std::to_string(i) + " {\n  tabsize = 2\n}\n";
  EXPECT_EQ(parse(text), "");
  // The unary plus turns the static constant into a plain value, so EXPECT_EQ, which takes its
  // arguments by reference, does not bind a reference to the static member.
  EXPECT_EQ(KovEdit::n_modes, +KovMode::MAX_MODES);
  // The refusal is reported in the returned error text, and the count, the registry and the
  // syntax_error flag show that parsing went on without registering the mode.
  std::string err = parse("defmode Late {\n  tabsize = 3\n  suffix = *.late\n}\n");
  EXPECT_NE(err.find("Too much modes defined (max = 64)"), std::string::npos) << err;
  EXPECT_EQ(KovEdit::n_modes, +KovMode::MAX_MODES);
  EXPECT_EQ(KovEdit::name2mode("Late"), nullptr);
  EXPECT_TRUE(KovMode::syntax_error);
  // Replacing "Fundamental" takes no new slot.
  EXPECT_EQ(parse("defmode Fundamental {\n  tabsize = 5\n}\n").find("Too much"), std::string::npos);
  EXPECT_EQ(KovEdit::the_modes[0]->tab_size, 5);
}

TEST_F(ModeBuildTest, DerivedModeInheritsAllButSuffixMagicKeywordsAndAliases) {
  std::string err = parse(
      "styles = CommentStyle, StringStyle, KeywordStyle\n"
      "set kw = int KeywordStyle\n"
      "defmode C {\n"
      "  suffix = *.c\n"
      "  magic = #include\n"
      "  tabsize = 8\n"
      "  word_delimiters = ;,\n"
      "  keytable = ^A end-of-line\n"
      "  keywords = $kw\n"
      "  alias = inc #include\n"
      "  main_dictionary = /tmp/c_dict\n"
      "  comment = \"/\\*\" \"\\*/\" true true false false\n"
      "  comment_colour = #808080\n"
      "  comment_font = mono-italic\n"
      "  line_spacing_offset = 3\n"
      "  paragraph_delimiters = \"/\\*\" par-noind\n"
      "}\n"
      "defmode D : C {\n"
      "  line_spacing_offset = 10\n"
      "}\n"
      "defmode E {\n"
      "}\n");
  EXPECT_EQ(err, "");
  KovMode* c = KovEdit::name2mode("C");
  KovMode* d = KovEdit::name2mode("D");
  KovMode* e = KovEdit::name2mode("E");
  ASSERT_TRUE(c && d && e);
  EXPECT_STREQ(c->keyword_text, "int KeywordStyle");
  EXPECT_STREQ(c->suffix, "*.c");
  EXPECT_TRUE(c->owns_keymap);
  EXPECT_NE(c->keymap, KovWidget::default_trans_table);

  EXPECT_EQ(d->base, c);
  EXPECT_EQ(d->tab_size, 8);
  // option_source records, per option, the mode that supplied its value: D set no value for option
  // 15, so C's value and C as its source carry over.
  EXPECT_EQ(d->option_source[15], c);
  EXPECT_EQ(d->keymap, c->keymap);
  EXPECT_FALSE(d->owns_keymap);
  // C's word_delimiters ";," are stored after a blank, a tab and a newline, and D inherits the
  // whole string.
  EXPECT_STREQ(d->delimiters, " \t\n;,");
  EXPECT_STREQ(d->main_dictionary, "/tmp/c_dict");
  EXPECT_STREQ(d->open_att[3], "/\\*");
  EXPECT_EQ(d->att_source[3][0], c);
  // The flags "true true false false" give 3, so the first two flags are bits 0 and 1.
  EXPECT_EQ(d->att_flags[3], 3);
  // "#808080" is kept as 0x80808000: the three colour bytes shifted left by one byte, with the low
  // byte zero.
  EXPECT_EQ(d->colour[3], 0x80808000u);
  EXPECT_EQ(d->style_attr[3] & 0xff, 2);
  EXPECT_EQ(d->line_spacing_offset, 3);  // 10 means "not given"
  ASSERT_NE(d->par_delimiters, nullptr);
  // D gets its own copy of the paragraph delimiter list rather than C's pointer.
  EXPECT_NE(d->par_delimiters, c->par_delimiters);
  EXPECT_EQ(d->par_delimiters[0].kind, 1);
  EXPECT_EQ(d->suffix, nullptr);
  EXPECT_EQ(d->magic, nullptr);
  EXPECT_EQ(d->keyword_text, nullptr);
  EXPECT_EQ(d->alias_text, nullptr);

  // Without a base: everything from "Fundamental".
  EXPECT_EQ(e->base, nullptr);
  EXPECT_EQ(e->keymap, KovWidget::default_trans_table);
  // A mode without a base starts from Fundamental's values; its tab size of 4 is the built-in one
  // checked in BuiltinModes.
  EXPECT_EQ(e->tab_size, 4);
  EXPECT_EQ(e->open_att[3], nullptr);
  EXPECT_EQ(e->option_source[15], KovEdit::the_modes[0]);
}

TEST_F(ModeBuildTest, UnknownBaseAndDiffMode) {
  EXPECT_EQ(parse("defmode X : Nowhere {\n}\ndefmode Diff {\n}\n"), "");
  // An unknown base is dropped without an error: X gets no base and the default keymap.
  EXPECT_EQ(KovEdit::name2mode("X")->base, nullptr);
  EXPECT_EQ(KovEdit::name2mode("X")->keymap, KovWidget::default_trans_table);
  // A mode named "Diff" gets the diff key table even though it sets no keytable.
  EXPECT_EQ(KovEdit::name2mode("Diff")->keymap, KovWidget::diff_trans_table);
}

TEST_F(ModeBuildTest, ReplacedFundamentalKeepsTheKeymapEarlierModesUse) {
  KovMap* builtin_keymap = KovWidget::default_trans_table;
  EXPECT_EQ(parse("defmode Early {\n}\n"
                  "defmode Fundamental {\n  keytable = ^A end-of-line\n  tabsize = 6\n"
                  "  user_font_offset_2 = 3\n}\n"
                  "defmode Late {\n}\n"),
            "");
  KovMode* fundamental = KovEdit::the_modes[0];
  KovMode* early = KovEdit::name2mode("Early");
  KovMode* late = KovEdit::name2mode("Late");
  EXPECT_STREQ(fundamental->name, "Fundamental");
  EXPECT_EQ(KovWidget::fundamental_mode, fundamental);
  // Replacing Fundamental repoints default_trans_table to the new mode's keymap, so modes defined
  // later, like Late, share it.
  EXPECT_EQ(KovWidget::default_trans_table, fundamental->keymap);
  EXPECT_EQ(late->keymap, fundamental->keymap);
  EXPECT_EQ(late->tab_size, 6);
  // user_font_offset_2 is stored at index 1 of user_font_size.
  EXPECT_EQ(late->user_font_size[1], 3);  // later definitions start from Fundamental's fonts
  // The earlier mode's keymap is the old default, still alive.
  EXPECT_EQ(early->keymap, builtin_keymap);
  EXPECT_EQ(early->keymap[1].cmd, builtin_keymap[1].cmd);
  // "^A" is byte 1, so the binding lands in keymap[1].
  EXPECT_EQ(fundamental->keymap[1].cmd, static_cast<KovCmd>(&KovWidget::end_of_line));
  reset_config_state();
  // reset_config_state puts the original default keymap back, so later tests start from it.
  EXPECT_EQ(KovWidget::default_trans_table, builtin_keymap);
}

TEST_F(ModeBuildTest, BuiltinModes) {
  // After init_builtin_modes only Fundamental is registered; the mono mode is built but has no
  // slot, which is why name2mode("MonoLine") finds nothing.
  init_builtin_modes();
  KovMode* mono = builtin_mono_mode();
  KovMode* fundamental = KovEdit::the_modes[0];
  EXPECT_EQ(fundamental, builtin_fundamental_mode());
  EXPECT_STREQ(fundamental->name, "Fundamental");
  EXPECT_STREQ(fundamental->delimiters, " \t\n\\!\";:.,~}*()[]=+-|@$%&?<>");
  EXPECT_STREQ(mono->delimiters, fundamental->delimiters);
  EXPECT_EQ(fundamental->display_line_number, 0);
  EXPECT_EQ(mono->display_line_number, 1);
  EXPECT_EQ(fundamental->colour[0], 0xffeedd00u);
  EXPECT_EQ(fundamental->colour[1], 0x00ffff00u);
  EXPECT_EQ(fundamental->tab_size, 4);
  EXPECT_EQ(fundamental->indent_with_tabs, 1);
  EXPECT_EQ(fundamental->keymap, KovWidget::default_trans_table);
  EXPECT_EQ(mono->keymap, KovWidget::mono_trans_table);
  EXPECT_EQ(KovEdit::n_modes, 1);
}

// Styles are numbered from 3 in the order declared: Range 3, Eol 4, Any 5, Not 6, Lit 7, Esc 8.
// Each byte's open_list holds, zero-terminated, the attributes whose opening pattern can start
// with that byte.
TEST_F(ModeBuildTest, OpeningListsFollowTheFirstByteOfEachPattern) {
  std::string err = parse(
      "styles = RangeStyle, EolStyle, AnyStyle, NotStyle, LitStyle, EscStyle\n"
      "defmode M {\n"
      "  range = \"[a-c]*d\" \"x\" true true false false\n"
      "  eol = \"$\" \"\\*y\" true true false false\n"
      "  any = \".\" \"[$]\" true true false false\n"
      "  not = \"^[^a-z\\]]\" \"\\(q\\)\" true true false false\n"
      "  lit = \"<\\!--\" \"-->\" true true false false\n"
      "  esc = \"[\\\\$]\" \"x\" true true false false\n"
      "}\n");
  EXPECT_EQ(err, "");
  KovMode* m = KovEdit::name2mode("M");
  ASSERT_NE(m, nullptr);
  auto list = [](const unsigned char* l) {
    std::vector<int> v;
    for (; *l; l++) v.push_back(*l);
    return v;
  };
  using V = std::vector<int>;
  EXPECT_EQ(list(m->open_list['a']), (V{3, 5}));
  EXPECT_EQ(list(m->open_list['c']), (V{3, 5}));
  // "[a-c]*d" can match an empty run first, so 'd' also opens attribute 3, while 'e' is opened
  // only by the '.' of attribute 5.
  EXPECT_EQ(list(m->open_list['d']), (V{3, 5}));
  EXPECT_EQ(list(m->open_list['e']), (V{5}));
  EXPECT_EQ(list(m->open_list['\n']), (V{4, 5, 6, 8}));
  EXPECT_EQ(list(m->open_list['\\']), (V{5, 6, 8}));  // an escaped backslash, then "$"
  EXPECT_EQ(list(m->open_list['$']), (V{5, 6}));
  // ']' is excluded from the negated class of attribute 6, so only '.' can start there.
  EXPECT_EQ(list(m->open_list[']']), (V{5}));
  EXPECT_EQ(list(m->open_list['A']), (V{5, 6}));
  EXPECT_EQ(list(m->open_list['<']), (V{5, 6, 7}));
  EXPECT_EQ(list(m->open_list[255]), (V{5, 6}));
  EXPECT_EQ(list(m->open_list[8]), V{});  // bytes 0-8 never start anything
  EXPECT_EQ(list(m->close_list['\n']), (V{5}));
  // The closing "\(q\)" begins with the group's 'q', so 'q' closes attribute 6.
  EXPECT_EQ(list(m->close_list['q']), (V{6}));
  EXPECT_EQ(list(m->close_list['*']), (V{4}));
  EXPECT_EQ(list(m->close_list['y']), V{});
  // The variable-length "[a-c]*d" gets length 0; fixed patterns get their byte count, and the
  // escape in "<\!--" adds no byte, giving 4.
  EXPECT_EQ(m->open_len[3], 0);
  EXPECT_EQ(m->open_len[4], 1);
  EXPECT_EQ(m->close_len[4], 2);   // "\\*" and "y"
  EXPECT_EQ(m->open_len[7], 4);    // "<\!--"
  EXPECT_EQ(m->close_len[7], 3);
  EXPECT_EQ(m->has_attributes, 1);
  EXPECT_EQ(m->att_flags[0], 4);
  EXPECT_EQ(KovEdit::the_modes[0]->has_attributes, 0);
}

TEST_F(ModeBuildTest, SubmodesResolveAfterTheConfigurationIsRead) {
  parse("styles = CodeStyle\ndefmode Doc {\n  code_submode = Prog\n}\ndefmode Prog { }\n");
  testing::internal::CaptureStderr();
  // Prog is defined after Doc names it, so the submode is only looked up by finish_modes; its
  // stderr output is captured so that it does not reach the test log.
  finish_modes();
  testing::internal::GetCapturedStderr();
  // Slot 3 is CodeStyle, the first declared style.
  EXPECT_EQ(KovEdit::name2mode("Doc")->submodes[3], KovEdit::name2mode("Prog"));
  EXPECT_EQ(KovEdit::name2mode("Prog")->submodes[3], nullptr);
}

TEST_F(ModeBuildTest, EveryModeOfTheBuiltInConfigurationIsRegistered) {
  testing::internal::CaptureStderr();
  load_prefs(nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  KovMode::exit_on_syntax = false;
  EXPECT_FALSE(KovMode::syntax_error) << err;
  int defined = 0;
  for (int i = 0; i < KovMode::n_mode_definitions; i++) {
    const ModeInfo* info = KovMode::mode_definitions[i];
    EXPECT_NE(KovEdit::name2mode(info->name), nullptr) << info->name;
    if (std::string(info->name) != "Fundamental") defined++;
  }
  // Fundamental replaces slot 0 instead of taking a new one, so the count is one plus the other
  // definitions.
  EXPECT_EQ(KovEdit::n_modes, 1 + defined);
  EXPECT_STREQ(KovEdit::the_modes[0]->name, "Fundamental");
  EXPECT_EQ(KovWidget::fundamental_mode, KovEdit::the_modes[0]);
  for (int i = 0; i < KovEdit::n_modes; i++) EXPECT_NE(KovEdit::the_modes[i]->keymap, nullptr) << i;
  // Derived modes find their bases, and share their keymap unless they set one.
  KovMode* c = KovEdit::name2mode("C");
  KovMode* cc = KovEdit::name2mode("C++");
  // These checks run only when the built-in configuration defines both modes.
  if (c && cc) {
    EXPECT_EQ(cc->base, c);
    EXPECT_EQ(cc->tab_size, c->tab_size);
    if (!cc->owns_keymap) {
      EXPECT_EQ(cc->keymap, c->keymap);
    }
    EXPECT_NE(cc->suffix, nullptr);
  }
  if (KovMode* diff = KovEdit::name2mode("Diff")) {
    if (!diff->owns_keymap) {
      EXPECT_EQ(diff->keymap, KovWidget::diff_trans_table);
    }
  }
}

}  // namespace

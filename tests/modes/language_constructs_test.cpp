// The built-in modes follow their languages where real files depend on it:
// after each small construct taken from real files, ordinary lines get the
// colours they get without the construct before them. Also: every '|'
// alternative of an attribute opens it, and content-based mode choice of
// real first lines.
#include <cstring>
#include <string>
#include <vector>

#include "colour_fixture.h"
#include "ordinary_lines.h"
#include "modes/mode_choice.h"

namespace {

struct Construct {
  const char* mode;
  const char* text;  // a construct, ending with its line (and paragraph where that bounds it)
};


const Construct constructs[] = {
    // Shell: quotes of the other kind, '#' in strings and ${...}, here-documents.
    {"Shell", "echo \"Manage apt's list\"\n"},
    {"Shell", "echo \"args: $#\"\n"},
    {"Shell", "echo \"a # b\"\n"},
    {"Shell", "x=${y#pfx}\n"},
    {"Shell", "x=${y%%#*} z=${#arr[@]}\n"},
    {"Shell", "u=http://host/#frag\n"},
    {"Shell", "echo 'say \"hi\" # here'\n"},
    {"Shell", "echo \"it's \\\"quoted\\\"\"\n"},
    {"Shell", "echo it\\'s\n"},
    {"Shell", "x=\"$(basename \"$0\")\"\n"},
    {"Shell", "x=$(dirname $(readlink -f \"$0\"))\n"},
    {"Shell", "x=`cat 'f'`\n"},
    {"Shell", "cat <<EOF\nit's a \"here\" document # no comment\nEOF\n"},
    {"Shell", "cat <<-'END' | sort\n\tdon't \"expand\"\n\tEND\n"},
    {"Shell", "cat > f <<\"EOT\"\n'\nEOT\n"},
    {"Shell", "echo $((1 << 2)) \"x\"\n"},
    {"Shell", "target=${1%\"${1##*[!/]}\"} # trim trailing slashes\n"},
    // Here-strings and arithmetic shifts open no here-document; in $'...'
    // a backslash escapes the quote.
    {"Shell", "cat <<< word\n"},
    {"Shell", "grep x <<< \"hello world\"\n"},
    {"Shell", "echo $((1 << n))\n"},
    {"Shell", "x=$(( mask<<shift ))\n"},
    {"Shell", "((bits <<= n)); echo $((1<<n))\n"},
    {"Shell", "echo $'it\\'s'\n"},
    // Python: triple quotes of both kinds, quotes inside strings.
    {"Python", "s = '''it's \"x\"\ndon't'''\n"},
    {"Python", "s = \"\"\"a 'b' ''' c\nd\"\"\"\n"},
    {"Python", "s = '''say \"\"\"hi\"\"\"\n'''\n"},
    {"Python", "d = \"\"\"\n    >>> t = '''  1.\n    ... '''.split()\n\"\"\"\n"},
    {"Python", "s = \"it's\"\n"},
    {"Python", "s = 'say \"hi\"'\n"},
    {"Python", "s = \"a # b\"\n"},
    {"Python", "s = 'it\\'s' + \"a\\\"b\"\n"},
    {"Python", "s = r'\\d+' + '' + \"\"\n"},
    {"Python", "# don't \"\n"},
    // C: constants, comments, #if 0.
    {"C", "char q = '\\''; char b = '\\\\'; char d = '\"';\n"},
    {"C", "char *s = \"a 'b' \\\"c\\\"\";\n"},
    {"C", "/* it's\n \" */\n"},
    {"C", "// don't \"\n"},
    {"C", "#if 0\ndon't \" /*\n#endif\n"},
    {"C", "#error Don't include this file directly\n"},
    {"C", "#define Q(x) x = 'q'\n"},
    {"C", "int m = 'ab'; long w = 'RIFF';\n"},
    // C++: digit separators and raw strings.
    {"C++", "auto x = 0x8000'0000'0000'0000ull;\n"},
    {"C++", "int m = 1'000'000; int b = 0b1010'1010;\n"},
    {"C++", "auto r = R\"(a \"quoted\" ' text \\d)\";\n"},
    {"C++", "auto r = u8R\"x(a )\" b)x\";\n"},
    // HTML and XML: quotes in element text, CDATA, comments.
    {"HTML", "<p>don't</p>\n"},
    {"HTML", "<p>say \"hi</p>\n"},
    {"HTML", "<pre>a = \"x\ny = 'z\n</pre>\n"},
    {"HTML", "<a title='it\"s' href=\"a'b\">x</a>\n"},
    {"HTML", "<!-- it's \" -->\n"},
    {"HTML", "<script>var a = \"it's\";</script>\n"},
    {"XML", "<d>it's</d>\n"},
    {"XML", "<d>\"quoted\n</d>\n"},
    {"XML", "<![CDATA[ it's \" <x> ]]>\n"},
    {"XML", "<?xml version=\"1.0\" encoding='utf-8'?>\n"},
    {"XML", "<!DOCTYPE x SYSTEM \"x.dtd\">\n"},
    // Makefile: both kinds of references, nested.
    {"Makefile", "X = ${HOME}/lib\n"},
    {"Makefile", "Y = $(subst a,b,${X}) ${X:.c=.o}\n"},
    {"Makefile", "Z = \"it's\"\n"},
    // A recipe line continued onto the ordinary lines.
    {"Makefile", "tag:\n\techo \"# Changes ($$(date))\" > $$F; \\\n"},
    // MarkDown: emphasis, bold and links end with their paragraph.
    {"MarkDown", "a * b and 2*3 is\n\n"},
    {"MarkDown", "snake_case_name here\n\n"},
    {"MarkDown", "**unclosed bold\nstill\n\n"},
    {"MarkDown", "[unclosed link\n\n"},
    {"MarkDown", "```\n*code* _x\n```\n"},
    // Backticks after the opening backticks make inline code, not a fence.
    {"MarkDown", "```make install```\n\n"},
    // Text: a quotation ends with its paragraph.
    {"Text", "He said \"hello\nthere.\n\n"},
    // LaTeX: \verb|...|, verbatim, maths.
    {"LaTex", "\\verb|$x| and \\verb|%| more\n"},
    {"LaTex", "\\begin{verbatim}\n$ % x\n\\end{verbatim}\n"},
    {"LaTex", "a $x\n\n"},
    {"LaTex", "costs \\$5 or \\%6\n"},
    // Package code: "$" and "\(" as tokens, not maths.
    {"LaTex", "\\let$\\savedollar\n"},
    {"LaTex", "\\let\\d=$\n"},
    {"LaTex", "\\def\\x$#1{\\y#1}\n"},
    {"LaTex", "\\def\\m\\(#1{\\y#1}\n"},
    {"LaTex", "\\begin{BVerbatim}\n$ % x\n\\end{BVerbatim}\n"},
    // Lisp: character constants.
    {"Lisp", "(modify-syntax-entry ?\\\" \".\" table)\n"},
    {"Lisp", "(insert ?\\; ?\\| ?\\()\n"},
    {"Lisp", "(setq s \"a ; b | c\")\n"},
    // A symbol in bars whose name ends with '#' opens no block comment.
    {"Lisp", "(list '|a#|)\n"},
    // The configuration: a value is the rest of its line.
    {"ORVN", "\tword_delimiters = \\!\";:.,~}*()\n"},
    // Diff: headings and changed lines of every kind.
    {"Diff", "Index: f\n< old\n> new\n"},
};

class LanguageConstructs : public ColourTest {
 protected:
  // The style codes of the last `tail` bytes of the coloured text.
  std::vector<int> colours(KovMode* m, const std::string& text, size_t tail) {
    KovBuffer b;
    KovBuffer::coloured_id = 0;
    fill(b, m, text);
    std::vector<int> out;
    for (size_t i = text.size() - tail; i < text.size(); i++) out.push_back(b.style_start[i] & 31);
    return out;
  }
};

TEST_F(LanguageConstructs, OrdinaryLinesAfterAConstructKeepTheirColours) {
  for (const Construct& c : constructs) {
    const char* after = ordinary_lines(c.mode);
    ASSERT_NE(after, nullptr) << c.mode;
    KovMode* m = mode_named(c.mode);
    ASSERT_NE(m, nullptr);
    std::string tail = after;
    std::vector<int> alone = colours(m, tail, tail.size());
    // The ordinary lines are coloured at all: a mode that colours nothing
    // would pass every case.
    EXPECT_NE(std::count(alone.begin(), alone.end(), 0), static_cast<long>(alone.size())) << c.mode;
    EXPECT_EQ(colours(m, c.text + tail, tail.size()), alone) << c.mode << " after:\n" << c.text;
  }
}

// A construct that the language reads as one thing gets one style.
TEST_F(LanguageConstructs, ConstructsAreColouredAsWhatTheyAre) {
  struct Case {
    const char* mode;
    const char* text;
    const char* part;   // a part of the text
    const char* style;  // the style of each of its bytes
  } cases[] = {
      {"Shell", "cat <<EOF\nit's\nEOF\nx\n", "it's\nEOF", "QuoteStyle"},
      {"Shell", "x=${y#pfx}\n", "${y#pfx}", "VariableStyle"},
      {"Shell", "echo \"a #b\"\n", "\"a #b\"", "StringStyle"},
      {"Shell", "x=$(ls 'a')\n", "$(ls ", "CodeStyle"},
      {"Python", "s = '''it's\n'''\n", "'''it's\n'''", "StringStyle"},
      {"Python", "s = \"\"\"a '''\n\"\"\"\n", "\"\"\"a '''\n\"\"\"", "BlockCommentStyle"},
      {"C++", "x = 0x8000'0000ull;\n", "0x8000'0000ull", "NumberStyle"},
      {"C++", "r = R\"(a \" b)\";\n", "R\"(a \" b)\"", "CodeStyle"},
      {"C", "#if 0\nx'\n#endif\n", "#if 0\nx'\n#endif", "BlockCommentStyle"},
      {"C", "#if 0\nx\n#else\ny\n", "#if 0\nx\n#else", "BlockCommentStyle"},
      {"C", "#if 0\nx\n#elif A\ny\n", "#if 0\nx\n#elif", "BlockCommentStyle"},
      {"Shell", "echo $'it\\'s' x\n", "$'it\\'s'", "ValueStyle"},
      {"Lisp", "(a '|x#| b)\n", "|x#|", "VariableStyle"},
      {"C", "c = '\\'';\n", "'\\''", "CharacterStyle"},
      {"Lisp", "(a ?\\\" b)\n", "?\\\"", "CharacterStyle"},
      {"LaTex", "\\verb|$x| y\n", "\\verb|$x|", "SpecialStyle"},
      {"XML", "<a b=\"c\">d</a>\n", "=\"c\"", "StringStyle"},
      {"XML", "<d>Set x='1 and y=\"2</d>\n", " x='1 and y=\"2", "StandardStyle"},
      {"XML", "<d>Set x='1 and y=\"2</d>\n", "</d>", "TagStyle"},
      {"XML", "<d>Set x = \"1</d>\n", " x = \"1", "StandardStyle"},
      {"HTML", "<script src=\"m.js\"\n  defer></script>\n", "<script src=\"m.js\"\n  defer></script>", "TypeStyle"},
      {"Mail", "-- \nAlice\n\nafter\n", "-- \nAlice", "LineCommentStyle"},
      {"Mail", "-- \nAlice\n\nafter\n", "after", "StandardStyle"},
      {"Makefile", "X = ${A}\n", "${A}", "VariableStyle"},
      {"Diff", "+++ b/f\n", "+++ b/f", "SectionStyle"},
      {"Diff", "> new\n", "> new", "AddedStyle"},
      {"Diff", "< old\n", "< old", "RemovedStyle"},
  };
  for (const Case& c : cases) {
    KovMode* m = mode_named(c.mode);
    ASSERT_NE(m, nullptr);
    std::string text = c.text;
    size_t at = text.find(c.part);
    ASSERT_NE(at, std::string::npos);
    std::vector<int> got = colours(m, text, text.size());
    bool plain = strcmp(c.style, "StandardStyle") == 0;
    int want = plain ? 0 : KovMode::string2style(c.style);
    if (!plain) {
      ASSERT_GT(want, 2) << c.style;
    }
    for (size_t i = at; i < at + strlen(c.part); i++)
      EXPECT_EQ(got[i], want) << c.mode << " " << c.text << " byte " << i;
  }
}

// An attribute opens and closes on every alternative of its patterns,
// whatever byte each begins with; '^' anchors only its own alternative and
// "\|" is a bar.
class AttributeAlternatives : public ConfigTest {};

TEST_F(AttributeAlternatives, EachAlternativeOpensAndCloses) {
  ASSERT_EQ(parse("styles = StringStyle, TagStyle\n"
                  "defmode Alt {\n"
                  "  string = \"ab|[0-9]x|(|^cd|\\|\" \"z|)|;|$\" true true false false\n"
                  "}\n"),
            "");
  KovMode* m = KovEdit::name2mode("Alt");
  ASSERT_NE(m, nullptr);
  int str = KovMode::string2style("StringStyle");
  struct Case {
    const char* text;
    const char* styles;  // 's' for the string style, '.' for none
  } cases[] = {
      {"-ab-z-", ".ssss."},
      {"-7x-z-", ".ssss."},
      {"-(--)-", ".ssss."},
      {"cd-;-", "ssss."},
      {"-cd-;-", "......"},  // not at a line start
      {"-|-z-", ".sss."},
      {"-ab-\n-", ".sss.."},  // the newline that closes carries the state after it
  };
  for (const Case& c : cases) {
    KovBuffer b;
    b.mode = b.mode_in_force = m;
    std::string text = c.text;
    b.insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), nullptr);
    KovBuffer::coloured_id = 0;
    m->filter_buffer(&b, b.text_start, b.style_start, b.text_end);
    std::string got;
    for (size_t i = 0; i < strlen(c.styles); i++) got += (b.style_start[i] & 31) == str ? 's' : '.';
    EXPECT_EQ(got, c.styles) << c.text;
  }
}

// Real first lines and texts of files that no suffix decides: the language
// modes whose magic claims them.
TEST_F(LanguageConstructs, MagicOfTheLanguageModesNeedsMoreThanOneOrdinaryWord) {
  struct Case {
    const char* text;
    const char* claimed;  // the modes whose magic matches, in registry order
  } cases[] = {
      {"gnome-shell (43.6-1) unstable; urgency=medium\n\n  * Team upload\n"
       "  * Fix crash, thanks to Jan van der Spek\n\n -- Jeremy Bicha <jbicha@debian.org>  Mon, 1 May 2023\n",
       ""},
      {"2020-01-01  Hans Mueller  <hm@example.org>\n\n\t* die.c: Remove the old code.\n", ""},
      {"module Main where\n\nimport Data.List\nmain = print 1\n", ""},
      {"module Foo\n  def bar; end\nend\n", ""},
      {"#!/usr/bin/python3\nclass Reader:\n    pass\n", "Python"},
      {"Dies ist eine Liste, und die Datei ist nicht leer.\nEs ist mit der Hand gemacht.\n", "German"},
      {"module counter {\n  signal clk;\n}\n", "Hsim"},
      {"#include <vector>\nnamespace app {\nclass Editor {\n};\n}\n", "C C++"},
      {"#!/bin/sh\necho hi\n", "Shell"},
      {"From alice@example.org Mon Jan  1 00:00:00 2024\nSubject: hi\n", "Mail"},
      {"From the maintainers: thanks.\n", ""},
  };
  for (const Case& c : cases) {
    std::string claimed;
    for (int i = 1; i < KovEdit::n_modes; i++) {
      KovMode* m = KovEdit::the_modes[i];
      if (!m->magic) continue;
      bool ranged;
      if (re_search(m->magic, c.text, c.text + strlen(c.text), ranged) > 0)
        claimed += (claimed.empty() ? "" : " ") + std::string(m->name);
    }
    EXPECT_EQ(claimed, c.claimed) << c.text;
  }
}

}  // namespace

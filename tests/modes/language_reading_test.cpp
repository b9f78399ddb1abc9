// Each built-in mode reads its language's constructs as the language does:
// for every construct, which of its lines start inside a string, comment or
// block (a here-document, a fenced code block, maths, an "#if 0" group) is
// written down from the language's own rules, and ordinary lines after it
// keep the colours they have alone and start outside.
#include <cstring>
#include <string>
#include <vector>

#include "colour_fixture.h"
#include "ordinary_lines.h"

namespace {

struct Reading {
  const char* mode;
  const char* text;
  // Per line of the text: '+' when the language is inside a string,
  // comment or block at the line's start, '.' when not.
  const char* starts;
};

const Reading readings[] = {
    // Shell: a here-document ends only at its own word, whatever its case,
    // after tabs with <<-, quoted or not.
    {"Shell", "cat <<EOF\nUSAGE\nit's\nEOF\n", ".+++"},
    {"Shell", "cat <<eof\nbody \"\neof\n", ".++"},
    {"Shell", "cat <<-'END' | sort\n\tEND2\n\tEND\n", ".++"},
    {"Shell", "cat > f <<\"_ACEOF\"\nEOF\n_ACEOF\n", ".++"},
    // Parentheses nest inside $( ... ); a backquote is closed by a backquote.
    {"Shell", "x=$(echo (a) b\n c)\n", ".+"},
    {"Shell", "y=$(case $1 in (a) echo ;; esac\n z)\n", ".+"},
    {"Shell", "y=`echo a) b\n c`\n", ".+"},
    // No escape inside '...'; a comment ends with its line.
    {"Shell", "IFS='\\'\necho \"a\"\n", ".."},
    {"Shell", "# a comment \\\necho \"a\"\n", ".."},
    // Python: a comment ends with its line, also after a backslash.
    {"Python", "# a comment \\\nx = 1\n", ".."},
    // C: "#endif" inside a comment ends nothing; "*/" inside "#if 0" neither.
    {"C", "/* a\n#endif\n*/\nint x;\n", ".++."},
    {"C", "#if 0 /* no */\nx\n#endif\nint y;\n", ".++."},
    {"C", "#if 0\n/* c */\n#else\nint z;\n", ".++."},
    {"C++", "/* a\n#else\n*/\nint x;\n", ".++."},
    // A conditional inside "#if 0" keeps the group up to its own "#endif";
    // a backslash before "*/" escapes nothing.
    {"C", "#if 0\n#ifdef A\nx\n#else\ny\n#endif\nz\n#endif\n", ".+++++++"},
    {"C++", "/* a \\*/\nint x;\n", ".."},
    // XML and HTML: a declaration with an internal subset, a DOCTYPE over lines.
    {"XML", "<!DOCTYPE locale [\n<!ELEMENT locale (x)>\n]>\n", ".++"},
    {"HTML", "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\"\n    \"http://www.w3.org/TR/xhtml11.dtd\">\n", ".+"},
    // Makefile: parentheses nest inside a reference continued over lines.
    {"Makefile", "X = $(foo (a) \\\n  b)\n", ".+"},
    // MarkDown: an underscore inside a word opens nothing; fences of any
    // length, indented up to three blanks, closed by their own kind.
    {"MarkDown", "see user_guide.md\n```\ncode *x_\n```\n", "..++"},
    {"MarkDown", "   ```python\nx = 1\n   ```\n", ".++"},
    {"MarkDown", "````\n```\nstill code\n````\n", ".+++"},
    {"MarkDown", "~~~\n```\n~~~\n", ".++"},
    {"MarkDown", "> quoted \\\ntext\n", ".."},
    // LaTeX: a control symbol's $ is no maths, \[ and \( open maths, maths
    // ends with the group it opened in, $$ opens display maths.
    {"LaTex", "\\catcode`\\$=3 % math shift\n\\def\\x{a}\n", ".."},
    {"LaTex", "\\def\\isanitize{\\@makeother\\$\\@makeother\\&}\nx\n", ".."},
    {"LaTex", "\\[\nx^2\n\\]\n", ".++"},
    {"LaTex", "\\( a\n+ b \\)\n", ".+"},
    {"LaTex", "\\def\\d@llarbegin{$}\n\\let\\a\\b\n", ".."},
    {"LaTex", "$$\nx = \\frac{a}{b}\n$$\n", ".++"},
    // A $ that delimits a parameter is no maths; \verb ends with its line.
    {"LaTex", "\\def\\join#1${} % join lines\n\\def\\x{a}\n", ".."},
    {"LaTex", "\\def\\activevert{\\verb|}\n\\def\\x{a}\n", ".."},
    // Lisp: "#" forms are code; "#|" opens a block comment.
    {"Lisp", "(define x #t)\n(foo #:key 1)\n", ".."},
    {"Lisp", "#| block # not the end\ncomment |#\n", ".+"},
    {"Lisp", "(char=? c #\\\")\n(car x)\n", ".."},
    {"Lisp", "; comment \\\n(car x)\n", ".."},
};

class LanguageReading : public ColourTest {
 protected:
  // The style codes of the coloured text, one per byte.
  std::vector<int> colours(KovMode* m, const std::string& text) {
    KovBuffer b;
    KovBuffer::coloured_id = 0;
    fill(b, m, text);
    std::vector<int> out;
    for (size_t i = 0; i < text.size(); i++) out.push_back(b.style_start[i] & 31);
    return out;
  }
  // '+' or '.' per line: whether the newline before it carries a state.
  static std::string starts(const std::string& text, const std::vector<int>& st) {
    std::string out = ".";
    for (size_t i = 0; i + 1 < text.size(); i++)
      if (text[i] == '\n') out += st[i] ? '+' : '.';
    return out;
  }
};

TEST_F(LanguageReading, LinesStartWhereTheLanguageIsAndOrdinaryLinesFollowUnchanged) {
  for (const Reading& r : readings) {
    KovMode* m = mode_named(r.mode);
    ASSERT_NE(m, nullptr);
    const char* after = ordinary_lines(r.mode);
    ASSERT_NE(after, nullptr) << r.mode;
    std::string text = r.text;
    std::string tail = after;
    std::vector<int> whole = colours(m, text + tail);
    EXPECT_EQ(starts(text, whole), r.starts) << r.mode << ":\n" << text;
    std::vector<int> alone = colours(m, tail);
    std::vector<int> got(whole.end() - static_cast<long>(tail.size()), whole.end());
    EXPECT_EQ(got, alone) << r.mode << " after:\n" << text;
    EXPECT_EQ(whole[text.size() - 1], 0) << r.mode << ": the ordinary lines start outside after:\n" << text;
  }
}

// A Guile module's head: its "#" forms (#:use-module, #t, #f, #', #\x,
// #;) are code, and the code lines after them are coloured as code: their
// strings as strings, their comments as comments, the rest neither.
TEST_F(LanguageReading, LispHashFormsAreCode) {
  const std::string text =
      "(define-module (ice-9 sample)\n"
      "  #:use-module (srfi srfi-1)\n"
      "  #:export (greet))\n"
      "(define flag #t) (define off #f)\n"
      "(map #'car '((1 2)))\n"
      "(define q #\\\") (define b #\\|)\n"
      "#;(ignored form)\n"
      "(define (greet name) ; says hello\n"
      "  (display \"hello\")\n"
      "  (newline))\n";
  // Per line of the code after the "#" forms: s string, l comment, '-' code.
  const char* expect[] = {
      "---------------------llllllllllll",
      "-----------sssssss-",
      "------------",
  };
  KovMode* m = mode_named("Lisp");
  ASSERT_NE(m, nullptr);
  std::vector<int> st = colours(m, text);
  int string = KovMode::string2style("StringStyle");
  int comment = KovMode::string2style("LineCommentStyle");
  size_t at = text.find("(define (greet");
  for (const char* want : expect) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    ASSERT_EQ(line.size(), strlen(want)) << line;
    for (size_t i = 0; i < line.size(); i++) {
      int s = st[at + i];
      char got = s == string ? 's' : s == comment ? 'l' : '-';
      EXPECT_EQ(got, want[i]) << "byte " << i << " of: " << line;
    }
    at = end + 1;
  }
  std::string lines = starts(text, st);
  EXPECT_EQ(lines, std::string(lines.size(), '.')) << "every line starts in code";
}

}  // namespace

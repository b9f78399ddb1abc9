#pragma once
// Ordinary lines per mode that the colouring tests put after a construct:
// a construct the mode reads wrongly changes their colours.
#include <cstring>
#include <utility>

// Ordinary lines per mode, with the strings, comments and keywords whose
// colours a construct left open above them would change.
inline const std::pair<const char*, const char*> ordinary[] = {
    {"Shell", "x=\"a b\" # note\nif [ -n \"$x\" ]; then echo 'ok' `date`; fi\n"},
    {"Python", "x = \"a\" + 'b'  # note\ndef f(y):\n    return y\n"},
    {"C", "int x = 'a'; /* c */ char *s = \"s\"; // d\n#define N 10\n"},
    {"C++", "int x = 'a'; /* c */ std::string s = \"s\"; // d\nclass A {};\n"},
    {"HTML", "<p class=\"x\">text</p>\n<!-- c --><b id='y'>bold</b>\n"},
    {"XML", "<item name=\"a\" k='b'>v</item>\n<!-- c -->\n"},
    {"Makefile", "all: $(OBJ) ${LIB}\n\t$(CC) -o $@ $^ # link\n"},
    {"MarkDown", "# Title\n\nplain *em* and **bold** [link](x)\n"},
    {"Text", "plain \"quoted\" words\n"},
    {"Lisp", "(defun f (x) \"doc\" x) ; c\n#| block |#\n"},
    {"LaTex", "text $x+1$ more % c\n\\[ y \\] and \\( z \\)\n"},
    {"Diff", "--- a/f\n+++ b/f\n@@ -1 +1 @@\n-old\n+new\n"},
    {"ORVN", "# a \"comment\"\nx = \"a\" # b\nif (USER == \"me\") { fontsize = 16 }\n"},
};

inline const char* ordinary_lines(const char* mode) {
  for (const auto& o : ordinary)
    if (strcmp(o.first, mode) == 0) return o.second;
  return nullptr;
}

#!/usr/bin/env python3
"""Expected rows of tests/keys/utf8_search_table_test.cpp, computed over code
points with Python's re on the decoded text. Run once; paste its output into
the test's table. Kinds: L literal, F literal with case and accents folded,
R regular expression (the editor's dialect, with its Python translation)."""
import re

# Folding of a literal search: A-Z to a-z; the Latin-1 letters to their base
# lower-case ASCII letter; every other Latin-1 code point itself; beyond
# Latin-1, the character's lower case.
LATIN = ("aaaaaaaceeeeiiii" "dnooooox" "ouuuuyb" "b") * 2


def fold(c):
    o = ord(c)
    if 0x41 <= o <= 0x5A:
        return chr(o + 32)
    if o >= 0xC0 and o <= 0xFF:
        return LATIN[o - 0xC0]
    if o == 0x0B or o == 0x0C:
        return '\r'
    if o == 0xA2:
        return '\xa3'
    if o < 0x100:
        return c
    low = c.lower()
    return low if len(low) == 1 else c


# (kind, text, editor pattern, editor replacement, python pattern, python replacement)
ROWS = [
    ("L", "é 閑 é", "é", "e", None, None),
    ("L", "«да» лыжи", "»", '"', None, None),
    ("L", "Straße 中文 ä", "ä", "ae", None, None),
    ("L", "Señor Ньютон", "ñ", "N", None, None),
    ("F", "Señor Ньютон SEÑOR", "Ñ", "N", None, None),
    ("L", "привет 😀 мир", "😀", "x", None, None),
    ("L", "Фа € Фб", "€", "EUR", None, None),
    ("L", "é😀 é閑", "é", "e", None, None),
    ("L", "Cœur œuvre Œ €œ", "œ", "oe", None, None),
    ("F", "École ÉCOLE école 學校", "ECOLE", "school", None, None),
    ("F", "Привет ПРИВЕТ привет Ελλάδα", "привет", "hi", None, None),
    ("L", "間 é 間é", "間", "X", None, None),
    ("R", "αβγ", ".", "x", ".", "x"),
    ("R", "Жук Утка жара\n中文 한국어 ЖУ", "[ЖУ]", "x", "[ЖУ]", "x"),
    ("R", "жук", "ж*", "<&>", "ж*", r"<\g<0>>"),
    ("R", "Бык и кот", "[а-я]*", "<&>", "[а-я]*", r"<\g<0>>"),
    ("R", "añb 中€œ😀 z", "[^a-z ]", "_", "[^a-z ]", "_"),
    ("R", "ааб 中中 ééa 😀😀", r"\(.\)\1", "[&]", r"(.)\1", r"[\g<0>]"),
    ("R", "é閑éa é😀", "é.", "&!", "é.", r"\g<0>!"),
    ("R", "ααβγβ", "α*β", "B", "α*β", "B"),
    ("R", "€ œ Œ ß", "[€œ]", "E", "[€œ]", "E"),
    ("R", "ж\nзь\n中", "^.", ">", "^.", ">"),
    ("R", "ж\nзь\n中", ".$", "<", ".$", "<"),
    ("R", "Éœ€ß😙💓 日本語", "[日本]", "x", "[日本]", "x"),
    ("R", "x日本語y 한국어", r"\([^x]\)\([^y]\)", r"\2\1", r"([^x])([^y])", r"\2\1"),
    # Back references: the same characters again, never the lead byte of
    # another (Ð is held as the byte that leads Ж, ä as the one that leads 中).
    ("R", "ÐЖ äää 中 ä中 жж", r"\(.\)\1", "[&]", r"(.)\1", r"[\g<0>]"),
    ("R", "ÐЖЖЖ ééé ä中中", r"\(.\)\1\1*", "<&>", r"(.)\1\1*", r"<\g<0>>"),
    ("R", "ÐxЖ äx中 ЖxЖ €x€", r"\(.\)x\1", "=", r"(.)x\1", "="),
    ("R", "Ð-Ж ЖЖ-ЖЖ", r"\(..*\)-\1", "(&)", r"(..*)-\1", r"(\g<0>)"),
]


def c_str(s):
    out = ""
    for ch in s:
        if ch == "\n":
            out += "\\n"
        elif ch in '"\\':
            out += "\\" + ch
        else:
            out += ch
    return '"' + out + '"'


for kind, text, pat, repl, py_pat, py_repl in ROWS:
    if kind == "R":
        saved, count = re.subn(py_pat, py_repl, text, flags=re.M)
    elif kind == "L":
        saved, count = re.subn(re.escape(pat), lambda m: repl, text)
    else:
        folded = "".join(fold(c) for c in text)
        target = "".join(fold(c) for c in pat)
        spans = [m.span() for m in re.finditer(re.escape(target), folded)]
        saved, last = "", 0
        for s, e in spans:
            saved += text[last:s] + repl
            last = e
        saved += text[last:]
        count = len(spans)
    print("    {'%s', %s, %s, %s, %d, %s}," % (kind, c_str(text), c_str(pat), c_str(repl), count, c_str(saved)))

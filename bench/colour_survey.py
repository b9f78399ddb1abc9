#!/usr/bin/env python3
"""Survey of the built-in modes on every real file of this machine.

For each language a reader written apart from the editor's colouriser says,
line by line, whether the line starts inside a string, comment or block
(a here-document, a fenced code block, maths, ...). The editor says the same
through `bench_colour_real_files -states MODE` (the state each line starts
in). A file counts as broken when the two disagree on any line.

Python files are read by Python's own tokenize module; the other readers
are below, each following its language's own rules as far as they go.

Usage: colour_survey.py BENCH_BINARY [-v] [-n FILES_PER_MODE] [MODE...]

The real files come from the packages installed on the machine. The counts
quoted for this survey were taken with these Debian packages installed
(not needed by the build or the tests): bash-completion devscripts autoconf
automake libtool guile-3.0 texlive-latex-base python3-doc docbook-xsl
libboost-dev git-doc.
"""
import io
import os
import re
import subprocess
import sys
import tokenize

MAX_SIZE = 400000


# --- finding the files ---

def walk(top, depth, want, out):
    if depth < 0 or not os.path.isdir(top):
        return
    try:
        names = sorted(os.listdir(top))
    except OSError:
        return
    for name in names:
        path = os.path.join(top, name)
        try:
            st = os.lstat(path)
        except OSError:
            continue
        if os.path.islink(path):
            continue
        if os.path.isdir(path):
            walk(path, depth - 1, want, out)
        elif os.path.isfile(path) and 0 < st.st_size < MAX_SIZE and want(path, name):
            out.append(path)


def first_line(path):
    try:
        with open(path, 'rb') as f:
            return f.readline(256)
    except OSError:
        return b''


def is_shell_script(path, name):
    line = first_line(path)
    if not line.startswith(b'#!'):
        return False
    return any(w in line for w in (b'/sh', b'bash', b'dash', b'env sh'))


def suffix(*tails):
    return lambda path, name: name.endswith(tails)


def read(path):
    try:
        with open(path, 'rb') as f:
            data = f.read()
    except OSError:
        return None
    if b'\0' in data:
        return None
    return data.decode('latin-1')


# --- the languages' readers: one bool per line, True = starts inside ---

def line_starts(text):
    """Offsets of the line starts."""
    starts = [0]
    for m in re.finditer('\n', text):
        if m.end() < len(text):
            starts.append(m.end())
    return starts


class Lines:
    """Collects, while a reader walks the text, the state at each line start."""

    def __init__(self, text):
        self.n = len(line_starts(text))
        self.inside = [False] * self.n

    def mark_range(self, first_line, last_line):
        for i in range(max(first_line, 0), min(last_line, self.n - 1) + 1):
            self.inside[i] = True


def python_reader(text):
    lines = Lines(text)
    try:
        toks = list(tokenize.generate_tokens(io.StringIO(text).readline))
    except (tokenize.TokenError, SyntaxError, IndentationError):
        return None
    fstring_start = []
    for tok in toks:
        kind = tok.type
        if kind == tokenize.STRING and tok.end[0] > tok.start[0]:
            lines.mark_range(tok.start[0], tok.end[0] - 1)
        elif getattr(tokenize, 'FSTRING_START', None) == kind:
            fstring_start.append(tok.start[0])
        elif getattr(tokenize, 'FSTRING_END', None) == kind and fstring_start:
            s = fstring_start.pop()
            if tok.end[0] > s:
                lines.mark_range(s, tok.end[0] - 1)
    return lines.inside


def c_reader(text):
    """C and C++: comments, strings and character constants (with line
    splicing), directives continued by a backslash, raw strings, and the
    groups skipped by #if 0 (with the conditionals nested in them; a
    directive inside a comment is no directive)."""
    n = len(text)
    inside = []
    i = 0
    skip = 0          # depth of conditionals inside a skipped group
    state = None      # None, 'block', 'line', 'string', 'char', 'raw'
    in_dir = False    # inside a directive's (continued) line
    raw_close = ''
    directive = re.compile(r'[ \t]*#[ \t]*([a-z]*)')
    while True:
        # a line start
        inside.append(state is not None or skip > 0 or in_dir)
        if state is None and not in_dir:
            m = directive.match(text, i)
            if m:
                d = m.group(1)
                rest = text[m.end():m.end() + 40]
                if skip:
                    if d.startswith('if'):
                        skip += 1
                    elif d == 'endif' or (d in ('else', 'elif') and skip == 1):
                        skip -= 1
                elif d == 'if' and re.match(r'[ \t]*0(?![0-9A-Za-z_])', rest):
                    skip = 1
                in_dir = True
                i = m.end()
        while i < n:
            c = text[i]
            if c == '\\' and text.startswith('\n', i + 1) and state not in ('block', 'raw'):
                i += 2
                break
            if c == '\n':
                i += 1
                if state in ('line', 'string', 'char'):
                    state = None
                if state is None:
                    in_dir = False  # a comment's newlines keep its directive going
                break
            if state == 'block':
                if text.startswith('*/', i):
                    state = None
                    i += 2
                else:
                    i += 1
                continue
            if state == 'raw':
                if text.startswith(raw_close, i):
                    state = None
                    i += len(raw_close)
                else:
                    i += 1
                continue
            if state in ('string', 'char'):
                if c == '\\':
                    i += 2
                    continue
                if c == ('"' if state == 'string' else "'"):
                    state = None
                i += 1
                continue
            if state == 'line':
                i += 1
                continue
            if text.startswith('/*', i):
                state = 'block'
                i += 2
                continue
            if text.startswith('//', i):
                state = 'line'
                i += 2
                continue
            if skip:
                i += 1
                continue
            if c == 'R' and text.startswith('"', i + 1) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')
                                                             or text[i - 1] in '8LuU'):
                m = re.compile(r'R"([^ ()\\\n]{0,16})\(').match(text, i)
                if m:
                    raw_close = ')' + m.group(1) + '"'
                    state = 'raw'
                    i = m.end()
                    continue
            if c == '"':
                state = 'string'
            elif c == "'":
                if not (i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum() and _in_number(text, i)):
                    state = 'char'
            elif c.isalnum() or c == '_':
                m = re.compile(r'[A-Za-z0-9_]+').match(text, i)
                e = m.end()
                if e < n and text[e] in '"\'' and text[e - 1] == 'R':
                    e -= 1  # a raw string's prefix
                i = max(e, i + 1)
                continue
            i += 1
        if i >= n:
            break
    return inside[:len(line_starts(text))]


def _in_number(text, i):
    j = i - 1
    while j >= 0 and (text[j].isalnum() or text[j] in "'."):
        j -= 1
    return text[j + 1].isdigit()


SH_WORD_START = set(' \t\n;&|()<>')


def shell_reader(text):
    """POSIX shell and bash: quotes, $'...', command substitutions (with
    nested parentheses and case patterns), backticks, ${...}, arithmetic,
    comments and here-documents ending at their own word."""
    n = len(text)
    inside = []
    stack = [['top', 0, 0]]   # [context, parenthesis depth, case depth]
    heredocs = []             # pending (word, strip) of this line
    i = 0
    line_start = True
    while True:
        if line_start:
            line_start = False
            if heredocs and stack[-1][0] in ('top', 'cmd', 'bt'):
                # the bodies of the here-documents opened on the line before,
                # each up to its own word
                for word, strip in heredocs:
                    while i < n:
                        inside.append(True)
                        e = text.find('\n', i)
                        e = n if e < 0 else e
                        line = text[i:e]
                        i = e + 1
                        if (line.lstrip('\t') if strip else line) == word:
                            break
                heredocs = []
                if i >= n:
                    break
            inside.append(sum(1 for f in stack[1:] if f[-1] != 'command') > 0)
        if i >= n:
            break
        c = text[i]
        ctx = stack[-1]
        kind = ctx[0]
        if c == '\n':
            i += 1
            line_start = True
            continue
        if kind == 'sq':
            if c == "'":
                stack.pop()
            i += 1
            continue
        if kind == 'dsq':
            if c == '\\':
                i += 2
                continue
            if c == "'":
                stack.pop()
            i += 1
            continue
        if c == '\\':
            if i + 1 < n and text[i + 1] == '\n':
                i += 2
                line_start = True
                continue
            i += 2
            continue
        if kind == 'dq':
            if c == '"':
                stack.pop()
            elif c == '$' and text.startswith('$((', i):
                stack.append(['arith', 0, 0])
                i += 3
                continue
            elif c == '$' and text.startswith('$(', i):
                stack.append(['cmd', 0, 0])
                i += 2
                continue
            elif c == '$' and text.startswith('${', i):
                stack.append(['brace', 0, 0, True])
                i += 2
                continue
            elif c == '`':
                stack.append(['bt', 0, 0])
            i += 1
            continue
        if kind == 'brace':
            if c == '}':
                stack.pop()
            elif c == '{':
                stack.append(['brace', 0, 0, ctx[3]])
            elif c == '"':
                stack.append(['dq', 0, 0])
            elif c == "'" and not ctx[3]:
                stack.append(['sq', 0, 0])
            elif text.startswith('$((', i):
                stack.append(['arith', 0, 0])
                i += 3
                continue
            elif text.startswith('$(', i):
                stack.append(['cmd', 0, 0])
                i += 2
                continue
            elif text.startswith('${', i):
                stack.append(['brace', 0, 0, ctx[3]])
                i += 2
                continue
            elif c == '`':
                stack.append(['bt', 0, 0])
            i += 1
            continue
        if kind == 'arith':
            if c == '(':
                ctx[1] += 1
            elif c == ')':
                if ctx[1] > 0:
                    ctx[1] -= 1
                elif text.startswith('))', i):
                    stack.pop()
                    i += 2
                    continue
                else:
                    stack.pop()
            elif text.startswith('$(', i):
                stack.append(['cmd', 0, 0])
                i += 2
                continue
            elif text.startswith('${', i):
                stack.append(['brace', 0, 0, False])
                i += 2
                continue
            elif c == '"':
                stack.append(['dq', 0, 0])
            i += 1
            continue
        # code: top, cmd, bt
        prev = text[i - 1] if i > 0 else '\n'
        if c == '#' and prev in SH_WORD_START:
            e = text.find('\n', i)
            i = n if e < 0 else e
            continue
        if c == "'":
            stack.append(['sq', 0, 0])
        elif c == '"':
            stack.append(['dq', 0, 0])
        elif c == '`':
            if kind == 'bt':
                stack.pop()
            else:
                stack.append(['bt', 0, 0])
        elif c == '$' and text.startswith("$'", i):
            stack.append(['dsq', 0, 0])
            i += 2
            continue
        elif text.startswith('$((', i):
            stack.append(['arith', 0, 0])
            i += 3
            continue
        elif text.startswith('$(', i):
            stack.append(['cmd', 0, 0])
            i += 2
            continue
        elif text.startswith('${', i):
            stack.append(['brace', 0, 0, False])
            i += 2
            continue
        elif c == '(' and kind == 'cmd':
            ctx[1] += 1
        elif c == ')' and kind == 'cmd':
            if ctx[1] > 0:
                ctx[1] -= 1
            elif ctx[2] == 0:
                stack.pop()
        elif text.startswith('((', i) and prev in SH_WORD_START:
            # an arithmetic command: no string, comment or block around its lines
            stack.append(['arith', 1, 0, 'command'])
            i += 2
            continue
        elif text.startswith('<<', i) and not text.startswith('<<<', i):
            m = re.compile(r'<<(-?)[ \t]*(\\?)([\'"]?)([A-Za-z0-9_.!:+@%/-]*)([\'"]?)').match(text, i)
            if m and m.group(4) and (m.group(3) or m.group(2) or not m.group(4).isdigit()):
                heredocs.append((m.group(4), m.group(1) == '-'))
                i = m.end()
                continue
            i += 2
            continue
        elif c.isascii() and c.isalpha() and prev in SH_WORD_START:
            m = re.compile(r'[A-Za-z_]+').match(text, i)
            w = m.group(0)
            e = m.end()
            if e >= n or text[e] in ' \t\n;&|()':
                if w == 'case':
                    ctx[2] += 1
                elif w == 'esac' and ctx[2] > 0:
                    ctx[2] -= 1
            i = e
            continue
        i += 1
    return inside[:len(line_starts(text))]


def markup_reader(text, html):
    """XML and HTML: comments, CDATA, processing instructions, tags and
    their quoted values, and in HTML the bodies of script and style."""
    n = len(text)
    starts = line_starts(text)
    inside = [False] * len(starts)
    spans = []  # (start, end) of the constructs that may hold newlines
    i = 0
    low = text.lower() if html else text
    while i < n:
        j = text.find('<', i)
        if j < 0:
            break
        for opener, closer in (('<!--', '-->'), ('<![CDATA[', ']]>'), ('<?', '?>')):
            if text.startswith(opener, j):
                e = text.find(closer, j + len(opener))
                e = n if e < 0 else e + len(closer)
                spans.append((j, e))
                i = e
                break
        else:
            subset = re.compile(r'<!DOCTYPE[^>\[]*\[').match(text, j)
            if subset:
                # the internal subset: declarations up to "]>"
                e = re.compile(r'\][ \t\n]*>').search(text, subset.end())
                e = n if not e else e.end()
                spans.append((j, e))
                i = e
                continue
            if j + 1 < n and (text[j + 1].isalpha() or text[j + 1] in '/!_:'):
                k = j + 1
                while k < n and text[k] != '>':
                    if text[k] in '"\'' and re.match(r'=[ \t\n]*$', text[max(j, k - 8):k][-8:].rstrip(' \t\n')[-1:] + '') is not None:
                        pass
                    if text[k] in '"\'' and text[j:k].rstrip(' \t\n').endswith('='):
                        e = text.find(text[k], k + 1)
                        if e < 0:
                            k = n
                            break
                        k = e
                    k += 1
                e = min(k + 1, n)
                spans.append((j, e))
                i = e
                if html:
                    m = re.match(r'<(script|style)\b', low[j:j + 8])
                    if m:
                        close = '</' + m.group(1)
                        c = low.find(close, e)
                        c = n if c < 0 else c
                        spans.append((e - 1, c + 1))
                        i = c
            else:
                i = j + 1
    # a line starts inside when a span runs over its start
    import bisect
    for a, b in spans:
        first = bisect.bisect_right(starts, a)
        for li in range(first, len(starts)):
            if starts[li] < b:
                inside[li] = True
            else:
                break
    return inside


def makefile_reader(text):
    """Makefiles: comments (continued by a backslash) and $(...) / ${...}
    references running over continued lines; recipe lines go to the shell."""
    inside = []
    depth = 0
    comment = False
    define = 0  # inside define ... endef the value's lines run on
    for line in text.split('\n'):
        inside.append(depth > 0 or comment)
        word = line.strip().split(' ')[0] if line.strip() else ''
        if depth == 0 and word in ('define', 'override', 'export') and 'define' in line.split('#')[0].split():
            define += 1
        elif depth == 0 and word == 'endef' and define:
            define -= 1
        recipe = line.startswith('\t')
        cont = line.endswith('\\') and not line.endswith('\\\\')
        if comment:
            comment = cont
            continue
        i = 0
        while i < len(line):
            c = line[i]
            if c == '\\':
                i += 2
                continue
            if depth == 0 and c == '#' and (not recipe or line[:i].strip() == ''):
                comment = cont
                break
            if c == '$' and i + 1 < len(line):
                if line[i + 1] in '({':
                    depth += 1
                    i += 2
                    continue
                i += 2
                continue
            if depth > 0 and c in '({':
                depth += 1
            elif depth > 0 and c in ')}':
                depth -= 1
            i += 1
        if not cont and not define:
            depth = 0
    return inside[:len(line_starts(text))]


FENCE = re.compile(r' {0,3}(`{3,}|~{3,})(.*)')
LIST_FENCE = re.compile(r' {0,12}(`{3,}|~{3,})(.*)')  # inside a list item's content
LIST_ITEM = re.compile(r' {0,12}([-*+]|[0-9]{1,9}[.)])( |$)')


def markdown_reader(text):
    """CommonMark: fenced code blocks (up to three blanks of indent, closed
    by a fence of the same character at least as long) and HTML comments."""
    inside = []
    fence = None
    comment = False
    in_list = False
    for line in text.split('\n'):
        inside.append(fence is not None or comment)
        fences = LIST_FENCE if in_list else FENCE
        if fence:
            m = fences.match(line)
            if m and m.group(1)[0] == fence[0] and len(m.group(1)) >= len(fence) and not m.group(2).strip():
                fence = None
            continue
        if comment:
            if '-->' in line:
                comment = False
                rest = line[line.index('-->') + 3:]
                if '<!--' in rest and '-->' not in rest[rest.index('<!--'):]:
                    comment = True
            continue
        if LIST_ITEM.match(line):
            in_list = True
        elif line.strip() and not line[0].isspace():
            in_list = False
        m = (LIST_FENCE if in_list else FENCE).match(line)
        if m and not (m.group(1)[0] == '`' and '`' in m.group(2)):
            fence = m.group(1)
            continue
        if line.startswith('    ') or line.startswith('\t'):
            continue  # indented code
        code = False
        j = 0
        while j < len(line):
            if line[j] == '`':
                k = j
                while k < len(line) and line[k] == '`':
                    k += 1
                run = line[j:k]
                e = line.find(run, k)
                j = k if e < 0 else e + len(run)
                continue
            if line.startswith('<!--', j):
                e = line.find('-->', j + 4)
                if e < 0:
                    comment = True
                    break
                j = e + 3
                continue
            j += 1
    return inside[:len(line_starts(text))]


def lisp_reader(text):
    """Lisp and Scheme: ; comments, strings with escapes, nested #|...|#
    comments, ?\\x and #\\x characters, |symbols|."""
    n = len(text)
    starts = line_starts(text)
    inside_at = bytearray(n + 1)
    i = 0
    while i < n:
        c = text[i]
        if c == ';':
            e = text.find('\n', i)
            i = n if e < 0 else e
        elif c == '\\':
            i += 2
        elif c == '?' and text.startswith('\\', i + 1):
            i += 3
        elif c == '#' and text.startswith('\\', i + 1):
            i += 3
        elif c == '"':
            j = i + 1
            while j < n and text[j] != '"':
                j += 2 if text[j] == '\\' else 1
            for k in range(i + 1, min(j + 1, n)):  # a line may start with the closing quote
                inside_at[k] = 1
            i = j + 1
        elif c == '#' and text.startswith('|', i + 1):
            depth = 1
            j = i + 2
            while j < n and depth:
                if text.startswith('|#', j):
                    depth -= 1
                    j += 2
                elif text.startswith('#|', j):
                    depth += 1
                    j += 2
                else:
                    j += 1
            for k in range(i + 1, min(j, n)):
                inside_at[k] = 1
            i = j
        else:
            i += 1
    return [bool(inside_at[s]) if s > 0 else False for s in starts]


def latex_reader(text, package=False):
    """TeX and LaTeX: % comments, verbatim environments, \\verb, and maths
    ($...$, $$...$$, \\(...\\), \\[...\\]) as TeX reads it: \\$ is a
    control symbol, a paragraph end (a blank line) ends maths, and maths
    opened inside a group ends with that group at the latest ({$} in
    package code; TeX reports the missing $ there)."""
    inside = []
    maths = None       # None, '$', '$$', '\\(', '\\['
    depth = 0          # braces opened inside the maths
    verbatim = None
    for line in text.split('\n'):
        inside.append(maths is not None or verbatim is not None)
        if verbatim:
            if '\\end{' + verbatim + '}' in line:
                verbatim = None
            continue
        if not line.strip():
            maths = None
            continue
        i = 0
        L = len(line)
        while i < L:
            c = line[i]
            if c == '%':
                break
            if c == '\\':
                m = re.compile(r'\\([A-Za-z@]+|.)').match(line, i)
                if not m:
                    break
                name = m.group(1)
                i = m.end()
                if name in ('def', 'gdef', 'edef', 'xdef', 'let') and line.startswith('\\', i) and \
                        i + 1 < L and not (line[i + 1].isalpha() or line[i + 1] == '@'):
                    i += 2  # the control symbol being defined is a name
                    continue
                if name == 'verb' and i < L and not line[i].isalpha() and line[i] != '*':
                    e = line.find(line[i], i + 1)
                    i = L if e < 0 else e + 1
                    continue
                if name == 'begin' and maths is None:
                    mm = re.compile(r'\{(verbatim|Verbatim|lstlisting)\}').match(line, i)
                    if mm:
                        verbatim = mm.group(1)
                        if ('\\end{' + verbatim + '}') in line[mm.end():]:
                            verbatim = None
                        break
                if name in ('(', '[') and maths is None:
                    maths = '\\' + name
                    depth = 0
                elif maths == '\\(' and name == ')' or maths == '\\[' and name == ']':
                    maths = None
                continue
            if c == '#' and i + 2 < L and line[i + 1].isdigit() and line[i + 2] == '$':
                i += 3  # a parameter delimited by $
                continue
            if c == '{' and maths:
                depth += 1
            elif c == '}' and maths:
                if depth == 0:
                    maths = None
                else:
                    depth -= 1
            elif c == '$':
                if maths in (None, '$$') and line.startswith('$$', i):
                    maths = None if maths else '$$'
                    depth = 0
                    i += 2
                    continue
                if maths == '$':
                    maths = None
                elif maths is None:
                    maths = '$'
                    depth = 0
            i += 1
    return inside[:len(line_starts(text))]


# --- the sets of files ---

def file_sets():
    sets = []

    f = []
    for d in ('/usr/bin', '/usr/sbin', '/etc', '/usr/lib', '/usr/share', '/usr/libexec'):
        walk(d, 6, is_shell_script, f)
    walk('/usr/share/bash-completion/completions', 0, lambda p, n: True, f)
    walk('/etc/profile.d', 0, suffix('.sh'), f)
    walk('/etc', 0, lambda p, n: n in ('profile', 'bash.bashrc'), f)
    walk('/usr/share', 6, suffix('.sh'), f)
    sets.append(('Shell', sorted(set(f)), shell_reader))

    f = []
    for d in ('/usr/lib/python3', '/usr/lib/python3.11', '/usr/lib/python3.12', '/usr/lib/python3.13',
              '/usr/share/doc/python3', '/usr/share/doc/python3-doc'):
        walk(d, 6, suffix('.py'), f)
    sets.append(('Python', f, python_reader))

    f = []
    walk('/usr/include', 6, suffix('.h'), f)
    f = [p for p in f if '/c++/' not in p and '/boost/' not in p]
    sets.append(('C', f, c_reader))

    f = []
    walk('/usr/include/c++', 6, lambda p, n: True, f)
    walk('/usr/include', 6, suffix('.hpp', '.hh', '.tcc', '.ipp'), f)
    walk('/usr/include/boost', 6, suffix('.h'), f)
    sets.append(('C++', f, c_reader))

    f = []
    walk('/usr/share', 7, suffix('.html', '.htm'), f)
    sets.append(('HTML', f, lambda t: markup_reader(t, True)))

    f = []
    walk('/usr/share', 7, suffix('.xml', '.svg', '.xsl'), f)
    walk('/etc', 4, suffix('.xml'), f)
    sets.append(('XML', f, lambda t: markup_reader(t, False)))

    f = []
    for d in ('/usr/share', '/usr/lib', '/usr/src', '/usr/include'):
        walk(d, 8, lambda p, n: n in ('Makefile', 'makefile', 'GNUmakefile') or n.endswith('.mk') or
             n.startswith('Makefile.'), f)
    sets.append(('Makefile', f, makefile_reader))

    f = []
    for d in ('/usr/share', '/usr/lib', '/usr/local', '/opt'):
        walk(d, 8, suffix('.md', '.markdown'), f)
    sets.append(('MarkDown', f, markdown_reader))

    f = []
    walk('/usr/share', 8, suffix('.el', '.lisp', '.scm', '.cl'), f)
    sets.append(('Lisp', f, lisp_reader))

    f = []
    walk('/usr/share', 9, suffix('.tex', '.sty', '.cls', '.ltx', '.dtx'), f)
    sets.append(('LaTex', f, latex_reader))
    return sets


# Which of the editor's styles count as "inside" per mode: inline spans
# (emphasis, links, quotations) are no blocks.
SPANS = {'MarkDown': {'EmphasisStyle', 'BoldStyle', 'LinkStyle', 'UrlStyle', 'QuotedStyle', 'StringStyle'},
         'LaTex': {'QuoteStyle', 'QuotedStyle', 'StringStyle'}}


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__)
        return 2
    bench = args.pop(0)
    verbose = False
    most = 100000
    only = []
    while args:
        a = args.pop(0)
        if a == '-v':
            verbose = True
        elif a == '-n':
            most = int(args.pop(0))
        else:
            only.append(a)
    total_files = total_bad = 0
    print('%-10s %6s %6s %7s' % ('mode', 'files', 'broken', 'share'))
    for mode, files, reader in file_sets():
        if only and mode not in only:
            continue
        if len(files) > most:
            files = [files[i * len(files) // most] for i in range(most)]
        proc = subprocess.run([bench, '-states', mode], input='\n'.join(files) + '\n', capture_output=True,
                              text=True, encoding='latin-1')
        out = proc.stdout.split('\n')
        names = {}
        for item in out[0].split()[1:]:
            ch, _, name = item.partition('=')
            names[ch] = name
        spans = SPANS.get(mode, set())
        counted = bad = 0
        examples = []
        for row in out[1:]:
            if '\t' not in row:
                continue
            path, states = row.split('\t', 1)
            text = read(path)
            if not text or not states:
                continue
            got = reader(text)
            if got is None:
                continue
            counted += 1
            editor = [s != '.' and names.get(s) not in spans for s in states]
            for ln, (a, b) in enumerate(zip(got, editor)):
                if a != b:
                    bad += 1
                    if verbose or len(examples) < 5:
                        examples.append('%s:%d: reader %s, editor %s (%s)' % (
                            path, ln + 1, 'inside' if a else 'outside', 'inside' if b else 'outside',
                            names.get(states[ln], '-')))
                    break
        total_files += counted
        total_bad += bad
        share = 100.0 * bad / counted if counted else 0.0
        print('%-10s %6d %6d %6.2f%%' % (mode, counted, bad, share))
        for e in examples:
            print('     ', e)
        sys.stdout.flush()
    print('%-10s %6d %6d' % ('all', total_files, total_bad))
    return 0


if __name__ == '__main__':
    sys.exit(main())

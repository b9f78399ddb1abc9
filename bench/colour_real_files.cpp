// Colours the real files of this machine with the built-in modes and counts,
// per mode, the files where a byte that the file's language reads as
// ordinary text (an apostrophe inside "...", a '#' inside ${...}, a quote in
// element text, a digit separator, ...) changes the colours of the lines
// after it: replaced by a letter, the later lines must keep their colours.
// Paragraph-bound constructs (emphasis, quotations, inline maths) are
// compared from the end of their paragraph on.
//
// Each language's ordinary bytes are found by a small reader of its own,
// written apart from the modes, so that a mode's mistake shows against it.
// Also lists the modes whose magic claims the changelogs and README files.
//
// Usage: bench_colour_real_files [-v] [files per mode] [mode...]
//        bench_colour_real_files -dump MODE FILE [FIRST LAST]: the style
//        codes of those lines, one character per byte ('.' for 0).
//        bench_colour_real_files -states MODE < file names: the state each
//        line starts in, for bench/colour_survey.py, which compares it with
//        readers of the languages on every real file of the machine.
#include <dirent.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/kov_edit.h"
#include "bench_home.h"
#include "modes/kov_mode.h"
#include "modes/mode_choice.h"

namespace {

// One byte that a language's reader takes as ordinary text; measure replaces it with 'x' and
// checks whether the colours after it stay the same.
struct Candidate {
  size_t at;        // byte offset in the file
  bool paragraph;   // later colours compared from the paragraph's end on
  const char* what; // the kind of construct, for the report
};

using Reader = std::function<void(const std::string&, std::vector<Candidate>&)>;

// --- finding the files ---

void walk(const std::string& dir, int depth, const std::function<bool(const std::string&, const std::string&)>& want,
          std::vector<std::string>& out) {
  // At depth 0 only the files directly in dir are listed: a subdirectory gets depth -1 and returns
  // here at once.
  if (depth < 0) return;
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) names.push_back(e->d_name);
  closedir(d);
  // Names are sorted so the list, and the sample drawn from it, come out the same on every run.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name == "." || name == "..") continue;
    std::string path = dir == "/" ? "/" + name : dir + "/" + name;
    struct stat st;
    // lstat does not follow symbolic links, so a link is neither a directory nor a regular file
    // and is skipped; this also keeps the walk out of link loops.
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) walk(path, depth - 1, want, out);
    else if (S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < 400000 && want(path, name)) out.push_back(path);
  }
}

bool ends_with(const std::string& s, const char* tail) {
  size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

std::string read_file(const std::string& path) {
  // A name that no real file can have, standing for the configuration built into the program.
  if (path == "(built-in configuration)") {
    size_t size = 0;
    const char* text = builtin_config(&size);
    return text ? std::string(text, size) : std::string();
  }
  if (!ends_with(path, ".gz")) return read_whole_file(path);
  std::string s;
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return s;
  char b[65536];
  int n;
  while ((n = gzread(f, b, sizeof b)) > 0 && s.size() < 400000) s.append(b, static_cast<size_t>(n));
  gzclose(f);
  return s;
}

std::string first_line(const std::string& path) {
  std::string s;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char b[256];
    // Only the first 255 bytes of the first line are read, which is enough for a "#!" line.
    if (fgets(b, sizeof b, f)) s = b;
    fclose(f);
  }
  return s;
}

bool is_shell_script(const std::string& path) {
  std::string l = first_line(path);
  if (l.compare(0, 2, "#!") != 0) return false;
  return l.find("/sh") != std::string::npos || l.find("bash") != std::string::npos ||
         l.find("dash") != std::string::npos;
}

// Spread over the list: every k-th file, so that one package does not fill it.
std::vector<std::string> sample(std::vector<std::string> all, size_t most) {
  // Picks indices i * size / most; for 1000 files and most 400 these are 0, 2, 5, 7, 10 and so on.
  if (all.size() <= most) return all;
  std::vector<std::string> out;
  for (size_t i = 0; i < most; i++) out.push_back(all[i * all.size() / most]);
  return out;
}

// --- the languages' own readers ---

bool word_byte(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A state machine over the script. A here-document word is recorded at "<<" but takes effect only
// at the end of that line, because the rest of the line is still ordinary shell; brace keeps count
// of open ${...} so that quotes inside them open no string.
void shell_reader(const std::string& t, std::vector<Candidate>& out) {
  enum { NORMAL, SQ, DQ, COMMENT, HEREDOC } st = NORMAL;
  std::string heredoc_word, pending_word;
  bool pending_strip = false, strip = false;
  int brace = 0;  // depth of ${...}
  size_t n = t.size();
  for (size_t i = 0; i < n; i++) {
    char c = t[i];
    bool line_start = i == 0 || t[i - 1] == '\n';
    if (st == HEREDOC) {
      if (line_start) {
        size_t e = t.find('\n', i);
        if (e == std::string::npos) e = n;
        std::string line = t.substr(i, e - i);
        // With "<<-", leading tabs are removed before the line is compared with the closing word.
        if (strip) line.erase(0, line.find_first_not_of('\t') == std::string::npos ? line.size() : line.find_first_not_of('\t'));
        if (line == heredoc_word) {
          st = NORMAL;
          // The closing line is skipped whole, and reading goes on from its newline.
          i = e;
          continue;
        }
      }
      // Inside a here-document body every quote and '#' is plain text.
      if (c == '\'' || c == '"' || c == '#') out.push_back({i, false, "quote or # in a here-document"});
      continue;
    }
    if (c == '\n') {
      if (st == COMMENT) st = NORMAL;
      // A here-document starts only on a newline that is outside quotes, comments and ${...}.
      if (st == NORMAL && !pending_word.empty() && brace == 0) {
        heredoc_word = pending_word;
        strip = pending_strip;
        pending_word.clear();
        st = HEREDOC;
      }
      continue;
    }
    switch (st) {
      case COMMENT:
        if (c == '\'' || c == '"' || c == '`') out.push_back({i, false, "quote in a comment"});
        break;
      case SQ:
        if (c == '\'') st = NORMAL;
        else if (c == '"' || c == '#' || c == '`') out.push_back({i, false, "\" or # inside '...'"});
        break;
      case DQ:
        // A backslash in "..." skips the byte after it.
        if (c == '\\') i++;
        else if (c == '"') st = NORMAL;
        else if (c == '\'' || c == '#') out.push_back({i, false, "' or # inside \"...\""});
        else if (c == '$' && i + 1 < n && t[i + 1] == '(') {
          // A command substitution: quoted again inside; skipped to its end on this line.
          int depth = 0;
          // Parentheses are counted from the '(' after '$'; the whole substitution is jumped only
          // when it closes on the same line, otherwise reading goes on just after the '$'.
          size_t j = i + 1;
          for (; j < n && t[j] != '\n'; j++) {
            if (t[j] == '(') depth++;
            else if (t[j] == ')' && --depth == 0) break;
          }
          if (j < n && t[j] == ')') i = j;
        } else if (c == '`') {
          size_t j = t.find('`', i + 1);
          size_t e = t.find('\n', i);
          if (j != std::string::npos && j < e) i = j;
        }
        break;
      default:
        if (c == '\\') {
          i++;
        } else if (c == '\'') {
          if (brace == 0) st = SQ;
        } else if (c == '"') {
          if (brace == 0) st = DQ;
        } else if (c == '#') {
          // '#' starts a comment only at the start of a word and outside ${...}; "$#" is neither a
          // comment nor a candidate.
          bool word_start = line_start || t[i - 1] == ' ' || t[i - 1] == '\t' || t[i - 1] == ';';
          if (word_start && brace == 0) st = COMMENT;
          else if (i > 0 && t[i - 1] != '$') out.push_back({i, false, "# inside a word or ${...}"});
        } else if (c == '$' && i + 1 < n && t[i + 1] == '{') {
          brace++;
          i++;
        } else if (c == '}' && brace > 0) {
          brace--;
        } else if (c == '<' && i + 2 < n && t[i + 1] == '<' && t[i + 2] != '<' && (i == 0 || t[i - 1] != '<')) {
          size_t j = i + 2;
          bool s = false;
          if (t[j] == '-') {
            s = true;
            j++;
          }
          while (j < n && (t[j] == ' ' || t[j] == '\t')) j++;
          // The delimiter may be quoted or preceded by a backslash; q keeps that byte so a
          // matching closing quote can be passed over.
          char q = t[j] == '\'' || t[j] == '"' || t[j] == '\\' ? t[j] : 0;
          if (q) j++;
          size_t w = j;
          while (j < n && (word_byte(t[j]) || t[j] == '-' || t[j] == '.' || t[j] == '!')) j++;
          // A word that starts with a digit is not taken as a delimiter.
          if (j > w && !isdigit(static_cast<unsigned char>(t[w]))) {
            pending_word = t.substr(w, j - w);
            pending_strip = s;
            if (q && q != '\\' && j < n && t[j] == q) j++;
            // Set to j - 1 because the loop's i++ then lands on the byte after the word.
            i = j - 1;
          }
        }
        break;
    }
  }
}

// Comments run to the end of the line. Strings are single or triple quoted and end at the same
// quote, or at a newline for single quotes, and a backslash skips the byte after it.
void python_reader(const std::string& t, std::vector<Candidate>& out) {
  size_t n = t.size();
  for (size_t i = 0; i < n; i++) {
    char c = t[i];
    if (c == '#') {
      size_t e = t.find('\n', i);
      if (e == std::string::npos) e = n;
      for (size_t j = i; j < e; j++)
        if (t[j] == '\'' || t[j] == '"') out.push_back({j, false, "quote in a comment"});
      i = e;
      continue;
    }
    if (c != '\'' && c != '"') continue;
    // Three equal quotes open a triple-quoted string, so the two bytes "''" followed by another
    // byte are read as an empty string.
    bool triple = i + 2 < n && t[i + 1] == c && t[i + 2] == c;
    size_t j = i + (triple ? 3 : 1);
    for (; j < n; j++) {
      if (t[j] == '\\') {
        j++;
        continue;
      }
      if (triple) {
        if (t[j] == c && j + 2 < n && t[j + 1] == c && t[j + 2] == c) break;
      } else if (t[j] == c || t[j] == '\n') {
        break;
      }
      if (t[j] == '\'' || t[j] == '"' || t[j] == '#')
        out.push_back({j, false, triple ? "quote or # inside a triple-quoted string" : "quote or # inside a string"});
    }
    // After a triple-quoted string, i lands on the last of its three closing quotes; an unclosed
    // string runs to the end, because j reaches n.
    i = triple ? j + 2 : j;
  }
}

// Preprocessor lines are read first at each line's start. Inside "#if 0" every quote is a
// candidate, and any directive starting with "if" nests one level deeper; "#endif" ends one level,
// and "#else" or "#elif" ends only the outermost level.
void c_reader(const std::string& t, std::vector<Candidate>& out) {
  size_t n = t.size();
  int if0 = 0;  // depth inside #if 0
  for (size_t i = 0; i < n; i++) {
    char c = t[i];
    bool line_start = i == 0 || t[i - 1] == '\n';
    if (line_start) {
      size_t j = i;
      while (j < n && (t[j] == ' ' || t[j] == '\t')) j++;
      if (j < n && t[j] == '#') {
        size_t k = j + 1;
        while (k < n && (t[k] == ' ' || t[k] == '\t')) k++;
        size_t w = k;
        while (k < n && isalpha(static_cast<unsigned char>(t[k]))) k++;
        std::string d = t.substr(w, k - w);
        size_t e = t.find('\n', i);
        if (e == std::string::npos) e = n;
        if (if0 > 0) {
          if (d.compare(0, 2, "if") == 0) if0++;
          else if (d == "endif" || ((d == "else" || d == "elif") && if0 == 1)) if0--;
          i = e;
          continue;
        }
        // Only "#if 0" written with one space and no letter or digit after the 0 counts, so "#if
        // 0x1" and "#if 01" are read as live code.
        if (d == "if" && t.compare(k, 2, " 0") == 0 && (k + 2 >= n || !isalnum(static_cast<unsigned char>(t[k + 2])))) {
          if0 = 1;
          i = e;
          continue;
        }
        if (d == "error" || d == "warning") {
          for (size_t q = k; q < e; q++)
            if (t[q] == '\'') out.push_back({q, false, "apostrophe in #error"});
          i = e;
          continue;
        }
      }
    }
    if (if0 > 0) {
      if (c == '\'' || c == '"') out.push_back({i, false, "quote inside #if 0"});
      continue;
    }
    if (c == '/' && i + 1 < n && t[i + 1] == '/') {
      size_t e = t.find('\n', i);
      if (e == std::string::npos) e = n;
      for (size_t j = i; j < e; j++)
        if (t[j] == '\'' || t[j] == '"') out.push_back({j, false, "quote in a comment"});
      i = e;
    } else if (c == '/' && i + 1 < n && t[i + 1] == '*') {
      size_t e = t.find("*/", i + 2);
      if (e == std::string::npos) e = n;
      for (size_t j = i; j < e; j++)
        if (t[j] == '\'' || t[j] == '"') out.push_back({j, false, "quote in a comment"});
      i = e + 1;
    } else if (c == 'R' && i + 1 < n && t[i + 1] == '"' && (i == 0 || !word_byte(t[i - 1]) || t[i - 1] == '8' ||
                                                              t[i - 1] == 'L' || t[i - 1] == 'u' || t[i - 1] == 'U')) {
      size_t open = t.find('(', i + 2);
      if (open == std::string::npos) continue;
      // The closing sequence is ')' plus the delimiter plus '"'; for R"x(...)x" it is )x".
      std::string close = ")" + t.substr(i + 2, open - i - 2) + "\"";
      size_t e = t.find(close, open);
      if (e == std::string::npos) e = n;
      for (size_t j = open; j < e; j++)
        if (t[j] == '\'' || t[j] == '"') out.push_back({j, false, "quote inside a raw string"});
      i = e + close.size() - 1;
    } else if (c == '"' || c == '\'') {
      size_t j = i + 1;
      for (; j < n && t[j] != c && t[j] != '\n'; j++) {
        if (t[j] == '\\') {
          j++;
          continue;
        }
        if (t[j] == '\'' || t[j] == '"') out.push_back({j, false, "other quote inside a string"});
      }
      i = j;
    } else if (isdigit(static_cast<unsigned char>(c)) && (i == 0 || !word_byte(t[i - 1]))) {
      size_t j = i;
      while (j < n && (isalnum(static_cast<unsigned char>(t[j])) || t[j] == '.' ||
                       (t[j] == '\'' && j + 1 < n && isxdigit(static_cast<unsigned char>(t[j + 1])) &&
                        isxdigit(static_cast<unsigned char>(t[j - 1]))))) {
        if (t[j] == '\'') out.push_back({j, false, "digit separator"});
        j++;
      }
      i = j - 1;
    } else if (word_byte(c)) {
      while (i + 1 < n && word_byte(t[i + 1]) && !(t[i + 1] == 'R' && i + 2 < n && t[i + 2] == '"')) i++;
    }
  }
}

// Comments, CDATA, processing instructions, script and style blocks are skipped to their closers.
// Tags are jumped with their quoted values, and every other quote is element text.
void markup_reader(const std::string& t, std::vector<Candidate>& out) {
  size_t n = t.size();
  for (size_t i = 0; i < n; i++) {
    char c = t[i];
    if (c == '<') {
      const char* closer = nullptr;
      if (t.compare(i, 4, "<!--") == 0) closer = "-->";
      else if (t.compare(i, 9, "<![CDATA[") == 0) closer = "]]>";
      else if (t.compare(i, 2, "<?") == 0) closer = "?>";
      else if (strncasecmp(t.c_str() + i, "<script", 7) == 0) closer = "</script>";
      else if (strncasecmp(t.c_str() + i, "<style", 6) == 0) closer = "</style>";
      if (closer) {
        size_t e = t.find(closer, i + 2);
        // An unclosed block or quoted value ends the reading of the whole file.
        if (e == std::string::npos) return;
        // Script and style bodies, whose closers start with '<', are skipped without candidates;
        // quotes in comments, CDATA and processing instructions are candidates.
        if (closer[0] != '<')
          for (size_t j = i; j < e; j++)
            if (t[j] == '\'' || t[j] == '"') out.push_back({j, false, "quote in a comment or CDATA"});
        i = e + strlen(closer) - 1;
        continue;
      }
      // A tag starts with a letter, '/' or '!' after '<'; a lone '<' in text is read as an
      // ordinary byte.
      if (i + 1 < n && (isalpha(static_cast<unsigned char>(t[i + 1])) || t[i + 1] == '/' || t[i + 1] == '!')) {
        // A tag: quoted values may hold '>'.
        size_t j = i + 1;
        for (; j < n && t[j] != '>'; j++)
          if (t[j] == '"' || t[j] == '\'') {
            size_t e = t.find(t[j], j + 1);
            if (e == std::string::npos) return;
            j = e;
          }
        i = j;
        continue;
      }
    }
    if (c == '\'' || c == '"') out.push_back({i, false, "quote in element text"});
  }
}

// Every quote outside comments and references is a candidate, and so is the '$' of each reference
// closed on its own line. A reference left open past the end of its line is skipped through the
// continued lines that follow.
void makefile_reader(const std::string& t, std::vector<Candidate>& out) {
  size_t n = t.size();
  int outer = 0;  // references open around this byte, over continued lines
  for (size_t i = 0; i < n; i++) {
    char c = t[i];
    // A newline not preceded by a backslash ends any open reference.
    if (c == '\n' && (i == 0 || t[i - 1] != '\\')) outer = 0;
    if (outer > 0) {
      if (c == '(' || c == '{') outer++;
      else if (c == ')' || c == '}') outer--;
      continue;
    }
    if (c == '#' && (i == 0 || t[i - 1] != '\\')) {
      size_t e = t.find('\n', i);
      i = e == std::string::npos ? n : e;
      continue;
    }
    if (c == '\'' || c == '"') out.push_back({i, false, "quote"});
    if (c == '$' && i + 1 < n && (t[i + 1] == '(' || t[i + 1] == '{')) {
      char o = t[i + 1], cl = o == '(' ? ')' : '}';
      int depth = 0;
      size_t j = i + 1;
      for (; j < n && t[j] != '\n'; j++) {
        if (t[j] == o) depth++;
        else if (t[j] == cl && --depth == 0) break;
      }
      // The '$' is the candidate: replaced by 'x', the reference stops being one, and its colour
      // must not spread.
      if (j < n && t[j] == cl) out.push_back({i, false, o == '(' ? "$(...)" : "${...}"});
      else outer = 1;
      if (j < n && t[j] == cl) i = j;
    }
    // "$$" is an escaped dollar and is passed over as a pair.
    if (c == '$' && i + 1 < n && t[i + 1] == '$') i++;
  }
}

// Paragraph-bound marks outside fenced code and inline code.
void paragraph_reader(const std::string& t, std::vector<Candidate>& out, const char* marks, bool fences,
                      const char* what) {
  size_t n = t.size();
  bool in_fence = false;
  // Reads line by line. With fences, a line starting with ``` toggles fenced code, and lines
  // indented four spaces are code too; a backtick toggles inline code within a line.
  for (size_t ls = 0; ls < n;) {
    size_t e = t.find('\n', ls);
    if (e == std::string::npos) e = n;
    if (fences && t.compare(ls, 3, "```") == 0) {
      in_fence = !in_fence;
    } else if (!in_fence && !(fences && t.compare(ls, 4, "    ") == 0)) {
      bool code = false;
      for (size_t j = ls; j < e; j++) {
        if (fences && t[j] == '`') code = !code;
        else if (t[j] == '\\') j++;
        else if (!code && strchr(marks, t[j])) {
          // A list bullet is no emphasis.
          size_t k = ls;
          while (k < j && (t[k] == ' ' || t[k] == '\t')) k++;
          // A mark that is the first non-blank byte of a line and is followed by a space is a list
          // bullet and is skipped.
          if (fences && k == j && j + 1 < e && t[j + 1] == ' ') continue;
          out.push_back({j, true, what});
        }
      }
    }
    ls = e + 1;
  }
}

// \verb|...| and the verbatim environment have their '$' and '%' counted as ordinary. Any other
// backslash skips one byte, so "\$" and "\%" are neither maths nor comment.
void latex_reader(const std::string& t, std::vector<Candidate>& out) {
  size_t n = t.size();
  for (size_t i = 0; i < n; i++) {
    char c = t[i];
    if (c == '\\') {
      if (t.compare(i, 6, "\\verb|") == 0) {
        size_t e = t.find('|', i + 6);
        if (e == std::string::npos) return;
        for (size_t j = i + 6; j < e; j++)
          if (t[j] == '$' || t[j] == '%') out.push_back({j, false, "$ or % inside \\verb|...|"});
        i = e;
      } else if (t.compare(i, 16, "\\begin{verbatim}") == 0) {
        size_t e = t.find("\\end{verbatim}", i);
        if (e == std::string::npos) return;
        for (size_t j = i + 16; j < e; j++)
          if (t[j] == '$' || t[j] == '%') out.push_back({j, false, "$ or % in verbatim"});
        i = e;
      } else {
        i++;
      }
      continue;
    }
    if (c == '%') {
      size_t e = t.find('\n', i);
      i = e == std::string::npos ? n : e;
      continue;
    }
    // '$' is paragraph-bound, so the colours are compared from the end of its paragraph on.
    if (c == '$') out.push_back({i, true, "maths $"});
  }
}

void lisp_reader(const std::string& t, std::vector<Candidate>& out) {
  size_t n = t.size();
  for (size_t i = 0; i < n; i++) {
    char c = t[i];
    // In ?\" and the like, the byte after the backslash is the character itself, and that byte is
    // the candidate.
    if (c == '?' && i + 2 < n && t[i + 1] == '\\') {
      if (t[i + 2] == '"' || t[i + 2] == '|' || t[i + 2] == ';') out.push_back({i + 2, false, "?\\\" character"});
      i += 2;
    } else if (c == '\\') {
      i++;
    } else if (c == ';') {
      size_t e = t.find('\n', i);
      if (e == std::string::npos) e = n;
      for (size_t j = i; j < e; j++)
        if (t[j] == '"' || t[j] == '|') out.push_back({j, false, "quote in a comment"});
      i = e;
    } else if (c == '"') {
      size_t j = i + 1;
      for (; j < n && t[j] != '"'; j++) {
        if (t[j] == '\\') {
          j++;
          continue;
        }
        if (t[j] == ';' || t[j] == '|') out.push_back({j, false, "; or | inside a string"});
      }
      i = j;
    }
  }
}

// --- colouring and comparing ---

struct Text {
  // The newline before the text gives the first line a line start behind it; size() leaves out the
  // three padding bytes.
  std::vector<unsigned char> bytes;  // a newline before, the text, a newline and a NUL after
  std::vector<unsigned char> styles;
  unsigned char* p() { return bytes.data() + 1; }
  unsigned char* s() { return styles.data() + 1; }
  // Text between p() and p() + size() is exactly the loaded string, since the first,
  // second-to-last and last bytes are padding.
  size_t size() const { return bytes.size() - 3; }
};

void load(Text& x, const std::string& t) {
  x.bytes.assign(1, '\n');
  x.bytes.insert(x.bytes.end(), t.begin(), t.end());
  x.bytes.push_back('\n');
  x.bytes.push_back(0);
  x.styles.assign(x.bytes.size(), 0);
}

void colour(KovMode* m, Text& x) {
  m->forget_learned_words();
  m->colour_whole(x.p(), x.s(), x.p() + x.size());
}

// For a line-bound byte, comparison starts on the next line; for a paragraph-bound byte, after the
// next line holding only blanks. t.size() means there is nothing left to compare, and measure
// skips such a byte.
size_t compare_from(const std::string& t, const Candidate& c) {
  size_t e = t.find('\n', c.at);
  if (e == std::string::npos) return t.size();
  if (!c.paragraph) return e + 1;
  // After the next line that holds only blanks.
  for (size_t ls = e + 1; ls < t.size();) {
    size_t le = t.find('\n', ls);
    if (le == std::string::npos) return t.size();
    // find_first_not_of gives npos or a position at or past le when the line holds only spaces and
    // tabs.
    if (t.find_first_not_of(" \t", ls) >= le) return le + 1;
    ls = le + 1;
  }
  return t.size();
}

struct ModeReport {
  int files = 0, bad = 0, candidates = 0;
  std::map<std::string, int> bad_by_kind;  // files per kind of construct
  std::vector<std::string> examples;
};

bool verbose = false;

void measure(KovMode* m, const std::vector<std::string>& files, const Reader& reader, ModeReport& r) {
  for (const std::string& f : files) {
    std::string t = read_file(f);
    // Empty files and files holding a NUL byte are left out and not counted as read.
    if (t.empty() || memchr(t.data(), 0, t.size())) continue;
    std::vector<Candidate> cands;
    reader(t, cands);
    r.files++;
    if (cands.empty()) continue;
    // At most 120 per file, spread over it.
    if (cands.size() > 120) {
      std::vector<Candidate> kept;
      for (size_t i = 0; i < 120; i++) kept.push_back(cands[i * cands.size() / 120]);
      cands.swap(kept);
    }
    Text base;
    load(base, t);
    colour(m, base);
    bool bad = false;
    for (const Candidate& c : cands) {
      r.candidates++;
      size_t from = compare_from(t, c);
      if (from >= t.size()) continue;
      Text x;
      load(x, t);
      // The candidate byte becomes a letter; if the reader is right, nothing after it changes
      // colour.
      x.p()[c.at] = 'x';
      colour(m, x);
      if (memcmp(base.s() + from, x.s() + from, t.size() - from) == 0) continue;
      // Only a file's first failing candidate is counted by kind and kept as an example; the loop
      // then stops, so a file counts once in bad.
      if (!bad) {
        r.bad_by_kind[c.what]++;
        size_t ls = t.rfind('\n', c.at);
        ls = ls == std::string::npos ? 0 : ls + 1;
        size_t le = t.find('\n', c.at);
        // The example shows up to 40 bytes before the candidate and at most 80 bytes in all.
        size_t from_col = c.at - ls > 40 ? c.at - 40 : ls;
        std::string line = "col " + std::to_string(c.at - ls) + ": " + t.substr(from_col, std::min<size_t>(le - from_col, 80));
        // Up to six examples per mode, or every one with -v.
        if (r.examples.size() < 6 || verbose)
          r.examples.push_back(f + ":" + std::to_string(std::count(t.begin(), t.begin() + static_cast<long>(ls), '\n') + 1) +
                               ": " + line);
      }
      bad = true;
      break;
    }
    if (bad) r.bad++;
  }
}

// The state each line starts in, for an outside reader to compare: reads
// file names from standard input and prints, per file, its name, a tab and
// one character per line: '.' when the line starts outside all attributes,
// else the character 'A' + code - 1 of the style code it starts in. A first line
// "styles" lists the codes' names.
int print_states(const char* mode_name, const std::string& home) {
  KovMode* m = KovEdit::name2mode(mode_name);
  if (!m) return 1;
  printf("styles");
  // The header gives the letter of each style code 0 to 31 with its name, in the same 'A' + code -
  // 1 form used below.
  for (int k = 0; k < 32; k++) printf(" %c=%s", 'A' + k - 1, KovMode::style2string(k));
  printf("\n");
  char name[4096];
  while (fgets(name, sizeof name, stdin)) {
    name[strcspn(name, "\n")] = 0;
    std::string t = read_file(name);
    std::string states;
    if (!t.empty() && !memchr(t.data(), 0, t.size())) {
      Text x;
      load(x, t);
      colour(m, x);
      // The first line always starts outside all attributes.
      states += '.';
      for (size_t i = 0; i + 1 < t.size(); i++)
        if (t[i] == '\n') {
          // The style of each line's closing newline is the state the next line starts in; the low
          // five bits are the style code.
          int st = x.s()[i] & 31;
          states += st == 0 ? '.' : static_cast<char>('A' + st - 1);
        }
    }
    printf("%s\t%s\n", name, states.c_str());
    fflush(stdout);
  }
  std::string cmd = std::string("rm -rf '") + home + "'";
  return system(cmd.c_str()) == 0 ? 0 : 1;
}

}  // namespace

// -v, a number of files per mode and mode names may come in any order; -dump and -states need
// their own words at fixed places.
int main(int argc, char** argv) {
  size_t most = 400;
  std::vector<std::string> only;  // the modes to measure; all when empty
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "-v") == 0) verbose = true;
    else if (isdigit(static_cast<unsigned char>(argv[i][0]))) most = static_cast<size_t>(atoi(argv[i]));
    else only.push_back(argv[i]);
  }
  std::string home = private_home();
  if (home.empty()) return 1;
  load_builtin_modes();
  if (argc >= 4 && strcmp(argv[1], "-dump") == 0) {
    KovMode* m = KovEdit::name2mode(argv[2]);
    // With DUMP_ATT set, attribute slots 3 to 31 that have an opening string are printed to
    // standard error.
    if (getenv("DUMP_ATT") && m)
      for (int k = 3; k < 32; k++)
        if (m->open_att[k] && *m->open_att[k])
          fprintf(stderr, "%d [%s] [%s] %d %d %d\n", k, m->open_att[k], m->close_att[k], m->att_flags[k],
                  m->close_names_opening[k], m->inner_bracket[k]);
    std::string t = read_file(argv[3]);
    if (!m || t.empty()) return 1;
    // Without a range, every line from 1 to 2^30 is printed.
    int first = argc > 4 ? atoi(argv[4]) : 1, last = argc > 5 ? atoi(argv[5]) : 1 << 30;
    Text x;
    load(x, t);
    colour(m, x);
    int line = 1;
    std::string text_line, style_line;
    for (size_t i = 0; i < t.size(); i++) {
      int st = x.s()[i] & 31;
      if (t[i] != '\n') {
        text_line += t[i] == '\t' ? ' ' : t[i];
        // Codes 1 to 9 print as digits and 10 and up as letters, so code 12 prints as 'c'.
        style_line += st == 0 ? '.' : static_cast<char>(st < 10 ? '0' + st : 'a' + st - 10);
        continue;
      }
      // A line is printed at its newline, with the newline's own style added at the end, since
      // that is the state the next line starts in.
      if (line >= first && line <= last)
        printf("%5d %s\n      %s %c\n", line, text_line.c_str(), style_line.c_str(),
               st == 0 ? '.' : static_cast<char>(st < 10 ? '0' + st : 'a' + st - 10));
      text_line.clear();
      style_line.clear();
      line++;
    }
    std::string cmd = std::string("rm -rf '") + home + "'";
    return system(cmd.c_str()) == 0 ? 0 : 1;
  }

  if (argc >= 3 && strcmp(argv[1], "-states") == 0) return print_states(argv[2], home);

  // Builds a file test that is true when the name ends with any of the given tails.
  auto suffix = [](std::initializer_list<const char*> tails) {
    std::vector<std::string> ts(tails.begin(), tails.end());
    return [ts](const std::string&, const std::string& name) {
      for (const std::string& s : ts)
        if (ends_with(name, s.c_str())) return true;
      return false;
    };
  };
  struct Set {
    const char* mode;
    const char* what;
    std::vector<std::string> files;
    Reader reader;
  };
  std::vector<Set> sets;
  auto add = [&](const char* mode, const char* what, std::vector<std::string> files, Reader reader) {
    // Each list is sampled down to at most most files as it is added.
    sets.push_back({mode, what, sample(std::move(files), most), std::move(reader)});
  };
  std::vector<std::string> f;

  f.clear();
  for (const char* d : {"/usr/bin", "/usr/sbin", "/etc", "/usr/lib", "/usr/share", "/usr/libexec"})
    walk(d, 6, [](const std::string& path, const std::string&) { return is_shell_script(path); }, f);
  add("Shell", "system scripts", f, shell_reader);

  f.clear();
  walk("/usr/lib/python3", 0, [](const std::string&, const std::string&) { return false; }, f);
  for (const char* d : {"/usr/lib/python3", "/usr/lib/python3.11", "/usr/lib/python3.12", "/usr/lib/python3.13"})
    walk(d, 5, suffix({".py"}), f);
  add("Python", "Python modules", f, python_reader);

  f.clear();
  walk("/usr/include", 6, suffix({".h"}), f);
  // The C set leaves out the C++ library headers, which the C++ set below reads.
  f.erase(std::remove_if(f.begin(), f.end(), [](const std::string& p) { return p.find("/c++/") != std::string::npos; }),
          f.end());
  add("C", "headers", f, c_reader);

  f.clear();
  walk("/usr/include/c++", 6, [](const std::string&, const std::string&) { return true; }, f);
  walk("/usr/include", 6, suffix({".hpp", ".hh", ".tcc"}), f);
  add("C++", "C++ headers", f, c_reader);

  f.clear();
  walk("/usr/share", 7, suffix({".html", ".htm"}), f);
  add("HTML", "HTML under /usr/share", f, markup_reader);

  f.clear();
  walk("/usr/share", 7, suffix({".xml", ".svg", ".xsl"}), f);
  walk("/etc", 4, suffix({".xml"}), f);
  add("XML", "XML and SVG", f, markup_reader);

  f.clear();
  for (const char* d : {"/usr/share", "/usr/lib", "/usr/src", "/usr/include"})
    walk(d, 8, [](const std::string&, const std::string& n) {
      return n == "Makefile" || n == "makefile" || n == "GNUmakefile" || ends_with(n, ".mk") ||
             n.compare(0, 9, "Makefile.") == 0;
    }, f);
  add("Makefile", "Makefiles", f, makefile_reader);

  f.clear();
  for (const char* d : {"/usr/share", "/usr/lib", "/usr/local", "/opt"}) walk(d, 8, suffix({".md", ".markdown"}), f);
  add("MarkDown", "MarkDown files", f,
      [](const std::string& t, std::vector<Candidate>& o) { paragraph_reader(t, o, "*_[", true, "* _ or ["); });

  f.clear();
  walk("/usr/share/doc", 2, [](const std::string&, const std::string& n) {
    return n.compare(0, 6, "README") == 0 || n.compare(0, 4, "NEWS") == 0;
  }, f);
  add("Text", "README and NEWS files", f,
      [](const std::string& t, std::vector<Candidate>& o) { paragraph_reader(t, o, "\"", false, "\""); });

  f.clear();
  walk("/usr/share", 7, suffix({".el", ".lisp", ".scm", ".cl"}), f);
  add("Lisp", "Lisp files", f, lisp_reader);

  f.clear();
  walk("/usr/share", 7, suffix({".tex", ".sty", ".cls", ".ltx"}), f);
  add("LaTex", "LaTeX files", f, latex_reader);

  f.clear();
  walk("/usr", 8, suffix({".cu", ".cuh"}), f);
  add("CUDA", "CUDA headers", f, c_reader);

  f.clear();
  walk("/usr", 8, suffix({".mm"}), f);
  add("Objective-C++", "Objective-C++ files", f, c_reader);

  f.clear();
  walk("/usr", 8, suffix({".csh", ".tcsh"}), f);
  walk("/etc", 4, suffix({".csh", ".tcsh"}), f);
  add("C-Shell", "C shell scripts", f, shell_reader);

  // Modes without strings: no quote may change later lines.
  Reader quotes = [](const std::string& t, std::vector<Candidate>& o) {
    for (size_t i = 0; i < t.size(); i++)
      if (t[i] == '\'' || t[i] == '"' || t[i] == '`') o.push_back({i, false, "quote"});
  };
  f.clear();
  walk("/usr", 8, suffix({".sed"}), f);
  add("SED", "sed scripts", f, quotes);

  f.clear();
  walk("/usr", 8, suffix({".patch", ".diff"}), f);
  add("Diff", "patches", f, quotes);

  // The configuration itself: quotes in its comments.
  f.assign(1, "(built-in configuration)");
  add("ORVN", "the built-in configuration", f, [](const std::string& t, std::vector<Candidate>& o) {
    for (size_t ls = 0; ls < t.size();) {
      size_t e = t.find('\n', ls);
      if (e == std::string::npos) e = t.size();
      size_t k = t.find_first_not_of(" \t", ls);
      // Only lines whose first non-blank byte is '#' are read, and the double quotes in them are
      // candidates.
      if (k < e && t[k] == '#')
        for (size_t j = k; j < e; j++)
          if (t[j] == '"') o.push_back({j, false, "quote in a comment"});
      ls = e + 1;
    }
  });

  int total_files = 0, total_bad = 0;
  printf("%-10s %-24s %6s %6s %9s\n", "mode", "files", "read", "wrong", "bytes");
  for (const Set& set : sets) {
    // When modes are named on the command line, only those are measured.
    if (!only.empty() && std::find(only.begin(), only.end(), set.mode) == only.end()) continue;
    KovMode* m = KovEdit::name2mode(set.mode);
    if (!m) {
      printf("%-10s no such mode\n", set.mode);
      continue;
    }
    ModeReport r;
    measure(m, set.files, set.reader, r);
    total_files += r.files;
    total_bad += r.bad;
    printf("%-10s %-24s %6d %6d %9d\n", set.mode, set.what, r.files, r.bad, r.candidates);
    for (const auto& k : r.bad_by_kind) printf("           %5d  %s\n", k.second, k.first.c_str());
    for (const std::string& e : r.examples) printf("             %s\n", e.c_str());
  }
  printf("%-10s %-24s %6d %6d\n", "all", "", total_files, total_bad);

  // Mode choice by content: the modes whose magic claims English changelogs
  // and README files (no suffix decides for them).
  f.clear();
  walk("/usr/share/doc", 2, [](const std::string&, const std::string& n) {
    return n.compare(0, 9, "changelog") == 0 || n.compare(0, 9, "ChangeLog") == 0;
  }, f);
  std::map<std::string, int> claimed;
  int read = 0;
  for (const std::string& path : f) {
    std::string t = read_file(path).substr(0, 32768);
    if (t.empty()) continue;
    read++;
    // The modes from index 1 on are tried, and a mode without magic is skipped.
    for (int i = 1; i < KovEdit::n_modes; i++) {
      KovMode* m = KovEdit::the_modes[i];
      if (!m->magic) continue;
      bool ranged;
      // A positive result from re_search over the first 32 KiB of the file counts as a claim.
      if (re_search(m->magic, t.data(), t.data() + t.size(), ranged) > 0) {
        claimed[m->name]++;
        if (verbose) printf("  %s claims %s\n", m->name, path.c_str());
      }
    }
  }
  printf("\nmagic over %d changelogs:", read);
  for (const auto& c : claimed) printf(" %s %d,", c.first.c_str(), c.second);
  printf("\n");

  // The private home is removed, and the exit status reports whether that removal succeeded.
  std::string cmd = std::string("rm -rf '") + home + "'";
  return system(cmd.c_str()) == 0 ? 0 : 1;
}

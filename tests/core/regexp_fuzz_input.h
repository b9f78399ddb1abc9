#pragma once
// One fuzz input through the regular-expression engine and the modes'
// matcher: the first line is the pattern, the rest the subject. Every search
// must stay inside its range, repeated searches must advance, and on short
// single lines the automata must agree with plain backtracking; each pattern
// is compiled byte-wise and for a UTF-8 text. Shared by the
// libFuzzer target (fuzz/) and the seeded run of the test suite; returns what
// went wrong, or an empty string.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/char_bounds.h"
#include "core/regexp.h"
#include "modes/config_parser.h"
#include "modes/kov_mode.h"

// The patterns of the built-in configuration: the magic alternatives of its
// modes and its quoted paragraph and style patterns.
inline std::vector<std::string> builtin_patterns() {
  size_t size = 0;
  const char* text = builtin_config(&size);
  std::vector<std::string> out;
  std::string all(text, size);
  size_t at = 0;
  while ((at = all.find("magic = ", at)) != std::string::npos) {
    at += 8;
    size_t end = all.find('\n', at);
    std::string line = all.substr(at, end - at);
    size_t colon = line.find(':');
    if (colon != std::string::npos && colon < 8) line = line.substr(colon + 1);
    for (size_t from = 0;;) {
      size_t bar = line.find('|', from);
      out.push_back(line.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
      if (bar == std::string::npos) break;
      from = bar + 1;
    }
  }
  for (at = 0; (at = all.find("\"^", at)) != std::string::npos;) {
    size_t end = all.find('"', at + 1);
    if (end == std::string::npos) break;
    out.push_back(all.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return out;
}

// One pattern and subject, compiled byte-wise or for a UTF-8 text.
inline std::string regexp_fuzz_mode(const std::string& pattern, const std::string& subject, bool utf8) {
  const unsigned char* t = reinterpret_cast<const unsigned char*>(subject.data());
  if (my_re_comp(pattern.c_str(), utf8)) return "";
  const std::string mode = utf8 ? " (UTF-8)" : "";
  // Soft breaks: every newline after a blank, as folding would leave them.
  std::vector<unsigned char> style(subject.size() + 1, 0);
  for (size_t i = 1; i < subject.size(); i++)
    if (subject[i] == '\n' && subject[i - 1] == ' ') style[i] = RE_SOFT_BREAK;
  ReText text;
  text.begin = t;
  text.end = t + subject.size();
  text.style = style.data();
  // Every match in turn, as a replace-all walks them.
  int guard = 0;
  for (const unsigned char* from = text.begin; from <= text.end && guard < 100000; guard++) {
    const unsigned char *s, *e;
    if (!re_search(text, from, text.end, s, e)) break;
    if (s < from || e < s || e > text.end) return "a match outside its range: " + pattern + mode;
    if (utf8 && (!char_boundary(text.begin, s, text.end, true) || !char_boundary(text.begin, e, text.end, true)))
      return "a match inside a character: " + pattern + mode;
    char* gs;
    char* ge;
    for (int g = 0; g < re_groups(); g++)
      if (re_group(g, gs, ge) && (reinterpret_cast<const unsigned char*>(gs) < s || ge < gs ||
                                  reinterpret_cast<const unsigned char*>(ge) > e))
        return "a group outside its match: " + pattern + mode;
    from = e > from ? e : from + (from < text.end ? char_len(from, text.end, utf8) : 1);
  }
  // A limit inside the text, as backward search sets it.
  const unsigned char *s, *e;
  const unsigned char* mid = text.begin + subject.size() / 2;
  if (re_search(text, text.begin, mid, s, e) && (e > mid || s < text.begin))
    return "a match past its limit: " + pattern + mode;

  // Short single lines: the automata agree with backtracking at each start.
  bool backrefs = false;
  for (size_t i = 0; i + 1 < pattern.size(); i++)
    if (pattern[i] == '\\') backrefs |= pattern[++i] >= '1' && pattern[i] <= '9';
  if (backrefs || subject.size() > 40 || subject.find('\n') != std::string::npos ||
      subject.find('\0') != std::string::npos)
    return "";
  std::string copy = subject;
  char* start = nullptr;
  char* end = my_re_exec(&copy[0], start);
  std::string got = end ? std::string(start, end) : "<none>";
  std::string want = "<none>";
  bool anchored = pattern[0] == '^';
  std::string work = subject;
  const unsigned char* w = reinterpret_cast<const unsigned char*>(work.data());
  for (size_t p = 0; p <= work.size(); p++) {
    if (utf8 && !char_boundary(w, w + p, w + work.size(), true)) continue;
    char* r = advance(&work[p], re_program());
    if (re_failure()) return "";
    if (r) {
      want = std::string(&work[p], r);
      break;
    }
    if (anchored) break;
  }
  if (got != want) return "automata and backtracking differ: " + pattern + " on " + subject + mode;
  return "";
}

inline std::string regexp_fuzz_one(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  size_t nl = in.find('\n');
  std::string pattern = in.substr(0, std::min(nl, static_cast<size_t>(600)));
  std::string subject = nl == std::string::npos ? "" : in.substr(nl + 1);
  if (pattern.find('\0') != std::string::npos) pattern.resize(pattern.find('\0'));

  // The modes' matcher on the same pair.
  const unsigned char* t = reinterpret_cast<const unsigned char*>(subject.data());
  if (!subject.empty()) KovMode::re_match_alt(pattern.c_str(), t, t + subject.size());

  if (pattern.empty()) return "";
  for (bool utf8 : {false, true}) {
    std::string fault = regexp_fuzz_mode(pattern, subject, utf8);
    if (!fault.empty()) return fault;
  }
  return "";
}

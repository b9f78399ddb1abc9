// Upper and lower case of letters beyond ASCII, and case changes of a
// stretch of text held in the internal code.
#include <string>
#include <vector>

#include "core/char_code.h"
#include "core/kov_buffer.h"

namespace {

// Capitals from `first` to `last`, every `step`-th code point, whose small
// letter lies `delta` code points further.
struct CaseRun {
  uint32_t first, last;
  int step;
  int delta;
};

// Unicode's simple case pairs that follow a rule, by script.
const CaseRun case_runs[] = {
    // first    last   step delta
    {0x0041, 0x005A, 1, 32},     // Basic Latin
    {0x00C0, 0x00D6, 1, 32},     // Latin-1 Supplement (not the multiplication sign)
    {0x00D8, 0x00DE, 1, 32},
    {0x0100, 0x012E, 2, 1},      // Latin Extended-A
    {0x0132, 0x0136, 2, 1},
    {0x0139, 0x0147, 2, 1},
    {0x014A, 0x0176, 2, 1},
    {0x0179, 0x017D, 2, 1},
    {0x0182, 0x0184, 2, 1},      // Latin Extended-B
    {0x0187, 0x0187, 1, 1},
    {0x018B, 0x018B, 1, 1},
    {0x0191, 0x0191, 1, 1},
    {0x0198, 0x0198, 1, 1},
    {0x01A0, 0x01A4, 2, 1},
    {0x01A7, 0x01A7, 1, 1},
    {0x01AC, 0x01AC, 1, 1},
    {0x01AF, 0x01AF, 1, 1},
    {0x01B3, 0x01B5, 2, 1},
    {0x01B8, 0x01B8, 1, 1},
    {0x01BC, 0x01BC, 1, 1},
    {0x01CD, 0x01DB, 2, 1},
    {0x01DE, 0x01EE, 2, 1},
    {0x01F4, 0x01F4, 1, 1},
    {0x01F8, 0x021E, 2, 1},
    {0x0222, 0x0232, 2, 1},
    {0x023B, 0x023B, 1, 1},
    {0x0241, 0x0241, 1, 1},
    {0x0246, 0x024E, 2, 1},
    {0x0370, 0x0372, 2, 1},      // Greek
    {0x0376, 0x0376, 1, 1},
    {0x0388, 0x038A, 1, 37},
    {0x038E, 0x038F, 1, 63},
    {0x0391, 0x03A1, 1, 32},
    {0x03A3, 0x03AB, 1, 32},
    {0x03D8, 0x03EE, 2, 1},
    {0x03F7, 0x03F7, 1, 1},
    {0x03FA, 0x03FA, 1, 1},
    {0x03FD, 0x03FF, 1, -130},
    {0x0400, 0x040F, 1, 80},     // Cyrillic
    {0x0410, 0x042F, 1, 32},
    {0x0460, 0x0480, 2, 1},
    {0x048A, 0x04BE, 2, 1},
    {0x04C1, 0x04CD, 2, 1},
    {0x04D0, 0x052E, 2, 1},
    {0x0531, 0x0556, 1, 48},     // Armenian
    {0x1E00, 0x1E94, 2, 1},      // Latin Extended Additional
    {0x1EA0, 0x1EFE, 2, 1},
    {0xFF21, 0xFF3A, 1, 32},     // full-width Latin
};

// Pairs that follow no rule, each the other's case.
struct CasePair {
  uint32_t upper, lower;
};
const CasePair case_pairs[] = {
    {0x0178, 0x00FF}, {0x0181, 0x0253}, {0x0186, 0x0254}, {0x0189, 0x0256}, {0x018A, 0x0257},
    {0x018E, 0x01DD}, {0x018F, 0x0259}, {0x0190, 0x025B}, {0x0193, 0x0260}, {0x0194, 0x0263},
    {0x0196, 0x0269}, {0x0197, 0x0268}, {0x019C, 0x026F}, {0x019D, 0x0272}, {0x019F, 0x0275},
    {0x01A6, 0x0280}, {0x01A9, 0x0283}, {0x01AE, 0x0288}, {0x01B1, 0x028A}, {0x01B2, 0x028B},
    {0x01B7, 0x0292}, {0x01C4, 0x01C6}, {0x01C7, 0x01C9}, {0x01CA, 0x01CC}, {0x01F1, 0x01F3},
    {0x01F6, 0x0195}, {0x01F7, 0x01BF}, {0x0220, 0x019E}, {0x023A, 0x2C65}, {0x023D, 0x019A},
    {0x023E, 0x2C66}, {0x0243, 0x0180}, {0x0244, 0x0289}, {0x0245, 0x028C}, {0x2C7E, 0x023F},
    {0x2C7F, 0x0240}, {0x037F, 0x03F3}, {0x0386, 0x03AC}, {0x038C, 0x03CC}, {0x03CF, 0x03D7},
    {0x03F9, 0x03F2}, {0x04C0, 0x04CF},
};

// One way only: a second form of a letter whose own other case goes back to
// the first form (title-case digraphs, final and variant Greek letters, the
// long s, the dotless and the dotted i, the micro sign, the capital sharp s).
struct CaseOneWay {
  uint32_t from, to;
};
const CaseOneWay to_lower_only[] = {
    {0x0130, 0x0069}, {0x01C5, 0x01C6}, {0x01C8, 0x01C9}, {0x01CB, 0x01CC},
    {0x01F2, 0x01F3}, {0x03F4, 0x03B8}, {0x1E9E, 0x00DF},
};
const CaseOneWay to_upper_only[] = {
    {0x00B5, 0x039C}, {0x0131, 0x0049}, {0x017F, 0x0053}, {0x01C5, 0x01C4}, {0x01C8, 0x01C7},
    {0x01CB, 0x01CA}, {0x01F2, 0x01F1}, {0x03C2, 0x03A3}, {0x03D0, 0x0392}, {0x03D1, 0x0398},
    {0x03D5, 0x03A6}, {0x03D6, 0x03A0}, {0x03F0, 0x039A}, {0x03F1, 0x03A1}, {0x03F5, 0x0395},
    {0x1E9B, 0x1E60},
};

bool in_run(const CaseRun& r, uint32_t cp) {
  return cp >= r.first && cp <= r.last && (cp - r.first) % r.step == 0;
}

constexpr uint32_t SIGMA = 0x03A3, FINAL_SIGMA = 0x03C2;

bool cased(uint32_t cp) { return lower_case(cp) != cp || upper_case(cp) != cp; }

// One character of the text: its code point and its bytes.
struct TextChar {
  uint32_t cp;
  int len;
};

TextChar read_char(const unsigned char* p, const unsigned char* to, bool utf8) {
  unsigned char c = *p;
  if (!utf8 || c < 0x80) return {c, 1};
  if (c >= 0x80 && c <= 0x9F) return {0x1F600, 1};  // an emoji: no case
  if (c < 0xC0) {
    if (c == 0xAA) return {0x0152, 1};
    if (c == 0xBA) return {0x0153, 1};
    if (c == 0xA4 || c == 0xB4) return {0x20AC, 1};  // euro sign, quotation mark: no case
    return {c, 1};
  }
  int k = utf8_valid_len(p, to);
  if (!k) return {c, 1};
  uint32_t cp = k == 2 ? c & 0x1F : k == 3 ? c & 0x0F : c & 0x07;
  for (int i = 1; i < k; i++) cp = (cp << 6) | (p[i] & 0x3F);
  return {cp, k};
}

// The UTF-8 bytes of cp, reversed.
void put_utf8_reversed(uint32_t cp, std::string& rev) {
  unsigned char b[4];
  int n;
  if (cp < 0x800) {
    b[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    b[1] = static_cast<unsigned char>(0x80 | (cp & 63));
    n = 2;
  } else if (cp < 0x10000) {
    b[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    b[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 63));
    b[2] = static_cast<unsigned char>(0x80 | (cp & 63));
    n = 3;
  } else {
    b[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    b[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 63));
    b[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 63));
    b[3] = static_cast<unsigned char>(0x80 | (cp & 63));
    n = 4;
  }
  for (int i = n - 1; i >= 0; i--) rev += static_cast<char>(b[i]);
}

// The internal code of a changed letter in a UTF-8 buffer: its own byte for
// Latin-1 and the two ligatures, else -1 (kept as raw UTF-8). The code points
// whose bytes stand for emoji and symbols have none.
int internal_code(uint32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp >= 0xA0 && cp <= 0xFF && cp != 0xA4 && cp != 0xAA && cp != 0xB4 && cp != 0xBA)
    return static_cast<int>(cp);
  if (cp == 0x0152) return 0xAA;
  if (cp == 0x0153) return 0xBA;
  return -1;
}

}  // namespace

uint32_t lower_case(uint32_t cp) {
  for (const CaseOneWay& o : to_lower_only)
    if (o.from == cp) return o.to;
  for (const CasePair& p : case_pairs)
    if (p.upper == cp) return p.lower;
  for (const CaseRun& r : case_runs)
    if (in_run(r, cp)) return cp + r.delta;
  return cp;
}

uint32_t upper_case(uint32_t cp) {
  for (const CaseOneWay& o : to_upper_only)
    if (o.from == cp) return o.to;
  for (const CasePair& p : case_pairs)
    if (p.lower == cp) return p.upper;
  for (const CaseRun& r : case_runs)
    if (in_run(r, cp - r.delta)) return cp - r.delta;
  return cp;
}

bool change_case(const unsigned char* from, const unsigned char* to, const unsigned char* end, bool utf8,
                 CaseChange how, std::string& out) {
  std::vector<TextChar> chars;
  for (const unsigned char* p = from; p < to;) {
    TextChar c = read_char(p, to, utf8);
    chars.push_back(c);
    p += c.len;
  }
  size_t n = how == CaseChange::TOGGLE_FIRST ? std::min<size_t>(chars.size(), 1) : chars.size();
  std::vector<uint32_t> changed(chars.size());
  bool any = false;
  bool letter_before = false;
  for (size_t i = 0; i < chars.size(); i++) {
    uint32_t cp = chars[i].cp, to_cp = cp;
    if (i < n) {
      if (how == CaseChange::UPPER) {
        to_cp = upper_case(cp);
      } else if (how == CaseChange::LOWER) {
        to_cp = lower_case(cp);
        // A sigma that ends a word takes its final form.
        if (cp == SIGMA && letter_before) {
          bool letter_after = false;
          for (size_t j = i + 1; j < chars.size() && !letter_after; j++) letter_after = cased(chars[j].cp);
          if (!letter_after) to_cp = FINAL_SIGMA;
        }
      } else {
        to_cp = upper_case(cp) != cp ? upper_case(cp) : lower_case(cp);
      }
      // An ISO-8859-1 buffer has no byte for the other case of some letters.
      if (!utf8 && to_cp > 0xFF) to_cp = cp;
    }
    letter_before |= cased(cp);
    changed[i] = to_cp;
    any |= to_cp != cp;
  }
  if (!any) return false;

  // Built from the end, so that the bytes after each character are known: a
  // Latin-1 letter whose byte would start a UTF-8 sequence with them is saved
  // as that sequence, so it stays raw UTF-8 instead.
  std::string rev;
  rev.reserve(static_cast<size_t>(to - from) + 8);
  const unsigned char* p = to;
  for (size_t i = chars.size(); i-- > 0;) {
    p -= chars[i].len;
    uint32_t cp = changed[i];
    bool same = cp == chars[i].cp;
    int code;
    if (!utf8) code = static_cast<int>(cp);
    else if (same) code = chars[i].len == 1 ? *p : -1;
    else code = internal_code(cp);
    if (utf8 && code >= 0xC0) {
      unsigned char seq[4] = {static_cast<unsigned char>(code), 0, 0, 0};
      int have = 1;
      for (size_t j = rev.size(); j > 0 && have < 4; j--) seq[have++] = static_cast<unsigned char>(rev[j - 1]);
      for (const unsigned char* q = to; q < end && have < 4; q++) seq[have++] = *q;
      if (utf8_valid_len(seq, seq + have) > 0) code = -1;
    }
    if (code >= 0) {
      rev += static_cast<char>(code);
    } else if (same && chars[i].len > 1) {
      for (int k = chars[i].len - 1; k >= 0; k--) rev += static_cast<char>(p[k]);
    } else {
      put_utf8_reversed(cp, rev);
    }
  }
  out.assign(rev.rbegin(), rev.rend());
  return true;
}

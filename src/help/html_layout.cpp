// Layout of a parsed document into lines for a width, the plain text that
// searching reads, and the search hits over it.
#include <algorithm>
#include <climits>

#include "help/html_doc.h"

static bool flows(const Block* b) {
  return b->kind == BK_WORD || b->kind == BK_IMG || b->kind == BK_BLANK;
}

// Widget width minus the left margin and the lift.
void HtmlDoc::layout(int w) {
  width = w;
  // A and D are the base font's ascent and descent, the least any line gets; with PlainMetrics at
  // size 14, a height of 17 and a descent of 3 give A = 14 and D = 3.
  const int A = metrics->height(base_face, base_size) - metrics->descent(base_face, base_size);
  const int D = metrics->descent(base_face, base_size);
  const int W = w;
  // Old positions are cleared so that elements skipped at this width, such as blanks dropped at a
  // line end, do not keep a place from an earlier layout.
  for (Block* b : elements) {
    b->x = b->y = 0;
    b->placed = false;
  }
  // left is the current indent, which lists and quotes move, and x is the pen; both start at a
  // 6-pixel margin.
  int left = 6, x = 6;
  int y = A;  // baseline of the first line, so that it shows below the top
  int line_ascent = A, line_descent = D;
  int list_depth = 0, centre_depth = 0;
  std::vector<int> quote_offsets;
  size_t line_start = 0;

  // Puts element i at the pen on the current line; an image of ascent 30 on a line of ascent 14
  // lowers the baseline by 16 and moves every element placed since line_start down with it.
  auto place = [&](size_t i) {
    Block* b = elements[i];
    b->x = x;
    b->y = y;
    b->placed = true;
    line_descent = std::max(line_descent, b->descent);
    if (b->ascent > line_ascent) {
      // A taller element pushes the whole line down.
      y += b->ascent - line_ascent;
      line_ascent = b->ascent;
      for (size_t j = line_start; j <= i; j++)
        if (elements[j]->placed) elements[j]->y = y;
    }
    x += b->w;
  };

  // Closes the line before element i, which becomes the first of the next. Inside a centre, W =
  // 400, left = 6 and x = 206 give total 200 and shift 97; bullets stay put. Each call advances a
  // line, so consecutive marks each add a gap, which lists and items partly take back.
  auto end_line = [&](size_t i) {
    if (centre_depth > 0) {
      int total = x - left;
      int shift = (W - left - total) / 2;
      if (shift >= 2)
        for (size_t j = line_start; j < i; j++)
          if (elements[j]->placed && elements[j]->kind != BK_ITEM) elements[j]->x += shift;
    }
    y += A + line_descent;
    line_ascent = A;
    line_descent = D;
    x = left;
    line_start = i;
  };

  for (size_t i = 0; i < elements.size(); i++) {
    Block* b = elements[i];
    // Only words, images and blanks are placed here; every mark falls through to end_line.
    if (flows(b) && (x + b->w <= W || (x == left && b->kind != BK_BLANK))) {
      // An element wider than the whole line still takes a line of its own.
      place(i);
      continue;
    }
    if (b->kind == BK_BLANK) continue;  // a blank at the edge is dropped; the next word breaks
    end_line(i);
    switch (b->kind) {
      case BK_BLANK:
        break;
      case BK_WORD:
      case BK_IMG:
        place(i);
        break;
      // A preformatted block starts a fresh line at the current indent, and y moves past all its
      // lines, since add_pre makes ascent + descent its line count times the line height.
      case BK_PREFORMAT:
        b->x = left;
        b->y = y;
        b->placed = true;
        y += b->ascent + b->descent;
        break;
      // ascent is 0 for br and the font size for p, so p leaves that much extra gap after the line
      // it ends.
      case BK_BREAKER:
        y += b->ascent;
        break;
      case BK_LIST:
        // ascent 0 marks an opening tag; a closing one with no list open leaves the indent alone.
        // The 4 pixels pulled back shorten the gap end_line added.
        if (b->ascent == 0) {
          left += 40;
          list_depth++;
        } else if (list_depth > 0) {
          left -= 40;
          list_depth--;
        }
        y -= 4;
        x = left;
        break;
      case BK_ITEM:
        y -= 6;
        // An opening item puts its bullet 16 pixels left of the indent on the new line and records
        // the depth that chooses the bullet; a closing item only tightens the gap.
        if (b->ascent == 0) {
          b->x = left - 16;
          b->y = y;
          b->placed = true;
          static_cast<Item*>(b)->depth = list_depth;
        }
        break;
      case BK_CENTER:
        // A counter, so nested centres keep centring until the outermost one closes.
        if (b->ascent == 0) centre_depth++;
        else if (centre_depth > 0) centre_depth--;
        break;
      case BK_BLOCKQ:
        // The indent each quote added is remembered, so its closing mark removes the same amount
        // whatever its own w holds.
        if (b->ascent == 0) {
          left += b->w;
          quote_offsets.push_back(b->w);
        } else if (!quote_offsets.empty()) {
          left -= quote_offsets.back();
          quote_offsets.pop_back();
        }
        x = left;
        break;
      default:
        break;
    }
  }
  // The document ends at the last line's baseline plus that line's descent.
  content_height = y + line_descent;
  // The plain text is rebuilt after every layout, since its newlines follow the lines.
  convert();
}

// The plain text: each laid-out element's text, a newline before an element
// on a lower line than all before it.
void HtmlDoc::convert() {
  // Sets pos and len of every element, which search_forward and navigate use as offsets into
  // plain.
  plain.clear();
  int max_y = INT_MIN;
  // to_string writes at most sizeof buf bytes, so a longer text is cut; lexer words are at most
  // 8190 bytes.
  char buf[8200];
  for (Block* b : elements) {
    // A dropped blank adds nothing and gets len 0, which search_forward skips.
    if (b->kind == BK_BLANK && !b->placed) {
      b->pos = (int)plain.size();
      b->len = 0;
      continue;
    }
    // An element placed lower than all before it starts a line; a trailing space becomes the
    // newline, so "a b" broken across lines reads "a\nb" and a pattern with a space does not match
    // there.
    if (b->placed && b->y > max_y) {
      if (max_y != INT_MIN) {
        if (!plain.empty() && plain.back() == ' ') plain.back() = '\n';
        else plain += '\n';
      }
      max_y = b->y;
    }
    b->pos = (int)plain.size();
    char* end = b->to_string(buf, buf + sizeof buf);
    plain.append(buf, end - buf);
    b->len = (int)(end - buf);
  }
}

std::vector<int> find_all(const std::string& text, const std::string& pattern) {
  std::vector<int> found;
  const size_t m = pattern.size(), n = text.size();
  if (m == 0 || m > n) return found;
  // Horspool shifts: every byte gets m, and each pattern byte but the last gets its distance from
  // the pattern's end; for "abcab" that gives a = 1, b = 3, c = 2 and 5 for all other bytes.
  size_t shift[256];
  for (size_t& s : shift) s = m;
  for (size_t i = 0; i + 1 < m; i++) shift[(unsigned char)pattern[i]] = m - 1 - i;
  size_t i = 0;
  while (i + m <= n) {
    size_t j = m;
    while (j > 0 && text[i + j - 1] == pattern[j - 1]) j--;
    if (j == 0) {
      found.push_back((int)i);
      i += 1;  // overlapping occurrences count too
    } else {
      // The shift is chosen by the text byte under the pattern's last position.
      i += shift[(unsigned char)text[i + m - 1]];
    }
  }
  return found;
}

// Flags or unflags every element the hit covers; their byte ranges are left as they are.
void HtmlDoc::set_hit(int hit, bool current) {
  const HtmlHit& h = hits[hit];
  for (int e : h.elements) elements[e]->current_hit = current;
}

int HtmlDoc::search_forward(const char* pattern) {
  // Old hits and highlights are cleared first, so a null or blank pattern leaves none.
  for (Block* b : elements) {
    b->hit_start = b->hit_end = -1;
    b->current_hit = 0;
  }
  hits.clear();
  current_hit = -1;
  if (!pattern) return 0;
  while (*pattern == ' ' || *pattern == '\t') pattern++;
  // Leading blanks are skipped, inner tabs become spaces and trailing blanks go, so "\tfoo\tbar "
  // searches "foo bar"; patterns over 256 bytes give no hits.
  std::string p(pattern);
  std::replace(p.begin(), p.end(), '\t', ' ');
  while (!p.empty() && (p.back() == ' ' || p.back() == '\t')) p.pop_back();
  if (p.empty() || p.size() > 256) return 0;
  for (int start : find_all(plain, p)) {
    int end = start + (int)p.size();
    HtmlHit h;
    h.start = start;
    h.length = (int)p.size();
    for (size_t i = 0; i < elements.size(); i++) {
      Block* b = elements[i];
      // An element joins the hit when its text range overlaps [start, end); pos 10, len 5 and a
      // hit from 12 to 20 give hit_start 2 and hit_end 5. A later overlapping hit overwrites the
      // range; navigate sets it again.
      if (b->len == 0 || b->pos >= end || b->pos + b->len <= start) continue;
      h.elements.push_back((int)i);
      b->hit_start = std::max(start, b->pos) - b->pos;
      b->hit_end = std::min(end, b->pos + b->len) - b->pos;
    }
    // A match lying only on newlines inserted by convert covers no element and is dropped.
    if (!h.elements.empty()) hits.push_back(h);
  }
  if (!hits.empty()) {
    current_hit = 0;
    set_hit(0, true);
  }
  return (int)hits.size();
}

void HtmlDoc::navigate(bool forward) {
  if (hits.empty()) return;
  set_hit(current_hit, false);
  int n = (int)hits.size();
  // Wraps at both ends: with 3 hits, going back from 0 gives 2.
  current_hit = (current_hit + (forward ? 1 : n - 1)) % n;
  // Words shared by several hits show the range of the current one.
  const HtmlHit& h = hits[current_hit];
  for (int e : h.elements) {
    Block* b = elements[e];
    b->hit_start = std::max(h.start, b->pos) - b->pos;
    b->hit_end = std::min(h.start + h.length, b->pos + b->len) - b->pos;
  }
  set_hit(current_hit, true);
}

int HtmlDoc::hit_top(int hit) const {
  if (hit < 0 || hit >= (int)hits.size()) return 0;
  int top = INT_MAX;
  // The top is the smallest y - ascent over the hit's elements.
  for (int e : hits[hit].elements) top = std::min(top, elements[e]->y - elements[e]->ascent);
  return top == INT_MAX ? 0 : top;
}

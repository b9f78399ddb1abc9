// Lexer and parser of the viewer's HTML subset: text becomes a flat array of
// display elements (words, blanks, images, and marks for breaks, lists,
// centring and quotes). Bad nesting and unknown names are tolerated: closing
// what is not open does nothing and unknown elements are skipped.
#include <cstdio>
#include <cstring>

#include "core/resources.h"
#include "help/html_doc.h"

// Element and attribute names, sorted for the binary search; code = index + 1.
const char* const HtmlDoc::tag_names[31] = {
    "a",    "b",     "bgcolor", "blockquote", "body", "br",   "center", "color",
    "face", "font",  "head",    "href",       "html", "i",    "img",    "kbd",
    "li",   "name",  "offset",  "ol",         "p",    "pre",  "size",   "src",
    "table", "td",   "text",    "title",      "tr",   "tt",   "ul",
};

// Shared by every document; set_html resets the background and foreground values and picks the
// selection colours from the background.
unsigned HtmlDoc::foreground = 0;
double HtmlDoc::bg_lum = 1.0;
unsigned HtmlDoc::select_colour = 0xffff0000;
unsigned HtmlDoc::select_colour_cur = 0xff90ff00;

// Binary search over the sorted table. strncmp compares len bytes, so a longer table name with the
// same prefix counts as greater: "b" against "body" moves the search down. An unknown or empty
// name gives 0.
int HtmlDoc::get_code(const char* name, int len) {
  int lo = 0, hi = 30;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = strncmp(tag_names[mid], name, len);
    if (c == 0 && tag_names[mid][len] != '\0') c = 1;
    if (c == 0) return mid + 1;
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return 0;
}

// Font colours chosen for a light page, and their replacements on a dark one.
// Columns: light colour, dark colour.
static const unsigned dark_map[][2] = {
    {0x000080, 0xf0c0a0}, {0xa00000, 0xc03030}, {0xa10000, 0xf0b0b0}, {0x007000, 0x00f080},
    {0x0000cc, 0x50d0f3}, {0xaa0000, 0xff5050}, {0x008000, 0x50ff50}, {0x004030, 0x00d0c0},
    {0x5a00a0, 0xd060d0}, {0xb03110, 0xd0c000}, {0x0000f0, 0x70d3a0},
};

double HtmlDoc::luminance(unsigned rgb) {
  // A weighted sum of the three bytes with weights that add to 1, so 0xFFFFFF gives 1.0 and black
  // 0.
  return (0.59 * (rgb >> 16 & 0xff) + 0.3 * (rgb >> 8 & 0xff) + 0.11 * (rgb & 0xff)) / 255;
}

unsigned HtmlDoc::dark_colour(unsigned rgb) {
  // Only an exact match with the table's first column is replaced; any other colour is kept.
  for (const auto& row : dark_map)
    if (row[0] == rgb) return row[1];
  return rgb;
}

// A small metrics object for documents parsed before any window exists:
// every character is half the size wide.
namespace {
struct PlainMetrics : HtmlMetrics {
  int width(int, int size, const char*, int len) override { return len * size / 2; }
  int height(int, int size) override { return size + size / 4; }
  int descent(int, int size) override { return size / 4; }
};
PlainMetrics plain_metrics;
}  // namespace

// metrics is public, so a window can replace these before parsing.
HtmlDoc::HtmlDoc() : metrics(&plain_metrics) {}

HtmlDoc::~HtmlDoc() { clear(); }

// Deletes the owned elements and empties the results; parser state is reset by set_html, not here.
void HtmlDoc::clear() {
  for (Block* b : elements) delete b;
  elements.clear();
  anchors.clear();
  hits.clear();
  targets.clear();
  current_hit = -1;
  plain.clear();
  content_height = 0;
  parsed_ok = false;
}

// PNG width and height from the IHDR chunk; false for anything else.
static bool png_size(const unsigned char* data, size_t size, int& w, int& h) {
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Needs the 8-byte PNG signature and the IHDR chunk type at offset 12; width and height follow
  // as big-endian 32-bit values at 16 and 20.
  if (!data || size < 24 || memcmp(data, sig, 8) != 0 || memcmp(data + 12, "IHDR", 4) != 0) return false;
  auto be32 = [](const unsigned char* p) {
    return (unsigned)p[0] << 24 | (unsigned)p[1] << 16 | (unsigned)p[2] << 8 | p[3];
  };
  unsigned uw = be32(data + 16), uh = be32(data + 20);
  // A size of 0 or over 4096 is refused, and the caller then uses 24 by 24.
  if (uw == 0 || uh == 0 || uw > 4096 || uh > 4096) return false;
  w = (int)uw;
  h = (int)uh;
  return true;
}

// The documents' images are the program's icons; an unknown name takes the
// placeholder's size.
Fl_Image* HtmlDoc::load_image(const std::string& name, int& w, int& h) {
  size_t size = 0;
  std::string path = "icons/" + name;
  const unsigned char* data = find_resource(path.c_str(), &size);
  // Only the size is taken here and the image stays null; being virtual, this can be overridden to
  // load one.
  if (!png_size(data, size, w, h)) {
    w = 24;
    h = 24;
  }
  return nullptr;
}

// ---------------------------------------------------------------- lexer

static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// An entity at the cursor ('&') appended to token. An unknown one loses its
// '&' and the rest reads as text.
bool HtmlDoc::entity() {
  // Columns: name with its ';', replacement (UTF-8).
  static const char* const entities[][2] = {
      {"nbsp;", " "}, {"lt;", "<"}, {"gt;", ">"}, {"amp;", "&"},
      {"le;", "\xe2\x89\xa4"}, {"ge;", "\xe2\x89\xa5"}, {"#63;", "?"},
  };
  // The '&' is consumed before matching, so an unknown entity loses only it and the rest reads as
  // text. Names include their ';', so "&lt" without one is not decoded. "&nbsp;" becomes a space
  // inside the word token, so the word does not break there.
  cursor++;  // the '&'
  for (const auto& e : entities) {
    size_t n = strlen(e[0]);
    if (source.compare(cursor, n, e[0]) == 0) {
      token += e[1];
      cursor += n;
      return true;
    }
  }
  return false;
}

// One character of a word or of pre text into token, an entity decoded.
void HtmlDoc::take_char() {
  if (source[cursor] == '&') {
    entity();
  } else {
    token += source[cursor];
    cursor++;
  }
}

// Longest word or value kept in one token; a longer word is cut in pieces.
static const size_t TOKEN_MAX = 8190;

// A state machine whose state lives in lex_state between calls: a tag returns its code, and its
// attribute names and values come from later calls. States: 0 text, 1 after '<', 2 name, 3
// attribute name, 4 after '=', 5 value, 6 word, 7 pre text, 8 empty value. A break re-reads the
// cursor's character in the new state.
int HtmlDoc::analex() {
  const char* s = source.c_str();
  for (;;) {
    char c = s[cursor];
    switch (lex_state) {
      case 0:  // text
        if (c == '\0') return TOK_EOF;
        // A run of blanks and line ends of any length is one TOK_SPACE.
        if (is_space(c)) {
          while (is_space(s[cursor])) cursor++;
          return TOK_SPACE;
        }
        if (c == '<') {
          cursor++;
          lex_state = 1;
          break;
        }
        // A stray '>' in text comes back as TOK_END_ATTRS, which elem ignores.
        if (c == '>') {
          cursor++;
          return TOK_END_ATTRS;
        }
        token.clear();
        lex_state = 6;
        break;
      case 1:  // after '<'
        // closing makes the returned code negative, so "</b>" gives -T_B.
        closing = c == '/';
        if (closing) cursor++;
        has_attrs = false;
        lex_state = 2;
        break;
      case 2: {  // tag name
        size_t start = cursor;
        while (s[cursor] && !is_space(s[cursor]) && s[cursor] != '>' && s[cursor] != '/') cursor++;
        // An unknown name has code 0, the same value as TOK_END_ATTRS, and elem skips it.
        int code = get_code(s + start, (int)(cursor - start));
        if (s[cursor] == '/') cursor++;  // "<br/>"
        // Whitespace after the name means attributes follow; only an opening tag flags them for
        // read_attrs.
        if (is_space(s[cursor])) {
          while (is_space(s[cursor])) cursor++;
          lex_state = 3;
          has_attrs = !closing;
        } else {
          if (s[cursor] == '>') cursor++;
          lex_state = 0;
          // Only a pre tag without attributes switches to pre text, and one newline right after it
          // is dropped.
          if (code == T_PRE && !closing) {
            if (s[cursor] == '\n') cursor++;
            token.clear();
            lex_state = 7;
          }
        }
        return closing ? -code : code;
      }
      case 3:  // attribute name
        while (is_space(s[cursor]) || s[cursor] == '/') cursor++;
        if (s[cursor] == '\0') {
          lex_state = 0;
          return TOK_END_ATTRS;
        }
        if (s[cursor] == '>') {
          cursor++;
          lex_state = 0;
          return TOK_END_ATTRS;
        } else {
          size_t start = cursor;
          while (s[cursor] && !is_space(s[cursor]) && s[cursor] != '=' && s[cursor] != '>') cursor++;
          // An unknown attribute name returns -1000, so it cannot be taken for a tag or token
          // code; read_attrs drops it.
          int code = get_code(s + start, (int)(cursor - start));
          while (is_space(s[cursor])) cursor++;
          if (s[cursor] == '=') {
            cursor++;
            lex_state = 4;
          } else {
            // State 8 yields an empty value, so every name is still followed by a value.
            lex_state = 8;  // an attribute without value
          }
          return code ? code : -1000;
        }
      case 4:  // after '='
        while (is_space(s[cursor])) cursor++;
        lex_state = 5;
        break;
      case 5: {  // value; quotes are taken off so that quoted values read alike
        token.clear();
        char quote = (c == '"' || c == '\'') ? c : 0;
        if (quote) cursor++;
        // A value is cut at TOKEN_MAX bytes; an unquoted one ends at a blank or '>'.
        while (s[cursor] && token.size() < TOKEN_MAX) {
          char d = s[cursor];
          if (quote ? d == quote : (is_space(d) || d == '>')) break;
          token += d;
          cursor++;
        }
        if (quote && s[cursor] == quote) cursor++;
        if (s[cursor] == '>' || s[cursor] == '\0') {
          lex_state = 0;  // the '>' comes next as the end of the attributes
        } else {
          while (is_space(s[cursor])) cursor++;
          lex_state = 3;
        }
        return TOK_VALUE;
      }
      case 6:  // word
        // At TOKEN_MAX bytes the word is returned and the rest starts a new word with no blank
        // between, so 8191 letters give words of 8190 and 1.
        if (c == '\0' || is_space(c) || c == '<' || token.size() >= TOKEN_MAX) {
          lex_state = 0;
          return TOK_WORD;
        }
        take_char();
        break;
      case 7:  // pre text up to "</pre>"
        if (c == '\0') {
          lex_state = 0;
          return TOK_PRE_TEXT;
        }
        // Only the exact lower-case "</pre>" ends pre text; line breaks are kept and entities
        // decoded.
        if (source.compare(cursor, 6, "</pre>") == 0) {
          cursor += 6;
          lex_state = 0;
          return TOK_PRE_TEXT;
        }
        take_char();
        break;
      case 8:  // the empty value of an attribute given without '='
        // The cursor stays put, so the next call reads the following attribute name.
        token.clear();
        lex_state = 3;
        return TOK_VALUE;
      default:
        lex_state = 0;
        break;
    }
  }
}

// ---------------------------------------------------------------- parser

void HtmlDoc::add(Block* b) {
  // Inside a link each element gets its own copy of the target; deque push_back keeps earlier
  // strings in place, so earlier target_str pointers stay valid.
  b->is_link = in_link;
  if (in_link) {
    targets.push_back(link_target);
    b->target_str = targets.back().c_str();
  }
  elements.push_back(b);
}

// A mark element (centre, list, item, quote); ascent 1 marks a closing one.
Block* HtmlDoc::add_mark(Block* b, uint8_t kind, bool closing) {
  // ascent doubles as the flag layout reads, 0 opening and 1 closing; the caller of a breaker then
  // overwrites it with the gap.
  b->kind = kind;
  b->ascent = closing;
  add(b);
  return b;
}

void HtmlDoc::add_word(const char* text, int len) {
  Word* w = new Word;
  w->kind = BK_WORD;
  w->text.assign(text, len);
  w->face = face;
  w->size = size;
  w->colour = colour;
  w->w = metrics->width(face, size, text, len);
  w->descent = metrics->descent(face, size);
  // ascent + descent equals the line height, the same split layout uses for A and D.
  w->ascent = metrics->height(face, size) - w->descent;
  add(w);
}

void HtmlDoc::add_blank() {
  Blank* b = new Blank;
  b->kind = BK_BLANK;
  b->w = metrics->width(face, size, " ", 1);
  b->descent = metrics->descent(face, size);
  b->ascent = metrics->height(face, size) - b->descent;
  add(b);
}

void HtmlDoc::add_img(const char* src, int offset) {
  Img* im = new Img;
  im->kind = BK_IMG;
  const char* slash = strrchr(src, '/');
  // Only the last path component names the resource; without a '/' the whole src is used.
  im->name = slash ? slash + 1 : src;
  int w = 0, h = 0;
  im->image = load_image(im->name, w, h);
  im->w = w;
  // offset adds to the ascent alone, so it changes how far the image pushes its line's baseline
  // down.
  im->ascent = h + offset;
  im->descent = 0;
  add(im);
}

void HtmlDoc::add_pre(const std::string& text) {
  Preformat* p = new Preformat;
  p->kind = BK_PREFORMAT;
  // Keeps the bold and italic bits that b and i set and adds 4, the face tt selects.
  p->face = (face & 3) | 4;
  p->size = size;
  p->colour = colour;
  p->text = text;
  int widest = 0, lines = 0;
  size_t start = 0;
  // Counts lines by newlines and measures the widest: "a\nbc\n" gives segments "a", "bc" and "",
  // three less one for the trailing newline, so 2 lines as wide as "bc". Empty text is one line of
  // width 0.
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    int lw = metrics->width(p->face, size, text.c_str() + start, (int)(nl - start));
    if (lw > widest) widest = lw;
    lines++;
    if (nl == text.size()) break;
    start = nl + 1;
  }
  if (!text.empty() && text.back() == '\n') lines--;
  if (lines < 1) lines = 1;
  p->lines = lines;
  p->w = widest;
  p->descent = metrics->descent(p->face, size);
  p->ascent = lines * metrics->height(p->face, size) - p->descent;
  add(p);
}

// Reads the attribute list of the tag just read: up to max (code, value)
// pairs; the rest are skipped. Returns how many were kept.
int HtmlDoc::read_attrs(int max, int* codes, std::string* values) {
  int n = 0;
  // Returns 0 when the tag had no attribute list; has_attrs is cleared below, so a second call
  // also returns 0.
  if (!has_attrs) return 0;
  for (;;) {
    int tok = analex();
    if (tok == TOK_END_ATTRS || tok == TOK_EOF) break;
    if (tok == TOK_VALUE) continue;  // a value without a name
    int val = analex();
    if (val != TOK_VALUE) {
      if (val == TOK_END_ATTRS || val == TOK_EOF) break;
      continue;
    }
    // Only known names are kept, and only the first max of them; max 0 just skips the list.
    if (tok > 0 && n < max) {
      codes[n] = tok;
      values[n] = token;
      n++;
    }
  }
  has_attrs = false;
  return n;
}

static bool read_hex(const std::string& v, unsigned& out) {
  // Only a '#' followed by hex digits reads, as in "#ff0000"; a colour name fails.
  return sscanf(v.c_str(), "#%x", &out) == 1;
}

static void push(std::vector<int>& stack, int v) {
  // Nesting past 32 is not saved, so deeper closing tags restore earlier values.
  if (stack.size() < 32) stack.push_back(v);
}

// Pops into v; an unbalanced closing tag leaves v unchanged.
static void pop(std::vector<int>& stack, int& v) {
  if (stack.empty()) return;
  v = stack.back();
  stack.pop_back();
}

void HtmlDoc::elem(int tok) {
  int codes[4];
  std::string values[4];
  // Breaks and block marks set this so that a blank right after them is dropped; skip_space lasts
  // for the next token only.
  bool skip_after = false;
  switch (tok) {
    case T_A: {
      int n = read_attrs(3, codes, values);
      for (int i = 0; i < n; i++) {
        if (codes[i] == T_HREF) {
          in_link = true;
          // An href "#name" loses its '#' so resolve_links can match an anchor name; other hrefs
          // stay whole.
          link_target = !values[i].empty() && values[i][0] == '#' ? values[i].substr(1) : values[i];
        } else if (codes[i] == T_NAME) {
          in_link = false;
          // The anchor points at the next element to be added, and it ends any open link.
          anchors.push_back({values[i], (int)elements.size()});
        }
      }
      break;
    }
    case -T_A: in_link = false; break;
    // Face bits: 1 bold, 2 italic; tt and kbd replace the whole face and save the old one.
    case T_B: face |= 1; break;
    case -T_B: face &= ~1; break;
    case T_I: face |= 2; break;
    case -T_I: face &= ~2; break;
    case T_TT: push(face_stack, face); face = 4; break;
    case T_KBD: push(face_stack, face); face = 5; break;
    case -T_TT:
    case -T_KBD: pop(face_stack, face); break;
    case T_FONT: {
      // Both are saved before the attributes are read, so </font> restores them even after a bare
      // <font>.
      push(size_stack, size);
      push(colour_stack, (int)colour);
      int n = read_attrs(4, codes, values);
      for (int i = 0; i < n; i++) {
        unsigned v = 0;
        int d = 0;
        if (codes[i] == T_COLOR && read_hex(values[i], v)) {
          // On a dark background a known light-page colour is swapped; the colour is kept shifted
          // left 8 bits like background.
          if (bg_lum < 0.4) v = dark_colour(v & 0xffffff);
          colour = v << 8;
        } else if (codes[i] == T_SIZE && sscanf(values[i].c_str(), "%d", &d) == 1) {
          // The size is relative: at 14, "-12" gives 2, which is raised to 4.
          size += d;
          if (size < 4) size = 4;
          if (size > 96) size = 96;
        }
      }
      break;
    }
    case -T_FONT: {
      pop(size_stack, size);
      int c = (int)colour;
      pop(colour_stack, c);
      colour = (unsigned)c;
      break;
    }
    case T_BR:
    case T_P:
      // A p leaves a gap of the current font size; a br leaves none.
      add_mark(new Block, BK_BREAKER, false)->ascent = tok == T_P ? size : 0;  // extra space
      skip_after = true;
      break;
    case T_CENTER:
    case -T_CENTER:
      add_mark(new Block, BK_CENTER, tok < 0);
      skip_after = true;
      break;
    case T_BLOCKQUOTE:
    case -T_BLOCKQUOTE: {
      // offset sets the indent; a value that does not read or lies outside 0-400 gives 40.
      int indent = 40;
      if (tok > 0) {
        int n = read_attrs(2, codes, values);
        for (int i = 0; i < n; i++)
          if (codes[i] == T_OFFSET && sscanf(values[i].c_str(), "%d", &indent) != 1) indent = 40;
        if (indent < 0 || indent > 400) indent = 40;
      }
      add_mark(new Block, BK_BLOCKQ, tok < 0)->w = indent;
      skip_after = true;
      break;
    }
    case T_UL:
    case T_OL:
    case -T_UL:
    case -T_OL: {
      if (tok > 0) {
        // The outer counter is saved so a nested list leaves its numbering intact; ol counts from
        // 1, and ul uses 0, the bullet.
        push(list_stack, list_counter);
        list_counter = tok == T_OL;
      } else {
        pop(list_stack, list_counter);
      }
      add_mark(new Block, BK_LIST, tok < 0);
      skip_after = true;
      break;
    }
    case T_LI:
    case -T_LI: {
      Item* it = new Item;
      if (tok > 0) {
        // In an ol the items get 1, 2, 3 and so on; a closing item keeps number 0.
        it->number = list_counter;
        if (list_counter > 0) list_counter++;
      }
      add_mark(it, BK_ITEM, tok < 0);
      skip_after = true;
      break;
    }
    case T_IMG: {
      int n = read_attrs(4, codes, values);
      int offset = 0;
      std::string src;
      for (int i = 0; i < n; i++) {
        if (codes[i] == T_OFFSET && sscanf(values[i].c_str(), "%d", &offset) != 1) offset = 0;
        if (codes[i] == T_SRC) src = values[i];
      }
      add_img(src.c_str(), offset);
      break;
    }
    case TOK_WORD:
      add_word(token.data(), (int)token.size());
      break;
    case TOK_SPACE:
      if (!skip_space) add_blank();
      break;
    case TOK_PRE_TEXT:
      add_pre(token);
      break;
    default:  // table, tr, td, unknown names, stray '>' and values
      // Attributes of an element with no handling are read and dropped, so they never reach elem
      // as tokens.
      if (has_attrs) read_attrs(0, codes, values);
      break;
  }
  skip_space = skip_after;
}

// Skips blank runs around the structure tags that anasynt expects.
int HtmlDoc::solid() {
  int tok;
  do tok = analex();
  while (tok == TOK_SPACE);
  return tok;
}

// Accepts optional html and head tags around the body; the title's tokens up to </title> are
// thrown away, and a missing </head> is only reported.
bool HtmlDoc::anasynt() {
  int tok = solid();
  if (tok == T_HTML) tok = solid();
  if (tok == T_HEAD) {
    tok = solid();
    if (tok == T_TITLE) {
      while (tok != -T_TITLE && tok != TOK_EOF) tok = analex();
      tok = solid();
    }
    if (tok == -T_HEAD) tok = solid();
    else fprintf(stderr, "No </head>...\n");
  }
  // Body attributes are read before any content, so bg_lum already holds when font colours are
  // swapped.
  if (tok == T_BODY) {
    int codes[4];
    std::string values[4];
    int n = read_attrs(4, codes, values);
    for (int i = 0; i < n; i++) {
      unsigned v = 0;
      if (codes[i] == T_BGCOLOR) {
        if (read_hex(values[i], v)) {
          v &= 0xffffff;
          background = v << 8;
          bg_lum = luminance(v);
        } else {
          // An unreadable bgcolor falls back to white.
          background = 0xFFFFFF00;
          bg_lum = 1.0;
        }
      } else if (codes[i] == T_TEXT) {
        foreground = read_hex(values[i], v) ? (v & 0xffffff) << 8 : 0;
        colour = foreground;
      }
    }
    // A blank right after <body> is dropped.
    skip_space = true;
    tok = analex();
  }
  // Content runs until the end, </body> or </html>; blanks here reach elem as tokens.
  while (tok != TOK_EOF && tok != -T_BODY && tok != -T_HTML) {
    elem(tok);
    tok = analex();
  }
  if (tok == -T_BODY) tok = solid();
  if (tok == -T_HTML) tok = solid();
  // Anything but blanks after the closing tags is a syntax error.
  if (tok != TOK_EOF) {
    fprintf(stderr, "syntax error\n");
    return false;
  }
  return true;
}

// Internal links point at the element of their anchor; option and mode
// links ("$@", "$%", "$$") keep their text; the rest are dead.
void HtmlDoc::resolve_links() {
  for (Block* b : elements) {
    if (!b->is_link || !b->target_str) continue;
    const char* t = b->target_str;
    // Option and mode links keep their string for the viewer; the others become an element index,
    // -1 when no anchor matches, and lose the string.
    if (t[0] == '$' && (t[1] == '$' || t[1] == '%' || t[1] == '@')) continue;
    // Links are resolved after parsing, so one may point at an anchor later in the document.
    b->target = anchor_element(t);
    b->target_str = nullptr;
  }
}

int HtmlDoc::anchor_element(const char* name) const {
  // With duplicate names the first anchor wins.
  for (const HtmlAnchor& a : anchors)
    if (a.name == name) return a.element;
  return -1;
}

bool HtmlDoc::set_html(const char* text, int w) {
  // The shared background, foreground and luminance are reset too, since a body without attributes
  // does not set them.
  clear();
  face_stack.clear();
  colour_stack.clear();
  size_stack.clear();
  list_stack.clear();
  face = 8;
  size = base_size;
  colour = 0;
  list_counter = 0;
  in_link = false;
  link_target.clear();
  background = 0xFFFFFF00;
  bg_lum = 1.0;
  foreground = 0;
  source = text ? text : "";
  cursor = 0;
  lex_state = 0;
  has_attrs = false;
  skip_space = false;
  parsed_ok = anasynt();
  // The elements hold their own copies of the text, so the source can go.
  source.clear();
  if (!parsed_ok) {
    // On failure no partial document is kept.
    for (Block* b : elements) delete b;
    elements.clear();
    anchors.clear();
    targets.clear();
    return false;
  }
  resolve_links();
  // The same 0.4 threshold as the font colour swap: a dark page gets darker selection colours.
  if (bg_lum < 0.4) {
    select_colour = 0x70700000;
    select_colour_cur = 0x8a4e8a00;
  } else {
    select_colour = 0xffff0000;
    select_colour_cur = 0xff90ff00;
  }
  // Layout also builds the plain text, so a search works right after.
  layout(w);
  return true;
}

// Default plain text of an element: nothing.
char* Block::to_string(char* out, char*) { return out; }

// Copies up to n bytes but never past end, and returns the new end.
static char* append(char* out, char* end, const char* s, size_t n) {
  while (n-- && out < end) *out++ = *s++;
  return out;
}

char* Word::to_string(char* out, char* end) { return append(out, end, text.data(), text.size()); }
// An image and a blank each read as one space, so the words on either side stay apart in searches.
char* Img::to_string(char* out, char* end) { return append(out, end, " ", 1); }
char* Blank::to_string(char* out, char* end) { return append(out, end, " ", 1); }

#pragma once
// The HTML subset of the manual and of key explanations, parsed into a flat
// array of display elements and laid out into lines for a width. Nothing here
// draws or opens a window: measuring goes through HtmlMetrics so that tests
// can lay out a document with fixed metrics.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class Fl_Image;

// Measures text for the parser and the layout (FLTK faces and sizes).
struct HtmlMetrics {
  virtual ~HtmlMetrics() = default;
  virtual int width(int face, int size, const char* text, int len) = 0;
  virtual int height(int face, int size) = 0;   // line height
  virtual int descent(int face, int size) = 0;
};

// Display element kinds.
enum BlockKind : uint8_t {
  BK_WORD = 2,
  BK_IMG = 3,
  BK_BLANK = 4,
  BK_BREAKER = 6,
  BK_CENTER = 7,
  BK_LIST = 8,
  BK_ITEM = 9,
  BK_BLOCKQ = 10,
  BK_PREFORMAT = 13,
};

// One element of a parsed document. y is the baseline after layout.
struct Block {
  virtual ~Block() = default;
  virtual void draw(int top);                 // defined beside the widget
  virtual char* to_string(char* out, char* end);  // appends the plain text, returns the new end
  int x = 0, y = 0, w = 0, ascent = 0, descent = 0;
  uint8_t kind = 0;
  uint8_t current_hit = 0;        // part of the current search hit
  int hit_start = -1, hit_end = -1;  // bytes of a hit within a word; -1: none
  bool is_link = false;
  bool placed = false;            // laid out on a line (a blank at a line start is not)
  int target = -1;                // element index of a link's anchor; -1: dead or none
  const char* target_str = nullptr;  // "$@name", "$%name" or "$$n" of an option or mode link
  int pos = 0, len = 0;           // range of its text in the plain text
};

struct Word : Block {
  std::string text;               // UTF-8
  int face = 8, size = 14;
  unsigned colour = 0;
  void draw(int top) override;
  char* to_string(char* out, char* end) override;
};

struct Img : Block {
  ~Img() override;                // frees the image
  Fl_Image* image = nullptr;      // null: measured only (no window)
  std::string name;               // last component of src
  void draw(int top) override;
  char* to_string(char* out, char* end) override;
};

struct Blank : Block {
  void draw(int top) override;
  char* to_string(char* out, char* end) override;
};

struct Item : Block {
  int number = 0;                 // 0: bullet, or a closing item
  int depth = 0;                  // list depth, chooses the bullet
  void draw(int top) override;
};

struct Preformat : Word {
  int lines = 1;
  void draw(int top) override;
};

// Name codes of elements and attributes.
enum HtmlTag {
  T_A = 1, T_B, T_BGCOLOR, T_BLOCKQUOTE, T_BODY, T_BR, T_CENTER, T_COLOR, T_FACE,
  T_FONT, T_HEAD, T_HREF, T_HTML, T_I, T_IMG, T_KBD, T_LI, T_NAME, T_OFFSET, T_OL,
  T_P, T_PRE, T_SIZE, T_SRC, T_TABLE, T_TD, T_TEXT, T_TITLE, T_TR, T_TT, T_UL,
};

// Lexer tokens beside ±tag codes and attribute codes.
enum HtmlToken {
  TOK_END_ATTRS = 0,
  TOK_PRE = 22,       // only returned in place of the pre tag's content
  TOK_EOF = 32,
  TOK_WORD = 33,
  TOK_VALUE = 34,
  TOK_SPACE = 35,
  TOK_PRE_TEXT = 1000,  // kept apart from the "pre" tag code
};

struct HtmlAnchor {
  std::string name;
  int element;        // index of the element that follows the anchor
};

// One search hit: the elements it covers.
struct HtmlHit {
  std::vector<int> elements;
  int start;           // offset in the plain text
  int length;          // bytes of the pattern
};

class HtmlDoc {
 public:
  static const char* const tag_names[31];   // sorted; code = index + 1
  static int get_code(const char* name, int len);  // 0: unknown
  static unsigned foreground;               // text colour of the body
  static double bg_lum;                     // luminance of the background, 0-1
  static unsigned select_colour, select_colour_cur;
  static unsigned dark_colour(unsigned rgb);
  static double luminance(unsigned rgb);      // of 0xRRGGBB, 0-1  // font colour remapped for a dark background

  HtmlDoc();
  virtual ~HtmlDoc();
  // Parses text (copied) and lays it out at width; false on a syntax error
  // (the document is then empty).
  bool set_html(const char* text, int width);
  void layout(int width);
  void clear();

  int search_forward(const char* pattern);   // number of hits
  void navigate(bool forward);
  int hit_top(int hit) const;                // top pixel row of a hit
  int anchor_element(const char* name) const;  // -1 when absent

  HtmlMetrics* metrics;                      // never null
  std::vector<Block*> elements;              // document order
  std::vector<HtmlAnchor> anchors;
  std::vector<HtmlHit> hits;
  int current_hit = -1;
  int base_face = 8, base_size = 14;
  unsigned background = 0xFFFFFF00;
  std::string plain;                         // the document's text for searching
  int width = 0;                             // width at the last layout
  int content_height = 0;
  bool parsed_ok = false;

 protected:
  // Parser state.
  int face = 8, size = 14;
  unsigned colour = 0;
  int list_counter = 0;
  std::vector<int> face_stack, colour_stack, size_stack, list_stack;
  std::string link_target;                   // of the open link, "" outside one
  bool in_link = false;
  std::string source;
  size_t cursor = 0;
  int lex_state = 0;
  std::string token;                         // text of the last word, value or pre token
  bool closing = false;
  std::deque<std::string> targets;           // owned link target strings (stable addresses)
  bool has_attrs = false;                    // the tag just read has an attribute list
  bool skip_space = false;                   // the next blank run is dropped

  int analex();
  int solid();                               // the next token that is not a blank run
  bool anasynt();
  void elem(int tok);
  bool entity();
  void take_char();
  void add(Block* b);
  Block* add_mark(Block* b, uint8_t kind, bool closing);
  virtual Fl_Image* load_image(const std::string& name, int& w, int& h);
  void add_word(const char* text, int len);
  void add_blank();
  void add_img(const char* src, int offset);
  void add_pre(const std::string& text);
  int read_attrs(int max, int* codes, std::string* values);
  void resolve_links();
  void convert();
  void set_hit(int hit, bool current);
};

// The plain byte search of the viewer: every start offset of pattern in
// text (Boyer-Moore-Horspool, exact bytes).
std::vector<int> find_all(const std::string& text, const std::string& pattern);

// The metrics of FLTK's fonts (needs a display).
HtmlMetrics* fltk_metrics();

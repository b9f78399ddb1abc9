// Indentation: new-line-indent in its plain, smart ("C"), deeper ("+") and
// shallower ("-") forms with block-comment continuation, indent-line and
// re-indent of a region.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/kov_widget.h"
#include "modes/kov_mode.h"

static bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

// n columns: blanks, or with tabs n / tab_equiv tabs and the rest in blanks.
// Built in a string, so no depth of indentation overflows anything.
static std::string indentation(int cols, bool tabs, int tab_equiv) {
  std::string s;
  if (cols <= 0) return s;
  int t = std::max(1, tab_equiv);
  if (tabs) {
    s.assign(cols / t, '\t');
    s.append(cols % t, ' ');
  } else {
    s.assign(cols, ' ');
  }
  return s;
}

void KovWidget::insert_indent(int cols, bool tabs) {
  std::string s = indentation(cols, tabs, tab_equiv);
  if (!s.empty()) insert_string(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()), nullptr);
}

static char form_of(void* arg) {
  if (!is_string_arg(arg)) return 0;
  const char* a = static_cast<const char*>(arg);
  while (*a == ' ' || *a == '\t' || *a == '"') a++;
  return *a;
}

bool KovWidget::new_line_indent(int, void* arg) {
  char form = form_of(arg);
  bool smart = form == 'C';
  if (edit_refused() || monoline) return false;
  bool tabs = false;
  int level = get_indent(smart, &tabs, point);
  open_undo_group();

  // Soft breaks count as blanks here.
  auto blankish = [this](unsigned char* q) {
    return q < text_end && (is_blank(*q) || (*q == '\n' && style_start[q - text_start] == SOFT_BREAK));
  };
  unsigned char* line = beginning_of_line(point);
  unsigned char* first = line;
  while (blankish(first)) first++;
  // What the typed-on line begins with decides the comment continuation.
  unsigned char lead[2] = {first < text_end ? *first : static_cast<unsigned char>('\n'),
                           first + 1 < text_end ? first[1] : static_cast<unsigned char>('\n')};
  unsigned char* after = point;
  while (blankish(after)) after++;
  int style_before = point > text_start ? style_point[-1] & 31 : -1;
  int style_after = style_start[after - text_start] & 31;
  bool text_before = first < point;
  bool text_after = after < text_end && *after != '\n';
  bool bare = false;
  if (text_before) {
    if (after > point) delete_char(static_cast<int>(after - point));
  } else if (text_after) {
    if (after > point) delete_char(static_cast<int>(after - point));
    if (!smart && point > line) {
      int n = static_cast<int>(point - line);
      set_point(line);
      delete_char(n);
    }
  } else if (after > line) {
    int n = static_cast<int>(after - line);
    set_point(line);
    delete_char(n);
    bare = form != 'C' && form != '+' && form != '-';
  }
  unsigned char nl = '\n';
  insert_string(&nl, 1, nullptr);
  if (!bare) {
    int cols = level + (form == '+' ? tab_equiv : form == '-' ? -tab_equiv : 0);
    insert_indent(cols, tabs);
  }

  // Inside a C-style block comment, the new line continues it.
  int idx = KovMode::block_comment_idx;
  const char* open = block_comment_open();
  const char* close = block_comment_close();
  if (idx >= 0 && open && close && strncmp(open, "/\\*", 3) == 0 && strncmp(close, "\\*/", 3) == 0) {
    bool inside = ((*style_point & 31) == idx && (style_point[-1] & 31) == idx) ||
                  (style_before == idx && style_after == idx);
    if (inside) {
      if (lead[0] == '*') {
        unsigned char cont[2] = {'*', lead[1]};
        insert_string(cont, lead[1] == '\n' ? 1 : 2, nullptr);
      } else if (lead[0] == '/' && lead[1] == '*') {
        insert_string(reinterpret_cast<const unsigned char*>(" *"), 2, nullptr);
      }
    }
  }
  return true;
}

bool KovWidget::indent_line(int, void*) {
  if (edit_refused()) return false;
  int tabs = std::max(0, block_level(nullptr));
  unsigned char* line = beginning_of_line(point);  // the logical line: its rows are one line
  unsigned char* p = line;
  bool only_tabs = true;
  while (p < text_end && is_blank(*p)) only_tabs &= *p++ == '\t';
  if (only_tabs && p - line == tabs) {
    set_point(p);
    return true;
  }
  open_undo_group();   // none inside a user command or a macro: theirs holds it
  set_point(line);
  if (p > line) delete_char(static_cast<int>(p - line));
  insert_indent(tabs * std::max(1, tab_equiv), true);
  return true;
}

// Replaces [from, to) by `text` in one deletion and one insertion, and puts
// the point and the ten marks where `moved` says their old offsets went.
void KovWidget::replace_region(unsigned char* from, unsigned char* to, const std::string& text,
                               const std::string& text_styles, const std::function<int64_t(int64_t)>& moved) {
  int64_t old_point = offset(point);
  int64_t old_mark[10];
  for (int i = 0; i < 10; i++) old_mark[i] = mark[i] ? offset(mark[i]) : -1;
  set_point(from);
  if (to > from) delete_char(static_cast<int>(to - from));
  if (!text.empty())
    insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()),
                  reinterpret_cast<const unsigned char*>(text_styles.data()));
  for (int i = 0; i < 10; i++)
    if (old_mark[i] >= 0) mark[i] = text_start + std::min<int64_t>(moved(old_mark[i]), length());
  set_point(text_start + std::min<int64_t>(moved(old_point), length()));
}

bool KovWidget::re_indent(int, void* arg) {
  if (edit_refused() || !mark[0] || point == mark[0]) return false;
  bool remove = is_string_arg(arg) && form_of(arg) == '-';
  KovMode* m = par_mode();
  bool tabs = m && m->indent_with_tabs;
  std::string level = tabs ? std::string(1, '\t') : std::string(std::max(1, tab_equiv), ' ');
  bool point_first = point < mark[0];
  unsigned char* start = std::min(point, mark[0]);
  unsigned char* end = std::max(point, mark[0]);
  // Lines are logical lines: the rows of a folded line are one line, and
  // its soft breaks blanks.
  unsigned char* from = beginning_of_line(start);
  auto blank = [&](unsigned char* q) { return *q == ' ' || (*q == '\n' && style_start[q - text_start] == SOFT_BREAK); };

  // The lines that start in the region and are not empty, with the bytes
  // of the level each one loses (removing).
  struct Change {
    int64_t at;
    int removed;
  };
  std::vector<Change> lines;
  for (unsigned char* q = from; q < end;) {
    unsigned char* eol = end_of_line(q);
    if (q < eol) {
      int k = 0;
      if (remove) {
        if (*q == '\t') {
          k = 1;
        } else {
          while (k < static_cast<int>(level.size()) && q + k < eol && blank(q + k)) k++;
          if (k < std::max(1, tab_equiv)) {
            message("A line of the region is not indented");
            return false;
          }
        }
      }
      lines.push_back({offset(q), k});
    }
    if (eol >= text_end) break;
    q = eol + 1;
  }
  if (lines.empty()) return true;

  open_undo_group();
  unsigned char saved_no_cmd = no_cmd_records;
  no_cmd_records = 1;
  int64_t base = offset(from);
  int64_t stop = std::min<int64_t>(offset(end), length());
  std::string text, styles;
  text.reserve(stop - base + lines.size() * level.size());
  styles.reserve(text.capacity());
  int64_t o = base;
  for (const Change& c : lines) {
    text.append(reinterpret_cast<char*>(text_start + o), c.at - o);
    styles.append(reinterpret_cast<char*>(style_start + o), c.at - o);
    o = c.at;
    if (remove) {
      o += c.removed;
    } else {
      text += level;
      styles.append(level.size(), '\0');
    }
  }
  text.append(reinterpret_cast<char*>(text_start + o), stop - o);
  styles.append(reinterpret_cast<char*>(style_start + o), stop - o);

  // A position keeps its character; one at a line start stays before the
  // added level, one inside a removed level goes to the line start.
  int lvl = static_cast<int>(level.size());
  auto moved = [&](int64_t p) {
    int64_t delta = 0;
    for (const Change& c : lines) {
      if (c.at >= p) break;
      if (remove) {
        if (p < c.at + c.removed) return c.at + delta;
        delta -= c.removed;
      } else {
        delta += lvl;
      }
    }
    return p + delta;
  };
  replace_region(text_start + base, text_start + stop, text, styles, moved);
  no_cmd_records = saved_no_cmd;
  if (!point_first) {
    unsigned char* next = point;
    if (next != beginning_of_line(next)) {
      unsigned char* eol = end_of_line(next);
      next = eol < text_end ? eol + 1 : text_end;
    }
    set_point(std::min(next, text_end));
  }
  return true;
}

// grep-file: the files of the buffer's folder that the mode's suffix patterns
// accept and that hold a line matching a regular expression are shown, each
// at its first matching line.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/file_commands.h"
#include "commands/question_guard.h"
#include "core/regexp.h"
#include "dialogs/query.h"
#include "modes/kov_mode.h"

namespace {

constexpr int GREP_LINE = 16384;   // longer lines are read in pieces
char grep_pattern[256] = "";       // the last expression, offered again

struct GrepHit {
  std::string path;
  long inode;
  int line;                        // 1-based number of the first matching line
};

// The number of the first line of the file matching the compiled expression,
// 0 when none does, -1 when the search gave up (re_failure says why).
int first_matching_line(const char* path, ReText& text) {
  // A FIFO or a device in the folder is passed over, never waited on.
  FILE* f = KovBuffer::open_regular(path);
  if (!f) return 0;
  static char line[GREP_LINE + 1];
  int number = 0, found = 0;
  bool continued = false;
  while (!found && fgets(line, sizeof line, f)) {
    size_t n = strlen(line);
    bool whole = n > 0 && line[n - 1] == '\n';
    if (!continued) number++;
    if (whole) line[--n] = 0;
    if (n > 0 && line[n - 1] == '\r') line[--n] = 0;
    text.begin = reinterpret_cast<const unsigned char*>(line);
    text.end = text.begin + n;
    const unsigned char *s, *e;
    if (re_search(text, text.begin, text.end, s, e)) found = number;
    else if (re_failure()) found = -1;
    continued = !whole;
  }
  fclose(f);
  return found;
}

bool ask_interrupt(void* data) { return static_cast<KovWidget*>(data)->interrupt_requested(); }

void goto_line_start(KovWidget* v, int line) {
  unsigned char* p = v->text_start;
  for (int l = 1; l < line && p < v->text_end; l++) {
    unsigned char* nl = static_cast<unsigned char*>(memchr(p, '\n', v->text_end - p));
    if (!nl) break;
    p = nl + 1;
  }
  v->goto_location(p);
  v->follow_point = true;
  v->redraw();
}

}  // namespace

KovWidget* KovWidget::already_loaded(long inode) {
  for (KovEdit* e = KovEdit::the_windows; e; e = e->next) {
    if (e->kind != 1) continue;
    for (int i = 0; i < e->tabs->children(); i++) {
      if (e->tabs->child(i) == e->plus_btn) continue;
      KovWidget* v = static_cast<TabBtn*>(e->tabs->child(i))->view;
      struct stat st;
      if (v && v->file_name && stat(v->file_name, &st) == 0 && static_cast<long>(st.st_ino) == inode)
        return v;
    }
  }
  return nullptr;
}

bool KovWidget::grep_file(int numarg, void* arg) {
  KovEdit* e = KovEdit::editing_window(this);
  if (!e) return false;
  if (made_as_twin && twin) return static_cast<KovWidget*>(twin)->grep_file(numarg, arg);
  const char* re;
  if (is_string_arg(arg)) {
    re = get_arg(static_cast<char*>(arg));
  } else {
    intptr_t r = e->query ? e->query->show("Grep Regexpr:", QUERY_TEXT, nullptr, grep_pattern, false,
                                           false, nullptr, nullptr, false)
                          : 0;
    if (!window_still_open(e)) return window_gone();
    take_focus();
    if (!r) return false;
    re = reinterpret_cast<const char*>(r);
  }
  if (const char* err = my_re_comp(re)) {
    message("Error: %s", err);
    return false;
  }
  if (*re) snprintf(grep_pattern, sizeof grep_pattern, "%s", re);

  static char names[QUERY_ENTRY_BLOCK];
  char* files[QUERY_MAX_ENTRIES];
  int inodes[QUERY_MAX_ENTRIES];
  int n = Query::list_files(cur_dir[0] ? cur_dir : ".", files, names, inodes);
  const char* patterns = mode && mode->suffix && *mode->suffix ? mode->suffix : "*";
  // Every file is read before any is opened: opening one may compile other
  // expressions (mode choice).
  std::vector<GrepHit> hits;
  ReText text;
  text.interrupted = ask_interrupt;  // ^G stops a long grep
  text.data = this;
  for (int i = 0; i < n; i++) {
    if (!Query::match_suffixes(patterns, last_component(files[i]))) continue;
    int line = first_matching_line(files[i], text);
    if (line < 0) {
      // A search that gave up is no answer: the files it did not read may match.
      message("%s", re_failure());
      return false;
    }
    if (line > 0) hits.push_back({files[i], inodes[i], line});
  }
  for (const GrepHit& h : hits) {
    KovWidget* v = already_loaded(h.inode);
    if (v) {
      KovEdit* oe = KovEdit::owner_of(v);
      if (TabBtn* t = oe ? oe->tab_of(v) : nullptr) t->set_current();
    } else {
      std::string path = h.path;
      if (!read_file(0, &path[0])) continue;
      v = e->view;
    }
    goto_line_start(v, h.line);
  }
  int count = static_cast<int>(hits.size());
  if (count == 0) message("No match found.");
  else message("%d match%s found.", count, count == 1 ? "" : "es");
  return count > 0;
}

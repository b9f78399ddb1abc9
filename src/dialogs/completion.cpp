// Completion in the prompt line: listing a folder or the items for what has
// been typed, completing the answer as far as every match agrees, and laying
// the matches out in columns.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/kov_buffer.h"
#include "core/kov_widget.h"
#include "core/paths.h"
#include "dialogs/completion_list.h"
#include "dialogs/query.h"

// Gathers entries (kind byte, text, zero byte) within the listing's limits.
struct Query::Gather {
  char buf[QUERY_GATHER_LIMIT];
  size_t used = 0;
  int count = 0;
  char* at[QUERY_MAX_ENTRIES];
  int widest = 0;

  bool add(int kind, const char* text, const ListFont& font) {
    size_t len = strlen(text);
    if (count >= QUERY_MAX_ENTRIES || used + len + 2 > sizeof buf) return false;
    char* e = buf + used;
    e[0] = static_cast<char>(kind);
    memcpy(e + 1, text, len + 1);
    at[count++] = e;
    used += len + 2;
    fl_font(font.font, font.size);
    int w = static_cast<int>(fl_width(text, static_cast<int>(std::min<size_t>(len, QUERY_ENTRY_TEXT))));
    widest = std::max(widest, w);
    return true;
  }
};

namespace {

unsigned char fold(unsigned char c, bool folding) { return folding ? KovBuffer::_iso2ascii[c] : c; }

bool begins_with(const char* name, const char* prefix, bool folding) {
  for (; *prefix; name++, prefix++)
    if (!*name || fold(*name, folding) != fold(*prefix, folding)) return false;
  return true;
}

// Cuts prefix where it stops agreeing with name.
void narrow(char* prefix, const char* name, bool folding) {
  size_t i = 0;
  while (prefix[i] && name[i] && fold(prefix[i], folding) == fold(name[i], folding)) i++;
  prefix[i] = 0;
}

void set_prefix(char* prefix, const char* text, size_t len) {
  len = std::min<size_t>(len, QUERY_ANSWER_SIZE - 1);
  memmove(prefix, text, len);
  prefix[len] = 0;
}

const char* find_folded(const char* hay, const char* needle) {
  size_t n = strlen(needle);
  for (const char* h = hay; *h; h++)
    if (begins_with(h, needle, true)) return h;
  return n == 0 ? hay : nullptr;
}

bool entry_less(const char* a, const char* b) { return strcmp(a + 1, b + 1) < 0; }

}  // namespace

// The gathered entries become the list: sorted unless the index is the
// answer, copied into the prompt's block, laid out.
void Query::store_entries(const Gather& g) {
  if (!return_index) std::sort(const_cast<char**>(g.at), const_cast<char**>(g.at) + g.count, entry_less);
  if (!entry_block_) entry_block_ = new char[QUERY_ENTRY_BLOCK];
  memcpy(entry_block_, g.buf, g.used);
  for (int i = 0; i < g.count; i++) entries[i] = entry_block_ + (g.at[i] - g.buf);
  n_entries = g.count;
  make_list(g.widest, list_font.height);
}

int Query::list_files(const char* folder_in, char* prefix, bool keep_dots) {
  // The folder comes in the editor's code; the disk spells names in UTF-8.
  std::string disk = to_disk_name(folder_in);
  char folder[PATH_MAX];
  snprintf(folder, sizeof folder, "%s", !disk.empty() ? abspath(nullptr, disk.c_str()) : "/");
  if (access(folder, R_OK | X_OK) != 0) return -1;
  DIR* dp = opendir(folder);
  if (!dp) return -1;
  bool folding = !(fsel_case_sensitive || literal);
  static Query::Gather g;
  g = Gather();
  int matches = 0;
  char typed[QUERY_ANSWER_SIZE];
  snprintf(typed, sizeof typed, "%s", prefix);
  while (struct dirent* e = readdir(dp)) {
    std::string shown = to_internal_name(e->d_name);
    const char* name = shown.c_str();
    size_t len = shown.size();
    if (strcmp(name, ".") == 0 || (!keep_dots && strcmp(name, "..") == 0)) continue;
    if (len > 2 && name[len - 2] == '.' && name[len - 1] == 'o') continue;
    if (len >= 5 && strncmp(name, ".___", 4) == 0) continue;
    if (!begins_with(name, typed, folding)) continue;
    char path[PATH_MAX];
    if (snprintf(path, sizeof path, "%s%c%s", folder, dir_sep, e->d_name) >= int(sizeof path)) continue;
    struct stat st;
    int kind;
    if (stat(path, &st) != 0) {
      if (dirs_only) continue;
      kind = FSEL_BROKEN;
    } else if (S_ISDIR(st.st_mode)) {
      kind = FSEL_DIR;
    } else {
      if (dirs_only) continue;
      bool matches_sfx = !suffixes || match_suffixes(suffixes, name);
      kind = !matches_sfx ? FSEL_OTHER : (st.st_mode & 0111) ? FSEL_EXEC : FSEL_FILE;
    }
    g.add(kind, name, list_font);
    if (matches++ == 0)
      set_prefix(prefix, name, len);
    else
      narrow(prefix, name, folding);
  }
  closedir(dp);
  store_entries(g);
  return g.count;
}

int Query::list_items(char* prefix) {
  static Query::Gather g;
  g = Gather();
  char typed[QUERY_ANSWER_SIZE];
  snprintf(typed, sizeof typed, "%s", prefix);
  size_t tlen = strlen(typed);
  char** list_items = reinterpret_cast<char**>(items);
  int matches = 0;
  const char* first = nullptr;
  const char* first_at = nullptr;
  size_t left = 0, right = 0;
  for (char** p = list_items; p && *p; p++) {
    const char* item = *p;
    const char* at = substring ? find_folded(item, typed) : (begins_with(item, typed, true) ? item : nullptr);
    if (!at) continue;
    bool sfx = !suffixes || match_suffixes(suffixes, item);
    g.add(sfx ? FSEL_FILE : FSEL_OTHER, item, list_font);
    if (matches++ == 0) {
      first = item;
      first_at = at;
      left = at - item;
      right = strlen(at + tlen);
      continue;
    }
    // Keep only what every match shares around the typed text.
    size_t l = 0;
    while (l < left && at - l > item &&
           fold(first_at[-1 - int(l)], true) == fold(at[-1 - int(l)], true))
      l++;
    left = l;
    size_t r = 0;
    while (r < right && at[tlen + r] && fold(first_at[tlen + r], true) == fold(at[tlen + r], true)) r++;
    right = r;
  }
  if (matches == 1)
    set_prefix(prefix, first, strlen(first));
  else if (matches > 1)
    set_prefix(prefix, first_at - left, left + tlen + right);
  store_entries(g);
  return matches;
}

void Query::make_list(int item_width, int rh) {
  column_width = std::max(item_width, 0) + 10;
  row_height = std::max(rh, 1);
  int box_w = list ? list->w() : w();
  columns = std::max(box_w / column_width, 1);
  total_rows = (n_entries + columns - 1) / columns;
  if (total_rows > 0) columns = (n_entries - 1) / total_rows + 1;
  visible_rows = total_rows;
  list_width = column_width * columns + 10;
  list_height = total_rows * row_height + 10;
  int ph = parent() ? parent()->h() : (window() ? window()->h() : 0);
  if (ph > 0 && list_height >= ph - 49) {
    list_height = std::max(ph - 50, row_height + 10);
    visible_rows = std::max((ph - 60) / row_height, 1);
    if (visible_rows > total_rows) visible_rows = total_rows;
  }
  first_row = 0;
  if (list) list->size(list->w(), list_height);
}

// Whether an answer (relative ones from the prompt's folder) names a folder.
static bool is_folder(const char* dir, const char* answer) {
  struct stat st;
  std::string disk = to_disk_name(answer);
  const char* path = Query::abspath(dir, disk.c_str());
  return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

void Query::remember_completion(size_t typed_end) {
  size_t len = strlen(answer);
  through_from_ = typed_end < len ? static_cast<int>(typed_end) : -1;
  memcpy(through_, answer, len + 1);
}

// A key that repeats the next character completion already added moves past
// it, so that typing a whole name through a completion gives that name once.
// Any other key ends the typing through and is entered as usual.
bool Query::type_through(int key) {
  int from = through_from_;
  through_from_ = -1;
  if (from < 0 || (type != QUERY_FILE && type != QUERY_ITEM)) return false;
  size_t len = strlen(through_);
  char now[QUERY_ANSWER_SIZE];
  input_text(now, sizeof now);
  bool at_end = input->point == input->text_end;
  if (!at_end || strlen(now) != len + 1 || strncmp(now, through_, len) != 0 ||
      static_cast<unsigned char>(now[len]) != key)
    return false;
  if (key == '\t') return false;  // Tab completes further
  bool folding = type == QUERY_ITEM || !(fsel_case_sensitive || literal);
  if (fold(static_cast<unsigned char>(through_[from]), folding) != fold(static_cast<unsigned char>(key), folding))
    return false;
  set_answer(through_);
  input->set_point(input->text_end);
  if (static_cast<size_t>(from) + 1 < len) through_from_ = from + 1;
  return true;
}

// A unique completion confirms: the keys that the user typed ahead to spell
// the rest of the name are already answered.
void Query::confirm_completed(size_t typed_end) {
  char rest[QUERY_ANSWER_SIZE];
  snprintf(rest, sizeof rest, "%s", typed_end < strlen(answer) ? answer + typed_end : "");
  confirm();
  drop_typed_ahead(rest);
}

void Query::add_char() {
  if (type == QUERY_FILE) {
    // Tab completes and never enters the name: typed last after a folder's
    // name it opens the folder, anywhere else it goes.
    size_t len = strlen(answer);
    bool tab_last = len > 0 && answer[len - 1] == '\t';
    if (strchr(answer, '\t')) {
      char* w = answer;
      for (const char* r = answer; *r; r++)
        if (*r != '\t') *w++ = *r;
      *w = 0;
      if (tab_last && w > answer && w[-1] != dir_sep && is_folder(dir, answer) &&
          static_cast<size_t>(w - answer) + 1 < sizeof answer) {
        *w++ = dir_sep;
        *w = 0;
      }
      set_answer(answer);
      input->set_point(input->text_end);
    }
    through_from_ = -1;
    size_t typed_end = 0;
    for (int guard = 0; guard < 256; guard++) {
      char folder[QUERY_ANSWER_SIZE];
      char name[QUERY_ANSWER_SIZE];
      char* slash = strrchr(answer, dir_sep);
      if (slash) {
        size_t dl = slash - answer;
        memcpy(folder, answer, dl);
        folder[dl] = 0;
        snprintf(name, sizeof name, "%s", slash + 1);
      } else {
        snprintf(folder, sizeof folder, "%s", dir ? to_internal_name(dir).c_str() : ".");
        snprintf(name, sizeof name, "%s", answer);
      }
      bool root = slash == answer;
      bool entered = !name[0];   // just entered the folder: nothing typed in it yet
      if (guard == 0) typed_end = (slash || strcmp(folder, ".") != 0 ? strlen(folder) + 1 : 0) + strlen(name);
      int n = list_files(root ? "" : folder, name, true);
      if (n <= 0) {
        show_list(false);   // no earlier matches stay on show
        return;
      }
      if (entered && n == 1 && strcmp(static_cast<const char*>(entries[0]) + 1, "..") == 0) {
        // An empty folder: stay in it, so that a new name can be typed there.
        set_answer(answer);
        input->set_point(input->text_end);
        remember_completion(typed_end);
        show_list(false);
        return;
      }
      if (strcmp(folder, ".") == 0) {
        snprintf(answer, sizeof answer, "%s", name);
      } else {
        char joined[QUERY_ANSWER_SIZE];
        if (snprintf(joined, sizeof joined, "%s%c%s", folder, dir_sep, name) >= int(sizeof joined))
          return;  // would not fit the answer: keep what was typed
        memcpy(answer, joined, strlen(joined) + 1);
      }
      set_answer(answer);
      input->set_point(input->text_end);
      remember_completion(typed_end);
      if (n > 1) {
        show_list(true);
        return;
      }
      show_list(false);
      input->take_focus();
      const char* only = static_cast<const char*>(entries[0]);
      bool is_dir = only[0] == FSEL_DIR;
      if (!is_dir) {
        if (auto_confirm) confirm_completed(typed_end);
        return;
      }
      if (dirs_only) return;
      size_t al = strlen(answer);
      if (al + 1 >= sizeof answer) return;
      answer[al] = dir_sep;
      answer[al + 1] = 0;
    }
    return;
  }
  if (type != QUERY_ITEM) return;
  size_t len = strlen(answer);
  if (len > 0 && answer[len - 1] == '\t') answer[len - 1] = 0;
  // Matching anywhere, the typed text stays as typed while several names hold
  // it: widened, the next typed key would land after text not typed.
  char typed[QUERY_ANSWER_SIZE];
  snprintf(typed, sizeof typed, "%s", answer);
  size_t typed_end = strlen(answer);
  int n;
  int keep_row = first_row;
  while ((n = list_items(answer)) == 0) {
    if (substring || !answer[0]) {
      if (!substring) {  // nothing to offer: what was typed goes again
        set_answer(answer);
        input->set_point(input->text_end);
      }
      show_list(false);
      return;
    }
    answer[strlen(answer) - 1] = 0;
    typed_end = strlen(answer);
    first_row = keep_row;
  }
  if (substring && n > 1) memcpy(answer, typed, strlen(typed) + 1);
  set_answer(answer);
  input->set_point(input->text_end);
  through_from_ = -1;
  if (!substring) remember_completion(typed_end);
  if (n == 1) {
    show_list(false);
    input->take_focus();
    if (auto_confirm) confirm_completed(typed_end);
  } else {
    show_list(true);
  }
}

// When and how much the colouriser runs: after an edit (the edited lines
// until the old colouring holds again), over a whole buffer (with the
// words learned from the files it includes), and the closing-delimiter test
// of the paragraph commands.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/kov_buffer.h"
#include "core/paths.h"
#include "modes/kov_mode.h"

uint32_t KovBuffer::coloured_id = 0;
KovMode* KovBuffer::coloured_mode = nullptr;

namespace {

constexpr int MAX_INCLUDED = 64;            // names collected from include lines
constexpr int INCLUDED_NAME = 256;          // bytes of one name, with its end
constexpr int INCLUDE_SCAN_LINES = 100;     // include lines are looked for at the top
constexpr int INCLUDE_PEEK = 4096;          // bytes of an included file scanned for its own includes
constexpr long INCLUDE_LEARN_MAX = 102400;  // larger included files teach nothing

char included[MAX_INCLUDED][INCLUDED_NAME];  // the files the buffer includes
int n_included = 0;

// The folder of the buffer's file, ending in '/', or empty.
std::string file_folder(const KovBuffer* w) {
  if (!w->file_name) return std::string();
  const char* slash = strrchr(w->file_name, '/');
  return slash ? std::string(w->file_name, slash - w->file_name + 1) : std::string();
}

FILE* open_included(const std::string& folder, const char* name) {
  const char* path = abspath(folder.empty() ? nullptr : folder.c_str(), name);
  return path ? fopen(path, "rb") : nullptr;
}

void process_include(const unsigned char* p, const unsigned char* end, const char* directive, KovBuffer* w,
                     const std::string& folder) {
  for (int line = 0; line < INCLUDE_SCAN_LINES && p < end; line++) {
    const unsigned char* nl = static_cast<const unsigned char*>(memchr(p, '\n', end - p));
    const unsigned char* next = nl ? nl + 1 : end;
    int n = KovMode::re_match_alt(directive, p, next);
    const unsigned char* name = KovMode::the_match;
    p = next;
    // Without a group there is no name; a name too long is no file.
    if (n <= 0 || !name || n >= INCLUDED_NAME) continue;
    char file[INCLUDED_NAME];
    memcpy(file, name, n);
    file[n] = 0;
    bool listed = false;
    for (int i = 0; i < n_included; i++)
      if (strcmp(included[i], file) == 0) listed = true;
    if (listed) continue;
    if (n_included >= MAX_INCLUDED) return;
    memcpy(included[n_included++], file, n + 1);
    FILE* f = open_included(folder, file);
    if (!f) {
      w->message("included file '%s' not found.", file);
      continue;
    }
    std::vector<unsigned char> head(INCLUDE_PEEK);
    size_t got = fread(head.data(), 1, head.size(), f);
    fclose(f);
    process_include(head.data(), head.data() + got, directive, w, folder);
  }
}

// Reads an included file behind a newline and before a newline and a zero,
// as the colouriser's scans expect; false when it cannot or is too large.
bool read_included(const std::string& folder, const char* name, std::vector<unsigned char>& text) {
  FILE* f = open_included(folder, name);
  if (!f) return false;
  struct stat st;
  bool ok = fstat(fileno(f), &st) == 0 && st.st_size <= INCLUDE_LEARN_MAX;
  if (ok) {
    text.assign(static_cast<size_t>(st.st_size) + 3, 0);
    text[0] = '\n';
    size_t got = fread(text.data() + 1, 1, static_cast<size_t>(st.st_size), f);
    text.resize(got + 3);
    text[got + 1] = '\n';
    text[got + 2] = 0;
  }
  fclose(f);
  return ok;
}

// Every style code of the buffer becomes 0, underlines and soft breaks kept.
// Only bytes that change are written: styles never set stay unallocated.
void clear_styles_of(unsigned char* text, unsigned char* styles, unsigned char* end) {
  for (; text < end; text++, styles++)
    if ((*styles & 31) != 0 && !(*text == '\n' && *styles == SOFT_BREAK)) *styles &= 0xE0;
}

}  // namespace

int64_t KovBuffer::sync_colour_bytes = 64 << 10;

namespace {

constexpr int64_t UNTAUGHT_LINE_MAX = 4096;  // bytes looked at on each side of an edit

}  // namespace

bool KovBuffer::edit_may_untaught(const unsigned char* a, const unsigned char* b, const unsigned char* c) const {
  if (!mode || !mode->has_attributes || monoline || diff_pane || length() <= sync_colour_bytes) return false;
  // Far into a long line only the words near the edit could have been
  // taught by it, and the word before the line's last ';' when the edit took
  // a ';' away or no ';' follows it nearby.
  const unsigned char* ls = a;
  while (ls > text_start && ls[-1] != '\n' && a - ls < UNTAUGHT_LINE_MAX) ls--;
  const unsigned char* le = c;
  while (le < text_end && *le != '\n' && le - c < UNTAUGHT_LINE_MAX) le++;
  bool long_line = (ls > text_start && ls[-1] != '\n') || (le < text_end && *le != '\n');
  if (long_line && mode->teaches_before_semicolon() && (memchr(a, ';', b - a) || !memchr(c, ';', le - c)))
    return true;
  std::string line(reinterpret_cast<const char*>(ls), b - ls);
  line.append(reinterpret_cast<const char*>(c), le - c);
  auto* t = reinterpret_cast<const unsigned char*>(line.data());
  return mode->may_teach(t, t + line.size());
}

void KovBuffer::share_colouring() {
  if (!twin) return;
  twin->colour_pending_from = colour_pending_from;
  twin->relearn_passes = relearn_passes;
  twin->relearn_learned = relearn_learned;
  twin->colour_resume = colour_resume;
  twin->colour_resync_from = colour_resync_from;
  twin->colour_check_teaching = colour_check_teaching;
  twin->colour_wanted_to = colour_wanted_to;
  twin->colour_relearned_to = colour_relearned_to;
}

void KovBuffer::recolour(bool lines_changed, unsigned char* from) {
  // A diff pane's style bytes are its line kinds and filler lines: a mode's
  // colouring would turn fillers into real lines and wipe the kinds.
  if (!mode || monoline || diff_pane || KovMode::stop_filtering) return;
  ColouringMarks using_marks(this);
  bool untaught = edit_untaught;
  edit_untaught = false;
  bool large = length() > sync_colour_bytes;
  if (lines_changed && !from && large && mode->has_attributes) {
    // A whole text too large to wait for: what is shown first, then what
    // lies a little ahead of it; the rest when it is shown.
    colour_wanted_to = 0;
    colour_later(true);
    return;
  }
  unsigned learned = KovMode::learned_words;
  KovMode::recoloured_beyond = false;
  KovMode::colour_stopped = nullptr;
  KovMode::colour_ran_from = KovMode::colour_ran_to = nullptr;
  unsigned char* at = lines_changed && from && from < point ? from : point;
  if (large) {
    // The edited lines and the one after them are coloured at the key; the
    // rows shown are coloured by the view just before it draws them, and
    // the rest in idle slices that stop where the old colouring holds
    // again. A quote at the top of a long file shows first.
    // The search stops at the most coloured at once: a long line after the
    // point is not scanned at every key.
    unsigned char* most = text_end - at > sync_colour_bytes ? at + sync_colour_bytes : text_end;
    unsigned char* near = point;
    for (int lines = 0; lines < 2 && near < most; lines++) {
      auto* nl = static_cast<unsigned char*>(memchr(near, '\n', most - near));
      near = nl ? nl + 1 : most;
    }
    KovMode::colour_limit = std::min(near, most);
  }
  if (lines_changed && from) mode->filter_lines(this, at, point);
  else if (lines_changed) mode->filter_buffer(this, text_start, style_start, text_end);
  else mode->filter_curline(point, style_point, text_end, text_start);
  KovMode::colour_limit = nullptr;
  // A word learned or forgotten may stand anywhere in the text, and text
  // that changed colour may teach other words: then the whole of it is
  // coloured afresh, as when it was opened. In a large text that is done
  // only when the text whose colours changed may teach words; else the
  // colouring goes on in idle time only until the old colouring holds
  // again, each slice looking at what it changed.
  bool relearn = learned != KovMode::learned_words;
  bool beyond = KovMode::recoloured_beyond || KovMode::colour_stopped;
  bool check = false;
  if (!relearn && beyond && mode->teaches_words()) {
    if (!large || untaught || relearn_passes > 0 || !KovMode::colour_ran_from ||
        mode->may_teach(KovMode::colour_ran_from, KovMode::colour_ran_to))
      relearn = true;
    else
      check = true;
  }
  if (relearn) {
    if (large) {
      colour_later(true);
    } else {
      coloured_id = 0;
      mode->filter_buffer(this, text_start, style_start, text_end);
    }
    return;
  }
  if (!KovMode::colour_stopped && colour_pending_from < 0) return;
  // Where colourings were cut short the styles below do not follow from
  // those above: the idle colouring goes through all such places first.
  int64_t before = colour_pending_from;
  int64_t off = KovMode::colour_stopped ? offset(KovMode::colour_stopped) : -1;
  if (before < 0) {
    colour_pending_from = colour_resync_from = off;
    colour_resume = KovMode::colour_stopped_state;
  } else {
    colour_resync_from = std::max({colour_resync_from, before, off});
    if (off >= 0 && off < before) {
      colour_pending_from = off;
      colour_resume = KovMode::colour_stopped_state;
    } else if (KovMode::colour_ran_to && offset(KovMode::colour_ran_to) >= before) {
      colour_resume.depth = -1;  // the state at the pending place may have changed
    }
  }
  colour_check_teaching = colour_check_teaching || check;
  share_colouring();
  colouring_pending();
}

void KovBuffer::colour_later(bool relearn) {
  colour_marks->clean();  // the pending colouring goes over every edit
  colour_pending_from = 0;
  colour_resume = ColourState();
  colour_resume.depth = 0;
  colour_resync_from = -1;
  colour_check_teaching = false;
  if (relearn) relearn_passes = 2, colour_relearned_to = -1;
  share_colouring();
  colouring_pending();
}

bool KovBuffer::colour_some(int64_t upto) {
  if (KovMode::stop_filtering) return false;  // the work waits; the edits that paused it colour at their end
  if (colour_pending_from < 0 || !mode || !mode->has_attributes || colour_pending_from > length()) {
    colour_pending_from = -1;
    relearn_passes = 0;
    colour_resync_from = -1;
    colour_check_teaching = false;
    share_colouring();
    return false;
  }
  if (upto > length()) upto = length();
  bool fresh = relearn_passes > 0;
  if (fresh && colour_pending_from == 0 && relearn_passes == 2 && colour_relearned_to < 0) {
    coloured_id = 0;
    mode->prepare_learning(this);
    relearn_learned = KovMode::learned_words;
  }
  unsigned learned = KovMode::learned_words;
  const unsigned char* floor =
      colour_resync_from >= 0 ? text_start + std::min<int64_t>(colour_resync_from, length()) : nullptr;
  KovMode::colour_ran_from = KovMode::colour_ran_to = nullptr;
  unsigned char* stop = mode->continue_colouring(this, text_start + colour_pending_from, text_start + upto, !fresh,
                                                 &colour_resume, floor);
  if (KovMode::colour_ran_from) colour_idle_bytes += KovMode::colour_ran_to - KovMode::colour_ran_from;
  if (!fresh && colour_check_teaching &&
      (learned != KovMode::learned_words || mode->may_teach(KovMode::colour_ran_from, KovMode::colour_ran_to))) {
    colour_later(true);  // the changed colours may teach or untaught words
    return true;
  }
  int64_t next = stop ? offset(stop) : -1;
  if (!stop && relearn_passes == 2 && relearn_learned != KovMode::learned_words) {
    relearn_passes = 1;  // words learned below their uses: once more with all of them
    next = 0;
    colour_resume = ColourState();
    colour_resume.depth = 0;
  } else if (!stop) {
    relearn_passes = 0;
  }
  colour_pending_from = next;
  if (next < 0) {
    colour_resync_from = -1;
    colour_check_teaching = false;
  }
  share_colouring();
  return colour_pending_from >= 0;
}

bool KovBuffer::colour_ahead(int64_t step) {
  if (colour_pending_from < 0) return false;
  if (colour_pending_from < colour_wanted_to) {
    int64_t upto = colour_pending_from + std::min(step, colour_wanted_to - colour_pending_from);
    if (!colour_some(upto)) return false;
    if (colour_pending_from < colour_wanted_to) return true;
  }
  // Everything wanted is coloured. Words that this fresh colouring learned
  // below their first uses colour those uses too: what was shown is
  // coloured once more with them, as the whole text would be. Once for
  // each stretch shown: words that keep changing cannot keep it busy.
  if (relearn_passes == 2 && relearn_learned != KovMode::learned_words && colour_relearned_to < colour_wanted_to) {
    colour_relearned_to = colour_wanted_to;
    relearn_learned = KovMode::learned_words;
    colour_pending_from = 0;
    colour_resume = ColourState();
    colour_resume.depth = 0;
    share_colouring();
    return true;
  }
  return false;
}

void KovBuffer::finish_colouring() {
  while (colour_some(length())) {
  }
}

void KovMode::filter_buffer(KovBuffer* w, unsigned char*& text_start, unsigned char*& style_start,
                            unsigned char*& text_end) {
  if (stop_filtering) return;
  if (!has_attributes) {
    if (!w->styles_cleared) clear_styles_of(text_start, style_start, text_end);
    w->styles_cleared = 1;
    return;
  }
  w->styles_cleared = 0;
  w->colour_wanted_to = INT64_MAX;
  w->colour_pending_from = -1;
  w->relearn_passes = 0;
  w->colour_resync_from = -1;
  w->colour_check_teaching = false;
  w->share_colouring();
  if (w->colour_id != KovBuffer::coloured_id || this != KovBuffer::coloured_mode) prepare_learning(w);
  KovBuffer::coloured_id = w->colour_id;
  KovBuffer::coloured_mode = this;
  ColouringMarks using_marks(w);
  colour_whole(text_start, style_start, text_end);
}

void KovMode::prepare_learning(KovBuffer* w) {
  forget_learned_words();
  if (include_directive && *include_directive) {
    n_included = 0;
    std::string folder = file_folder(w);
    process_include(w->text_start, w->text_end, include_directive, w, folder);
    std::vector<unsigned char> text;
    for (int i = 0; i < n_included; i++)
      if (read_included(folder, included[i], text)) colorise_included(text.data() + 1, text.data() + text.size() - 2);
  }
  KovBuffer::coloured_id = w->colour_id;
  KovBuffer::coloured_mode = this;
}

namespace {

// The closing patterns of attribute k with their "\\1" put in: one per
// literal group of its opening ("/" of "\\(/\\)\\*"); the pattern itself when
// it names no group.
std::vector<std::string> closings_of(const KovMode* m, int k) {
  std::vector<std::string> out;
  const char* close = m->close_att[k];
  if (!m->close_names_opening[k]) {
    out.push_back(close);
    return out;
  }
  for (const char* g = strstr(m->open_att[k], "\\("); g; g = strstr(g, "\\(")) {
    g += 2;
    const char* e = strstr(g, "\\)");
    if (!e) break;
    std::string name(g, static_cast<size_t>(e - g));
    g = e + 2;
    if (name.find_first_of("[.*+^$") != std::string::npos) continue;  // not a literal
    std::string c;
    for (const char* q = close; *q; q++) {
      if (q[0] == '\\' && q[1] == '1') {
        c += name;
        q++;
      } else {
        if (q[0] == '\\' && q[1]) c += *q++;
        c += *q;
      }
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace

bool KovMode::end_of_closing_att(unsigned char* next_line) {
  unsigned char* nl = next_line - 1;
  unsigned char* start = nl;
  while (start[-1] != '\n') start--;
  for (int k = 3; k < MODE_STYLES; k++) {
    const char* close = close_att[k];
    if (!close || !*close || close[0] == '$' || !(att_flags[k] & 2)) continue;
    int len = close_len[k];
    if (len && nl - start >= len) {
      const unsigned char* t = nl - len;
      const char* c = close;
      bool same = true;
      for (int i = 0; i < len && same; i++) {
        if (c[0] == '\\' && c[1]) c++;
        same = static_cast<unsigned char>(*c++) == t[i];
      }
      if (same) return true;
    }
    for (const std::string& closing : closings_of(this, k)) {
      char pattern[128];
      if (snprintf(pattern, sizeof pattern, ".*%s$", closing.c_str()) >= static_cast<int>(sizeof pattern)) continue;
      if (re_match_alt(pattern, start, next_line) > 0) return true;
    }
  }
  return false;
}

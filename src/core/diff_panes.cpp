// Aligning the two panes of a diff window: filler lines where one side has
// lines the other lacks, and the kind of every line in its style bytes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/diff.h"
#include "core/kov_buffer.h"
#include "core/save_target.h"

// Soft breaks go back to the blanks they replaced: the diff compares whole
// logical lines.
static void unfold(KovBuffer* b) {
  for (unsigned char* p = b->text_start; p < b->text_end; p++) {
    unsigned char& s = b->style_start[p - b->text_start];
    if (*p == '\n' && s == SOFT_BREAK) {
      *p = ' ';
      s = 0;
      b->lines_dirty = 1;
    }
  }
  b->folded = 0;
}

// Every byte of count lines from p, each through its newline, takes style.
// A filler newline stays one: filler lines put after a last line (which has
// no newline of its own) end that line, and it must not gain a real one.
static void colour_from(KovBuffer* b, unsigned char* p, int count, int style) {
  unsigned char* s = b->style_start + (p - b->text_start);
  for (; count > 0 && p < b->text_end; p++, s++) {
    if (*p == '\n' && *s == SOFT_BREAK) continue;
    if (*p == '\n') {
      count--;
      if (*s == FILLER_LINE) continue;
    }
    *s = static_cast<unsigned char>(style);
  }
}

void KovBuffer::colour_lines(int line, int count, int style) {
  make_lines(false);
  if (line < 0 || line >= line_count || count <= 0) return;
  colour_from(this, lines[line], count, style);
}

// Filler lines to put into a pane: count of them before the text offset at.
struct FillerRun {
  int64_t at;
  int count;
};

// Puts every run of filler lines into the pane in one pass over the text:
// inserted one run at a time, each would move the rest of the text, and a
// long text with many differences would take minutes. The room is made by
// one insertion at the end; the text then moves back from the end, each
// piece once, with the fillers written into the gaps. Runs are in
// descending order of offset.
static void insert_fillers(KovBuffer* b, const std::vector<FillerRun>& runs) {
  int64_t total = 0;
  for (const FillerRun& r : runs) total += r.count;
  if (total == 0) return;
  const int64_t old_len = b->length();
  if (old_len + total > MAX_TEXT_BYTES) return;
  std::vector<unsigned char> nl(size_t(total), '\n'), st(size_t(total), FILLER_LINE);
  b->point = b->text_end;
  b->style_point = b->style_end;
  if (!b->insert_string(nl.data(), static_cast<int>(total), st.data())) return;
  unsigned char* t = b->text_start;
  unsigned char* s = b->style_start;
  // Points into the text move past the fillers put at or before them.
  unsigned char* keep[12] = {b->sel_start, b->sel_end};
  for (int i = 0; i < 10; i++) keep[2 + i] = b->mark[i];
  int64_t keep_at[12];
  for (int i = 0; i < 12; i++) keep_at[i] = keep[i] ? keep[i] - t : -1;
  int64_t end = old_len, shift = total;
  for (const FillerRun& r : runs) {  // descending offsets
    int64_t at = std::min<int64_t>(std::max<int64_t>(r.at, 0), end);
    memmove(t + at + shift, t + at, size_t(end - at));
    memmove(s + at + shift, s + at, size_t(end - at));
    for (int i = 0; i < 12; i++)
      if (keep_at[i] >= at && keep_at[i] <= end) {
        keep[i] = t + keep_at[i] + shift;
        keep_at[i] = -1;  // moved once, by the fillers at or before it
      }
    shift -= r.count;
    memset(t + at + shift, '\n', size_t(r.count));
    memset(s + at + shift, FILLER_LINE, size_t(r.count));
    end = at;
  }
  b->sel_start = keep[0];
  b->sel_end = keep[1];
  for (int i = 0; i < 10; i++) b->mark[i] = keep[2 + i];
  b->lines_dirty = 1;
}

// Line offsets of a clean index; past the last line, the text end (filler
// lines after a last line without newline go there).
static std::vector<int64_t> line_offsets(KovBuffer* b) {
  std::vector<int64_t> off(size_t(b->line_count) + 1);
  for (int i = 0; i < b->line_count; i++) off[i] = b->lines[i] - b->text_start;
  off[b->line_count] = b->length();
  return off;
}

// One byte into both hashes of a line, as line_hash and line_hash_no_blanks
// take it.
static inline void hash_byte(uint64_t& h, uint64_t& hnb, unsigned char c) {
  uint64_t v = uint64_t(c) * 19;
  h = (h * 12347) ^ v;
  uint64_t next = (hnb * 12347) ^ v;
  // Without a branch: blanks come too irregularly to be predicted.
  uint64_t blank = uint64_t(0) - uint64_t(c == ' ' || c == '\t');
  hnb = (hnb & blank) | (next & ~blank);
}

// The index of a pane and both hashes of each of its lines, in one pass,
// each line's length known from the index.
static void hash_lines(KovBuffer* b) {
  b->make_lines(false);
  const int n = b->line_count;
  for (int i = 0; i < n; i++) {
    const unsigned char* p = b->lines[i];
    const unsigned char* stop = b->lines[i + 1] - 1;  // its newline (past the last line: the text's end)
    uint64_t h = 11, hnb = 11;
    for (; p < stop; p++) hash_byte(h, hnb, *p);
    b->line_hashes[i] = h;
    b->line_hashes_nb[i] = hnb;
  }
  for (int i = n; i < n + 5; i++) b->line_hashes[i] = b->line_hashes_nb[i] = 0;
}

// Line i of both panes holds the same bytes.
static bool same_line(KovBuffer* l, KovBuffer* r, int i) {
  int64_t n = l->lines[i + 1] - l->lines[i];
  return n == r->lines[i + 1] - r->lines[i] && memcmp(l->lines[i], r->lines[i], size_t(n)) == 0;
}

// After the fillers went in: the hashes are not needed any more, and edits
// need not keep them.
static void reset_view(KovBuffer* b) {
  b->lines_dirty = 1;
  b->make_lines(false);
  b->point = b->text_start;
  b->style_point = b->style_start;
  b->cur_line = 0;
  b->goal_col_px = 0;
  b->goal_reset = 1;
  b->top_line = 0;
}

void KovBuffer::diff(KovBuffer* right) {
  KovBuffer* left = this;
  // Line kinds go into the style bytes: colouring must not come after them.
  left->finish_colouring();
  right->finish_colouring();
  unfold(left);
  unfold(right);
  left->lines_dirty = right->lines_dirty = 1;
  hash_lines(left);
  hash_lines(right);
  uint64_t t0 = current_time();

  const int na = left->line_count, nb = right->line_count;
  std::vector<DiffCmd> cmds(size_t(na) + size_t(nb) + 1);
  Myers m;
  m.hash_a = left->line_hashes;
  m.hash_b = right->line_hashes;
  m.na = na;
  m.nb = nb;
  m.lines_a = left->lines;
  m.lines_b = right->lines;
  m.end_a = left->text_end;
  m.end_b = right->text_end;
  m.nb_hash_a = left->line_hashes_nb;
  m.nb_hash_b = right->line_hashes_nb;
  m.cmds = cmds.data();
  m.stop = stop_now;
  // The memo is bounded so that huge texts cannot take the memory; the
  // fuzzy budget stops well before it fills.
  m.start_fuzzy(std::min<uint64_t>(uint64_t(na + nb) * 100u, uint64_t(1) << 24));
  m.process(true);

  std::vector<int64_t> lo = line_offsets(left), ro = line_offsets(right);
  unsigned char left_colouring = left->no_colouring, right_colouring = right->no_colouring;
  left->no_colouring = right->no_colouring = 1;
  left->undo_off = right->undo_off = 1;
  std::vector<FillerRun> left_fillers, right_fillers;
  for (int i = 0; i < m.ncmds; i++) {  // descending offsets
    const DiffCmd& c = cmds[i];
    if (c.type == DIFF_INSERT) {
      colour_from(right, right->text_start + ro[c.b], c.count, 4);
      left_fillers.push_back({lo[c.a], c.count});
    } else if (c.type == DIFF_DELETE) {
      colour_from(left, left->text_start + lo[c.a], c.count, 5);
      right_fillers.push_back({ro[c.b], c.count});
    } else {
      colour_from(left, left->text_start + lo[c.a], c.count, 3);
      colour_from(right, right->text_start + ro[c.b], c.count, 3);
    }
  }
  // Fillers at one offset of a pane come out of neighbouring commands in
  // descending order of their other side; the order among them does not
  // matter, the descending offsets do.
  auto descending = [](const FillerRun& x, const FillerRun& y) { return x.at > y.at; };
  std::stable_sort(left_fillers.begin(), left_fillers.end(), descending);
  std::stable_sort(right_fillers.begin(), right_fillers.end(), descending);
  insert_fillers(left, left_fillers);
  insert_fillers(right, right_fillers);
  left->no_colouring = left_colouring;
  right->no_colouring = right_colouring;
  left->undo_off = right->undo_off = 0;
  reset_view(left);
  reset_view(right);

  int identical = 0;
  if (m.fuzzy) {
    int n = std::min(left->line_count, right->line_count);
    for (int i = 0; i < n; i++) {
      unsigned char* p = left->lines[i];
      if (left->style_start[p - left->text_start] != 0) continue;
      identical++;
      if (*p != '\n' && !same_line(left, right, i)) {
        colour_from(left, p, 1, 6);
        colour_from(right, right->lines[i], 1, 6);
      }
    }
  }
  identity_score = left->line_count > 0 ? identical * 100 / left->line_count : 0;
  uint64_t t = current_time() - t0;
  if (t <= 999)
    message("Identity score: %d%% (%llu %s)", identity_score, (unsigned long long)t, "us");
  else
    message("Identity score: %d%% (%llu %s)", identity_score, (unsigned long long)((t + 500) / 1000),
            "ms");
  left->redraw_view();
  right->redraw_view();
}

void KovBuffer::clear_diff() {
  unsigned char* keep[14] = {point, sel_start, sel_end};
  for (int i = 0; i < 10; i++) keep[3 + i] = mark[i];
  unsigned char* moved[14] = {};
  unsigned char* w = text_start;
  for (unsigned char* r = text_start; r <= text_end; r++) {
    for (int i = 0; i < 13; i++)
      if (keep[i] == r) moved[i] = w;
    if (r == text_end) break;
    unsigned char s = style_start[r - text_start];
    if (*r == '\n' && s == FILLER_LINE) continue;
    *w = *r;
    style_start[w - text_start] = *r == '\n' && s == SOFT_BREAK ? SOFT_BREAK : 0;
    w++;
  }
  text_end = w;
  style_end = style_start + (w - text_start);
  *text_end = '\n';
  *style_end = 0;
  note_shrink();
  point = moved[0] ? moved[0] : text_start;
  style_point = style_start + (point - text_start);
  sel_start = moved[1];
  sel_end = moved[2];
  for (int i = 0; i < 10; i++) mark[i] = moved[3 + i];
  lines_dirty = 1;
  goal_reset = 1;
  set_cur_line();
  // Offsets in the log count the filler lines: it is no use past here.
  undo_end = 0;
  if (undo_ready()) fseeko(undo_fp, 0, SEEK_SET);
}

bool KovBuffer::diff_script(const char* path) {
  FILE* in = path ? fopen(path, "rb") : nullptr;
  if (!in) return false;
  Buffer file(in, 0);
  fclose(in);
  TextDiff d(text_start, static_cast<int>(length()), file.text, file.length, false);
  d.m.process(false);
  // Nothing but a debugging session reaches this: the script goes to this
  // user's private folder, never over a file of the current one.
  const std::string& dir = private_tmp_dir();
  if (dir.empty()) return false;
  char* bytes = nullptr;
  size_t n = 0;
  FILE* out = open_memstream(&bytes, &n);
  if (!out) return false;
  bool ok = d.m.print_script(out);
  ok = fclose(out) == 0 && ok;
  ok = ok && write_private_file(dir + "/foo", bytes, n);
  free(bytes);
  return ok;
}

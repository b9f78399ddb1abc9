// Aligning the two panes of a diff window: filler lines where one side has
// lines the other lacks, and the kind of every line in its style bytes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/diff.h"
#include "core/kov_buffer.h"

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

static void insert_fillers(KovBuffer* b, int64_t offset, int count) {
  unsigned char nl[16], st[16];
  memset(nl, '\n', sizeof nl);
  memset(st, FILLER_LINE, sizeof st);
  b->point = b->text_start + offset;
  b->style_point = b->style_start + offset;
  while (count > 0) {
    int n = std::min(16, count);
    b->insert_string(nl, n, st);
    count -= n;
  }
}

// Line offsets of a clean index; past the last line, the text end (filler
// lines after a last line without newline go there).
static std::vector<int64_t> line_offsets(KovBuffer* b) {
  std::vector<int64_t> off(size_t(b->line_count) + 1);
  for (int i = 0; i < b->line_count; i++) off[i] = b->lines[i] - b->text_start;
  off[b->line_count] = b->length();
  return off;
}

static void reset_view(KovBuffer* b) {
  b->lines_dirty = 1;
  b->make_lines(true);
  b->point = b->text_start;
  b->style_point = b->style_start;
  b->cur_line = 0;
  b->goal_col_px = 0;
  b->goal_reset = 1;
  b->top_line = 0;
}

void KovBuffer::diff(KovBuffer* right) {
  KovBuffer* left = this;
  unfold(left);
  unfold(right);
  left->lines_dirty = right->lines_dirty = 1;
  left->make_lines(true);
  right->make_lines(true);
  uint64_t t0 = current_time();

  const int na = left->line_count, nb = right->line_count;
  std::vector<DiffCmd> cmds(size_t(na) + size_t(nb) + 1);
  // The memo is bounded so that huge texts cannot take the memory; the
  // fuzzy budget stops well before it fills.
  uint64_t slots = std::min<uint64_t>(uint64_t(na + nb) * 100u, uint64_t(1) << 25);
  std::vector<uint32_t> memo_keys(slots, 0xFFFFFFFFu);
  std::vector<unsigned char> memo_vals(slots, 255);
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
  m.memo_keys = memo_keys.data();
  m.memo_vals = memo_vals.data();
  m.memo_slots = static_cast<uint32_t>(slots);
  m.fuzzy = 1;
  m.process(true);

  std::vector<int64_t> lo = line_offsets(left), ro = line_offsets(right);
  unsigned char left_colouring = left->no_colouring, right_colouring = right->no_colouring;
  left->no_colouring = right->no_colouring = 1;
  left->undo_off = right->undo_off = 1;
  for (int i = 0; i < m.ncmds; i++) {  // descending: earlier offsets stay valid
    const DiffCmd& c = cmds[i];
    if (c.type == DIFF_INSERT) {
      colour_from(right, right->text_start + ro[c.b], c.count, 4);
      insert_fillers(left, lo[c.a], c.count);
    } else if (c.type == DIFF_DELETE) {
      colour_from(left, left->text_start + lo[c.a], c.count, 5);
      insert_fillers(right, ro[c.b], c.count);
    } else {
      colour_from(left, left->text_start + lo[c.a], c.count, 3);
      colour_from(right, right->text_start + ro[c.b], c.count, 3);
    }
  }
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
      if (*p != '\n' && left->line_hashes[i] != right->line_hashes[i]) {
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
  if (undo_fp) fseeko(undo_fp, 0, SEEK_SET);
}

bool KovBuffer::diff_script(const char* path) {
  FILE* in = path ? fopen(path, "rb") : nullptr;
  if (!in) return false;
  Buffer file(in, 0);
  fclose(in);
  TextDiff d(text_start, static_cast<int>(length()), file.text, file.length, false);
  d.m.process(false);
  FILE* out = fopen("foo", "w");
  if (!out) return false;
  bool ok = d.m.print_script(out);
  return fclose(out) == 0 && ok;
}

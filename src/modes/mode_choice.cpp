// Choosing the mode of a file: by its name against the modes' suffix
// patterns, by its first 32 KB against their magic patterns, by priority,
// and when several modes with dictionaries remain, by trial spelling.
#include <FL/Fl.H>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/file_formats.h"
#include "core/kov_widget.h"
#include "core/regexp.h"
#include "dialogs/query.h"
#include "modes/kov_settings.h"
#include "modes/mode_choice.h"

namespace {

constexpr int SAMPLE_SIZE = 32768;
constexpr int MAX_ALTERNATIVES = 32;
constexpr int MAGIC_WORK = 1024;  // longer magic texts are refused
constexpr int DEFAULT_LAST_LINE = 20000;

bool has_dictionary(const KovMode* m) { return m->main_dictionary && *m->main_dictionary; }

// Whether m is built on `base`, directly or through other modes.
bool derives_from(const KovMode* m, const KovMode* base) {
  for (const KovMode* b = m->base; b; b = b->base)
    if (b == base) return true;
  return false;
}

// Whether the mode's suffix patterns match the file: by its base name, or
// by the whole path for a pattern that names folders (*/completions/*).
bool suffix_matches(const char* patterns, const char* path, const char* base) {
  return Query::match_suffixes(patterns, base) || (strchr(patterns, '/') && Query::match_suffixes(patterns, path));
}

// The suffix candidates that the content keeps: one whose magic finds
// nothing goes only when the text plainly belongs to another candidate (its
// magic matched, and the candidate is not built on it: a base mode's text
// is also the derived mode's). An empty or short file keeps its suffix.
// Then a base mode gives way to a mode built on it: its suffix
// (*.de.txt) refines the base's (*.txt).
void filter_suffix_candidates(std::vector<KovMode*>& cand, const char* text, const char* end) {
  bool ranged;
  std::vector<KovMode*> matched;
  for (KovMode* m : cand) {
    if (!text || !m->magic || !*m->magic) continue;
    int n = re_search(m->magic, text, end, ranged);
    if (n >= 1) {
      m->magic_count = n;
      matched.push_back(m);
    }
  }
  std::vector<KovMode*> kept;
  for (KovMode* m : cand) {
    bool refused = false;
    if (text && m->magic && *m->magic && m->magic_count < 1)
      for (KovMode* other : matched)
        if (other != m && !derives_from(m, other)) refused = true;
    if (!refused) kept.push_back(m);
  }
  if (kept.empty()) kept = cand;
  cand.clear();
  for (KovMode* m : kept) {
    bool refined = false;
    for (KovMode* other : kept)
      if (other != m && derives_from(other, m)) refined = true;
    if (!refined) cand.push_back(m);
  }
}

}  // namespace

int re_search(const char* magic, const char* text, const char* end, bool& ranged) {
  ranged = false;
  if (!magic || strlen(magic) >= MAGIC_WORK) return -1;
  char work[MAGIC_WORK];
  snprintf(work, sizeof work, "%s", magic);
  int first = 1, last = DEFAULT_LAST_LINE;
  char* pattern = work;
  ranged = isdigit(static_cast<unsigned char>(work[0])) != 0;
  if (ranged) {
    char* colon = strchr(work, ':');
    if (colon) {
      int a = 0, b = 0;
      int got = sscanf(work, "%d,%d:", &a, &b);
      first = a;
      last = got == 2 ? b : a;
      pattern = colon + 1;
    }
    if (last < first) {
      fprintf(stderr, "magic: empty range '%s'\n", magic);
      return -1;
    }
  }
  char* alts[MAX_ALTERNATIVES];
  int n = 0;
  for (char* p = pattern; n < MAX_ALTERNATIVES;) {
    alts[n++] = p;
    char* bar = strchr(p, '|');
    if (!bar) break;
    *bar = 0;
    p = bar + 1;
  }
  // The patterns are the editor's regular expressions: a malformed one
  // rejects the whole magic before any line is tried.
  for (int i = 0; i < n; i++) {
    const char* alt = alts[i][0] == '!' ? alts[i] + 1 : alts[i];
    if (*alt && my_re_comp(alt)) return -1;
  }
  // Each line of the sample as a C string.
  std::string lines(text, static_cast<size_t>(end - text));
  std::replace(lines.begin(), lines.end(), '\n', '\0');
  int count = 0;
  for (int i = 0; i < n; i++) {
    bool negative = alts[i][0] == '!';
    const char* alt = negative ? alts[i] + 1 : alts[i];
    if (!*alt) continue;
    my_re_comp(alt);
    const char* p = text;
    for (int line = 1; line <= last && p < end; line++) {
      const char* e = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
      if (!e) e = end;
      char* start;
      if (line >= first && my_re_exec(&lines[static_cast<size_t>(p - text)], start)) {
        if (negative) return 0;
        count++;
      }
      p = e + 1;
    }
  }
  return count;
}

int score_comp(const KovMode* a, const KovMode* b) {
  float d = a->trial_score - b->trial_score;
  if (d * d >= 16) return static_cast<int>(d);
  return a->priority - b->priority;
}

void sort_by_trial_score(std::vector<KovMode*>& cand) {
  if (cand.empty()) return;
  // score_comp is not transitive (scores 0, 3 and 6 can form a cycle),
  // which sorting must never be given. The scores within 4 points of the
  // best count as equal and go by priority; the others follow by score.
  float best = cand[0]->trial_score;
  for (const KovMode* m : cand) best = std::min(best, m->trial_score);
  auto band = [best](const KovMode* m) { return m->trial_score - best < 4 ? best : m->trial_score; };
  std::stable_sort(cand.begin(), cand.end(), [&](const KovMode* a, const KovMode* b) {
    float x = band(a), y = band(b);
    if (x != y) return x < y;
    return a->priority < b->priority;
  });
}

// The first bytes of the file as the editor will see them: inflated when
// gzip, deciphered when enciphered and a key is (or can be) had.
static void read_sample(KovWidget* w, FILE* f, std::vector<unsigned char>& sample) {
  sample.assign(SAMPLE_SIZE + 1, 0);
  size_t n = fread(sample.data(), 1, SAMPLE_SIZE, f);
  rewind(f);
  sample.resize(n);
  if (has_gzip_magic(sample.data(), sample.size())) {
    sample.assign(SAMPLE_SIZE + 1, 0);
    // Through the file already open: the name is never opened again.
    int fd = dup(fileno(f));
    gzFile gz = fd >= 0 ? gzdopen(fd, "rb") : nullptr;
    if (!gz && fd >= 0) close(fd);
    int got = gz ? gzread(gz, sample.data(), SAMPLE_SIZE) : 0;
    if (gz) gzclose(gz);
    rewind(f);
    sample.resize(got > 0 ? got : 0);
  }
  bool aes = sample.size() >= 4 && memcmp(sample.data(), AES_MAGIC, 4) == 0;
  bool rotor = sample.size() >= 4 && memcmp(sample.data(), ROTOR_MAGIC, 4) == 0;
  if (!aes && !rotor) return;
  if (!w->get_key(false)) return;  // at start-up, or cancelled: the sample stays enciphered
  ByteArray plain;
  if (aes) {
    // The cipher stream deciphers whole: the sample is the whole file then.
    std::vector<unsigned char> all;
    unsigned char chunk[65536];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, f)) > 0;) all.insert(all.end(), chunk, chunk + got);
    rewind(f);
    if (all.size() < 4 || memcmp(all.data(), AES_MAGIC, 4) != 0) return;  // a gzip file holding a cipher
    if (KovBuffer::decrypt_buffer(all.data() + 4, all.size() - 4, plain) < 0) return;
  } else {
    plain.assign(sample.begin() + 4, sample.end());
    KovBuffer::rotor_transform(plain.data(), static_cast<int64_t>(plain.size()));
  }
  if (has_gzip_magic(plain.data(), plain.size())) {
    ByteArray inflated;
    mem_inflate(plain.data(), plain.size(), inflated, SAMPLE_SIZE);
    plain.swap(inflated);
  }
  sample.assign(plain.begin(), plain.end());
  if (sample.size() > SAMPLE_SIZE) sample.resize(SAMPLE_SIZE);
}

// Step 7 and 8 of the choice among several candidates.
static KovMode* choose_among(KovWidget* w, std::vector<KovMode*>& cand, bool scored) {
  int with_dict = 0;
  for (KovMode* m : cand) with_dict += has_dictionary(m);
  auto most_matches = [&] {
    KovMode* best = cand[0];
    for (KovMode* m : cand)
      if (m->magic_count >= best->magic_count) best = m;
    return best;
  };
  if (with_dict < 2) {
    bool all_equal = true;
    for (KovMode* m : cand) all_equal &= m->priority == cand[0]->priority;
    if (all_equal) return most_matches();
    KovMode* best = cand[0];
    for (KovMode* m : cand)
      if (m->priority <= best->priority) best = m;
    return best;
  }
  KovMode* best = most_matches();
  if (!has_dictionary(best)) return best;
  for (KovMode* m : cand) {
    m->trial_score = 0;
    if (!scored) continue;
    w->mode = w->mode_in_force = m;
    m->colorise_buffer(w->text_start, w->style_start, w->text_end, 0, true);
    int words = 0, unknown = 0;
    if (KovWidget::count_unknown_words && KovWidget::count_unknown_words(w, words, unknown))
      m->trial_score = words ? 100.0f * unknown / words : 0;
    else
      m->trial_score = 100;
  }
  sort_by_trial_score(cand);
  return cand[0];
}

// The first mode from slot 1 on whose main dictionary holds a word.
static KovMode* fallback(bool text) {
  if (text && KovWidget::dictionary_words)
    for (int i = 1; i < KovSettings::n_modes; i++)
      if (has_dictionary(KovSettings::the_modes[i]) && KovWidget::dictionary_words(KovSettings::the_modes[i]) > 0)
        return KovSettings::the_modes[i];
  return KovSettings::the_modes[0];
}

static KovMode* choose_mode(KovWidget* w, FILE* f, const char* name, bool loaded) {
  KovMode* fundamental = KovSettings::n_modes > 0 ? KovSettings::the_modes[0] : KovWidget::fundamental_mode;
  if (w->monoline || w->diff_pane || (w->host && w->host->forces_fundamental(w))) return fundamental;
  std::vector<unsigned char> own;
  const unsigned char* sample = nullptr;
  size_t sample_len = 0;
  if (loaded) {
    sample = w->text_start;
    sample_len = static_cast<size_t>(std::min<int64_t>(w->length(), SAMPLE_SIZE));
  } else if (f) {
    read_sample(w, f, own);
    sample = own.data();
    sample_len = own.size();
    if (!has_gzip_magic(sample, sample_len) &&
        (KovBuffer::file_type(sample, static_cast<int64_t>(sample_len)) & KovBuffer::FILE_BINARY))
      return fundamental;
  }
  // Plain ASCII is text too: an English file is nothing else.
  bool text = sample && (KovBuffer::file_type(sample, static_cast<int64_t>(sample_len)) &
                         (KovBuffer::FILE_ISO | KovBuffer::FILE_UTF8 | KovBuffer::FILE_ASCII)) != 0;
  if (KovSettings::n_modes < 2) return fallback(text);

  std::vector<KovMode*> cand;
  if (!loaded && name) {
    const char* base = strrchr(name, '/');
    base = base ? base + 1 : name;
    for (int i = 1; i < KovSettings::n_modes; i++) {
      KovMode* m = KovSettings::the_modes[i];
      if (!m->suffix || !*m->suffix) continue;
      std::string gz = std::string(m->suffix) + ".gz";
      if (suffix_matches(m->suffix, name, base) || suffix_matches(gz.c_str(), name, base)) cand.push_back(m);
    }
    if (cand.size() == 1) return cand[0];
  }
  for (int i = 0; i < KovSettings::n_modes; i++) KovSettings::the_modes[i]->magic_count = 0;
  const char* st = reinterpret_cast<const char*>(sample);
  bool ranged;
  if (sample) {
    if (!cand.empty()) {
      filter_suffix_candidates(cand, st, st + sample_len);
    } else {
      for (int i = 1; i < KovSettings::n_modes; i++) {
        KovMode* m = KovSettings::the_modes[i];
        if (!m->magic || !*m->magic) continue;
        int n = re_search(m->magic, st, st + sample_len, ranged);
        if (n >= 1) {
          m->magic_count = n;
          cand.push_back(m);
        }
      }
      if (cand.empty()) return fallback(text);
    }
  } else if (cand.empty()) {
    return fallback(text);
  } else {
    filter_suffix_candidates(cand, nullptr, nullptr);
  }
  if (cand.size() == 1) return cand[0];
  // Trial spelling needs the text in the widget.
  bool scored = (loaded || f) && KovWidget::count_unknown_words;
  if (scored && !loaded && f) {
    rewind(f);
    w->KovBuffer::load_file(f, name, false);
    rewind(f);
  }
  return choose_among(w, cand, scored);
}

void KovWidget::set_mode(FILE* f, const char* name, bool loaded) {
  set_mode(choose_mode(this, f, name, loaded), true);
}

void KovWidget::set_mode(KovMode* m, bool update_window) {
  if (!m) return;
  mode = mode_in_force = m;
  submode_style = -1;
  line_numbers = !monoline && m->display_line_number;
  set_tab_equiv(m->tab_size);
  spell_on = m->auto_spell_check;
  // A file keeps its character set; text without one (empty, or plain
  // ASCII) takes the mode's.
  if (length() == 0 || (file_flags & 15) == FILE_ASCII) utf8_charset = m->utf8;
  // The mode's wrap setting turns folding on or off, for both panes.
  if (!monoline && bool(folded) != bool(m->auto_wrap)) {
    folded = m->auto_wrap;
    if (twin) twin->folded = folded;
    if (!folded) unfold_buffer();
  }
  // Styles 1 and 2 keep the widget's mark colours.
  colours[0] = m->colour[0];
  styles[0].font = static_cast<unsigned char>(m->style_attr[0] & 0xff);
  for (int k = 3; k < MODE_STYLES; k++) {
    colours[k] = m->colour[k];
    styles[k] = {static_cast<unsigned char>(m->style_attr[k] & 0xff), static_cast<unsigned char>(m->style_attr[k] >> 8)};
  }
  for (int i = 0; i < MODE_USER_FONTS; i++) {
    if (m->user_font[i] <= 0) continue;
    font_id[13 + i] = m->user_font[i];
    font_delta[13 + i] = m->user_font_size[i];
  }
  current_slot = -1;
  line_height = std::max(1, char_height + m->line_spacing_offset);
  if (!monoline) visible_lines = std::max(0, (h() - 4) / line_height);
  if (update_window && host) host->mode_changed(this);
  // The other pane draws the same style bytes: it takes the same mode.
  if (auto* other = static_cast<KovWidget*>(twin)) {
    if (other->mode != m) other->set_mode(m, update_window);
  }
}

void KovWidget::show_submode(int style_byte) {
  int code = style_byte & 31;
  if (submode_style >= 0 && (submode_style & 31) == code) return;
  if (style_change_cb) style_change_cb(this, code);
  submode_style = style_byte;
  KovMode* sub = mode && code >= 3 && code < KovMode::n_style_code ? mode->submodes[code] : nullptr;
  KovMode* was = mode_in_force;
  mode_in_force = sub ? sub : mode;
  if (mode_in_force != was && host) host->submode_changed(this);
}

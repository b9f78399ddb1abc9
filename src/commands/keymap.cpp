// Keymaps: KEY_CODES slots indexed by key code, built from key binding texts.
// A multi-key sequence lives in prefix slots: the slot's command is `prefix`
// and its argument the nested map of the next key, owned by the slot.
//
// Binding text, one binding per line:
//   [blanks] keys blanks command-name [blanks] ["(" argument ")"]
// The argument ends at the first ')' not preceded by '\'; "\)" stands for ')'.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/kov_widget.h"

// Codes of the `^` forms other than ^@..^_ (the control characters).
static int ctrl_punct(char c) {
  switch (c) {
    case ':': return 143;
    case ';': return 144;
    case '<': return 145;
    case '=': return 146;
    case '>': return 147;
    case '+': return 148;
    case '-': return 149;
    case '!': return 150;
  }
  return -1;
}

// ^$L .. ^$>: Ctrl with the special keys.
static int ctrl_special(char c) {
  switch (c) {
    case 'L': return 137;
    case 'R': return 138;
    case 'U': return 139;
    case 'D': return 140;
    case 'T': return 142;
    case '<': return 155;
    case '>': return 156;
  }
  return -1;
}

// $L .. $T: the special keys.
static int special(char c) {
  switch (c) {
    case 'E': return 27;
    case 'S': return 32;
    case 'L': return 128;
    case 'R': return 129;
    case 'U': return 130;
    case 'D': return 131;
    case 'P': return 132;
    case 'N': return 133;
    case '<': return 134;
    case '>': return 135;
    case 'I': return 136;
    case 'T': return 141;
  }
  return -1;
}

// $$L .. $$S: Shift with the special keys.
static int shift_special(char c) {
  switch (c) {
    case 'L': return 151;
    case 'R': return 152;
    case 'U': return 153;
    case 'D': return 154;
    case '<': return 157;
    case '>': return 158;
    case 'S': return 159;
  }
  return -1;
}

int KovWidget::next_key(const char*& text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  int code = -1;
  int used = 1;
  unsigned char c = p[0];
  if (c == '\0') return -1;
  unsigned char c1 = p[1];
  switch (c) {
    case '^':
      used = 2;
      if (c1 >= 64 && c1 <= 95) code = c1 & 31;
      else if (c1 == '?') code = 127;
      else if (c1 >= '0' && c1 <= '9') code = 352 + (c1 - '0');
      else if (c1 == '$' && p[2]) { code = ctrl_special(p[2]); used = 3; }
      else code = ctrl_punct(c1);
      break;
    case '$':
      used = 2;
      if (c1 == '$' && p[2]) { code = shift_special(p[2]); used = 3; }
      else if (c1 == '^' && p[2] >= 'A' && p[2] <= 'Z') { code = 256 + (p[2] - 'A'); used = 3; }
      else if (c1) code = special(c1);
      break;
    case '@':
      used = 2;
      // Meta with a digit gives the codes that the key handler produces for it.
      if (c1 >= 32 && c1 <= 95) code = c1 + 256;
      else if (c1 >= 96 && c1 <= 127) code = c1 + 224;
      break;
    case '\\':
      used = 2;
      if (c1) code = c1;
      break;
    default:
      code = c;
  }
  if (code < 0) return -1;
  text += used;
  return code;
}

// Parses a whole key sequence; false (with the fault's position) when a key
// in it is not in the notation.
static bool parse_keys(const char* keys, std::vector<int>& codes, const char** fault) {
  codes.clear();
  const char* p = keys;
  while (*p) {
    const char* at = p;
    int code = KovWidget::next_key(p);
    if (code < 0) {
      if (fault) *fault = at;
      return false;
    }
    codes.push_back(code);
  }
  if (codes.empty()) {
    if (fault) *fault = keys;
    return false;
  }
  return true;
}

static void free_slot_arg(KovMap& slot) {
  if (!slot.arg) return;
  if (slot.cmd == &KovWidget::prefix) KovWidget::delete_keymap(static_cast<KovMap*>(slot.arg));
  else free(slot.arg);
  slot.arg = nullptr;
}

static KovMap* new_keymap(KovCmd fill) {
  KovMap* map = new KovMap[KEY_CODES];
  for (int i = 0; i < KEY_CODES; i++) map[i].cmd = fill;
  return map;
}

static KovMap* entry_for_codes(KovMap* map, const std::vector<int>& codes) {
  for (size_t i = 0; i + 1 < codes.size(); i++) {
    KovMap& slot = map[codes[i]];
    if (slot.cmd != &KovWidget::prefix) {
      // The other keys after the new prefix keep doing what the key did.
      KovMap* nested = new_keymap(slot.cmd);
      free_slot_arg(slot);
      slot.cmd = &KovWidget::prefix;
      slot.arg = nested;
    }
    map = static_cast<KovMap*>(slot.arg);
  }
  KovMap& last = map[codes.back()];
  // Rebinding a prefix key as a plain key drops every binding behind it.
  bool was_prefix = last.cmd == &KovWidget::prefix;
  free_slot_arg(last);
  if (was_prefix) last.cmd = &KovWidget::unbound_command;
  return &last;
}

KovMap* KovWidget::find_keymap_entry(KovMap* map, const char* keys) {
  std::vector<int> codes;
  if (!map || !keys || !parse_keys(keys, codes, nullptr)) return nullptr;
  return entry_for_codes(map, codes);
}

KovMap* KovWidget::make_keymap(const char* text, bool full) {
  KovMap* map = new_keymap(&KovWidget::unbound_command);
  if (full) {
    for (int c = 32; c <= 126; c++) map[c].cmd = &KovWidget::self_insert;
    for (int c = 161; c <= 255; c++) map[c].cmd = &KovWidget::self_insert;
  }
  return override_keymap(text, map);
}

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

// One line of a binding text (without its newline). Faulty lines are reported
// on standard error and leave the map as it was.
static void apply_binding_line(const std::string& line, int line_no, KovMap* map) {
  size_t i = 0, n = line.size();
  while (i < n && is_blank(line[i])) i++;
  if (i == n) return;
  size_t k = i + 1;
  while (k < n && !is_blank(line[k])) k++;
  size_t key_at = i;
  std::string keys = line.substr(i, k - i);
  i = k;
  while (i < n && is_blank(line[i])) i++;
  k = i;
  while (k < n && !is_blank(line[k]) && line[k] != '(') k++;
  std::string name = line.substr(i, k - i);
  i = k;
  while (i < n && is_blank(line[i])) i++;
  bool has_arg = false;
  std::string arg;
  if (i < n && line[i] == '(') {
    size_t j = i + 1;
    for (; j < n && line[j] != ')'; j++) {
      if (line[j] == '\\' && j + 1 < n && line[j + 1] == ')') j++;
      arg += line[j];
    }
    if (j == n) {
      fprintf(stderr, "Unclosed argument for key '%s' (line %d)\n", keys.c_str(), line_no);
      return;
    }
    has_arg = true;
  }
  std::vector<int> codes;
  const char* fault = nullptr;
  if (!parse_keys(keys.c_str(), codes, &fault)) {
    // Three characters of the line from the fault on.
    fprintf(stderr, "Invalid key specification: '%3.3s'\n", line.c_str() + key_at + (fault - keys.c_str()));
    fprintf(stderr, "  in line %d: %s\n", line_no, line.c_str());
    return;
  }
  KeyCommand** row = KovWidget::intern(name.data(), static_cast<int>(name.size()), true);
  if (name.empty() || !row) {
    fprintf(stderr, "Unknown command '%s' for key '%s'\n", name.c_str(), keys.c_str());
    return;
  }
  KovMap* slot = entry_for_codes(map, codes);
  slot->cmd = (*row)->cmd;
  if (has_arg) {
    char* copy = static_cast<char*>(malloc(arg.size() + 1));
    if (copy) memcpy(copy, arg.c_str(), arg.size() + 1);
    slot->arg = copy;
  }
}

// The whole text is applied, however long: a user's key table is never cut.
KovMap* KovWidget::override_keymap(const char* text, KovMap* map) {
  if (!text || !map) return map;
  int line_no = 1;
  for (const char* p = text; *p;) {
    const char* e = strchr(p, '\n');
    size_t len = e ? size_t(e - p) : strlen(p);
    apply_binding_line(std::string(p, len), line_no++, map);
    p += len;
    if (*p == '\n') p++;
  }
  return map;
}

KovMap* KovWidget::duplicate_keymap(const KovMap* map) {
  if (!map) return nullptr;
  KovMap* copy = new KovMap[KEY_CODES];
  for (int i = 0; i < KEY_CODES; i++) {
    copy[i].cmd = map[i].cmd;
    if (!map[i].arg) continue;
    if (map[i].cmd == &KovWidget::prefix) {
      copy[i].arg = duplicate_keymap(static_cast<const KovMap*>(map[i].arg));
    } else {
      const char* s = static_cast<const char*>(map[i].arg);
      size_t n = strlen(s) + 1;
      char* d = static_cast<char*>(malloc(n));
      if (d) memcpy(d, s, n);
      copy[i].arg = d;
    }
  }
  return copy;
}

void KovWidget::delete_keymap(KovMap* map) {
  if (!map) return;
  for (int i = 0; i < KEY_CODES; i++) free_slot_arg(map[i]);
  delete[] map;
}

static bool listed(KovCmd cmd) {
  return cmd && cmd != &KovWidget::unbound_command && cmd != &KovWidget::self_insert &&
         cmd != &KovWidget::default_search;
}

static void append_binding(std::string& out, const KovMap& slot) {
  const char* name = slot.cmd == &KovWidget::prefix ? "prefix" : KovWidget::command_name(slot.cmd);
  out += name ? name : "?";
  if (slot.arg && slot.cmd != &KovWidget::prefix) {
    out += " (";
    out += static_cast<const char*>(slot.arg);
    out += ")";
  }
  out += '\n';
}

// The listing of the wall chart: the single keys, then one paragraph per
// prefix key with the keys behind it (one level).
void KovWidget::keymap_to_string(const KovMap* map, std::string& out) {
  if (!map) return;
  char head[64];
  for (int c = 0; c < KEY_CODES; c++) {
    if (!listed(map[c].cmd) || map[c].cmd == &KovWidget::prefix) continue;
    snprintf(head, sizeof head, "%-17.17s ", key_name[c]);
    out += head;
    append_binding(out, map[c]);
  }
  for (int c = 0; c < KEY_CODES; c++) {
    if (map[c].cmd != &KovWidget::prefix || !map[c].arg) continue;
    const KovMap* nested = static_cast<const KovMap*>(map[c].arg);
    out += '\n';
    for (int k = 0; k < KEY_CODES; k++) {
      if (!listed(nested[k].cmd)) continue;
      if (c == 27) snprintf(head, sizeof head, "%s%s%-13.15s ", key_name[c], " ", key_name[k]);
      else snprintf(head, sizeof head, "%s%s%-15.15s ", key_name[c], "", key_name[k]);
      out += head;
      append_binding(out, nested[k]);
    }
  }
}

static bool arg_matches(const KovMap& slot, const char* text) {
  if (!text) return true;
  return slot.arg && strcmp(static_cast<const char*>(slot.arg), text) == 0;
}

// Entries that would not fit the 256-byte result are left out whole.
static void add_key_entry(char* buf, size_t& len, const char* a, const char* sep, const char* b) {
  size_t need = (len ? 2 : 0) + strlen(a) + strlen(sep) + strlen(b);
  if (len + need >= 256) return;
  len += snprintf(buf + len, 256 - len, "%s%s%s%s", len ? ", " : "", a, sep, b);
}

const char* KovWidget::function_to_key(const KovMap* map, KovCmd cmd, const char* text) {
  static char buf[256];
  if (!map || !listed(cmd)) return nullptr;
  size_t len = 0;
  buf[0] = '\0';
  for (int c = 0; c < KEY_CODES; c++)
    if (map[c].cmd == cmd && arg_matches(map[c], text)) add_key_entry(buf, len, key_name_html[c], "", "");
  for (int c = 0; c < KEY_CODES; c++) {
    if (map[c].cmd != &KovWidget::prefix || !map[c].arg) continue;
    const KovMap* nested = static_cast<const KovMap*>(map[c].arg);
    for (int k = 0; k < KEY_CODES; k++) {
      if (nested[k].cmd != cmd || !arg_matches(nested[k], text)) continue;
      add_key_entry(buf, len, key_name_html[c], c == 27 ? " " : "", k == 13 ? "^M" : key_name_html[k]);
    }
  }
  return len ? buf : nullptr;
}

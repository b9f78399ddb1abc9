// Latin-1 letters of a UTF-8 text kept apart from the codes after them.
//
// In a UTF-8 buffer a Latin-1 letter (0xC0..0xF7) is one byte, and so are
// the emoji, the euro sign, oe and the Latin-1 signs (0x80..0xBF). A letter
// followed by such bytes reads, when saved, as one UTF-8 sequence with them:
// "É" before "😀" would save as U+0240. Loading writes such a letter as its
// raw UTF-8; after an edit, the letter the edit brought next to such codes
// is kept apart from them in one of two ways, each of which the save reads
// back as the characters they were:
// - a letter before a stretch that was inserted or rewritten becomes its
//   raw UTF-8 (C3 xx): the bytes from the point back, and so what a command
//   has just inserted, stay as they are;
// - the code at the end of a change (after an insertion, where a deletion
//   was) becomes its raw UTF-8: the letter typed or kept stays one byte, and
//   a character typed as its lead byte first still finds that byte before
//   the point.
// A byte 0xC0 and above whose sequence reaches across the end of a change
// is taken for a letter: changes are made between whole characters, and a
// command that rewrites a character in steps holds the check until its last
// step. The rewrites are logged as edits, so undo gives back each text byte
// for byte, and only the few bytes at the ends of a change are looked at.
#include <algorithm>

#include "core/char_bounds.h"
#include "core/char_code.h"
#include "core/kov_buffer.h"

void KovBuffer::hold_letters() {
  if (letters_held_++ == 0) held_from_ = held_to_ = -1;
}

void KovBuffer::release_letters(bool inside) {
  if (letters_held_ <= 0 || --letters_held_ > 0) return;
  int64_t from = held_from_, to = held_to_;
  held_from_ = held_to_ = -1;
  if (from >= 0) keep_letters_apart(from, to, inside);
}

void KovBuffer::letters_changed(int64_t from, int64_t removed, int64_t added) {
  if (!utf8_charset || replaying || widening_) return;
  if (letters_held_ == 0) {
    keep_letters_apart(from, from + added);
    return;
  }
  if (held_from_ < 0) {
    held_from_ = from;
    held_to_ = from + added;
    return;
  }
  // The held stretch as the text is now, grown to take this change in.
  int64_t to = held_to_;
  if (to >= from + removed) to += added - removed;
  else if (to > from) to = from + added;
  held_from_ = std::min(held_from_, from);
  held_to_ = std::max(to, from + added);
}

int64_t KovBuffer::letter_joined_across(int64_t b) const {
  return ::letter_joined_across(text_start, b, length());
}

void KovBuffer::point_out_of_char(KovBuffer* v) {
  int64_t q = letter_joined_across(v->point - text_start);
  if (q < 0) return;
  // Within one character: no line end is crossed.
  int64_t end = q + utf8_valid_len(text_start + q, text_end);
  v->point = v->text_start + end;
  v->style_point = v->style_start + end;
}

void KovBuffer::points_outside_chars() {
  if (!utf8_charset) return;
  for (KovBuffer* v : {this, twin}) {
    if (!v) continue;
    point_out_of_char(v);
    for (unsigned char*& m : v->mark) {
      int64_t q = m ? letter_joined_across(m - text_start) : -1;
      if (q >= 0) m = text_start + q + utf8_valid_len(text_start + q, text_end);
    }
  }
}

int64_t KovBuffer::keep_letters_apart(int64_t from, int64_t to, bool inside) {
  if (from < 0 || from > to || to > length()) return -1;
  widening_ = true;
  int64_t q = -1;
  if (!inside) {
    if (letter_joined_across(to) >= 0) widen_byte(to);
    q = to > from ? letter_joined_across(from) : -1;
    if (q >= 0) widen_byte(q);
  } else if (to > from) {
    // The stretch's own letter at its end, and its own code at its start.
    int64_t e = letter_joined_across(to);
    if (e >= from) widen_byte(e);
    if (letter_joined_across(from) >= 0) widen_byte(from);
  }
  widening_ = false;
  // The other pane's point, where a character was rewritten in steps (the
  // first byte overwritten, the others inserted at that point), would be
  // left inside it.
  if (twin) point_out_of_char(twin);
  return q;
}

// The byte at offset `at`, a letter or a code, becomes its UTF-8: its first
// byte in place, the others inserted after it, so that marks and points
// before the character stay before it and those after it stay after it.
void KovBuffer::widen_byte(int64_t at) {
  unsigned char seq[4];
  int k = static_cast<int>(iso2utf8(text_start + at, seq, 1));
  if (k < 2) return;
  int64_t pt = point - text_start;
  bool twin_after = twin && twin->point - text_start == at + 1;
  int lines_between = pt > at ? static_cast<int>(count_newlines(text_start + at, point)) : 0;
  point = text_start + at;
  style_point = style_start + at;
  cur_line -= lines_between;
  if (monoline) {
    // A prompt's line: nothing logs, and nothing overwrites there.
    delete_char(1);
    insert_string(seq, k, nullptr);
  } else {
    replace_string(seq, 1);
    insert_string(seq + 1, k - 1, nullptr);
  }
  int64_t np = pt > at ? pt + k - 1 : pt;
  point = text_start + np;
  style_point = style_start + np;
  cur_line += lines_between;
  if (twin_after) {
    twin->point = text_start + at + k;
    twin->style_point = twin->style_start + at + k;
  }
}

// Undo takes a replace-all back one replacement at a time, through the
// texts that making them one at a time passes through: the first k made,
// the text after the k-th still as it was. Each of those must keep its
// letters apart as the last one does, so the check runs at both ends of
// each replacement, over the text as it stands once that replacement is
// made. A code that would continue a letter before it is written as its
// raw UTF-8 inside the replacement; a letter inside the replacement that
// the codes after it would continue likewise; a letter before an empty
// replacement joins the replacement, which writes it as raw UTF-8.
int64_t KovBuffer::keep_replacements_apart(ReplacementList& list) const {
  const unsigned char* t = text_start;
  const int64_t len = length();
  // A letter joins only a code (0x80..0xBF) right after it: a replacement
  // with none at either end needs no look, and most texts have none at all.
  auto code = [](unsigned char c) { return c >= 0x80 && c < 0xC0; };
  auto looked_at = [&](const std::string* text, const ReplacementList::Item& x) {
    bool starts = text ? !text->empty() && code((*text)[0]) : x.len > 0 && code(list.pool()[x.at]);
    return starts || (x.end < len && code(t[x.end]));
  };
  ReplacementList::Cursor c = list.begin();
  while (!c.at_end() && !looked_at(nullptr, *c)) c.next();
  if (c.at_end()) return 0;
  // Rare: the list unpacked, and packed again if anything changes.
  const size_t first = static_cast<size_t>(c.index());
  std::vector<ReplacementList::Item> r;
  r.reserve(static_cast<size_t>(list.count()));
  for (c = list.begin(); !c.at_end(); c.next()) r.push_back(*c);
  const std::string pool(reinterpret_cast<const char*>(list.pool()), static_cast<size_t>(list.pool_size()));
  std::vector<std::string> texts(r.size());
  int64_t shift = 0;  // what the replacements add to the text's length
  for (size_t i = 0; i < r.size(); i++) {
    texts[i] = pool.substr(r[i].at, r[i].len);
    shift += r[i].len - (r[i].end - r[i].start);
  }
  auto widened = [](unsigned char c) {
    unsigned char s[4];
    return std::string(reinterpret_cast<char*>(s), iso2utf8(&c, s, 1));
  };
  bool changed = false;
  for (size_t j = first; j < r.size(); j++) {
    if (!looked_at(&texts[j], r[j])) continue;
    // At most both ends once each, and a letter taken in before.
    for (int pass = 0; pass < 4; pass++) {
      // Up to three bytes before the replacement as the text has them
      // then, with where each came from: the old text (origin -1, offset)
      // or a replacement's text (its index, offset in it).
      struct Byte {
        unsigned char c;
        int64_t from;
        int64_t at;
      };
      std::vector<Byte> before;
      int64_t p = r[j].start;
      for (size_t k = j; before.size() < 3;) {
        int64_t gap_start = k > 0 ? r[k - 1].end : 0;
        while (p > gap_start && before.size() < 3) {
          p--;
          before.push_back({t[p], -1, p});
        }
        if (before.size() == 3 || k == 0) break;
        k--;
        const std::string& s = texts[k];
        for (size_t x = s.size(); x-- > 0 && before.size() < 3;)
          before.push_back({static_cast<unsigned char>(s[x]), static_cast<int64_t>(k), static_cast<int64_t>(x)});
        p = r[k].start;
      }
      std::reverse(before.begin(), before.end());
      std::string buf;
      for (const Byte& b : before) buf += static_cast<char>(b.c);
      const int64_t b0 = static_cast<int64_t>(buf.size());
      buf += texts[j];
      const int64_t b1 = static_cast<int64_t>(buf.size());
      buf.append(reinterpret_cast<const char*>(t + r[j].end), std::min<int64_t>(3, len - r[j].end));
      const unsigned char* u = reinterpret_cast<const unsigned char*>(buf.data());
      const int64_t n = static_cast<int64_t>(buf.size());
      int64_t q = ::letter_joined_across(u, b0, n);
      if (q >= 0 && b1 > b0) {
        texts[j] = widened(u[b0]) + texts[j].substr(1);
      } else if (q >= 0) {
        const Byte& lead = before[q];
        if (lead.from >= 0) {
          std::string& s = texts[lead.from];
          s = s.substr(0, lead.at) + widened(lead.c) + s.substr(lead.at + 1);
        } else {
          texts[j] = widened(lead.c) + std::string(reinterpret_cast<const char*>(t + lead.at + 1), r[j].start - lead.at - 1) +
                     texts[j];
          r[j].start = lead.at;
        }
      } else if (b1 > b0 && (q = ::letter_joined_across(u, b1, n)) >= b0) {
        std::string& s = texts[j];
        s = s.substr(0, q - b0) + widened(u[q]) + s.substr(q - b0 + 1);
      } else {
        break;
      }
      changed = true;
    }
  }
  if (!changed) return 0;
  int64_t grown = -shift;
  ReplacementList packed;
  for (size_t i = 0; i < r.size(); i++) {
    if (!packed.add(r[i].start, r[i].end, texts[i].data(), static_cast<int64_t>(texts[i].size())))
      byte_array_out_of_memory(texts[i].size());
    grown += static_cast<int64_t>(texts[i].size()) - (r[i].end - r[i].start);
  }
  list = std::move(packed);
  return grown;
}

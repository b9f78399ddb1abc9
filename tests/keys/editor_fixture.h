#pragma once
// An editing widget in an unshown window, with a private HOME, for tests that
// drive the key dispatcher.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/kov_widget.h"

class TempHomeAndDisplay : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/orvn-keys-XXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("HOME", dir_.c_str(), 1);
    KovBuffer::home_dir = dir_;
    if (getenv("DISPLAY")) Fl::screen_count();  // opens the display
    KovWidget::init_command_table();
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }
  std::string dir_;
};

// Key codes of a sequence in the binding notation, newlines ignored; false
// when the notation is invalid.
inline bool parse_keys(const char* spec, std::vector<int>& codes) {
  for (const char* p = spec; *p;) {
    if (*p == '\n') {
      p++;
      continue;
    }
    int code = KovWidget::next_key(p);
    if (code < 0) return false;
    codes.push_back(code);
  }
  return true;
}

// A letter beyond ASCII typed as a keyboard sends it: a key press whose text
// is the letter's UTF-8.
inline void type_letter(KovWidget* to, const std::string& utf8) {
  static char text[16];
  snprintf(text, sizeof text, "%s", utf8.c_str());
  const unsigned char* u = reinterpret_cast<const unsigned char*>(text);
  int k = u[0] < 0xE0 ? 1 : u[0] < 0xF0 ? 2 : 3;
  unsigned cp = u[0] & (0x3F >> k);
  for (int i = 1; i <= k && u[i]; i++) cp = cp << 6 | (u[i] & 0x3F);
  Fl::e_keysym = static_cast<int>(0x1000000 + cp);  // X's keysym of a Unicode letter
  Fl::e_text = text;
  Fl::e_length = static_cast<int>(strlen(text));
  Fl::e_state = 0;
  to->handle(FL_KEYDOWN);
}

// As parse_keys, but each UTF-8 letter (a lead byte 0xC2 or above and the
// continuation bytes after it) is a letter typed as text: its code is
// -1 - its index in `letters`.
inline bool parse_keys_and_letters(const char* spec, std::vector<int>& codes, std::vector<std::string>& letters) {
  for (const char* p = spec; *p;) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\n') {
      p++;
      continue;
    }
    if (c >= 0xC2) {
      const char* q = p + 1;
      while ((static_cast<unsigned char>(*q) & 0xC0) == 0x80) q++;
      letters.emplace_back(p, q);
      codes.push_back(-static_cast<int>(letters.size()));
      p = q;
      continue;
    }
    int code = KovWidget::next_key(p);
    if (code < 0) return false;
    codes.push_back(code);
  }
  return true;
}

class Editor {
 public:
  Editor() : win_(640, 480) {
    w = new KovWidget(0, 0, 640, 480);
    win_.end();
  }
  // Text with a '|' marking the point.
  void load(const std::string& marked) {
    size_t at = marked.find('|');
    std::string text = at == std::string::npos ? marked : marked.substr(0, at) + marked.substr(at + 1);
    w->insert_string(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()),
                     nullptr);
    w->set_point(w->text_start + (at == std::string::npos ? 0 : at));
  }
  std::string marked() const {
    std::string text(reinterpret_cast<const char*>(w->text_start), w->length());
    return text.insert(w->point - w->text_start, "|");
  }
  // Feeds a key sequence in the binding notation; newlines are ignored.
  // False when the notation is invalid.
  bool keys(const char* spec) {
    std::vector<int> codes;
    std::vector<std::string> letters;
    if (!(letters_as_text ? parse_keys_and_letters(spec, codes, letters) : parse_keys(spec, codes))) return false;
    for (int code : codes) {
      if (code < 0) type_letter(w, letters[-code - 1]);
      else w->key_to_command(code);
      if (needs.empty() && w->last_message.rfind("Not yet available: ", 0) == 0)
        needs = w->last_message.substr(19);
    }
    return true;
  }
  KovWidget* w;
  std::string needs;  // the first command met that has not landed yet
  bool letters_as_text = false;  // UTF-8 letters in the keys are typed as text

 private:
  Fl_Window win_;
};

inline bool have_display() { return getenv("DISPLAY") != nullptr; }

#pragma once
// An editing widget in an unshown window, with a private HOME, for tests that
// drive the key dispatcher.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <cstdlib>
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
    if (!parse_keys(spec, codes)) return false;
    for (int code : codes) {
      w->key_to_command(code);
      if (needs.empty() && w->last_message.rfind("Not yet available: ", 0) == 0)
        needs = w->last_message.substr(19);
    }
    return true;
  }
  KovWidget* w;
  std::string needs;  // the first command met that has not landed yet

 private:
  Fl_Window win_;
};

inline bool have_display() { return getenv("DISPLAY") != nullptr; }

#pragma once
// An editing window whose keys are fed one by one: to the view, or to the
// prompt line while a question is open, so commands that ask (incremental
// search, query-replace) are driven by the same key texts as the rest.
#include <FL/Fl.H>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/kov_edit.h"
#include "commands/query_replace.h"
#include "core/kov_widget.h"
#include "dialogs/query.h"
#include "modes/kov_mode.h"
#include "editor_fixture.h"

class WindowEditor {
 public:
  WindowEditor() {
    // A window of a program just started: no pattern of an earlier case is
    // offered as the default of a search, so a search typed twice finds
    // what it finds in the real program instead of the two patterns joined.
    KovBuffer::search_pattern[0] = 0;
    KovBuffer::regexp_pattern[0] = 0;
    KovBuffer::prev_was_forward = true;
    find_pattern[0] = 0;
    repl_pattern[0] = 0;
    win = new KovEdit(60, 20, -1, -1, -1, nullptr);
    // FLTK draws a new window (and drawing folds long lines) only after its
    // first expose: a case must not race the X server for it.
    win->window->wait_for_expose();
    Fl::wait(0.01);
  }
  ~WindowEditor() {
    Fl::remove_timeout(tick, this);
    while (KovEdit::the_windows) KovEdit::the_windows->close(2, false);
    Fl::wait(0.01);
  }
  KovWidget* view() const { return win->view; }
  void load(const std::string& marked) {
    size_t at = marked.find('|');
    std::string text = at == std::string::npos ? marked : marked.substr(0, at) + marked.substr(at + 1);
    view()->insert_string(reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()), nullptr);
    view()->set_point(view()->text_start + (at == std::string::npos ? 0 : at));
  }
  std::string marked() const {
    std::string text(reinterpret_cast<const char*>(view()->text_start), view()->length());
    return text.insert(view()->point - view()->text_start, "|");
  }
  // Feeds keys in the binding notation (newlines ignored) to a pane (the
  // view unless given); false when the notation is invalid. A question
  // still open when the keys run out is cancelled.
  bool keys(const char* spec, KovWidget* pane = nullptr) {
    target_ = pane;
    codes_.clear();
    letters_.clear();
    next_ = 0;
    if (!(letters_as_text ? parse_keys_and_letters(spec, codes_, letters_) : parse_keys(spec, codes_))) return false;
    Fl::add_timeout(0.001, tick, this);
    while (next_ < codes_.size()) feed();
    Fl::remove_timeout(tick, this);
    return true;
  }
  Query* open_question() const {
    for (KovEdit* e = KovEdit::the_windows; e; e = e->next)
      if (e->query && e->query->active) return e->query;
    return nullptr;
  }
  std::vector<std::string> asked;  // labels of the questions asked
  std::string needs;               // the first command met that has not landed yet
  bool letters_as_text = false;    // UTF-8 letters in the keys are typed as text
  KovEdit* win;

 private:
  void feed() {
    int code = codes_[next_++];
    if (Query* q = open_question()) {
      if (code < 0) type_letter(q->input, letters_[-code - 1]);
      else q->input->key_to_command(code);
      return;
    }
    KovWidget* v = target_ ? target_ : view();
    if (code < 0) type_letter(v, letters_[-code - 1]);
    else v->key_to_command(code);
    if (needs.empty() && v->last_message.rfind("Not yet available: ", 0) == 0)
      needs = v->last_message.substr(19);
  }
  // Runs inside a question's modal loop.
  static void tick(void* data) {
    auto* self = static_cast<WindowEditor*>(data);
    if (Query* q = self->open_question()) {
      const char* label = q->label_box->label();
      if (self->asked.empty() || self->last_query_ != q || self->last_label_ != label) {
        self->asked.push_back(label ? label : "");
        self->last_query_ = q;
        self->last_label_ = label ? label : "";
      }
      if (self->next_ < self->codes_.size()) self->feed();
      else q->cancel();  // never hang a test
    }
    Fl::repeat_timeout(0.001, tick, data);
  }
  std::vector<int> codes_;
  std::vector<std::string> letters_;
  size_t next_ = 0;
  KovWidget* target_ = nullptr;
  Query* last_query_ = nullptr;
  std::string last_label_;
};

// The keymap a view's keys are looked up in (its mode's, or the built-in one
// of its kind), as a slot that a test may rebind.
inline KovMap*& keymap_of(KovWidget* v) {
  if (v->mode && v->mode->keymap) return v->mode->keymap;
  return v->monoline ? KovWidget::mono_trans_table : KovWidget::default_trans_table;
}

// The keymap of the input line of a window's questions.
inline KovMap*& question_keymap(WindowEditor& ed) {
  KovWidget* input = ed.win->query ? ed.win->query->input : nullptr;
  return input ? keymap_of(input) : KovWidget::mono_trans_table;
}

// Keys bound in a keymap while a test runs, as a configuration binds them.
// The bound keymaps stay allocated to the end: a widget may keep a nested
// map of one.
class BoundKeys {
 public:
  // Added to the keymap a view uses.
  BoundKeys(KovWidget* v, const char* bindings) : BoundKeys(keymap_of(v), bindings) {}
  BoundKeys(KovMap*& in_use, const char* bindings) : in_use_(in_use), keep_(in_use) {
    static auto* made = new std::map<std::pair<KovMap*, std::string>, KovMap*>;
    KovMap*& bound = (*made)[{keep_, bindings}];
    if (!bound) bound = KovWidget::override_keymap(bindings, KovWidget::duplicate_keymap(keep_));
    in_use_ = bound;
  }
  ~BoundKeys() { in_use_ = keep_; }
  BoundKeys(const BoundKeys&) = delete;
  BoundKeys& operator=(const BoundKeys&) = delete;

 private:
  KovMap*& in_use_;
  KovMap* keep_;
};

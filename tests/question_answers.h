#pragma once
// Answers the questions of the windows' prompt lines as a user would: each
// question gets the next answer of a list, typed into its input (for a
// choice list, the entry's index); a question beyond the list is cancelled,
// as Escape does. A timer answers while the command's modal loop runs.
#include <FL/Fl.H>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "dialogs/query.h"

class QuestionAnswers {
 public:
  std::vector<std::string> asked;     // the label of each question, in order
  std::vector<std::string> proposed;  // the text each question's input held

  // Runs f while the questions it asks get the answers.
  template <typename F>
  auto answering(std::vector<std::string> answers, F&& f) -> decltype(f()) {
    answers_ = std::move(answers);
    asked.clear();
    proposed.clear();
    Fl::add_timeout(0.01, tick, this);
    struct Stop {
      QuestionAnswers* self;
      ~Stop() { Fl::remove_timeout(tick, self); }
    } stop{this};
    return f();
  }
  ~QuestionAnswers() { Fl::remove_timeout(tick, this); }

 private:
  static void tick(void* data) {
    auto* self = static_cast<QuestionAnswers*>(data);
    Query* q = nullptr;
    for (KovEdit* e = KovEdit::the_windows; e; e = e->next)
      if (e->query && e->query->active) q = e->query;
    if (q) {
      const char* label = q->label_box->label();
      self->asked.push_back(label ? label : "");
      self->proposed.push_back(
          std::string(reinterpret_cast<const char*>(q->input->text_start), q->input->length()));
      if (self->answers_.empty()) {
        q->cancel();
      } else {
        std::string a = self->answers_.front();
        self->answers_.erase(self->answers_.begin());
        if (q->return_index) {
          q->selected = atoi(a.c_str());
        } else {
          q->input->clear_buffer();
          q->input->insert_string(reinterpret_cast<const unsigned char*>(a.data()), static_cast<int>(a.size()),
                                  nullptr);
        }
        q->confirm();
      }
    }
    Fl::repeat_timeout(0.01, tick, data);
  }
  std::vector<std::string> answers_;
};

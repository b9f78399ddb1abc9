// The prompt line driven as a user would: keys typed into its input while
// Query::show runs its modal loop, then confirmed or cancelled.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/kov_widget.h"
#include "dialogs/completion_list.h"
#include "dialogs/query.h"
// After the other headers: Xlib's macros clash with them.
#include <FL/x.H>
#include <X11/keysym.h>
#include "../x_keys.h"

namespace {

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win = new Fl_Double_Window(600, 400);
    query = new Query(0, 370, 600, 25, nullptr);
    list = new FileList(0, 0, 600, 360, query);
    query->list = list;
    list->hide();
    win->end();
    win->show();
    Fl::flush();
  }
  void TearDown() override {
    delete win;
    for (auto& d : dirs_) {
      std::string rm = "rm -rf '" + d + "'";
      if (system(rm.c_str()) != 0) {
      }
    }
  }

  // Types text as the self-insert command would: a selection is replaced.
  void type(const std::string& s) {
    for (char c : s) {
      KovWidget* in = query->input;
      if (in->sel_active && in->sel_start != in->sel_end) {
        in->delete_selection();
        in->sel_active = 0;
      }
      unsigned char b = static_cast<unsigned char>(c);
      in->insert_string(&b, 1, nullptr);
      query->on_modified(true, b);
    }
  }

  // Runs the steps inside the question's modal loop, one per timer tick.
  intptr_t ask(std::vector<std::function<void()>> steps, const char* label, QueryType t,
               const char* suffixes = nullptr, const char* initial = nullptr,
               bool auto_confirm = false, bool literal = false, char* dir = nullptr,
               char** items = nullptr, bool return_index = false) {
    steps_ = std::move(steps);
    asked_ = asked_elsewhere_ ? asked_elsewhere_ : query;
    Fl::add_timeout(0.01, tick, this);
    intptr_t r = asked_->show(label, t, suffixes, initial, auto_confirm, literal, dir, items, return_index);
    Fl::remove_timeout(tick, this);
    return r;
  }

  static void tick(void* data) {
    auto* self = static_cast<QueryTest*>(data);
    if (!self->win) return;
    // Keys sent by the last step are handled before the next step runs.
    if (XEventsQueued(fl_display, QueuedAfterFlush) > 0) {
      Fl::repeat_timeout(0.01, tick, data);
      return;
    }
    if (self->steps_.empty()) {
      if (self->asked_->active) self->asked_->cancel();  // never hang a test
      return;
    }
    auto step = self->steps_.front();
    self->steps_.erase(self->steps_.begin());
    step();
    Fl::repeat_timeout(0.01, tick, data);
  }

  // Key presses as the X server delivers them to the window: through the
  // real key handling of the prompt's input, not its commands called directly.
  struct Key {
    KeySym sym;
    unsigned state;
  };
  void send_keys(const std::vector<Key>& keys, Fl_Window* to = nullptr) {
    for (const Key& k : keys) queue_key_press(fl_xid(to ? to : win), k.sym, k.state);
    XSync(fl_display, False);
  }

  std::string temp_dir() {
    char tmpl[] = "/tmp/orvn-query-XXXXXX";
    dirs_.push_back(mkdtemp(tmpl));
    return dirs_.back();
  }

  static std::string answer_text(intptr_t r) { return r ? reinterpret_cast<char*>(r) : "(null)"; }

  Fl_Double_Window* win = nullptr;
  Query* query = nullptr;
  FileList* list = nullptr;
  // Answers a question asked outside ask() once it shows, or ends it at a
  // deadline should it never show its input the keys.
  struct Answerer {
    QueryTest* test;
    Query* prompt;
    Fl_Window* window;
    std::vector<Key> keys;
    double seconds_left;
  };
  static void answer_when_asked(void* data) {
    auto* a = static_cast<Answerer*>(data);
    if (!a->keys.empty() && a->prompt->active && XEventsQueued(fl_display, QueuedAfterFlush) == 0) {
      a->test->send_keys(a->keys, a->window);
      a->keys.clear();
    }
    if (a->keys.empty() && !a->prompt->active) return;
    if ((a->seconds_left -= 0.01) <= 0) {
      if (a->prompt->active) a->prompt->cancel();
      return;
    }
    Fl::repeat_timeout(0.01, answer_when_asked, data);
  }

  Query* asked_elsewhere_ = nullptr;  // ask() asks this prompt when set
  Query* asked_ = nullptr;
  std::vector<std::function<void()>> steps_;
  std::vector<std::string> dirs_;
};

TEST_F(QueryTest, IntegerTakesDigitsAndALeadingMinusOnly) {
  intptr_t r = ask({[&] { type("-1a2-3"); }, [&] { query->confirm(); }}, "Line:", QUERY_INTEGER);
  EXPECT_EQ(answer_text(r), "-123");
}

TEST_F(QueryTest, TextInitialIsReplacedByTheFirstKey) {
  intptr_t r = ask({[&] { type("new"); }, [&] { query->on_keystroke(13); }}, "Name:", QUERY_TEXT,
                   nullptr, "old");
  EXPECT_EQ(answer_text(r), "new");
}

TEST_F(QueryTest, CancelGivesNoAnswer) {
  EXPECT_EQ(ask({[&] { type("x"); }, [&] { query->on_keystroke(7); }}, "Q:", QUERY_TEXT), 0);
  char* items[] = {const_cast<char*>("a"), const_cast<char*>("b"), nullptr};
  EXPECT_EQ(ask({[&] { query->on_keystroke(7); }}, "Pick:", QUERY_ITEM, nullptr, nullptr, true,
                false, nullptr, items, true),
            -1);
}

TEST_F(QueryTest, NestedQuestionsGetNoAnswer) {
  intptr_t inner_text = 1, inner_index = 0;
  ask({[&] {
         inner_text = query->show("Again:", QUERY_TEXT, nullptr, nullptr, false, false, nullptr,
                                  nullptr, false);
         inner_index = query->show("Pick:", QUERY_INDEX, nullptr, nullptr, false, false, nullptr,
                                   nullptr, true);
       },
       [&] { query->confirm(); }},
      "Q:", QUERY_TEXT);
  EXPECT_EQ(inner_text, 0);
  EXPECT_EQ(inner_index, -1);
}

// A key handled after the answer but in the same turn of the event loop
// (keys typed quickly) runs a command that asks again: that question must
// not start before the first one has returned, or it replaces the first
// answer and leaves it reading the folder of the second, freed by then.
TEST_F(QueryTest, AQuestionAskedBeforeTheFirstHasReturnedGetsNoAnswer) {
  std::string first = temp_dir();
  std::string alone = answer_text(ask({[&] { type("x"); }, [&] { query->confirm(); }}, "File:",
                                      QUERY_FILE, "*", nullptr, false, false, &first[0]));
  intptr_t inner = 1;
  intptr_t r = ask({[&] { type("x"); },
                    [&] {
                      query->confirm();
                      std::string other = temp_dir();
                      // Ends the second question should it begin at all.
                      Fl_Timeout_Handler end = [](void* q) {
                        if (static_cast<Query*>(q)->active) static_cast<Query*>(q)->cancel();
                      };
                      Fl::add_timeout(0.05, end, query);
                      inner = query->show("Other:", QUERY_FILE, nullptr, nullptr, false, false,
                                          &other[0], nullptr, false);
                      Fl::remove_timeout(end, query);
                    }},
                   "File:", QUERY_FILE, "*", nullptr, false, false, &first[0]);
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(answer_text(r), alone);
  EXPECT_EQ(alone.rfind(first + "/", 0), 0u) << alone;
}

// The answer holds 1024 bytes with its terminator: a longer typed answer
// gives its first 1023 characters, for text and for file names alike.
TEST_F(QueryTest, AnAnswerPastItsBoundKeepsWhatFits) {
  std::string typed;
  for (int i = 0; typed.size() < 1100; i++) typed += "w" + std::to_string(i) + "_";
  const std::string kept = typed.substr(0, 1023);
  intptr_t r = ask({[&] { type(typed); }, [&] { query->confirm(); }}, "Name:", QUERY_TEXT);
  EXPECT_EQ(answer_text(r), kept);
  // A file name: relative to the working folder, which no name here starts.
  r = ask({[&] { type(typed); }, [&] { query->confirm(); }}, "Open File:", QUERY_FILE, "*");
  EXPECT_EQ(std::string(query->answer), kept);
  ASSERT_NE(r, 0);
  std::string path = reinterpret_cast<char*>(r);
  EXPECT_EQ(path.rfind("/", 0), 0u) << path.substr(0, 80);
  EXPECT_NE(path.find("/w0_w1_"), std::string::npos) << path.substr(0, 80);
}

TEST_F(QueryTest, FileNameCompletesAndEntersAUniqueFolder) {
  std::string d = temp_dir();
  mkdir((d + "/src").c_str(), 0755);
  std::ofstream(d + "/src/main.c") << "x";
  std::ofstream(d + "/src/util.c") << "x";
  std::ofstream(d + "/README") << "x";
  intptr_t r = ask({[&] { type("s"); },
                    [&] {
                      // "s" matched only the folder: it was entered and listed.
                      EXPECT_STREQ(query->answer, (d + "/src/").c_str());
                      EXPECT_EQ(query->n_entries, 3);  // with ".." to go back up
                      type("m");
                    }},
                   "Open File:", QUERY_FILE, "*", nullptr, true, false, const_cast<char*>(d.c_str()));
  EXPECT_EQ(answer_text(r), d + "/src/main.c");
}

TEST_F(QueryTest, AnEmptyFolderIsEnteredAndStaysForANewName) {
  std::string d = temp_dir();
  mkdir((d + "/empty").c_str(), 0755);
  std::ofstream(d + "/notes") << "x";
  intptr_t r = ask({[&] { type("e"); },
                    [&] {
                      // Its only entry is "..": the answer stays in the folder.
                      EXPECT_STREQ(query->answer, (d + "/empty/").c_str());
                      EXPECT_FALSE(list->visible());
                      type("new.txt");
                    },
                    [&] { query->confirm(); }},
                   "Save As:", QUERY_FILE, "*", nullptr, false, false, const_cast<char*>(d.c_str()));
  EXPECT_EQ(answer_text(r), d + "/empty/new.txt");
  // Typed on purpose, ".." (completed from its first dot) still goes up.
  r = ask({[&] { type("e"); }, [&] { type("."); }, [&] { query->confirm(); }}, "Save As:", QUERY_FILE, "*",
          nullptr, false, false, const_cast<char*>(d.c_str()));
  EXPECT_EQ(answer_text(r), d);
}

// Asked in an empty folder, whose only entry is "..", the typed name is the
// name: it did begin with the ".." offered as the common start of the list.
TEST_F(QueryTest, AQuestionInAnEmptyFolderTakesTheTypedName) {
  std::string d = temp_dir();
  intptr_t r = ask({[&] { type("x"); }, [&] { query->confirm(); }}, "Write File:", QUERY_FILE, "*",
                   nullptr, false, true, const_cast<char*>(d.c_str()));
  EXPECT_EQ(answer_text(r), d + "/x");
}

TEST_F(QueryTest, TabCompletesAndNeverEntersTheName) {
  std::string d = temp_dir();
  mkdir((d + "/sub").c_str(), 0755);
  mkdir((d + "/sub2").c_str(), 0755);
  std::ofstream(d + "/sub/inner.c") << "x";
  std::ofstream(d + "/sub/other.c") << "x";
  intptr_t r = ask({[&] { type("s"); },
                    [&] {
                      EXPECT_STREQ(query->answer, (d + "/sub").c_str());
                      // The Tab key through the prompt's keymap (its command is
                      // not a typed character): opens the folder that the name
                      // already names.
                      query->input->key_to_command('\t');
                    },
                    [&] {
                      EXPECT_STREQ(query->answer, (d + "/sub/").c_str());
                      EXPECT_EQ(query->n_entries, 3);
                      type("zz");
                      query->input->key_to_command('\t');   // matches nothing: the tab goes, the name stays
                    },
                    [&] {
                      EXPECT_STREQ(query->answer, (d + "/sub/zz").c_str());
                      EXPECT_EQ(query->input->length(), static_cast<int64_t>(d.size() + 7));
                      EXPECT_EQ(memchr(query->input->text_start, '\t', query->input->length()), nullptr);
                      query->confirm();
                    }},
                   "Open File:", QUERY_FILE, "*", nullptr, true, false, const_cast<char*>(d.c_str()));
  EXPECT_EQ(answer_text(r), d + "/sub/zz");
}

// Typing a whole path key by key, as fast as a user does, while completion
// runs after every key: the keys that repeat what completion added move
// through it.
TEST_F(QueryTest, TypingAWholePathThroughCompletionsGivesThatPath) {
  std::string d = temp_dir();
  for (const char* sub : {"/tmp", "/tmp/iqa", "/tmp/iqa/home", "/tmpdir", "/alpha", "/alpha/inner"})
    mkdir((d + sub).c_str(), 0755);
  std::ofstream(d + "/tmp/iqa/home/notes.txt") << "x";
  std::ofstream(d + "/alpha/inner/deep.c") << "x";
  struct Case {
    std::string typed, expected;
  } cases[] = {
      {d + "/tmp/iqa/home/", d + "/tmp/iqa/home/"},              // "/t" completes to "tmp", ...
      {d + "/tmp/iqa/home/notes.txt", d + "/tmp/iqa/home/notes.txt"},
      {"tmp/iqa/home/notes.txt", d + "/tmp/iqa/home/notes.txt"},  // relative to the folder
      {"alpha/inner/deep.c", d + "/alpha/inner/deep.c"},          // "a" enters two folders at once
      {"alpha/x", d + "/alpha/x"},                                // differs right after the folder
      {"tmpdir/", d + "/tmpdir/"},   // "t" completes to "tmp", the start of two folders
      {"tmpdir/new", d + "/tmpdir/new"},
  };
  for (const Case& c : cases) {
    std::string shown;
    intptr_t r = ask({[&] {
                        for (char k : c.typed) query->input->key_to_command(static_cast<unsigned char>(k));
                      },
                      [&] {
                        shown = query->answer;
                        query->input->key_to_command(13);
                      }},
                     "Save As:", QUERY_FILE, "*", nullptr, false, false, const_cast<char*>(d.c_str()));
    EXPECT_EQ(shown, c.expected) << "typed " << c.typed;
    EXPECT_NE(r, 0) << "typed " << c.typed;
  }
  // A confirming question ends with the file the whole name names.
  intptr_t r = ask({[&] {
                      for (char k : std::string("tmp/iqa/home/n")) query->input->key_to_command(static_cast<unsigned char>(k));
                    }},
                   "Open File:", QUERY_FILE, "*", nullptr, true, false, const_cast<char*>(d.c_str()));
  EXPECT_EQ(answer_text(r), d + "/tmp/iqa/home/notes.txt");
}

TEST_F(QueryTest, TypingAWholeItemThroughItsCompletionGivesThatItem) {
  char* items[] = {const_cast<char*>("forward-char"), const_cast<char*>("forward-word"),
                   const_cast<char*>("backward-char"), nullptr};
  for (const char* typed : {"forward-word", "fw", "forward-char"}) {
    intptr_t r = ask({[&] {
                        for (const char* k = typed; *k; k++) query->input->key_to_command(static_cast<unsigned char>(*k));
                      },
                      [&] { query->input->key_to_command(13); }},
                     "Command:", QUERY_ITEM, nullptr, nullptr, false, false, nullptr, items);
    // "fw" matches nothing past "forward-": the w follows the completed text.
    EXPECT_EQ(answer_text(r), std::string(typed) == "fw" ? "forward-word" : typed) << typed;
  }
}

// Keys typed faster than the question answers: already queued when a unique
// match confirms, those that only spell the rest of the answer are dropped;
// from the first other key on, every key stays for what comes next.
TEST_F(QueryTest, KeysTypedAheadOfAConfirmingMatchDoNotLeak) {
  char* items[] = {const_cast<char*>("printf"), const_cast<char*>("puts"), nullptr};
  struct Case {
    const char* ahead;
    const char* left;
  } cases[] = {{"intf", ""}, {"intq", "q"}, {"inxt", "xt"}, {"x", "x"}};
  for (const Case& c : cases) {
    std::string left = "?";
    intptr_t r = ask({[&] {
                        // The keys reach the queue before the first one is handled.
                        for (const char* k = c.ahead; *k; k++) {
                          char name[2] = {*k, 0};
                          queue_key_press(fl_xid(win), XStringToKeysym(name));
                        }
                        XSync(fl_display, False);
                        query->input->key_to_command('p');
                        query->input->key_to_command('r');
                        left.clear();
                        while (XEventsQueued(fl_display, QueuedAfterReading) > 0) {
                          XEvent ev;
                          XNextEvent(fl_display, &ev);
                          char ch[8];
                          KeySym sym;
                          if (ev.type == KeyPress && XLookupString(&ev.xkey, ch, sizeof ch, &sym, nullptr) == 1)
                            left += ch[0];
                        }
                      }},
                     "Apropos:", QUERY_ITEM, nullptr, nullptr, true, false, nullptr, items);
    EXPECT_EQ(answer_text(r), "printf") << c.ahead;
    EXPECT_EQ(left, c.left) << c.ahead;
  }
}

TEST_F(QueryTest, AKeyThatMatchesNothingHidesTheEarlierMatches) {
  std::string d = temp_dir();
  for (const char* f : {"alpha.c", "alpine.h"}) std::ofstream(d + "/" + f) << "";
  ask({[&] { type("a"); },
       [&] {
         EXPECT_TRUE(list->visible());
         type("q");
       },
       [&] {
         EXPECT_FALSE(list->visible());
         EXPECT_STREQ(query->answer, (d + "/alpq").c_str());
       }},
      "Open File:", QUERY_FILE, "*", nullptr, true, false, const_cast<char*>(d.c_str()));
}

TEST_F(QueryTest, FileNameWithEmptyAnswerIsNull) {
  EXPECT_EQ(ask({[&] { query->confirm(); }}, "Open File:", QUERY_FILE, "*", nullptr, true), 0);
}

TEST_F(QueryTest, SlashAsFirstKeyStartsANewPath) {
  intptr_t r = ask({[&] { type("/us"); },
                    [&] {
                      EXPECT_EQ(std::string(query->answer).rfind("/usr/", 0), 0u) << query->answer;
                      query->confirm();
                    }},
                   "Open File:", QUERY_FILE, "*", "/some/old/path", true, true);
  ASSERT_NE(r, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r)).rfind("/usr", 0), 0u);
}

TEST_F(QueryTest, ManyMatchesListAtMost512AndStillComplete) {
  std::string d = temp_dir();
  for (int i = 0; i < 600; i++) std::ofstream(d + "/common_" + std::to_string(1000 + i)) << "";
  std::ofstream(d + "/other") << "";
  char prefix[QUERY_ANSWER_SIZE] = "c";
  query->type = QUERY_FILE;
  EXPECT_EQ(query->list_files(d.c_str(), prefix, false), QUERY_MAX_ENTRIES);
  EXPECT_STREQ(prefix, "common_1");
}

TEST_F(QueryTest, SuffixesColourAndObjectFilesAreSkipped) {
  std::string d = temp_dir();
  for (const char* f : {"a.c", "b.o", "c.txt"}) std::ofstream(d + "/" + f) << "";
  char prefix[QUERY_ANSWER_SIZE] = "";
  query->type = QUERY_FILE;
  query->suffixes = "*.c *.h";
  ASSERT_EQ(query->list_files(d.c_str(), prefix, false), 2);
  auto entry = [&](int i) { return static_cast<const char*>(query->entries[i]); };
  EXPECT_STREQ(entry(0) + 1, "a.c");
  EXPECT_EQ(entry(0)[0], FSEL_FILE);
  EXPECT_STREQ(entry(1) + 1, "c.txt");
  EXPECT_EQ(entry(1)[0], FSEL_OTHER);
  query->suffixes = nullptr;
}

// At the edges of the listing's rules: object files are names of three or
// more characters ending in ".o"; the system's ".___" files have five or more.
TEST_F(QueryTest, TheListingSkipsObjectAndSystemFilesByTheirLengths) {
  std::string d = temp_dir();
  for (const char* f : {".o", "x.o", ".___", ".___x", ".___xy", "k"}) std::ofstream(d + "/" + f) << "";
  char prefix[QUERY_ANSWER_SIZE] = "";
  query->type = QUERY_FILE;
  int n = query->list_files(d.c_str(), prefix, false);
  std::set<std::string> names;
  for (int i = 0; i < n; i++) names.insert(static_cast<const char*>(query->entries[i]) + 1);
  EXPECT_EQ(names, (std::set<std::string>{".o", ".___", "k"}));
}

TEST_F(QueryTest, ItemsDropAKeyThatMatchesNothing) {
  char* items[] = {const_cast<char*>("alpha"), const_cast<char*>("beta"),
                   const_cast<char*>("bravo"), nullptr};
  intptr_t r = ask({[&] { type("bz"); },
                    [&] {
                      EXPECT_STREQ(query->answer, "b");
                      type("e");
                    }},
                   "Select Mode:", QUERY_ITEM, nullptr, nullptr, true, false, nullptr, items);
  EXPECT_EQ(answer_text(r), "beta");
}

TEST_F(QueryTest, EmptyItemListNeitherLoopsNorDivides) {
  char* items[] = {nullptr};
  intptr_t r = ask({[&] { type("q"); }, [&] { query->confirm(); }}, "Select:", QUERY_ITEM, nullptr,
                   nullptr, true, false, nullptr, items);
  EXPECT_EQ(answer_text(r), "");
}

TEST_F(QueryTest, CompletionInAFixtureFolder) {
  std::string d = temp_dir();
  for (const char* f : {"alpha.c", "alpine.h", "beta.o", "notes.txt"}) std::ofstream(d + "/" + f) << "";
  mkdir((d + "/sub").c_str(), 0755);
  // "a" already completes as far as alpha.c and alpine.h agree.
  intptr_t r = ask({[&] { type("a"); },
                    [&] {
                      EXPECT_STREQ(query->answer, (d + "/alp").c_str());
                      EXPECT_EQ(query->n_entries, 2);
                      EXPECT_TRUE(list->visible());
                      query->on_keystroke(7);
                    }},
                   "Open File:", QUERY_FILE, "*.c *.h", nullptr, true, false,
                   const_cast<char*>(d.c_str()));
  EXPECT_EQ(r, 0);  // ^G: no answer
  char prefix[QUERY_ANSWER_SIZE] = "al";
  EXPECT_EQ(query->list_files(d.c_str(), prefix, false), 2);
  EXPECT_STREQ(prefix, "alp");
}

TEST_F(QueryTest, NamesOnDiskAreUtf8) {
  std::string d = temp_dir();
  std::ofstream(d + "/\xc3\xa9t\xc3\xa9.txt") << "";  // "été.txt"
  std::ofstream(d + "/other") << "";
  intptr_t r = ask({[&] { type("\xe9"); }},  // é typed: the editor's own code
                   "Open File:", QUERY_FILE, "*", nullptr, true, false, const_cast<char*>(d.c_str()));
  EXPECT_EQ(answer_text(r), d + "/\xc3\xa9t\xc3\xa9.txt");
}

TEST_F(QueryTest, ListLayouts) {
  query->n_entries = 6;
  list->size(500, list->h());
  query->make_list(90, 20);
  EXPECT_EQ(query->columns, 3);
  EXPECT_EQ(query->total_rows, 2);
  EXPECT_EQ(query->visible_rows, 2);
  query->n_entries = 30;
  win->size(600, 250);
  query->make_list(500, 20);
  EXPECT_EQ(query->total_rows, 30);
  EXPECT_EQ(query->visible_rows, 9);
  query->n_entries = 0;
  query->make_list(0, 0);  // no entries, no height: no division by zero
  EXPECT_EQ(query->total_rows, 0);
}

TEST_F(QueryTest, PageUpInAListStopsAtTheFirstRow) {
  query->type = QUERY_ITEM;
  query->total_rows = 30;
  query->visible_rows = 10;
  query->first_row = 5;
  query->on_keystroke(132);
  EXPECT_EQ(query->first_row, 0);
  query->on_keystroke(133);
  EXPECT_EQ(query->first_row, 9);
  query->on_keystroke(135);
  EXPECT_EQ(query->first_row, 20);
}

TEST_F(QueryTest, SubstringItemsWidenToWhatAllMatchesShare) {
  char* items[] = {const_cast<char*>("forward-char"), const_cast<char*>("backward-char"),
                   const_cast<char*>("forward-word"), nullptr};
  query->items = reinterpret_cast<void**>(items);
  query->substring = true;
  char prefix[QUERY_ANSWER_SIZE] = "ward-c";
  EXPECT_EQ(query->list_items(prefix), 2);
  EXPECT_STREQ(prefix, "ward-char");
  char one[QUERY_ANSWER_SIZE] = "d-w";
  EXPECT_EQ(query->list_items(one), 1);
  EXPECT_STREQ(one, "forward-word");
  query->substring = false;
}

TEST_F(QueryTest, SubstringChoiceKeepsTheTypedTextWhileSeveralMatch) {
  char* items[] = {const_cast<char*>("load-same-file"), const_cast<char*>("save-same-file"),
                   const_cast<char*>("load-file"), nullptr};
  intptr_t r = ask({[&] { type("sam"); },
                    [&] {
                      EXPECT_STREQ(query->answer, "sam");   // not widened to "-same-file"
                      EXPECT_EQ(query->n_entries, 2);
                      type("e-file");
                    },
                    [&] {
                      EXPECT_STREQ(query->answer, "same-file");
                      EXPECT_EQ(query->n_entries, 2);
                      query->confirm();
                    }},
                   "Apropos", QUERY_ITEM, nullptr, nullptr, true, true, nullptr, items);
  EXPECT_EQ(answer_text(r), "same-file");
  r = ask({[&] { type("sav"); }}, "Apropos", QUERY_ITEM, nullptr, nullptr, true, true, nullptr, items);
  EXPECT_EQ(answer_text(r), "save-same-file");
}

// A question offers its answer selected, so that the first key typed
// replaces it: "y" typed over the offered "No" of a yes/no question answers
// "y". Whatever the question before left behind in the input (a key sequence
// or a numeric argument begun when a timer ended it, an answer, a cancel)
// must not take that first key: it would leave "No" in place and the answer
// read as the opposite of what was typed.
TEST_F(QueryTest, TheFirstKeyReplacesTheOfferedAnswerWhateverEndedTheQuestionBefore) {
  enum Ending { BY_CTRL_G, BY_RETURN, BY_TIMER };
  const Key esc{XK_Escape, 0}, ctrl_u{XK_u, ControlMask}, ctrl_x{XK_x, ControlMask};
  const Key ret{XK_Return, 0};
  auto key = [](char c) { return Key{static_cast<KeySym>(c), 0}; };
  struct Case {
    const char* what;
    std::vector<Key> typed_before;  // into the question before, then ended
    Ending ending;
    QueryType type;  // the question asked next, with its offered answer
    const char* offered;
    bool auto_confirm;
    std::vector<Key> typed;  // into it, before Return
    const char* expected;
  } cases[] = {
      {"yes/no after ^G", {}, BY_CTRL_G, QUERY_TEXT, "No", true, {key('y')}, "y"},
      {"yes/no after ^G over typed text", {key('x')}, BY_CTRL_G, QUERY_TEXT, "No", true, {key('y')}, "y"},
      {"yes/no after an answer", {key('n')}, BY_RETURN, QUERY_TEXT, "No", true, {key('y')}, "y"},
      {"yes/no after a timer", {}, BY_TIMER, QUERY_TEXT, "No", true, {key('y')}, "y"},
      {"yes/no after a timer during Esc", {esc}, BY_TIMER, QUERY_TEXT, "No", true, {key('y')}, "y"},
      {"yes/no after a timer during ^X", {ctrl_x}, BY_TIMER, QUERY_TEXT, "No", true, {key('y')}, "y"},
      {"yes/no after a timer during ^U", {ctrl_u}, BY_TIMER, QUERY_TEXT, "No", true, {key('y')}, "y"},
      {"yes/no after a timer during Esc 3", {esc, key('3')}, BY_TIMER, QUERY_TEXT, "Yes", true, {key('n')}, "n"},
      {"text after a timer during Esc", {esc}, BY_TIMER, QUERY_TEXT, "old", false,
       {key('n'), key('e'), key('w')}, "new"},
      {"integer after a timer during ^X", {ctrl_x}, BY_TIMER, QUERY_INTEGER, "12", false, {key('7')}, "7"},
      // The search goes on from the last pattern: the key adds to it.
      {"incremental search after a timer during Esc", {esc}, BY_TIMER, QUERY_ISEARCH, "pat", false,
       {key('x')}, "patx"},
      {"incremental search after ^G", {key('q')}, BY_CTRL_G, QUERY_ISEARCH, "pat", false, {key('x')}, "patx"},
  };
  for (const Case& c : cases) {
    intptr_t first = ask({[&] { send_keys(c.typed_before); },
                          [&] {
                            if (c.ending == BY_CTRL_G) send_keys({{XK_g, ControlMask}});
                            else if (c.ending == BY_RETURN) send_keys({ret});
                            else Query::cancel_all();
                          }},
                         "Close it? [y/N]", QUERY_TEXT, nullptr, "No", true);
    EXPECT_EQ(first != 0, c.ending == BY_RETURN) << c.what;
    std::vector<Key> answer = c.typed;
    answer.push_back(ret);
    intptr_t r = ask({[&] { send_keys(answer); }}, "Next:", c.type, nullptr, c.offered, c.auto_confirm);
    EXPECT_EQ(answer_text(r), c.expected) << c.what;
  }
}

// A question asked in one window while another window's question holds the
// event loop: its keys reach its own input, and the first replaces the
// offered answer there too, after a question of its own ended by a timer
// half-way through a key sequence.
TEST_F(QueryTest, AQuestionAskedInsideAnotherWindowsQuestionTakesItsFirstKey) {
  Fl_Double_Window* other = new Fl_Double_Window(500, 100);
  Query* other_query = new Query(0, 70, 500, 25, nullptr);
  other->end();
  other->show();
  Fl::flush();
  // Its own question before: Esc typed, then ended by a timer.
  asked_elsewhere_ = other_query;
  EXPECT_EQ(ask({[&] { send_keys({{XK_Escape, 0}}, other); }, [&] { Query::cancel_all(); }}, "Q:",
                QUERY_TEXT, nullptr, "No", true),
            0);
  asked_elsewhere_ = nullptr;

  Answerer answerer{this, other_query, other, {{XK_y, 0}, {XK_Return, 0}}, 10.0};
  std::string inner;
  intptr_t outer = ask({[&] {
                          Fl::add_timeout(0.01, answer_when_asked, &answerer);
                          intptr_t r = other_query->show("Close it? [y/N]", QUERY_TEXT, nullptr, "No",
                                                         true, false, nullptr, nullptr, false);
                          inner = answer_text(r);
                        },
                        [&] { send_keys({{XK_o, 0}, {XK_k, 0}, {XK_Return, 0}}); }},
                       "Outer:", QUERY_TEXT);
  Fl::remove_timeout(answer_when_asked, &answerer);
  EXPECT_EQ(inner, "y");
  EXPECT_EQ(answer_text(outer), "ok");
  delete other;
}

TEST_F(QueryTest, ClosingTheWindowDuringAQuestionEndsIt) {
  intptr_t r = ask({[&] {
                      delete win;
                      win = nullptr;
                    }},
                   "Q:", QUERY_TEXT);
  EXPECT_EQ(r, 0);
}

}  // namespace

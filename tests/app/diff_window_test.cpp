// The diff window on two small files: the panes' line kinds and filler
// lines, coupled scrolling, the gap drag, and the diff commands (moving
// between differences, copying a line across with undo and redo over both
// panes, aligning again, switching panes, closing). The HOME and display come
// from the environment of this test program (file_commands_test.cpp).
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/kov_diff.h"
#include "core/kov_widget.h"
#include "builtin_config.h"

namespace {

void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string text(KovWidget* w) {
  return std::string(reinterpret_cast<const char*>(w->text_start), size_t(w->length()));
}

// Each line of a pane as "<kind>:<text>".
std::vector<std::string> rows(KovWidget* w) {
  w->make_lines(false);
  std::vector<std::string> r;
  for (int i = 0; i < w->line_count; i++) {
    unsigned char* p = w->lines[i];
    unsigned char* e = p;
    while (e < w->text_end && *e != '\n') e++;
    r.push_back(std::to_string(w->style_start[p - w->text_start]) + ":" +
                std::string(reinterpret_cast<char*>(p), size_t(e - p)));
  }
  return r;
}

int row_of_point(KovWidget* w) {
  w->make_lines(false);
  return w->line_bsearch(w->point, 0, w->line_count);
}

void settle() {
  for (int i = 0; i < 5; i++) Fl::wait(0.02);
}

// Undoing back to the text as loaded takes the modified mark away again,
// for an applied line and for typed text, in the pane and on its button.
void undo_back_to_the_loaded_text_clears_the_modified_mark(KovDiff* d) {
  KovWidget* l = d->left;
  KovWidget* r = d->right;
  r->set_point(r->lines[3]);
  ASSERT_TRUE(r->apply_line_change(1, nullptr));
  ASSERT_TRUE(l->modified);
  ASSERT_TRUE(r->diff_undo(1, nullptr));
  EXPECT_EQ(text(l), "alpha\nbeta\ngamma\n\nint value = 1;\nend\n");
  EXPECT_FALSE(l->modified);
  EXPECT_FALSE(r->modified);
  EXPECT_EQ(d->modified_btn->image(), KovEdit::icon("pt_vert.png"));
  EXPECT_EQ(d->r_modified_btn->image(), KovEdit::icon("pt_vert.png"));

  r->set_point(r->text_start);
  r->key_to_command('x');
  ASSERT_TRUE(r->modified);
  EXPECT_EQ(d->r_modified_btn->image(), KovEdit::icon("pt_rouge.png"));
  r->key_to_command(31);  // ^_ undo
  EXPECT_EQ(text(r), "alpha\n\ngamma\nnew line\n    int value = 1;\nend\n");
  EXPECT_FALSE(r->modified);
  EXPECT_EQ(d->r_modified_btn->image(), KovEdit::icon("pt_vert.png"));

  // Typed in the left pane, undone there or by diff-undo from the right.
  for (bool from_right : {false, true}) {
    SCOPED_TRACE(from_right ? "diff-undo in the right pane" : "undo in the left pane");
    l->set_point(l->text_start);
    l->key_to_command('z');
    ASSERT_TRUE(l->modified);
    EXPECT_EQ(d->modified_btn->image(), KovEdit::icon("pt_rouge.png"));
    if (from_right) r->diff_undo(1, nullptr);
    else l->key_to_command(31);
    EXPECT_EQ(text(l), "alpha\nbeta\ngamma\n\nint value = 1;\nend\n");
    EXPECT_FALSE(l->modified);
    EXPECT_EQ(d->modified_btn->image(), KovEdit::icon("pt_vert.png"));
  }

  // Saved, undone (no longer the saved text), redone (the saved text again).
  l->set_point(l->text_start);
  l->key_to_command('w');
  l->save_same_file(1, nullptr);
  ASSERT_FALSE(l->modified);
  l->key_to_command(31);
  EXPECT_TRUE(l->modified);
  EXPECT_EQ(d->modified_btn->image(), KovEdit::icon("pt_rouge.png"));
  l->diff_redo(1, nullptr);
  EXPECT_EQ(text(l), "walpha\nbeta\ngamma\n\nint value = 1;\nend\n");
  EXPECT_FALSE(l->modified);
  EXPECT_EQ(d->modified_btn->image(), KovEdit::icon("pt_vert.png"));

  // Saved, edited, and undone back to what was saved.
  r->key_to_command('x');
  r->save_same_file(1, nullptr);
  ASSERT_FALSE(r->modified);
  EXPECT_EQ(d->r_modified_btn->image(), KovEdit::icon("pt_vert.png"));
  r->key_to_command('y');
  ASSERT_TRUE(r->modified);
  r->key_to_command(31);
  EXPECT_EQ(text(r), "xalpha\n\ngamma\nnew line\n    int value = 1;\nend\n");
  EXPECT_FALSE(r->modified);
  EXPECT_EQ(d->r_modified_btn->image(), KovEdit::icon("pt_vert.png"));
}

class DiffWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string home = getenv("HOME");
    left_path = home + "/left.txt";
    right_path = home + "/right.txt";
    write(left_path, "alpha\nbeta\ngamma\nint value = 1;\nend\n");
    write(right_path, "alpha\ngamma\nnew line\n    int value = 1;\nend\n");
    d = new KovDiff(left_path.c_str(), right_path.c_str(), 60, 20);
    settle();
  }
  void TearDown() override {
    for (KovDiff* w = KovDiff::diff_windows; w; w = w->next)
      if (w == d) {
        d->close(2, false);
        break;
      }
    settle();
  }
  std::string left_path, right_path;
  KovDiff* d = nullptr;
};

TEST_F(DiffWindow, PanesAreAlignedWithKindsAndFillers) {
  EXPECT_EQ(d->kind, 0);
  EXPECT_EQ(KovDiff::diff_windows, d);
  EXPECT_STREQ(d->window->label(), "Diff window");
  EXPECT_EQ(d->focus_view, d->right);
  EXPECT_TRUE(d->left->diff_pane && d->right->diff_pane);
  EXPECT_EQ(d->left->line_numbers, 0);
  EXPECT_EQ(d->right->line_numbers, 1);
  EXPECT_EQ(d->left->seq, d->right->seq);
  // No configuration here: without a mode named "Diff" the first mode serves.
  KovMode* expected = KovEdit::name2mode("Diff");
  if (!expected) expected = KovEdit::n_modes > 0 ? KovEdit::the_modes[0] : KovWidget::fundamental_mode;
  EXPECT_EQ(d->left->mode, expected);
  EXPECT_EQ(d->right->mode, expected);
  EXPECT_EQ(rows(d->left), (std::vector<std::string>{"0:alpha", "5:beta", "0:gamma", "1:",
                                                     "6:int value = 1;", "0:end", "0:"}));
  EXPECT_EQ(rows(d->right), (std::vector<std::string>{"0:alpha", "1:", "0:gamma", "4:new line",
                                                      "6:    int value = 1;", "0:end", "0:"}));
  EXPECT_EQ(d->left->last_message.rfind("Identity score: 71% (", 0), 0u) << d->left->last_message;
  EXPECT_EQ(std::string(d->version_box->label()).rfind("Identity score: 71% (", 0), 0u);
  EXPECT_FALSE(d->left->modified || d->right->modified);
  // Saving a pane leaves its filler lines out.
  std::string copy = std::string(getenv("HOME")) + "/left-copy.txt";
  ASSERT_TRUE(d->left->KovBuffer::write_file(copy.c_str()));
  std::ifstream in(copy, std::ios::binary);
  std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved, "alpha\nbeta\ngamma\nint value = 1;\nend\n");
}

TEST_F(DiffWindow, NextAndPrevDiffVisitEachDifference) {
  KovWidget* r = d->right;
  ASSERT_TRUE(r->next_diff(1, nullptr));
  EXPECT_EQ(row_of_point(r), 1);
  EXPECT_EQ(row_of_point(d->left), 1);
  ASSERT_TRUE(r->next_diff(1, nullptr));
  EXPECT_EQ(row_of_point(r), 3);
  EXPECT_EQ(r->last_message, "Last difference");
  EXPECT_FALSE(r->next_diff(1, nullptr));
  EXPECT_EQ(r->last_message, "No next difference");
  ASSERT_TRUE(r->prev_diff(1, nullptr));
  EXPECT_EQ(row_of_point(r), 1);
  EXPECT_EQ(r->last_message, "First difference");
  EXPECT_FALSE(r->prev_diff(1, nullptr));
  EXPECT_EQ(r->last_message, "No previous difference");
  EXPECT_STREQ(d->version_box->label(), "No previous difference");   // on screen too
}

TEST_F(DiffWindow, ApplyLineChangeWithUndoAndRedo) {
  KovWidget* l = d->left;
  KovWidget* r = d->right;
  // The right pane's line 3 goes into the left pane's filler line.
  r->set_point(r->lines[3]);
  ASSERT_TRUE(r->apply_line_change(1, nullptr));
  EXPECT_EQ(rows(l)[3], "0:new line");
  EXPECT_EQ(rows(r)[3], "0:new line");
  EXPECT_TRUE(l->modified);
  // The left pane's "beta" replaces the filler of the right pane.
  l->make_lines(false);
  l->set_point(l->lines[1]);
  ASSERT_TRUE(l->apply_line_change(1, nullptr));
  EXPECT_EQ(rows(r)[1], "0:beta");
  EXPECT_EQ(text(r), "alpha\nbeta\ngamma\nnew line\n    int value = 1;\nend\n");
  // Undo takes back the most recent change first, across panes.
  ASSERT_TRUE(r->diff_undo(1, nullptr));
  EXPECT_EQ(text(r), "alpha\n\ngamma\nnew line\n    int value = 1;\nend\n");
  EXPECT_EQ(text(l), "alpha\nbeta\ngamma\nnew line\nint value = 1;\nend\n");
  ASSERT_TRUE(r->diff_undo(1, nullptr));
  EXPECT_EQ(text(l), "alpha\nbeta\ngamma\n\nint value = 1;\nend\n");
  EXPECT_EQ(rows(l)[3], "1:");  // a filler again
  ASSERT_TRUE(r->diff_redo(2, nullptr));
  EXPECT_EQ(text(l), "alpha\nbeta\ngamma\nnew line\nint value = 1;\nend\n");
  EXPECT_EQ(text(r), "alpha\nbeta\ngamma\nnew line\n    int value = 1;\nend\n");
  // Aligning again: only the indentation differs now.
  ASSERT_TRUE(r->make_diff(1, nullptr));
  EXPECT_EQ(rows(l), (std::vector<std::string>{"0:alpha", "0:beta", "0:gamma", "0:new line",
                                               "6:int value = 1;", "0:end", "0:"}));
  EXPECT_EQ(l->last_message.rfind("Identity score: 100% (", 0), 0u) << l->last_message;
}

TEST_F(DiffWindow, ScrollingOnePaneScrollsTheOther) {
  // Long enough texts that the panes can scroll.
  std::string many;
  for (int i = 0; i < 100; i++) many += "line " + std::to_string(i) + "\n";
  write(left_path, many);
  write(right_path, "extra\n" + many);
  d->close(2, false);
  d = new KovDiff(left_path.c_str(), right_path.c_str(), 60, 20);
  settle();
  ASSERT_TRUE(d->left->scroll_view(3));
  settle();
  EXPECT_EQ(d->left->top_line, 3);
  EXPECT_EQ(d->right->top_line, 3);
  ASSERT_TRUE(d->right->scroll_view(-2));
  settle();
  EXPECT_EQ(d->left->top_line, 1);
  EXPECT_EQ(d->right->top_line, 1);
}

TEST_F(DiffWindow, GapDragKeepsBothPanesWide) {
  TwoKov* p = d->panes;
  int gap = d->left->x() + d->left->w() + 2;
  int lw = d->left->w(), rw = d->right->w();
  Fl::e_x = gap;
  Fl::e_y = p->y() + 5;
  ASSERT_EQ(p->handle(FL_PUSH), 1);
  Fl::e_x = gap + 30;
  p->handle(FL_DRAG);
  EXPECT_EQ(d->left->w(), lw + 30);
  EXPECT_EQ(d->right->w(), rw - 30);
  Fl::e_x = gap - lw;  // the left pane would shrink to nothing
  p->handle(FL_DRAG);
  EXPECT_EQ(d->left->w(), lw + 30);
  p->handle(FL_RELEASE);
}

TEST_F(DiffWindow, FocusOtherPaneAndClose) {
  ASSERT_TRUE(d->right->focus_other_pane(1, nullptr));
  EXPECT_EQ(d->focus_view, d->left);
  ASSERT_TRUE(d->left->focus_other_pane(1, nullptr));
  EXPECT_EQ(d->focus_view, d->right);
  KovWidget* l = d->left;
  ASSERT_TRUE(l->close_window(1, nullptr));  // nothing modified: no question
  EXPECT_EQ(KovDiff::of(l), nullptr);
  EXPECT_EQ(KovDiff::diff_windows, nullptr);
  settle();
}

TEST(DiffCommands, RefuseOutsideADiffWindow) {
  Fl_Window win(200, 200);
  KovWidget* w = new KovWidget(0, 0, 200, 200);
  win.end();
  EXPECT_FALSE(w->next_diff(1, nullptr));
  EXPECT_FALSE(w->apply_line_change(1, nullptr));
  EXPECT_FALSE(w->make_diff(1, nullptr));
  EXPECT_FALSE(w->focus_other_pane(1, nullptr));
  EXPECT_FALSE(w->diff_undo(1, nullptr));
  EXPECT_EQ(w->last_message, "Not in a diff window");
  EXPECT_FALSE(w->show_diff_window(1, nullptr));
  EXPECT_EQ(w->last_message, "The buffer has no file to compare");
}

}  // namespace

namespace {

// The panes in the built-in configuration's "Diff" mode, whose colouring
// patterns must not touch them.
class DiffWindowConfigured : public DiffWindow {
 protected:
  void SetUp() override {
    parse_builtin_config();
    ASSERT_NE(KovEdit::name2mode("Diff"), nullptr);
    DiffWindow::SetUp();
  }
  void TearDown() override {
    DiffWindow::TearDown();
    reset_config_state();
    KovMode::exit_on_syntax = true;
  }
};

// Typing, undo, redo and line copies in both panes, then saves: the filler
// lines stay fillers (style and all), the diff colours stay, and neither
// file gains a line that was only there to align the panes.
TEST_F(DiffWindowConfigured, FillersSurviveEditsUndoRedoAndSave) {
  KovWidget* l = d->left;
  KovWidget* r = d->right;
  const std::vector<std::string> left_rows = rows(l), right_rows = rows(r);
  auto styles = [](KovWidget* w) {
    return std::string(reinterpret_cast<const char*>(w->style_start), size_t(w->length()));
  };
  const std::string left_styles = styles(l), right_styles = styles(r);
  for (KovWidget* p : {l, r}) {
    // A letter typed on the first line, then taken back and put again.
    p->set_point(p->lines[0]);
    p->key_to_command('x');
    EXPECT_EQ(rows(p)[0], "0:xalpha");
    p->key_to_command(31);  // ^_ diff-undo
    EXPECT_EQ(rows(l), left_rows);
    EXPECT_EQ(rows(r), right_rows);
    EXPECT_EQ(styles(l), left_styles);
    EXPECT_EQ(styles(r), right_styles);
    p->diff_redo(1, nullptr);
    EXPECT_EQ(rows(p)[0], "0:xalpha");
    p->diff_undo(1, nullptr);
    EXPECT_EQ(styles(l), left_styles);
    EXPECT_EQ(styles(r), right_styles);
  }
  // A line copied over the other pane's filler, and back.
  r->make_lines(false);
  r->set_point(r->lines[3]);
  ASSERT_TRUE(r->apply_line_change(1, nullptr));
  ASSERT_TRUE(r->diff_undo(1, nullptr));
  EXPECT_EQ(rows(l), left_rows);
  EXPECT_EQ(styles(l), left_styles);
  EXPECT_EQ(styles(r), right_styles);
  ASSERT_TRUE(r->diff_redo(1, nullptr));
  ASSERT_TRUE(r->diff_undo(1, nullptr));
  EXPECT_EQ(styles(l), left_styles);
  EXPECT_EQ(styles(r), right_styles);
  // And the other way: the left pane's "beta" over the right pane's filler.
  l->make_lines(false);
  l->set_point(l->lines[1]);
  ASSERT_TRUE(l->apply_line_change(1, nullptr));
  EXPECT_EQ(rows(r)[1], "0:beta");
  ASSERT_TRUE(l->diff_undo(1, nullptr));
  EXPECT_EQ(rows(r), right_rows);
  EXPECT_EQ(styles(l), left_styles);
  EXPECT_EQ(styles(r), right_styles);
  ASSERT_TRUE(l->diff_redo(1, nullptr));
  EXPECT_EQ(rows(r)[1], "0:beta");
  ASSERT_TRUE(l->diff_undo(1, nullptr));
  EXPECT_EQ(styles(l), left_styles);
  EXPECT_EQ(styles(r), right_styles);
  // A letter typed on the line before a filler, then the files saved.
  l->set_point(l->lines[2]);
  l->key_to_command('y');
  r->set_point(r->lines[0]);
  r->key_to_command('z');
  EXPECT_EQ(rows(l)[3], "1:");
  EXPECT_EQ(rows(r)[1], "1:");
  ASSERT_TRUE(l->KovBuffer::write_file(left_path.c_str()));
  ASSERT_TRUE(r->KovBuffer::write_file(right_path.c_str()));
  auto file = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(file(left_path), "alpha\nbeta\nygamma\nint value = 1;\nend\n");
  EXPECT_EQ(file(right_path), "zalpha\ngamma\nnew line\n    int value = 1;\nend\n");
}

// In the Fundamental keymap ^_ undoes the pane alone; in the Diff mode it
// is diff-undo.
TEST_F(DiffWindow, UndoBackToTheLoadedTextClearsTheModifiedMark) {
  undo_back_to_the_loaded_text_clears_the_modified_mark(d);
}

TEST_F(DiffWindowConfigured, UndoBackToTheLoadedTextClearsTheModifiedMark) {
  undo_back_to_the_loaded_text_clears_the_modified_mark(d);
}

}  // namespace

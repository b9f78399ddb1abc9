// The viewer widget, the explanation of keys and the help window, under X.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "../keys/editor_fixture.h"
#include "core/save_target.h"
#include "help/kov_html.h"
#include "help/kov_manual.h"
// After the test headers: Xlib's macros clash with them.
#include "app/kov_edit.h"
#include "dialogs/query.h"

namespace {

class HelpWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  }
  // The help window is one for the process: a test that showed it puts it
  // back at the top of the manual and hides it, so that the next test,
  // whichever it is, finds it as if it had never been shown.
  void TearDown() override {
    if (get_help_topline() >= 0) show_manual_cb(0, nullptr);
    while (Fl_Window* w = Fl::first_window()) w->hide();
    Fl::flush();
  }
};

std::string many_lines(int n) {
  std::string s = "<html><body>";
  for (int i = 0; i < n; i++) s += "line" + std::to_string(i) + "<br>\n";
  return s + "<a name=last></a>the end</body></html>";
}

TEST_F(HelpWindowTest, ViewerScrollsWithinItsContent) {
  Fl_Double_Window win(400, 300);
  KovHTML* v = new KovHTML(0, 0, 400, 300);
  win.end();
  v->set_html(many_lines(200).c_str());
  ASSERT_GT(v->content_height, 1000);
  v->topline(-50);
  EXPECT_EQ(v->top, 0);
  v->topline(1 << 20);
  EXPECT_EQ(v->top, v->content_height - 300 + 20);
  // A search far down brings its hit into view, 40 pixels below the top.
  v->topline(0);
  ASSERT_EQ(v->search_forward("line150"), 1);
  int row = v->hit_top(0);
  EXPECT_EQ(v->top, row - 40);
  // The layout follows the widget's width.
  EXPECT_EQ(v->width, v->layout_width());
}

// Events as FLTK would deliver them to the viewer.
int send_key(KovHTML* v, int key) {
  Fl::e_keysym = key;
  return v->handle(FL_KEYBOARD);
}

TEST_F(HelpWindowTest, ViewerKeysWheelAndLinks) {
  Fl_Double_Window win(400, 300);
  KovHTML* v = new KovHTML(0, 0, 400, 300);
  win.end();
  std::string page = "<html><body><a href=#last>jump</a> <a href=#nowhere>dead</a><br>";
  for (int i = 0; i < 200; i++) page += "line" + std::to_string(i) + "<br>\n";
  page += "<a name=last></a>the end</body></html>";
  v->set_html(page.c_str());
  EXPECT_EQ(send_key(v, FL_Page_Down), 1);
  EXPECT_EQ(v->top, 280);
  send_key(v, FL_Up);
  EXPECT_EQ(v->top, 260);
  send_key(v, FL_End);
  EXPECT_EQ(v->top, v->content_height - 300 + 20);
  send_key(v, FL_Home);
  EXPECT_EQ(v->top, 0);
  EXPECT_EQ(send_key(v, FL_Escape), 0);  // left to the window
  Fl::e_dy = 3;
  Fl::e_state = 0;
  v->handle(FL_MOUSEWHEEL);
  EXPECT_EQ(v->top, 60);
  v->topline(0);

  // A click on a dead link does nothing; on a live one it goes to the anchor.
  auto click = [&](const char* word) {
    const Block* target = nullptr;
    for (const Block* b : v->elements)
      if (b->kind == BK_WORD && static_cast<const Word*>(b)->text == word) target = b;
    Fl::e_x = target->x + 2;
    Fl::e_y = target->y - 2 - v->top;
    v->handle(FL_MOVE);
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    v->handle(FL_RELEASE);
  };
  click("dead");
  EXPECT_EQ(v->hovered_link, nullptr);
  EXPECT_EQ(v->top, 0);
  click("jump");
  const Block* anchor = v->elements[v->anchor_element("last")];
  EXPECT_EQ(v->top, std::min(anchor->y - anchor->ascent - 14, v->content_height - 300 + 20));
  EXPECT_GT(v->top, 1000);
}

// A link to an anchor in the middle of the page puts the anchor's line 14
// pixels below the top.
TEST_F(HelpWindowTest, ALinkPutsItsAnchorNearTheTop) {
  Fl_Double_Window win(400, 300);
  KovHTML* v = new KovHTML(0, 0, 400, 300);
  win.end();
  std::string page = "<html><body><a href=#mid>jump</a><br>";
  for (int i = 0; i < 200; i++) page += (i == 100 ? "<a name=mid></a>" : "") + ("line" + std::to_string(i)) + "<br>\n";
  page += "</body></html>";
  v->set_html(page.c_str());
  const Block* link = nullptr;
  for (const Block* b : v->elements)
    if (b->kind == BK_WORD && static_cast<const Word*>(b)->text == "jump") link = b;
  ASSERT_NE(link, nullptr);
  Fl::e_x = link->x + 2;
  Fl::e_y = link->y - 2 - v->top;
  v->handle(FL_MOVE);
  Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  v->handle(FL_PUSH);
  v->handle(FL_RELEASE);
  const Block* anchor = v->elements[v->anchor_element("mid")];
  ASSERT_LT(anchor->y, v->content_height - 600) << "the anchor is in the middle";
  EXPECT_EQ(v->top, anchor->y - anchor->ascent - 14);
}

// Option links are told of the press and of the release: a mode-option
// link offers its menu of modes at the press already.
std::vector<std::string> link_calls;

TEST_F(HelpWindowTest, OptionLinksHearThePressAndTheRelease) {
  Fl_Double_Window win(400, 300);
  KovHTML* v = new KovHTML(0, 0, 400, 300);
  win.end();
  v->set_html("<html><body><a href=#$%tabsize>tabsize</a> <a href=#$@fontsize>fontsize</a> plain"
              "</body></html>");
  link_calls.clear();
  v->on_option_link = [](KovHTML*, const char* target, bool press) {
    link_calls.push_back(std::string(press ? "press " : "release ") + target);
  };
  auto word_at = [&](const char* word) {
    for (const Block* b : v->elements)
      if (b->kind == BK_WORD && static_cast<const Word*>(b)->text == word) {
        Fl::e_x = b->x + 2;
        Fl::e_y = b->y - 2 - v->top;
      }
    v->handle(FL_MOVE);
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  };
  word_at("tabsize");
  v->handle(FL_PUSH);
  EXPECT_EQ(link_calls, std::vector<std::string>{"press $%tabsize"});
  v->handle(FL_RELEASE);
  EXPECT_EQ(link_calls, (std::vector<std::string>{"press $%tabsize", "release $%tabsize"}));
  link_calls.clear();
  word_at("fontsize");
  v->handle(FL_PUSH);
  v->handle(FL_RELEASE);
  EXPECT_EQ(link_calls, (std::vector<std::string>{"press $@fontsize", "release $@fontsize"}));
  // Off a link neither is told.
  link_calls.clear();
  word_at("plain");
  v->handle(FL_PUSH);
  v->handle(FL_RELEASE);
  EXPECT_TRUE(link_calls.empty());
}

// A press that comes at once after a move reaches the viewer before that
// move does (the toolkit hands moves on late): the click still acts.
TEST_F(HelpWindowTest, ALinkClickedBeforeItsMoveArrivesStillActs) {
  Fl_Double_Window win(400, 300);
  KovHTML* v = new KovHTML(0, 0, 400, 300);
  win.end();
  v->set_html("<html><body><a href=#$%tabsize>tabsize</a> plain</body></html>");
  link_calls.clear();
  v->on_option_link = [](KovHTML*, const char* target, bool press) {
    link_calls.push_back(std::string(press ? "press " : "release ") + target);
  };
  for (const Block* b : v->elements)
    if (b->kind == BK_WORD && static_cast<const Word*>(b)->text == std::string("tabsize")) {
      Fl::e_x = b->x + 2;
      Fl::e_y = b->y - 2 - v->top;
    }
  Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  v->handle(FL_PUSH);   // no FL_MOVE before it
  v->handle(FL_RELEASE);
  EXPECT_EQ(link_calls, (std::vector<std::string>{"press $%tabsize", "release $%tabsize"}));
}

TEST_F(HelpWindowTest, ExplainKeyDescribesAPrefixSequence) {
  Editor ed;
  ASSERT_TRUE(ed.keys("$E?"));
  EXPECT_TRUE(ed.w->explain_key_mode);
  ASSERT_TRUE(ed.keys("^X"));
  EXPECT_EQ(ed.w->last_message, "^X");
  EXPECT_TRUE(ed.w->explain_key_mode);
  ASSERT_TRUE(ed.keys("^F"));
  EXPECT_FALSE(ed.w->explain_key_mode);
  const KeyCommand* row = KovWidget::find_command(&KovWidget::load_file);
  ASSERT_NE(row, nullptr);
  std::string html = ed.w->explain_key_html(row, "^X^F");
  EXPECT_NE(html.find("<kbd>load-file&nbsp;&nbsp;&nbsp;<font color=#0000cc>"), std::string::npos) << html;
  EXPECT_NE(html.find(row->help), std::string::npos);
  EXPECT_NE(html.find("(Escape, Return or ^G to close this window)"), std::string::npos);
  // The next key runs again.
  ASSERT_TRUE(ed.keys("a"));
  EXPECT_EQ(ed.marked(), "a|");
}

TEST_F(HelpWindowTest, UnboundKeyNamesTheKeysAndTheMode) {
  Editor ed;
  std::string html = ed.w->explain_key_html(nullptr, "^X^Q");
  EXPECT_NE(html.find("The key <kbd><font color=#0000cc>^X^Q</font></kbd> is not bound to any command in "
                      "<font color=#aa0000>"),
            std::string::npos)
      << html;
  HtmlDoc doc;
  EXPECT_TRUE(doc.set_html(html.c_str(), 500));
}

TEST_F(HelpWindowTest, HelpWindowKeepsItsPlaceWhenRebuilt) {
  EXPECT_EQ(get_help_topline(), -1);
  show_manual_cb(-1, nullptr);
  for (int i = 0; i < 50; i++) Fl::wait(0.01);
  EXPECT_EQ(get_help_topline(), 0);
  show_manual_cb(3000, nullptr);
  for (int i = 0; i < 20; i++) Fl::wait(0.01);
  int top = get_help_topline();
  EXPECT_GT(top, 2000);
  update_help();
  int after = get_help_topline();
  EXPECT_LE(std::abs(after - top), 40);
  // Saving writes the document as it is.
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  show_manual_cb(-1, f);
  std::string doc = saved_manual_text();
  EXPECT_EQ(ftell(f), static_cast<long>(doc.size()));
  fclose(f);
  // Its images are this user's own files in a private folder: never at a
  // fixed name in /tmp that someone else could have planted.
  EXPECT_EQ(doc.find("src=/tmp/ins.png"), std::string::npos);
  const std::string& dir = private_tmp_dir();
  EXPECT_NE(doc.find("src=" + dir + "/ins.png"), std::string::npos);
  struct stat st;
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(lstat((dir + "/ins.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The option editor's prompt line lies over the top of the viewer: its
// label is drawn on the window's ground, not over the manual's text.
struct LabelGround {
  Query* q;
  int gui = 0, total = 0;
  int looks = 0;  // a prompt that never opens fails the test instead of hanging it
};

TEST_F(HelpWindowTest, TheOptionPromptHidesTheManualBehindItsLabel) {
  show_manual_cb(0, nullptr);
  for (int i = 0; i < 20; i++) Fl::wait(0.01);
  LabelGround seen{help_query()};
  ASSERT_NE(seen.q, nullptr);
  // Looks once the question is really being asked: on a loaded machine the
  // prompt may take longer than any fixed delay to open.
  static void (*look)(void*) = [](void* data) {
    auto* s = static_cast<LabelGround*>(data);
    if ((!s->q->active || !s->q->visible()) && ++s->looks < 200) {
      Fl::repeat_timeout(0.05, look, data);
      return;
    }
    if (s->looks >= 200) {
      s->q->cancel();
      return;
    }
    Fl_Box* b = s->q->label_box;
    Fl_Window* w = s->q->window();
    w->redraw();
    Fl::flush();
    std::vector<unsigned char> rgb(static_cast<size_t>(b->w()) * b->h() * 3);
    w->make_current();
    fl_read_image(rgb.data(), b->x(), b->y(), b->w(), b->h());
    unsigned g = KovEdit::gui_background;
    for (size_t i = 0; i < rgb.size(); i += 3) {
      s->total++;
      s->gui += std::abs(rgb[i] - int(g >> 24 & 255)) < 24 && std::abs(rgb[i + 1] - int(g >> 16 & 255)) < 24 &&
                std::abs(rgb[i + 2] - int(g >> 8 & 255)) < 24;
    }
    s->q->cancel();
  };
  Fl::add_timeout(0.1, look, &seen);
  seen.q->show("lift_width", QUERY_INTEGER, nullptr, "12", false, false, nullptr, nullptr, false);
  ASSERT_LT(seen.looks, 200) << "the prompt never opened";
  ASSERT_GT(seen.total, 0);
  EXPECT_GT(seen.gui, seen.total * 3 / 4);   // the label's few glyphs aside
  Fl::remove_timeout(look, &seen);
}

}  // namespace

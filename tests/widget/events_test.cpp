// A widget in a shown window fed with synthesised FLTK events: click
// counting, drag selection, the wheel, the lift, keys and paste.
#include "widget_fixture.h"

#include "case_name.h"

#include <string>
#include <vector>

#include "core/drop_uris.h"
#include "core/key_codes.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Fixture for a 400 by 300 window; each test lays out its own text and drives the widget only
// through synthesised mouse, wheel and key events.
class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ww.reset(new WidgetWindow(400, 300));
    v = ww->view;
    // The click counter and time are static and shared by every widget, so zeroing them keeps a
    // press from an earlier test from counting as this test's second click.
    KovWidget::press_count = 0;
    KovWidget::press_time = 0;
  }
  // Zeroing the time again makes sure the next test's first press cannot fall within the click
  // interval of this test's last press.
  void TearDown() override { KovWidget::press_time = 0; }
  void text(const std::string& s) {
    put_text(*v, s);
    v->set_point(v->text_start);
    // Rows are laid out here so that row and column coordinates map to text positions before any
    // click arrives.
    v->make_lines(false);
  }
  // A push and a release at the same spot; two calls in a row count as a double click because no
  // time passes between them.
  void click(int x, int y, int button = 1) {
    send_mouse(v, FL_PUSH, button, x, y);
    send_mouse(v, FL_RELEASE, button, x, y);
  }
  // y of the middle of row r.
  int row(int r) { return 4 + r * v->line_height + v->line_height / 2; }
  // The 4 pixels match the offset used by row(); the extra pixel puts x inside the cell, so with a
  // blank width of 8, column 7 lands at 4 + 56 + 1 = 61.
  int col(int c) { return 4 + c * v->blank_width() + 1; }
  // Sorted first, because a drag or a line extension may leave sel_start after sel_end.
  std::string selected() {
    unsigned char* lo = std::min(v->sel_start, v->sel_end);
    unsigned char* hi = std::max(v->sel_start, v->sel_end);
    return std::string(reinterpret_cast<char*>(lo), hi - lo);
  }
  std::unique_ptr<WidgetWindow> ww;
  KovWidget* v = nullptr;
};

TEST_F(EventsTest, ThreeClicksSelectALineAndAFourthDoesNothing) {
  text("alpha beta\ngamma delta\nlast\n");
  click(col(7), row(1));
  // Row 1 starts after the 11 bytes of "alpha beta\n", so column 7 is offset 11 + 7 = 18.
  EXPECT_EQ(v->point - v->text_start, 18);
  EXPECT_FALSE(v->sel_active);
  send_mouse(v, FL_PUSH, 1, col(7), row(1));
  EXPECT_EQ(v->last_message, "Double click");
  send_mouse(v, FL_RELEASE, 1, col(7), row(1));
  EXPECT_EQ(v->last_message, "");   // the release clears it
  EXPECT_EQ(selected(), "delta");
  send_mouse(v, FL_PUSH, 1, col(7), row(1));
  EXPECT_EQ(v->last_message, "Triple click");
  send_mouse(v, FL_RELEASE, 1, col(7), row(1));
  EXPECT_EQ(selected(), "gamma delta\n");
  EXPECT_TRUE(v->sel_active);
  click(col(7), row(1));   // the fourth changes nothing
  EXPECT_EQ(selected(), "gamma delta\n");
  // After the third click the count wraps to 0, so the fourth press selects nothing new.
  EXPECT_EQ(KovWidget::press_count, 0);
  click(col(2), row(0));   // the next press is a first click again
  EXPECT_EQ(KovWidget::press_count, 1);
  EXPECT_EQ(v->point - v->text_start, 2);
}

TEST_F(EventsTest, DoubleClickOnADelimiterSelectsNothing) {
  text("ab  cd\n");
  click(col(2), row(0));
  click(col(2), row(0));
  EXPECT_EQ(v->sel_start, v->sel_end);
}

TEST_F(EventsTest, SlowClicksDoNotCount) {
  text("alpha beta\n");
  click(col(1), row(0));
  // Moves the last press back by 10 more than the click interval, scaled by 1000 to match the
  // units of press_time, so the second click comes too late to count.
  KovWidget::press_time -= (KovWidget::click_interval + 10) * 1000;
  click(col(1), row(0));
  EXPECT_EQ(KovWidget::press_count, 1);
  EXPECT_NE(v->last_message, "Double click");
}

TEST_F(EventsTest, DragSelectsAndMovesThePointToTheMovingEnd) {
  text("0123456789\nabcdefghij\n");
  send_mouse(v, FL_PUSH, 1, col(3), row(0));
  send_mouse(v, FL_DRAG, 1, col(6), row(1));
  send_mouse(v, FL_RELEASE, 1, col(6), row(1));
  // The selection runs from offset 3 to 11 + 6 = 17, which is 14 bytes across the newline.
  EXPECT_EQ(selected(), "3456789\nabcdef");
  EXPECT_EQ(v->sel_start - v->text_start, 3);
  EXPECT_EQ(v->point, v->sel_end);
  EXPECT_TRUE(v->sel_active);
  EXPECT_EQ(KovBuffer::clipboard_text, "3456789\nabcdef");   // select_do_copy
}

TEST_F(EventsTest, DragUpwardsAfterTripleClickExtendsByLines) {
  text("one\ntwo\nthree\nfour\n");
  click(col(1), row(2));
  click(col(1), row(2));
  // The press is held so that the following drag runs in the line mode set by the third click.
  send_mouse(v, FL_PUSH, 1, col(1), row(2));   // third press, held
  send_mouse(v, FL_DRAG, 1, col(1), row(0));
  EXPECT_EQ(selected(), "one\ntwo\nthree\n");
  send_mouse(v, FL_RELEASE, 1, col(1), row(0));
}

TEST_F(EventsTest, WheelScrollsAndCarriesThePoint) {
  std::string s;
  for (int i = 0; i < 100; i++) s += "line " + std::to_string(i) + "\n";
  text(s);
  v->redraw();
  Fl::wait(0.05);
  // A return of 1 means the widget took the event; each notch scrolls wheel_normal lines and the
  // point follows the top line.
  EXPECT_EQ(send_wheel(v, 3), 1);
  EXPECT_EQ(v->top_line, 3 * KovWidget::wheel_normal);
  EXPECT_EQ(v->point_line(), 3 * KovWidget::wheel_normal);
  EXPECT_TRUE(v->show_overview);
  // Ten notches up from 3 * wheel_normal clamp the top line at 0.
  send_wheel(v, -10);
  EXPECT_EQ(v->top_line, 0);
  int p = static_cast<int>(v->point - v->text_start);
  send_wheel(v, -1);   // already at the top: nothing moves
  EXPECT_EQ(v->top_line, 0);
  EXPECT_EQ(v->point - v->text_start, p);
}

TEST_F(EventsTest, LiftOnAnEmptyOrOneLineBufferNeverDivides) {
  // The x coordinate of the middle of the lift strip at the right edge.
  int lift_x = v->w() - KovWidget::lift_width / 2;
  for (int y : {5, 150, 295}) {
    send_mouse(v, FL_PUSH, 1, lift_x, y);
    send_mouse(v, FL_DRAG, 1, lift_x, y + 40);
    send_mouse(v, FL_RELEASE, 1, lift_x, y + 40);
    // Cleared so that the next push at a new y starts a fresh first click.
    KovWidget::press_time = 0;
  }
  EXPECT_EQ(v->top_line, 0);
  text("only line");
  send_mouse(v, FL_PUSH, 1, lift_x, 280);
  send_mouse(v, FL_RELEASE, 1, lift_x, 280);
  EXPECT_EQ(v->top_line, 0);
}

TEST_F(EventsTest, LiftPagesAndDrags) {
  std::string s;
  for (int i = 0; i < 1000; i++) s += "x\n";
  text(s);
  v->redraw();
  Fl::wait(0.05);
  int lift_x = v->w() - KovWidget::lift_width / 2;
  // With 1000 one-byte lines, a press below the lift moves one page, which is more than 0 and
  // fewer than 100 lines.
  send_mouse(v, FL_PUSH, 1, lift_x, v->h() - 10);   // far below the lift: one page
  send_mouse(v, FL_RELEASE, 1, lift_x, v->h() - 10);
  EXPECT_GT(v->top_line, 0);
  EXPECT_LT(v->top_line, 100);
  KovWidget::press_time = 0;
  int top, len;
  // top is the lift's offset within the strip; 4 + top + 1 lands one pixel inside the lift, so the
  // press grabs it.
  v->lift_geometry(top, len);
  send_mouse(v, FL_PUSH, 1, lift_x, 4 + top + 1);     // on the lift: grab it
  // lift_state is 2 while the lift is held and falls back to 1 on release.
  EXPECT_EQ(v->lift_state, 2);
  send_mouse(v, FL_DRAG, 1, lift_x, v->h() - 4);
  EXPECT_GT(v->top_line, 900);
  send_mouse(v, FL_RELEASE, 1, lift_x, v->h() - 4);
  EXPECT_EQ(v->lift_state, 1);
}

TEST_F(EventsTest, KeysReachTheDispatcher) {
  send_key(v, 'a', "a");
  // The two UTF-8 bytes of the key's text come out as the single byte 0xE9 in the store.
  send_key(v, 0xE9, "\xC3\xA9");   // e acute becomes its internal byte
  EXPECT_EQ(widget_text(*v), "a\xE9");
  send_key(v, 0xFFBE, "");          // F1: no code, nothing happens
  EXPECT_EQ(widget_text(*v), "a\xE9");
}

TEST_F(EventsTest, AKeyWithSeveralBytesInsertsThemAll) {
  send_key(v, 0x6C4, "\xD0\xB4");   // Cyrillic de stays raw UTF-8
  EXPECT_EQ(widget_text(*v), "\xD0\xB4");
  // Esc then 3 repeats the next insertion three times, so the store holds one plus three copies,
  // which is eight bytes.
  send_key(v, 0xFF1B, "\x1b");       // Esc 3: a numeric argument
  send_key(v, '3', "3");
  send_key(v, 0x6C4, "\xD0\xB4");
  EXPECT_EQ(widget_text(*v), "\xD0\xB4\xD0\xB4\xD0\xB4\xD0\xB4");
  send_key(v, 0x6C1, "\xD0\xB0", KEY_CTRL);   // Ctrl adds no code of its own here
  // The two bytes of the Ctrl key follow the eight already there, so the length is 10 and the last
  // byte is 0xB0.
  EXPECT_EQ(v->length(), 10);
  EXPECT_EQ(v->text_start[9], 0xB0);
}

TEST_F(EventsTest, PasteConvertsAndReplacesTheSelection) {
  text("keep OLD\n");
  v->sel_start = v->text_start + 5;
  v->sel_end = v->text_start + 8;
  v->sel_active = 1;
  // The 8 bytes are "new" (3), the euro sign (3) and CR LF (2); the euro becomes 0xA4, CR LF
  // becomes one newline, and "OLD" is replaced, which leaves the old final newline after the new
  // one.
  v->paste(const_cast<char*>("new\xE2\x82\xAC\r\n"), 8);
  EXPECT_EQ(widget_text(*v), "keep new\xA4\n\n");
}

TEST_F(EventsTest, CopyGivesSoftBreaksAsBlanks) {
  text("one two\nthree");
  // Marking the newline at offset 7 as a soft break makes the copy give a blank in its place.
  v->style_start[7] = SOFT_BREAK;
  v->copy_to_clipboard(v->text_start, static_cast<int>(v->length()));
  EXPECT_EQ(KovBuffer::clipboard_text, "one two three");
  EXPECT_EQ(KovWidget::selection_owner, v);
}

TEST_F(EventsTest, AnotherProgramTakingTheSelectionClearsOurs) {
  text("alpha beta\n");
  click(col(1), row(0));
  click(col(1), row(0));
  ASSERT_TRUE(v->sel_active);
  // A second X client becomes the owner of the primary selection.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  Window win = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
  // FLTK takes the first change it hears of as its starting point and
  // reports only the ones after it, so the other client takes it twice.
  for (int take = 0; take < 2 && v->sel_active; take++) {
    XSetSelectionOwner(other, XA_PRIMARY, win, CurrentTime);
    XSync(other, False);
    // Up to ten rounds of 0.05 seconds for FLTK to hear of the change; the loop stops early once
    // the selection is gone.
    for (int i = 0; i < 10 && v->sel_active; i++) Fl::wait(0.05);
  }
  EXPECT_FALSE(v->sel_active);
  EXPECT_EQ(KovWidget::selection_owner, nullptr);
  XDestroyWindow(other, win);
  XCloseDisplay(other);
}

TEST_F(EventsTest, AClosedPaneNeverStaysTheSelectionOwner) {
  text("shared text\n");
  // The pane is built on v; after the pane is deleted, v still holds the whole text.
  KovWidget* pane = new KovWidget(0, 0, 200, 100, false, v);
  pane->copy_to_clipboard(pane->text_start, 6);
  EXPECT_EQ(KovWidget::selection_owner, pane);
  delete pane;   // the store stays with v
  EXPECT_EQ(KovWidget::selection_owner, nullptr);
  EXPECT_EQ(widget_text(*v), "shared text\n");
}

TEST_F(EventsTest, MouseEventsAreSwallowedWhileAwaitingAKey) {
  text("abc\n");
  v->awaiting_key = true;
  click(col(2), row(0));
  // The click was swallowed, so the point stays at the start.
  EXPECT_EQ(v->point, v->text_start);
  v->awaiting_key = false;
}

// One dropped payload: its text, whether the decoder accepts it as a list of files, and the paths
// it should give.
struct DropCase {
  const char* what;
  const char* text;
  bool files;
  std::vector<std::string> paths;
};

// A single line that is not a URI makes the whole drop plain text with no paths, while a bad
// percent escape is kept as it stands.
const DropCase drop_cases[] = {
  {"one URI with CR LF", "file:///home/u/a.txt\r\n", true, {"/home/u/a.txt"}},
  {"percent escapes", "file:///tmp/my%20file%C3%A9.c\r\n", true, {"/tmp/my file\xC3\xA9.c"}},
  {"two URIs", "file:///a\r\nfile:///b/c\r\n", true, {"/a", "/b/c"}},
  {"a host name before the path", "file://host/x/y\n", true, {"/x/y"}},
  {"plain text is not files", "hello world\n", false, {}},
  {"a URI mixed with text", "file:///a\r\nnot a uri\r\n", false, {}},
  {"an escaped NUL is refused", "file:///a%00b\r\n", false, {}},
  {"a bad escape stays as it is", "file:///a%zzb", true, {"/a%zzb"}},
  {"empty", "", false, {}},
};

class DropTable : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropTable, Decodes) {
  const DropCase& c = GetParam();
  std::vector<std::string> paths;
  // Both the result and the paths are checked; every case that is not taken as files expects an
  // empty list.
  EXPECT_EQ(decode_dropped_uris(c.text, static_cast<int>(strlen(c.text)), paths), c.files) << c.what;
  EXPECT_EQ(paths, c.paths) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Drops, DropTable, ::testing::ValuesIn(drop_cases), CaseName());

}  // namespace

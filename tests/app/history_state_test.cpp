// The file history (records, expiry, pruning, listing, reopening a file
// where it was left) and the state file (its text format, and windows,
// tabs, positions and backups surviving a save and a restore).
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "app/file_history.h"
#include "app/kov_diff.h"
#include "app/kov_edit.h"
#include "app/startup.h"
#include "app/state_file.h"
#include "commands/query_replace.h"
#include "core/kov_widget.h"
#include "dialogs/query.h"

namespace {

long size_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}
std::string text_of(KovWidget* w) {
  return std::string(reinterpret_cast<const char*>(w->text_start), w->length());
}

FileInfo record(const std::string& path, uint32_t time, uint32_t days, int64_t point = 0) {
  FileInfo r;
  memset(&r, 0, sizeof r);
  snprintf(r.path, sizeof r.path, "%s", path.c_str());
  r.time = time;
  r.keep_days = days;
  r.point = point;
  r.ncol = 70;
  r.nlin = 25;
  return r;
}

TEST(FileHistory, KeepDaysFromInfoPath) {
  struct Case { const char* dir; const char* info_path; unsigned days; bool complains; };
  const Case cases[] = {
      {"/home/u/", nullptr, 5, false},
      {"/home/u/", "", 5, false},
      {"/tmp/x/", "/tmp(0):(21)", 0, false},
      {"/home/u/", "/tmp(0):(21)", 21, false},
      {"/a/b/", "/a(3)", 3, false},
      {"/c/", "/a(3)", 5, false},
      {"/a/b/", "/x(1):/a(12):(2)", 12, false},
      {"/a/", "/a()", 0, false},
      {"/a/", "/a(x)", 0, true},
      {"/a/", "/a(3", 0, true},
      {"/a/", "/a", 0, true},
      {"/b/", "/a:(4)", 4, false},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    unsigned d = info_keep_days(c.dir, c.info_path, 5);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(d, c.days) << c.dir << " " << (c.info_path ? c.info_path : "null");
    EXPECT_EQ(err == "Bad syntax for \"info_path\"\n", c.complains) << c.info_path << ": " << err;
  }
}

TEST(FileHistory, AgeAsPrinted) {
  struct Case { int64_t seconds; const char* text; };
  const Case cases[] = {{0, "    00:00:00"},
                        {3661, "    01:01:01"},
                        {86399, "    23:59:59"},
                        {86400, "1 d 00:00:00"},
                        {12 * 86400 + 7322, "12 d 02:02:02"}};
  for (const Case& c : cases) EXPECT_EQ(format_age(c.seconds), c.text) << c.seconds;
}

class History : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    dir = KovBuffer::home_dir + "/hist" + std::to_string(++n);
    mkdir(dir.c_str(), 0755);
    unlink(file_info_path().c_str());
    unlink(state_file_path().c_str());
    KovEdit::info_path = nullptr;
    KovEdit::info_delay = 5;
    KovEdit::def_ncol = 70;
    KovEdit::def_nlin = 20;
  }
  void TearDown() override {
    while (KovEdit::the_windows) KovEdit::the_windows->close(2, false);
    Fl::wait(0.01);
    KovEdit::info_path = nullptr;
  }
  // The server's way in: the files as one request, no search, no geometry.
  static KovEdit* open(const std::vector<std::string>& names, const char* search = "") {
    std::vector<Filereq> reqs(names.size());
    for (size_t i = 0; i < names.size(); i++) {
      memset(&reqs[i], 0, sizeof reqs[i]);
      snprintf(reqs[i].name, sizeof reqs[i].name, "%s", names[i].c_str());
      snprintf(reqs[i].search, sizeof reqs[i].search, "%s", search);
      reqs[i].w = reqs[i].h = -1;
    }
    return load_files(reqs.data(), static_cast<int>(reqs.size()), false, -1, -1);
  }
  // The restore of a start: the start clears its no-key flag once the command
  // line's files are open, and so does this, or every test after it would
  // save enciphered files as if at start (refused for want of a key).
  static int restore(bool reopen) {
    int opened = restore_state(reopen);
    KovEdit::at_startup = false;
    return opened;
  }
  std::string file(const char* name, const std::string& text) {
    std::string p = dir + "/" + name;
    spit(p, text);
    return p;
  }
  std::string dir;
};

TEST_F(History, RecordsAreUpdatedInPlaceAndATornTailIsOverwritten) {
  std::string a = file("a", "x"), b = file("b", "y");
  ASSERT_TRUE(put_file_info(record(a, 100, 5, 1)));
  ASSERT_TRUE(put_file_info(record(b, 200, 5, 2)));
  ASSERT_TRUE(put_file_info(record(a, 300, 5, 3)));
  EXPECT_EQ(size_of(file_info_path()), 2 * 560);
  FileInfo r;
  ASSERT_TRUE(find_file_info(a.c_str(), r));
  EXPECT_EQ(r.point, 3);
  EXPECT_EQ(r.time, 300u);

  // A torn record at the end: ignored by the listing, overwritten by the next.
  std::ofstream(file_info_path(), std::ios::binary | std::ios::app) << std::string(100, 'z');
  int count = 0;
  FileInfo* all = KovEdit::show_file_info(false, &count);
  EXPECT_EQ(count, 2);
  delete[] all;
  std::string c = file("c", "z");
  ASSERT_TRUE(put_file_info(record(c, 400, 5)));
  EXPECT_EQ(size_of(file_info_path()), 3 * 560);
  ASSERT_TRUE(find_file_info(c.c_str(), r));
}

TEST_F(History, ListingIsSortedByTimeBothWays) {
  std::string a = file("a", ""), b = file("b", ""), c = file("c", "");
  uint32_t now = info_now();
  put_file_info(record(a, now - 10, 5));
  put_file_info(record(b, now - 30, 5));
  put_file_info(record(c, now - 90000, 5));
  int count = 0;
  FileInfo* newest = KovEdit::show_file_info(false, &count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(std::string(newest[0].path), a);
  EXPECT_EQ(std::string(newest[2].path), c);
  delete[] newest;
  FileInfo* oldest = KovEdit::show_file_info(true, &count);
  EXPECT_EQ(std::string(oldest[0].path), c);
  delete[] oldest;

  testing::internal::CaptureStderr();
  EXPECT_EQ(KovEdit::show_file_info(true, nullptr), nullptr);
  std::string out = testing::internal::GetCapturedStderr();
  // The listing reads the clock itself: on a loaded machine a second or
  // more may have passed since now was read.
  uint32_t later = info_now();
  bool shown = false;
  for (uint32_t s = 0; s <= later - now && s < 60; s++) {
    char age[32];
    snprintf(age, sizeof age, "1 d 01:00:%02u\t", s);
    shown = shown || out.find(age + c + "\n") != std::string::npos;
  }
  EXPECT_EQ(out.rfind("Edited since\tFile\n", 0), 0u) << out;
  EXPECT_TRUE(shown) << out;
  EXPECT_LT(out.find(c), out.find(a)) << "oldest first";
}

TEST_F(History, PruningDropsVanishedAndExpiredFiles) {
  std::string kept = file("kept", ""), old = file("old", "");
  uint32_t now = info_now();
  put_file_info(record(kept, now - 100, 1));
  put_file_info(record(dir + "/gone", now, 5));
  put_file_info(record(old, now - 3 * 86400, 2));
  FileInfo r;
  EXPECT_TRUE(find_file_info(old.c_str(), r));
  EXPECT_FALSE(valid_file_info(old.c_str(), r)) << "an expired record is not used";
  EXPECT_TRUE(valid_file_info(kept.c_str(), r));
  prune_file_info();
  EXPECT_EQ(size_of(file_info_path()), 560);
  EXPECT_TRUE(find_file_info(kept.c_str(), r));
  unlink(kept.c_str());
  prune_file_info();
  EXPECT_FALSE(exists(file_info_path())) << "an empty history is removed";
}

TEST_F(History, ClosingAWindowRecordsItsFilesAndTheServerReopensThemThere) {
  std::string a = file("a.txt", "one\ntwo\nthree\nfour\n");
  std::string tmp_file = file("t.txt", "temporary\n");
  std::string info = std::string(dir) + "/tmp(0):(21)";
  // Files of one folder are never recorded, the others are kept 21 days.
  std::string skip_dir = dir + "/tmp";
  mkdir(skip_dir.c_str(), 0755);
  std::string t = skip_dir + "/x.txt";
  spit(t, "x\n");
  KovEdit::info_path = &info[0];

  KovEdit* e = open({a, t});
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->tab_count(), 2);
  KovWidget* v = static_cast<TabBtn*>(e->tabs->child(0))->view;
  EXPECT_EQ(e->current_tab->view, v) << "the first tab is current";
  v->set_point(v->text_start + 8);
  v->mark[0] = v->text_start + 4;
  ASSERT_TRUE(e->close(0, false));
  Fl::wait(0.01);

  FileInfo r;
  ASSERT_TRUE(find_file_info(a.c_str(), r));
  EXPECT_EQ(r.point, 8);
  EXPECT_EQ(r.mark, 4);
  EXPECT_EQ(r.keep_days, 21u);
  EXPECT_GT(r.ncol, 0);
  EXPECT_FALSE(find_file_info(t.c_str(), r));
  // A state file was written after the files were opened.
  EXPECT_NE(slurp(state_file_path()).find("filename = '" + a + "'"), std::string::npos);

  // The next request for the file puts point and mark back.
  e = open({a});
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->view->offset(e->view->point), 8);
  EXPECT_EQ(e->view->offset(e->view->mark[0]), 4);

  // A search string wins over the remembered point.
  e->close(2, false);
  e = open({a}, "three");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->view->offset(e->view->point), 13) << "just past the match";
}

// Answers the window's "History" question with an index.
int history_answer = 0;
std::string history_label;
// Answers every open question until the test removes the timer, so that a
// question that comes up again is never left waiting.
void answer_history(void*) {
  for (KovEdit* e = KovEdit::the_windows; e; e = e->next)
    if (e->query->active) {
      history_label = e->query->label_box->label() ? e->query->label_box->label() : "";
      e->query->selected = history_answer;
      e->query->confirm();
      break;
    }
  Fl::repeat_timeout(0.01, answer_history);
}

// The server makes windows after others closed: a tab added to a closed
// window once left its column open, and the next window became its child.
TEST_F(History, ANewWindowAfterClosingATabbedWindowIsTopLevel) {
  KovEdit* e = new KovEdit(65, 21, -1, 0, 0, nullptr);
  e->add_tab(e->plus_btn, nullptr);
  e->close(2, false);
  Fl::wait(0.01);
  e = new KovEdit(65, 21, -1, 0, 0, nullptr);
  EXPECT_EQ(e->window->parent(), nullptr);
  EXPECT_TRUE(e->window->shown());
}

TEST_F(History, OpenFileOffersTheHistoryAndRestoresPointAndMark) {
  KovEdit* e = new KovEdit(60, 20, -1, -1, -1, nullptr);
  EXPECT_FALSE(e->view->open_file(0, nullptr));
  EXPECT_EQ(e->view->last_message, "History empty");

  std::string a = file("a.txt", "0123456789\n"), b = file("b.txt", "abcdefghij\n");
  uint32_t now = info_now();
  FileInfo ra = record(a, now - 50, 5, 7), rb = record(b, now - 10, 5, 3);
  ra.mark = 2;
  put_file_info(ra);
  put_file_info(rb);
  history_answer = 1;  // newest first: a.txt is the second entry
  Fl::add_timeout(0.01, answer_history);
  EXPECT_TRUE(e->view->open_file(0, nullptr)) << e->view->last_message;
  Fl::remove_timeout(answer_history);
  EXPECT_EQ(history_label, "History");
  EXPECT_EQ(std::string(e->view->file_name), a);
  EXPECT_EQ(e->view->offset(e->view->point), 7);
  EXPECT_EQ(e->view->offset(e->view->mark[0]), 2);

  e->add_tab(e->plus_btn, nullptr);
  EXPECT_FALSE(e->view->open_file(0, nullptr));
  EXPECT_EQ(e->view->last_message, "more than one tab (2)");
}

// The state file that text holds, as the start reads it.
static StateFile read_state_text(const std::string& text) {
  FILE* f = tmpfile();
  fputs(text.c_str(), f);
  rewind(f);
  StateFile r;
  read_state(f, r);
  fclose(f);
  return r;
}

TEST(StateFormat, RoundTripAndQuotes) {
  StateFile s;
  s.help_line = 12;
  s.help_x = 3;
  s.help_y = 4;
  s.patterns[0] = "needle";
  s.patterns[2] = "it's";
  s.patterns[3] = "'";
  StateWindow w1{10, 20, 80, 30, {}};
  w1.tabs.push_back({"/x/a b.txt", 5, 2, 1, false});
  w1.tabs.push_back({"/x/it's.txt", 0, 0, 0, true});
  StateWindow w2{-5, 0, 100, 40, {}};
  w2.tabs.push_back({"/y/c", 3000000000LL, 7, 9, true});
  s.windows = {w1, w2};
  FILE* f = tmpfile();
  write_state(f, s);
  rewind(f);
  StateFile r;
  read_state(f, r);
  fclose(f);
  EXPECT_EQ(r.help_line, 12);
  EXPECT_EQ(r.help_x, 3);
  EXPECT_EQ(r.patterns[0], "needle");
  EXPECT_EQ(r.patterns[1], "");
  EXPECT_EQ(r.patterns[2], "it's") << "a quote inside a pattern is kept";
  EXPECT_EQ(r.patterns[3], "'");
  ASSERT_EQ(r.windows.size(), 2u);
  EXPECT_EQ(r.windows[0].x, 10);
  EXPECT_EQ(r.windows[0].lines, 30);
  ASSERT_EQ(r.windows[0].tabs.size(), 2u);
  EXPECT_EQ(r.windows[0].tabs[0].name, "/x/a b.txt");
  EXPECT_EQ(r.windows[0].tabs[1].name, "/x/it's.txt") << "a quote inside a file name is kept";
  EXPECT_TRUE(r.windows[0].tabs[1].current);
  EXPECT_EQ(r.windows[1].x, -5);
  EXPECT_EQ(r.windows[1].tabs[0].position, 3000000000LL) << "offsets past 2 GB";
}

// A backup's tab carries the time its file had for the buffer; state files
// written before have no such line and read as before.
TEST(StateFormat, ABackupsFileTimeRoundTripsAndOldFilesStillRead) {
  StateFile s;
  StateWindow w{0, 0, 80, 30, {}};
  StateTab backup{"/x/._#a.txt", 1, 0, 0, true};
  backup.has_file_time = true;
  backup.file_sec = 1765500000;
  backup.file_nsec = 123456789;
  backup.backup_of = "/x/it's a.txt";
  backup.backup_stamp = "1234 5 1765500000 987654321";
  backup.encipher = true;
  w.tabs.push_back(backup);
  w.tabs.push_back({"/x/b.txt", 2, 0, 0, false});
  s.windows = {w};
  FILE* f = tmpfile();
  write_state(f, s);
  rewind(f);
  StateFile r;
  read_state(f, r);
  fclose(f);
  ASSERT_EQ(r.windows.size(), 1u);
  ASSERT_EQ(r.windows[0].tabs.size(), 2u);
  EXPECT_TRUE(r.windows[0].tabs[0].has_file_time);
  EXPECT_EQ(r.windows[0].tabs[0].file_sec, 1765500000);
  EXPECT_EQ(r.windows[0].tabs[0].file_nsec, 123456789);
  EXPECT_EQ(r.windows[0].tabs[0].backup_of, "/x/it's a.txt");
  EXPECT_EQ(r.windows[0].tabs[0].backup_stamp, "1234 5 1765500000 987654321");
  EXPECT_TRUE(r.windows[0].tabs[0].encipher);
  EXPECT_FALSE(r.windows[0].tabs[1].has_file_time);
  EXPECT_EQ(r.windows[0].tabs[1].backup_of, "");
  EXPECT_FALSE(r.windows[0].tabs[1].encipher);
  EXPECT_EQ(r.windows[0].tabs[1].name, "/x/b.txt");

  const char* old_text =
      "geometry = 1 2 80 30\nfilename = '/x/._#a'\nposition = 4\nthe_mark = 0\n"
      "vshift = 0, current = 1\nfilename = '/b'\nposition = 1\nthe_mark = 0\n"
      "vshift = 0, current = 0\ngeometry = 5 6 80 30\nfilename = '/c'\nposition = 0\n"
      "the_mark = 0\nvshift = 0, current = 1\n";
  f = tmpfile();
  fputs(old_text, f);
  rewind(f);
  StateFile o;
  read_state(f, o);
  fclose(f);
  ASSERT_EQ(o.windows.size(), 2u);
  ASSERT_EQ(o.windows[0].tabs.size(), 2u);
  EXPECT_FALSE(o.windows[0].tabs[0].has_file_time);
  EXPECT_EQ(o.windows[1].tabs[0].name, "/c");
}

// A record that cannot be read is passed over; those after it are read.
TEST(StateFormat, AMalformedRecordDropsOnlyItself) {
  const char* text =
      "search_pattern = 'a'\nfind_pattern = ''\nrepl_pattern = 'don't'\nregexp_pattern = ''\n"
      "geometry = 1 2 80 30\nfilename = '/a'\nposition = 4\nthe_mark = 0\nvshift = 0, current = 1\n"
      "filename = '/b'\nposition = oops\n"
      "geometry = 5 6 80 30\nfilename = '/c'\nposition = 0\nthe_mark = 0\nvshift = 0, current = 1\n";
  StateFile r = read_state_text(text);
  EXPECT_EQ(r.help_line, -1) << "no help_location line: the file is read from the start";
  EXPECT_EQ(r.patterns[0], "a");
  EXPECT_EQ(r.patterns[2], "don't") << "a file written before keeps its pattern whole";
  ASSERT_EQ(r.windows.size(), 2u);
  ASSERT_EQ(r.windows[0].tabs.size(), 1u);
  EXPECT_EQ(r.windows[0].tabs[0].position, 4);
  ASSERT_EQ(r.windows[1].tabs.size(), 1u);
  EXPECT_EQ(r.windows[1].tabs[0].name, "/c");
  EXPECT_EQ(r.windows[1].x, 5);
}

// Every name a file can have comes back as it was: line ends, tabs, quotes
// of both kinds, backslashes, a byte 0x7f; the undo logs kept by an
// emergency exit with the names of their buffers too.
TEST(StateFormat, NamesWithLineEndsAndQuotesRoundTrip) {
  const std::vector<std::string> names = {"/x/a\nb", "/x/line\nend", "/x/tab\there", "/x/\"q\"'s",
                                          "/x/back\\slash\n", "/x/del\x7f", "/x/\r\n\n"};
  StateFile s;
  StateWindow w{0, 0, 80, 30, {}};
  for (const std::string& n : names) {
    StateTab t{"/x/._#" + n.substr(3), 1, 0, 0, false};
    t.backup_of = n;
    w.tabs.push_back(t);
  }
  w.tabs.push_back({"/x/b.txt", 2, 0, 0, true});
  s.windows = {w};
  s.kept_logs.push_back({"/h/.orvn-undo/U-3", "/x/a\nb"});
  s.kept_logs.push_back({"/h/.orvn-undo/U-4", ""});
  std::string text;
  write_state(text, s);
  StateFile r = read_state_text(text);
  ASSERT_EQ(r.windows.size(), 1u) << text;
  ASSERT_EQ(r.windows[0].tabs.size(), names.size() + 1) << text;
  for (size_t i = 0; i < names.size(); i++) {
    EXPECT_EQ(r.windows[0].tabs[i].backup_of, names[i]);
    EXPECT_EQ(r.windows[0].tabs[i].name, "/x/._#" + names[i].substr(3));
  }
  EXPECT_EQ(r.windows[0].tabs.back().name, "/x/b.txt");
  EXPECT_TRUE(r.windows[0].tabs.back().current);
  ASSERT_EQ(r.kept_logs.size(), 2u);
  EXPECT_EQ(r.kept_logs[0].log, "/h/.orvn-undo/U-3");
  EXPECT_EQ(r.kept_logs[0].name, "/x/a\nb");
  EXPECT_EQ(r.kept_logs[1].name, "");
  // A plain name is written as it always was.
  EXPECT_NE(text.find("filename = '/x/b.txt'\n"), std::string::npos);
}

// What an emergency exit writes before its copies (a tab's copy due, its
// undo log; an untitled buffer's tab without a name), what it adds as each
// copy is made, and edits that no log holds, all come back as written;
// a copy record in a form not known is passed over alone.
TEST(StateFormat, CopiesDueAndMadeRoundTrip) {
  StateFile s;
  StateWindow w{0, 0, 80, 30, {}};
  StateTab a{"/x/a\nb", 1, 0, 0, true};
  a.due_pid = 4242;
  a.due_id = 7;
  a.due_log = "/h/.orvn-undo/U-7";
  w.tabs.push_back(a);
  StateTab untitled{"", 0, 0, 0, false};
  untitled.due_pid = 4242;
  untitled.due_id = 8;
  w.tabs.push_back(untitled);
  s.windows = {w};
  s.kept_logs.push_back({"", "/x/lost.txt"});
  CopyMade m;
  m.pid = 4242;
  m.id = 7;
  m.dev = 2049;
  m.ino = 18446744073709551615ULL;
  m.encipher = true;
  m.copy = "/x/._#a\nb";
  s.copies_made.push_back(m);
  std::string text;
  write_state(text, s);
  text += "copy_made = 4242 9 1 2 0 unquoted\n";
  StateFile r = read_state_text(text);
  ASSERT_EQ(r.windows.size(), 1u) << text;
  ASSERT_EQ(r.windows[0].tabs.size(), 2u) << text;
  const StateTab& ra = r.windows[0].tabs[0];
  EXPECT_EQ(ra.name, "/x/a\nb");
  EXPECT_EQ(ra.due_pid, 4242);
  EXPECT_EQ(ra.due_id, 7);
  EXPECT_EQ(ra.due_log, "/h/.orvn-undo/U-7");
  EXPECT_EQ(r.windows[0].tabs[1].name, "");
  EXPECT_EQ(r.windows[0].tabs[1].due_id, 8);
  EXPECT_EQ(r.windows[0].tabs[1].due_log, "");
  ASSERT_EQ(r.kept_logs.size(), 1u);
  EXPECT_EQ(r.kept_logs[0].log, "");
  EXPECT_EQ(r.kept_logs[0].name, "/x/lost.txt");
  ASSERT_EQ(r.copies_made.size(), 1u) << text;
  EXPECT_EQ(r.copies_made[0].pid, 4242);
  EXPECT_EQ(r.copies_made[0].id, 7);
  EXPECT_EQ(r.copies_made[0].dev, 2049u);
  EXPECT_EQ(r.copies_made[0].ino, 18446744073709551615ULL);
  EXPECT_TRUE(r.copies_made[0].encipher);
  EXPECT_EQ(r.copies_made[0].copy, "/x/._#a\nb");
}

// A file written before names were escaped holds a line-end name over two
// lines: read whole, and the tabs after it too.
TEST(StateFormat, AnOldFileWithALineEndNameStillReads) {
  const char* text =
      "geometry = 1 2 80 30\nfilename = '/x/a\nb'\nposition = 1\nthe_mark = 0\nvshift = 0, current = 0\n"
      "filename = '/x/._#b.txt'\nposition = 3\nthe_mark = 0\nvshift = 0, current = 1\n";
  StateFile r = read_state_text(text);
  ASSERT_EQ(r.windows.size(), 1u);
  ASSERT_EQ(r.windows[0].tabs.size(), 2u);
  EXPECT_EQ(r.windows[0].tabs[0].name, "/x/a\nb");
  EXPECT_EQ(r.windows[0].tabs[1].name, "/x/._#b.txt");
  EXPECT_EQ(r.windows[0].tabs[1].position, 3);
}

TEST(StateFormat, NegativeNumbersReadAsZero) {
  const char* text =
      "geometry = 1 2 80 30\nfilename = '/a'\nposition = -4\nthe_mark = -1\nvshift = -3, current = 1\n";
  StateFile r = read_state_text(text);
  ASSERT_EQ(r.windows.size(), 1u);
  ASSERT_EQ(r.windows[0].tabs.size(), 1u);
  EXPECT_EQ(r.windows[0].tabs[0].position, 0);
  EXPECT_EQ(r.windows[0].tabs[0].mark, 0);
  EXPECT_EQ(r.windows[0].tabs[0].vshift, 0);
}

TEST_F(History, WindowsTabsAndPositionsSurviveSaveAndRestore) {
  std::string a = file("a.txt", "alpha\nbeta\ngamma\n"), b = file("b.txt", "one\ntwo\n");
  std::string secret = dir + "/secret";
  spit(secret, std::string("\xA4\x7F\xB1\x47rest", 8));
  KovEdit* e = open({a, b});
  ASSERT_NE(e, nullptr);
  KovWidget* va = static_cast<TabBtn*>(e->tabs->child(0))->view;
  KovWidget* vb = static_cast<TabBtn*>(e->tabs->child(1))->view;
  va->set_point(va->text_start + 6);
  va->mark[0] = va->text_start + 2;
  vb->set_point(vb->text_start + 4);
  static_cast<TabBtn*>(e->tabs->child(1))->set_current();
  KovEdit* other = new KovEdit(50, 10, -1, -1, -1, nullptr);  // no file: not recorded
  (void)other;
  strcpy(KovBuffer::search_pattern, "beta");
  strcpy(find_pattern, "/it's/it is/");  // a quote inside comes back whole
  KovWidget::save_state(false);
  // An enciphered file in the state file is skipped without asking its key.
  std::string st = slurp(state_file_path());
  st += "geometry = 0 0 80 30\nfilename = '" + secret +
        "'\nposition = 0\nthe_mark = 0\nvshift = 0, current = 1\n";
  spit(state_file_path(), st);

  while (KovEdit::the_windows) KovEdit::the_windows->close(2, false);
  Fl::wait(0.01);
  KovBuffer::search_pattern[0] = 0;
  find_pattern[0] = 0;
  EXPECT_EQ(restore(true), 1);
  EXPECT_STREQ(KovBuffer::search_pattern, "beta");
  EXPECT_STREQ(find_pattern, "/it's/it is/");
  e = KovEdit::the_windows;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->next, nullptr);
  ASSERT_EQ(e->tab_count(), 2);
  va = static_cast<TabBtn*>(e->tabs->child(0))->view;
  vb = static_cast<TabBtn*>(e->tabs->child(1))->view;
  EXPECT_EQ(std::string(va->file_name), a);
  EXPECT_EQ(va->offset(va->point), 6);
  EXPECT_EQ(va->offset(va->mark[0]), 2);
  EXPECT_EQ(std::string(vb->file_name), b);
  EXPECT_EQ(vb->offset(vb->point), 4);
  EXPECT_EQ(e->current_tab->view, vb) << "the current tab comes back current";

  // Without reopening only the patterns come back.
  while (KovEdit::the_windows) KovEdit::the_windows->close(2, false);
  EXPECT_EQ(restore(false), 0);
  EXPECT_EQ(KovEdit::the_windows, nullptr);
}

int mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// What exit() does to the kept copies: nothing. Closing the windows here
// must not count as the user closing the buffers.
void forget_windows_as_exit_does() {
  for (KovEdit* w = KovEdit::the_windows; w; w = w->next)
    for (int i = 0; i < w->tabs->children(); i++)
      if (w->tabs->child(i) != w->plus_btn) static_cast<TabBtn*>(w->tabs->child(i))->view->backup_file.clear();
  while (KovEdit::the_windows) KovEdit::the_windows->close(2, false);
  Fl::wait(0.01);
}

TEST_F(History, BackupsSurviveRestartsAndCrashesUntilSavedOrClosed) {
  std::string a = file("a.txt", "saved\n");
  chmod(a.c_str(), 0600);
  mode_t old_mask = umask(0);  // nothing may depend on the umask
  KovEdit* e = open({a});
  ASSERT_NE(e, nullptr);
  e->view->set_point(e->view->text_end);
  e->view->insert_string(reinterpret_cast<const unsigned char*>("more\n"), 5, nullptr);
  KovEdit* u = new KovEdit(50, 10, -1, -1, -1, nullptr);
  u->view->set_curdir((dir + "/untitled").c_str());
  u->view->insert_string(reinterpret_cast<const unsigned char*>("draft"), 5, nullptr);
  ASSERT_TRUE(u->view->modified);

  EXPECT_TRUE(KovWidget::save_state(true));
  umask(old_mask);
  std::string backup = dir + "/._#a.txt", untitled = backup_dir() + "/._#0";
  EXPECT_EQ(slurp(backup), "saved\nmore\n");
  EXPECT_EQ(slurp(untitled), "draft") << "an unnamed buffer's copy goes to the private folder";
  EXPECT_EQ(slurp(a), "saved\n") << "the file itself is untouched";
  EXPECT_EQ(mode_of(backup), 0600) << "the copy of a 0600 file is 0600 too";
  EXPECT_EQ(mode_of(untitled), 0600);
  EXPECT_EQ(mode_of(backup_dir()), 0700);
  EXPECT_EQ(mode_of(state_file_path()), 0600);
  std::string st = slurp(state_file_path());
  EXPECT_NE(st.find("filename = '" + untitled + "'"), std::string::npos) << st;

  // Restart, then a crash, then a start again: the edits come back each time.
  for (int start = 0; start < 2; start++) {
    forget_windows_as_exit_does();
    EXPECT_EQ(restore(true), 2) << "start " << start;
    EXPECT_TRUE(exists(backup)) << "kept until the buffer is saved or closed";
    EXPECT_TRUE(exists(untitled));
    KovWidget* named = nullptr;
    KovWidget* draft = nullptr;
    for (KovEdit* w = KovEdit::the_windows; w; w = w->next)
      (w->view->file_name ? named : draft) = w->view;
    ASSERT_NE(named, nullptr);
    ASSERT_NE(draft, nullptr);
    EXPECT_EQ(std::string(named->file_name), a);
    EXPECT_EQ(text_of(named), "saved\nmore\n");
    EXPECT_TRUE(named->modified);
    EXPECT_EQ(text_of(draft), "draft");
    EXPECT_TRUE(draft->modified);
    KovEdit* de = KovEdit::owner_of(draft);
    EXPECT_STREQ(de->current_tab->label_btn->label(), "*Untitled");
    EXPECT_STREQ(de->window->label(), "Type esc-esc for help") << "titled as the buffer, not the copy";
    EXPECT_STREQ(KovEdit::owner_of(named)->window->label(), named->short_name);
    // Written as after any command: a crash now must still find the copies.
    KovWidget::save_state(false);
  }
  KovWidget* named = nullptr;
  KovEdit* draft_window = nullptr;
  for (KovEdit* w = KovEdit::the_windows; w; w = w->next)
    if (w->view->file_name) named = w->view;
    else draft_window = w;
  ASSERT_NE(named, nullptr);
  ASSERT_NE(draft_window, nullptr);
  ASSERT_TRUE(named->save_buffer_as(named->file_name, false));
  EXPECT_EQ(slurp(a), "saved\nmore\n");
  EXPECT_FALSE(exists(backup)) << "saved: the copy has done its work";
  draft_window->close(2, false);
  Fl::wait(0.01);
  EXPECT_FALSE(exists(untitled)) << "closed: the user let the edits go";
}

// A copy that another session wrote over this one's (a session of an older
// build, which took the plain name) is not restored as this session's
// edits: the state file recorded which copy it wrote. A copy already there
// when the backup is made is left alone, and this one takes another name.
TEST_F(History, ABackupIsNeverAnotherSessions) {
  std::string a = file("a.txt", "saved\n");
  std::string theirs = dir + "/._#a.txt";
  spit(theirs, "another session's\n");
  KovEdit* e = open({a});
  ASSERT_NE(e, nullptr);
  e->view->insert_string(reinterpret_cast<const unsigned char*>("mine "), 5, nullptr);
  EXPECT_TRUE(KovWidget::save_state(true));
  EXPECT_EQ(slurp(theirs), "another session's\n");
  std::string mine = e->view->backup_file;
  EXPECT_EQ(mine, theirs + "#1");
  EXPECT_EQ(slurp(mine), "mine saved\n");
  // Replaced by another writer after this session's copy was made.
  struct Case { const char* what; std::string text; int windows; };
  const Case cases[] = {{"as written", "", 1}, {"replaced", "another session's text\n", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.text.empty()) {
      std::string tmp = mine + ".new";
      spit(tmp, c.text);
      ASSERT_EQ(rename(tmp.c_str(), mine.c_str()), 0);
    }
    forget_windows_as_exit_does();
    restore_note.clear();
    EXPECT_EQ(restore(true), c.windows);
    if (c.windows == 0) {
      EXPECT_EQ(restore_note, "Not restored: " + mine + " is not the backup this session wrote");
      EXPECT_EQ(slurp(mine), c.text) << "left alone";
    } else {
      ASSERT_NE(KovEdit::the_windows, nullptr);
      EXPECT_EQ(text_of(KovEdit::the_windows->view), "mine saved\n");
      EXPECT_EQ(std::string(KovEdit::the_windows->view->file_name), a);
    }
  }
}

// A copy that cannot be written is not claimed kept: the quit that asked for
// it hears of the failure (and asks), while the copies that could be
// written are still named by the state file.
TEST_F(History, ABackupThatCannotBeWrittenIsReportedAndTheOthersKept) {
  std::string gone_dir = dir + "/gone";
  ASSERT_EQ(mkdir(gone_dir.c_str(), 0755), 0);
  std::string lost = gone_dir + "/lost.txt";
  spit(lost, "old\n");
  std::string kept = file("kept.txt", "old\n");
  KovEdit* e = open({lost, kept});
  ASSERT_NE(e, nullptr);
  std::vector<KovWidget*> views;
  for (int i = 0; i < e->tabs->children(); i++)
    if (e->tabs->child(i) != e->plus_btn) views.push_back(static_cast<TabBtn*>(e->tabs->child(i))->view);
  ASSERT_EQ(views.size(), 2u);
  for (KovWidget* v : views) v->insert_string(reinterpret_cast<const unsigned char*>("new "), 4, nullptr);
  // Its folder goes: the copy beside the file cannot be made, and one in
  // the private backup folder takes its place.
  ASSERT_EQ(unlink(lost.c_str()), 0);
  ASSERT_EQ(rmdir(gone_dir.c_str()), 0);
  EXPECT_TRUE(KovWidget::save_state(true));
  std::string fallback = backup_dir() + "/._#lost.txt";
  EXPECT_EQ(slurp(fallback), "new old\n");
  EXPECT_EQ(mode_of(fallback), 0600);
  std::string st = slurp(state_file_path());
  EXPECT_NE(st.find("filename = '" + fallback + "'\n"), std::string::npos) << st;
  EXPECT_NE(st.find("backup_of = '" + lost + "'\n"), std::string::npos) << st;
  EXPECT_EQ(unkept_edits(), "");
  // The folder is back: the copy goes beside the file again, and the one in
  // the private folder, this session's, goes.
  ASSERT_EQ(mkdir(gone_dir.c_str(), 0755), 0);
  EXPECT_TRUE(KovWidget::save_state(true));
  EXPECT_EQ(slurp(gone_dir + "/._#lost.txt"), "new old\n");
  EXPECT_FALSE(exists(fallback));
  ASSERT_EQ(unlink((gone_dir + "/._#lost.txt").c_str()), 0);
  ASSERT_EQ(rmdir(gone_dir.c_str()), 0);
  // Nor can the private folder be made: that backup fails, is reported,
  // and the others are still kept.
  ASSERT_EQ(rmdir(backup_dir().c_str()), 0);
  spit(backup_dir(), "a file where the folder would be");
  EXPECT_FALSE(KovWidget::save_state(true));
  unlink(backup_dir().c_str());
  EXPECT_EQ(slurp(dir + "/._#kept.txt"), "new old\n");
  st = slurp(state_file_path());
  EXPECT_NE(st.find("filename = '" + dir + "/._#kept.txt'"), std::string::npos) << st;
  EXPECT_EQ(mode_of(state_file_path()), 0600);
  EXPECT_EQ(unkept_edits().rfind("Not kept: the edits of " + lost + " are in its undo log ", 0), 0u)
      << unkept_edits();
}

// A modified pane of a diff window is kept like an editing window's buffer,
// without the filler lines of the alignment, and comes back as a tab.
TEST_F(History, ModifiedDiffPanesAreBackedUp) {
  std::string l = file("l.txt", "alpha\nbeta\ngamma\n"), r = file("r.txt", "alpha\ngamma\n");
  KovDiff* d = new KovDiff(l.c_str(), r.c_str(), 60, 20);
  Fl::wait(0.01);
  KovWidget* right = d->right;
  right->set_point(right->text_start);
  right->insert_string(reinterpret_cast<const unsigned char*>("new "), 4, nullptr);
  ASSERT_TRUE(right->modified);
  EXPECT_TRUE(KovWidget::save_state(true));
  std::string backup = dir + "/._#r.txt";
  EXPECT_EQ(slurp(backup), "new alpha\ngamma\n");
  EXPECT_FALSE(exists(dir + "/._#l.txt")) << "the unmodified pane needs no copy";
  right->backup_file.clear();  // as exit() leaves it
  d->close(2, false);
  Fl::wait(0.01);
  EXPECT_EQ(restore(true), 1);
  ASSERT_NE(KovEdit::the_windows, nullptr);
  KovWidget* v = KovEdit::the_windows->view;
  EXPECT_STREQ(v->file_name, r.c_str());
  EXPECT_EQ(text_of(v), "new alpha\ngamma\n");
  EXPECT_TRUE(v->modified);
}

// Edits of an enciphered buffer kept at SIGTERM cannot be reopened without
// its key: the next start says where they are instead of dropping them.
TEST_F(History, EncipheredBackupsAreReportedAtTheNextStart) {
  std::string kept = dir + "/._#secret.txt";
  spit(kept, std::string("\xA4\x7F\xB1\x47rest", 8));
  spit(state_file_path(), "geometry = 0 0 80 30\nfilename = '" + kept +
                              "'\nposition = 0\nthe_mark = 0\nvshift = 0, current = 1\n");
  restore_note.clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(restore(true), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(restore_note.find(kept), std::string::npos) << restore_note;
  EXPECT_NE(err.find(kept), std::string::npos) << err;
  EXPECT_TRUE(exists(kept));
  restore_note.clear();
}

TEST_F(History, StateAndHistoryFilesArePrivateAndNeverFollowALink) {
  std::string a = file("p.txt", "x\n");
  std::string victim = dir + "/victim";
  spit(victim, "untouched");
  symlink(victim.c_str(), state_file_path().c_str());
  mode_t old_mask = umask(0);
  KovEdit* e = open({a});
  ASSERT_NE(e, nullptr);
  KovWidget::save_state(false);
  KovWidget::store_info(e->view);
  umask(old_mask);
  EXPECT_EQ(slurp(victim), "untouched");
  EXPECT_EQ(mode_of(state_file_path()), 0600);
  EXPECT_EQ(mode_of(file_info_path()), 0600);
  FileInfo r;
  EXPECT_TRUE(find_file_info(a.c_str(), r));
}

}  // namespace

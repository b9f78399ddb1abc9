// The project commands in a real editing window: the file list, creating a
// repository with a local master, commit, restore, adding and removing files
// and the update from the master.
#include <sys/time.h>
#include <FL/Fl.H>

#include <functional>
#include <vector>

#include "../question_answers.h"
#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "dialogs/query.h"
#include "repo_fixture.h"
#include "repository/check_in.h"

namespace {

void put(KovWidget* w, const std::string& s) {
  w->insert_string(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()), nullptr);
}

std::string text_of(KovWidget* w) { return std::string(reinterpret_cast<const char*>(w->text_start), w->length()); }

struct Arg {
  explicit Arg(const std::string& s) : text(s) {}
  void* get() { return &text[0]; }
  std::string text;
};

}  // namespace

class ProjectCommands : public RepoTest {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
    RepoTest::SetUp();
    static bool table = false;
    if (!table) {
      Fl::screen_count();
      KovWidget::init_command_table();
      table = true;
    }
    // As in a program just started: no command typed yet (a first change
    // would ask about an update, with nobody here to answer) and the update
    // from the master off, whatever the test before left.
    KovWidget::command_started = false;
    KovWidget::auto_update = false;
    win = new KovEdit(60, 20, -1, -1, -1, nullptr);
    Fl::wait(0.01);
  }
  void TearDown() override {
    if (!win) return;
    while (KovEdit::the_windows) KovEdit::the_windows->close(2, false);
    Fl::wait(0.01);
    RepoTest::TearDown();
  }
  KovWidget* view() { return win->view; }
  bool load(const std::string& path) {
    Arg a(path);
    return view()->load_file(1, a.get());
  }
  // Runs cmd while its questions get the answers (see QuestionAnswers).
  bool with_answers(std::vector<std::string> answers, const std::function<bool()>& cmd) {
    return qa.answering(std::move(answers), cmd);
  }
  // A project of one file, copied to a local master under home/m.
  Project* on_master(const std::string& text) {
    write_file(dir + "/a.txt", text);
    Project* p = create({"a.txt"});
    root = home + "/m";
    EXPECT_TRUE(p->prepare_local_root(root.c_str(), true));
    EXPECT_TRUE(p->write_settings());
    EXPECT_TRUE(p->copy_to_master());
    return p;
  }
  KovEdit* win = nullptr;
  QuestionAnswers qa;
  std::vector<std::string>& asked = qa.asked;
  std::vector<std::string>& proposed = qa.proposed;
  std::string root;  // the master's root folder
};

TEST_F(ProjectCommands, CreateCommitRestoreWithALocalMaster) {
  write_file(dir + "/one.txt", "one\n");
  write_file(dir + "/two.txt", "two\n");
  write_file(dir + "/skip.o", "object\n");
  // The file list opens in a tab of its own, names sorted, objects left out.
  ASSERT_TRUE(with_answers({dir}, [&] { return view()->project_file_list(1, nullptr); }));
  KovWidget* list = view();
  EXPECT_STREQ(list->file_name, (dir + "/_flist_").c_str());
  std::string names = text_of(list);
  EXPECT_LT(names.find("one.txt"), names.find("two.txt"));
  EXPECT_EQ(names.find("skip.o"), std::string::npos);
  // Unsaved, the list is refused.
  EXPECT_FALSE(list->create_repository(1, nullptr));
  EXPECT_EQ(list->last_message, "The file list must be saved into 'project_dir/_flist_'");
  with_answers({"Yes"}, [&] { return list->save_same_file(1, nullptr); });
  ASSERT_FALSE(list->modified);

  std::string root = home + "/masters";
  with_answers({"l", root}, [&] { return list->create_repository(1, nullptr); });
  EXPECT_EQ(view()->last_message, "Project proj created.");
  EXPECT_FALSE(file_exists(dir + "/_flist_"));
  EXPECT_EQ(read_file(dir + "/.orvnvers/_cmd_"), "scp_cmd=cp -p\nmaster_host=" + root + "/\n");
  EXPECT_EQ(read_file(root + "/proj/.orvnvers/_cmd_"), "scp_cmd=\nmaster_host=\n");
  EXPECT_EQ(read_file(root + "/proj/.orvnvers/one.txt"), read_file(dir + "/.orvnvers/one.txt"));

  ASSERT_TRUE(load(dir + "/one.txt"));
  EXPECT_FALSE(view()->commit_project(1, nullptr));
  EXPECT_EQ(view()->last_message, "Project proj: already up to date.");
  write_file(dir + "/one.txt", "one, second version\n");
  view()->commit_project(1, nullptr);
  EXPECT_EQ(view()->last_message, "Project proj: version 2 commited (1 files modified)");
  // The commit went to the master too.
  EXPECT_EQ(read_file(root + "/proj/.orvnvers/one.txt"), read_file(dir + "/.orvnvers/one.txt"));
  EXPECT_EQ(read_file(root + "/proj/.orvnvers/_proj_"), read_file(dir + "/.orvnvers/_proj_"));

  EXPECT_TRUE(with_answers({"1"}, [&] { return view()->get_project_version(1, nullptr); }));
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0], "Project version: ");
  EXPECT_EQ(view()->last_message, "One file recovered");
  EXPECT_EQ(read_file(dir + "/1-one.txt"), "one\n");
  with_answers({"9"}, [&] { return view()->get_project_version(1, nullptr); });
  EXPECT_EQ(view()->last_message, "Version number must be: 0 < v <= 2");
  with_answers({"2"}, [&] { return view()->get_project_version(1, nullptr); });
  EXPECT_EQ(view()->last_message, "Current version: 2");

  // Adding and removing files.
  write_file(dir + "/three.txt", "three\n");
  with_answers({dir + "/three.txt"}, [&] { return view()->add_to_project(1, nullptr); });
  EXPECT_EQ(view()->last_message, "File 'three.txt' added to the repository.");
  EXPECT_TRUE(file_exists(root + "/proj/.orvnvers/three.txt"));
  with_answers({dir + "/three.txt"}, [&] { return view()->add_to_project(1, nullptr); });
  EXPECT_EQ(view()->last_message, "three.txt is already in the repository.");
  with_answers({dir + "/two.txt"}, [&] { return view()->remove_from_project(1, nullptr); });
  EXPECT_EQ(view()->last_message, "File 'two.txt' removed from the repository.");
  with_answers({dir + "/two.txt"}, [&] { return view()->remove_from_project(1, nullptr); });
  EXPECT_EQ(view()->last_message, "'two.txt' is not part of this repository.");
  EXPECT_EQ(read_file(root + "/proj/.orvnvers/_proj_"), read_file(dir + "/.orvnvers/_proj_"));

  // update-project: nothing new on the master.
  view()->update_project(1, nullptr);
  EXPECT_EQ(view()->last_message, "Files and local repository are up to date.");
}

// A file listed twice by hand is one file of the project.
TEST_F(ProjectCommands, FileListedTwiceIsOneEntry) {
  write_file(dir + "/a.txt", "a\n");
  write_file(dir + "/b.txt", "b\n");
  write_file(dir + "/_flist_", "b.txt a.txt\nb.txt\n");
  ASSERT_TRUE(load(dir + "/_flist_"));
  with_answers({"l", home + "/masters"}, [&] { return view()->create_repository(1, nullptr); });
  EXPECT_EQ(view()->last_message, "Project proj created.");
  Project* p = Project::search(dir.c_str(), Project::head);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->count, 2u);
  EXPECT_STREQ(p->entries[0].name, "a.txt");
  EXPECT_STREQ(p->entries[1].name, "b.txt");
}

// A name holding a line end cannot be one line of the master file: the
// list the command writes names it, and creation refuses it, naming it.
TEST_F(ProjectCommands, NameWithALineEndIsRefusedWhenListed) {
  write_file(dir + "/a.txt", "a\n");
  write_file(dir + "/two\nlines", "x\n");
  ASSERT_TRUE(with_answers({dir}, [&] { return view()->project_file_list(1, nullptr); }));
  KovWidget* list = view();
  with_answers({"Yes"}, [&] { return list->save_same_file(1, nullptr); });
  ASSERT_FALSE(list->modified);
  with_answers({"l", home + "/masters"}, [&] { return list->create_repository(1, nullptr); });
  ASSERT_FALSE(file_exists(dir + "/.orvnvers"));
  EXPECT_EQ(list->last_message, "Cannot add 'two\nlines' to the project.");
}

TEST_F(ProjectCommands, CommandsOutsideAProject) {
  write_file(dir + "/loose.txt", "x\n");
  ASSERT_TRUE(load(dir + "/loose.txt"));
  view()->commit_project(1, nullptr);
  EXPECT_EQ(view()->last_message, "This project does not exist.");
  view()->get_project_version(1, nullptr);
  EXPECT_EQ(view()->last_message, "No project to update.");
  view()->add_to_project(1, nullptr);
  EXPECT_EQ(view()->last_message, "No repository in this directory.");
  // check-in from a master folder that does not exist.
  with_answers({"l", home + "/no-such-root"}, [&] { return view()->check_in(1, nullptr); });
  EXPECT_EQ(view()->last_message, "Connection to master host failed.");
  // A master folder without the project: nothing is left here either.
  ASSERT_EQ(system(("mkdir -p " + shell_quote(home + "/empty-root/proj")).c_str()), 0);
  with_answers({"l", home + "/empty-root"}, [&] { return view()->check_in(1, nullptr); });
  EXPECT_EQ(view()->last_message, "Connection to master host failed.");
  EXPECT_FALSE(file_exists(dir + "/.orvnvers"));
}

// The repository's own names and names too long for it are refused with
// the reason, by add-to-project and by create-repository, and nothing is
// added.
TEST_F(ProjectCommands, ReservedAndLongNamesAreRefusedWithTheReason) {
  const std::string long_name(64, 'n');
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"_cmd_", "'_cmd_' is a name the repository uses for itself"},
      {"__rmaster", "'__rmaster' is a name the repository uses for itself"},
      {"_proj_", "'_proj_' is a name the repository uses for itself"},
      {long_name, "File name too long for the repository: '" + long_name + "'"},
  };
  write_file(dir + "/a.txt", "a\n");
  for (const auto& r : refused) write_file(dir + "/" + r.first, "x\n");
  Project* p = create({"a.txt"});
  ASSERT_TRUE(load(dir + "/a.txt"));
  for (const auto& r : refused) {
    with_answers({dir + "/" + r.first}, [&] { return view()->add_to_project(1, nullptr); });
    EXPECT_EQ(view()->last_message, r.second);
  }
  EXPECT_EQ(p->count, 1u);
  EXPECT_EQ(leftovers(dir + "/.orvnvers"), "");
  // A saved file list naming one of them makes no repository.
  std::string other = home + "/other";
  ASSERT_EQ(mkdir(other.c_str(), 0777), 0);
  write_file(other + "/b.txt", "b\n");
  for (const auto& r : refused) {
    std::string shown = r.second;
    size_t at = shown.find("_proj_");
    if (at != std::string::npos) shown.replace(at, 6, "_other_");
    std::string name = r.first == "_proj_" ? "_other_" : r.first;
    write_file(other + "/" + name, "x\n");
    write_file(other + "/_flist_", "b.txt " + name + "\n");
    ASSERT_TRUE(load(other + "/_flist_"));
    with_answers({"l", home + "/masters"}, [&] { return view()->create_repository(1, nullptr); });
    EXPECT_EQ(view()->last_message, shown);
    EXPECT_FALSE(file_exists(other + "/.orvnvers")) << name;
    // The user's file of that name is still there: the probe of the master
    // neither wrote over it nor removed it.
    EXPECT_EQ(read_file(other + "/" + name), "x\n") << name;
    unlink((other + "/" + name).c_str());
  }
}

TEST_F(ProjectCommands, CheckInFetchesTheProjectFromTheMaster) {
  on_master("shared\n");  // made by another home
  std::string home_b = home + "/b";
  mkdir(home_b.c_str(), 0777);
  mkdir((home_b + "/proj").c_str(), 0777);
  setenv("HOME", home_b.c_str(), 1);
  KovBuffer::home_dir = home_b;
  write_file(home_b + "/proj/a.txt", "");
  ASSERT_TRUE(load(home_b + "/proj/a.txt"));
  // The empty file differs from the project's text, so a restore would
  // keep it: the buffer stands for a file not written yet.
  unlink((home_b + "/proj/a.txt").c_str());
  with_answers({"l", root}, [&] { return view()->check_in(1, nullptr); });
  EXPECT_EQ(view()->last_message, "Project proj created.");
  // The local master keeps its cp.
  EXPECT_EQ(read_file(home_b + "/proj/.orvnvers/_cmd_"), "scp_cmd=cp -p\nmaster_host=" + root + "/\n");
  // update-project restores the working files of the current version.
  with_answers({"Yes"}, [&] { return view()->update_project(1, nullptr); });
  EXPECT_EQ(read_file(home_b + "/proj/a.txt"), "shared\n");
  EXPECT_EQ(text_of(view()), "shared\n");  // the open buffer was reloaded
  setenv("HOME", home.c_str(), 1);
  KovBuffer::home_dir = home;
}

TEST_F(ProjectCommands, LoadingStartsTheBackgroundCheckIn) {
  // The master has a newer version than this home's repository.
  Project* p = on_master("old\n");
  write_file(dir + "/a.txt", "new on the master\n");
  ASSERT_EQ(commit(p), 1);
  ASSERT_EQ(p->update_repo(false), 0);
  // This home is back at version 1, as before the push from elsewhere: the
  // file is no newer than that version, whenever the clock's second turned.
  write_file(dir + "/a.txt", "old\n");
  struct timeval hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimes((dir + "/a.txt").c_str(), hour_ago), 0);
  Project::head = nullptr;
  owned.insert(p);
  std::string v1 = "1 1 1" + std::string(20, ' ') + "\n'a.txt' " + std::to_string(p->entries[0].type) + " 4 1 " +
                   std::to_string(project_checksum(reinterpret_cast<const unsigned char*>("old\n"), 4)) + "\n";
  write_file(dir + "/.orvnvers/_proj_", v1);
  write_file(dir + "/.orvnvers/__rbase", v1);  // and version 1 is what it last had from the master
  for (Project* q = Project::rmthead; q; q = q->next) owned.insert(q);
  Project::rmthead = nullptr;
  KovWidget::auto_update = true;
  ASSERT_TRUE(load(dir + "/a.txt"));
  KovWidget::auto_update = false;
  for (int i = 0; i < 600 && view()->last_message != "Repositories checked!"; i++) Fl::wait(0.05);
  EXPECT_EQ(view()->last_message, "Repositories checked!");
  EXPECT_EQ(read_file(dir + "/a.txt"), "new on the master\n");
  EXPECT_EQ(text_of(view()), "new on the master\n");
  for (Project* q = Project::rmthead; q; q = q->next) owned.insert(q);
}

TEST_F(ProjectCommands, SavesDuringTheCheckGoBesideAndComeBack) {
  write_file(dir + "/a.txt", "committed\n");
  create({"a.txt"});  // no master
  KovWidget::auto_update = true;
  ASSERT_TRUE(load(dir + "/a.txt"));
  KovWidget::auto_update = false;
  // The poll has not ticked yet: this save is diverted.
  put(view(), "typed ");
  view()->save_same_file(1, nullptr);
  EXPECT_EQ(read_file(dir + "/a.txt-bkp"), "typed committed\n");
  for (int i = 0; i < 600 && view()->last_message != "No remote host defined"; i++) Fl::wait(0.05);
  EXPECT_EQ(view()->last_message, "No remote host defined");
  EXPECT_EQ(read_file(dir + "/a.txt"), "typed committed\n");
  EXPECT_FALSE(file_exists(dir + "/a.txt-bkp"));
}

// A save diverted while the check runs comes back through the file's
// symbolic link, and neither copy is more readable than the private file.
TEST_F(ProjectCommands, DivertedSaveKeepsTheLinkAndTheMode) {
  std::string real = home + "/private.txt", work = dir + "/a.txt";
  write_file(real, "committed\n");
  ASSERT_EQ(chmod(real.c_str(), 0600), 0);
  ASSERT_EQ(symlink(real.c_str(), work.c_str()), 0);
  create({"a.txt"});  // no master
  KovWidget::auto_update = true;
  ASSERT_TRUE(load(work));
  KovWidget::auto_update = false;
  put(view(), "typed ");
  view()->save_same_file(1, nullptr);
  struct stat st;
  ASSERT_EQ(lstat((work + "-bkp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (int i = 0; i < 600 && view()->last_message != "No remote host defined"; i++) Fl::wait(0.05);
  EXPECT_EQ(view()->last_message, "No remote host defined");
  EXPECT_FALSE(file_exists(work + "-bkp"));
  ASSERT_EQ(lstat(work.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a plain file";
  EXPECT_EQ(read_file(real), "typed committed\n");
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProjectCommands, FirstChangeAsksOnceAboutAnUpdate) {
  write_file(dir + "/a.txt", "text\n");
  create({"a.txt"});
  ASSERT_TRUE(load(dir + "/a.txt"));
  with_answers({"n"}, [&] {
    view()->key_to_command('x');
    return true;
  });
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "Update project [y/N]");
  view()->save_same_file(1, nullptr);
  with_answers({"y"}, [&] {
    view()->key_to_command('y');
    return true;
  });
  EXPECT_TRUE(asked.empty());  // asked once per run
  EXPECT_EQ(read_file(dir + "/a.txt"), "xtext\n");
}

// While a background check-in runs (here held at the projects' lock, as a
// slow copy would hold it), loading files starts no second one.
TEST_F(ProjectCommands, OneBackgroundCheckInAtATime) {
  write_file(dir + "/a.txt", "a\n");
  write_file(dir + "/b.txt", "b\n");
  create({"a.txt", "b.txt"});  // no master
  ASSERT_TRUE(load(dir + "/a.txt"));
  {
    std::lock_guard<std::recursive_mutex> hold(Project::lock);
    ASSERT_TRUE(start_background_check_in(view()));
    EXPECT_TRUE(background_check_in_running());
    EXPECT_FALSE(start_background_check_in(view()));
    KovWidget::auto_update = true;
    ASSERT_TRUE(load(dir + "/b.txt"));  // starts none either
    KovWidget::auto_update = false;
    EXPECT_EQ(Project::status, -1);
  }
  for (int i = 0; i < 600 && background_check_in_running(); i++) Fl::wait(0.01);
  EXPECT_FALSE(background_check_in_running());
  for (int i = 0; i < 600 && view()->last_message != "No remote host defined"; i++) Fl::wait(0.05);
  EXPECT_EQ(view()->last_message, "No remote host defined");
  // Done: the next one starts.
  ASSERT_TRUE(start_background_check_in(view()));
  for (int i = 0; i < 600 && background_check_in_running(); i++) Fl::wait(0.01);
  for (int i = 0; i < 100 && repository_check_running(); i++) Fl::wait(0.05);
}

// The folder proposed for a new project is the buffer's, with one final
// separator.
TEST_F(ProjectCommands, ProjectDirectoryProposalHasOneSlash) {
  write_file(dir + "/a.txt", "a\n");
  ASSERT_TRUE(load(dir + "/a.txt"));
  with_answers({}, [&] { return view()->project_file_list(1, nullptr); });
  ASSERT_EQ(proposed.size(), 1u);
  EXPECT_EQ(asked[0], "Project directory:");
  EXPECT_EQ(proposed[0], "~/proj/");
}

#pragma once
// Homes sharing one master over the private sshd, driven through the
// editor's commands and keys: a window, keys typed with the questions
// answered by a timer, more homes checked out of the master.
#include <FL/Fl.H>
#include <sys/stat.h>
#include <sys/time.h>

#include <functional>
#include <map>
#include <random>
#include <vector>

#include "app/kov_edit.h"
#include "core/kov_widget.h"
#include "dialogs/query.h"
#include "remote_fixture.h"
#include "../question_answers.h"

#include <FL/fl_draw.H>

inline void put(KovWidget* w, const std::string& s) {
  w->insert_string(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()), nullptr);
}

inline std::string text_of(KovWidget* w) { return std::string(reinterpret_cast<const char*>(w->text_start), w->length()); }

// Every file of a folder, by name, with its bytes.
inline std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' || strlen(e->d_name) > 2) files[e->d_name] = read_file(folder + "/" + e->d_name);
    closedir(d);
  }
  files.erase(".");
  files.erase("..");
  return files;
}

constexpr int CTRL_S = 19, CTRL_I = 9, CTRL_K = 11, CTRL_L = 12, CTRL_P = 16, CTRL_V = 22, CTRL_X = 24;

class SharedMaster : public RemoteMaster {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
    RemoteMaster::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    static bool table = false;
    if (!table) {
      Fl::screen_count();
      KovWidget::init_command_table();
      table = true;
    }
    KovWidget::command_started = false;
    KovWidget::auto_update = false;
    master_lock_wait_seconds = 2;
    win = new KovEdit(60, 20, -1, -1, -1, nullptr);
    Fl::wait(0.01);
  }
  void TearDown() override {
    if (win) {
      while (KovEdit::the_windows) KovEdit::the_windows->close(2, false);
      Fl::wait(0.01);
    }
    master_lock_wait_seconds = 10;
    unsetenv("ORVN_CUT");
    RemoteMaster::TearDown();
  }
  KovWidget* view() { return win->view; }
  // Opens a file in a tab of its own.
  KovWidget* open(const std::string& path) {
    win->add_tab(win->plus_btn, nullptr);
    std::string a = path;
    EXPECT_TRUE(view()->load_file(1, &a[0]));
    return view();
  }
  // Types keys into w while a timer answers each question with the next
  // text (questions beyond the answers are cancelled, as Escape does).
  void keys(KovWidget* w, std::vector<int> codes, std::vector<std::string> answers = {}) {
    answering(std::move(answers), [&] {
      for (int k : codes) w->key_to_command(k);
    });
  }
  // Runs f while the questions it asks get the answers.
  void answering(std::vector<std::string> answers, const std::function<void()>& f) {
    qa.answering(std::move(answers), f);
  }
  void commit_keys(KovWidget* w) { keys(w, {CTRL_S, CTRL_K}); }
  // In a project just made on the master, this home's copy of `name` gets
  // `text` and is committed through the keys as version 2; its view.
  KovWidget* commit_version_2(const std::string& name, const std::string& text) {
    KovWidget* v = open(dir + "/" + name);
    write_file(dir + "/" + name, text);
    commit_keys(v);
    EXPECT_EQ(v->last_message, "Project proj: version 2 commited (1 files modified)");
    return v;
  }
  void update_keys(KovWidget* w, std::vector<std::string> answers = {}) { keys(w, {CTRL_S, CTRL_I}, answers); }

  // The project of this home, made and copied to the master.
  Project* create_on_master(const std::vector<std::string>& names) {
    Project* a = create(names);
    as_written(a);
    a->scp_cmd[0] = a->master_host[0] = 0;
    EXPECT_TRUE(a->write_settings());
    as_written(a);
    EXPECT_TRUE(a->copy_to_master());
    EXPECT_TRUE(a->write_settings());
    return a;
  }
  // Another home, with its own project folder, checked out of the master.
  std::string other_home(const std::string& name) {
    std::string h = home + "/" + name;
    EXPECT_EQ(system(("mkdir -p " + shell_quote(h + "/proj") + " && cp -r " + shell_quote(home + "/.ssh") + " " +
                      shell_quote(h + "/.ssh"))
                         .c_str()),
              0);
    use_home(h);
    Project probe((h + "/proj").c_str());
    as_written(&probe);
    Project* p = check_out(probe, h + "/proj");
    EXPECT_NE(p, nullptr);
    if (p) {
      EXPECT_TRUE(p->write_settings());
      EXPECT_GE(p->get_project_version(p->version), 0);
    }
    return h;
  }
  // Waits (20 s at most) until no push or read runs on the master.
  void wait_master_idle() {
    for (int i = 0; i < 400 && !leftovers(remote).empty(); i++) usleep(50000);
    ASSERT_EQ(leftovers(remote), "");
  }
  // The master's version when every file it lists reads whole at that
  // version; -1 when not.
  int master_version() {
    Project m((state + "/remote/proj").c_str());
    FILE* f = fopen((remote + "_proj_").c_str(), "r");
    if (!f) return -1;
    m.load(f);
    fclose(f);
    for (uint32_t i = 0; i < m.count; i++)
      if (!version_file_sound(remote + m.entries[i].name, m.entries[i])) {
        ADD_FAILURE() << m.entries[i].name << " is not whole at version " << m.version;
        return -1;
      }
    return static_cast<int>(m.version);
  }
  // The message fits the status box of a window of the size the options
  // give by default.
  void expect_fits(const std::string& message) {
    if (!wide) wide = new KovEdit(KovSettings::def_ncol, KovSettings::def_nlin, -1, -1, -1, nullptr);
    fl_font(wide->version_box->labelfont(), wide->version_box->labelsize());
    EXPECT_LE(fl_width(message.c_str()), wide->version_box->w() - 4) << message;
  }
  KovEdit* win = nullptr;
  KovEdit* wide = nullptr;
  QuestionAnswers qa;
  std::vector<std::string>& asked = qa.asked;
};


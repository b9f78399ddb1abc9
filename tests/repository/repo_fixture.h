#pragma once
// A project folder under a temporary HOME, with helpers to write and read
// whole files.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/kov_buffer.h"
#include "repository/project.h"

inline void write_file(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

inline std::string read_file(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

inline bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Temporary and staging files left in a folder, by name.
inline std::string leftovers(const std::string& folder) {
  std::string found;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (strstr(e->d_name, ".orvn-")) found += std::string(e->d_name) + " ";
    closedir(d);
  }
  return found;
}

inline void use_home(const std::string& h) {
  setenv("HOME", h.c_str(), 1);
  KovBuffer::home_dir = h;
}

// A second home's project checked out of the master that probe reaches:
// the repository copied, the project loaded with probe's settings.
inline Project* check_out(Project& probe, const std::string& dir) {
  if (!probe.copy_from_master()) return nullptr;
  Project* p = Project::get((dir + "/x").c_str());
  if (!p) return nullptr;
  snprintf(p->scp_cmd, sizeof p->scp_cmd, "%s", probe.scp_cmd);
  snprintf(p->master_host, sizeof p->master_host, "%s", probe.master_host);
  return p;
}

class RepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orvn-repo-XXXXXX";
    home = mkdtemp(tmpl);
    setenv("HOME", home.c_str(), 1);
    KovBuffer::home_dir = home;
    dir = home + "/proj";
    mkdir(dir.c_str(), 0777);
    Project::head = nullptr;
    Project::rmthead = nullptr;
    files_not_overwritten = false;
  }
  // Projects live for the whole run in the program; a test frees them.
  void TearDown() override {
    for (Project* list : {Project::head, Project::rmthead})
      for (Project* p = list; p; p = p->next) owned.insert(p);
    for (Project* p : owned) delete p;
    Project::head = Project::rmthead = nullptr;
    std::string cmd = "rm -rf " + shell_quote(home);
    if (system(cmd.c_str()) != 0) {
    }
  }
  // A repository of the named files, as create-repository leaves it.
  Project* create(const std::vector<std::string>& names) {
    Project* p = new Project(dir.c_str());
    mkdir(p->vers_dir, 0777);
    for (const std::string& n : names) EXPECT_TRUE(p->add_entry(n.c_str())) << n;
    EXPECT_TRUE(p->write_master_file(true));
    p->next = Project::head;
    Project::head = p;
    owned.insert(p);
    return p;
  }
  // Commits the working files as the next version.
  int commit(Project* p) {
    int n = p->commit([](void*, const char* t) { ADD_FAILURE() << t; }, nullptr);
    EXPECT_GE(n, 0) << "the master file was not written";
    return n;
  }
  // A second look at the project, as a later run loads it from disk.
  Project* reload() {
    for (Project* p = Project::head; p; p = p->next) owned.insert(p);
    Project::head = nullptr;
    return Project::get((dir + "/x").c_str());
  }
  std::string home, dir;
  std::set<Project*> owned;
};

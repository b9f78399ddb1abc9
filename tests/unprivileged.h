#pragma once
// Writes that must be refused are refused only to a user without privileges:
// root writes into read-only files and folders. When the tests run as root
// (as they do in CI), such a write runs in a child process as "nobody", in a
// folder that user owns; otherwise it runs here, as the user of the tests.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

class UnprivilegedWriter {
 public:
  // A fresh folder under /tmp that the writing user owns.
  UnprivilegedWriter() {
    char tmpl[] = "/tmp/orvn-writer-XXXXXX";
    if (mkdtemp(tmpl)) dir = tmpl;
    if (geteuid() == 0) {
      struct passwd* pw = getpwnam("nobody");
      if (pw) uid_ = pw->pw_uid, gid_ = pw->pw_gid;
    }
    give(dir);
  }
  ~UnprivilegedWriter() {
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }
  // Whether the writes run as another user (this process is root).
  bool switched() const { return uid_ != static_cast<uid_t>(-1); }
  // Makes path (a file or a folder, with what it holds) the writing user's.
  void give(const std::string& path) const {
    if (!switched() || path.empty()) return;
    std::string cmd = "chown -R " + std::to_string(uid_) + ":" + std::to_string(gid_) + " '" +
                      path + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
  }
  // Runs fn as the writing user; the text it returns.
  std::string run(const std::function<std::string()>& fn) const {
    if (!switched()) return fn();
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
      close(fds[0]);
      std::string out;
      if (setgroups(0, nullptr) != 0 || setresgid(gid_, gid_, gid_) != 0 ||
          setresuid(uid_, uid_, uid_) != 0)
        out = "could not become nobody";
      else
        out = fn();
      for (size_t done = 0; done < out.size();) {
        ssize_t n = write(fds[1], out.data() + done, out.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ADD_FAILURE() << "the writer ended badly";
    return out;
  }
  std::string dir;  // the folder the writing user owns

 private:
  uid_t uid_ = static_cast<uid_t>(-1);
  gid_t gid_ = static_cast<gid_t>(-1);
};

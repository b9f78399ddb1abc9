#pragma once
// Starting a program under test with its output thrown away, so that its
// messages cost nothing the peer's do not.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

inline pid_t spawn_quietly(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

/*
 * Watches the shared step counter on a thread of its own and calls the hang handler once the count
 * has not moved for the bound. The destructor sets stop_ under mutex_ and wakes that thread, so it
 * ends at once. Also reads the bound from the environment, and reruns this program in a child
 * process, sorting its end into passed, failed or hung.
 */
#include "watchdog.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

// thread_ is the last member, so it starts only after on_hang_, mutex_ and stop_ exist.
Watchdog::Watchdog(double seconds, std::function<void()> on_hang)
    : on_hang_(std::move(on_hang)), thread_([this, seconds] { watch(seconds); }) {}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  stop_cv_.notify_all();
  thread_.join();
}

void Watchdog::watch(double seconds) {
  using Clock = std::chrono::steady_clock;
  const auto bound = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  unsigned long seen = steps_.load(std::memory_order_relaxed);
  auto since = Clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    // Wakes every 100 ms, or at once on the destructor's notify, so a hang is reported up to about
    // 100 ms past the bound.
    stop_cv_.wait_for(lock, std::chrono::milliseconds(100));
    if (stop_) break;
    unsigned long now_steps = steps_.load(std::memory_order_relaxed);
    // Any change restarts the timer: with a 0.3 s bound, a step at 0.25 s delays the report to
    // 0.55 s or later.
    if (now_steps != seen) {
      seen = now_steps;
      since = Clock::now();
    } else if (Clock::now() - since >= bound) {
      lock.unlock();
      on_hang_();
      _exit(1);  // on_hang should have ended the process
    }
  }
}

double seconds_from_env(const char* name, double fallback) {
  const char* v = getenv(name);
  // atof gives 0 for text it cannot read, so unset, unreadable, zero or negative values all give
  // fallback.
  double s = v ? atof(v) : 0;
  return s > 0 ? s : fallback;
}

namespace {

// This process's environment with the given variables set (replaced).
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& env) {
  std::vector<std::string> out;
  for (char** e = environ; *e; e++) {
    bool replaced = false;
    for (const auto& kv : env)
      if (strncmp(*e, kv.first.c_str(), kv.first.size()) == 0 && (*e)[kv.first.size()] == '=') replaced = true;
    if (!replaced) out.push_back(*e);
  }
  for (const auto& kv : env) out.push_back(kv.first + "=" + kv.second);
  return out;
}

}  // namespace

Apart run_apart(const std::string& filter, const std::vector<std::pair<std::string, std::string>>& env,
                int hung_code, double limit) {
  std::vector<std::string> strings = environment_with(env);
  std::vector<char*> envp;
  // envp points into strings, which must outlive posix_spawn.
  for (std::string& s : strings) envp.push_back(&s[0]);
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe", arg = "--gtest_filter=" + filter;
  char* argv[] = {&self[0], &arg[0], nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int err = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return Apart::FAILED;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
  int status = 0;
  for (;;) {
    // WNOHANG lets the loop check the deadline between 20 ms sleeps.
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0) return Apart::FAILED;
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid, SIGKILL);
      // Reaping the killed child leaves no zombie.
      waitpid(pid, &status, 0);
      return Apart::HUNG;
    }
    usleep(20000);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Apart::PASSED;
  if (WIFEXITED(status) && WEXITSTATUS(status) == hung_code) return Apart::HUNG;
  return Apart::FAILED;
}

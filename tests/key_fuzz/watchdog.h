#pragma once
// A test that drives the editor's own event loop cannot see that loop spin:
// a command that never returns, or redraws that never let the loop rest,
// keep the test's code from running at all. A thread of its own watches the
// test's steps instead, and once none has come for a while it says so and
// ends the process, well before the test's time is up.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class Watchdog {
 public:
  // on_hang runs on the watchdog's thread once no step has come for
  // `seconds`, with the main thread still stuck; it must end the process.
  Watchdog(double seconds, std::function<void()> on_hang);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // A step of the test was made: the watch starts again.
  static void step() { steps_.fetch_add(1, std::memory_order_relaxed); }

 private:
  void watch(double seconds);

  static inline std::atomic<unsigned long> steps_{0};
  std::function<void()> on_hang_;
  std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stop_ = false;
  std::thread thread_;
};

// The seconds a step may take before the test counts as hung: the value of
// the environment variable `name`, or `fallback`.
double seconds_from_env(const char* name, double fallback);

// How a run of this program apart ended.
enum class Apart { PASSED, FAILED, HUNG };

// Runs this test program again in a process of its own with the given
// gtest filter and environment variables added, its output thrown away. A
// run that ends with `hung_code`, or has not ended after `limit` seconds
// (it is then killed), is HUNG.
Apart run_apart(const std::string& filter, const std::vector<std::pair<std::string, std::string>>& env,
                int hung_code, double limit);

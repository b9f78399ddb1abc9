// The watchdog of the random-key test: a main thread that makes no step for
// its bound is reported and the process ends; steps keep it quiet.
#include "watchdog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

[[noreturn]] void say_stuck() {
  fprintf(stderr, "no step for a while\n");
  _exit(3);
}

void wait_for(double seconds, bool stepping) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (stepping) Watchdog::step();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class WatchdogDeath : public ::testing::Test {
 protected:
  // The test program has threads (the X connection's): a death test runs
  // the program again rather than forking it.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(WatchdogDeath, AThreadThatMakesNoStepIsReportedAndTheProcessEnds) {
  EXPECT_EXIT(
      {
        Watchdog watch(0.3, say_stuck);
        wait_for(30, false);
        _exit(0);
      },
      ::testing::ExitedWithCode(3), "no step for a while");
}

TEST_F(WatchdogDeath, StepsKeepItQuietLongAfterItsBound) {
  EXPECT_EXIT(
      {
        Watchdog watch(0.3, say_stuck);
        wait_for(1.5, true);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Watchdog, EndsWithTheTestThatSetItUp) {
  auto start = std::chrono::steady_clock::now();
  { Watchdog watch(60, say_stuck); }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the watch did not end at once";
}

}  // namespace

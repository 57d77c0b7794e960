#include "utils/start_time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace client::utils {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs are a full period apart measured from the end of the previous run,
// and closing the signal during a run lets it finish with no run after it.
TEST(StartTime, NextRunComesOnePeriodAfterThePreviousRunEnds) {
  std::mutex mu;
  std::vector<Clock::time_point> starts;
  const auto begin = Clock::now();
  StopSignal stop = StartTime(
      [&] {
        {
          std::lock_guard lock(mu);
          starts.push_back(Clock::now());
        }
        std::this_thread::sleep_for(30ms);
      },
      100);
  for (;;) {
    std::this_thread::sleep_for(5ms);
    std::lock_guard lock(mu);
    if (starts.size() == 3) break;
  }
  stop.Close();  // the third run is in progress
  std::this_thread::sleep_for(250ms);

  std::lock_guard lock(mu);
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_GE(starts[0] - begin, 100ms);
  EXPECT_GE(starts[1] - starts[0], 130ms);
  EXPECT_GE(starts[2] - starts[1], 130ms);
}

TEST(StartTime, ClosingBeforeTheFirstPeriodPreventsEveryRun) {
  std::atomic<int> runs{0};
  // A period far longer than a loaded machine can delay the Close.
  StopSignal stop = StartTime([&] { ++runs; }, 5'000);
  stop.Close();
  stop.Close();
  std::this_thread::sleep_for(120ms);
  EXPECT_EQ(runs.load(), 0);
}

// Close waits for the run in progress, so that what the runs use may go once
// it returns; a run that closes its own timer does not wait for itself.
TEST(StartTime, CloseWaitsForTheRunInProgressButARunClosingItsTimerDoesNot) {
  std::atomic<bool> running{false};
  std::atomic<bool> finished{false};
  StopSignal stop = StartTime(
      [&] {
        running = true;
        std::this_thread::sleep_for(100ms);
        finished = true;
      },
      1);
  while (!running) std::this_thread::sleep_for(1ms);
  stop.Close();
  EXPECT_TRUE(finished);

  std::mutex mu;
  std::optional<StopSignal> own;
  std::atomic<int> closes{0};
  {
    std::lock_guard lock(mu);
    own = StartTime(
        [&] {
          std::lock_guard hold(mu);
          own->Close();
          ++closes;
        },
        1);
  }
  const auto deadline = Clock::now() + 10s;
  while (closes == 0 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  std::lock_guard lock(mu);
  EXPECT_EQ(closes, 1);
}

// The timer calls the object while it lives and never keeps it alive.
TEST(StartTimeFor, RunsOnTheObjectWithoutHoldingIt) {
  struct Counter {
    void Tick() { ++ticks; }
    std::atomic<int> ticks{0};
  };
  auto counter = std::make_shared<Counter>();
  StopSignal fast = StartTimeFor(std::weak_ptr(counter), &Counter::Tick, 1);
  const auto deadline = Clock::now() + 10s;
  while (counter->ticks < 2 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_GE(counter->ticks, 2);
  fast.Close();

  auto idle = std::make_shared<Counter>();
  const std::weak_ptr<Counter> watch = idle;
  StopSignal slow = StartTimeFor(watch, &Counter::Tick, 3'600'000);
  idle.reset();
  EXPECT_TRUE(watch.expired());
  slow.Close();
}

}  // namespace
}  // namespace client::utils

#include "miner/util/hash_speed_calculator.h"

#include <gtest/gtest.h>

#include <string>

namespace client::miner::util {
namespace {

class HashSpeedTest : public ::testing::Test {
 protected:
  const std::int64_t start_ = 1'755'000'000;
  std::int64_t now_ = start_;
  HashSpeedCalculator calc_{[this] { return now_; }};

  // Mining starts `age` seconds before the current time.
  void StartedAgo(std::int64_t age) {
    const std::int64_t end = now_;
    now_ = end - age;
    calc_.Start();
    now_ = end;
  }

  // One attempt at each of the given ages in seconds, oldest first.
  void RecordAtAges(std::initializer_list<std::int64_t> ages) {
    const std::int64_t end = now_;
    for (std::int64_t age : ages) {
      now_ = end - age;
      calc_.IncrementHashCount(1);
    }
    now_ = end;
  }

  // Every figure, each expected to be `rate`.
  void ExpectEveryFigure(double rate, const std::string& when) {
    const struct {
      const char* name;
      double rate;
    } figures[] = {
        {"1 min", calc_.GetSpeedPerMinute()},   {"5 min", calc_.GetSpeed5Minutes()},
        {"10 min", calc_.GetSpeed10Minutes()},  {"15 min", calc_.GetSpeed15Minutes()},
        {"20 min", calc_.GetSpeed20Minutes()},  {"average", calc_.AverageHashCount()},
    };
    for (const auto& figure : figures) EXPECT_DOUBLE_EQ(figure.rate, rate) << figure.name << " " << when;
  }
};

TEST_F(HashSpeedTest, FreshCalculatorGivesZeroEverywhere) {
  ExpectEveryFigure(0, "fresh");
  const std::map<std::string, double> zeros{{"5min", 0}, {"10min", 0}, {"20min", 0}, {"Average", 0}};
  EXPECT_EQ(calc_.GetSpeedStats(), zeros);
  calc_.IncrementHashCount(3);
  ++now_;
  ExpectEveryFigure(0, "before mining started");
}

// A fast rig: every figure is the full rate from the first whole second on,
// and stays so past the longest window, each attempt counted one at a time.
TEST_F(HashSpeedTest, FiveThousandAttemptsASecondCountInFull) {
  calc_.Start();
  for (std::int64_t second = 0; second < 1300; ++second) {
    now_ = start_ + second;
    if (second % 60 == 1) ExpectEveryFigure(5000 * 60, "at " + std::to_string(second) + " s");
    for (int i = 0; i < 5000; ++i) calc_.IncrementHashCount(1);
  }
  now_ = start_ + 1300;
  ExpectEveryFigure(5000 * 60, "at the end");
  EXPECT_DOUBLE_EQ(calc_.GetSpeedStats().at("Average"), 5000 * 60);
}

// A slow rig: one attempt every 2 s is 30 a minute in every window, before
// the miner has run for the window as well as long after.
TEST_F(HashSpeedTest, OneAttemptEveryTwoSecondsIsThirtyAMinuteInEveryWindow) {
  calc_.Start();
  for (std::int64_t second = 0; second < 1500; second += 2) {
    now_ = start_ + second;
    if (second % 100 == 0 && second >= 60) ExpectEveryFigure(30, "at " + std::to_string(second) + " s");
    calc_.IncrementHashCount(1);
  }
  now_ = start_ + 1500;
  ExpectEveryFigure(30, "at the end");
}

// 8 threads whose attempts take 30 s each: the first ones finish 30 s after
// the start, and the time they took counts. Until mining has run for a
// window, that window's rate is the attempts since the start over the time
// since then: about 16 a minute, never the 480 that timing from the first
// finished attempt read.
TEST_F(HashSpeedTest, AYoungMinerIsMeasuredFromItsStartNotFromItsFirstAttempt) {
  calc_.Start();
  std::int64_t finished = 0;
  for (std::int64_t second = 1; second <= 1300; ++second) {
    now_ = start_ + second;
    const double sinceStart = static_cast<double>(finished) / static_cast<double>(second) * 60;
    const struct {
      std::int64_t window;
      double rate;
    } figures[] = {{60, calc_.GetSpeedPerMinute()},   {300, calc_.GetSpeed5Minutes()},
                   {600, calc_.GetSpeed10Minutes()},  {900, calc_.GetSpeed15Minutes()},
                   {1200, calc_.GetSpeed20Minutes()}, {1200, calc_.AverageHashCount()}};
    for (const auto& figure : figures) {
      if (second > figure.window) continue;
      ASSERT_DOUBLE_EQ(figure.rate, sinceStart) << figure.window << " s at " << second;
    }
    if (second % 30 == 0) {
      calc_.IncrementHashCount(8);
      finished += 8;
    }
  }
  now_ = start_ + 31;
  EXPECT_NEAR(calc_.AverageHashCount(), 8.0 / 31 * 60, 1e-9);
}

// Mining started 150 s ago, attempts at ages 120, 90, 50, 30 and 10 s: a
// window longer than the time since the start divides by that time, a
// shorter one by itself.
TEST_F(HashSpeedTest, AWindowOlderThanTheStartDividesByTheTimeSinceIt) {
  StartedAgo(150);
  RecordAtAges({120, 90, 50, 30, 10});
  EXPECT_DOUBLE_EQ(calc_.GetSpeedPerMinute(), 3.0);
  EXPECT_DOUBLE_EQ(calc_.GetSpeed5Minutes(), 2.0);
  EXPECT_DOUBLE_EQ(calc_.GetSpeed20Minutes(), 2.0);
  EXPECT_DOUBLE_EQ(calc_.AverageHashCount(), 2.0);
}

// The current second is still counting: its attempts show once it is over.
TEST_F(HashSpeedTest, AttemptsOfTheCurrentSecondCountWhenItEnds) {
  calc_.Start();
  calc_.IncrementHashCount(4);
  ExpectEveryFigure(0, "in the same second");
  ++now_;
  ExpectEveryFigure(4 * 60, "a second later");
}

// The clock going back past the start gives no negative figure, and the
// count starts again from there.
TEST_F(HashSpeedTest, AClockSetBackGivesZeroAndCountsAgainFromThere) {
  StartedAgo(30);
  RecordAtAges({20});
  now_ -= 40;
  ExpectEveryFigure(0, "after the clock went back");
  calc_.IncrementHashCount(6);
  ++now_;
  ExpectEveryFigure(6 * 60, "a second after the next attempt");
}

}  // namespace
}  // namespace client::miner::util

#include "miner/util/hash_speed_calculator.h"

#include <gtest/gtest.h>

#include <string>

namespace client::miner::util {
namespace {

class HashSpeedTest : public ::testing::Test {
 protected:
  std::int64_t now_ = 1'755'000'000;
  HashSpeedCalculator calc_{[this] { return now_; }};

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
}

// A fast rig: every figure is the full rate from the first whole second on,
// and stays so past the longest window, each attempt counted one at a time.
TEST_F(HashSpeedTest, FiveThousandAttemptsASecondCountInFull) {
  const std::int64_t start = now_;
  for (std::int64_t second = 0; second < 1300; ++second) {
    now_ = start + second;
    if (second % 60 == 1) ExpectEveryFigure(5000 * 60, "at " + std::to_string(second) + " s");
    for (int i = 0; i < 5000; ++i) calc_.IncrementHashCount(1);
  }
  now_ = start + 1300;
  ExpectEveryFigure(5000 * 60, "at the end");
  EXPECT_DOUBLE_EQ(calc_.GetSpeedStats().at("Average"), 5000 * 60);
}

// A slow rig: one attempt every 2 s is 30 a minute in every window, before
// the miner has run for the window as well as long after.
TEST_F(HashSpeedTest, OneAttemptEveryTwoSecondsIsThirtyAMinuteInEveryWindow) {
  const std::int64_t start = now_;
  for (std::int64_t second = 0; second < 1500; second += 2) {
    now_ = start + second;
    if (second % 100 == 0 && second >= 60) ExpectEveryFigure(30, "at " + std::to_string(second) + " s");
    calc_.IncrementHashCount(1);
  }
  now_ = start + 1500;
  ExpectEveryFigure(30, "at the end");
}

// Attempts at ages 120, 90, 50, 30 and 10 s: a window longer than the time
// since the first attempt divides by that time, a shorter one by itself.
TEST_F(HashSpeedTest, AWindowOlderThanTheFirstAttemptDividesByTheTimeSinceIt) {
  RecordAtAges({120, 90, 50, 30, 10});
  EXPECT_DOUBLE_EQ(calc_.GetSpeedPerMinute(), 3.0);
  EXPECT_DOUBLE_EQ(calc_.GetSpeed5Minutes(), 5.0 / 120 * 60);
  EXPECT_DOUBLE_EQ(calc_.GetSpeed20Minutes(), 2.5);
  EXPECT_DOUBLE_EQ(calc_.AverageHashCount(), 2.5);
}

// The current second is still counting: its attempts show once it is over.
TEST_F(HashSpeedTest, AttemptsOfTheCurrentSecondCountWhenItEnds) {
  calc_.IncrementHashCount(4);
  ExpectEveryFigure(0, "in the same second");
  ++now_;
  ExpectEveryFigure(4 * 60, "a second later");
}

// The clock going back past the first attempt gives no negative figure, and
// the attempts after it count from there.
TEST_F(HashSpeedTest, AClockSetBackGivesZeroAndCountsAgainFromThere) {
  RecordAtAges({20});
  now_ -= 40;
  ExpectEveryFigure(0, "after the clock went back");
  calc_.IncrementHashCount(6);
  ++now_;
  ExpectEveryFigure(6 * 60, "a second after the next attempt");
}

}  // namespace
}  // namespace client::miner::util

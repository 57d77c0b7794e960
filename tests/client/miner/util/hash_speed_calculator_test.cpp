#include "miner/util/hash_speed_calculator.h"

#include <gtest/gtest.h>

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
};

TEST_F(HashSpeedTest, FreshCalculatorGivesZeroEverywhere) {
  EXPECT_EQ(calc_.AverageHashCount(), 0);
  EXPECT_EQ(calc_.GetSpeedPerMinute(), 0);
  EXPECT_EQ(calc_.GetSpeed20Minutes(), 0);
  const std::map<std::string, double> zeros{{"5min", 0}, {"10min", 0}, {"20min", 0}, {"Average", 0}};
  EXPECT_EQ(calc_.GetSpeedStats(), zeros);
}

// Five attempts over the last 120 s: the average divides by the oldest age,
// each window by the age of the oldest record inside it.
TEST_F(HashSpeedTest, WindowsDivideByTheAgeOfTheirOldestRecord) {
  RecordAtAges({120, 90, 50, 30, 10});
  struct Case {
    const char* name;
    double rate;
    double expected;
  };
  const Case cases[] = {
      {"average", calc_.AverageHashCount(), 5.0 / 120 * 60},
      {"1 min", calc_.GetSpeedPerMinute(), 3.0 / 50 * 60},
      {"5 min", calc_.GetSpeed5Minutes(), 5.0 / 120 * 60},
      {"10 min", calc_.GetSpeed10Minutes(), 2.5},
      {"15 min", calc_.GetSpeed15Minutes(), 2.5},
      {"20 min", calc_.GetSpeed20Minutes(), 2.5},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.rate, c.expected) << c.name;
  EXPECT_DOUBLE_EQ(calc_.GetSpeedStats().at("Average"), 2.5);
}

TEST_F(HashSpeedTest, RecordOfThisSecondAloneGivesZero) {
  calc_.IncrementHashCount(4);
  EXPECT_EQ(calc_.AverageHashCount(), 0);
  EXPECT_EQ(calc_.GetSpeedPerMinute(), 0);
}

TEST_F(HashSpeedTest, KeepsAtMost999RecordsDroppingTheOldest) {
  const std::int64_t start = now_;
  for (int i = 0; i < 1000; ++i) {
    now_ = start + i;
    calc_.IncrementHashCount(1);
  }
  // 999 records remain, the oldest from second 1: 999 attempts over 999 s.
  now_ = start + 1000;
  EXPECT_DOUBLE_EQ(calc_.AverageHashCount(), 60.0);
  // 999 attempts within 10 minutes: the 20 minute rate covers the kept ones.
  HashSpeedCalculator busy([&] { return now_; });
  for (int i = 0; i < 1200; ++i) {
    now_ = start + i / 2;
    busy.IncrementHashCount(1);
  }
  now_ = start + 600;
  EXPECT_DOUBLE_EQ(busy.GetSpeed20Minutes(), 999.0 / (600 - 100) * 60);
}

TEST_F(HashSpeedTest, ClockSetBackGivesZeroAverageAndNegativeWindowRates) {
  RecordAtAges({20});
  now_ -= 40;
  EXPECT_EQ(calc_.AverageHashCount(), 0);
  EXPECT_LT(calc_.GetSpeedPerMinute(), 0);
}

}  // namespace
}  // namespace client::miner::util

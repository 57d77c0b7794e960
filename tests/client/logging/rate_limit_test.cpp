#include "logging/rate_limit.h"

#include <gtest/gtest.h>

namespace client::logging {
namespace {

using std::chrono::seconds;

TEST(RateLimit, LetsABurstThroughPerWindowAndCountsTheRest) {
  RateLimit limit(3, seconds(60));
  const RateLimit::Clock::time_point start{seconds(1000)};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limit.Admit(start + seconds(i)), 0u) << i;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(limit.Admit(start + seconds(10)), std::nullopt) << i;
  EXPECT_EQ(limit.Admit(start + seconds(59)), std::nullopt);
  // The next window's first line carries what the last one dropped.
  EXPECT_EQ(limit.Admit(start + seconds(60)), 6u);
  EXPECT_EQ(limit.Admit(start + seconds(61)), 0u);
}

}  // namespace
}  // namespace client::logging

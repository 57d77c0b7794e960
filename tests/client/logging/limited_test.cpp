#include "logging/limited.h"

#include <gtest/gtest.h>

#include <thread>

#include "client/log_lines.h"
#include "logging/logging.h"

namespace client::logging {
namespace {

using test_support::HasLine;
using test_support::Occurrences;

TEST(CPrintLimited, EachKindLogsAtMostOnceASecondAndCountsWhatItLeftOut) {
  Init("", "miner.log", "info", 0, false);
  testing::internal::CaptureStdout();
  for (int i = 0; i < 100; ++i) {
    CPrintLimited(kInfo, "new mining info", {{"jobId", i}});
    CPrintLimited(kError, "pool says " + std::to_string(i), {}, "pool failure");
    CPrintLimited(kDebug, "Cancel miner");  // not logged at info: counts nothing
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  CPrintLimited(kInfo, "new mining info", {{"jobId", 100}});
  CPrintLimited(kError, "pool says 100", {}, "pool failure");
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(Occurrences(out, "msg=\"new mining info\""), 2u) << out;
  EXPECT_TRUE(HasLine(out, {"msg=\"new mining info\" jobId=0"})) << out;
  EXPECT_TRUE(HasLine(out, {"msg=\"new mining info\" jobId=100 suppressed=99"})) << out;
  // Varying texts share their kind's limit.
  EXPECT_EQ(Occurrences(out, "msg=\"pool says "), 2u) << out;
  EXPECT_TRUE(HasLine(out, {"msg=\"pool says 0\" f7="})) << out;
  EXPECT_TRUE(HasLine(out, {"msg=\"pool says 100\"", "suppressed=99"})) << out;

  Init("", "miner.log", "debug", 0, false);
  testing::internal::CaptureStdout();
  CPrintLimited(kDebug, "Cancel miner");
  const std::string debug = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(HasLine(debug, {"level=debug msg=\"Cancel miner\""})) << debug;
  Init("", "miner.log", "info", 0, false);
}

}  // namespace
}  // namespace client::logging

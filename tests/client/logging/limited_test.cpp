#include "logging/limited.h"

#include <gtest/gtest.h>

#include "client/log_lines.h"
#include "client/stdout_file.h"
#include "logging/held_lines.h"
#include "logging/logging.h"

namespace client::logging {
namespace {

using test_support::HasLine;
using test_support::Occurrences;

// No later line comes to push the last ones out: logging's own thread
// writes them when their second is over, with the caller fields of the call
// that made them.
TEST(CPrintLimited, EachKindWritesOneLineAndItsLastOneWithTheCountWhenTheSecondEnds) {
  Init("", "miner.log", "info", 0, false);
  test_support::StdoutFile out;
  for (int i = 0; i < 100; ++i) {
    CPrintLimited(kInfo, "new mining info", {{"jobId", i}});
    CPrintLimited(kError, "pool says " + std::to_string(i), {}, "pool failure");
    CPrintLimited(kDebug, "Cancel miner");  // not logged at info: counts nothing
  }
  ASSERT_TRUE(out.WaitUntil([](const std::string& text) {
    return HasLine(text, {"msg=\"new mining info\" jobId=99 suppressed=98"}) &&
           HasLine(text, {"msg=\"pool says 99\"", "suppressed=98"});
  })) << out.Text();
  const std::string text = out.Text();
  EXPECT_EQ(Occurrences(text, "msg=\"new mining info\""), 2u) << text;
  EXPECT_TRUE(HasLine(text, {"msg=\"new mining info\" jobId=0"})) << text;
  // Varying texts share their kind's limit.
  EXPECT_EQ(Occurrences(text, "msg=\"pool says "), 2u) << text;
  EXPECT_TRUE(HasLine(text, {"msg=\"pool says 0\" f7="})) << text;
  EXPECT_TRUE(HasLine(text, {"msg=\"pool says 99\"", "f7=\"{", "TestBody,"})) << text;
  EXPECT_EQ(Occurrences(text, "Cancel miner"), 0u) << text;

  Init("", "miner.log", "debug", 0, false);
  CPrintLimited(kDebug, "Cancel miner");
  EXPECT_TRUE(HasLine(out.Text(), {"level=debug msg=\"Cancel miner\""})) << out.Text();
  Init("", "miner.log", "info", 0, false);
}

// At the program's stop, and when a limit of its own goes, the held lines
// are written at once with their counts.
TEST(CPrintLimited, TheStopAndALimitThatGoesWriteTheHeldLines) {
  Init("", "miner.log", "info", 0, false);
  test_support::StdoutFile out;
  for (int i = 1; i <= 3; ++i) CPrintLimited(kWarn, "held " + std::to_string(i), {}, "held until the stop");
  {
    LogLimit limit(1, std::chrono::hours(1));
    for (int i = 1; i <= 4; ++i) CPrintLimited(limit, kWarn, "owned " + std::to_string(i));
  }
  EXPECT_TRUE(HasLine(out.Text(), {"msg=\"owned 4\" suppressed=2"})) << out.Text();
  WriteHeldLines();
  const std::string text = out.Text();
  EXPECT_TRUE(HasLine(text, {"msg=\"held 3\" suppressed=1"})) << text;
  EXPECT_EQ(Occurrences(text, "msg=\"held "), 2u) << text;
  EXPECT_EQ(Occurrences(text, "msg=\"owned "), 2u) << text;
}

}  // namespace
}  // namespace client::logging

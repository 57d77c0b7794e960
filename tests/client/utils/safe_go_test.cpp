/*
 * SafeGo runs a body on a std::jthread and catches what it throws. It prints "panic : " and the
 * report to stdout and passes the same report, the message line followed by a trace, to the
 * handler. PanicTrace and OpenUrl are checked here as well.
 */
#include "utils/safe_go.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <stdexcept>

#include "client/thread_starts.h"
#include "utils/open_url.h"
#include "utils/stack_trace.h"

namespace client::utils {
namespace {

TEST(SafeGo, CrashEndsOnlyTheThreadAndReportsTheTrace) {
  std::promise<std::string> report;
  testing::internal::CaptureStdout();
  SafeGo([] { throw std::runtime_error("job table broken"); },
         [&](const std::string& text) { report.set_value(text); })
      .join();
  const std::string text = report.get_future().get();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(text.starts_with("job table broken\n")) << text;
  EXPECT_EQ(out, "panic : " + text);
  EXPECT_NE(out.back(), '\n');
}

TEST(SafeGo, BodyWithoutCrashCallsNoHandler) {
  bool ran = false;
  bool crashed = false;
  SafeGo([&] { ran = true; }, [&](const std::string&) { crashed = true; }).join();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(crashed);
}

// Runs in a child process, so refusing thread starts cannot affect other tests. Exit code 0 means
// the jthread is not joinable and the body never ran, and stdout is copied to stderr for the
// matcher.
TEST(SafeGoDeathTest, AThreadThatCannotStartIsLoggedAndNeverRuns) {
  EXPECT_EXIT(
      {
        test_support::RefuseThreadStarts(true);
        bool ran = false;
        testing::internal::CaptureStdout();
        std::jthread thread = SafeGo([&] { ran = true; });
        std::fputs(testing::internal::GetCapturedStdout().c_str(), stderr);
        std::exit(thread.joinable() || ran ? 1 : 0);
      },
      testing::ExitedWithCode(0), "level=error msg=\"start thread fail\" error=\"Resource temporarily unavailable\"");
}

// Kept out of line so that TraceHere has its own frame and appears by name in the trace.
[[gnu::noinline]] std::string TraceHere() { return PanicTrace(4); }

TEST(PanicTrace, NamesTheCallingFunctionsAndRespectsTheSize) {
  const std::string trace = TraceHere();
  EXPECT_NE(trace.find("TraceHere"), std::string::npos) << trace;
  EXPECT_NE(trace.back(), '\n');
  const std::string small = PanicTrace(0);
  EXPECT_EQ(small, "");
}

// The second argument is the opener command. A non-web scheme or option-like text is refused with
// invalid_argument, and a missing opener gives no_such_file_or_directory.
TEST(OpenUrl, StartsTheOpenerForWebAddressesOnly) {
  EXPECT_TRUE(OpenUrl("https://example.invalid/update", "true").has_value());
  EXPECT_EQ(OpenUrl("file:///etc/passwd", "true").error(), std::errc::invalid_argument);
  EXPECT_EQ(OpenUrl("--help", "true").error(), std::errc::invalid_argument);
  EXPECT_EQ(OpenUrl("http://example.invalid/", "no-such-opener-here").error(),
            std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace client::utils

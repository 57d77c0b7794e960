#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "trace_test_support.h"
#include "vm/flog.h"
#include "vm/interpreter.h"
#include "vm/trace.h"
#include "vm/trace/json.h"

namespace vm::trace {
namespace {

using testing::cord_text;

class RecordingSlogger final : public interpreter::Slogger {
 public:
  explicit RecordingSlogger(std::vector<std::string>& lines) : lines_(lines) {}
  void slog(mem::NockStack&, uint64_t, noun::Noun) override {}
  void flog(mem::NockStack&, noun::Noun cord) override { lines_.push_back(cord_text(cord)); }

 private:
  std::vector<std::string>& lines_;
};

class TraceContextTest : public ::testing::Test {
 protected:
  TraceContextTest()
      : context(mem::NockStack(1 << 14, 2), std::make_unique<RecordingSlogger>(flogged)) {}

  // A JSON backend writing to `device`.
  void trace_to(const char* device) {
    const int fd = ::open(device, O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    context.trace_info = TraceInfo{std::make_unique<json::JsonBackend>(fd, 1, monotonic_now), nullptr};
  }

  std::vector<std::string> flogged;
  interpreter::Context context;
};

TEST_F(TraceContextTest, FormattedFlogHandsTheCordToTheSlogger) {
  flog::flog(context, "took: ", 42, "ms ", std::string(300, 'x'));
  ASSERT_EQ(flogged.size(), 1u);
  EXPECT_EQ(flogged[0], "took: 42ms " + std::string(300, 'x'));
}

TEST_F(TraceContextTest, SuccessfulEventWriteKeepsTracingOn) {
  trace_to("/dev/null");
  write_serf_trace_safe(context, "poke", monotonic_now());
  EXPECT_TRUE(context.trace_info.has_value());
  EXPECT_TRUE(flogged.empty());
}

TEST_F(TraceContextTest, FailedEventWriteIsReportedAndSwitchesTracingOff) {
  trace_to("/dev/full");
  write_serf_trace_safe(context, "boot", monotonic_now());
  EXPECT_FALSE(context.trace_info.has_value());
  ASSERT_EQ(flogged.size(), 1u);
  EXPECT_EQ(flogged[0],
            "\rserf: error writing event trace to file: Os { code: 28, message: \"No space left on "
            "device\" }");
}

TEST_F(TraceContextTest, EventWriteWithoutTraceSetUpIsFatal) {
  try {
    write_serf_trace_safe(context, "poke", monotonic_now());
    FAIL() << "no panic";
  } catch (const Panic& panic) {
    EXPECT_EQ(panic.message(), "write_serf_trace_safe: the context has no trace set-up");
  }
}

}  // namespace
}  // namespace vm::trace

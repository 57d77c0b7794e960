/*
 * Tests the tracing hooks on an interpreter::Context. flog formats text for the slogger; serf and
 * frame traces are written through a JSON backend; call recording goes through a filter.
 * RecordingSlogger captures each flogged cord as a string. trace_to installs a backend on a
 * device: writes to /dev/null succeed and writes to /dev/full fail with ENOSPC. It also empties
 * the frame's entry chain. A failed write is expected to flog a message and clear trace_info.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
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
  // Slogged values are dropped; only flog output is recorded.
  void slog(mem::NockStack&, uint64_t, noun::Noun) override {}
  void flog(mem::NockStack&, noun::Noun cord) override { lines_.push_back(cord_text(cord)); }

 private:
  std::vector<std::string>& lines_;
};

class TraceContextTest : public ::testing::Test {
 protected:
  // The stack frame gets two locals so that the entry slot exists.
  TraceContextTest()
      : context(mem::NockStack(1 << 14, 2), std::make_unique<RecordingSlogger>(flogged)) {}

  // A JSON backend writing to `device`, with an optional filter.
  void trace_to(const char* device, std::unique_ptr<filter::TraceFilter> filter = nullptr) {
    const int fd = ::open(device, O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Installing a backend also empties the current frame's entry chain, so counts start from zero
    // after each call.
    context.trace_info =
        TraceInfo{std::make_unique<json::JsonBackend>(fd, 1, monotonic_now), std::move(filter)};
    *context.stack.local_pointer(ENTRY_LOCAL) = 0;
  }
  size_t recorded_calls() {
    // Counts entries by following previous links back from the frame's latest entry.
    size_t count = 0;
    for (TraceEntry* entry = frame_entries(context.stack); entry != nullptr;
         entry = entry->previous)
      ++count;
    return count;
  }

  // Declared before context so that it is constructed before the slogger that keeps a reference to
  // it.
  std::vector<std::string> flogged;
  interpreter::Context context;
};

TEST_F(TraceContextTest, FormattedFlogHandsTheCordToTheSlogger) {
  // Arguments are concatenated in order. The 300-character tail checks that long text reaches the
  // slogger whole.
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

TEST_F(TraceContextTest, FailedWritesAreReportedAndSwitchTracingOff) {
  const std::string no_space =
      " trace to file: Os { code: 28, message: \"No space left on device\" }";
  trace_to("/dev/full");
  write_serf_trace_safe(context, "boot", monotonic_now());
  EXPECT_FALSE(context.trace_info.has_value());
  trace_to("/dev/full");
  // An entry that started at time 0 is far past any minimum duration, so the frame write really
  // attempts output.
  push_entry(context.stack, noun::D(0)).start = Instant{0, 0};
  write_frame_trace_safe(context);
  EXPECT_FALSE(context.trace_info.has_value());
  // Each message starts with a carriage return, names what was being written, and ends with the OS
  // error in debug form.
  EXPECT_EQ(flogged, (std::vector<std::string>{"\rserf: error writing event" + no_space,
                                               "\rserf: error writing nock" + no_space}));
}

TEST_F(TraceContextTest, WithoutAPrintHookFailedWritesStillSwitchTracingOff) {
  context.slogger = nullptr;
  // With no slogger, flog allocates nothing on the stack, and a failed write still turns tracing
  // off.
  const uint64_t alloc = context.stack.alloc_offset();
  flog::flog(context, "took: ", 42, "ms");
  EXPECT_EQ(context.stack.alloc_offset(), alloc);
  trace_to("/dev/full");
  write_serf_trace_safe(context, "boot", monotonic_now());
  EXPECT_FALSE(context.trace_info.has_value());
}

TEST_F(TraceContextTest, CallsAreRecordedWhenTheFilterAccepts) {
  trace_to("/dev/null");
  for (int i = 0; i < 3; ++i) record_call(context, noun::D(0));
  EXPECT_EQ(recorded_calls(), 3u);
  // IntervalFilter(2) passes calls 1 and 3 of three, so two entries are recorded.
  trace_to("/dev/null", std::make_unique<filter::IntervalFilter>(2));
  for (int i = 0; i < 3; ++i) record_call(context, noun::D(0));
  EXPECT_EQ(recorded_calls(), 2u);
  // The write to /dev/null succeeds, so tracing stays on.
  write_frame_trace_safe(context);
  EXPECT_TRUE(context.trace_info.has_value());
}

TEST_F(TraceContextTest, HooksWithoutTraceSetUpAreFatal) {
  const std::function<void()> hooks[] = {
      [&] { record_call(context, noun::D(0)); },
      [&] { write_frame_trace_safe(context); },
      [&] { write_serf_trace_safe(context, "poke", monotonic_now()); },
  };
  // Each hook, called with no trace_info, must throw Panic with the same message instead of
  // returning.
  for (const auto& hook : hooks) {
    try {
      hook();
      ADD_FAILURE() << "no panic";
    } catch (const Panic& panic) {
      EXPECT_EQ(panic.message(), "tracing hook called without a trace set-up");
    }
  }
}

}  // namespace
}  // namespace vm::trace

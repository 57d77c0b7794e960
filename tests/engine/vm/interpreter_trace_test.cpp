// Tracing inside the interpreter: a registered core whose arm runs as Nock is
// recorded in the frame that runs it, and each frame's records are written as
// the frame is left.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/vm/dashboard_fixture.h"
#include "vm/trace.h"

namespace vm::testing {
namespace {

using noun::D;
using noun::Noun;

// What the interpreter asked of the backend, in order: "append /one/k138" for
// a recorded call, "write N" for a frame left with N records.
struct Calls {
  // One line per backend call, in the order the interpreter made them.
  std::vector<std::string> log;
  // When set, every write_nock_trace call returns an error.
  bool fail_writes = false;
};

class RecordingBackend final : public trace::TraceBackend {
 public:
  explicit RecordingBackend(Calls& calls) : calls_(calls) {}
  void append_trace(mem::NockStack& stack, Noun path) override {
    calls_.log.push_back("append " + trace::path_text(path));
    // The record is also pushed on the stack, so the later write of this frame finds it in the
    // entry list.
    trace::push_entry(stack, path);
  }
  trace::IoResult write_nock_trace(mem::NockStack&, trace::TraceEntry* entries) override {
    int count = 0;
    // Entries are linked from newest to oldest through previous; a null pointer ends the list.
    for (; entries != nullptr; entries = entries->previous) ++count;
    calls_.log.push_back("write " + std::to_string(count));
    // Error 28 with its message, which the failure test expects to see printed.
    if (calls_.fail_writes) return std::unexpected(trace::IoError{28, "No space left on device"});
    return {};
  }
  trace::IoResult write_serf_trace(std::string_view, trace::Instant) override { return {}; }
  trace::IoResult write_metadata() override { return {}; }

 private:
  Calls& calls_;
};

class DeclineAll final : public trace::filter::TraceFilter {
 public:
  bool should_trace(Noun) override { return false; }
};

class InterpreterTraceTest : public DashboardFixture {
 protected:
  // Registers the fixture's cores, so one is a registered core whose arm runs as Nock.
  InterpreterTraceTest() { register_tree(); }
  // Installs a fresh backend sharing calls; without a filter, calls of registered cores run as
  // Nock are recorded.
  void trace(std::unique_ptr<trace::filter::TraceFilter> filter = nullptr) {
    context.trace_info =
        trace::TraceInfo{std::make_unique<RecordingBackend>(calls), std::move(filter)};
  }
  // Clears the log first so it holds only this run's calls; the run itself must succeed.
  std::vector<std::string> traced(Noun subject, Noun formula) {
    calls.log.clear();
    EXPECT_TRUE(run(subject, formula));
    return calls.log;
  }

  Calls calls;
};

using Log = std::vector<std::string>;

TEST_F(InterpreterTraceTest, RegisteredCoresRunAsNockAreRecordedInTheirFrame) {
  trace();
  const Noun call = T(9, 2, 0, 1);
  const struct {
    const char* name;
    Noun subject;
    Noun formula;
    Log expected;
  } cases[] = {
      {"a tail call records in the entry frame", one, call, {"append /one/k138", "write 1"}},
      {"a non-tail call records in its own frame", one, T(8, call, 0, 2),
       {"append /one/k138", "write 1", "write 0"}},
      {"a non-tail Nock 2 frame is written too", one, T(8, T(2, T(0, 1), 1, 1, 5), 0, 2),
       {"write 0", "write 0"}},
      {"a jetted arm is not recorded", gate(1), call, {"write 0"}},
      {"an unregistered core is not recorded", T(T(1, 1), 0, 0), call, {"write 0"}},
  };
  for (const auto& c : cases) EXPECT_EQ(traced(c.subject, c.formula), c.expected) << c.name;
}

TEST_F(InterpreterTraceTest, FilterDecidesWhichCallsAreRecorded) {
  trace(std::make_unique<DeclineAll>());
  // The filter declines the call, so the entry frame is left with no records.
  EXPECT_EQ(traced(one, T(9, 2, 0, 1)), Log{"write 0"});
}

TEST_F(InterpreterTraceTest, FailedWriteIsReportedAndSwitchesTracingOff) {
  trace();
  calls.fail_writes = true;
  // The write still happens once, then fails.
  EXPECT_EQ(traced(one, T(8, T(9, 2, 0, 1), 0, 2)), (Log{"append /one/k138", "write 1"}));
  // After the failed write the context's trace info is empty, so no further tracing happens.
  EXPECT_FALSE(context.trace_info);
  // The failure is reported on the flog line, with the code and message the backend returned.
  EXPECT_EQ(printed->flogs,
            Log{"\rserf: error writing nock trace to file: "
                "Os { code: 28, message: \"No space left on device\" }"});
}

}  // namespace
}  // namespace vm::testing

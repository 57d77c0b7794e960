/*
 * Tests a tracing backend that opens one log span per appended trace entry and closes those spans
 * when the trace is written. A recording dispatcher stands in for the process-wide log dispatcher
 * and keeps every span it opens and every id it closes. Each test starts with an empty trace chain
 * and installs the recorder, and teardown removes it again. The tests cover span naming and
 * closing order, which dispatcher closes a span, metadata reuse, fatal invariant breaks, and how
 * `span_name` reads the first path element.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "trace_test_support.h"
#include "vm/log.h"
#include "vm/trace/tracing_backend.h"

namespace vm::trace::tracing_backend {
namespace {

using noun::Cell;
using noun::D;
using noun::Noun;
using testing::cord;

// Records spans; ids count up from `first_id`.
class RecordingDispatcher final : public log::Dispatcher {
 public:
  // Ids are handed out in sequence from `first_id`. Passing 0 makes the first span id 0, which the
  // invariant test relies on.
  explicit RecordingDispatcher(uint64_t first_id = 1) : next_id_(first_id) {}
  // Keeps the metadata's address rather than a copy, so tests can use pointer equality to show
  // that one metadata object serves every span of a name.
  uint64_t open_span(const log::SpanMetadata& metadata, std::string_view message) override {
    opened.push_back({&metadata, std::string(message)});
    return next_id_++;
  }
  // Ids are recorded in the order they arrive, so tests can check which span closes first.
  void close_span(uint64_t id) override { closed.push_back(id); }

  struct Opened {
    const log::SpanMetadata* metadata;
    std::string message;
  };
  std::vector<Opened> opened;
  std::vector<uint64_t> closed;

 private:
  uint64_t next_id_;
};

class TracingBackendTest : public ::testing::Test {
 protected:
  // Zeroing the `ENTRY_LOCAL` slot empties the trace chain that `frame_entries` reads, so no
  // entries carry over between tests.
  void SetUp() override {
    *stack.local_pointer(ENTRY_LOCAL) = 0;
    log::set_dispatcher(dispatcher);
  }
  // Resetting to nullptr brings back the default dispatcher, so later tests never write into this
  // fixture's recorder.
  void TearDown() override { log::set_dispatcher(nullptr); }

  // A cold-state style path: the core's own name first, the root last.
  Noun path(std::string_view name) {
    // The path element is a cell whose head is the cord "k" and whose tail is the atom 138. It is
    // rendered as "k138" in span messages.
    const Noun k138 = Cell::new_(stack, cord(stack, "k"), D(138));
    // The closing `D(0)` ends the path and adds nothing to the message, so `path("add")` is
    // rendered as "/add/one/k138".
    return Cell::new_tuple(stack, {cord(stack, name), cord(stack, "one"), k138, D(0)});
  }
  // Turns a panic into its message, and no panic into the "<no panic>" sentinel, so both outcomes
  // can be checked with one `EXPECT_EQ`.
  std::string panic_message(TracingBackend& backend) {
    try {
      (void)backend.write_nock_trace(stack, frame_entries(stack));
    } catch (const Panic& panic) {
      return panic.message();
    }
    return "<no panic>";
  }

  mem::NockStack stack{1 << 14, 2};
  std::shared_ptr<RecordingDispatcher> dispatcher = std::make_shared<RecordingDispatcher>();
};

// The span name is the first path element and the message is the whole path joined with slashes.
// Spans stay open until `write_nock_trace` runs.
TEST_F(TracingBackendTest, EachCallIsANockcodeSpanClosedWhenItsFrameIsWritten) {
  TracingBackend backend;
  backend.append_trace(stack, path("add"));
  backend.append_trace(stack, path("sub"));
  ASSERT_EQ(dispatcher->opened.size(), 2u);
  EXPECT_EQ(dispatcher->opened[0].metadata->name, "add");
  EXPECT_EQ(dispatcher->opened[0].metadata->target, "nockcode");
  EXPECT_EQ(dispatcher->opened[0].message, "/add/one/k138");
  EXPECT_EQ(dispatcher->opened[1].metadata->name, "sub");
  EXPECT_TRUE(dispatcher->closed.empty());

  ASSERT_TRUE(backend.write_nock_trace(stack, frame_entries(stack)));
  // "add" got id 1 and "sub" got id 2, and they close newest first: 2, then 1.
  EXPECT_EQ(dispatcher->closed, (std::vector<uint64_t>{2, 1}));
  EXPECT_TRUE(backend.write_serf_trace("poke", monotonic_now()));
  EXPECT_TRUE(backend.write_metadata());
}

// Swapping the dispatcher after a span opens does not move the span. Id 1 still closes on the
// recorder that opened it.
TEST_F(TracingBackendTest, SpansCloseThroughTheDispatcherThatOpenedThem) {
  TracingBackend backend;
  backend.append_trace(stack, path("add"));
  const auto later = std::make_shared<RecordingDispatcher>();
  log::set_dispatcher(later);
  ASSERT_TRUE(backend.write_nock_trace(stack, frame_entries(stack)));
  EXPECT_EQ(dispatcher->closed, (std::vector<uint64_t>{1}));
  EXPECT_TRUE(later->closed.empty());
}

// The metadata pointer for "add" is the same for a repeated append and for a second backend
// created after the first is destroyed.
TEST_F(TracingBackendTest, SpanMetadataIsMadeOncePerNameAcrossBackends) {
  const log::SpanMetadata* first;
  {
    TracingBackend backend;
    backend.append_trace(stack, path("add"));
    backend.append_trace(stack, path("add"));
    first = dispatcher->opened[0].metadata;
    EXPECT_EQ(dispatcher->opened[1].metadata, first);
  }
  TracingBackend next;
  next.append_trace(stack, path("add"));
  EXPECT_EQ(dispatcher->opened[2].metadata, first);
}

// An empty chain writes without panicking. An entry pushed straight onto the stack, behind a
// backend that never appended, is fatal. After the chain is reset, a dispatcher whose first id is
// 0 makes the write fail the positive-id check.
TEST_F(TracingBackendTest, BrokenInvariantsAreFatal) {
  TracingBackend never_appended;
  EXPECT_EQ(panic_message(never_appended), "<no panic>");  // an empty chain closes nothing
  push_entry(stack, path("add")).span_id = 1;
  EXPECT_EQ(panic_message(never_appended), "No subscriber with a trace stack");

  *stack.local_pointer(ENTRY_LOCAL) = 0;
  log::set_dispatcher(std::make_shared<RecordingDispatcher>(0));
  TracingBackend zero_ids;
  zero_ids.append_trace(stack, path("add"));
  EXPECT_EQ(panic_message(zero_ids), "span IDs must be > 0");
}

TEST(SpanNameTest, IsTheFirstElementsName) {
  mem::NockStack stack(1 << 12, 0);
  const struct {
    Noun path;
    std::string_view name;
  } cases[] = {
      {Cell::new_tuple(stack, {cord(stack, "add"), D(0)}), "add"},
      {Cell::new_tuple(stack, {Cell::new_(stack, cord(stack, "k"), D(138)), D(0)}), "k"},
      {Cell::new_tuple(stack, {cord(stack,
                                    "ok\xff"
                                    "bad"),
                               D(0)}),
       "ok"},
      {D(0), ""},
  };
  // Cases: a cord head gives its text, and a cell head such as (k 138) gives the text of its own
  // head. Text stops before the first invalid byte, so "ok\xff" yields "ok"; the literal is split
  // because "bad" would otherwise continue the hex escape. A bare atom path gives "".
  for (const auto& c : cases) EXPECT_EQ(span_name(c.path), c.name);
}

// Even with nullptr installed, `current_dispatcher` returns a default that hands out positive ids.
TEST(DispatcherTest, DefaultDiscardsSpansWithAValidId) {
  log::set_dispatcher(nullptr);
  const auto dispatcher = log::current_dispatcher();
  ASSERT_NE(dispatcher, nullptr);
  const log::SpanMetadata metadata{"add", "nockcode", log::Level::Info};
  EXPECT_GT(dispatcher->open_span(metadata, "/add"), 0u);
}

}  // namespace
}  // namespace vm::trace::tracing_backend

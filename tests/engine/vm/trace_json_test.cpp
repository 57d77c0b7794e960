/*
 * Tests JsonBackend, which writes trace events as JSON objects, one per line with a trailing
 * comma, after three metadata objects opened by "[ ". Event timestamps are microseconds since the
 * backend was created. Each test gets a fresh directory, a clock it moves by hand, and a stack
 * whose entry slot is cleared. events() parses the non-metadata lines.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "trace_test_support.h"
#include "vm/trace/json.h"

namespace vm::trace::json {
namespace {

using noun::Atom;
using noun::Cell;
using noun::D;
using noun::Noun;
using testing::cord;

// A fixed pid keeps the expected text exact.
constexpr uint32_t PID = 4242;

Instant at_micros(uint64_t micros) {
  // Splits microseconds into seconds and nanoseconds: 1,234,567 becomes {1, 567,000,000}.
  return {micros / 1'000'000, static_cast<uint32_t>(micros % 1'000'000 * 1000)};
}

// A trace file in a fresh directory, a clock the test moves, and a stack whose
// frame has the entry slot.
class JsonBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name includes the pid and the test name, so concurrent runs do not share a
    // file.
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("trace_json_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    // The clock starts at one second, so a time before the backend's creation (at_micros(0)) can
    // be tested.
    now_ = at_micros(1'000'000);
    *stack_.local_pointer(ENTRY_LOCAL) = 0;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path file() const { return dir_ / std::string(DEFAULT_FILE); }
  Clock clock() {
    // The lambda reads now_ on each call, so advance_micros also moves the backend's clock.
    return [this] { return now_; };
  }
  std::unique_ptr<JsonBackend> backend() {
    const int fd = ::open(file().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return std::make_unique<JsonBackend>(fd, PID, clock());
  }
  std::string contents() const {
    std::ifstream in(file(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Every line after the metadata, without its trailing comma, parsed.
  std::vector<nlohmann::json> events() const {
    std::vector<nlohmann::json> out;
    std::istringstream lines(contents());
    std::string line;
    while (std::getline(lines, line)) {
      // Skips the metadata: the first line starts with "[ " and every metadata object has
      // "ph":"M".
      if (line.starts_with("[ ") || line.find("\"ph\":\"M\"") != std::string::npos) continue;
      EXPECT_TRUE(line.ends_with(",")) << line;
      // The trailing comma is removed before parsing, because a lone object followed by a comma is
      // not valid JSON.
      out.push_back(nlohmann::json::parse(line.substr(0, line.size() - 1)));
    }
    return out;
  }
  void advance_micros(uint64_t micros) {
    // Converts the current time to whole microseconds, adds the step, and splits the total back.
    const uint64_t total = now_.secs * 1'000'000 + now_.nanos / 1000 + micros;
    now_ = at_micros(total);
  }

  std::filesystem::path dir_;
  Instant now_{};
  mem::NockStack stack_{1 << 14, 2};
};

TEST_F(JsonBackendTest, FileBeginsWithTheThreeMetadataObjects) {
  auto json = backend();
  ASSERT_TRUE(json->write_metadata());
  EXPECT_EQ(
      contents(),
      "[ {\"name\":\"process_name\",\"ph\":\"M\",\"pid\":4242,\"args\":{\"name\":\"urbit\"}},\n"
      "{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":4242,\"tid\":1,\"args\":{\"name\":\"Event "
      "Processing\"}},\n"
      "{\"name\":\"thread_sort_index\",\"ph\":\"M\",\"pid\":4242,\"tid\":1,\"args\":{\"sort_"
      "index\":1}},\n");
}

TEST_F(JsonBackendTest, SerfEventIsTimedFromTheBackendsCreation) {
  auto json = backend();
  advance_micros(5'000);
  const Instant start = now_;
  advance_micros(1'234);
  // The backend was created at 1s and the start is 1.005s, so ts is 5000. Now is 1.006234s, so dur
  // is 1234.
  ASSERT_TRUE(json->write_serf_trace("poke", start));
  // A start before creation clamps ts to 0, while dur is measured from the start itself:
  // 1,006,234.
  ASSERT_TRUE(json->write_serf_trace("boot", at_micros(0)));  // before creation: ts 0
  EXPECT_EQ(contents(),
            "{\"cat\":\"event\",\"name\":\"poke\",\"ph\":\"X\",\"pid\":4242,\"tid\":1,\"ts\":5000,"
            "\"dur\":1234},\n"
            "{\"cat\":\"event\",\"name\":\"boot\",\"ph\":\"X\",\"pid\":4242,\"tid\":1,\"ts\":0,"
            "\"dur\":1006234},\n");
}

TEST_F(JsonBackendTest, NockCallsShorterThan33MicrosecondsAreDropped) {
  const struct {
    uint64_t micros;
    bool written;
  } cases[] = {{0, false}, {32, false}, {33, true}, {1000, true}};
  for (const auto& c : cases) {
    // Each case makes a new backend, which truncates the file, and the slot reset below stops
    // chains from piling up across cases.
    auto json = backend();
    json->append_trace(stack_, Cell::new_tuple(stack_, {cord(stack_, "add"), D(0)}));
    advance_micros(c.micros);
    ASSERT_TRUE(json->write_nock_trace(stack_, frame_entries(stack_)));
    // A call lasting 32 microseconds is dropped and one lasting 33 is written.
    EXPECT_EQ(events().size(), c.written ? 1u : 0u) << c.micros;
    *stack_.local_pointer(ENTRY_LOCAL) = 0;
  }
}

TEST_F(JsonBackendTest, CallChainIsWrittenFromTheLatestEntryBack) {
  auto json = backend();
  advance_micros(10);
  const Noun k138 = Cell::new_(stack_, cord(stack_, "k"), D(138));
  // The first entry starts at 10µs, the second at 110µs, and the write happens at 160µs. The
  // second entry gets dur 50 and the first gets dur 150.
  json->append_trace(stack_, Cell::new_tuple(stack_, {k138, cord(stack_, "one"), D(0)}));
  advance_micros(100);
  json->append_trace(stack_, Cell::new_tuple(stack_, {k138, cord(stack_, "two"), D(0)}));
  advance_micros(50);
  ASSERT_TRUE(json->write_nock_trace(stack_, frame_entries(stack_)));
  const auto written = events();
  ASSERT_EQ(written.size(), 2u);
  // The latest entry is written first, and the [k 138] pair renders as "k138".
  EXPECT_EQ(
      written[0],
      nlohmann::json::parse(
          R"({"cat":"nock","name":"/k138/two","ph":"X","pid":4242,"tid":1,"ts":110,"dur":50})"));
  EXPECT_EQ(
      written[1],
      nlohmann::json::parse(
          R"({"cat":"nock","name":"/k138/one","ph":"X","pid":4242,"tid":1,"ts":10,"dur":150})"));
}

TEST_F(JsonBackendTest, NamesAreCutAtTheFirstInvalidUtf8AndEscaped) {
  const struct {
    std::string_view element;
    std::string_view name;
  } cases[] = {
      {"ok\xff"
       "after",
       "/ok"},
      {"caf\xc3\xa9", "/caf\xc3\xa9"},
      {"half\xc3", "/half"},
      {"over\xc0\xaflong", "/over"},
      {"sur\xed\xa0\x80rogate", "/sur"},
      {"q\"b\\n\n", "/q\"b\\n\n"},
  };
  auto json = backend();
  for (const auto& c : cases) {
    json->append_trace(stack_, Cell::new_(stack_, cord(stack_, c.element), D(0)));
    // Forty microseconds clears the 33-microsecond threshold, so every case writes an event.
    advance_micros(40);
    ASSERT_TRUE(json->write_nock_trace(stack_, frame_entries(stack_)));
    *stack_.local_pointer(ENTRY_LOCAL) = 0;
    // The file keeps the events of earlier cases, so only the newest is checked.
    EXPECT_EQ(events().back()["name"], c.name);
  }
}

TEST_F(JsonBackendTest, CreateTruncatesTraceJsonInTheWorkingDirectory) {
  std::ofstream(file()) << "old contents";
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  // With no arguments, create() uses DEFAULT_FILE in the working directory and the real process
  // id. The old directory is restored before any assertion can end the test.
  auto json = JsonBackend::create();
  std::filesystem::current_path(previous);
  ASSERT_TRUE(json);
  EXPECT_EQ(std::filesystem::file_size(file()), 0u);
  ASSERT_TRUE((*json)->write_metadata());
  EXPECT_TRUE(contents().starts_with("[ {\"name\":\"process_name\",\"ph\":\"M\",\"pid\":" +
                                     std::to_string(::getpid()) + ","));
}

TEST_F(JsonBackendTest, CreateReportsAMissingDirectory) {
  // Opening a path inside a missing directory fails, and the error carries ENOENT.
  const auto json = JsonBackend::create((dir_ / "missing" / "trace.json").string(), clock());
  ASSERT_FALSE(json);
  EXPECT_EQ(json.error().os_code, ENOENT);
}

TEST_F(JsonBackendTest, WriteFailuresAreReturned) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  JsonBackend json(fd, PID, clock());
  const auto written = json.write_serf_trace("poke", now_);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().os_code, ENOSPC);
  // debug_string renders the error in this form, which the context's flog messages reuse. The
  // metadata write below fails the same way.
  EXPECT_EQ(debug_string(written.error()), "Os { code: 28, message: \"No space left on device\" }");
  EXPECT_FALSE(json.write_metadata());
}

TEST(JsonQuoteTest, EscapesWhatJsonRequires) {
  const struct {
    std::string_view text, quoted;
  } cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string_view("\x00\x1f", 2), "\"\\u0000\\u001f\""},
      {"\xc3\xa9", "\"\xc3\xa9\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.text), c.quoted);
}

}  // namespace
}  // namespace vm::trace::json

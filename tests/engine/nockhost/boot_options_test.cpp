/*
 * Tests how boot options become trace settings and how test-jet cold paths are parsed. trace_info
 * gives nothing without a backend; with one it may build a TraceFilter from a comma list of names
 * and a sampling interval, and the JSON backend empties its trace file when it is set up.
 * parse_test_jets turns a comma list of slash paths into noun slabs, compared here through their
 * debug text, and reports a bad version with the integer parser's error text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "nockhost/kernel/boot/test_jets.h"
#include "nockhost/kernel/boot/trace_opts.h"
#include "vm/trace/filter.h"

namespace nockhost::kernel::boot {
namespace {

using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

// One NockStack of 1 << 20 serves every noun a test builds, including the paths handed to the
// filters.
struct BootOptionsTest : ::testing::Test {
  vm::mem::NockStack stack{1 << 20, 0};
  // Builds an atom from the text's bytes in little-endian order, the form a path head is compared
  // against.
  Noun cord(std::string_view text) {
    return vm::noun::Atom::from_le_bytes(stack, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  // The calls out of `calls` that the filter passes, numbered from 1.
  std::vector<int> passed(vm::trace::filter::TraceFilter& filter, Noun path, int calls) {
    std::vector<int> out;
    // The same path goes through the filter once per call, so a filter that counts calls, as the
    // interval one does, advances on each.
    for (int call = 1; call <= calls; ++call) {
      if (filter.should_trace(path)) out.push_back(call);
    }
    return out;
  }
};

TEST_F(BootOptionsTest, NoBackendNoTracing) {
  EXPECT_FALSE(trace_info({}).has_value());
  // An interval or a filter alone does not turn tracing on; only a backend does.
  EXPECT_FALSE(trace_info({.interval = 3, .filter = "add"}).has_value());
}

TEST_F(BootOptionsTest, FiltersFromNamesAndInterval) {
  const Noun add = Cell::new_(stack, cord("add"), D(0));
  const Noun mul = Cell::new_(stack, cord("mul"), D(0));
  auto names = trace_info({.filter = "add,sub", .backend = TraceBackendKind::Logging});
  ASSERT_TRUE(names.has_value());
  // A listed head passes on every call; a head that is not listed never passes.
  EXPECT_EQ(passed(*names->filter, add, 2), (std::vector<int>{1, 2}));
  EXPECT_TRUE(passed(*names->filter, mul, 2).empty());

  auto trailing = trace_info({.filter = "add,", .backend = TraceBackendKind::Logging});
  // The trailing comma leaves an empty name, whose cord is the atom 0, so a path headed by 0
  // passes.
  EXPECT_EQ(passed(*trailing->filter, Cell::new_(stack, D(0), D(0)), 1), (std::vector<int>{1}));

  auto every = trace_info({.interval = 1, .backend = TraceBackendKind::Logging});
  EXPECT_EQ(passed(*every->filter, mul, 3), (std::vector<int>{1, 2, 3}));
  auto zero = trace_info({.interval = 0, .backend = TraceBackendKind::Logging});
  // Intervals 0 and 1 both pass every call.
  EXPECT_EQ(passed(*zero->filter, mul, 3), (std::vector<int>{1, 2, 3}));
  auto third = trace_info({.interval = 3, .backend = TraceBackendKind::Logging});
  // Interval 3 passes the first call and then every third one: calls 1, 4 and 7 out of 7.
  EXPECT_EQ(passed(*third->filter, mul, 7), (std::vector<int>{1, 4, 7}));
  auto both = trace_info({.interval = 3, .filter = "add", .backend = TraceBackendKind::Logging});
  // With both set, mul is not named and falls back to the interval, passing calls 1 and 4 of 4,
  // while the named add passes each of its calls.
  EXPECT_EQ(passed(*both->filter, mul, 4), (std::vector<int>{1, 4}));
  EXPECT_EQ(passed(*both->filter, add, 2), (std::vector<int>{1, 2}));

  // A backend with neither names nor an interval gets no filter at all.
  EXPECT_EQ(trace_info({.backend = TraceBackendKind::Logging})->filter, nullptr);
}

TEST_F(BootOptionsTest, JsonBackendTruncatesTheTraceFile) {
  // The directory name carries the process id, so concurrent runs of the suite do not share one
  // trace.json.
  const auto directory = std::filesystem::temp_directory_path() / ("trace-opts-" + std::to_string(getpid()));
  std::filesystem::create_directories(directory);
  const auto previous = std::filesystem::current_path();
  // The trace file is opened relative to the working directory, so the test moves into the
  // temporary directory and restores the old one afterward.
  std::filesystem::current_path(directory);
  std::ofstream("trace.json") << "old content";
  {
    // The inner scope destroys info before the working directory is restored and the directory is
    // removed.
    const auto info = trace_info({.backend = TraceBackendKind::JsonFile});
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(std::filesystem::file_size("trace.json"), 0u);
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(directory);
}

// Prints a slab's root with the VM's debug printer, so that paths compare as text.
std::string path_text(const noun::slab::NounSlab& slab) { return vm::noun::debug_string(slab.root()); }

// Later segments wrap earlier ones, so the last segment is the head of the printed path, a
// repeated path is kept each time, and a version may take the full u64 range.
TEST(TestJets, Grammar) {
  const struct {
    std::string_view text;
    std::vector<std::string> paths;
  } cases[] = {
      {"", {}},
      {",,", {}},
      {"/", {"0"}},
      {"add", {"[%add, 0]"}},
      // %k (107) prints as a number.
      {"k.138/one", {"[%one, [[107, 138], 0]]"}},
      {"k.+138", {"[[107, 138], 0]"}},
      {"k.138/one/two", {"[%two, [%one, [[107, 138], 0]]]"}},
      {"a.b.c", {"[%a.b.c, 0]"}},
      {"add,add", {"[%add, 0]", "[%add, 0]"}},
      {"k.18446744073709551615", {"[[107, 0x_ffffffffffffffff], 0]"}},
  };
  for (const auto& c : cases) {
    const auto slabs = parse_test_jets(c.text);
    ASSERT_TRUE(slabs.has_value()) << c.text;
    std::vector<std::string> paths;
    for (const auto& slab : *slabs) paths.push_back(path_text(slab));
    EXPECT_EQ(paths, c.paths) << c.text;
  }
}

TEST(TestJets, BadVersions) {
  const struct {
    std::string_view text;
    std::string_view reason;
  } cases[] = {
      {"one.", "Empty"},
      {"k.-1", "InvalidDigit"},
      {"k.+", "InvalidDigit"},
      {"k.1x", "InvalidDigit"},
      {"k.18446744073709551616", "PosOverflow"},
  };
  // A version is read as an unsigned 64-bit integer, so a sign, a stray character or one past 2^64
  // - 1 fails the whole list, with the parser's error kind in the message.
  for (const auto& c : cases) {
    const auto slabs = parse_test_jets(c.text);
    ASSERT_FALSE(slabs.has_value()) << c.text;
    EXPECT_EQ(slabs.error(),
              "Could not parse cold path version: ParseIntError { kind: " + std::string(c.reason) + " }");
  }
}

}  // namespace
}  // namespace nockhost::kernel::boot

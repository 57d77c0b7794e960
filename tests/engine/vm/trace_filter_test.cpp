/*
 * Tests the filters that decide, per call, whether to trace it. IntervalFilter samples by call
 * count, and PathFilter matches names against atoms found in a path. SampledPathFilter combines
 * the match and the sample through a function the caller supplies. The helpers build 0-terminated
 * lists on a NockStack and render a filter's decisions over repeated calls as a string of T and .
 * characters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "trace_test_support.h"
#include "vm/mem.h"
#include "vm/trace/filter.h"

namespace vm::trace::filter {
namespace {

using noun::Atom;
using noun::Cell;
using noun::D;
using noun::Noun;
using testing::cord;

// The list of `elements`, 0-terminated.
Noun list(mem::NockStack& stack, const std::vector<Noun>& elements) {
  Noun out = D(0);
  // Built from the back so that the first element ends up at the head.
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) out = Cell::new_(stack, *it, out);
  return out;
}

// A path of `length` elements %x with %one at index `at`.
Noun path_with_one_at(mem::NockStack& stack, size_t at, size_t length) {
  std::vector<Noun> elements(length, cord(stack, "x"));
  elements[at] = cord(stack, "one");
  return list(stack, elements);
}

std::string passes(TraceFilter& filter, Noun path, int calls) {
  std::string out;
  // should_trace is called again and again with the same path, so any change in the string comes
  // from state the filter keeps between calls.
  for (int i = 0; i < calls; ++i) out += filter.should_trace(path) ? 'T' : '.';
  return out;
}

TEST(IntervalFilterTest, PassesTheFirstCallOfEveryInterval) {
  const struct {
    uint64_t interval;
    std::string_view pattern;
  } cases[] = {
      {3, "T..T..T.."},
      {1, "TTTTTTTTT"},
      {0, "TTTTTTTTT"},  // no divisor: treated as every call
      {4, "T...T...T"},
  };
  for (const auto& c : cases) {
    IntervalFilter filter(c.interval);
    // For interval 3, calls 1, 4 and 7 of nine pass, giving "T..T..T..". An interval of 0 behaves
    // like 1.
    EXPECT_EQ(passes(filter, D(0), 9), c.pattern) << c.interval;
  }
}

TEST(PathFilterTest, MatchesAnAtomOfThePathWithinTenSteps) {
  mem::NockStack stack(1 << 14, 0);
  const Noun k138 = Cell::new_(stack, cord(stack, "k"), D(138));
  const Noun typical = list(stack, {k138, cord(stack, "one"), cord(stack, "two")});
  const struct {
    const char* what;
    std::vector<std::string> names;
    Noun path;
    bool matches;
  } cases[] = {
      {"second element", {"one"}, typical, true},
      {"no such name", {"three"}, typical, false},
      {"any of the names", {"three", "two"}, typical, true},
      {"inside a [name version] pair", {"k"}, typical, true},
      {"a prefix is not a match", {"on"}, typical, false},
      {"tenth element", {"one"}, path_with_one_at(stack, 9, 12), true},
      {"eleventh element", {"one"}, path_with_one_at(stack, 10, 12), false},
      {"a long name",
       {"a-name-longer-than-a-word"},
       list(stack, {cord(stack, "a-name-longer-than-a-word")}),
       true},
      // The empty name has the bytes of the atom 0, which ends every list.
      {"empty name", {""}, typical, true},
      {"no names", {}, typical, false},
  };
  for (const auto& c : cases) {
    PathFilter filter(c.names);
    EXPECT_EQ(filter.should_trace(c.path), c.matches) << c.what;
    // The filter and the free function path_matches must agree on every case.
    EXPECT_EQ(path_matches(c.path, c.names), c.matches) << c.what;
  }
}

TEST(PathFilterTest, DeepHeadsDoNotExhaustTheNativeStack) {
  mem::NockStack stack(1 << 22, 0);
  Noun deep = cord(stack, "one");
  // Each step nests the previous noun as a head, so "one" sits 500,000 heads deep. The match must
  // be found without one native recursion per level.
  for (int i = 0; i < 500'000; ++i) deep = Cell::new_(stack, deep, D(0));
  const std::vector<std::string> names{"one"};
  EXPECT_TRUE(path_matches(deep, names));
}

TEST(SampledPathFilterTest, CombinesTheMatchWithASampleThatCountsEveryCall) {
  mem::NockStack stack(1 << 12, 0);
  const Noun add = list(stack, {cord(stack, "add")});
  const Noun sub = list(stack, {cord(stack, "sub")});
  const std::vector<Noun> calls{sub, add, sub, sub, add, sub, sub};
  const struct {
    SampledPathFilter::Combine combine;
    std::string_view pattern;
  } cases[] = {
      {[](bool matched, bool sampled) { return matched || sampled; }, "TT.TT.T"},
      {[](bool matched, bool sampled) { return matched && sampled; }, "......."},
      {[](bool matched, bool) { return matched; }, ".T..T.."},
  };
  for (const auto& c : cases) {
    // The sample counts every call, matched or not, so it passes calls 1, 4 and 7, and "add"
    // matches at calls 2 and 5. OR gives "TT.TT.T"; AND gives nothing, since no match is sampled;
    // match-only gives ".T..T..".
    SampledPathFilter filter({"add"}, 3, c.combine);
    std::string pattern;
    for (const Noun path : calls) pattern += filter.should_trace(path) ? 'T' : '.';
    EXPECT_EQ(pattern, c.pattern);
  }
}

}  // namespace
}  // namespace vm::trace::filter

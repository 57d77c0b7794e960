/*
 * Tests the trace helpers: ud::render writes decimal with dot separators, and path_to_cord and
 * path_text render a path as slash-separated text. The entry chain lives in each frame's
 * ENTRY_LOCAL slot, and micros_between takes the difference of two instants, truncated and clamped
 * at zero.
 */
#include "vm/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trace_test_support.h"
#include "vm/ud.h"

namespace vm::trace {
namespace {

using noun::Atom;
using noun::Cell;
using noun::D;
using noun::Noun;
using testing::cord;
using testing::cord_text;

TEST(UdTest, RendersDecimalWithADotBeforeEachGroupOfThree) {
  mem::NockStack stack(1 << 12, 0);
  // Two little-endian 64-bit limbs {0, 1} give the value 2^64, which needs an indirect atom.
  const uint64_t two_64[] = {0, 1};
  const uint8_t* two_64_bytes = reinterpret_cast<const uint8_t*>(two_64);
  const struct {
    Atom atom;
    std::string_view text;
  } cases[] = {
      {D(0), "0"},
      {D(7), "7"},
      {D(999), "999"},
      {D(1000), "1.000"},
      {D(100000), "100.000"},
      {D(1234567), "1.234.567"},
      {D(noun::DIRECT_MAX), "9.223.372.036.854.775.807"},
      {Atom::new_from_u64(stack, uint64_t{1} << 63), "9.223.372.036.854.775.808"},
      {Atom::from_le_bytes(stack, std::span(two_64_bytes, 16)), "18.446.744.073.709.551.616"},
  };
  for (const auto& c : cases) EXPECT_EQ(ud::render(c.atom), c.text) << c.text;
}

TEST(PathToCordTest, RendersEachKindOfElement) {
  mem::NockStack stack(1 << 14, 0);
  const Noun k138 = Cell::new_(stack, cord(stack, "k"), D(138));
  const Noun one = cord(stack, "one");
  const Noun two = cord(stack, "two");
  const Noun long_name = cord(stack, "a-name-longer-than-a-word");
  const struct {
    Noun path;
    std::string_view text;
  } cases[] = {
      {Cell::new_tuple(stack, {k138, one, two, D(0)}), "/k138/one/two"},
      {D(0), ""},
      {Cell::new_tuple(stack, {D(0), one, D(0)}), "//one"},
      {Cell::new_tuple(stack, {Cell::new_(stack, one, D(1234567)), D(0)}), "/one1.234.567"},
      {Cell::new_tuple(stack, {long_name, D(0)}), "/a-name-longer-than-a-word"},
      // Only atoms and [name version] pairs of atoms add text.
      {Cell::new_tuple(stack, {Cell::new_(stack, one, k138), two, D(0)}), "/two"},
      // The walk follows the list and ignores a non-zero end.
      {Cell::new_(stack, one, two), "/one"},
  };
  for (const auto& c : cases) {
    // The plain text and the cord built on the stack must render the same.
    EXPECT_EQ(path_text(c.path), c.text) << c.text;
    EXPECT_EQ(cord_text(path_to_cord(stack, c.path)), c.text) << c.text;
  }
  // An empty path gives the atom 0 itself, not a new cord.
  EXPECT_TRUE(path_to_cord(stack, D(0)).as_noun().is_same(D(0)));
}

TEST(TraceEntryTest, EachFrameKeepsItsOwnChainInLocalSlotOne) {
  mem::NockStack stack(1 << 12, 2);
  *stack.local_pointer(ENTRY_LOCAL) = 0;
  // push_entry links each new entry to whatever the slot holds, which is why the slot was cleared
  // first.
  TraceEntry& first = push_entry(stack, D(1));
  TraceEntry& second = push_entry(stack, D(2));
  EXPECT_EQ(frame_entries(stack), &second);
  EXPECT_EQ(second.previous, &first);
  EXPECT_EQ(first.previous, nullptr);
  EXPECT_TRUE(second.path.is_same(D(2)));
  // Entries are allocated inside the current frame, so they are freed when it is popped.
  EXPECT_TRUE(stack.is_in_frame(&first));

  stack.frame_push(2);
  *stack.local_pointer(ENTRY_LOCAL) = 0;
  // A fresh inner frame starts its own chain; popping it leaves the outer frame's chain as it was.
  TraceEntry& inner = push_entry(stack, D(3));
  EXPECT_EQ(inner.previous, nullptr);
  stack.frame_pop();
  EXPECT_EQ(frame_entries(stack), &second);
}

TEST(InstantTest, MicrosBetweenTruncatesAndNeverGoesNegative) {
  const struct {
    Instant from, to;
    uint64_t micros;
  } cases[] = {
      {{5, 0}, {5, 999}, 0}, {{5, 0}, {5, 33'000}, 33}, {{5, 999'999'999}, {6, 32'999}, 33},
      {{6, 0}, {5, 0}, 0},   {{5, 10}, {5, 9}, 0},      {{1, 0}, {3, 500'000'000}, 2'500'000},
  };
  // From {5, 999,999,999} to {6, 32,999} is 33,000ns, or 33µs. A gap of 999ns truncates to 0, and
  // a reversed pair gives 0 instead of a negative value.
  for (const auto& c : cases) EXPECT_EQ(micros_between(c.from, c.to), c.micros);
}

}  // namespace
}  // namespace vm::trace

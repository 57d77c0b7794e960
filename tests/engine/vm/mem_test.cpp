/*
 * Exercises NockStack, a two-ended word stack whose frames alternate west and east: the bottom
 * frame is west, and each frame_push flips the orientation. A frame holds 3 reserved words plus
 * its slots. Allocation and the lightweight push stack grow toward each other across the free gap,
 * and running out throws OutOfMemory with the offsets left untouched. preserve copies a noun into
 * the frame below and starts a cleanup phase, in which allocation and pushes panic until
 * frame_pop. mark, rewind and abandon_cleanup undo work, and flip_top_frame turns the bottom frame
 * over while keeping what was preserved.
 */
#include "vm/mem.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vm::mem {
namespace {

using noun::Cell;
using noun::D;
using noun::IndirectAtom;

constexpr uint64_t TWO_63 = uint64_t{1} << 63;

// Runs action and returns the message of any Panic it throws, or <no panic> when none is thrown,
// so tests can compare panics as strings. Other exceptions pass through.
std::string panic_message(const std::function<void()>& action) {
  try {
    action();
  } catch (const Panic& e) {
    return e.message();
  }
  return "<no panic>";
}

// A stack needs 3 reserved words plus top_slots. Three words with no slots leaves exactly no
// space, while 2 words, or 5 words with 3 slots, panics.
TEST(NockStackTest, NewNeedsRoomForTheReservedWords) {
  NockStack exact(3, 0);
  EXPECT_EQ(exact.least_space(), 0u);
  EXPECT_EQ(exact.alloc_offset(), exact.stack_offset());
  EXPECT_NE(panic_message([] { NockStack(2, 0); }), "<no panic>");
  EXPECT_NE(panic_message([] { NockStack(5, 3); }), "<no panic>");
}

// With 8 slots, least_space is the size minus the 3 + 8 reserved words, and a single allocated
// word must be writable.
TEST(NockStackTest, HugeStackCostsNothingUntilTouched) {
  NockStack stack(53'687'091, 8);
  EXPECT_EQ(stack.least_space(), 53'687'091u - 11);
  *stack.raw_alloc(1) = 7;
}

// With 2 slots, the west bottom frame's offset is 3 + 2 = 5, and its third reserved word holds the
// start address. raw_alloc(7) takes the top words 93 to 99, while push starts at offset 5.
TEST(NockStackTest, BottomFrameIsWestAndAllocatesFromTheTop) {
  NockStack stack(100, 2);
  EXPECT_TRUE(stack.is_west());
  EXPECT_EQ(stack.frame_offset(), 5u);
  EXPECT_EQ(stack.stack_offset(), 5u);
  EXPECT_EQ(stack.start()[2], reinterpret_cast<uint64_t>(stack.start()));
  EXPECT_EQ(stack.raw_alloc(7), stack.start() + 93);
  EXPECT_EQ(stack.push<uint64_t>(), stack.start() + 5);
}

// After 10 words are allocated west (alloc offset 990), an east frame with 2 slots starts at 990 −
// 5 = 985 and allocates upward from word 3. Its local 0 sits at 985 + 3. Popping both frames
// restores the west alloc offset exactly.
TEST(NockStackTest, FramesAlternateOrientation) {
  NockStack stack(1000, 0);
  uint64_t* west_alloc = stack.raw_alloc(10);
  stack.frame_push(2);
  EXPECT_FALSE(stack.is_west());
  EXPECT_EQ(stack.frame_offset(), 990u - 5);
  EXPECT_EQ(stack.alloc_offset(), 3u);
  EXPECT_EQ(stack.raw_alloc(4), stack.start() + 3);
  EXPECT_EQ(stack.local_pointer(0), stack.start() + 985 + 3);
  stack.frame_push(0);
  EXPECT_TRUE(stack.is_west());
  stack.frame_pop();
  EXPECT_FALSE(stack.is_west());
  stack.frame_pop();
  EXPECT_TRUE(stack.is_west());
  EXPECT_EQ(stack.alloc_offset(), 990u);
  EXPECT_EQ(stack.start() + stack.alloc_offset(), west_alloc);
}

// In a west frame, slot i sits at frame_offset − 1 − i. With frame_offset 5, slot 4 is word 0, and
// slot 5 or the largest slot would fall below the start, which panics.
TEST(NockStackTest, SlotPointerStaysInsideTheReservedArea) {
  NockStack stack(1000, 2);
  EXPECT_EQ(stack.slot_pointer(4), stack.start());
  for (const uint64_t slot : {uint64_t{5}, ~uint64_t{0}}) {
    EXPECT_EQ(panic_message([&] { stack.slot_pointer(slot); }),
              "SlotPointer would underflow in West+SlotPointer")
        << slot;
  }
  // In an east frame with one slot, slot 3 lies at frame_offset + 3, while slot 4 and the largest
  // slot throw OutOfMemory rather than panicking.
  stack.frame_push(1);
  EXPECT_EQ(stack.slot_pointer(3), stack.start() + stack.frame_offset() + 3);
  for (const uint64_t slot : {uint64_t{4}, ~uint64_t{0}}) {
    EXPECT_THROW(stack.slot_pointer(slot), OutOfMemory) << slot;
  }
  // A west frame with no slots throws for slot 3, but a wrapped index still panics as an
  // underflow.
  stack.frame_push(0);
  EXPECT_THROW(stack.slot_pointer(3), OutOfMemory);
  EXPECT_EQ(panic_message([&] { stack.slot_pointer(~uint64_t{0}); }),
            "SlotPointer would underflow in West+SlotPointer");
}

// In either orientation the free gap is filled exactly. One more word must then throw an Alloc
// fault that names that side, has pc false and intends 1 word, while the offsets and the
// orientation stay as they were.
TEST(NockStackTest, ExactFillSucceedsAndOneMoreWordFaults) {
  for (const bool east : {false, true}) {
    SCOPED_TRACE(east);
    NockStack stack(64, 0);
    if (east) stack.frame_push(0);
    const uint64_t gap = east ? stack.stack_offset() - stack.alloc_offset()
                              : stack.alloc_offset() - stack.stack_offset();
    stack.raw_alloc(gap);
    EXPECT_EQ(stack.least_space(), 0u);
    const MemoryState before = stack.memory_state(std::nullopt);
    try {
      stack.raw_alloc(1);
      FAIL() << "expected the out-of-memory fault";
    } catch (const OutOfMemory& e) {
      EXPECT_EQ(e.kind, AllocKind::Alloc);
      EXPECT_EQ(e.side, east ? Side::East : Side::West);
      EXPECT_FALSE(e.pc);
      EXPECT_EQ(e.state.intended_alloc_words, 1u);
    }
    EXPECT_EQ(stack.alloc_offset(), before.alloc_offset);
    EXPECT_EQ(stack.stack_offset(), before.stack_offset);
    EXPECT_EQ(stack.is_west(), !east);
    if (east) stack.frame_pop();
  }
}

// With two frames pushed and the gap filled to its last word, the pops must still find the bottom
// frame at offset 3, with nothing allocated from its 64-word top.
TEST(NockStackTest, FullFramesStillPopToTheRightFrame) {
  NockStack stack(64, 0);
  stack.frame_push(0);
  stack.frame_push(0);
  stack.raw_alloc(stack.alloc_offset() - stack.stack_offset());
  stack.frame_pop();
  stack.frame_pop();
  EXPECT_EQ(stack.frame_offset(), 3u);
  EXPECT_EQ(stack.alloc_offset(), 64u);
}

// Size 8 less 3 reserved words leaves room for five pushed words. The sixth push throws, and the
// top is still the fifth value.
TEST(NockStackTest, PushFaultsWhenTheGapIsFull) {
  NockStack stack(8, 0);
  for (int i = 0; i < 5; ++i) *stack.push<uint64_t>() = i;
  EXPECT_THROW(stack.push<uint64_t>(), OutOfMemory);
  EXPECT_EQ(*stack.top<uint64_t>(), 4u);
}

// Ten Pair values are pushed and popped in reverse order, first in the west frame and then in an
// east frame. Popping an empty stack panics.
TEST(NockStackTest, LightweightStackIsLastInFirstOut) {
  struct Pair {
    uint64_t a, b;
  };
  NockStack stack(256, 0);
  for (const bool east : {false, true}) {
    if (east) stack.frame_push(0);
    EXPECT_TRUE(stack.stack_is_empty());
    for (uint64_t i = 0; i < 10; ++i) *stack.push<Pair>() = {i, i * i};
    for (uint64_t i = 10; i-- > 0;) {
      EXPECT_EQ(stack.top<Pair>()->b, i * i);
      stack.pop<Pair>();
    }
    EXPECT_TRUE(stack.stack_is_empty());
    EXPECT_NE(panic_message([&] { stack.pop<Pair>(); }), "<no panic>");
  }
}

// frame_pop on the bottom frame panics because its previous pointer is null. Once preserve sets
// pc, raw_alloc and frame_push panic and slot_pointer throws CleanupPhaseError. frame_pop then
// ends the phase with the cell still readable.
TEST(NockStackTest, CallingOrderBreachesAreFatal) {
  NockStack stack(1024, 0);
  EXPECT_TRUE(panic_message([&] { stack.frame_pop(); })
                  .starts_with("serf: frame_pop: null NockStack pointer f=0x0 s=0x0 a=0x"));
  stack.frame_push(0);
  Noun cell = Cell::new_(stack, D(1), D(2));
  preserve(cell, stack);
  EXPECT_TRUE(stack.pc());
  EXPECT_EQ(panic_message([&] { stack.raw_alloc(1); }),
            "Allocation during cleanup phase is prohibited.");
  EXPECT_EQ(panic_message([&] { stack.frame_push(0); }),
            "frame_push during cleanup phase is prohibited.");
  EXPECT_THROW(stack.slot_pointer(0), CleanupPhaseError);
  // The alignment check comes before the cleanup check, so an alignment of 128 reports the
  // alignment panic.
  EXPECT_EQ(panic_message([&] { stack.alloc_layout(8, 128); }), "layout alignment must be <= 64");
  stack.frame_pop();
  EXPECT_FALSE(stack.pc());
  EXPECT_EQ(noun::debug_string(cell), "[1, 2]");
}

// Work that ran out of room is undone from a mark in any frame orientation:
// frames pushed since go, and so do the marked frame's allocations and
// pushes; the free gap is the one the mark saw.
TEST(NockStackTest, RewindUndoesFramesAllocationsAndPushes) {
  NockStack stack(1000, 0);
  for (const bool east : {false, true}) {
    if (east) stack.frame_push(0);
    stack.raw_alloc(5);
    // The mark is taken after the 5-word allocation, so rewinding keeps those words and drops the
    // 7 words, the push and both later frames.
    const NockStack::Mark mark = stack.mark();
    const uint64_t free = stack.free_words();
    stack.raw_alloc(7);
    *stack.push<uint64_t>() = 1;
    stack.frame_push(1);
    stack.raw_alloc(3);
    stack.frame_push(0);
    stack.rewind(mark);
    EXPECT_EQ(stack.is_west(), !east);
    EXPECT_EQ(stack.free_words(), free);
    EXPECT_TRUE(stack.stack_is_empty());
    EXPECT_EQ(stack.alloc_offset(), mark.alloc_offset);
  }
  // The east frame pushed for the second pass pops cleanly back to the bottom frame's offset 3, so
  // the rewinds left the frame links intact.
  stack.frame_pop();
  EXPECT_EQ(stack.frame_offset(), 3u);
}

// preserve begins the marked frame's cleanup, after which neither rewind nor a new mark is
// allowed.
TEST(NockStackTest, RewindIsFatalOnceTheMarkedFrameBeganItsCleanup) {
  NockStack stack(1000, 0);
  stack.frame_push(0);
  const NockStack::Mark mark = stack.mark();
  Noun cell = Cell::new_(stack, D(1), D(2));
  preserve(cell, stack);
  EXPECT_NE(panic_message([&] { stack.rewind(mark); }), "<no panic>");
  EXPECT_NE(panic_message([&] { (void)stack.mark(); }), "<no panic>");
}

// A cleanup phase that runs out of room is taken back when it was logged:
// the nouns lose their forwarding words, the frame gets back its slots,
// locals and lightweight stack (which the previous frame's allocations grew
// over), and work goes on in it as if no preserve had run. For the bottom
// frame west and east (after a flip) and for a pushed frame.
TEST(NockStackTest, AbandonedCleanupPutsTheFrameBack) {
  // Frame 0 is the west bottom frame, frame 1 is the bottom frame after one flip to east, and
  // frame 2 is a pushed east frame. Each has 2 slots.
  for (const int frame : {0, 1, 2}) {
    NockStack stack(600, 2);
    if (frame == 1) {
      Noun empty = D(0);
      preserve(empty, stack);
      stack.flip_top_frame(2);
    }
    if (frame == 2) stack.frame_push(2);
    *stack.local_pointer(0) = 11;
    *stack.local_pointer(1) = 22;
    *stack.push<uint64_t>() = 33;
    // The chain is sixty cells [[shared i] rest], all sharing one indirect atom. Copying it needs
    // more than the 600-word stack has free, so preserve throws part way through.
    const Noun shared = IndirectAtom::new_from_u64(stack, TWO_63 + 5);
    Noun chain = D(0);
    for (int i = 0; i < 60; ++i) chain = Cell::new_(stack, Cell::new_(stack, shared, D(i)), chain);
    const std::string before = noun::debug_string(chain);
    // The expected rendering of kept is built before the attempt, so the free_words reading below
    // already counts it.
    const std::string expected_kept = noun::debug_string(Cell::new_(stack, chain.as_cell_unchecked().head(), D(7)));
    const uint64_t free = stack.free_words();

    word_log::WordLog log;
    // begin_undoable_cleanup records preserve's overwrites in log and returns the mark that
    // abandon_cleanup needs.
    const NockStack::Mark mark = stack.begin_undoable_cleanup(log);
    Noun copied = chain;
    EXPECT_THROW(preserve(copied, stack), OutOfMemory) << frame;
    stack.abandon_cleanup(mark);

    // After abandoning, pc is clear, the free gap and the chain are as before, and the locals and
    // the pushed word read back.
    EXPECT_FALSE(stack.pc()) << frame;
    EXPECT_EQ(stack.free_words(), free) << frame;
    EXPECT_EQ(noun::debug_string(chain), before) << frame;
    EXPECT_EQ(*stack.local_pointer(0), 11u) << frame;
    EXPECT_EQ(*stack.local_pointer(1), 22u) << frame;
    EXPECT_EQ(*stack.top<uint64_t>(), 33u) << frame;
    // The pushed word is popped. Then kept, which does fit, is preserved, and the frame is
    // finished as usual: frame_pop for the pushed frame, or a flip for the bottom one.
    stack.pop<uint64_t>();
    Noun kept = Cell::new_(stack, chain.as_cell_unchecked().head(), D(7));
    preserve(kept, stack);
    if (frame == 2) {
      stack.frame_pop();
    } else {
      stack.flip_top_frame(2);
    }
    EXPECT_EQ(noun::debug_string(kept), expected_kept) << frame;
  }
}

TEST(NockStackTest, OutOfMemoryRendersItsState) {
  // The fields, in order, are intended_alloc_words, frame_offset, stack_offset, alloc_offset, the
  // two previous pointers and pc. Passing true gives the multi-line rendering.
  const MemoryState state{5, 3, 3, 10, nullptr, nullptr, false};
  EXPECT_EQ(debug_string(state),
            "MemoryState { intended_alloc_words: Some(5), frame_offset: 3, stack_offset: 3, "
            "alloc_offset: 10, prev_stack_pointer: 0x0, prev_alloc_pointer: 0x0, pc: false }");
  EXPECT_EQ(debug_string(state, true),
            "MemoryState {\n    intended_alloc_words: Some(\n        5,\n    ),\n"
            "    frame_offset: 3,\n    stack_offset: 3,\n    alloc_offset: 10,\n"
            "    prev_stack_pointer: 0x0,\n    prev_alloc_pointer: 0x0,\n    pc: false,\n}");
}

// In the west pass the frame below is west and allocates downward, so prev_alloc_pointer falls by
// 6 words. In the east pass the extra push makes the frame below east, so it rises by 6.
TEST(PreserveTest, SharedAtomIsCopiedOnce) {
  for (const bool east : {false, true}) {
    SCOPED_TRACE(east);
    NockStack stack(1024, 0);
    if (east) stack.frame_push(0);
    stack.frame_push(0);
    const IndirectAtom atom = IndirectAtom::new_from_u64(stack, TWO_63 + 5);
    Cell cell = Cell::new_(stack, atom, atom);
    const uint64_t* previous_before = stack.prev_alloc_pointer();
    preserve(cell, stack);
    // One cell and one atom of one word: 3 + 3 words in the frame below.
    const int64_t moved = stack.prev_alloc_pointer() - previous_before;
    EXPECT_EQ(moved, east ? 6 : -6);
    stack.frame_pop();
    // After the pop, the copy lies in the remaining frame, its head and tail are still one atom,
    // and that atom is distinct from the original.
    EXPECT_TRUE(stack.is_in_frame(cell.to_raw_pointer()));
    EXPECT_TRUE(cell.head().is_same(cell.tail()));
    EXPECT_FALSE(cell.head().is_same(atom));
    EXPECT_EQ(noun::debug_string(cell), "[0x_8000000000000005, 0x_8000000000000005]");
  }
}

// old already lives in the bottom frame, so preserving it from the pushed frame keeps its pointer
// and moves nothing. Preserving young copies only the new cell, whose head still points at old.
TEST(PreserveTest, OlderNounIsNotCopied) {
  NockStack stack(1024, 0);
  Noun old = Cell::new_(stack, D(1), IndirectAtom::new_from_u64(stack, TWO_63));
  stack.frame_push(0);
  const uint64_t alloc_before = stack.prev_alloc_pointer() - stack.start();
  Noun copy = old;
  Noun young = Cell::new_(stack, old, D(3));
  preserve(copy, stack);
  EXPECT_TRUE(copy.is_same(old));
  EXPECT_EQ(uint64_t(stack.prev_alloc_pointer() - stack.start()), alloc_before);
  preserve(young, stack);
  stack.frame_pop();
  EXPECT_TRUE(young.as_cell_unchecked().head().is_same(old));
}

// A cached mug set before preserve is read back from the copy after the pop.
TEST(PreserveTest, MugTravelsWithTheCopy) {
  NockStack stack(1024, 0);
  stack.frame_push(0);
  noun::Allocated cell = Cell::new_(stack, D(1), D(2));
  cell.set_cached_mug(0x1234);
  preserve(cell, stack);
  stack.frame_pop();
  EXPECT_EQ(cell.cached_mug(), 0x1234u);
}

// With keep preserved in the bottom frame, flip_top_frame turns the frame east at offset 4096 − (2
// + 3). The frame holds keep but not garbage, pc is cleared, and the free gap is the span between
// the frame and alloc offsets.
TEST(FlipTopFrameTest, WestBottomFrameBecomesEastKeepingSurvivors) {
  constexpr uint64_t top_slots = 2;
  NockStack stack(4096, top_slots);
  Noun garbage = Cell::new_(stack, D(9), D(9));
  Noun keep = Cell::new_tuple(stack, {D(1), IndirectAtom::new_from_u64(stack, TWO_63), D(3)});
  preserve(keep, stack);
  const std::string before = noun::debug_string(keep);
  stack.flip_top_frame(top_slots);
  EXPECT_FALSE(stack.is_west());
  EXPECT_FALSE(stack.pc());
  EXPECT_EQ(stack.frame_offset(), 4096u - (top_slots + 3));
  EXPECT_EQ(noun::debug_string(keep), before);
  EXPECT_TRUE(stack.is_in_frame(keep.as_cell_unchecked().to_raw_pointer()));
  EXPECT_FALSE(stack.is_in_frame(garbage.as_cell_unchecked().to_raw_pointer()));
  EXPECT_EQ(stack.least_space(), stack.frame_offset() - stack.alloc_offset());

  // And back again: east becomes west, the survivors still in place.
  preserve(keep, stack);
  // Flipping again returns the frame to west at offset 5, and keep still renders the same.
  stack.flip_top_frame(top_slots);
  EXPECT_TRUE(stack.is_west());
  EXPECT_EQ(stack.frame_offset(), top_slots + 3);
  EXPECT_EQ(noun::debug_string(keep), before);
}

// A pushed frame has a non-null previous frame pointer, so flipping it fails the assertion.
TEST(FlipTopFrameTest, OnlyTheBottomFrameFlips) {
  NockStack stack(1024, 0);
  stack.frame_push(0);
  EXPECT_EQ(panic_message([&] { stack.flip_top_frame(0); }),
            "assertion failed: (*self.prev_frame_pointer_pointer()).is_null()");
}

}  // namespace
}  // namespace vm::mem

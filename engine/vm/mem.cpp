/*
 * Implements the NockStack, one anonymous mapping of words that holds a chain of frames of
 * alternating orientation. A west frame keeps its slots and lightweight stack at low offsets, with
 * the stack growing up, and allocates downward from high offsets; an east frame is the mirror
 * image. frame_push writes the new frame's three saved words (previous frame, stack and allocation
 * pointers) next to the current allocations and flips the orientation, and frame_pop reads them
 * back. Every growth is first checked by alloc_would_oom, which throws OutOfMemory or
 * CleanupPhaseError. preserve copies nouns into the frame below during the cleanup phase and
 * leaves forwarding words, so each shared noun is copied once.
 */
#include "vm/mem.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <utility>

#include "vm/debug.h"
#include "vm/words.h"

namespace vm::mem {

std::string_view kind_name(AllocKind kind) {
  switch (kind) {
    case AllocKind::Alloc: return "Alloc";
    case AllocKind::Push: return "Push";
    case AllocKind::FramePush: return "FramePush";
    case AllocKind::SlotPointer: return "SlotPointer";
    case AllocKind::AllocPreviousFrame: return "AllocPreviousFrame";
    case AllocKind::FlipTopFrame: return "FlipTopFrame";
  }
  // Reached only for a value outside the enumerators.
  return "Unknown";
}

std::string_view side_name(Side side) { return side == Side::West ? "West" : "East"; }

namespace {

std::string pointer_text(const void* pointer) {
  std::ostringstream out;
  out << "0x" << std::hex << reinterpret_cast<uintptr_t>(pointer);
  return std::move(out).str();
}

[[noreturn]] void fail_underflow(AllocKind kind, Side side) {
  panic(std::string(kind_name(kind)) + " would underflow in " + std::string(side_name(side)) + "+" +
        std::string(kind_name(kind)));
}

}  // namespace

std::string debug_string(const MemoryState& state, bool alternate) {
  using debug::Debug;
  const auto number = [](uint64_t value) { return Debug::leaf(std::to_string(value)); };
  const Debug intended = state.intended_alloc_words
                             ? Debug::tuple("Some", {number(*state.intended_alloc_words)})
                             : Debug::leaf("None");
  return Debug::record("MemoryState", {{"intended_alloc_words", intended},
                                       {"frame_offset", number(state.frame_offset)},
                                       {"stack_offset", number(state.stack_offset)},
                                       {"alloc_offset", number(state.alloc_offset)},
                                       {"prev_stack_pointer", Debug::leaf(pointer_text(state.prev_stack_pointer))},
                                       {"prev_alloc_pointer", Debug::leaf(pointer_text(state.prev_alloc_pointer))},
                                       {"pc", Debug::leaf(state.pc ? "true" : "false")}})
      .render(alternate);
}

OutOfMemory::OutOfMemory(AllocKind kind, Side side, bool pc, MemoryState state)
    : kind(kind), side(side), pc(pc), state(state) {
  text_ = "NockStack out of memory: " + std::string(kind_name(kind)) + " " +
          std::string(side_name(side)) + ", " + debug_string(state);
}

CleanupPhaseError::CleanupPhaseError(MemoryState state) : state(state) {
  text_ = "NockStack operation not allowed in the cleanup phase: " + debug_string(state);
}

NockStack::NockStack(uint64_t size, uint64_t top_slots) {
  // Three words are reserved for the top frame's saved slots, next to the top slots.
  if (size < 3 || top_slots > size - 3) {
    panic("NockStack of " + std::to_string(size) + " words has no room for " +
          std::to_string(top_slots) + " top slots and 3 reserved words");
  }
  // size × 8 must fit the byte length passed to mmap.
  if (size > UINT64_MAX / 8) panic("NockStack size of " + std::to_string(size) + " words overflows");
  mapping_length_ = size * 8;
  // MAP_NORESERVE: a large stack costs nothing until its words are touched.
  mapping_ = mmap(nullptr, mapping_length_, PROT_READ | PROT_WRITE,
                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapping_ == MAP_FAILED) {
    panic("NockStack mapping of " + std::to_string(size) + " words failed: " +
          std::strerror(errno));
  }
  // Huge pages cut the page walks of nouns and tables spread over the whole
  // stack; like MAP_NORESERVE, untouched memory stays unbacked. Only a hint.
  madvise(mapping_, mapping_length_, MADV_HUGEPAGE);
  start_ = static_cast<uint64_t*>(mapping_);
  size_ = size;
  // The stack starts just above the reserved words and the allocations at the end of the mapping,
  // so all the space between them is free.
  frame_offset_ = stack_offset_ = top_slots + 3;
  alloc_offset_ = size;
  least_space_ = size - (top_slots + 3);
  pc_ = false;
  west_ = true;
  reach_low_ = top_slots + 3;
  reach_high_ = size;
  // Slots 2, 1, 0 of a west frame sit just below its frame pointer.
  start_[top_slots] = reinterpret_cast<uint64_t>(start_);
  start_[top_slots + 1] = 0;
  start_[top_slots + 2] = 0;
}

NockStack::~NockStack() {
  if (mapping_ != nullptr) munmap(mapping_, mapping_length_);
}

// The other stack's mapping and log are taken, so its destructor unmaps nothing.
NockStack::NockStack(NockStack&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mapping_length_(other.mapping_length_),
      start_(other.start_),
      size_(other.size_),
      frame_offset_(other.frame_offset_),
      stack_offset_(other.stack_offset_),
      alloc_offset_(other.alloc_offset_),
      least_space_(other.least_space_),
      pc_(other.pc_),
      west_(other.west_),
      reach_low_(other.reach_low_),
      reach_high_(other.reach_high_),
      forwarding_log_(std::exchange(other.forwarding_log_, nullptr)) {}

void* NockStack::alloc_layout(uint64_t bytes, uint64_t alignment) {
  if (alignment > 64) panic("layout alignment must be <= 64");
  // Bytes round up to whole words: 9 bytes take 2.
  return raw_alloc(bytes / 8 + (bytes % 8 != 0));
}

void NockStack::fail_alloc(Side side, uint64_t words) const {
  if (pc_) panic("Allocation during cleanup phase is prohibited.");
  // alloc_would_oom throws when the words don't fit; the panic covers a request it let through.
  alloc_would_oom(AllocKind::Alloc, side, words);
  panic(side == Side::West ? "Uncaught OOM in raw_alloc_west" : "Uncaught OOM in raw_alloc_east");
}

void NockStack::fail_push(Side side, uint64_t words) const {
  alloc_would_oom(AllocKind::Push, side, words);
  if (side == Side::East && stack_offset_ < words) panic("Stack offset underflow during push_east");
  panic("Out of memory, alloc_would_oom didn't catch it. memory_state: " +
        debug_string(memory_state(words), true));
}

void NockStack::start_cleanup_phase() {
  // This check runs before pc_ is set, because a FramePush check throws during cleanup. West needs
  // one word more because its stack restarts 4 words below the allocations.
  alloc_would_oom(AllocKind::FramePush, side(), west_ ? 4 : 3);
  // The three saved slots move to just beyond the allocations. The frame below allocates toward
  // this frame's slots and locals, so preserve may then overwrite them.
  for (uint64_t slot = 0; slot < 3; ++slot) {
    if (west_) {
      start_[alloc_offset_ - 1 - slot] = start_[frame_offset_ - 1 - slot];
    } else {
      start_[alloc_offset_ + slot] = start_[frame_offset_ + slot];
    }
  }
  pc_ = true;
  // The lightweight stack restarts next to the moved slots; preserve keeps its work list there.
  if (west_) {
    stack_offset_ = alloc_offset_ - 4;
    reach_down_to(stack_offset_);
  } else {
    stack_offset_ = alloc_offset_ + 3;
    reach_up_to(stack_offset_);
  }
}

void NockStack::fail_alloc_in_previous_frame(uint64_t words) const {
  const uint64_t previous = offset_of(prev_alloc_pointer());
  if (west_) {
    // The previous frame is east and grows upward, toward our reversed stack.
    if (stack_offset_ < previous || words > stack_offset_ - previous) {
      alloc_would_oom(AllocKind::AllocPreviousFrame, Side::West, words);
      panic("Previous frame alloc offset overflow in West orientation");
    }
    panic("New allocation offset out of bounds: " + std::to_string(previous + words) + " > " +
          std::to_string(size_));
  }
  alloc_would_oom(AllocKind::AllocPreviousFrame, Side::East, words);
  panic("Previous frame alloc offset underflow in East orientation");
}

NockStack::Mark NockStack::mark() const {
  if (pc_) panic("mark during cleanup phase is prohibited.");
  return {frame_offset_, stack_offset_, alloc_offset_};
}

// Pops frames down to the marked one, then restores its stack and allocation offsets, dropping
// everything pushed or allocated since the mark.
void NockStack::rewind(const Mark& mark) {
  while (frame_offset_ != mark.frame_offset) frame_pop();
  if (pc_) panic("rewind: the marked frame has begun its cleanup phase");
  stack_offset_ = mark.stack_offset;
  alloc_offset_ = mark.alloc_offset;
}

NockStack::Mark NockStack::begin_undoable_cleanup(word_log::WordLog& log) {
  const Mark before = mark();
  forwarding_log_ = &log;
  // The previous frame's allocations start at its allocation pointer and grow
  // toward this frame: over its slots and locals, then its lightweight stack.
  uint64_t* const previous = prev_alloc_pointer();
  uint64_t* const stack = start_ + stack_offset_;
  // Every word that preserve may overwrite is saved to the log first, so abandon_cleanup can
  // restore it.
  for (uint64_t* word = std::min(previous, stack); word < std::max(previous, stack); ++word) log.save(word);
  return before;
}

void NockStack::abandon_cleanup(const Mark& mark) {
  if (forwarding_log_ == nullptr) panic("abandon_cleanup: the cleanup phase was not undoable");
  forwarding_log_->restore();
  forwarding_log_ = nullptr;
  // The saved slots moved beside the allocations are dropped with the phase;
  // the originals are back in place.
  pc_ = false;
  rewind(mark);
}

void NockStack::frame_push(uint64_t locals) {
  if (pc_) panic("frame_push during cleanup phase is prohibited.");
  // locals + 3 could overflow; size_ + 1 never fits, so such a request fails the check.
  const uint64_t words = locals > size_ ? size_ + 1 : locals + 3;
  alloc_would_oom(AllocKind::FramePush, side(), words);
  const uint64_t saved[3] = {reinterpret_cast<uint64_t>(start_ + frame_offset_),
                             reinterpret_cast<uint64_t>(start_ + stack_offset_),
                             reinterpret_cast<uint64_t>(start_ + alloc_offset_)};
  // The new frame has the other orientation and takes its slots next to our
  // allocations; its own allocations start at our stack pointer.
  const uint64_t frame = west_ ? alloc_offset_ - words : alloc_offset_ + words;
  for (uint64_t slot = 0; slot < 3; ++slot) {
    start_[west_ ? frame + slot : frame - 1 - slot] = saved[slot];
  }
  if (west_) {
    reach_down_to(frame);
  } else {
    reach_up_to(frame);
  }
  frame_offset_ = frame;
  // The new frame allocates from our old stack top toward its own stack.
  alloc_offset_ = stack_offset_;
  stack_offset_ = frame;
  west_ = !west_;
}

void NockStack::frame_pop() {
  uint64_t* frame = saved_slot(0);
  uint64_t* stack = saved_slot(1);
  uint64_t* alloc = saved_slot(2);
  // The top frame saves null pointers, so popping it panics.
  if (frame == nullptr || stack == nullptr || alloc == nullptr) {
    panic("serf: frame_pop: null NockStack pointer f=" + pointer_text(frame) +
          " s=" + pointer_text(stack) + " a=" + pointer_text(alloc));
  }
  frame_offset_ = offset_of(frame);
  stack_offset_ = offset_of(stack);
  alloc_offset_ = offset_of(alloc);
  // frame_push is refused during cleanup, so only the top frame can be in that phase; the frame
  // returned to never is.
  pc_ = false;
  west_ = !west_;
}

void NockStack::flip_top_frame(uint64_t top_slots) {
  // Only the top frame, whose saved frame and stack pointers are null, can be flipped.
  if (saved_slot(0) != nullptr) {
    panic("assertion failed: (*self.prev_frame_pointer_pointer()).is_null()");
  }
  if (saved_slot(1) != nullptr) {
    panic("assertion failed: (*self.prev_stack_pointer_pointer()).is_null()");
  }
  // The nouns preserved from the top frame end here. A west frame's preserved nouns run from the
  // start of the mapping to this offset; an east frame's run from here to the end.
  const uint64_t preserved_end = offset_of(saved_slot(2));
  const uint64_t words = top_slots + 3;
  alloc_would_oom(AllocKind::FlipTopFrame, side(), words);
  // The new east frame goes at the far end and takes the preserved words as its own allocations,
  // growing up from preserved_end. Example: size 1000, top_slots 2 and preserved_end 300 give
  // frame 995 and 695 free words.
  if (west_) {
    const uint64_t frame = size_ - words;
    if (frame < preserved_end) panic("Uncaught OOM in flip_top_frame west->east");
    start_[frame] = 0;
    start_[frame + 1] = 0;
    start_[frame + 2] = reinterpret_cast<uint64_t>(start_ + size_);
    frame_offset_ = stack_offset_ = frame;
    least_space_ = frame - preserved_end;
    reach_down_to(frame);
  } else {
    // The new west frame sits at the low end with its slots at top_slots to top_slots + 2, and it
    // allocates down from preserved_end.
    if (preserved_end < words) panic("Uncaught OOM in flip_top_frame east->west");
    start_[top_slots] = reinterpret_cast<uint64_t>(start_);
    start_[top_slots + 1] = 0;
    start_[top_slots + 2] = 0;
    frame_offset_ = stack_offset_ = words;
    least_space_ = preserved_end - words;
    reach_up_to(words);
  }
  alloc_offset_ = preserved_end;
  pc_ = false;
  west_ = !west_;
}

void NockStack::restart_reach() {
  if (pc_) panic("restart_reach during cleanup phase is prohibited.");
  reach_low_ = std::min(stack_offset_, alloc_offset_);
  reach_high_ = std::max(stack_offset_, alloc_offset_);
}

uint64_t NockStack::give_back(uint64_t low, uint64_t high) {
  if (pc_) panic("give_back during cleanup phase is prohibited.");
  const auto address = [&](uint64_t offset) { return reinterpret_cast<uintptr_t>(start_ + offset); };
  const uint64_t gap_low = std::min(stack_offset_, alloc_offset_);
  const uint64_t gap_high = std::max(stack_offset_, alloc_offset_);
  // Only the part of [low, high) inside the free gap between the stack and the allocations is
  // released.
  const uint64_t from = std::max(low, gap_low);
  const uint64_t to = std::min(high, gap_high);
  if (from >= to) return 0;
  // The blocks that meet [from, to), less the ones at the gap's ends, which
  // hold live words too.
  const uintptr_t first = std::max(words::huge_page_below(address(from)), words::huge_page_above(address(gap_low)));
  const uintptr_t last = std::min(words::huge_page_above(address(to)), words::huge_page_below(address(gap_high)));
  // MADV_DONTNEED drops these pages of the private anonymous mapping, and they read as zero when
  // next touched. The result is the number of words released, 0 when none were.
  if (first >= last || madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) return 0;
  return (last - first) / 8;
}

uint64_t* NockStack::slot_pointer(uint64_t slot) {
  alloc_would_oom(AllocKind::SlotPointer, side(), slot);
  // Slot i of a west frame is i + 1 words below its frame pointer; in an east frame it is i words
  // above.
  return start_ + (west_ ? frame_offset_ - 1 - slot : frame_offset_ + slot);
}

void NockStack::alloc_would_oom(AllocKind kind, Side side, uint64_t count) const {
  // The cleanup phase allows only pushes, allocations in the frame below, and the flip of the top
  // frame.
  if (pc_ && kind != AllocKind::Push && kind != AllocKind::AllocPreviousFrame &&
      kind != AllocKind::FlipTopFrame) {
    throw CleanupPhaseError(memory_state(count));
  }
  const bool west = side == Side::West;
  const uint64_t stack = stack_offset_;
  const uint64_t alloc = alloc_offset_;
  bool fits = false;
  switch (kind) {
    case AllocKind::Alloc:
    case AllocKind::FramePush:
      // Underflows are reported before the unsigned subtractions below could wrap.
      if (west && alloc < count) fail_underflow(kind, side);
      // West allocations grow down toward the stack; east allocations grow up toward it.
      fits = west ? alloc - count >= stack : stack >= alloc && count <= stack - alloc;
      break;
    case AllocKind::Push: {
      const uint64_t boundary = push_boundary();
      if (!west && stack < count) fail_underflow(kind, side);
      fits = west ? boundary >= stack && count <= boundary - stack : stack - count >= boundary;
      break;
    }
    case AllocKind::SlotPointer: {
      const uint64_t previous = offset_of(prev_alloc_pointer());
      const uint64_t frame = frame_offset_;
      // The reserved words run from the frame pointer to the previous allocation pointer: the
      // three slots and the locals. The slot index must fall inside them.
      const uint64_t reserved = west ? frame - previous : previous - frame;
      if (reserved < 3) panic("No slots available on slot_pointer alloc check");
      if (west && count >= frame) fail_underflow(kind, side);
      fits = west ? frame - 1 - count >= previous : count < previous - frame;
      break;
    }
    case AllocKind::AllocPreviousFrame: {
      const uint64_t previous = offset_of(prev_alloc_pointer());
      if (!west && previous < count) fail_underflow(kind, side);
      // The frame below allocates toward this frame's stack: upward when this frame is west,
      // downward when it is east.
      fits = west ? stack >= previous && count <= stack - previous : previous - count >= stack;
      break;
    }
    case AllocKind::FlipTopFrame: {
      const uint64_t preserved_end = offset_of(prev_alloc_pointer());
      if (west && size_ < count) fail_underflow(kind, side);
      // The flipped frame's words must fit between the preserved nouns and the other end of the
      // mapping.
      fits = west ? size_ - count >= preserved_end : preserved_end >= count;
      break;
    }
  }
  if (!fits) throw OutOfMemory(kind, side, pc_, memory_state(count));
}

MemoryState NockStack::memory_state(std::optional<uint64_t> intended_alloc_words) const {
  return {intended_alloc_words, frame_offset_, stack_offset_, alloc_offset_,
          prev_stack_pointer(), prev_alloc_pointer(), pc_};
}

namespace {

// One reference still to copy: the noun, and the word that must name its copy.
struct PreserveWork {
  Noun noun;
  // The word that must end up naming the copy: the root, or the head or tail of a copied cell.
  Noun* destination;
};

Noun forwarded(Noun noun, uint64_t forwarding) {
  // The forwarding word holds the copy's address; its tag bits are replaced with those of the
  // original's kind.
  return Noun::from_raw((forwarding & ~noun::TAG_MASK_3) |
                        (noun.is_cell() ? noun::CELL_TAG : noun::INDIRECT_TAG));
}

template <class View>
void preserve_view(View& view, NockStack& stack, View (Noun::*as_view)() const) {
  // Goes through a Noun and converts back to the same kind, which the copy keeps.
  Noun noun = view;
  preserve(noun, stack);
  view = (noun.*as_view)();
}

}  // namespace

// A cell's head is copied next, without a trip through the work stack; its
// tail waits there. Lists nest to the right, so the work stack stays short.
void preserve(Noun& root, NockStack& stack) {
  stack.enter_cleanup_phase();
  // The lightweight stack holds the work list, and an empty stack ends the loop, so it must start
  // empty.
  if (!stack.stack_is_empty()) panic("assertion failed: self.stack_is_empty()");
  const auto [low, high] = stack.frame_region();
  PreserveWork work{root, &root};
  for (;;) {
    const Noun noun = work.noun;
    uint64_t* memory = noun.is_allocated() ? noun.as_allocated_unchecked().to_raw_pointer() : nullptr;
    // Direct atoms and nouns outside the top frame are kept as they are.
    if (memory == nullptr || memory < low || memory >= high) {
      *work.destination = noun;
    } else if (Noun::from_raw(memory[1]).is_forwarding()) {
      // The second word (an atom's size, a cell's head) carries the
      // forwarding word once the noun has been copied.
      *work.destination = forwarded(noun, memory[1]);
    } else if (noun.is_indirect()) {
      // An indirect atom has two header words plus memory[1] words of data. It is copied before
      // forward overwrites memory[1].
      const uint64_t words = memory[1] + 2;
      uint64_t* copy = stack.raw_alloc_in_previous_frame(words);
      std::memcpy(copy, memory, words * 8);
      stack.forward(memory, copy);
      *work.destination = noun::IndirectAtom::from_raw_pointer(copy);
    } else {
      const noun::Cell cell = noun.as_cell_unchecked();
      // A cell takes three words: metadata, head and tail. The head and tail are filled in as
      // their work items finish.
      auto* copy = reinterpret_cast<noun::CellMemory*>(stack.raw_alloc_in_previous_frame(3));
      copy->metadata = memory[0];
      *stack.push<PreserveWork>() = {cell.tail(), &copy->tail};
      *work.destination = noun::Cell::from_raw_pointer(copy);
      // The head is read before forward, below, overwrites it with the forwarding word.
      work = {cell.head(), &copy->head};
      stack.forward(memory, &copy->metadata);
      continue;
    }
    // The loop is done when no tail is waiting.
    if (stack.stack_is_empty()) return;
    work = *stack.top<PreserveWork>();
    stack.pop<PreserveWork>();
  }
}

void preserve(noun::Atom& atom, NockStack& stack) {
  preserve_view(atom, stack, &Noun::as_atom_unchecked);
}
void preserve(noun::IndirectAtom& atom, NockStack& stack) {
  preserve_view(atom, stack, &Noun::as_indirect_unchecked);
}
void preserve(noun::Cell& cell, NockStack& stack) {
  preserve_view(cell, stack, &Noun::as_cell_unchecked);
}
void preserve(noun::Allocated& allocated, NockStack& stack) {
  preserve_view(allocated, stack, &Noun::as_allocated_unchecked);
}

}  // namespace vm::mem

#pragma once
// NockStack: the only allocator of nouns. One anonymous mapping of `size` words
// used as a stack of frames whose orientation alternates.
//
// A west frame keeps its frame pointer at the low end of its free gap, its
// lightweight stack growing up from there and its allocations growing down from
// the high end; an east frame is the mirror image. Each frame has three reserved
// slots (saved frame, stack and alloc pointers of the frame below) and optional
// locals. Nothing is freed one by one: popping a frame drops all it allocated,
// and a value survives only if `preserve` first copies it into the frame below.
//
// Calling order around a frame:
//   frame_push(m) -> work -> preserve(each survivor) -> frame_pop()
// The first preserve (or previous-frame allocation) starts the cleanup phase:
// from then on only pushes, previous-frame allocations, preserves, frame_pop and
// flip_top_frame are allowed.
//
// Every allocation and push is checked against the free gap first; a breach
// throws OutOfMemory. An evaluation turns it into its %meme failure, and work
// that marked the stack first can be undone with `rewind`; anywhere else it
// ends the thread that owns the stack. Broken calling order throws vm::Panic.
//
// The stack also keeps how far into the gap its two ends have reached, so that
// the pages a large piece of work took can be given back to the system once it
// is over (mem_trimmer.h), with no system call to find them.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>

#include "vm/noun.h"
#include "vm/panic.h"
#include "vm/word_log.h"

namespace vm::mem {

using noun::Noun;

// What was about to happen when a check failed (codes as in the fault report).
enum class AllocKind : uint8_t { Alloc, Push, FramePush, SlotPointer, AllocPreviousFrame, FlipTopFrame };
// Orientation of a frame, or the growth direction of a push (West = upward).
enum class Side : uint8_t { West, East };

std::string_view kind_name(AllocKind kind);
std::string_view side_name(Side side);

// Snapshot of the stack taken when a check fails.
struct MemoryState {
  std::optional<uint64_t> intended_alloc_words;
  uint64_t frame_offset;
  uint64_t stack_offset;
  uint64_t alloc_offset;
  const uint64_t* prev_stack_pointer;
  const uint64_t* prev_alloc_pointer;
  bool pc;
};
// "MemoryState { intended_alloc_words: Some(5), ... }"; `alternate` puts one
// field per line.
std::string debug_string(const MemoryState& state, bool alternate = false);

// The out-of-memory fault: not an evaluation failure, it ends the owning thread.
class OutOfMemory : public std::exception {
 public:
  OutOfMemory(AllocKind kind, Side side, bool pc, MemoryState state);
  const char* what() const noexcept override { return text_.c_str(); }
  AllocKind kind;
  Side side;
  bool pc;
  MemoryState state;

 private:
  std::string text_;
};

// An operation other than a push, a previous-frame allocation or a flip was
// checked during the cleanup phase.
class CleanupPhaseError : public std::exception {
 public:
  explicit CleanupPhaseError(MemoryState state);
  const char* what() const noexcept override { return text_.c_str(); }
  MemoryState state;

 private:
  std::string text_;
};

class NockStack {
 public:
  // A stack of `size` words whose bottom frame is west and has `top_slots`
  // locals. Fatal when size < top_slots + 3 or the mapping fails. The mapping
  // reserves no memory: untouched words cost nothing.
  NockStack(uint64_t size, uint64_t top_slots);
  ~NockStack();
  NockStack(NockStack&& other) noexcept;
  NockStack(const NockStack&) = delete;
  NockStack& operator=(const NockStack&) = delete;
  NockStack& operator=(NockStack&&) = delete;

  uint64_t* start() const { return start_; }
  uint64_t size() const { return size_; }
  uint64_t frame_offset() const { return frame_offset_; }
  uint64_t stack_offset() const { return stack_offset_; }
  uint64_t alloc_offset() const { return alloc_offset_; }
  // Smallest free gap seen by an allocation since creation or the last flip.
  uint64_t least_space() const { return least_space_; }
  // The top frame's free gap now, between its lightweight stack and its
  // allocations; outside the cleanup phase.
  uint64_t free_words() const { return west_ ? alloc_offset_ - stack_offset_ : stack_offset_ - alloc_offset_; }
  // True in the cleanup phase of the top frame.
  bool pc() const { return pc_; }
  bool is_west() const { return west_; }
  Side side() const { return is_west() ? Side::West : Side::East; }

  // Saved slots of the top frame (their moved copies in the cleanup phase).
  uint64_t* prev_frame_pointer() const { return saved_slot(0); }
  uint64_t* prev_stack_pointer() const { return saved_slot(1); }
  uint64_t* prev_alloc_pointer() const { return saved_slot(2); }

  // The top frame's allocation region [low, high).
  std::pair<const uint64_t*, const uint64_t*> frame_region() const {
    const uint64_t* bound = prev_stack_pointer();
    if (west_) return {start_ + alloc_offset_, bound == nullptr ? start_ + size_ : bound};
    return {bound == nullptr ? start_ : bound, start_ + alloc_offset_};
  }
  // Whether memory lies in the top frame's allocation region.
  bool is_in_frame(const void* memory) const {
    const auto [low, high] = frame_region();
    const auto* word = static_cast<const uint64_t*>(memory);
    return word >= low && word < high;
  }
  // Whether memory lies anywhere in the mapping.
  bool is_in_stack(const void* memory) const {
    const auto* word = static_cast<const uint64_t*>(memory);
    return word >= start_ && word < start_ + size_;
  }

  // --- allocation in the top frame -----------------------------------------
  uint64_t* raw_alloc_west(uint64_t words) {
    if (pc_ || alloc_offset_ < words || alloc_offset_ - words < stack_offset_) [[unlikely]] {
      fail_alloc(Side::West, words);
    }
    alloc_offset_ -= words;
    least_space_ = std::min(least_space_, alloc_offset_ - stack_offset_);
    reach_down_to(alloc_offset_);
    return start_ + alloc_offset_;
  }
  uint64_t* raw_alloc_east(uint64_t words) {
    if (pc_ || stack_offset_ < alloc_offset_ || words > stack_offset_ - alloc_offset_) [[unlikely]] {
      fail_alloc(Side::East, words);
    }
    uint64_t* memory = start_ + alloc_offset_;
    alloc_offset_ += words;
    least_space_ = std::min(least_space_, stack_offset_ - alloc_offset_);
    reach_up_to(alloc_offset_);
    return memory;
  }
  // On the current frame's side.
  uint64_t* raw_alloc(uint64_t words) {
    return is_west() ? raw_alloc_west(words) : raw_alloc_east(words);
  }
  uint64_t* alloc_indirect(uint64_t words) {
    if (words > bitslice::MAX_WORDS) [[unlikely]] bitslice::fail_too_long(words);
    return raw_alloc(words + 2);
  }
  uint64_t* alloc_cell() { return raw_alloc(3); }
  // ceil(bytes / 8) words for foreign code (big integers); fatal for an
  // alignment above 64. Words are 8-byte aligned.
  void* alloc_layout(uint64_t bytes, uint64_t alignment);

  // In the previous frame; starts the cleanup phase first. Every preserved
  // cell and atom comes through here.
  uint64_t* raw_alloc_in_previous_frame(uint64_t words) {
    enter_cleanup_phase();
    uint64_t** slot = saved_slot_address(2);
    const uint64_t previous = offset_of(*slot);
    if (west_) {
      // The previous frame is east and grows upward, toward our reversed stack.
      if (stack_offset_ < previous || words > stack_offset_ - previous || previous + words >= size_)
          [[unlikely]] {
        fail_alloc_in_previous_frame(words);
      }
      *slot = start_ + previous + words;
      reach_up_to(previous + words);
      return start_ + previous;
    }
    if (previous < stack_offset_ || words > previous - stack_offset_) [[unlikely]] {
      fail_alloc_in_previous_frame(words);
    }
    *slot = start_ + previous - words;
    reach_down_to(previous - words);
    return *slot;
  }
  // In the cleanup phase: gives back every previous-frame allocation made since
  // prev_alloc_pointer() was `mark`, as for a result abandoned half built.
  void discard_previous_frame_allocations(uint64_t* mark) { *saved_slot_address(2) = mark; }

  // --- undoing work that ran out of room ---------------------------------------
  // Where the top frame stood, taken outside the cleanup phase.
  struct Mark {
    uint64_t frame_offset;
    uint64_t stack_offset;
    uint64_t alloc_offset;
  };
  Mark mark() const;
  // Drops the frames pushed since `mark` was taken and the allocations and
  // pushes its frame made meanwhile, as if the work between never ran. Fatal
  // once that frame has begun its cleanup phase: its preserves wrote
  // forwarding words into the nouns they copied.
  void rewind(const Mark& mark);

  // --- taking a cleanup phase back -------------------------------------------
  // From begin_undoable_cleanup on, `log` records every word of the top frame
  // that its cleanup phase writes over: the forwarding words preserves leave
  // in the nouns they copy, and the slots and lightweight stack that the
  // previous frame's allocations grow over. abandon_cleanup then puts the
  // frame back as it stood at the mark begin_undoable_cleanup returned, as if
  // no cleanup had begun; end_undoable_cleanup stops the logging. The log
  // takes two heap words per noun preserved. Outside the cleanup phase.
  Mark begin_undoable_cleanup(word_log::WordLog& log);
  void abandon_cleanup(const Mark& mark);
  void end_undoable_cleanup() { forwarding_log_ = nullptr; }
  // Points the noun at `memory`, in the top frame, to its copy: the
  // forwarding word a preserve leaves in the word after the metadata.
  void forward(uint64_t* memory, const uint64_t* copy) {
    if (forwarding_log_ != nullptr) [[unlikely]] forwarding_log_->save(memory + 1);
    memory[1] = noun::forwarding_word(copy);
  }

  // --- frames ----------------------------------------------------------------
  // A new frame of the opposite orientation with `locals` local slots.
  void frame_push(uint64_t locals);
  // Drops the top frame; fatal on the bottom frame.
  void frame_pop();
  // Turns the bottom frame over to the other end of the memory, keeping what was
  // preserved out of it as the new bottom frame's allocations.
  void flip_top_frame(uint64_t top_slots);
  // Address of slot i of the top frame: 0..2 reserved, 3.. locals.
  uint64_t* slot_pointer(uint64_t slot);
  uint64_t* local_pointer(uint64_t local) { return slot_pointer(3 + local); }
  // Copies the top frame's saved slots beside its allocations and turns its
  // lightweight stack around; idempotent.
  void enter_cleanup_phase() {
    if (!pc_) start_cleanup_phase();
  }

  // --- lightweight stack -----------------------------------------------------
  // Entries are trivially copyable values of whole words.
  template <class T>
  T* push() {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 8 == 0);
    return reinterpret_cast<T*>(push_words(sizeof(T) / 8));
  }
  template <class T>
  T* top() {
    constexpr uint64_t words = sizeof(T) / 8;
    if (pushes_upward()) {
      if (stack_offset_ < empty_stack_offset() + words) [[unlikely]] {
        panic("Stack underflow during top_west");
      }
      return reinterpret_cast<T*>(start_ + stack_offset_ - words);
    }
    if (stack_offset_ + words > empty_stack_offset()) [[unlikely]] {
      panic("Stack overflow during top_east");
    }
    return reinterpret_cast<T*>(start_ + stack_offset_);
  }
  template <class T>
  void pop() {
    pop_words(sizeof(T) / 8);
  }
  // An entry of `words` words; its lowest word.
  uint64_t* push_words(uint64_t words) {
    if (pushes_upward()) {
      if (stack_offset_ + words > push_boundary()) [[unlikely]] fail_push(Side::West, words);
      uint64_t* entry = start_ + stack_offset_;
      stack_offset_ += words;
      reach_up_to(stack_offset_);
      return entry;
    }
    const uint64_t boundary = push_boundary();
    if (stack_offset_ < words || stack_offset_ - words < boundary) [[unlikely]] {
      fail_push(Side::East, words);
    }
    stack_offset_ -= words;
    reach_down_to(stack_offset_);
    return start_ + stack_offset_;
  }
  void pop_words(uint64_t words) {
    if (pushes_upward()) {
      if (stack_offset_ < empty_stack_offset() + words) [[unlikely]] {
        panic("Stack underflow during pop_west");
      }
      stack_offset_ -= words;
      return;
    }
    if (stack_offset_ + words > empty_stack_offset()) [[unlikely]] {
      panic("Stack overflow during pop_east");
    }
    stack_offset_ += words;
  }
  bool stack_is_empty() const { return stack_offset_ == empty_stack_offset(); }

  // --- giving pages back ------------------------------------------------------
  // Words below `low` and from `high` on: a part of the stack measured from
  // its two ends.
  struct Reach {
    uint64_t low;
    uint64_t high;
  };
  // How far the two ends have reached since restart_reach (or since the
  // stack was made): the words outside the free gap then, and every word of
  // the gap that an allocation, push or frame has taken since. No word
  // beyond it has been touched in that time.
  Reach reach() const { return {reach_low_, reach_high_}; }
  // Measures the reach afresh from the free gap as it is now.
  void restart_reach();
  // Gives back to the system the pages of the 2 MiB blocks (the huge pages
  // the stack is advised onto, which a partial release would split) that lie
  // wholly inside the free gap and meet [low, high): their words read as 0
  // when next touched. The number of words given back. Outside the cleanup
  // phase, as restart_reach.
  uint64_t give_back(uint64_t low, uint64_t high);

  // --- checks ----------------------------------------------------------------
  // Returns when the operation fits; otherwise throws OutOfMemory (or
  // CleanupPhaseError for an operation the cleanup phase forbids).
  void alloc_would_oom(AllocKind kind, Side side, uint64_t count) const;
  MemoryState memory_state(std::optional<uint64_t> intended_alloc_words) const;

 private:
  // Slot i of the top frame, or its moved copy in the cleanup phase.
  uint64_t** saved_slot_address(uint64_t slot) const {
    const uint64_t base = pc_ ? alloc_offset_ : frame_offset_;
    return reinterpret_cast<uint64_t**>(start_ + (is_west() ? base - 1 - slot : base + slot));
  }
  uint64_t* saved_slot(uint64_t slot) const { return *saved_slot_address(slot); }
  uint64_t offset_of(const uint64_t* word) const { return static_cast<uint64_t>(word - start_); }
  // Upward in a west frame outside the cleanup phase and in an east frame inside it.
  bool pushes_upward() const { return is_west() != pc_; }
  // The boundary a push grows toward.
  uint64_t push_boundary() const { return pc_ ? offset_of(prev_alloc_pointer()) : alloc_offset_; }
  uint64_t empty_stack_offset() const {
    if (!pc_) return frame_offset_;
    return is_west() ? alloc_offset_ - 4 : alloc_offset_ + 3;
  }
  void reach_up_to(uint64_t offset) {
    if (offset > reach_low_) reach_low_ = offset;
  }
  void reach_down_to(uint64_t offset) {
    if (offset < reach_high_) reach_high_ = offset;
  }
  [[noreturn]] void fail_alloc(Side side, uint64_t words) const;
  [[noreturn]] void fail_push(Side side, uint64_t words) const;
  [[noreturn]] void fail_alloc_in_previous_frame(uint64_t words) const;
  void start_cleanup_phase();

  void* mapping_;
  uint64_t mapping_length_;
  uint64_t* start_;
  uint64_t size_;
  uint64_t frame_offset_;
  uint64_t stack_offset_;
  uint64_t alloc_offset_;
  uint64_t least_space_;
  bool pc_;
  // Orientation of the top frame. It equals stack_offset < alloc_offset except
  // when a west frame's gap is exactly full, where the offsets alone would read
  // it as east and frame_pop would take the wrong slots.
  bool west_;
  // See reach().
  uint64_t reach_low_;
  uint64_t reach_high_;
  // Where an undoable cleanup phase logs what it writes over; none otherwise.
  word_log::WordLog* forwarding_log_ = nullptr;
};

// Preserve: copies the parts of a value that lie in the top frame into the
// previous frame and rewrites the value in place. Starts the cleanup phase.
// Other value types join by declaring `void preserve(T&, NockStack&)` in their
// own namespace.
void preserve(Noun& noun, NockStack& stack);
void preserve(noun::Atom& atom, NockStack& stack);
void preserve(noun::IndirectAtom& atom, NockStack& stack);
void preserve(noun::Cell& cell, NockStack& stack);
void preserve(noun::Allocated& allocated, NockStack& stack);

template <class T>
concept Preserve = requires(T& value, NockStack& stack) { preserve(value, stack); };

}  // namespace vm::mem

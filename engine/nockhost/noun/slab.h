#pragma once
// NounSlab: one noun, and all it reaches, held outside any NockStack in a short
// list of word buffers from the process allocator. It is how nouns cross
// threads (requests and replies of the serf thread), outlive stack frames
// (checkpoints), and become jam bytes and back.
//
// Buffer k holds 2^(2k+9) words (512, 2,048, 8,192 ...), each four times the
// one before, and only the last one is allocated from: an allocation is a
// pointer bump, and the buffer count grows with the log of the contents. A
// large atom may jump ahead to the first index big enough; the skipped indices
// hold placeholder entries that own nothing. Nouns keep the stack's layouts
// (noun.h), so every noun constructor builds into a slab as well.
//
// A slab has one owner and no lock. It moves between threads whole; computing
// mugs writes into it, so two threads never read it at once. Every walk over
// its nouns keeps an explicit work list, so any depth is fine.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "vm/mem.h"
#include "vm/noun.h"

namespace nockhost::noun::slab {

using vm::noun::Noun;

// Buffer k is 2^(2k+9) words; an index whose buffer would pass 2^59 words is a
// fatal layout error, unreachable before memory runs out.
inline constexpr uint64_t MAX_SLAB_INDEX = 25;

// Why cue refused its input.
enum class CueError : uint8_t {
  BadBackref,       // a backreference to an offset where no noun starts
  BackrefTooBig,    // a backreference offset longer than 64 bits
  TruncatedBuffer,  // the input ends inside a noun
  OutOfRoom,        // the noun would take more words than the room given
};
// "cue: Bad backref", "cue: backref too big", "cue: truncated buffer",
// "cue: out of room".
std::string_view cue_error_text(CueError error);

// Room enough for any noun.
inline constexpr uint64_t UNBOUNDED = UINT64_MAX;

// The smallest index whose buffer holds `words` (>= 1) words.
uint64_t min_idx_for_size(uint64_t words);

class NounSlab {
 public:
  // One slab entry: a real buffer (alignment 8, size 8 × 2^(2k+9) bytes) or a
  // placeholder for a skipped index (null, alignment 1, size 1).
  struct Entry {
    uint64_t* buffer;
    uint64_t alignment;
    uint64_t size;
    bool is_placeholder() const { return buffer == nullptr; }
  };

  // Empty: no buffers, root 0.
  NounSlab();
  // A new slab whose root is a copy of `noun`, as copy_into makes it.
  static NounSlab of(Noun noun);
  ~NounSlab();
  NounSlab(NounSlab&& other) noexcept;
  NounSlab& operator=(NounSlab&& other) noexcept;
  NounSlab(const NounSlab&) = delete;
  NounSlab& operator=(const NounSlab&) = delete;

  // The noun allocator of noun.h: 3 words for a cell, words + 2 for an
  // indirect atom, for the caller to fill.
  uint64_t* alloc_cell();
  uint64_t* alloc_indirect(uint64_t words);

  // Copies `noun` (as a rule from a NockStack) into the slab, keeping its
  // sharing and its cached mugs, and makes the copy the root. The old root
  // stays allocated, unreachable. The walk writes forwarding words into the
  // source and puts them back before it returns, so no other thread may read
  // the source meanwhile.
  Noun copy_into(Noun noun);
  // Copies the root into the stack's current frame and releases the slab.
  // The walk leaves forwarding words in the slab, hence the consumption.
  Noun copy_to_stack(vm::mem::NockStack& stack) &&;
  // Fatal "Set root of NounSlab to noun from outside slab" for an allocated
  // noun outside every buffer; a direct atom is always accepted.
  void set_root(Noun root);
  Noun root() const { return root_; }

  // The jam of the root; fills in the mug caches of its nouns.
  std::vector<uint8_t> jam();
  // Cues `bytes` into the slab, its nouns taking at most `room` words, and
  // makes the result the root. On failure the root is unchanged and what was
  // read stays allocated, unreachable.
  std::expected<Noun, CueError> cue_into(std::span<const uint8_t> bytes, uint64_t room = UNBOUNDED);

  // Words its allocations took, reachable or not: at least what a copy of
  // the root takes.
  uint64_t words() const { return words_; }
  std::span<const Entry> entries() const { return entries_; }
  // Whether `memory` lies inside one of the buffers.
  bool contains(const void* memory) const;

 private:
  uint64_t* allocate(uint64_t words, uint64_t first_index);
  void release();

  std::vector<Entry> entries_;
  Noun root_;
  uint64_t* cursor_ = nullptr;
  uint64_t* end_ = nullptr;
  uint64_t words_ = 0;
};

// Jam and cue between a slab and bytes: the stack's jam and cue, run on the
// calling thread's scratch stack (scratch.h) for their tables, never on the
// caller's. The bytes are the jam format of vm/serialization.h, bit for bit.
struct NockJammer {
  // The jam of a noun held in a slab: ceil(bits / 8) bytes, the bits past the
  // end 0. Fills in the mug caches below `noun` and changes nothing else.
  static std::vector<uint8_t> jam(Noun noun);
  // The noun `bytes` encode, built in `slab` (its root is left alone). Every
  // length is checked against the input before it is used, so a short input
  // allocates little whatever it claims; reading stops (OutOfRoom) before the
  // nouns built would take more than `room` words, so a long input costs in
  // proportion to the room.
  static std::expected<Noun, CueError> cue(NounSlab& slab, std::span<const uint8_t> bytes,
                                           uint64_t room = UNBOUNDED);
};

// The mug of a noun held in a slab, as on a NockStack; computes and caches
// every missing mug below it.
uint32_t slab_mug(Noun noun);
// Structural equality; uses the mugs already cached, computes none.
bool slab_noun_equality(Noun a, Noun b);

}  // namespace nockhost::noun::slab

// The cue reader of NockJammer: the stack's reader in its strict form, building
// into the slab. Input comes from outside the engine (mining tasks, nonces), so
// every length it claims is checked against what is left of the input before
// it is used to read or allocate.

#include <cstring>
#include <string>

#include "nockhost/noun/scratch.h"
#include "nockhost/noun/slab.h"
#include "vm/log.h"
#include "vm/panic.h"
#include "vm/serialization.h"

namespace nockhost::noun::slab {
namespace {

using vm::serialization::CueFault;

// Bit counts stay below 2^61, clear of overflow in every sum.
constexpr uint64_t MAX_INPUT_BYTES = uint64_t{1} << 58;

class SlabBuilder final : public vm::serialization::NounBuilder {
 public:
  explicit SlabBuilder(NounSlab& slab) : slab_(slab) {}
  uint64_t* alloc_cell() override { return slab_.alloc_cell(); }
  uint64_t* alloc_indirect(uint64_t words) override { return slab_.alloc_indirect(words); }

 private:
  NounSlab& slab_;
};

CueError error_of(CueFault fault) {
  switch (fault) {
    case CueFault::Exhausted: return CueError::TruncatedBuffer;
    case CueFault::BadBackreference: return CueError::BadBackref;
    case CueFault::LongBackreference: return CueError::BackrefTooBig;
    case CueFault::OutOfRoom: return CueError::OutOfRoom;
  }
  return CueError::TruncatedBuffer;
}

}  // namespace

std::expected<Noun, CueError> NockJammer::cue(NounSlab& slab, std::span<const uint8_t> bytes, uint64_t room) {
  if (bytes.size() > MAX_INPUT_BYTES) {
    vm::panic("cue: input of " + std::to_string(bytes.size()) + " bytes is beyond 2^58 bytes");
  }
  // The reader takes whole words; the last one is padded with zeros.
  std::vector<uint64_t> words((bytes.size() + 7) / 8);
  if (!bytes.empty()) std::memcpy(words.data(), bytes.data(), bytes.size());
  SlabBuilder builder(slab);
  uint64_t items = 0;
  const uint64_t bits = bytes.size() * 8;
  const auto noun = scratch::run(vm::serialization::cue_checked_words(bits), [&](vm::mem::NockStack& stack) {
    return vm::serialization::cue_checked(stack, vm::bitslice::BitSlice(words.data(), words.size()), bits, builder,
                                          items, room);
  });
  if (!noun) return std::unexpected(error_of(noun.error()));
  if (vm::log::enabled(vm::log::Level::Trace)) {
    vm::log::emit(vm::log::Level::Trace, "nockhost::noun::slab", "cue_into: noun_counter " + std::to_string(items));
  }
  return *noun;
}

}  // namespace nockhost::noun::slab

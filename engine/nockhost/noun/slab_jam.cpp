// The jam writer of NockJammer: the stack's jam, run on a NockStack of its own
// for its table and output, so that both write the same bytes.

#include "nockhost/noun/slab.h"
#include "vm/serialization.h"

namespace nockhost::noun::slab {
namespace {

// Address space only: jam touches what its table and output need, a few words
// for each word of the noun, and no slab comes near 2^31 words.
constexpr uint64_t JAM_STACK_WORDS = uint64_t{1} << 31;

}  // namespace

std::vector<uint8_t> NockJammer::jam(Noun noun) {
  vm::mem::NockStack stack(JAM_STACK_WORDS, 0);
  const vm::noun::Atom jammed = vm::serialization::jam(stack, noun);
  const uint64_t bytes = (vm::serialization::met0_usize(jammed) + 7) / 8;
  const auto* first = reinterpret_cast<const uint8_t*>(jammed.as_bitslice().words().data());
  return std::vector<uint8_t>(first, first + bytes);
}

}  // namespace nockhost::noun::slab

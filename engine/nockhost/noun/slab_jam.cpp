// The jam writer of NockJammer: the stack's jam, run on the thread's scratch
// stack for its table and output, so that both write the same bytes.

#include "nockhost/noun/scratch.h"
#include "nockhost/noun/slab.h"
#include "vm/serialization.h"

namespace nockhost::noun::slab {

std::vector<uint8_t> NockJammer::jam(Noun noun) {
  return scratch::run(0, [&](vm::mem::NockStack& stack) {
    const vm::noun::Atom jammed = vm::serialization::jam(stack, noun);
    const uint64_t bytes = (vm::serialization::met0_usize(jammed) + 7) / 8;
    const auto* first = reinterpret_cast<const uint8_t*>(jammed.as_bitslice().words().data());
    return std::vector<uint8_t>(first, first + bytes);
  });
}

}  // namespace nockhost::noun::slab

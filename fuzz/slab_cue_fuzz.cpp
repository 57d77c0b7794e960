// Cue of arbitrary bytes into a NounSlab. A failure must leave the slab's root
// alone; a success must jam back to bytes that cue to an equal noun, and must
// jam the same bytes again after a round trip.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "nockhost/noun/slab.h"

namespace {

using nockhost::noun::slab::NounSlab;
using nockhost::noun::slab::slab_noun_equality;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NounSlab slab;
  const auto decoded = slab.cue_into(std::span(data, size));
  if (!decoded) {
    if (!slab.root().is_same(vm::noun::Noun())) std::abort();
    return 0;
  }
  const auto jammed = slab.jam();
  NounSlab again;
  const auto redecoded = again.cue_into(jammed);
  if (!redecoded || !slab_noun_equality(*decoded, *redecoded)) std::abort();
  if (again.jam() != jammed) std::abort();
  return 0;
}

/*
 * Builds five-Belt nonces in a new slab, either from a draw function the caller supplies or, with
 * a debug event, from the thread's random generator.
 */
#include "ffi/nonce.h"

#include "vm_crypto/random.h"
#include "vm/log.h"

namespace ffi::nonce {

using vm::noun::Atom;
using vm::noun::Cell;
using vm::noun::Noun;

NounSlab build_nonce(const std::function<uint64_t()>& draw_belt) {
  NounSlab slab;
  const Noun first = Atom::new_from_u64(slab, draw_belt());
  Noun tuple = Cell::new_(slab, Atom::new_from_u64(slab, draw_belt()), first);
  // Each of the three later draws becomes the head of a new outer cell, so the fifth draw ends up
  // as the head of the whole tuple.
  for (int element = 2; element < 5; ++element) tuple = Cell::new_(slab, Atom::new_from_u64(slab, draw_belt()), tuple);
  slab.set_root(tuple);
  return slab;
}

NounSlab generate_random_nonce() {
  vm::log::emit(vm::log::Level::Debug, "ffi::nonce", "Generate mining random nonce");
  return build_nonce([] { return belt_from_raw(vm_crypto::random::next_u64()); });
}

}  // namespace ffi::nonce

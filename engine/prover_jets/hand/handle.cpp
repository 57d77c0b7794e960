/*
 * Allocates result atoms on the NockStack for jets and hands back writable views into them. Every
 * allocator goes through new_data_atom, which zeroes words + 1 words and sets the top word to 1.
 * The caller then writes through the view and wraps the atom with finalize_poly or finalize_mary
 * into [len dat] or [step [len dat]].
 */
#include "prover_jets/hand/handle.h"

#include <string>

#include "prover_jets/fatal.h"
#include "vm/bitslice.h"

namespace prover_jets::hand::handle {
namespace {

using form::poly::Belt;
using form::poly::Felt;
using vm::noun::IndirectAtom;

// An atom of `words` zeroed data words and the top word 1 above them.
std::pair<IndirectAtom, uint64_t*> new_data_atom(vm::mem::NockStack& stack, uint64_t words) {
  // The top word takes one more slot, so a count at or beyond MAX_WORDS cannot make an atom. This
  // is fatal, as an invariant breach, rather than a returned error.
  if (words >= vm::bitslice::MAX_WORDS) [[unlikely]] {
    fatal("data atom of " + std::to_string(words) + " words is too long");
  }
  auto [atom, data] = IndirectAtom::new_zeroed(stack, words + 1);
  // Zeroed data plus the top 1 means a zero polynomial of len 3 is still a 4-word atom, with no
  // trailing words lost.
  data[words] = 1;
  return {atom, data};
}

}  // namespace

BPolyHandle new_handle_mut_bpoly(vm::mem::NockStack& stack, uint64_t len) {
  auto [atom, data] = new_data_atom(stack, len);
  return {atom, {reinterpret_cast<Belt*>(data), len}, len};
}

FPolyHandle new_handle_mut_fpoly(vm::mem::NockStack& stack, uint64_t len) {
  // This check comes before 3·len so the product cannot wrap 64 bits and pass the later size check
  // with a small wrong count.
  if (len > vm::bitslice::MAX_WORDS / 3) [[unlikely]] {
    fatal("fpoly of " + std::to_string(len) + " Felts is too long");
  }
  auto [atom, data] = new_data_atom(stack, 3 * len);
  return {atom, {reinterpret_cast<Felt*>(data), len}, len};
}

MaryHandle new_handle_mut_mary(vm::mem::NockStack& stack, uint32_t step, uint32_t len) {
  // Two 32-bit counts multiplied in 64 bits cannot overflow.
  const uint64_t words = uint64_t{step} * len;
  auto [atom, data] = new_data_atom(stack, words);
  return {atom, {data, words}, step, len};
}

FeltHandle new_handle_mut_felt(vm::mem::NockStack& stack) {
  // Three zeroed coefficients and the top 1 are exactly the four-word Felt form that as_felt
  // accepts.
  auto [atom, data] = new_data_atom(stack, 3);
  return {atom, reinterpret_cast<Felt*>(data)};
}

vm::noun::Cell finalize_poly(vm::mem::NockStack& stack, uint64_t len, IndirectAtom dat) {
  const vm::noun::Atom data = dat.normalize_as_atom();
  // len can be any 64-bit count, so new_from_u64 is used. finalize_mary uses D for its 32-bit
  // counts.
  return vm::noun::Cell::new_(stack, vm::noun::Atom::new_from_u64(stack, len), data);
}

vm::noun::Cell finalize_mary(vm::mem::NockStack& stack, uint32_t step, uint32_t len,
                             IndirectAtom dat) {
  const vm::noun::Atom data = dat.normalize_as_atom();
  const vm::noun::Cell inner = vm::noun::Cell::new_(stack, vm::noun::D(len), data);
  return vm::noun::Cell::new_(stack, vm::noun::D(step), inner);
}

}  // namespace prover_jets::hand::handle

#pragma once
// Handles: a new data atom on the NockStack paired with a writable view of its
// data words, so a jet writes its result in place and then wraps the atom.
//
//   auto out = new_handle_mut_bpoly(stack, n);
//   for (...) out.poly[i] = ...;
//   return finalize_poly(stack, out.len, out.dat);
//
// Every data atom is allocated zeroed, with one extra top word 1 above the
// data that keeps the atom's length when the high data words are zero.

#include <cstdint>
#include <span>

#include "prover_jets/form/poly.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace prover_jets::hand::handle {

struct BPolyHandle {
  vm::noun::IndirectAtom dat;
  form::poly::BPolySliceMut poly;
  uint64_t len;
};

struct FPolyHandle {
  vm::noun::IndirectAtom dat;
  form::poly::FPolySliceMut poly;
  uint64_t len;
};

// The atom is the finished Felt noun: return `dat` as it is.
struct FeltHandle {
  vm::noun::IndirectAtom dat;
  form::poly::Felt* felt;
};

struct MaryHandle {
  vm::noun::IndirectAtom dat;
  std::span<uint64_t> data;
  uint32_t step;
  uint32_t len;
};

// Data atoms of len, 3·len and step·len words plus the top word. A length
// whose atom could not exist is an invariant breach (fatal).
BPolyHandle new_handle_mut_bpoly(vm::mem::NockStack& stack, uint64_t len);
FPolyHandle new_handle_mut_fpoly(vm::mem::NockStack& stack, uint64_t len);
MaryHandle new_handle_mut_mary(vm::mem::NockStack& stack, uint32_t step, uint32_t len);
// The Felt zero: words 0, 0, 0, 1.
FeltHandle new_handle_mut_felt(vm::mem::NockStack& stack);

// [len dat], dat normalised (the empty polynomial's data becomes the direct
// atom 1); len counts coefficients, Belts or Felts.
vm::noun::Cell finalize_poly(vm::mem::NockStack& stack, uint64_t len, vm::noun::IndirectAtom dat);

// [step [len dat]], dat normalised.
vm::noun::Cell finalize_mary(vm::mem::NockStack& stack, uint32_t step, uint32_t len,
                             vm::noun::IndirectAtom dat);

}  // namespace prover_jets::hand::handle

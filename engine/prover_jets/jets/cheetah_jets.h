#pragma once
// Scalar multiplication on the Cheetah curve y^2 = x^3 + x + b over F6, in
// affine coordinates, with the exact double-and-add of the kernel's ch-scal
// arm: the bits of n from the lowest, an addition for each set bit and a
// doubling after every bit, the highest included.

#include <cstdint>
#include <expected>

#include "prover_jets/form/f6.h"
#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace prover_jets::jets::cheetah_jets {

using form::f6::F6;
using vm::interpreter::Context;
using vm::jets::JetResult;
using vm::noun::Noun;

enum class F6ReadError : uint8_t { NotCell, NotAtom, AtomOverOneWord };

// [c0 c1 c2 c3 c4 c5], each an atom of one word taken unchanged.
std::expected<F6, F6ReadError> noun_to_f6(Noun noun);

struct CheetahPoint {
  F6 x;
  F6 y;
  bool inf = false;
};

// The point at infinity every computation yields.
inline constexpr CheetahPoint CHEETAH_IDENTITY{F6::zero(), F6::one(), true};

// Word-by-word equality of x, y and the infinity flags.
bool point_eq(const CheetahPoint& a, const CheetahPoint& b);

// [x y inf] with inf as a loobean: 0 at infinity, 1 otherwise.
Noun point_to_noun(vm::mem::NockStack& stack, const CheetahPoint& point);

// Sample [n x y inf]: n·P, BAIL_FAIL where a slope needs the inverse of 0.
JetResult ch_scal_jet(Context& context, Noun subject);

}  // namespace prover_jets::jets::cheetah_jets

#pragma once
// The field operations overloaded on the element type, for the routines that
// are written once for Belts and Felts alike.

#include "prover_jets/form/poly.h"

namespace prover_jets::form::math::field {

using poly::Belt;
using poly::Felt;

inline Belt mul(Belt a, Belt b) { return poly::bmul(a, b); }
inline Felt mul(const Felt& a, const Felt& b) { return poly::fmul(a, b); }
inline Belt add(Belt a, Belt b) { return poly::badd(a, b); }
inline Felt add(const Felt& a, const Felt& b) { return poly::fadd(a, b); }
inline Belt sub(Belt a, Belt b) { return poly::bsub(a, b); }
inline Felt sub(const Felt& a, const Felt& b) { return poly::fsub(a, b); }
inline Belt neg(Belt a) { return poly::bneg(a); }
inline Felt neg(const Felt& a) { return poly::fneg(a); }
inline Belt power(Belt x, uint64_t n) { return poly::bpow(x, n); }
inline Felt power(const Felt& x, uint64_t n) { return poly::fpow(x, n); }
inline Belt inverse(Belt a) { return poly::binv(a); }
inline Felt inverse(const Felt& a) { return poly::finv(a); }
inline Belt one(Belt) { return Belt(1); }
inline Felt one(const Felt&) { return Felt::one(); }
// Only the word 0 is zero: a raw word p is not.
inline bool is_zero(Belt a) { return a.value == 0; }
inline bool is_zero(const Felt& a) { return a == Felt::zero(); }

}  // namespace prover_jets::form::math::field

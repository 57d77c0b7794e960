#pragma once
// Mega terms: the factors of a monomial of a mega polynomial, the prover's
// sparse multivariate polynomials (Hoon maps from a key of terms to a Belt
// coefficient). One term is one word:
//
//   bits  0-2   kind: 0 constant, 1 variable, 2 challenge, 3 extra, 4 com
//                     (5 to 7 are no kind)
//   bits  3-12  index of the variable, value or vector the factor draws on
//   bits 13-42  exponent of the factor
//   bits 43-63  not read

#include <cstdint>
#include <optional>

namespace prover_jets::form::mega {

enum class MegaTermKind : uint8_t { Constant, Variable, Challenge, Extra, Com };

struct MegaTerm {
  MegaTermKind kind;
  uint32_t index;
  uint32_t exponent;
};

// The term of a word; none for the kinds 5 to 7.
constexpr std::optional<MegaTerm> decode_term(uint64_t word) {
  const uint64_t kind = word & 7;
  if (kind > static_cast<uint64_t>(MegaTermKind::Com)) return std::nullopt;
  return MegaTerm{static_cast<MegaTermKind>(kind), static_cast<uint32_t>((word >> 3) & 0x3ff),
                  static_cast<uint32_t>((word >> 13) & 0x3fff'ffff)};
}

}  // namespace prover_jets::form::mega

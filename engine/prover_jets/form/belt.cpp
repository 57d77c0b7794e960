#include "prover_jets/form/belt.h"

#include <bit>

#include "vm/log.h"

namespace prover_jets::form::poly {

std::expected<Belt, OrderedRootError> Belt::ordered_root(uint64_t n) {
  constexpr std::string_view target = "prover_jets::form::belt";
  // The bound is tested first, so a length past 2^32 is out of bounds whether
  // or not it is a power of two.
  const int log2 = n == 0 ? 0 : std::bit_width(n) - 1;
  if (log2 >= static_cast<int>(belt::ORDERED_ROOTS.size())) {
    vm::log::emit(vm::log::Level::Debug, target, "ordered_root: out of bounds");
    return std::unexpected(OrderedRootError::OutOfBounds);
  }
  if (!std::has_single_bit(n)) {
    vm::log::emit(vm::log::Level::Debug, target, "ordered_root: not power of two");
    return std::unexpected(OrderedRootError::NotPowerOfTwo);
  }
  return belt::ORDERED_ROOTS[log2];
}

}  // namespace prover_jets::form::poly

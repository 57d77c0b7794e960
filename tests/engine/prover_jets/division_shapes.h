#pragma once
// The (quotient length, divisor length) pairs on which a division by Newton
// iteration is checked against long division: both sides of the length from
// which it takes over, a long quotient by a short divisor, and long ones.

#include <cstddef>
#include <utility>
#include <vector>

namespace prover_jets::testing {

inline std::vector<std::pair<size_t, size_t>> division_shapes(size_t newton_min) {
  const size_t m = newton_min;
  return {{m - 1, m}, {m, m},         {m + 1, m},    {m, m - 1},
          {m, m + 1}, {3 * m, 2 * m}, {2 * m, 5},    {1000, 513},
          {2049, 2048}};
}

}  // namespace prover_jets::testing

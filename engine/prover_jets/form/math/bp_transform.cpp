#include "prover_jets/form/math/bp_transform.h"

#include <bit>
#include <vector>

#include "prover_jets/form/math/bpoly.h"
#include "vm/panic.h"

namespace prover_jets::form::math::bp_transform {

using poly::Belt;

void ntt(std::span<const Belt> input, Belt root, std::span<Belt> output) {
  const uint64_t n = input.size();
  if (output.size() != n) vm::panic("transform output length differs from its input");
  if (n == 1) {
    output[0] = input[0];
    return;
  }
  const std::vector<uint64_t> reversed = bpoly::bit_reverse_permutation(n);
  for (uint64_t i = 0; i < n; ++i) output[reversed[i]] = input[i];
  std::vector<Belt> twiddles;
  for (uint64_t half = 1; half < n; half <<= 1) {
    const Belt step = poly::bpow(root, n / (2 * half));
    twiddles.assign(half, Belt(1));
    for (uint64_t j = 1; j < half; ++j) twiddles[j] = poly::bmul(twiddles[j - 1], step);
    for (uint64_t block = 0; block < n; block += 2 * half) {
      Belt* low = output.data() + block;
      Belt* high = low + half;
      for (uint64_t j = 0; j < half; ++j) {
        const Belt t = poly::bmul(twiddles[j], high[j]);
        const Belt u = low[j];
        low[j] = poly::badd(u, t);
        high[j] = poly::bsub(u, t);
      }
    }
  }
}

}  // namespace prover_jets::form::math::bp_transform

#include "prover_jets/form/math/bp_transform.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "prover_jets/form/math/bpoly.h"
#include "prover_jets/utils.h"

namespace prover_jets::form::math::bp_transform {

using poly::Belt;

void ntt(std::span<const Belt> input, Belt root, std::span<Belt> output) {
  const uint64_t n = input.size();
  if (output.size() != n) utils::fatal("transform output length differs from its input");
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

namespace {

Belt reduce(Belt x) { return Belt(x.value >= poly::P ? x.value - poly::P : x.value); }

// The transform of `coefficients`, reduced below p and padded with zeros to n.
std::vector<Belt> padded_transform(std::span<const Belt> coefficients, uint64_t n, Belt root) {
  std::vector<Belt> padded(n);
  std::ranges::transform(coefficients, padded.begin(), reduce);
  std::vector<Belt> values(n);
  ntt(padded, root, values);
  return values;
}

}  // namespace

void multiply(std::span<const Belt> a, std::span<const Belt> b, std::span<Belt> out) {
  if (a.empty() || b.empty() || out.size() != a.size() + b.size() - 1) {
    utils::fatal("product length differs from its factors'");
  }
  const uint64_t n = std::bit_ceil(out.size());
  const auto root = Belt::ordered_root(n);
  if (!root) utils::fatal("product too long for a transform");
  std::vector<Belt> values = padded_transform(a, n, *root);
  const std::vector<Belt> other = padded_transform(b, n, *root);
  for (uint64_t i = 0; i < n; ++i) values[i] = poly::bmul(values[i], other[i]);
  // The inverse transform: the same network with the inverse root, over n.
  std::vector<Belt> product(n);
  ntt(values, poly::binv(*root), product);
  const Belt scale = poly::binv(Belt(n));
  for (uint64_t i = 0; i < out.size(); ++i) out[i] = poly::bmul(product[i], scale);
}

}  // namespace prover_jets::form::math::bp_transform

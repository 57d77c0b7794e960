#include "prover_jets/form/math/bp_transform.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "prover_jets/fatal.h"
#include "prover_jets/form/math/bpoly.h"

namespace prover_jets::form::math::bp_transform {

using poly::Belt;
using poly::Felt;

namespace {

// The field operations of the network, for either element type.
Belt mul(Belt a, Belt b) { return poly::bmul(a, b); }
Felt mul(const Felt& a, const Felt& b) { return poly::fmul(a, b); }
// The product with a Felt whose upper coefficients are zero, in three bmuls.
Felt mul(const Felt& a, Belt b) {
  return {poly::bmul(a[0], b), poly::bmul(a[1], b), poly::bmul(a[2], b)};
}
Belt add(Belt a, Belt b) { return poly::badd(a, b); }
Felt add(const Felt& a, const Felt& b) { return poly::fadd(a, b); }
Belt sub(Belt a, Belt b) { return poly::bsub(a, b); }
Felt sub(const Felt& a, const Felt& b) { return poly::fsub(a, b); }
Belt power(Belt x, uint64_t n) { return poly::bpow(x, n); }
Felt power(const Felt& x, uint64_t n) { return poly::fpow(x, n); }
Belt unit(Belt) { return Belt(1); }
Felt unit(const Felt&) { return Felt::one(); }

// Decimation in time: the input in bit-reversed order, then log2 n stages of
// butterflies whose twiddles are the powers of the stage root, each taken by
// one product from the last.
template <class T, class Twiddle>
void network(std::span<const T> input, const Twiddle& root, std::span<T> output) {
  const uint64_t n = input.size();
  if (output.size() != n) fatal("transform output length differs from its input");
  if (n == 1) {
    output[0] = input[0];
    return;
  }
  const std::vector<uint64_t> reversed = bpoly::bit_reverse_permutation(n);
  for (uint64_t i = 0; i < n; ++i) output[reversed[i]] = input[i];
  std::vector<Twiddle> twiddles;
  for (uint64_t half = 1; half < n; half <<= 1) {
    const Twiddle step = power(root, n / (2 * half));
    twiddles.assign(half, unit(root));
    for (uint64_t j = 1; j < half; ++j) twiddles[j] = mul(twiddles[j - 1], step);
    for (uint64_t block = 0; block < n; block += 2 * half) {
      T* low = output.data() + block;
      T* high = low + half;
      for (uint64_t j = 0; j < half; ++j) {
        const T t = mul(high[j], twiddles[j]);
        const T u = low[j];
        low[j] = add(u, t);
        high[j] = sub(u, t);
      }
    }
  }
}

}  // namespace

void ntt(std::span<const Belt> input, Belt root, std::span<Belt> output) {
  network(input, root, output);
}

void ntt(std::span<const Felt> input, const Felt& root, std::span<Felt> output) {
  // A root in the base field, as every root of unity of power-of-two order
  // is, gives the same values with twiddles that are Belts, as long as every
  // coefficient is canonical: the Felt product sums raw words of a factor
  // before it reduces them, and a sum of words above p is not their sum mod p.
  const auto canonical = [](const Felt& x) {
    return x[0].value < poly::P && x[1].value < poly::P && x[2].value < poly::P;
  };
  if (root[1].value == 0 && root[2].value == 0 && std::ranges::all_of(input, canonical)) {
    network(input, root[0], output);
    return;
  }
  network(input, root, output);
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
    fatal("product length differs from its factors'");
  }
  const uint64_t n = std::bit_ceil(out.size());
  const auto root = Belt::ordered_root(n);
  if (!root) fatal("product too long for a transform");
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

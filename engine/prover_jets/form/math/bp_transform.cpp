#include "prover_jets/form/math/bp_transform.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "prover_jets/fatal.h"
#include "prover_jets/form/math/bpoly.h"
#include "prover_jets/form/math/field.h"
#include "prover_jets/form/math/ntt_avx2.h"
#include "prover_jets/form/math/scratch.h"
// The network template includes nothing of its own.
#include "prover_jets/form/math/ntt_network.h"

namespace prover_jets::form::math::bp_transform {

using poly::Belt;
using poly::Felt;

namespace {

// Decimation in time, stage by stage: the input in bit-reversed order, then
// log2 n stages of butterflies whose twiddles are the powers of the stage
// root, each taken by one product from the last.
template <class T>
void network(std::span<const T> input, const T& root, std::span<T> output) {
  const uint64_t n = input.size();
  if (n == 1) {
    output[0] = input[0];
    return;
  }
  const std::vector<uint64_t> reversed = bpoly::bit_reverse_permutation(n);
  for (uint64_t i = 0; i < n; ++i) output[reversed[i]] = input[i];
  std::vector<T> twiddles;
  for (uint64_t half = 1; half < n; half <<= 1) {
    const T step = field::power(root, n / (2 * half));
    twiddles.assign(half, field::one(root));
    for (uint64_t j = 1; j < half; ++j) twiddles[j] = field::mul(twiddles[j - 1], step);
    for (uint64_t block = 0; block < n; block += 2 * half) {
      T* low = output.data() + block;
      T* high = low + half;
      for (uint64_t j = 0; j < half; ++j) {
        const T t = field::mul(high[j], twiddles[j]);
        const T u = low[j];
        low[j] = field::add(u, t);
        high[j] = field::sub(u, t);
      }
    }
  }
}

void check_lengths(size_t input, size_t output) {
  if (output != input) fatal("transform output length differs from its input");
}

struct ScalarLanes {
  // Past 8, wider columns measure slower with these lanes.
  static constexpr uint64_t COLUMNS = 8;
  // Stages 0 and 1 by quads; the rest row by row measure faster.
  static constexpr uint64_t FIRST_STAGES_END = 4;

  static void butterflies(Belt* low, Belt* high, const Belt* tw, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) ntt_network::butterfly(low[i], high[i], tw[i]);
  }

  static void first_stages(Belt* a, uint64_t block, const Belt* tw) {
    ntt_network::first_two_stages(a, block, tw);
  }
};

// out[i] = in[reversal of i] for n = 2^k. Past 2^8 words it goes in tiles of
// 16 x 16 whose reads and writes each fill whole cache lines, sixteen pages
// a side.
void bit_reverse_copy(const Belt* in, Belt* out, uint64_t n, uint32_t k) {
  constexpr uint32_t TILE_BITS = 4;
  constexpr uint64_t TILE = uint64_t{1} << TILE_BITS;
  if (k < 2 * TILE_BITS) {
    for (uint64_t i = 0; i < n; ++i) out[bpoly::reverse_low_bits(i, k)] = in[i];
    return;
  }
  uint64_t reversed[TILE];
  for (uint64_t x = 0; x < TILE; ++x) reversed[x] = bpoly::reverse_low_bits(x, TILE_BITS);
  const uint32_t top = k - TILE_BITS;
  for (uint64_t mid = 0; mid < n >> (2 * TILE_BITS); ++mid) {
    const uint64_t out_mid = mid << TILE_BITS;
    const uint64_t in_mid = bpoly::reverse_low_bits(mid, k - 2 * TILE_BITS) << TILE_BITS;
    for (uint64_t x = 0; x < TILE; ++x) {
      Belt* row = out + ((x << top) | out_mid);
      const Belt* column = in + (in_mid | reversed[x]);
      for (uint64_t y = 0; y < TILE; ++y) row[y] = column[reversed[y] << top];
    }
  }
}

// The twiddles of every stage of a transform of n >= 2 words with `root`:
// tw[h + j] = (root^(n/2h))^j for the stage of half-width h and j < h. Each
// is the canonical power, the same word the literal network's running
// product gives; the top stage's are taken in interleaved chains (a few
// AVX2 vectors of them with those lanes), and each lower stage's are every
// other one of the stage above.
void fill_twiddles(Belt root, uint64_t n, Belt* tw, Lanes lanes) {
  const uint64_t half = n / 2;
  Belt* top = tw + half;
  const Belt w = poly::bpow(root, 1);
  const bool vectors = lanes == Lanes::Avx2 && half >= ntt_avx2::POWER_CHAINS;
  const uint64_t chains = vectors ? ntt_avx2::POWER_CHAINS : std::min<uint64_t>(8, half);
  top[0] = Belt(1);
  for (uint64_t j = 1; j < chains; ++j) top[j] = poly::bmul(top[j - 1], w);
  const Belt step = poly::bpow(w, chains);
  if (vectors) {
    ntt_avx2::extend_powers(top, half, step);
  } else {
    for (uint64_t j = chains; j < half; ++j) top[j] = poly::bmul(top[j - chains], step);
  }
  for (uint64_t h = half / 2; h >= 1; h /= 2) {
    for (uint64_t j = 0; j < h; ++j) tw[h + j] = tw[2 * h + 2 * j];
  }
}

// A transform's twiddles, in the thread's scratch.
class Twiddles {
 public:
  Twiddles(Belt root, uint64_t n, Lanes lanes = fastest_lanes()) : words_(n) {
    if (n >= 2) fill_twiddles(root, n, words_.span().data(), lanes);
  }
  const Belt* data() const { return words_.span().data(); }

 private:
  scratch::Buffer<Belt> words_;
};

// The fast transform of n words from `in` into `out` (distinct).
void fast_ntt(const Belt* in, Belt* out, uint64_t n, const Twiddles& tw, Lanes lanes) {
  if (n == 1) {
    out[0] = in[0];
    return;
  }
  const auto k = static_cast<uint32_t>(std::countr_zero(n));
  bit_reverse_copy(in, out, n, k);
  if (lanes == Lanes::Avx2) {
    ntt_avx2::run(out, n, k, tw.data());
    return;
  }
  ntt_network::Network<ScalarLanes>::run(out, n, k, tw.data());
}

bool canonical(Belt x) { return x.value < poly::P; }
bool canonical(const Felt& x) { return canonical(x[0]) && canonical(x[1]) && canonical(x[2]); }

}  // namespace

void ntt(std::span<const Belt> input, Belt root, std::span<Belt> output, Lanes lanes) {
  check_lengths(input.size(), output.size());
  if (!lanes_supported(lanes)) fatal("transform lanes this processor lacks");
  const uint64_t n = input.size();
  fast_ntt(input.data(), output.data(), n, Twiddles(root, n, lanes), lanes);
}

void ntt(std::span<const Belt> input, Belt root, std::span<Belt> output) {
  ntt(input, root, output, fastest_lanes());
}

void literal_ntt(std::span<const Belt> input, Belt root, std::span<Belt> output) {
  check_lengths(input.size(), output.size());
  network(input, root, output);
}

void ntt(std::span<const Felt> input, const Felt& root, std::span<Felt> output) {
  check_lengths(input.size(), output.size());
  // A root in the base field, as every root of unity of power-of-two order
  // is, makes the network three base-field networks, one per coefficient, as
  // long as every coefficient is canonical: the Felt product sums raw words
  // of a factor before it reduces them, and a sum of words above p is not
  // their sum mod p.
  const bool base_root = root[1].value == 0 && root[2].value == 0;
  if (!base_root || !std::ranges::all_of(input, [](const Felt& x) { return canonical(x); })) {
    network(input, root, output);
    return;
  }
  const uint64_t n = input.size();
  const Twiddles tw(root[0], n);
  const scratch::Buffer<Belt> plane(n);
  const scratch::Buffer<Belt> values(n);
  for (size_t c = 0; c < 3; ++c) {
    for (uint64_t i = 0; i < n; ++i) plane.span()[i] = input[i][c];
    fast_ntt(plane.span().data(), values.span().data(), n, tw, fastest_lanes());
    for (uint64_t i = 0; i < n; ++i) output[i][c] = values.span()[i];
  }
}

namespace {

// The transform length of a product of `length` coefficients and its root.
struct ProductDomain {
  uint64_t n;
  Belt root;
};

// Fatal unless the product of a and b has out's length.
ProductDomain product_domain(size_t a, size_t b, size_t out) {
  if (a == 0 || b == 0 || out != a + b - 1) {
    fatal("product length differs from its factors'");
  }
  const uint64_t n = std::bit_ceil(out);
  const auto root = Belt::ordered_root(n);
  if (!root) fatal("product too long for a transform");
  return {n, *root};
}

// The transform of one coefficient plane (the Belts reduced below p, or
// component c of the Felts) padded with zeros to n.
template <class T>
void transform_plane(std::span<const T> coefficients, size_t c, uint64_t n, const Twiddles& tw,
                     Belt* padded, Belt* values) {
  for (size_t i = 0; i < coefficients.size(); ++i) {
    if constexpr (std::is_same_v<T, Belt>) {
      padded[i] = poly::reduce64(coefficients[i]);
    } else {
      padded[i] = coefficients[i][c];
    }
  }
  std::fill(padded + coefficients.size(), padded + n, Belt(0));
  fast_ntt(padded, values, n, tw, fastest_lanes());
}

}  // namespace

void multiply(std::span<const Belt> a, std::span<const Belt> b, std::span<Belt> out) {
  const auto [n, root] = product_domain(a.size(), b.size(), out.size());
  const scratch::Buffer<Belt> padded(n);
  const scratch::Buffer<Belt> values(n);
  const scratch::Buffer<Belt> other(n);
  {
    const Twiddles tw(root, n);
    transform_plane(a, 0, n, tw, padded.span().data(), values.span().data());
    transform_plane(b, 0, n, tw, padded.span().data(), other.span().data());
  }
  for (uint64_t i = 0; i < n; ++i) values.span()[i] = poly::bmul(values.span()[i], other.span()[i]);
  // The inverse transform: the same network with the inverse root, over n.
  fast_ntt(values.span().data(), padded.span().data(), n, Twiddles(poly::binv(root), n),
           fastest_lanes());
  const Belt scale = poly::binv(Belt(n));
  for (uint64_t i = 0; i < out.size(); ++i) out[i] = poly::bmul(padded.span()[i], scale);
}

void multiply(std::span<const Felt> a, std::span<const Felt> b, std::span<Felt> out) {
  // The transform is linear over the base field, so a Felt vector transforms
  // coefficient plane by plane, and the pointwise products are Felt products.
  const auto [n, root] = product_domain(a.size(), b.size(), out.size());
  const scratch::Buffer<Belt> padded(n);
  const scratch::Buffer<Felt> values(n);
  const scratch::Buffer<Felt> other(n);
  const scratch::Buffer<Belt> plane(n);
  {
    const Twiddles tw(root, n);
    for (size_t c = 0; c < 3; ++c) {
      transform_plane(a, c, n, tw, padded.span().data(), plane.span().data());
      for (uint64_t i = 0; i < n; ++i) values.span()[i][c] = plane.span()[i];
      transform_plane(b, c, n, tw, padded.span().data(), plane.span().data());
      for (uint64_t i = 0; i < n; ++i) other.span()[i][c] = plane.span()[i];
    }
  }
  for (uint64_t i = 0; i < n; ++i) values.span()[i] = poly::fmul(values.span()[i], other.span()[i]);
  const Twiddles inverse(poly::binv(root), n);
  const Belt scale = poly::binv(Belt(n));
  for (size_t c = 0; c < 3; ++c) {
    for (uint64_t i = 0; i < n; ++i) padded.span()[i] = values.span()[i][c];
    fast_ntt(padded.span().data(), plane.span().data(), n, inverse, fastest_lanes());
    for (uint64_t i = 0; i < out.size(); ++i) out[i][c] = poly::bmul(plane.span()[i], scale);
  }
}

}  // namespace prover_jets::form::math::bp_transform

#include "prover_jets/form/math/bpoly.h"

#include <algorithm>
#include <bit>

#include "prover_jets/form/poly.h"

namespace prover_jets::form::poly {

// The inverse is the first column of the adjugate of the multiplication-by-a
// matrix over its determinant, the norm of a (zero only for a = 0):
//   a·1  = ( a0,       a1,      a2)
//   a·x  = (-a2,  a0 + a2,      a1)
//   a·x² = (-a1,  a1 - a2, a0 + a2)
// This is the unique inverse the Euclidean algorithm also finds, at a fixed
// cost of a dozen products and one base-field inverse, with no scratch.
Felt finv(const Felt& a) {
  const Belt a0 = reduce64(a[0]);
  const Belt a1 = reduce64(a[1]);
  const Belt a2 = reduce64(a[2]);
  const Belt a02 = badd(a0, a2);
  const Belt c0 = bsub(bmul(a02, a02), bmul(bsub(a1, a2), a1));
  const Belt c1 = bsub(bmul(a2, bsub(a1, a2)), bmul(a1, a02));
  const Belt c2 = bsub(bmul(a1, a1), bmul(a02, a2));
  const Belt norm = bsub(bsub(bmul(a0, c0), bmul(a2, c1)), bmul(a1, c2));
  const Belt scale = binv(norm);
  return {bmul(c0, scale), bmul(c1, scale), bmul(c2, scale)};
}

}  // namespace prover_jets::form::poly

namespace prover_jets::form::math::bpoly {
namespace {

constexpr uint64_t reverse_bits(uint64_t x) {
  x = ((x >> 1) & 0x5555'5555'5555'5555ULL) | ((x & 0x5555'5555'5555'5555ULL) << 1);
  x = ((x >> 2) & 0x3333'3333'3333'3333ULL) | ((x & 0x3333'3333'3333'3333ULL) << 2);
  x = ((x >> 4) & 0x0f0f'0f0f'0f0f'0f0fULL) | ((x & 0x0f0f'0f0f'0f0f'0f0fULL) << 4);
  return std::byteswap(x);
}

constexpr uint64_t TABLE_LENGTHS[] = {4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 65536};

BitReverseMap build_table() {
  BitReverseMap table;
  for (const uint64_t n : TABLE_LENGTHS) {
    table.emplace(n, bit_reverse_indices(static_cast<uint32_t>(std::countr_zero(n)), n));
  }
  return table;
}

}  // namespace

const BitReverseMap& BitReverseTable::map() const {
  // A function-local static: the first caller builds it, concurrent callers wait.
  static const BitReverseMap table = build_table();
  return table;
}

std::optional<std::span<const uint64_t>> bit_reverse_table_get(uint64_t n) {
  const BitReverseMap& table = BIT_REVERSE_TABLE.map();
  const auto found = table.find(n);
  if (found == table.end()) return std::nullopt;
  return std::span<const uint64_t>(found->second);
}

uint64_t reverse_low_bits(uint64_t x, uint32_t k) {
  // Reversing all 64 bits and shifting by 64 - k keeps the k low bits; a
  // shift by 64 would be undefined, so k = 0 (always 0) is its own case.
  return k == 0 ? 0 : reverse_bits(x) >> (64 - k);
}

std::vector<uint64_t> bit_reverse_indices(uint32_t k, uint64_t n) {
  std::vector<uint64_t> indices(n);
  const uint32_t bits = std::min<uint32_t>(k, 64);
  for (uint64_t i = 0; i < n; ++i) indices[i] = reverse_low_bits(i, bits);
  return indices;
}

std::vector<uint64_t> bit_reverse_permutation(uint64_t n) {
  if (const auto cached = bit_reverse_table_get(n)) {
    return {cached->begin(), cached->end()};
  }
  return bit_reverse_indices(static_cast<uint32_t>(std::countr_zero(n)), n);
}

}  // namespace prover_jets::form::math::bpoly

#include "vm_crypto/edwards.h"

#include <algorithm>

namespace vm_crypto::edwards {
namespace {

using u128 = unsigned __int128;

constexpr uint64_t kMask51 = (uint64_t{1} << 51) - 1;

// An integer mod p = 2^255 - 19 in five 51-bit limbs, least significant first.
// Every operation leaves its limbs below 2^52, which keeps the products of
// mul() inside 128 bits.
struct Fe {
  std::array<uint64_t, 5> limb{};
};

constexpr Fe fe_small(uint64_t value) { return Fe{{value, 0, 0, 0, 0}}; }

Fe carried(std::array<u128, 5> r) {
  for (int i = 0; i < 4; ++i) {
    r[i + 1] += r[i] >> 51;
    r[i] &= kMask51;
  }
  r[0] += (r[4] >> 51) * 19;  // 2^255 = 19 (mod p)
  r[4] &= kMask51;
  r[1] += r[0] >> 51;
  r[0] &= kMask51;
  Fe out;
  for (int i = 0; i < 5; ++i) out.limb[i] = static_cast<uint64_t>(r[i]);
  return out;
}

Fe add(const Fe& a, const Fe& b) {
  std::array<u128, 5> r;
  for (int i = 0; i < 5; ++i) r[i] = u128{a.limb[i]} + b.limb[i];
  return carried(r);
}

// a + 2p - b, so that no limb goes below zero.
Fe sub(const Fe& a, const Fe& b) {
  constexpr std::array<uint64_t, 5> two_p = {2 * (kMask51 - 18), 2 * kMask51, 2 * kMask51,
                                             2 * kMask51, 2 * kMask51};
  std::array<u128, 5> r;
  for (int i = 0; i < 5; ++i) r[i] = u128{a.limb[i]} + two_p[i] - b.limb[i];
  return carried(r);
}

Fe mul(const Fe& a, const Fe& b) {
  const auto& x = a.limb;
  const auto& y = b.limb;
  const uint64_t y1 = 19 * y[1], y2 = 19 * y[2], y3 = 19 * y[3], y4 = 19 * y[4];
  auto m = [](uint64_t s, uint64_t t) { return u128{s} * t; };
  return carried({
      m(x[0], y[0]) + m(x[1], y4) + m(x[2], y3) + m(x[3], y2) + m(x[4], y1),
      m(x[0], y[1]) + m(x[1], y[0]) + m(x[2], y4) + m(x[3], y3) + m(x[4], y2),
      m(x[0], y[2]) + m(x[1], y[1]) + m(x[2], y[0]) + m(x[3], y4) + m(x[4], y3),
      m(x[0], y[3]) + m(x[1], y[2]) + m(x[2], y[1]) + m(x[3], y[0]) + m(x[4], y4),
      m(x[0], y[4]) + m(x[1], y[3]) + m(x[2], y[2]) + m(x[3], y[1]) + m(x[4], y[0]),
  });
}

// base^exponent with the exponent as 32 little-endian bytes below 2^255.
Fe pow(const Fe& base, const std::array<uint8_t, 32>& exponent) {
  Fe result = fe_small(1);
  for (int bit = 254; bit >= 0; --bit) {
    result = mul(result, result);
    if ((exponent[bit / 8] >> (bit % 8)) & 1) result = mul(result, base);
  }
  return result;
}

uint64_t load64(std::span<const uint8_t, 32> bytes, size_t at) {
  uint64_t word = 0;
  for (size_t i = 0; i < 8; ++i) word |= uint64_t{bytes[at + i]} << (8 * i);
  return word;
}

// The low 255 bits; bit 255 is the caller's business.
Fe from_bytes(std::span<const uint8_t, 32> bytes) {
  const uint64_t w0 = load64(bytes, 0), w1 = load64(bytes, 8), w2 = load64(bytes, 16),
                 w3 = load64(bytes, 24);
  return Fe{{w0 & kMask51, (w0 >> 51 | w1 << 13) & kMask51, (w1 >> 38 | w2 << 26) & kMask51,
             (w2 >> 25 | w3 << 39) & kMask51, (w3 >> 12) & kMask51}};
}

// The canonical encoding: the representative below p.
std::array<uint8_t, 32> to_bytes(const Fe& a) {
  Fe h = carried({a.limb[0], a.limb[1], a.limb[2], a.limb[3], a.limb[4]});
  auto& l = h.limb;
  // q = 1 exactly when h >= p, i.e. when h + 19 reaches 2^255.
  uint64_t q = (l[0] + 19) >> 51;
  for (int i = 1; i < 5; ++i) q = (l[i] + q) >> 51;
  l[0] += 19 * q;
  for (int i = 0; i < 4; ++i) {
    l[i + 1] += l[i] >> 51;
    l[i] &= kMask51;
  }
  l[4] &= kMask51;
  const std::array<uint64_t, 4> words = {l[0] | l[1] << 51, l[1] >> 13 | l[2] << 38,
                                         l[2] >> 26 | l[3] << 25, l[3] >> 39 | l[4] << 12};
  std::array<uint8_t, 32> out;
  for (size_t i = 0; i < 32; ++i) out[i] = static_cast<uint8_t>(words[i / 8] >> (8 * (i % 8)));
  return out;
}

bool equal(const Fe& a, const Fe& b) { return to_bytes(a) == to_bytes(b); }

// Little-endian exponents: p - 2 = 2^255 - 21 (inversion) and (p - 1) / 2 =
// 2^254 - 10 (Euler's criterion).
constexpr std::array<uint8_t, 32> exponent_of(uint8_t low, uint8_t high) {
  std::array<uint8_t, 32> bytes{};
  std::ranges::fill(bytes, 0xff);
  bytes[0] = low;
  bytes[31] = high;
  return bytes;
}
constexpr auto kInverse = exponent_of(0xeb, 0x7f);
constexpr auto kHalfOrder = exponent_of(0xf6, 0x3f);

Fe invert(const Fe& a) { return pow(a, kInverse); }

// The curve constant d = -121665 / 121666.
const Fe& curve_d() {
  static const Fe d = mul(sub(fe_small(0), fe_small(121665)), invert(fe_small(121666)));
  return d;
}

// Whether -x^2 + y^2 = 1 + d x^2 y^2 has a root x of the given sign:
// x^2 = (y^2 - 1) / (d y^2 + 1), where the denominator never vanishes.
bool has_x(const Fe& y, bool x_negative) {
  const Fe one = fe_small(1);
  const Fe yy = mul(y, y);
  const Fe numerator = sub(yy, one);
  const Fe zero = fe_small(0);
  if (equal(numerator, zero)) return !x_negative;  // x = 0 has no negative form
  const Fe denominator = add(mul(curve_d(), yy), one);
  // numerator / denominator is a square exactly when numerator * denominator is.
  return equal(pow(mul(numerator, denominator), kHalfOrder), one);
}

}  // namespace

std::optional<std::array<uint8_t, 32>> montgomery_u(std::span<const uint8_t, 32> compressed) {
  const bool x_negative = (compressed[31] & 0x80) != 0;
  const Fe y = from_bytes(compressed);
  std::array<uint8_t, 32> y_bytes;
  std::ranges::copy(compressed, y_bytes.begin());
  y_bytes[31] &= 0x7f;
  if (to_bytes(y) != y_bytes) return std::nullopt;  // y >= p
  if (!has_x(y, x_negative)) return std::nullopt;
  const Fe one = fe_small(1);
  // For y = 1 the inverse of 0 comes out as 0, so u = 0.
  return to_bytes(mul(add(one, y), invert(sub(one, y))));
}

}  // namespace vm_crypto::edwards

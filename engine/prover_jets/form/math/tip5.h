#pragma once
// The Tip5 permutation of a 16-word state over the base field, and the
// Montgomery form (R = 2^64) in which the hashes keep their states.
//
// A round is: the S-box layer (elements 0-3 byte by byte through the table
// T[x] = ((x + 1)^3 - 1) mod 257, elements 4-15 raised to the 7th power of the
// stored word), the circulant linear layer, then the round constants added to
// the stored words. Nothing converts in or out of Montgomery form inside the
// permutation: it is defined on the stored words as they are.
//
// `permute` runs the rounds of tip5_rounds.h, with AVX2 where the processor has
// it; tip5_literal.h keeps the rounds as written, the reference it matches.

#include <array>
#include <cstddef>
#include <cstdint>

#include "prover_jets/form/math/lanes.h"
#include "prover_jets/form/poly.h"

namespace prover_jets::form::math::tip5 {

inline constexpr size_t STATE_SIZE = 16;
inline constexpr size_t RATE = 10;
inline constexpr size_t DIGEST_LENGTH = 5;
inline constexpr size_t ROUNDS = 7;

using State = std::array<uint64_t, STATE_SIZE>;

// R mod p, the stored form of 1, and R^2 mod p.
inline constexpr uint64_t MONTGOMERY_ONE = 0xffff'ffffULL;
inline constexpr uint64_t R2 = 0xffff'fffe'0000'0001ULL;
// Montgomery reductions take values below p·2^64.
inline constexpr unsigned __int128 MONTGOMERY_BOUND =
    static_cast<unsigned __int128>(poly::P) << 64;

// x·2^-64 mod p for x below p·2^64. With q = x·p^-1 mod 2^64 the low words of
// x and q·p agree, so (x - q·p) / 2^64 is the difference of the high words,
// corrected by p when it goes negative. p^-1 mod 2^64 is 2^32 + 1.
constexpr uint64_t mont_reduction(unsigned __int128 x) {
  const auto low = static_cast<uint64_t>(x);
  const auto high = static_cast<uint64_t>(x >> 64);
  const uint64_t q = low * ((uint64_t{1} << 32) + 1);
  const auto qp_high =
      static_cast<uint64_t>((static_cast<unsigned __int128>(q) * poly::P) >> 64);
  const uint64_t t = high - qp_high;
  return high < qp_high ? t + poly::P : t;
}

constexpr uint64_t montiply(uint64_t a, uint64_t b) {
  return mont_reduction(static_cast<unsigned __int128>(a) * b);
}

// Any word; one of p or more is reduced on the way.
constexpr uint64_t montify(uint64_t x) { return montiply(x, R2); }

// T[x] = ((x + 1)^3 - 1) mod 257: the S-box of elements 0-3, byte by byte.
inline constexpr std::array<uint8_t, 256> BYTE_TABLE = [] {
  std::array<uint8_t, 256> table{};
  for (uint32_t x = 0; x < 256; ++x) table[x] = static_cast<uint8_t>(((x + 1) * (x + 1) * (x + 1) - 1) % 257);
  return table;
}();

// The S-box of elements 0-3: each byte of the stored word through the table.
constexpr uint64_t split_and_lookup(uint64_t word) {
  uint64_t result = 0;
  for (unsigned k = 0; k < 8; ++k) {
    result |= static_cast<uint64_t>(BYTE_TABLE[(word >> (8 * k)) & 0xff]) << (8 * k);
  }
  return result;
}

// The linear layer: s'[i] = sum over j of MULTIPLIERS[(j - i) mod 16]·s[j].
inline constexpr std::array<uint64_t, STATE_SIZE> MULTIPLIERS = {
    61402, 17845, 26798, 59689, 12021, 40901, 41351, 27521,
    56951, 12034, 53865, 43244, 7454,  33823, 28750, 1108};

// Added to the stored words after the linear layer, 16 per round.
inline constexpr std::array<uint64_t, STATE_SIZE * ROUNDS> ROUND_CONSTANTS = {
    // round 0
    0x5e8caa078ef4b766ULL, 0x845e2b1b9527aaa0ULL, 0x72b98fd0dc61a27fULL, 0x8ea94dc99dd6176bULL,
    0xdfef38a090a906a0ULL, 0xa2125ec1503b8d24ULL, 0xfc427968019c2a98ULL, 0x763a4f578003d32bULL,
    0xd409acf8b5afdd3fULL, 0x4dc9116f9a3e7df0ULL, 0x2d53725dcfe7d045ULL, 0xeb9af8d4eb30664cULL,
    0x07fcb48ee1b42d6eULL, 0xc2667fbe52129136ULL, 0xeb4283153f0104c1ULL, 0x947d63eba6bcbeefULL,
    // round 1
    0xe1da01d9f5aadb38ULL, 0xe1e423e5d2235ad0ULL, 0xd7d22e81dded7e4aULL, 0xf61d69faa2af4800ULL,
    0x9395d901be0f8562ULL, 0xc5647bf290645a32ULL, 0x8a1b22641b58a7e2ULL, 0xba1bbf7532a0d699ULL,
    0xd72a3d09fe832c16ULL, 0xdb1bc1d2dc60cfc6ULL, 0x6494083a0b199141ULL, 0xd7bdf271ccfcdf05ULL,
    0x64b7350ce811bcf7ULL, 0x2488f27e4c866bb5ULL, 0x4be59c81fff564e4ULL, 0x2f4c4b49c8769036ULL,
    // round 2
    0x58ec16d5fdfd3114ULL, 0x922ae5b85b941248ULL, 0x8a422b85f75a9215ULL, 0xd0204131f372b9f3ULL,
    0x73d7894911b1b106ULL, 0x1976334d18fc78dcULL, 0x7bc71ad9186870c6ULL, 0xf924c6eadfe47edcULL,
    0x90afbcebeba52b04ULL, 0x318ef6f613bfe2d2ULL, 0x9b6293e298c1e090ULL, 0xf777e9bb287cc053ULL,
    0x668089abc2c826d7ULL, 0x00aee9aa0f4b8b91ULL, 0xdac2be2454519e44ULL, 0x61bbddc24f09d975ULL,
    // round 3
    0xcf223188abb1e7a1ULL, 0x4fa0fe6bcb1926f7ULL, 0x54d270c63507a0d3ULL, 0x6270c5c1278d583dULL,
    0xb37dfa74ca05b03cULL, 0x0ba9d02d7cc83607ULL, 0x23fdf8a37086dcffULL, 0x0b2dd3f82cb627beULL,
    0x0932a7ff868540abULL, 0x0f062476193576ceULL, 0x1f5faab4f0562037ULL, 0xfc0bba0f790f50e1ULL,
    0x9eb5701498566743ULL, 0x7f130725c49d81eaULL, 0xbdff0c1faf44465aULL, 0xe44c031949dd3d53ULL,
    // round 4
    0x2fc820ba9f6f8bc7ULL, 0xbb87aa923544c0e2ULL, 0xb1280a4504f7c55dULL, 0xe9f229d450ed29d9ULL,
    0x3d1d816f161f909eULL, 0xe29816025b902a6cULL, 0x85919154ac823dfdULL, 0xa3bb714d9de350d9ULL,
    0x42b358c9ecae4096ULL, 0xbf5db42e8189c579ULL, 0x6fb10ee6a35a9147ULL, 0xd5a40ec83f64a3daULL,
    0x4ab010603c3fa911ULL, 0x3f19325ab8b3b56dULL, 0xefe4ca382925b66bULL, 0xeb0ac21e80583a6aULL,
    // round 5
    0x99988bd3b53a433eULL, 0x4d1b2a120f66b54cULL, 0x35a735e7c8c6ae7fULL, 0x1e8b8e99644752efULL,
    0x96012c533c31ee2cULL, 0x813e5d8dcd167030ULL, 0xf10c6f400295defaULL, 0xb3c462396f08c04dULL,
    0xe5e081bded27e86fULL, 0x54e4040b726341fbULL, 0x210746ff46964550ULL, 0x8966248a7a06c5cbULL,
    0xc64de784d637dbe0ULL, 0xa7ff55526e04ed1fULL, 0xc3dd6725867ff63cULL, 0xba88b74c0411eb86ULL,
    // round 6
    0x73d5a463a96e002dULL, 0xb5ee504135e071edULL, 0xe148d4a0d8fe2170ULL, 0x339570a14b80d45fULL,
    0x37e66a8f45a221a3ULL, 0xeaef8d626fa5e21bULL, 0x06c07a56bf557e53ULL, 0xf64746013091212cULL,
    0x3aba48c2ec31e3f4ULL, 0x9e39b3444e4690b6ULL, 0xa6987c8f2ef3136fULL, 0x1a17f217cfa1e749ULL,
    0x682d5c8234ce76bcULL, 0x16fcda7f98901603ULL, 0x6b66c06c2ff63504ULL, 0xf90a9d15c79834dfULL,
};

// The seven rounds of ROUND_CONSTANTS in place, with the fastest lanes the
// processor has. Words of p or more are taken as they are: the first S-box
// reads their bytes, the power map and the linear layer their values modulo
// p; every word that leaves is below p.
void permute(State& state);
// The same with the given lanes; fatal where the processor lacks them.
void permute(State& state, lanes::Lanes lanes);

}  // namespace prover_jets::form::math::tip5

#include "prover_jets/form/math/bp_transform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "prover_jets/form/math/scratch.h"
#include "vm/panic.h"

namespace prover_jets::form::math::bp_transform {
namespace {

using poly::Belt;
using poly::Felt;
using poly::P;

// Mostly canonical words, with raw words at and above p mixed in.
std::vector<Belt> random_belts(std::mt19937_64& random, uint64_t n) {
  std::vector<Belt> out(n);
  for (Belt& b : out) {
    const uint64_t word = random();
    b = Belt(word % 8 == 0 ? P + word % (uint64_t{1} << 32) - 1 : word % P);
  }
  return out;
}

std::vector<Felt> random_felts(std::mt19937_64& random, uint64_t n) {
  std::vector<Felt> out(n);
  for (Felt& f : out) f = Felt(random() % P, random() % P, random() % P);
  return out;
}

std::vector<Lanes> every_lanes() {
  std::vector<Lanes> lanes{Lanes::Scalar};
  if (lanes_supported(Lanes::Avx2)) lanes.push_back(Lanes::Avx2);
  return lanes;
}

// Lengths on both sides of the block (2^12) and of each group of later
// stages (2^20), with ordered roots, arbitrary roots and a raw root.
TEST(Ntt, FastTransformGivesTheLiteralNetworksWords) {
  std::mt19937_64 random(1);
  for (uint32_t k = 0; k <= 21; ++k) {
    if (k > 14 && k != 19 && k != 20 && k != 21) continue;
    const uint64_t n = uint64_t{1} << k;
    const std::vector<Belt> input = random_belts(random, n);
    for (const Belt root : {*Belt::ordered_root(n), Belt(random() % P), Belt(P + 5)}) {
      std::vector<Belt> expected(n);
      literal_ntt(input, root, expected);
      for (const Lanes lanes : every_lanes()) {
        std::vector<Belt> got(n);
        ntt(input, root, got, lanes);
        EXPECT_EQ(got, expected) << "n " << n << " root " << root.value << " lanes "
                                 << static_cast<int>(lanes);
      }
    }
  }
}

// Raw words among zeros, with the root 1, whose products are reductions
// alone: raw words then survive butterflies and reach the output, where
// random input would almost never keep one past the first stage. A lone raw
// first word reaches the last output; more raw words meet in between.
TEST(Ntt, FastTransformKeepsTheLiteralNetworksRawWords) {
  std::mt19937_64 random(4);
  const uint64_t top = ~uint64_t{0};
  for (const uint32_t k : {2u, 4u, 5u, 6u, 7u, 12u, 13u, 16u, 20u}) {
    const uint64_t n = uint64_t{1} << k;
    std::vector<Belt> lone(n);
    lone[0] = Belt(top);
    std::vector<Belt> scattered = lone;
    for (int i = 0; i < 16; ++i) scattered[random() % n] = Belt(P + random() % (top - P + 1));
    for (const std::vector<Belt>* input : {&lone, &scattered}) {
      std::vector<Belt> expected(n);
      literal_ntt(*input, Belt(1), expected);
      if (input == &lone) {
        ASSERT_EQ(expected[n - 1].value, top);
      }
      for (const Lanes lanes : every_lanes()) {
        std::vector<Belt> got(n);
        ntt(*input, Belt(1), got, lanes);
        EXPECT_EQ(got, expected) << "n " << n << " lanes " << static_cast<int>(lanes);
      }
    }
  }
}

TEST(Ntt, AsksForLanesOfTheSameLength) {
  const std::vector<Belt> input(4);
  std::vector<Belt> output(8);
  EXPECT_THROW(ntt(input, Belt(1), output), vm::Panic);
}

// With a root in the base field and canonical coefficients, the Felt
// transform is the base-field transform of each coefficient plane.
TEST(Ntt, FeltTransformWithABaseRootGoesPlaneByPlane) {
  std::mt19937_64 random(2);
  for (const uint64_t n : {uint64_t{1}, uint64_t{2}, uint64_t{64}, uint64_t{8192}}) {
    const std::vector<Felt> input = random_felts(random, n);
    const Belt root = *Belt::ordered_root(n);
    std::vector<Felt> got(n);
    ntt(input, Felt(root, Belt(0), Belt(0)), got);
    for (size_t c = 0; c < 3; ++c) {
      std::vector<Belt> plane(n);
      for (uint64_t i = 0; i < n; ++i) plane[i] = input[i][c];
      std::vector<Belt> expected(n);
      literal_ntt(plane, root, expected);
      for (uint64_t i = 0; i < n; ++i) ASSERT_EQ(got[i][c], expected[i]) << n << " " << i;
    }
  }
}

template <class T, class Add, class Mul>
std::vector<T> schoolbook(const std::vector<T>& a, const std::vector<T>& b, Add add, Mul mul) {
  std::vector<T> out(a.size() + b.size() - 1);
  for (size_t i = 0; i < a.size(); ++i) {
    for (size_t j = 0; j < b.size(); ++j) out[i + j] = add(out[i + j], mul(a[i], b[j]));
  }
  return out;
}

TEST(Multiply, GivesTheSchoolbookProduct) {
  std::mt19937_64 random(3);
  for (const auto& [la, lb] : {std::pair<uint64_t, uint64_t>{1, 1}, {1, 9}, {64, 64}, {65, 300},
                               {1000, 1025}, {4097, 3}}) {
    const std::vector<Belt> a = random_belts(random, la);
    const std::vector<Belt> b = random_belts(random, lb);
    std::vector<Belt> got(la + lb - 1);
    multiply(a, b, got);
    EXPECT_EQ(got, schoolbook(a, b, poly::badd, poly::bmul)) << la << " x " << lb;
    const std::vector<Felt> fa = random_felts(random, la);
    const std::vector<Felt> fb = random_felts(random, lb);
    std::vector<Felt> fgot(la + lb - 1);
    multiply(fa, fb, fgot);
    EXPECT_EQ(fgot, schoolbook(fa, fb, poly::fadd, poly::fmul)) << la << " x " << lb;
  }
}

// Each thread has its own scratch; a fresh thread shows how it grows.
TEST(Scratch, ADemandPastTheRegionFitsItOnTheNextCall) {
  std::thread([] {
    for (int call = 0; call < 2; ++call) {
      uint64_t* small = scratch::take(100);
      uint64_t* large = scratch::take(1000);
      // The region is empty on the first call; on the second it holds both.
      if (call == 1) {
        EXPECT_EQ(large, small + 104);
      }
      EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 64, 0u);
      scratch::release(large);
      scratch::release(small);
    }
    uint64_t* first = scratch::take(8);
    uint64_t* second = scratch::take(8);
    EXPECT_THROW(scratch::release(first), vm::Panic);
    scratch::release(second);
    scratch::release(first);
  }).join();
}

TEST(Scratch, TheRegionStopsGrowingAtWhatAThreadKeeps) {
  std::thread([] {
    scratch::release(scratch::take(scratch::KEPT_WORDS + 8));
    uint64_t* kept = scratch::take(scratch::KEPT_WORDS - 8);
    uint64_t* last = scratch::take(8);
    uint64_t* past = scratch::take(8);
    EXPECT_EQ(last, kept + scratch::KEPT_WORDS - 8);
    EXPECT_NE(past, last + 8);
    scratch::release(past);
    scratch::release(last);
    scratch::release(kept);
  }).join();
}

}  // namespace
}  // namespace prover_jets::form::math::bp_transform

/*
 * Tests base-field (`Belt`) and cubic-extension (`Felt`) arithmetic against fixed known answers
 * and a 128-bit reference product. Inputs may be raw 64-bit words at or above p. Each operation
 * must still return the reduced value, and inverting or dividing by zero must give zero. The
 * extension cases fix the reduction rule: x · x^2 = x - 1, so x^3 is replaced by x - 1.
 */
#include "prover_jets/form/poly.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace prover_jets::form::poly {
namespace {

// The largest raw word is above p, so the cases using it cover inputs that are not reduced.
constexpr uint64_t MAX = ~uint64_t{0};

// Holds a computed value next to the canonical word it must equal; the name labels any failure.
struct BeltCase {
  const char* name;
  Belt actual;
  uint64_t expected;
};

// Raw inputs are reduced by badd (P + 0 gives 0) but not by bsub (P - 0 keeps P). Other
// conventions fixed here: bpow(0, 0) is 1, binv(0) is 0, and 2^64 reduces to 0xffffffff.
TEST(BeltArithmetic, MatchesKnownAnswers) {
  const BeltCase cases[] = {
      {"badd wraps at p", badd(Belt(P - 1), Belt(1)), 0},
      {"badd of canonical", badd(Belt(3), Belt(4)), 7},
      {"badd of p reduces", badd(Belt(P), Belt(0)), 0},
      {"badd of p and 5", badd(Belt(P), Belt(5)), 5},
      {"badd of raw maxima", badd(Belt(MAX), Belt(MAX)), 0xfffffffd},
      {"bsub borrows", bsub(Belt(0), Belt(1)), P - 1},
      {"bsub keeps raw p", bsub(Belt(P), Belt(0)), P},
      {"bneg of zero", bneg(Belt(0)), 0},
      {"bneg of one", bneg(Belt(1)), P - 1},
      {"bneg of p", bneg(Belt(P)), 0},
      {"bmul of -1 squared", bmul(Belt(P - 1), Belt(P - 1)), 1},
      {"bmul of raw maximum", bmul(Belt(MAX), Belt(1)), 0xfffffffe},
      {"bmul of random words", bmul(Belt(0x95e60af593bd04cf), Belt(0xcb1e29c658cda14)),
       0x297abd360597fd1b},
      {"bmul of 2^63 squared", bmul(Belt(uint64_t{1} << 63), Belt(uint64_t{1} << 63)),
       0xfffffffec0000001},
      {"bpow zero to zero", bpow(Belt(0), 0), 1},
      {"bpow to one is identity", bpow(Belt(12345), 1), 12345},
      {"bpow to one reduces p", bpow(Belt(P), 1), 0},
      {"bpow 2^64", bpow(Belt(2), 64), 0xffffffff},
      {"bpow of random word", bpow(Belt(0x95e60af593bd04cf), 0xdeadbeef), 0xdfd3e8309561de67},
      {"binv of two", binv(Belt(2)), (P + 1) / 2},
      {"binv of zero", binv(Belt(0)), 0},
      {"binv of random word", binv(Belt(0x95e60af593bd04cf)), 0x48df301627cfefc9},
      {"two times its inverse", bmul(Belt(2), binv(Belt(2))), 1},
  };
  // Compares the raw word, so a result equal to p but left unreduced fails where 0 is expected.
  for (const auto& c : cases) EXPECT_EQ(c.actual.value, c.expected) << c.name;
}

// The reference widens to 128 bits, where any product of two 64-bit words fits, and then reduces
// mod P. The fixed edge words sit around p, 2^32 and 2^64; seed 42 makes the 10000 random pairs
// the same on every run.
TEST(BeltArithmetic, BmulMatchesWideModulo) {
  std::mt19937_64 random(42);
  const uint64_t edges[] = {0, 1, P - 1, P, P + 1, MAX, uint64_t{1} << 32, 0xffffffff};
  // The hex output prints both operands of a mismatch so the case can be reproduced.
  auto check = [](uint64_t a, uint64_t b) {
    const auto expected = static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b % P);
    EXPECT_EQ(bmul(Belt(a), Belt(b)).value, expected) << std::hex << a << " * " << b;
  };
  for (const uint64_t a : edges) {
    for (const uint64_t b : edges) check(a, b);
  }
  for (int i = 0; i < 10000; ++i) check(random(), random());
}

// Same idea as BeltCase, but the expected value is a full element compared coefficient by
// coefficient.
struct FeltCase {
  const char* name;
  Felt actual;
  Felt expected;
};

// Felt(c0, c1, c2) is c0 + c1·x + c2·x^2, with x^3 = x - 1. Worked example: (1 + 2x + 3x^2)^2 = 1
// + 4x + 10x^2 + 12x^3 + 9x^4, which reduces to -11 + 7x + 19x^2. Likewise x · (1 - x^2) = x - (x
// - 1) = 1, which is why finv(x) is 1 - x^2.
TEST(FeltArithmetic, MatchesKnownAnswers) {
  const Felt x(0, 1, 0);
  const Felt x2(0, 0, 1);
  const Felt a(0xf2a74de452e6b438, 0x6513270e269e0d37, 0x0c5c7fd0a6a3a450);
  const Felt b(0xd23f0824128b2f33, 0x1818e811892f902b, 0x9531985d5d9dc9f8);
  const FeltCase cases[] = {
      {"x times x^2 is x - 1", fmul(x, x2), {P - 1, 1, 0}},
      {"x^2 squared is x^2 - x", fmul(x2, x2), {0, P - 1, 1}},
      {"random product", fmul(a, b), {0x5108b56ac9c35a5b, 0xfa38c63ce83d7315, 0x20e1bcea41901301}},
      {"fadd coefficient-wise", fadd(Felt(P - 1, 1, 2), Felt(1, 2, 3)), {0, 3, 5}},
      {"fsub coefficient-wise", fsub(Felt(0, 5, 2), Felt(1, 2, 3)), {P - 1, 3, P - 1}},
      {"fneg coefficient-wise", fneg(Felt(0, 1, P - 1)), {0, P - 1, 1}},
      {"fpow to zero", fpow(Felt::zero(), 0), Felt::one()},
      {"fpow to one", fpow(a, 1), a},
      {"fpow squares", fpow(Felt(1, 2, 3), 2), {P - 11, 7, 19}},
      {"fpow of random element",
       fpow(a, 12345),
       {0xf9c5bafa2c4968f5, 0x8f2ad5629503f709, 0xa0a629a796c5eda7}},
      {"finv of one", finv(Felt::one()), Felt::one()},
      {"finv of two", finv(Felt(2, 0, 0)), {(P + 1) / 2, 0, 0}},
      {"finv of x is 1 - x^2", finv(x), {1, 0, P - 1}},
      {"finv of x^2", finv(x2), {1, P - 1, P - 1}},
      {"finv of random element",
       finv(a),
       {0xc3e144ac7891a84c, 0xc663ae291ed0e435, 0x3626a6ad199e2366}},
      {"finv of zero", finv(Felt::zero()), Felt::zero()},
      {"finv reduces raw p", finv(Felt(P, 0, 0)), Felt::zero()},
      {"finv reduces raw p + 2", finv(Felt(P + 2, 0, 0)), {(P + 1) / 2, 0, 0}},
      {"fdiv by zero", fdiv(a, Felt::zero()), Felt::zero()},
      {"fdiv by itself", fdiv(a, a), Felt::one()},
  };
  // Each coefficient is checked on its own, so a failure names the coefficient that differs.
  for (const auto& c : cases) {
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(c.actual[i].value, c.expected[i].value) << c.name << ", coefficient " << i;
    }
  }
}

// Fixed seed 7. Every element built here is canonical and, in practice, nonzero, so a times its
// inverse must be exactly one.
TEST(FeltArithmetic, InverseTimesElementIsOne) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000; ++i) {
    // Every third element has a zero x^2 coefficient, which covers elements of degree at most one.
    const Felt a(random() % P, random() % P, i % 3 == 0 ? 0 : random() % P);
    EXPECT_EQ(fmul(a, finv(a)), Felt::one());
  }
}

}  // namespace
}  // namespace prover_jets::form::poly

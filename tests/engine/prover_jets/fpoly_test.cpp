/*
 * Tests fpdiv_ and fpeval on polynomials of three-limb Felts, whose coefficients are stored lowest
 * degree first. The division tests check fixed quotients for empty and zero operands, exact
 * division by a linear factor, and that the remainder vanishes from the divisor's degree up. They
 * also compare fpdiv_ with a step-by-step long division on the shapes from
 * division_shapes(NEWTON_MIN). Each random test seeds its own mt19937_64, so every run sees the
 * same inputs. The evaluation tests check Horner results and the panic on an empty coefficient
 * list.
 */
#include "prover_jets/form/math/fpoly.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/prover_jets/division_shapes.h"
#include "vm/panic.h"

namespace prover_jets::form::math::fpoly {
namespace {

using poly::Felt;
using poly::P;

using Felts = std::vector<Felt>;

// Each limb is taken modulo P, so every random Felt has all three limbs in [0, P).
Felt random_felt(std::mt19937_64& random) { return {random() % P, random() % P, random() % P}; }

Felts random_felts(std::mt19937_64& random, size_t n) {
  Felts out(n);
  for (Felt& f : out) f = random_felt(random);
  return out;
}

// The schoolbook product, for checking quotients.
Felts product(const Felts& a, const Felts& b) {
  // Degrees add, so factors of lengths m and n give m + n - 1 coefficients; lengths 2 and 3 give
  // 4. Both factors must be nonempty.
  Felts out(a.size() + b.size() - 1);
  for (size_t i = 0; i < a.size(); ++i) {
    for (size_t j = 0; j < b.size(); ++j) {
      // Adds a[i]·b[j] into the coefficient of x^(i+j), using the field's own add and multiply.
      out[i + j] = poly::fadd(out[i + j], poly::fmul(a[i], b[j]));
    }
  }
  return out;
}

// One fixed division: dividend a, divisor b and the expected quotient, each lowest degree first.
struct DivisionCase {
  const char* name;
  Felts a;
  Felts b;
  Felts quotient;
};

TEST(Fpdiv, MatchesKnownQuotients) {
  const Felt r0{4, 5, 6};
  const Felt r1{7, 8, 9};
  const Felt y{2, 3, 4};
  const Felts divisor3{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  // Expected lengths follow a.size() - b.size() + 1, floored at 1. Three coefficients over an
  // empty divisor give 4, five over three give 3, and none over two give 1. An empty, zero or
  // top-zero divisor gives all zeros, and so does a dividend of lower true degree.
  const DivisionCase cases[] = {
      {"empty dividend", {}, {{1, 0, 0}, {1, 0, 0}}, Felts(1)},
      {"empty divisor", Felts(3, Felt{1, 0, 0}), {}, Felts(4)},
      {"both empty", {}, {}, Felts(1)},
      {"lower degree", {r0, r1}, divisor3, Felts(1)},
      {"lower degree, stored long", {r0, r1, {}, {}, {}}, divisor3, Felts(3)},
      {"zero dividend", Felts(4), divisor3, Felts(2)},
      {"zero divisor", {r0, r1, r0}, Felts(2), Felts(2)},
      {"divisor ending in zero", {r0, r1, r0}, {r1, {}}, Felts(2)},
      {"constants",
       {{5, 6, 7}},
       {y},
       {{0xf170d5882809b4ca, 0x1be7bc0e7342bad8, 0x7bc0e8f22bad7f65}}},
      {"long division",
       {{0x452ef05f542441d, 0xaf5570eed8e94b15, 0x36a80bdf0023b682},
        {0xed52a24135b00a54, 0xd650372e90794df, 0x601e5b4578511608},
        {0xb57a6a1dfaf8cda9, 0x6b77730f65bd9acb, 0x90f5380e12b2a414},
        {0x32d03fdda123f501, 0xacc6d8f2c74c7ccf, 0x563e9bed45100358},
        {0x4fab6f3e164f1513, 0x3e0d681552454f1, 0x68f918d8f6cdb2f8}},
       {{0xec3fbf4dc20ef164, 0x2274ea181e34b3f1, 0xb4ff00ae3f1347de},
        {0x2cdf2af19de2bc1, 0x77064c2c0f552c94, 0x7ca07386cc099a1e},
        {0xae9ca08b2d7c5048, 0x303a07b28f2df760, 0x82450164728a6fcf}},
       {{0x3452d45e1413d7cf, 0x4f91b3318713eba6, 0xb64d7b04d558b27a},
        {0x4da0548a6c6e7ae9, 0x9e5ea32e42dda04e, 0x7a8a6afbbdf7ef1},
        {0xf117338557112d74, 0xb0b81aada15b581c, 0x1f2d79d4b9c0b092}}},
  };
  // The case name is streamed so a failure says which case broke.
  for (const DivisionCase& c : cases) EXPECT_EQ(fpdiv_(c.a, c.b), c.quotient) << c.name;
}

TEST(Fpdiv, DividesOutALinearFactor) {
  std::mt19937_64 random(7);
  for (size_t n : {2, 3, 17}) {
    Felts dividend = random_felts(random, n);
    const Felt z = random_felt(random);
    // fpeval runs on the unchanged dividend, so subtracting p(z) from the constant term makes z a
    // root and x - z divides exactly.
    dividend[0] = poly::fsub(dividend[0], fpeval(dividend, z));
    // {-z, 1} is x - z in lowest-first order.
    const Felts linear{poly::fneg(z), Felt::one()};
    const Felts q = fpdiv_(dividend, linear);
    // Dividing n coefficients by two leaves n - 1, and multiplying back must rebuild the dividend
    // with no remainder.
    ASSERT_EQ(q.size(), n - 1);
    EXPECT_EQ(product(q, linear), dividend) << n;
  }
}

// The true degree is 2 and the divisor's is 1, so the quotient has degree at most 1; its third
// stored coefficient must be zero.
TEST(Fpdiv, TrailingZeroOfTheDividendGivesATopZero) {
  std::mt19937_64 random(8);
  Felts a = random_felts(random, 4);
  a[3] = Felt::zero();
  const Felts q = fpdiv_(a, random_felts(random, 2));
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[2], Felt::zero());
}

// For a = q·b + r with deg r < blen - 1, q·b must equal a at every index from blen - 1 up. For
// shape 9/4, indices 3 to 8 are checked.
TEST(Fpdiv, RemainderVanishesFromTheDivisorsDegreeUp) {
  std::mt19937_64 random(9);
  for (const auto& [alen, blen] : {std::pair{5, 2}, {9, 4}, {6, 6}}) {
    const Felts a = random_felts(random, alen);
    const Felts b = random_felts(random, blen);
    // q has alen - blen + 1 coefficients, so q·b has exactly alen, and qb[i] stays in range.
    const Felts qb = product(fpdiv_(a, b), b);
    for (size_t i = static_cast<size_t>(blen) - 1; i < a.size(); ++i) {
      EXPECT_EQ(poly::fsub(a[i], qb[i]), Felt::zero()) << alen << "/" << blen << " at " << i;
    }
  }
}

// Long division step by step: both operands made monic, reversed, divided
// highest first, the quotient scaled back.
Felts long_division(const Felts& a, const Felts& b) {
  // Walks down past top zeros to the true degree, stopping at index 0.
  size_t da = a.size() - 1;
  while (da > 0 && a[da] == Felt::zero()) --da;
  size_t db = b.size() - 1;
  while (db > 0 && b[db] == Felt::zero()) --db;
  const Felt la_inverse = poly::finv(a[da]);
  const Felt lb_inverse = poly::finv(b[db]);
  // Reversing puts the highest coefficient first, so the loop below eliminates from the top down.
  Felts rem(a.rbegin(), a.rend());
  Felts divisor(b.rbegin(), b.rend());
  // Scaling by the inverse leading coefficient makes the true polynomial monic. A stored top zero
  // of a stays a leading zero, which only yields leading zero quotient entries.
  for (Felt& c : rem) c = poly::fmul(c, la_inverse);
  for (Felt& c : divisor) c = poly::fmul(c, lb_inverse);
  // This is one when b's stored top coefficient is nonzero, the only case the tests compare
  // against.
  const Felt pivot_inverse = poly::finv(divisor[0]);
  // Uses stored lengths, so the quotient has the same length fpdiv_ is expected to return.
  Felts q(a.size() - b.size() + 1);
  for (size_t i = 0; i < q.size(); ++i) {
    q[i] = poly::fmul(rem[i], pivot_inverse);
    for (size_t j = 0; j < divisor.size(); ++j) {
      // Here i + j never passes (a.size() - b.size()) + (b.size() - 1) = a.size() - 1.
      rem[i + j] = poly::fsub(rem[i + j], poly::fmul(q[i], divisor[j]));
    }
  }
  // The monic quotient is (a/b)·(lb/la); multiplying by la/lb restores a/b.
  const Felt c = poly::fmul(a[da], lb_inverse);
  // Reverses back to lowest-first order.
  Felts out(q.rbegin(), q.rend());
  for (Felt& coefficient : out) coefficient = poly::fmul(coefficient, c);
  return out;
}

// Dividends and divisors that end in zeros, on the shapes around and past
// NEWTON_MIN.
TEST(Fpdiv, NewtonIterationGivesLongDivisionsWords) {
  std::mt19937_64 random(10);
  for (const auto& [qlen, blen] : testing::division_shapes(NEWTON_MIN)) {
    // A dividend of qlen + blen - 1 coefficients gives a quotient of qlen.
    Felts a = random_felts(random, qlen + blen - 1);
    Felts b = random_felts(random, blen);
    EXPECT_EQ(fpdiv_(a, b), long_division(a, b)) << qlen << " / " << blen;
    // Zeroing the top two makes the dividend's true degree lower than its stored length.
    a[a.size() - 1] = a[a.size() - 2] = Felt::zero();
    EXPECT_EQ(fpdiv_(a, b), long_division(a, b)) << qlen << " / " << blen << ", a ending in 0";
    // A divisor whose stored top is zero gives qlen zeros, as in the fixed case above, so the
    // comparison here is with zeros rather than long_division.
    b.back() = Felt::zero();
    EXPECT_EQ(fpdiv_(a, b), Felts(qlen)) << qlen << " / " << blen << ", b ending in 0";
  }
}

TEST(Fpeval, UsesHornersRule) {
  const Felt c{3, 4, 5};
  // A one-coefficient polynomial is that constant at every x, zero included.
  for (const Felt& x : {Felt::zero(), Felt{9, 8, 7}}) EXPECT_EQ(fpeval(Felts{c}, x), c);
  const Felts coefficients{{0x8d1fe1daff666589, 0xee82ec3ffee5a5b2, 0x154cd2aad7185dda},
                           {0x4105cca7b53302fc, 0xc20ba2c250b601fc, 0x834c687a3acb6266},
                           {0x79dd25a49fe85b0, 0x902a174f11fa2ac0, 0x1ba1192ec42b7170}};
  const Felt x{0x1b98fbe466809a11, 0x4a789cb3d8b9b45c, 0x111b8aaa62f28d1a};
  EXPECT_EQ(fpeval(coefficients, x),
            (Felt{0x92f97d5fbc098b97, 0xb9f7b873bad67a37, 0xdfba047916cbf29b}));
}

// An empty coefficient list must raise vm::Panic naming the length bound; returning normally fails
// the test.
TEST(Fpeval, NoCoefficientsIsFatal) {
  try {
    fpeval({}, Felt::one());
    FAIL() << "no panic";
  } catch (const vm::Panic& panic) {
    EXPECT_NE(std::string(panic.what()).find("must be greater than or equal to 1, got 0"),
              std::string::npos)
        << panic.what();
  }
}

}  // namespace
}  // namespace prover_jets::form::math::fpoly

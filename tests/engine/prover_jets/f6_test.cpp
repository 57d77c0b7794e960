/*
 * Checks F6 arithmetic, six base-field coefficients in u with u^6 = 7, against known answers and
 * against a schoolbook product built from the definition. The inverse is checked by multiplying
 * back to one. A raw coefficient equal to p is not treated as zero.
 */
#include "prover_jets/form/f6.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace prover_jets::form::f6 {
namespace {

using poly::Belt;
using poly::P;

// U, U3 and U5 are u, u^3 and u^5, each with a single coefficient of one.
constexpr F6 U{{0, 1, 0, 0, 0, 0}};
constexpr F6 U3{{0, 0, 0, 1, 0, 0}};
constexpr F6 U5{{0, 0, 0, 0, 0, 1}};

F6 constant(uint64_t c0) { return {{c0, 0, 0, 0, 0, 0}}; }

// The product by the definition: eleven convolution sums, u^6 folded to 7.
F6 schoolbook(const F6& a, const F6& b) {
  std::array<Belt, 11> full{};
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) {
      full[i + j] = poly::badd(full[i + j], poly::bmul(Belt(a.c[i]), Belt(b.c[j])));
    }
  }
  F6 r;
  for (int k = 0; k < 6; ++k) {
    // u^(k+6) equals 7·u^k, so degree k + 6 folds into k; only degrees 6 to 10 exist, hence no
    // fold into k = 5. For u^5·u, full[6] is 1 and r[0] becomes 7.
    r.c[k] = (k < 5 ? poly::badd(full[k], poly::bmul(Belt(7), full[k + 6])) : full[k]).value;
  }
  return r;
}

F6 random_element(std::mt19937_64& random) {
  F6 a;
  for (auto& c : a.c) c = random() % P;
  return a;
}

struct F6Case {
  const char* name;
  F6 actual;
  F6 expected;
};

TEST(F6Arithmetic, MatchesKnownAnswers) {
  const F6Case cases[] = {
      {"u^5 times u folds to 7", f6_mul(U5, U), constant(7)},
      {"u^3 squared folds to 7", f6_square(U3), constant(7)},
      {"(p-1)^2 is one", f6_mul(constant(P - 1), constant(P - 1)), F6::one()},
      {"negation of zero stays zero", f6_neg(F6::zero()), F6::zero()},
      {"negation of one", f6_neg(F6::one()), constant(P - 1)},
      {"scaling p - 1 by 2", f6_scal(Belt(2), constant(P - 1)), constant(P - 2)},
      {"scaling a raw p by 2 reduces it", f6_scal(Belt(2), constant(P)), F6::zero()},
      {"sum wraps at p", f6_add(constant(P - 1), constant(2)), constant(1)},
      {"difference borrows", f6_sub(F6::zero(), F6::one()), constant(P - 1)},
      {"inverse of one", *f6_inv(F6::one()), F6::one()},
      {"inverse of u is u^5 / 7", *f6_inv(U), F6{{0, 0, 0, 0, 0, poly::binv(Belt(7)).value}}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(F6Arithmetic, KaratsubaEqualsSchoolbookAndInverseIsExact) {
  std::mt19937_64 random(6);
  for (int i = 0; i < 200; ++i) {
    const F6 a = random_element(random);
    const F6 b = random_element(random);
    EXPECT_EQ(f6_mul(a, b), schoolbook(a, b));
    // Random elements are almost never zero, so each has an inverse here.
    EXPECT_EQ(f6_mul(a, *f6_inv(a)), F6::one());
  }
  // All coefficients p − 1 push every product and sum to its largest value.
  const F6 top{{P - 1, P - 1, P - 1, P - 1, P - 1, P - 1}};
  EXPECT_EQ(f6_mul(top, top), schoolbook(top, top));
}

TEST(F6Arithmetic, ZeroHasNoInverseAndRawPIsNotZero) {
  EXPECT_FALSE(f6_inv(F6::zero()).has_value());
  // Its word is p rather than 0, so it is not zero here even though it reduces to zero.
  EXPECT_FALSE(f6_is_zero(constant(P)));
  EXPECT_NE(constant(P), F6::zero());
}

}  // namespace
}  // namespace prover_jets::form::f6

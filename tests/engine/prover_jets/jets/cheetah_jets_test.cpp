/*
 * Checks the scalar-multiplication jet ch_scal_jet on points whose coordinates are F6 values of
 * six base-field words, and also the noun_to_f6 reader. The fixture builds samples as [n x y inf],
 * where a zero inf flag marks the point at infinity. point_of reads products back from the same [x
 * y inf] layout so they can be compared with point_eq. Random points need no curve check, since
 * each lies on its own curve given by curve_b. The jet is compared against the tangent-doubling
 * formula, a point of order three, and the rule that a(cg) equals (ac)g.
 */
#include "prover_jets/jets/cheetah_jets.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/prover_jets/jets/prover_jet_fixture.h"
#include "vm/jets/util.h"

namespace prover_jets::jets::cheetah_jets {
namespace {

using form::f6::f6_add;
using form::f6::f6_inv;
using form::f6::f6_mul;
using form::f6::f6_scal;
using form::f6::f6_square;
using form::f6::f6_sub;
using form::poly::Belt;
using testing::P;
using vm::noun::D;
using vm::noun::Noun;
using vm::testing::EXIT;
using vm::testing::FAIL;

// Lifts a base-field value into F6 as the constant coefficient and leaves the other five words
// zero.
F6 constant(uint64_t c0) { return {{c0, 0, 0, 0, 0, 0}}; }

// y^2 - x^3 - x: the b of the curve through a point.
F6 curve_b(const CheetahPoint& point) {
  return f6_sub(f6_sub(f6_square(point.y), f6_mul(f6_square(point.x), point.x)), point.x);
}

class CheetahJetsTest : public testing::ProverJetFixture {
 protected:
  Noun f6(const F6& a) {
    return T(word(a.c[0]), word(a.c[1]), word(a.c[2]), word(a.c[3]), word(a.c[4]), word(a.c[5]));
  }
  // Takes the inf noun separately so that cases can pass malformed flags such as 2, 2^64 or a
  // cell.
  Noun sample(Noun n, const CheetahPoint& point, Noun inf) {
    return T(n, f6(point.x), f6(point.y), inf);
  }
  Noun sample(Noun n, const CheetahPoint& point) {
    // A finite point gets flag 1 and a point at infinity gets flag 0, which is what point_of
    // expects when it reads axis 7.
    return sample(n, point, D(point.inf ? 0 : 1));
  }
  Noun expected(const CheetahPoint& point) { return point_to_noun(context.stack, point); }

  CheetahPoint point_of(Noun noun) {
    const auto read = [&](uint64_t axis) { return *noun_to_f6(*vm::jets::util::slot(noun, axis)); };
    // In [x y inf], x sits at axis 2, y at axis 6 and the flag at axis 7; only a raw zero flag
    // reads as infinity.
    return {read(2), read(6), vm::jets::util::slot(noun, 7)->raw() == 0};
  }
  CheetahPoint multiply(Noun n, const CheetahPoint& point) {
    const auto product = call(ch_scal_jet, sample(n, point));
    // This is not an ASSERT: a failed call is recorded and the identity is returned, so the later
    // comparisons in the test still run.
    EXPECT_TRUE(product.has_value());
    return product ? point_of(*product) : CHEETAH_IDENTITY;
  }

  CheetahPoint random_point(std::mt19937_64& random) {
    CheetahPoint point;
    // Coefficients are reduced below P. Any random x and y lie on the curve whose b is
    // curve_b(point), so no curve equation has to be solved.
    for (auto& c : point.x.c) c = random() % P;
    for (auto& c : point.y.c) c = random() % P;
    return point;
  }

  // x = 3t^2, y = (3x^2 + 1)/6t lies on a flex of the curve it defines, so it
  // has order 3 there.
  CheetahPoint order_three_point(uint64_t t) {
    // For t = 5, x = 75 and y = (3·75² + 1)/30 = 16876/30. The denominator is built as the plain
    // word product 6t before it becomes a constant, and its inverse is dereferenced without a
    // check.
    const F6 x = f6_scal(Belt(3), constant(form::poly::bmul(Belt(t), Belt(t)).value));
    const F6 numerator = f6_add(f6_scal(Belt(3), f6_square(x)), F6::one());
    return {x, f6_mul(numerator, *f6_inv(constant(6 * t))), false};
  }
};

TEST_F(CheetahJetsTest, ReaderTakesSixOneWordCoefficients) {
  EXPECT_EQ(noun_to_f6(T(1, 2, 3, 4, 5, 6)), (F6{{1, 2, 3, 4, 5, 6}}));
  // Five items leave an atom where a cell must hold the last two coefficients; seven items leave a
  // cell where the sixth atom should be.
  EXPECT_EQ(noun_to_f6(T(1, 2, 3, 4, 5)), std::unexpected(F6ReadError::NotCell));
  EXPECT_EQ(noun_to_f6(T(1, 2, 3, 4, 5, 6, 7)), std::unexpected(F6ReadError::NotAtom));
  EXPECT_EQ(noun_to_f6(T(big({0, 1}), 2, 3, 4, 5, 6)),
            std::unexpected(F6ReadError::AtomOverOneWord));
  // Words are taken as they are, without reduction, so 2^63 + 5 and P itself come back unchanged.
  EXPECT_EQ(noun_to_f6(T(word((uint64_t{1} << 63) + 5), 2, 3, 4, 5, word(P))),
            (F6{{(uint64_t{1} << 63) + 5, 2, 3, 4, 5, P}}));
}

TEST_F(CheetahJetsTest, EdgeScalarsAndPoints) {
  std::mt19937_64 random(121);
  const CheetahPoint point = random_point(random);
  // A point with y = 0 is its own negative, so 2·flat is the identity and 3·flat is flat again.
  const CheetahPoint flat{point.x, F6::zero(), false};
  const CheetahPoint at_infinity{point.x, point.y, true};
  // The raw word P equals zero in the field but is not canonical; the cases below expect FAIL for
  // it, not the flat results.
  const CheetahPoint raw_zero_y{point.x, constant(P), false};
  // This is the expected result for inf flag 2: any nonzero flag means a finite point, so the
  // input comes back with inf false.
  const CheetahPoint given_as_infinity{point.x, point.y, false};
  const testing::EventCase cases[] = {
      {"n = 0 is the identity", ch_scal_jet, sample(D(0), point), expected(CHEETAH_IDENTITY), ""},
      {"n = 1 keeps the point", ch_scal_jet, sample(D(1), point), expected(point), ""},
      {"n = 1 keeps a point at infinity's words", ch_scal_jet, sample(D(1), at_infinity),
       expected(at_infinity), ""},
      {"infinity with n = 2", ch_scal_jet, sample(D(2), at_infinity), expected(CHEETAH_IDENTITY),
       ""},
      {"inf 2 is a finite point", ch_scal_jet, sample(D(1), point, D(2)),
       expected(given_as_infinity), ""},
      {"y = 0, n = 1", ch_scal_jet, sample(D(1), flat), expected(flat), ""},
      {"y = 0, n = 2", ch_scal_jet, sample(D(2), flat), expected(CHEETAH_IDENTITY), ""},
      {"y = 0, n = 3", ch_scal_jet, sample(D(3), flat), expected(flat), ""},
      {"y = p, n = 1: the last doubling fails", ch_scal_jet, sample(D(1), raw_zero_y), FAIL, ""},
      {"y = p, n = 2", ch_scal_jet, sample(D(2), raw_zero_y), FAIL, ""},
      {"inf 2^64", ch_scal_jet, sample(D(1), point, big({0, 1})), EXIT, ""},
      {"inf a cell", ch_scal_jet, sample(D(1), point, T(0, 0)), EXIT, ""},
      {"n a cell", ch_scal_jet, sample(T(1, 2), point), EXIT, ""},
      {"two-word coefficient", ch_scal_jet, T(1, T(big({0, 1}), 0, 0, 0, 0, 0), f6(point.y), 1),
       EXIT, ""},
      {"atom sample", ch_scal_jet, D(5), EXIT, ""},
  };
  check_events(cases);
}

TEST_F(CheetahJetsTest, DoublingFollowsTheTangent) {
  std::mt19937_64 random(2);
  const CheetahPoint p = random_point(random);
  // The tangent slope of y² = x³ + x + b is s = (3x² + 1)/(2y). The doubled point is x' = s² − 2x
  // and y' = s(x − x') − y.
  const F6 slope = f6_mul(f6_add(f6_scal(Belt(3), f6_square(p.x)), F6::one()),
                          *f6_inv(f6_scal(Belt(2), p.y)));
  const F6 x = f6_sub(f6_sub(f6_square(slope), p.x), p.x);
  const CheetahPoint doubled{x, f6_sub(f6_mul(slope, f6_sub(p.x, x)), p.y), false};
  EXPECT_TRUE(point_eq(multiply(D(2), p), doubled));
}

TEST_F(CheetahJetsTest, OrderThreePointCyclesOnBothScalarPaths) {
  // Here t = 5 gives a point with 3p = O, so every scalar acts modulo 3. Since 2^64 ≡ 1 mod 3, the
  // scalars 5 and 2^64 + 7 both give 2p, and 6 and 2^64 + 5 both give O.
  const CheetahPoint p = order_three_point(5);
  const CheetahPoint twice = multiply(D(2), p);
  EXPECT_TRUE(point_eq(multiply(D(3), p), CHEETAH_IDENTITY));
  EXPECT_TRUE(point_eq(multiply(D(5), p), twice));
  EXPECT_TRUE(point_eq(multiply(D(6), p), CHEETAH_IDENTITY));
  EXPECT_TRUE(point_eq(multiply(big({5, 1}), p), CHEETAH_IDENTITY));  // 2^64 + 5
  EXPECT_TRUE(point_eq(multiply(big({7, 1}), p), twice));             // 2^64 + 7
}

TEST_F(CheetahJetsTest, MultiplesStayOnTheCurveAndCompose) {
  std::mt19937_64 random(3);
  const CheetahPoint g = random_point(random);
  // Every multiple of g must keep g's b, because scalar multiplication stays on g's curve.
  const F6 b = curve_b(g);
  for (int i = 0; i < 4; ++i) {
    // Shifting keeps a below 2^63, under the one-word indirect bound noted below, so D(a) holds
    // it. The product a·c is below 2^127, fits 128 bits, and is split low word first for big.
    const uint64_t a = random() >> 1;
    const uint64_t c = random();
    const CheetahPoint cg = multiply(word(c), g);
    EXPECT_EQ(curve_b(cg), b);
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * c;
    const Noun ac = big({static_cast<uint64_t>(product), static_cast<uint64_t>(product >> 64)});
    EXPECT_TRUE(point_eq(multiply(D(a), cg), multiply(ac, g)));
  }
  // 2^63 is a one-word indirect atom and takes the word path.
  EXPECT_TRUE(point_eq(multiply(word(uint64_t{1} << 63), g),
                       multiply(D(2), multiply(D(uint64_t{1} << 62), g))));
}

}  // namespace
}  // namespace prover_jets::jets::cheetah_jets

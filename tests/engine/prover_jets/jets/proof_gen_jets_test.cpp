/*
 * Tests the proof generation jets: precompute_ntts evaluates each row of a mary over a
 * power-of-two domain, and compute_deep builds the DEEP polynomial. DeepReference rebuilds the
 * DEEP sum quotient by quotient. ComputeDeepTest::make draws random tables and pieces, works out
 * their true openings, weights and reference result, and sample turns a DeepCase into the jet's
 * argument. The last test evaluates the jet's DEEP polynomial at a query point and compares it
 * with the verifier's evaluate_deep jet.
 */
#include "prover_jets/jets/proof_gen_jets.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/prover_jets/jets/prover_jet_fixture.h"
#include "prover_jets/form/math/fpoly.h"
#include "prover_jets/jets/verifier_jets.h"
#include "vm/jets/util.h"

namespace prover_jets::jets::proof_gen_jets {
namespace {

using form::poly::badd;
using form::poly::Belt;
using form::poly::bmul;
using form::poly::Felt;
using testing::P;
using vm::noun::D;
using vm::noun::Noun;
using vm::testing::EXIT;

// The exact messages the ordered_root failures are expected to carry.
constexpr const char* NOT_POWER_OF_TWO = "prover_jets::form::belt ordered_root: not power of two";
constexpr const char* OUT_OF_BOUNDS = "prover_jets::form::belt ordered_root: out of bounds";

class ProofGenJetsTest : public testing::ProverJetFixture {
 protected:
  // The value of row `row` of `words` (step coefficients) at x, by Horner's rule.
  static Belt row_at(const std::vector<uint64_t>& words, uint64_t step, uint64_t row, Belt x) {
    Belt value(0);
    // Word 0 of a row is the constant term: Horner runs from coefficient step - 1 down to 0.
    for (uint64_t c = step; c-- > 0;) value = badd(bmul(value, x), Belt(words[row * step + c]));
    return value;
  }
};

TEST_F(ProofGenJetsTest, PrecomputeNttsEqualsTheEvaluationFormula) {
  for (uint64_t k = 0; k <= 10; ++k) {
    const uint64_t n = uint64_t{1} << k;
    const Belt root = *Belt::ordered_root(n);
    // The steps cover a row as long as the domain, rows shorter than it and an empty row, which
    // must evaluate to 0.
    for (const uint64_t step : {n, n / 2 + 1, uint64_t{1}, uint64_t{0}}) {
      const uint64_t len = 2;
      const auto words = random_words(step * len);
      // a * b is always n, with a = 2^(k/2). For example k = 3 gives a = 2 and b = 4.
      const uint64_t a = uint64_t{1} << (k / 2);
      const uint64_t b = n / a;
      const auto result = call(precompute_ntts_jet, T(mary(step, len, words), a, b));
      ASSERT_TRUE(result.has_value()) << "n " << n << " step " << step;
      const auto swapped = call(precompute_ntts_jet, T(mary(step, len, words), b, a));
      // Only the product a * b matters, so swapping the two must give the same result.
      ASSERT_TRUE(swapped.has_value() && equal(*result, *swapped)) << "n " << n;
      const auto values = belts_in(*result);
      ASSERT_EQ(values.size(), n * len);
      for (uint64_t row = 0; row < len; ++row) {
        for (uint64_t j = 0; j < n; ++j) {
          // Value j of each row is that row's polynomial at root^j, where root is the ordered root
          // of order n.
          ASSERT_EQ(values[row * n + j], row_at(words, step, row, form::poly::bpow(root, j)))
              << "n " << n << " step " << step << " row " << row << " j " << j;
        }
      }
    }
  }
}

TEST_F(ProofGenJetsTest, PrecomputeNttsOnLargeDomainsAlike) {
  // 4096 and 65536 have stored bit-reversal permutations, 131072 has none.
  for (const uint64_t n : {uint64_t{4096}, uint64_t{65536}, uint64_t{131072}}) {
    const auto words = random_words(n);
    const auto result = call(precompute_ntts_jet, T(mary(n, 1, words), n, 1));
    ASSERT_TRUE(result.has_value());
    const auto values = belts_in(*result);
    const Belt root = *Belt::ordered_root(n);
    // The stride n / 16 + 3 samples about 16 points spread across the whole domain.
    for (uint64_t j = 0; j < n; j += n / 16 + 3) {
      EXPECT_EQ(values[j], row_at(words, n, 0, form::poly::bpow(root, j))) << n << " " << j;
    }
  }
}

TEST_F(ProofGenJetsTest, PrecomputeNttsSizesAndSamples) {
  const uint64_t rows[] = {3, 4, 5, 6};
  const uint64_t long_row[] = {1, 2, 3, 4};
  const Noun two_rows = mary(2, 2, rows);
  const Noun empty = T(0, 1);
  const testing::EventCase cases[] = {
      {"no rows, size 12", precompute_ntts_jet, T(mary(3, 0, {}), 3, 4), empty, ""},
      {"no rows, size 0", precompute_ntts_jet, T(mary(3, 0, {}), 0, 4), empty, ""},
      {"size 1 gives coefficient 0", precompute_ntts_jet, T(mary(1, 2, rows), 1, 1), bpoly({3, 4}),
       ""},
      {"size 1 of step 0 gives 0", precompute_ntts_jet, T(mary(0, 2, {}), 1, 1), bpoly({0, 0}), ""},
      {"size 2 gives f(1) and f(-1)", precompute_ntts_jet, T(two_rows, 2, 1),
       bpoly({7, P - 1, 11, P - 1}), ""},
      {"step below the size pads with zeros", precompute_ntts_jet, T(mary(1, 1, rows), 1, 2),
       bpoly({3, 3}), ""},
      {"size 12", precompute_ntts_jet, T(two_rows, 3, 4), EXIT, NOT_POWER_OF_TWO},
      {"size 0 with rows", precompute_ntts_jet, T(two_rows, 0, 4), EXIT, NOT_POWER_OF_TWO},
      {"size 2^33", precompute_ntts_jet, T(two_rows, uint64_t{1} << 33, 1), EXIT, OUT_OF_BOUNDS},
      {"size past 2^64", precompute_ntts_jet, T(two_rows, uint64_t{1} << 40, uint64_t{1} << 40),
       EXIT, OUT_OF_BOUNDS},
      {"row longer than the size", precompute_ntts_jet, T(mary(4, 1, long_row), 2, 1), EXIT, ""},
      {"a as a cell", precompute_ntts_jet, T(two_rows, T(1, 2), 4), EXIT, ""},
      {"b as a two-word atom", precompute_ntts_jet, T(two_rows, 4, big({0, 1})), EXIT, ""},
      {"a cell a before a malformed mary", precompute_ntts_jet, T(5, T(1, 2), 1), EXIT, ""},
      {"not a mary", precompute_ntts_jet, T(T(2, 5), 2, 1), EXIT, ""},
  };
  check_events(cases);
}

// The DEEP polynomial summed quotient by quotient with fpdiv_, the way the
// arm adds them; every numerator must come back from its quotient times
// (x - point), as the openings are the true values.
class DeepReference {
 public:
  void add(std::span<const Felt> poly, const Felt& opening, const Felt& point, const Felt& weight) {
    std::vector<Felt> numerator(poly.begin(), poly.end());
    if (numerator.empty()) {
      numerator.push_back(Felt::zero());
    } else {
      // Subtracting the true opening makes the value at `point` zero, so (x - point) divides the
      // numerator exactly. An empty polynomial counts as the zero constant.
      numerator[0] = form::poly::fsub(numerator[0], opening);
    }
    // Coefficients run low to high, so this divisor is x - point.
    const Felt divisor[] = {form::poly::fneg(point), Felt::one()};
    const auto quotient = form::math::fpoly::fpdiv_(numerator, divisor);
    if (numerator.size() > 1) {
      std::vector<Felt> back(numerator.size());
      for (size_t i = 0; i < quotient.size(); ++i) {
        // Multiplying the quotient back by x - point: each coefficient is shifted up by one, and
        // point times it is subtracted in place.
        back[i] = form::poly::fsub(back[i], form::poly::fmul(quotient[i], point));
        back[i + 1] = form::poly::fadd(back[i + 1], quotient[i]);
      }
      EXPECT_EQ(back, numerator) << "a quotient times (x - z) is not P - o";
    }
    // The sum grows to the longest quotient. Shorter quotients only add to its low coefficients.
    if (sum.size() < quotient.size()) sum.resize(quotient.size());
    for (size_t i = 0; i < quotient.size(); ++i) {
      sum[i] = form::poly::fadd(sum[i], form::poly::fmul(weight, quotient[i]));
    }
  }
  // Starts as one zero felt, so with nothing added the reference result is that single zero.
  std::vector<Felt> sum{Felt::zero()};
};

// Tables of lifted columns, pieces and weights with the true openings.
struct DeepCase {
  // Per table, steps is the coefficient count of each column and lens the number of columns. Each
  // mary row is one column polynomial.
  std::vector<uint64_t> steps, lens;
  std::vector<std::vector<uint64_t>> words;  // per table
  // One omicron per table, plus any extras. A table past the last omicron is not read.
  std::vector<Felt> omicrons;
  std::vector<std::vector<Felt>> pieces;
  // Openings come first for z1, then z2. Within each, tables are in order, each at z and then z *
  // omicron, each over all its columns, for 4N openings over N columns. Weights follow that order,
  // then one weight per piece.
  std::vector<Felt> openings, piece_openings, weights;
  Felt z1, z2;
  std::vector<Felt> expected;
};

class ComputeDeepTest : public ProofGenJetsTest {
 protected:
  static std::vector<Felt> column(const DeepCase& c, size_t t, uint64_t col) {
    std::vector<Felt> out;
    for (uint64_t j = 0; j < c.steps[t]; ++j) {
      // Column coefficients are base-field words lifted to felts with zero upper parts.
      out.emplace_back(c.words[t][col * c.steps[t] + j], 0, 0);
    }
    return out;
  }
  static Felt value_at(std::span<const Felt> poly, const Felt& x) {
    // An empty column or piece evaluates to zero, matching the numerator DeepReference builds for
    // it.
    return poly.empty() ? Felt::zero() : form::math::fpoly::fpeval(poly, x);
  }

  // Random tables of the given shapes, true openings, the reference result.
  DeepCase make(std::vector<uint64_t> steps, std::vector<uint64_t> lens,
                std::vector<uint64_t> piece_lengths, size_t extra_omicrons,
                std::vector<Felt> omicrons = {}) {
    DeepCase c;
    c.steps = steps;
    c.lens = lens;
    for (size_t t = 0; t < steps.size(); ++t) c.words.push_back(random_words(steps[t] * lens[t]));
    c.omicrons = omicrons.empty() ? random_felts(steps.size() + extra_omicrons) : omicrons;
    for (const uint64_t length : piece_lengths) c.pieces.push_back(random_felts(length));
    c.z1 = random_felt();
    c.z2 = random_felt();
    DeepReference reference;
    for (const Felt& z : {c.z1, c.z2}) {
      for (size_t t = 0; t < steps.size(); ++t) {
        for (const Felt& point : {z, form::poly::fmul(z, c.omicrons[t])}) {
          for (uint64_t col = 0; col < lens[t]; ++col) {
            const auto poly = column(c, t, col);
            c.openings.push_back(value_at(poly, point));
            c.weights.push_back(random_felt());
            reference.add(poly, c.openings.back(), point, c.weights.back());
          }
        }
      }
    }
    // Pieces are opened at z1 raised to the number of pieces.
    const Felt piece_point = form::poly::fpow(c.z1, c.pieces.size());
    for (const auto& piece : c.pieces) {
      c.piece_openings.push_back(value_at(piece, piece_point));
      c.weights.push_back(random_felt());
      reference.add(piece, c.piece_openings.back(), piece_point, c.weights.back());
    }
    c.expected = reference.sum;
    return c;
  }

  Noun sample(const DeepCase& c) {
    Noun tables = D(0);
    // Lists are built from the back, so table 0 ends up at the head, and each list ends in 0.
    for (size_t t = c.steps.size(); t-- > 0;) {
      tables = T(mary(c.steps[t], c.lens[t], c.words[t]), tables);
    }
    Noun pieces = D(0);
    for (size_t i = c.pieces.size(); i-- > 0;) pieces = T(fpoly_of(c.pieces[i]), pieces);
    // The jet's sample order: tables, trace openings, pieces, piece openings, weights, omicrons,
    // then the two DEEP points.
    return T(tables, fpoly_of(c.openings), pieces, fpoly_of(c.piece_openings), fpoly_of(c.weights),
             fpoly_of(c.omicrons), felt_of(c.z1), felt_of(c.z2));
  }
};

TEST_F(ComputeDeepTest, EqualsTheSumOfFpdivQuotients) {
  const DeepCase cases[] = {
      make({5, 8, 1}, {3, 2, 2}, {4, 6, 0, 1}, 1),
      make({16}, {7}, {}, 0),
      make({}, {}, {5, 5}, 0),
      make({2, 0}, {1, 3}, {3}, 0),
  };
  for (const DeepCase& c : cases) {
    const auto result = call(compute_deep_jet, sample(c));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(felts_in(*result), c.expected);
  }
  // No tables and two pieces of 5 coefficients: 4 coefficients.
  EXPECT_EQ(cases[2].expected.size(), 4u);
}

TEST_F(ComputeDeepTest, EdgeCases) {
  const DeepCase c = make({4}, {2}, {3}, 0);
  // An fpoly of one zero felt, the result when no quotient is added.
  const Noun zero = T(1, felt(0, 0, 0));
  const Noun z = felt_of(c.z1);
  const Noun none = fpoly({});
  const auto expected = call(compute_deep_jet, sample(c));
  ASSERT_TRUE(expected.has_value());
  const Noun full = sample(c);
  // A second, malformed table without an omicron.
  const Noun surplus =
      T(T(*vm::jets::util::slot(full, 4), T(5, 6), 0), *vm::jets::util::slot(full, 3));
  // Without the piece's weight the piece counts for nothing.
  DeepCase no_piece_weight = c;
  // Drops the piece's weight, leaving exactly 4N trace weights.
  no_piece_weight.weights.pop_back();
  DeepCase trace_part = no_piece_weight;
  trace_part.pieces.clear();
  const auto traced = call(compute_deep_jet, sample(trace_part));
  ASSERT_TRUE(traced.has_value());
  DeepCase short_weights = c;
  // One table of 2 columns has N = 2, so 4N is 8 and 7 falls one short.
  short_weights.weights.resize(7);
  DeepCase short_openings = c;
  short_openings.openings.resize(7);
  const auto constant = std::vector<uint64_t>{9};
  // Twelve words are four felts, 4N for the single column below.
  const Noun twelve = fpoly({1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3});

  const char* slices =
      "prover_jets::jets::proof_gen_jets one of trace_openings, composition_piece_openings, "
      "weights, or omicrons is not a valid FPolySlice";
  const testing::EventCase cases[] = {
      {"no tables and no pieces", compute_deep_jet, T(0, none, 0, none, none, none, z, z), zero,
       ""},
      {"no omicrons: the tables are not read", compute_deep_jet,
       T(T(5, 0), none, 7, none, none, none, z, z), zero, ""},
      {"a table without an omicron is not read", compute_deep_jet, surplus, *expected, ""},
      {"weights of exactly 4N", compute_deep_jet, sample(no_piece_weight), *traced, ""},
      {"one constant table", compute_deep_jet,
       T(T(mary(1, 1, constant), 0), twelve, 0, none, twelve, fpoly({1, 0, 0}), z, z), zero, ""},
      {"weights of 4N - 1", compute_deep_jet, sample(short_weights), EXIT, ""},
      {"openings of 4N - 1", compute_deep_jet, sample(short_openings), EXIT, ""},
      {"a malformed piece", compute_deep_jet, T(0, none, T(T(1, 2), 0), none, none, none, z, z),
       EXIT, ""},
      {"a malformed table", compute_deep_jet,
       T(T(T(1, 2), 0), none, 0, none, none, fpoly({1, 0, 0}), z, z), EXIT,
       "prover_jets::jets::proof_gen_jets trace_poly in trace_polys is not a valid FPolySlice"},
      {"weights not an fpoly", compute_deep_jet, T(0, none, 0, none, 5, none, z, z), EXIT, slices},
      {"deep point not a felt", compute_deep_jet, T(0, none, 0, none, none, none, 7, z), EXIT, ""},
      {"second deep point not a felt", compute_deep_jet, T(0, none, 0, none, none, none, z, 7),
       EXIT, ""},
      {"a sample of seven", compute_deep_jet, T(0, none, 0, none, none, none, z), EXIT, ""},
  };
  check_events(cases);
}

TEST_F(ComputeDeepTest, AgreesWithEvaluateDeepAtTheQueryPoint) {
  // Tables of heights 4 and 8 on a domain of 64, their omicrons the ordered
  // roots, and pieces with base-field coefficients: every value at x is a Belt.
  const auto root = [](uint64_t n) { return Felt(*Belt::ordered_root(n), Belt(0), Belt(0)); };
  // The pieces are added after make, so c.expected is not used here. Only the two jets are
  // compared.
  DeepCase c = make({4, 8}, {2, 3}, {}, 0, {root(4), root(8)});
  for (size_t i = 0; i < 2; ++i) {
    std::vector<Felt> piece;
    for (uint64_t w : random_words(5)) piece.emplace_back(w, 0, 0);
    c.pieces.push_back(piece);
  }
  // Same piece point as make uses: z1 to the number of pieces.
  const Felt piece_point = form::poly::fpow(c.z1, 2);
  for (const auto& piece : c.pieces) {
    c.piece_openings.push_back(value_at(piece, piece_point));
    c.weights.push_back(random_felt());
  }
  const auto deep = call(compute_deep_jet, sample(c));
  ASSERT_TRUE(deep.has_value());

  const uint64_t index = 5;
  const Felt omega = root(64);
  // The query point is 7 times omega^5 on the domain of 64.
  const Felt x = form::poly::fmul(Felt(7, 0, 0), form::poly::fpow(omega, index));
  std::vector<uint64_t> trace_elems;
  for (size_t t = 0; t < 2; ++t) {
    for (uint64_t col = 0; col < c.lens[t]; ++col) {
      // Coefficients and x are all in the base field, so only the first component of each value is
      // passed.
      trace_elems.push_back(value_at(column(c, t, col), x)[0].value);
    }
  }
  std::vector<uint64_t> comp_elems;
  for (const auto& piece : c.pieces) comp_elems.push_back(value_at(piece, x)[0].value);
  // The verifier's sample carries the same openings and weights, the values at x, the table steps
  // [4 8] and widths [2 3], omega and the index, and the two DEEP points.
  const Noun evaluate_sample =
      T(fpoly_of(c.openings), fpoly_of(c.piece_openings), word_list(trace_elems),
        word_list(comp_elems), 2, fpoly_of(c.weights), T(4, 8, 0), T(2, 3, 0), felt_of(omega),
        index, felt_of(c.z1), felt_of(c.z2));
  const auto evaluated = call(verifier_jets::evaluate_deep_jet, evaluate_sample);
  ASSERT_TRUE(evaluated.has_value());
  // The DEEP polynomial from compute_deep, evaluated at x, must equal the value evaluate_deep
  // works out from the openings.
  EXPECT_TRUE(equal(*evaluated, felt_of(form::math::fpoly::fpeval(felts_in(*deep), x))));
}

}  // namespace
}  // namespace prover_jets::jets::proof_gen_jets

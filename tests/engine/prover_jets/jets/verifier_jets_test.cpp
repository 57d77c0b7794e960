/*
 * Checks the DEEP evaluation jet against a closed form written out here, and its failures on
 * malformed samples together with the debug events they emit. It also checks atom_list_to_vec, and
 * the mega-polynomial jet mpeval under both the base and the ext tag. Sample values come from the
 * fixture's fixed sequence, so each run checks the same values.
 */
#include "prover_jets/jets/verifier_jets.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/prover_jets/jets/prover_jet_fixture.h"

namespace prover_jets::jets::verifier_jets {
namespace {

using form::poly::Belt;
using form::poly::Felt;
using testing::P;
using vm::noun::D;
using vm::noun::Noun;
using vm::testing::EXIT;

class VerifierJetsTest : public testing::ProverJetFixture {};

// The twelve sample fields of evaluate-deep and the DEEP value the closed
// form gives for them.
struct DeepSample {
  std::vector<Felt> trace_evaluations, comp_evaluations, weights;
  std::vector<uint64_t> trace_elems, comp_elems, heights, widths;
  // pieces is the count of composition pieces, and index sets the query point x.
  uint64_t pieces = 0, index = 0;
  Felt omega, z1, z2;
};

class EvaluateDeepTest : public VerifierJetsTest {
 protected:
  Felt x_of(const DeepSample& s) {
    // x is 7 times omega to the power index, so index 0 gives x = 7.
    return form::poly::fmul(Felt(7, 0, 0), form::poly::fpow(s.omega, s.index));
  }

  Felt closed_form(const DeepSample& s) {
    using form::poly::fadd;
    using form::poly::fdiv;
    using form::poly::fmul;
    using form::poly::fsub;
    const Felt x = x_of(s);
    uint64_t total = 0;
    // Only the first heights.size() widths count: heights {2, 1} with widths {3, 2, 9} give a
    // total of 5.
    for (size_t i = 0; i < s.heights.size(); ++i) total += s.widths[i];
    // Each term is weight * (elem - evaluation) / (x - z), with elem lifted to a Felt.
    const auto term = [&](uint64_t weight, uint64_t elem, const Felt& evaluation, const Felt& z) {
      return fdiv(fmul(s.weights[weight], fsub(Felt(elem, 0, 0), evaluation)), fsub(x, z));
    };
    Felt a;
    for (uint64_t pass = 0; pass < 2; ++pass) {
      const Felt z = pass == 0 ? s.z1 : s.z2;
      // Pass 0 uses z1 and evaluations from 0; pass 1 uses z2 and evaluations from 2 * total. A
      // block of width w at column c reads 2w entries from base + 2c: the first w at z, the next w
      // at z times the ordered root of order heights[i]. With heights {2, 1} and widths {3, 2},
      // pass 1 reads entries 10 to 19.
      const uint64_t base = 2 * total * pass;
      uint64_t c = 0;
      for (size_t i = 0; i < s.heights.size(); ++i) {
        const Felt omega_z =
            form::poly::fmul(Felt(*Belt::ordered_root(s.heights[i]), Belt(0), Belt(0)), z);
        const uint64_t w = s.widths[i];
        for (uint64_t j = 0; j < w; ++j) {
          const uint64_t at = base + 2 * c + j;
          a = fadd(a, term(at, s.trace_elems[c + j], s.trace_evaluations[at], z));
          a = fadd(a, term(at + w, s.trace_elems[c + j], s.trace_evaluations[at + w], omega_z));
        }
        c += w;
      }
    }
    // The composition pieces use the weights after the 4 * total trace weights, and each is
    // evaluated against z1^pieces.
    const Felt piece_point = form::poly::fpow(s.z1, s.pieces);
    for (uint64_t j = 0; j < s.pieces; ++j) {
      a = fadd(a, term(4 * total + j, s.comp_elems[j], s.comp_evaluations[j], piece_point));
    }
    return a;
  }

  DeepSample random_sample(std::vector<uint64_t> heights, std::vector<uint64_t> widths,
                           uint64_t pieces) {
    DeepSample s;
    s.heights = heights;
    s.widths = widths;
    uint64_t total = 0;
    for (size_t i = 0; i < heights.size(); ++i) total += widths[i];
    // This leaves one trace element, two trace evaluations and one composition evaluation more
    // than closed_form reads. The weights number exactly 4 * total + pieces.
    s.trace_elems = random_words(total + 1);
    s.comp_elems = random_words(pieces);
    s.trace_evaluations = random_felts(4 * total + 2);
    s.comp_evaluations = random_felts(pieces + 1);
    s.weights = random_felts(4 * total + pieces);
    s.pieces = pieces;
    s.index = 11;
    // omega is the ordered root of order 1024.
    s.omega = Felt(*Belt::ordered_root(1024), Belt(0), Belt(0));
    s.z1 = random_felt();
    s.z2 = random_felt();
    return s;
  }

  std::array<Noun, 12> fields(const DeepSample& s) {
    return {fpoly_of(s.trace_evaluations),
            fpoly_of(s.comp_evaluations),
            word_list(s.trace_elems),
            word_list(s.comp_elems),
            word(s.pieces),
            fpoly_of(s.weights),
            word_list(s.heights),
            word_list(s.widths),
            felt_of(s.omega),
            word(s.index),
            felt_of(s.z1),
            felt_of(s.z2)};
  }
  Noun sample(const std::array<Noun, 12>& f) {
    return T(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11]);
  }
  // The sample with one field replaced, at its place from 0 to 11 in the order of fields.
  Noun with(const DeepSample& s, size_t field, Noun value) {
    auto f = fields(s);
    f[field] = value;
    return sample(f);
  }
};

TEST_F(EvaluateDeepTest, EqualsTheClosedForm) {
  // With z1 equal to x, every first-pass denominator is zero, and the jet must agree with what
  // fdiv gives there. The other samples have no trace columns, no pieces with more widths than
  // heights, and index 0.
  DeepSample zero_denominator = random_sample({2, 1}, {3, 2}, 2);
  zero_denominator.z1 = x_of(zero_denominator);
  DeepSample composition_only = random_sample({}, {}, 3);
  DeepSample no_pieces = random_sample({4, 2, 1}, {1, 2, 3, 5}, 0);
  DeepSample index_zero = random_sample({8}, {2}, 1);
  index_zero.index = 0;
  const DeepSample samples[] = {random_sample({2, 1}, {3, 2, 9}, 2), zero_denominator,
                                composition_only, no_pieces, index_zero};
  for (const DeepSample& s : samples) {
    const auto result = call(evaluate_deep_jet, sample(fields(s)));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(equal(*result, felt_of(closed_form(s))));
  }
}

TEST_F(EvaluateDeepTest, MalformedSamples) {
  const DeepSample s = random_sample({2, 1}, {3, 2}, 2);
  DeepSample short_weights = s;
  // With total 5 and two pieces: 21 weights are one short of 22, 19 trace evaluations are one
  // short of the 20 read, and 4 trace elements are one short of 5.
  short_weights.weights.pop_back();
  DeepSample short_evaluations = s;
  short_evaluations.trace_evaluations.resize(19);
  DeepSample short_elems = s;
  short_elems.trace_elems.resize(4);
  const auto f = fields(s);
  const Noun eleven = T(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10]);
  const std::string target = "prover_jets::jets::verifier_jets ";
  const std::string not_power = "prover_jets::form::belt ordered_root: not power of two";
  // A height that is not a power of two (12, 0 or 2^32 + 1), and the height 2^33 past the bound,
  // exit with the ordered-root events. A field that is not an fpoly exits with an event naming it.
  // The other malformed fields and the short lengths exit with no event.
  const testing::EventCase cases[] = {
      {"height 12", evaluate_deep_jet, with(s, 6, T(12, 1, 0)), EXIT, not_power},
      {"height 0", evaluate_deep_jet, with(s, 6, T(2, 0, 0)), EXIT, not_power},
      {"height 2^32 + 1", evaluate_deep_jet, with(s, 6, T((uint64_t{1} << 32) + 1, 1, 0)), EXIT,
       not_power},
      {"height 2^33", evaluate_deep_jet, with(s, 6, T(uint64_t{1} << 33, 1, 0)), EXIT,
       "prover_jets::form::belt ordered_root: out of bounds"},
      {"trace evaluations an atom", evaluate_deep_jet, with(s, 0, D(3)), EXIT,
       target + "trace_evaluations is not a valid FPolySlice"},
      {"comp evaluations a bare cell", evaluate_deep_jet, with(s, 1, T(T(1, 2), 3)), EXIT,
       target + "comp_evaluations is not a valid FPolySlice"},
      {"weights an atom", evaluate_deep_jet, with(s, 5, D(0)), EXIT,
       target + "weights is not a valid FPolySlice"},
      {"piece count a cell", evaluate_deep_jet, with(s, 4, T(1, 2)), EXIT, ""},
      {"omega not a felt", evaluate_deep_jet, with(s, 8, D(7)), EXIT, ""},
      {"index of two words", evaluate_deep_jet, with(s, 9, big({0, 1})), EXIT, ""},
      {"second point not a felt", evaluate_deep_jet, with(s, 11, big({1, 2, 3, 2})), EXIT, ""},
      {"a trace element that is a cell", evaluate_deep_jet, with(s, 2, T(T(1, 2), 0)), EXIT, ""},
      {"fewer widths than heights", evaluate_deep_jet, with(s, 7, T(3, 0)), EXIT, ""},
      {"too few weights", evaluate_deep_jet, sample(fields(short_weights)), EXIT, ""},
      {"too few trace evaluations", evaluate_deep_jet, sample(fields(short_evaluations)), EXIT, ""},
      {"too few trace elements", evaluate_deep_jet, sample(fields(short_elems)), EXIT, ""},
      {"a sample of eleven", evaluate_deep_jet, eleven, EXIT, ""},
  };
  check_events(cases);
}

TEST_F(VerifierJetsTest, ListReadersTakeOneWordAtomsUntilTheFirstAtomTail) {
  // The reader stops at the first atom tail, so [1 2 5] gives 1 2, and it keeps one-word values
  // above 2^63 and above p as they are. A cell item or a two-word atom fails.
  const uint64_t high = (uint64_t{1} << 63) + 1;
  EXPECT_EQ(atom_list_to_vec(D(0)).value(), std::vector<uint64_t>{});
  EXPECT_EQ(atom_list_to_vec(T(1, 2, 3, 0)).value(), (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(atom_list_to_vec(T(1, 2, 5)).value(), (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(atom_list_to_vec(T(word(high), word(P + 5), 0)).value(),
            (std::vector<uint64_t>{high, P + 5}));
  EXPECT_FALSE(atom_list_to_vec(T(1, T(2, 3), 0)).has_value());
  EXPECT_FALSE(atom_list_to_vec(T(1, big({0, 1}), 0)).has_value());
}

class MpevalTest : public VerifierJetsTest {
 protected:
  // A one-entry map, the node [[key value] ~ ~].
  Noun map1(uint64_t key, Noun value) { return T(T(key, value), 0, 0); }
  Noun ext() { return cord("ext"); }
  Noun base() { return cord("base"); }
};

TEST_F(MpevalTest, EvaluatesOverBothFields) {
  using form::poly::badd;
  using form::poly::bmul;
  using form::poly::bpow;
  // Term kinds: 1 reads a variable, 2 a challenge from the map, 3 an extra, 4 a value from the
  // last map, and kind 0 adds a factor of 1. The kind-4 term also sets bits from 43 up, which
  // leave its result unchanged. The kind-5 entry has coefficient 0 and adds nothing.
  const uint64_t x0 = random_word(), x1 = random_word(), chal = random_word();
  const uint64_t m0 = random_word(), extra = random_word();
  const Noun p = mega_poly({
      mega_entry({testing::mega_term(1, 0, 2), testing::mega_term(1, 1, 1)}, D(3)),
      mega_entry({testing::mega_term(2, 0, 3)}, D(5)),
      mega_entry({testing::mega_term(3, 1, 1), testing::mega_term(0, 0, 9)}, D(7)),
      mega_entry({testing::mega_term(4, 0, 2) | uint64_t{0x1234} << 43}, D(2)),
      mega_entry({}, D(11)),
      mega_entry({testing::mega_term(5, 0, 0)}, D(0)),
  });
  // Extras hold 1 at index 0 and extra at index 1, which the kind-3 term on index 1 reads.
  const Noun extras = bpoly({1, extra});
  const Belt expected_base =
      badd(badd(badd(bmul(Belt(3), bmul(bpow(Belt(x0), 2), Belt(x1))),
                     bmul(Belt(5), bpow(Belt(chal), 3))),
                badd(bmul(Belt(7), Belt(extra)), bmul(Belt(2), bpow(Belt(m0), 2)))),
           Belt(11));
  const auto base_result = call(
      mpeval_jet, T(base(), p, bpoly({x0, x1}), map1(0, word(chal)), extras, map1(0, word(m0))));
  ASSERT_TRUE(base_result.has_value());
  EXPECT_TRUE(equal(*base_result, word(expected_base.value)));

  const Felt v0 = random_felt(), v1 = random_felt(), mf = random_felt();
  using form::poly::fadd;
  using form::poly::fmul;
  using form::poly::fpow;
  // Under ext, the variables and the last map's value are Felts, while challenges, extras and
  // coefficients are base values lifted as (b, 0, 0).
  const auto lift = [](uint64_t b) { return Felt(b, 0, 0); };
  const Felt expected_ext =
      fadd(fadd(fadd(fmul(lift(3), fmul(fpow(v0, 2), v1)), fmul(lift(5), fpow(lift(chal), 3))),
                fadd(fmul(lift(7), lift(extra)), fmul(lift(2), fpow(mf, 2)))),
           lift(11));
  const std::vector<Felt> variables{v0, v1};
  const auto ext_result = call(mpeval_jet, T(ext(), p, fpoly_of(variables), map1(0, word(chal)),
                                             extras, map1(0, felt_of(mf))));
  ASSERT_TRUE(ext_result.has_value());
  EXPECT_TRUE(equal(*ext_result, felt_of(expected_ext)));
}

TEST_F(MpevalTest, EdgeCases) {
  const Noun vars = bpoly({4, 5});
  const Noun extras = bpoly({6});
  const auto eval = [&](Noun p) { return T(base(), p, vars, 0, extras, 0); };
  // An empty map gives zero in either field. A kind-0 term, even with an exponent, and a variable
  // to the power 0 both leave the coefficient alone. A coefficient of 0 skips the check of an
  // unknown kind but not of a malformed key. Out-of-range indices, an absent challenge map or
  // missing challenge, a com value that is not a Felt, a two-word coefficient, an atom polynomial,
  // any other tag and a short sample all exit with no event.
  const testing::EventCase cases[] = {
      {"empty under base", mpeval_jet, eval(D(0)), D(0), ""},
      {"empty under ext", mpeval_jet, T(ext(), 0, fpoly({}), 0, extras, 0), felt(0, 0, 0), ""},
      {"a constant key", mpeval_jet, eval(mega_poly({mega_entry({}, D(9))})), D(9), ""},
      {"a constant term with an exponent", mpeval_jet,
       eval(mega_poly({mega_entry({testing::mega_term(0, 7, 5)}, D(9))})), D(9), ""},
      {"a variable to the power 0", mpeval_jet,
       eval(mega_poly({mega_entry({testing::mega_term(1, 1, 0)}, D(9))})), D(9), ""},
      {"p - 1 is an indirect atom", mpeval_jet, eval(mega_poly({mega_entry({}, word(P - 1))})),
       word(P - 1), ""},
      {"coefficient 0 skips an invalid kind", mpeval_jet,
       eval(mega_poly({mega_entry({testing::mega_term(5, 0, 1)}, D(0))})), D(0), ""},
      {"an invalid kind", mpeval_jet,
       eval(mega_poly({mega_entry({testing::mega_term(5, 0, 1)}, D(1))})), EXIT, ""},
      {"a variable past the values", mpeval_jet,
       eval(mega_poly({mega_entry({testing::mega_term(1, 2, 0)}, D(1))})), EXIT, ""},
      {"an extra past the values", mpeval_jet,
       eval(mega_poly({mega_entry({testing::mega_term(3, 1, 1)}, D(1))})), EXIT, ""},
      {"a challenge without a map", mpeval_jet,
       eval(mega_poly({mega_entry({testing::mega_term(2, 0, 1)}, D(1))})), EXIT, ""},
      {"a challenge missing from the map", mpeval_jet,
       T(base(), mega_poly({mega_entry({testing::mega_term(2, 1, 1)}, D(1))}), vars, map1(0, D(3)),
         extras, 0),
       EXIT, ""},
      {"a com value that is no felt", mpeval_jet,
       T(ext(), mega_poly({mega_entry({testing::mega_term(4, 0, 1)}, D(1))}), fpoly({}), 0, extras,
         map1(0, D(3))),
       EXIT, ""},
      {"a malformed key with coefficient 0", mpeval_jet, eval(mega_poly({T(T(1, T(2, 3)), 0)})),
       EXIT, ""},
      {"a coefficient of two words", mpeval_jet, eval(mega_poly({mega_entry({}, big({0, 1}))})),
       EXIT, ""},
      {"an atom polynomial", mpeval_jet, eval(D(5)), EXIT, ""},
      {"the tag Ext", mpeval_jet, T(cord("Ext"), 0, vars, 0, extras, 0), EXIT, ""},
      {"a wide tag", mpeval_jet, T(big({0x747865, 1}), 0, vars, 0, extras, 0), EXIT, ""},
      {"extras not a bpoly", mpeval_jet, T(base(), 0, vars, 0, 7, 0), EXIT, ""},
      {"variables not an fpoly", mpeval_jet, T(ext(), 0, 7, 0, extras, 0), EXIT, ""},
      {"a sample of five", mpeval_jet, T(base(), 0, vars, 0, extras), EXIT, ""},
  };
  check_events(cases);
}

}  // namespace
}  // namespace prover_jets::jets::verifier_jets

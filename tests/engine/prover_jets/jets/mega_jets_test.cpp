/*
 * Checks mp_substitute_mega_jet, which evaluates a mega polynomial at every position of its
 * variable, challenge, extra and com inputs into one bpoly of 4n values. The random case rebuilds
 * each position's inputs and asks the verifier's mpeval_jet for the same value, so the two jets
 * must agree. The edge cases use small inputs, empty or zero polynomials, and samples that exit.
 */
#include "prover_jets/jets/mega_jets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/prover_jets/jets/prover_jet_fixture.h"
#include "prover_jets/jets/verifier_jets.h"
#include "vm/mug.h"

namespace prover_jets::jets::mega_jets {
namespace {

using form::poly::Belt;
using vm::noun::D;
using vm::noun::Noun;
using vm::testing::EXIT;

class MegaJetsTest : public testing::ProverJetFixture {
 protected:
  // A map of the keys 0 and 1, ordered by their mugs as a lookup needs.
  Noun map2(Noun value0, Noun value1) {
    // The key with the larger mug sits at the root and the other as its left child, with an empty
    // right subtree.
    const bool zero_first =
        vm::mug::mug_u32(context.stack, D(0)) < vm::mug::mug_u32(context.stack, D(1));
    const Noun low = zero_first ? T(0, value0) : T(1, value1);
    const Noun high = zero_first ? T(1, value1) : T(0, value0);
    return T(high, T(low, 0, 0), 0);
  }
};

TEST_F(MegaJetsTest, EachPositionIsTheEvaluationAtThatPositionsValues) {
  const uint64_t n = 2;  // vectors of 8
  // Two variables, each a vector of 4n words: variable j at position k is variables[j × 4n + k].
  const auto variables = random_words(2 * 4 * n);
  const auto challenges = random_words(2);
  const auto extras = random_words(2);
  const auto com0 = random_words(4 * n);
  const auto com1 = random_words(4 * n);
  const Noun p = mega_poly({
      mega_entry({testing::mega_term(1, 0, 5), testing::mega_term(1, 1, 1)}, D(3)),
      mega_entry({testing::mega_term(2, 1, 3), testing::mega_term(1, 0, 1000003)}, D(5)),
      mega_entry(
          {testing::mega_term(3, 1, 1), testing::mega_term(0, 0, 9), testing::mega_term(4, 1, 2)},
          word(random_word())),
      mega_entry({testing::mega_term(4, 0, (uint64_t{1} << 30) - 1) | uint64_t{0x1234} << 43},
                 D(2)),
      mega_entry({}, D(11)),
      mega_entry({testing::mega_term(6, 0, 0)}, D(0)),
  });
  const auto result = call(
      mp_substitute_mega_jet,
      T(p, bpoly(variables), n, bpoly(challenges), bpoly(extras), map2(bpoly(com0), bpoly(com1))));
  ASSERT_TRUE(result.has_value());
  const auto values = belts_in(*result);
  ASSERT_EQ(values.size(), 4 * n);
  for (uint64_t k = 0; k < 4 * n; ++k) {
    // Position k's sample holds the two variable values at k as a bpoly, the challenges as a map
    // from 0 and 1, the extras as given, and the two com values at k.
    const Noun at_k = T(cord("base"), p, bpoly({variables[k], variables[4 * n + k]}),
                        map2(word(challenges[0]), word(challenges[1])), bpoly(extras),
                        map2(word(com0[k]), word(com1[k])));
    const auto evaluated = call(verifier_jets::mpeval_jet, at_k);
    ASSERT_TRUE(evaluated.has_value());
    EXPECT_TRUE(equal(*evaluated, word(values[k].value))) << "position " << k;
  }
}

TEST_F(MegaJetsTest, EdgeCases) {
  // With n = 1 each variable is 4 words long, so variable 0 is 2 to 5 and variable 1 is 6 to 9.
  const Noun variables = bpoly({2, 3, 4, 5, 6, 7, 8, 9});  // two variables of 4
  const Noun scalars = bpoly({3});
  const Noun zero = bpoly({0});
  // Fills the rest of the six-field sample: n = 1, the one-word bpoly [3] for both challenges and
  // extras, and no com map unless one is given.
  const auto substitute = [&](Noun p, Noun com_map = D(0)) {
    return T(p, variables, 1, scalars, scalars, com_map);
  };
  // Both entries hold the same two terms in opposite order, with coefficients 2 and 3; the "terms
  // in either order" case expects one entry with coefficient 5, so term order within a key does
  // not matter.
  const Noun swapped_terms =
      mega_poly({mega_entry({testing::mega_term(1, 0, 1), testing::mega_term(2, 0, 2)}, D(2)),
                 mega_entry({testing::mega_term(2, 0, 2), testing::mega_term(1, 0, 1)}, D(3))});
  const Noun one_term =
      mega_poly({mega_entry({testing::mega_term(1, 0, 1), testing::mega_term(2, 0, 2)}, D(5))});
  const auto combined = call(mp_substitute_mega_jet, substitute(one_term));
  ASSERT_TRUE(combined.has_value());
  // A com map whose key 0 holds a vector of length 2 rather than 4, and which has no key 1.
  const Noun com = T(T(0, bpoly({1, 2})), 0, 0);
  // The last block squared turns 6 to 9 into 36, 49, 64, 81, and the challenge 3 cubed gives 27
  // everywhere. An empty, atom or all-zero polynomial, or n = 0, gives the one-word zero bpoly.
  // The short com vector works only at power 0, and n = 2^62 makes 4n pass 2^64.
  const testing::EventCase cases[] = {
      {"empty polynomial", mp_substitute_mega_jet, substitute(D(0)), zero, ""},
      {"an atom polynomial", mp_substitute_mega_jet, substitute(D(5)), zero, ""},
      {"every coefficient 0", mp_substitute_mega_jet,
       substitute(mega_poly({mega_entry({testing::mega_term(7, 0, 1)}, D(0))})), zero, ""},
      {"n = 0", mp_substitute_mega_jet,
       T(mega_poly({mega_entry({}, D(4))}), variables, 0, scalars, scalars, 0), zero, ""},
      {"a constant key", mp_substitute_mega_jet, substitute(mega_poly({mega_entry({}, D(4))})),
       bpoly({4, 4, 4, 4}), ""},
      {"the last variable block", mp_substitute_mega_jet,
       substitute(mega_poly({mega_entry({testing::mega_term(1, 1, 2)}, D(1))})),
       bpoly({36, 49, 64, 81}), ""},
      {"a challenge cubed", mp_substitute_mega_jet,
       substitute(mega_poly({mega_entry({testing::mega_term(2, 0, 3)}, D(1))})),
       bpoly({27, 27, 27, 27}), ""},
      {"terms in either order", mp_substitute_mega_jet, substitute(swapped_terms), *combined, ""},
      {"a com vector of another length to the power 0", mp_substitute_mega_jet,
       substitute(mega_poly({mega_entry({testing::mega_term(4, 0, 0)}, D(1))}), com),
       bpoly({1, 1, 1, 1}), ""},
      {"a com vector of another length", mp_substitute_mega_jet,
       substitute(mega_poly({mega_entry({testing::mega_term(4, 0, 2)}, D(1))}), com), EXIT, ""},
      {"a com term to the power 0 without a map", mp_substitute_mega_jet,
       substitute(mega_poly({mega_entry({testing::mega_term(4, 0, 0)}, D(1))})), EXIT, ""},
      {"a com index missing", mp_substitute_mega_jet,
       substitute(mega_poly({mega_entry({testing::mega_term(4, 1, 1)}, D(1))}), com), EXIT, ""},
      {"a variable block past the end", mp_substitute_mega_jet,
       substitute(mega_poly({mega_entry({testing::mega_term(1, 2, 0)}, D(1))})), EXIT, ""},
      {"a challenge past the end", mp_substitute_mega_jet,
       substitute(mega_poly({mega_entry({testing::mega_term(2, 1, 0)}, D(1))})), EXIT, ""},
      {"an extra past the end", mp_substitute_mega_jet,
       substitute(mega_poly({mega_entry({testing::mega_term(3, 1, 0)}, D(1))})), EXIT, ""},
      {"an invalid kind", mp_substitute_mega_jet,
       substitute(mega_poly({mega_entry({testing::mega_term(5, 0, 0)}, D(1))})), EXIT, ""},
      {"a malformed key", mp_substitute_mega_jet, substitute(mega_poly({T(T(1, T(2, 3)), 1)})),
       EXIT, ""},
      {"4n past 2^64", mp_substitute_mega_jet,
       T(0, variables, word(uint64_t{1} << 62), scalars, scalars, 0), EXIT, ""},
      {"n of two words", mp_substitute_mega_jet, T(0, variables, big({0, 1}), scalars, scalars, 0),
       EXIT, ""},
      {"challenges not a bpoly", mp_substitute_mega_jet, T(0, variables, 1, 5, scalars, 0), EXIT,
       ""},
      {"a sample of five", mp_substitute_mega_jet, T(0, variables, 1, scalars, scalars), EXIT, ""},
  };
  check_events(cases);
}

}  // namespace
}  // namespace prover_jets::jets::mega_jets

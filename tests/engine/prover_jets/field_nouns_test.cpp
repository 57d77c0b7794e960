/*
 * Tests conversions between nouns and field data. Polynomials and mary rows are read in place from
 * a length and an atom whose data words sit under a top word of 1. Felts are four-word atoms, and
 * six-tuples and Hoon lists of belts or nouns are also covered. Handles allocate such data zeroed
 * on the stack and are written through a slice, then finalize builds the length-and-data noun.
 * Malformed input gives an empty result or an error, while an overlong handle panics.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/vm/nock_fixture.h"
#include "prover_jets/hand/convert.h"
#include "prover_jets/hand/handle.h"
#include "prover_jets/hoon_list.h"
#include "vm/jets.h"

namespace prover_jets::hand {
namespace {

using form::poly::Belt;
using form::poly::Felt;
using form::poly::P;
using vm::noun::D;
using vm::noun::Error;
using vm::noun::Noun;

class FieldNouns : public vm::testing::NockFixture {
 protected:
  // Copies the coefficients' words out of a slice so they compare as a vector.
  std::vector<uint64_t> words(form::poly::BPolySlice slice) {
    std::vector<uint64_t> out;
    for (const Belt belt : slice) out.push_back(belt.value);
    return out;
  }
};

TEST_F(FieldNouns, ReadsPolynomialsInPlace) {
  // Length 3 reads the three words below the top 1.
  const auto bpoly = convert::to_bpoly_slice(T(3, big({5, P - 1, 0, 1})));
  ASSERT_TRUE(bpoly.has_value());
  EXPECT_EQ(words(*bpoly), (std::vector<uint64_t>{5, P - 1, 0}));

  // Two felts take six words, three to a felt, again under a top 1.
  const auto fpoly = convert::to_fpoly_slice(T(2, big({1, 2, 3, 4, 5, 6, 1})));
  ASSERT_TRUE(fpoly.has_value());
  ASSERT_EQ(fpoly->size(), 2u);
  EXPECT_EQ((*fpoly)[1], Felt(4, 5, 6));

  // Length 0 gives an empty slice whether the data is direct 1 or an indirect atom with words in
  // it.
  const Noun empties[] = {T(0, 1), T(0, big({7, 1}))};
  for (const Noun empty : empties) {
    EXPECT_TRUE(convert::to_bpoly_slice(empty).value().empty());
    EXPECT_TRUE(convert::to_fpoly_slice(empty).value().empty());
  }
}

TEST_F(FieldNouns, ReadsMaryRowsInPlace) {
  // Step 3 and length 2 cover the six words below the top 1.
  const auto mary = convert::to_mary_slice(T(3, 2, big({1, 2, 3, 4, 5, 6, 1})));
  ASSERT_TRUE(mary.has_value());
  EXPECT_EQ(mary->step, 3u);
  EXPECT_EQ(mary->len, 2u);
  EXPECT_EQ(std::vector<uint64_t>(mary->dat.begin(), mary->dat.end()),
            (std::vector<uint64_t>{1, 2, 3, 4, 5, 6}));
}

// Each case fails for both polynomial kinds: a length of 2^32 or an indirect or cell length is
// refused, as is data that is a cell, too short, or direct where two coefficients are needed.
TEST_F(FieldNouns, RejectsMalformedFieldData) {
  const struct {
    const char* name;
    Noun noun;
  } cases[] = {
      {"an atom", D(5)},
      {"a length of 2^32", T(uint64_t{1} << 32, 1)},
      {"an indirect length", T(big({0, 1}), 1)},
      {"a cell as length", T(T(1, 2), 1)},
      {"a cell as data", T(1, T(2, 1))},
      {"data shorter than its length", T(4, big({1, 2, 1}))},
      {"direct data for two coefficients", T(2, 7)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(convert::to_bpoly_slice(c.noun).has_value()) << c.name;
    EXPECT_FALSE(convert::to_fpoly_slice(c.noun).has_value()) << c.name;
  }
  // A cell step, a tail that is an atom, data short of step × len (six words wanted, three given)
  // and a bare atom are refused.
  const Noun bad_maries[] = {T(T(1, 2), 1, 1), T(3, 1), T(3, 2, big({1, 2, 3, 1})), D(0)};
  for (const Noun mary : bad_maries) {
    EXPECT_FALSE(convert::to_mary_slice(mary).has_value()) << mary;
  }
}

TEST_F(FieldNouns, ReadsFeltsOfFourWordsOnly) {
  // A felt is exactly three words under a top word of 1; other word counts, another top word, a
  // direct atom or a cell are NotRepresentable.
  EXPECT_EQ(convert::as_felt(big({0, 0, 0, 1})).value(), Felt::zero());
  EXPECT_EQ(convert::as_felt(big({7, 8, 9, 1})).value(), Felt(7, 8, 9));
  const Noun others[] = {D(5), T(1, 2), big({1, 2, 1}), big({1, 2, 3, 2}), big({1, 2, 3, 4, 1})};
  for (const Noun noun : others) {
    EXPECT_EQ(convert::as_felt(noun).error(), Error::NotRepresentable) << noun;
  }
}

TEST_F(FieldNouns, SplitsSixTuples) {
  // Five elements are too few, and noun_to_tuple6 reports NotCell.
  EXPECT_EQ(convert::noun_to_tuple6(T(1, 2, 3, 4, 5)).error(), Error::NotCell);
  const auto parts = convert::noun_to_tuple6(T(1, 2, 3, 4, 5, 6, 7));
  ASSERT_TRUE(parts.has_value());
  for (uint64_t i = 0; i < 5; ++i) EXPECT_TRUE(equal((*parts)[i], D(i + 1)));
  // The sixth part is the rest of the tuple, here [6 7].
  EXPECT_TRUE(equal((*parts)[5], T(6, 7)));
}

TEST_F(FieldNouns, HandlesAllocateZeroedDataWithTopWord) {
  // Three zeroed coefficients plus the top 1 are allocated as one atom; writes through bpoly.poly
  // land in dat.
  auto bpoly = handle::new_handle_mut_bpoly(context.stack, 3);
  EXPECT_TRUE(equal(bpoly.dat, big({0, 0, 0, 1})));
  bpoly.poly[1] = Belt(P - 1);
  EXPECT_TRUE(equal(handle::finalize_poly(context.stack, bpoly.len, bpoly.dat),
                    T(3, big({0, P - 1, 0, 1}))));

  auto fpoly = handle::new_handle_mut_fpoly(context.stack, 1);
  fpoly.poly[0] = Felt(1, 2, 3);
  EXPECT_TRUE(equal(handle::finalize_poly(context.stack, 1, fpoly.dat), T(1, big({1, 2, 3, 1}))));

  // Two rows of step 2 give four words under the top 1.
  auto mary = handle::new_handle_mut_mary(context.stack, 2, 2);
  ASSERT_EQ(mary.data.size(), 4u);
  mary.data[3] = 9;
  EXPECT_TRUE(equal(handle::finalize_mary(context.stack, mary.step, mary.len, mary.dat),
                    T(2, 2, big({0, 0, 0, 9, 1}))));

  const auto felt = handle::new_handle_mut_felt(context.stack);
  EXPECT_TRUE(equal(felt.dat, big({0, 0, 0, 1})));
  *felt.felt = Felt(4, 5, 6);
  // The felt written through the handle reads back from the same atom.
  EXPECT_EQ(convert::as_felt(felt.dat).value(), Felt(4, 5, 6));
}

TEST_F(FieldNouns, FinalisingEmptyDataGivesDirectOne) {
  const auto bpoly = handle::new_handle_mut_bpoly(context.stack, 0);
  const Noun poly = handle::finalize_poly(context.stack, 0, bpoly.dat);
  EXPECT_TRUE(equal(poly, T(0, 1)));
  // Empty data finalizes to direct 1, not to an indirect atom.
  EXPECT_TRUE(poly.as_cell_unchecked().tail().is_direct());

  const auto mary = handle::new_handle_mut_mary(context.stack, 4, 0);
  EXPECT_TRUE(equal(handle::finalize_mary(context.stack, 4, 0, mary.dat), T(4, 0, 1)));
}

TEST_F(FieldNouns, FinalisedLengthFollowsTheBeltRule) {
  const auto bpoly = handle::new_handle_mut_bpoly(context.stack, 0);
  // 2^63 does not fit a direct atom, so the length becomes a one-word indirect atom.
  const Noun poly = handle::finalize_poly(context.stack, uint64_t{1} << 63, bpoly.dat);
  const Noun len = poly.as_cell_unchecked().head();
  ASSERT_TRUE(len.is_indirect());
  EXPECT_EQ(len.as_indirect_unchecked().as_slice().size(), 1u);
  EXPECT_EQ(len.as_indirect_unchecked().data()[0], uint64_t{1} << 63);
}

TEST_F(FieldNouns, OverlongHandleIsFatalWithoutRevision) {
  try {
    // A length of 2^62 felts panics, with a message that starts and ends as checked below.
    handle::new_handle_mut_fpoly(context.stack, uint64_t{1} << 62);
    FAIL() << "no panic";
  } catch (const vm::Panic& panic) {
    EXPECT_TRUE(std::string(panic.what()).starts_with("Panicked with fpoly of "));
    EXPECT_TRUE(std::string(panic.what()).ends_with(" (git sha: None)")) << panic.what();
  }
}

TEST_F(FieldNouns, ListsOfBeltsConvertBothWays) {
  EXPECT_TRUE(hoon_list::hoon_list_to_vecbelt(D(0)).value().empty());
  // The raw word p is kept as it is, not reduced.
  const auto belts = hoon_list::hoon_list_to_vecbelt(T(1, 2, big({P}), 0));
  ASSERT_TRUE(belts.has_value());
  EXPECT_EQ(*belts, (std::vector<Belt>{Belt(1), Belt(2), Belt(P)}));

  // A list not ending in 0, an indirect element and a cell element each bail with exit.
  const Noun malformed[] = {T(1, 2), T(big({0, 1}), 0), T(T(1, 2), 0)};
  for (const Noun list : malformed) {
    EXPECT_EQ(hoon_list::hoon_list_to_vecbelt(list).error(), vm::jets::BAIL_EXIT) << list;
  }

  const std::vector<Belt> wide = {Belt(uint64_t{1} << 63), Belt(3)};
  const Noun list = hoon_list::vec_to_hoon_list(context.stack, wide);
  // 2^63 must go into the list as an indirect atom.
  EXPECT_TRUE(equal(list, T(big({uint64_t{1} << 63}), 3, 0)));
  EXPECT_TRUE(list.as_cell_unchecked().head().is_indirect());
  EXPECT_TRUE(equal(hoon_list::vec_to_hoon_list(context.stack, {}), D(0)));
}

TEST_F(FieldNouns, ListsOfNounsConvertBothWays) {
  const Noun list = T(T(1, 2), 3, 0);
  const auto nouns = hoon_list::hoon_list_to_vecnoun(list);
  ASSERT_TRUE(nouns.has_value());
  ASSERT_EQ(nouns->size(), 2u);
  // Rebuilding from the noun vector gives the same list back.
  EXPECT_TRUE(equal(hoon_list::vecnoun_to_hoon_list(context.stack, *nouns), list));
  EXPECT_EQ(hoon_list::hoon_list_to_vecnoun(T(1, 2)).error(), vm::jets::BAIL_EXIT);
  EXPECT_TRUE(equal(hoon_list::vecnoun_to_hoon_list(context.stack, {}), D(0)));
}

}  // namespace
}  // namespace prover_jets::hand

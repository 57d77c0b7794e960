/*
 * Checks the Tip5 hash jets against known digests, against a reference sponge built here on the
 * literal permutation, and against one another. A digest is five one-word atoms, given as a
 * ~-ended list or as a bare five-tuple, as each jet takes it. The sponge tests pass door subjects
 * straight to the absorb and squeeze jets and compare the returned state with the reference.
 * Malformed samples must exit, except an odd pair count, which must punt.
 */
#include "prover_jets/jets/tip5_jets.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/prover_jets/jets/prover_jet_fixture.h"
#include "prover_jets/form/math/tip5_literal.h"
#include "prover_jets/jets/tip5_sponge.h"

namespace prover_jets::jets::tip5_jets {
namespace {

namespace tip5 = form::math::tip5;
using testing::P;
using vm::noun::D;
using vm::noun::Noun;
using vm::testing::EXIT;
using vm::testing::PUNT;

// Reference digests that the jets must reproduce for the empty input, ten zero words, the noun 0
// and the noun [1 2].
constexpr Digest EMPTY_VARLEN = {0x9955eaef20d688aa, 0x5c5bfa29e061c869, 0x76fb29c8b68f96af,
                                 0x3cc83f2ff2c89c9f, 0x35de70aebc6e194f};
constexpr Digest TEN_ZEROS = {0x7d44686d6ca83f29, 0x8c8b9786b0967c03, 0xe84f388f30f86c62,
                              0xd97193175c459f51, 0x56ab984e75c7b89e};
constexpr Digest NOUN_ZERO = {0x1804eee6c5a30c85, 0x252434d91fbcd29b, 0x73974d0c3e4697b0,
                              0xe889994edc413954, 0x313b0eb86c6bc6ca};
constexpr Digest NOUN_ONE_TWO = {0x226b1a0eda019123, 0x670cdedbfcb6cfc2, 0xda5aaf5da1e6ad55,
                                 0x4f00a03a0ec57ee8, 0xf339c03e4b60f147};

class Tip5JetsTest : public testing::ProverJetFixture {
 protected:
  Noun words(std::span<const uint64_t> values) {
    std::vector<Noun> atoms;
    for (const uint64_t value : values) atoms.push_back(word(value));
    return list(atoms);
  }
  Noun words(std::initializer_list<uint64_t> values) {
    return words(std::span<const uint64_t>(values.begin(), values.size()));
  }
  Noun zeros(size_t count) { return words(std::vector<uint64_t>(count, 0)); }
  // The digest as the cell [d0 d1 d2 d3 d4], with no ~ at the end, unlike digest_list.
  Noun digest_noun(const Digest& d) { return T(word(d[0]), word(d[1]), word(d[2]), word(d[3]), word(d[4])); }
  Noun digest_list(const Digest& d) { return words(d); }
};

TEST_F(Tip5JetsTest, HashesMatchTheirKnownAnswers) {
  // hash_varlen_jet and hash_10_jet return ~-ended lists, while hash_belts_list_jet and
  // hash_noun_varlen_jet return bare tuples. The ten-cell hash of two digests equals hash_fixed of
  // their ten words in order.
  const vm::testing::JetCase cases[] = {
      {"hash-varlen of ~", hash_varlen_jet, D(0), digest_list(EMPTY_VARLEN)},
      {"hash-belts-list of ~", hash_belts_list_jet, D(0), digest_noun(EMPTY_VARLEN)},
      {"hash-10 of ten zeros", hash_10_jet, zeros(10), digest_list(TEN_ZEROS)},
      {"noun hash of 0", hash_noun_varlen_jet, D(0), digest_noun(NOUN_ZERO)},
      {"noun hash of [1 2]", hash_noun_varlen_jet, T(1, 2), digest_noun(NOUN_ONE_TWO)},
      {"hash-ten-cell of two digests", hash_ten_cell_jet,
       T(digest_noun(TEN_ZEROS), digest_noun(EMPTY_VARLEN)),
       digest_noun(hash_fixed(std::array<uint64_t, 10>{
           TEN_ZEROS[0], TEN_ZEROS[1], TEN_ZEROS[2], TEN_ZEROS[3], TEN_ZEROS[4], EMPTY_VARLEN[0],
           EMPTY_VARLEN[1], EMPTY_VARLEN[2], EMPTY_VARLEN[3], EMPTY_VARLEN[4]}))},
  };
  check(cases);
}

// The sponge as written, on the literal permutation: the input padded with a
// 1 and 0s to whole blocks of ten, each block converted and written over the
// rate, then permuted.
tip5::State sponge_absorb(tip5::State state, std::vector<uint64_t> input) {
  // The 1 is always added: an empty input becomes the one block 1 0 ... 0, and ten words become
  // eleven, padded to twenty, which is two blocks. Each block overwrites the rate words in
  // Montgomery form rather than adding to them.
  input.push_back(1);
  while (input.size() % tip5::RATE != 0) input.push_back(0);
  for (size_t block = 0; block < input.size(); block += tip5::RATE) {
    for (size_t i = 0; i < tip5::RATE; ++i) state[i] = tip5::montify(input[block + i]);
    form::math::tip5_literal::permute(state);
  }
  return state;
}

// The first five state words, taken out of Montgomery form.
Digest digest_of(const tip5::State& state) {
  Digest digest;
  for (size_t i = 0; i < digest.size(); ++i) digest[i] = tip5::mont_reduction(state[i]);
  return digest;
}

// Words below p, and a third of them raw words of any value.
std::vector<uint64_t> mixed_words(std::mt19937_64& random, size_t count) {
  std::vector<uint64_t> words(count);
  // About one word in three is any 64-bit value, which may be at or above p.
  for (auto& w : words) w = random() % 3 == 0 ? random() : random() % P;
  return words;
}

TEST_F(Tip5JetsTest, VariableLengthHashIsTheSpongeOfItsPaddedBlocks) {
  std::mt19937_64 random(3);
  // Counts 0 to 41 reach every padding length; 41 words pad to 50, which is five blocks.
  for (size_t count = 0; count <= 41; ++count) {
    const std::vector<uint64_t> input = mixed_words(random, count);
    EXPECT_EQ(absorb_varlen(input), digest_of(sponge_absorb({}, input))) << count;
  }
  // Raw words are reduced on the way in: x and x + p hash alike.
  std::vector<uint64_t> input(19);
  for (size_t i = 0; i < input.size(); ++i) input[i] = i * 0x9e3779b97f4a7c15 % P;
  std::vector<uint64_t> shifted = input;
  // Adds p unless that would overflow 64 bits; if it would, the word is kept as it is.
  for (auto& w : shifted) w = w + P < w ? w : w + P;
  EXPECT_EQ(absorb_varlen(input), absorb_varlen(shifted));
  // The one-word atom p hashes like 0.
  EXPECT_TRUE(gives(call(hash_varlen_jet, words({P})), *call(hash_varlen_jet, words({0}))));
}

TEST_F(Tip5JetsTest, PairsHashAsTheirTenBelts) {
  const Noun a = digest_list(TEN_ZEROS);
  const Noun b = digest_list(EMPTY_VARLEN);
  const Noun ab = words({TEN_ZEROS[0], TEN_ZEROS[1], TEN_ZEROS[2], TEN_ZEROS[3], TEN_ZEROS[4],
                         EMPTY_VARLEN[0], EMPTY_VARLEN[1], EMPTY_VARLEN[2], EMPTY_VARLEN[3],
                         EMPTY_VARLEN[4]});
  const Noun hash_ab = *call(hash_10_jet, ab);
  // Digests are hashed in adjacent pairs, each pair as the hash-10 of its ten words. An odd count
  // punts. An empty list, a pair that is not ten words, or an improper list exits.
  const vm::testing::JetCase cases[] = {
      {"two digests", hash_pairs_jet, list({a, b}), list({hash_ab})},
      {"four digests", hash_pairs_jet, list({a, b, a, b}), list({hash_ab, hash_ab})},
      {"an odd count declines", hash_pairs_jet, list({a, b, a}), PUNT},
      {"the empty list", hash_pairs_jet, D(0), EXIT},
      {"a pair of other than ten", hash_pairs_jet, list({a, zeros(4)}), EXIT},
      {"an improper list", hash_pairs_jet, T(a, b), EXIT},
      {"hash-10 of nine", hash_10_jet, zeros(9), EXIT},
      {"hash-ten-cell of eleven leaves", hash_ten_cell_jet, T(digest_noun(TEN_ZEROS), zeros(5)),
       EXIT},
  };
  check(cases);
}

TEST_F(Tip5JetsTest, MontgomeryJetsAndPermutation) {
  // The expected result of the permutation on the zero state.
  tip5::State zero{};
  tip5::permute(zero);
  const vm::testing::JetCase cases[] = {
      {"montify 1", montify_jet, D(1), word(tip5::MONTGOMERY_ONE)},
      {"montify p", montify_jet, word(P), D(0)},
      {"montify a cell", montify_jet, T(1, 2), EXIT},
      {"montiply by one", montiply_jet, T(word(tip5::MONTGOMERY_ONE), 12345), D(12345)},
      {"montiply past the bound", montiply_jet, T(word(~uint64_t{0}), word(~uint64_t{0})), EXIT},
      {"mont-reduction of montify 5", mont_reduction_jet, word(tip5::montify(5)), D(5)},
      {"mont-reduction with high word p - 1", mont_reduction_jet, big({7, P - 1}),
       word(tip5::mont_reduction((static_cast<unsigned __int128>(P - 1) << 64) | 7))},
      {"mont-reduction with high word p", mont_reduction_jet, big({7, P}), EXIT},
      {"mont-reduction of three words", mont_reduction_jet, big({0, 0, 1}), EXIT},
      {"permutation of the zero state", permutation_jet, zeros(16), words(zero)},
      {"permutation of 15", permutation_jet, zeros(15), EXIT},
      {"permutation of 17", permutation_jet, zeros(17), EXIT},
      {"permutation of a wide word", permutation_jet, T(big({0, 1}), zeros(15)), EXIT},
  };
  check(cases);
}

TEST_F(Tip5JetsTest, DigestToAtomReadsBaseP) {
  const unsigned __int128 p_squared = static_cast<unsigned __int128>(P) * P;
  // The five digest words are base-p digits, lowest first: [3 0 1 0 0] is 3 + p^2, which needs two
  // words. A cell item or a count other than five exits.
  const vm::testing::JetCase cases[] = {
      {"one", digest_to_atom_jet, T(1, 0, 0, 0, 0), D(1)},
      {"p", digest_to_atom_jet, T(0, 1, 0, 0, 0), word(P)},
      {"p^2 + 3", digest_to_atom_jet, T(3, 0, 1, 0, 0),
       big({static_cast<uint64_t>(p_squared) + 3, static_cast<uint64_t>(p_squared >> 64)})},
      {"a cell inside", digest_to_atom_jet, T(1, 0, T(1, 2), 0, 0), EXIT},
      {"four items", digest_to_atom_jet, T(1, 0, 0, 0), EXIT},
  };
  check(cases);
}

TEST_F(Tip5JetsTest, HashablesFollowTheirTags) {
  const Noun leaf = cord("leaf");
  const Noun hash = cord("hash");
  const Noun list_tag = cord("list");
  const Noun mary = cord("mary");
  const Noun zero_hash = digest_noun(NOUN_ZERO);
  const Noun a = digest_noun(TEN_ZEROS);
  const Noun b = digest_noun(EMPTY_VARLEN);
  const Noun dat = big({11, 22, 33, 44, 55, 66, 1});
  // leaf gives the noun hash of its noun, hash returns its noun unchanged, a pair of hashables
  // gives the ten-cell hash of their two digests, and list gives the noun hash of the list of its
  // items' digests. A list ending in any atom hashes like ~. The mary [3 3 dat] claims nine words,
  // but dat holds only six.
  const vm::testing::JetCase cases[] = {
      {"leaf", hash_hashable_jet, T(leaf, 0), zero_hash},
      {"hash of anything", hash_hashable_jet, T(hash, T(1, 2)), T(1, 2)},
      {"empty list", hash_hashable_jet, T(list_tag, 0), zero_hash},
      {"list ending in an atom", hash_hashable_jet, T(list_tag, 5), zero_hash},
      {"pair of hashes", hash_hashable_jet, T(T(hash, a), T(hash, b)),
       *call(hash_ten_cell_jet, T(a, b))},
      {"list of hashes", hash_hashable_jet, T(list_tag, list({T(hash, a)})),
       *call(hash_noun_varlen_jet, list({a}))},
      {"unknown tag", hash_hashable_jet, T(7, 0), EXIT},
      {"an atom", hash_hashable_jet, D(7), EXIT},
      {"mary shorter than its claim", hash_hashable_jet, T(mary, 3, 3, dat), EXIT},
  };
  check(cases);
  // Step and length exchanged hash the same words under other noun hashes.
  const auto by_rows = call(hash_hashable_jet, T(mary, 1, 6, dat));
  const auto by_columns = call(hash_hashable_jet, T(mary, 6, 1, dat));
  ASSERT_TRUE(by_rows && by_columns);
  EXPECT_FALSE(same(*by_rows, *by_columns));
  const Noun words_hash = *call(hash_belts_list_jet, words({11, 22, 33, 44, 55, 66}));
  const Noun expected = *call(hash_ten_cell_jet,
                              T(*call(hash_noun_varlen_jet, D(1)),
                                *call(hash_ten_cell_jet, T(*call(hash_noun_varlen_jet, D(6)), words_hash))));
  EXPECT_TRUE(equal(*by_rows, expected));
}

TEST_F(Tip5JetsTest, DeepNounsHashWithoutNativeRecursion) {
  Noun chain = D(0);
  // A million-deep left chain and 100,000 nested pairs of hashables must each give a value.
  for (int i = 0; i < 1'000'000; ++i) chain = T(chain, 1);
  EXPECT_TRUE(call(hash_noun_varlen_jet, chain).has_value());
  Noun nested = T(cord("leaf"), 0);
  for (int i = 0; i < 100'000; ++i) nested = T(nested, T(cord("hash"), digest_noun(NOUN_ZERO)));
  EXPECT_TRUE(call(hash_hashable_jet, nested).has_value());
}

TEST_F(Tip5JetsTest, SpongeAbsorbsAndSqueezesAsWritten) {
  std::mt19937_64 random(5);
  for (size_t count = 0; count <= 31; ++count) {
    // Capacity words of any one-word value: the door's state is taken raw.
    std::vector<uint64_t> start = mixed_words(random, tip5::STATE_SIZE);
    tip5::State state;
    std::copy(start.begin(), start.end(), state.begin());
    const std::vector<uint64_t> input = mixed_words(random, count);
    // The subject is [0 [input door]] with the door [0 [state 0]], and absorb returns the door
    // holding the new state.
    const auto absorbed = tip5_sponge::sponge_absorb_jet(context, T(0, words(input), T(0, words(start), 0)));
    ASSERT_TRUE(absorbed.has_value()) << count;
    const tip5::State after = sponge_absorb(state, input);
    EXPECT_TRUE(equal(*absorbed, T(0, words(after), 0))) << count;

    // Squeeze takes [0 door] and returns [outputs door]: the ten rate words out of Montgomery
    // form, and the state permuted once more.
    const auto squeezed = tip5_sponge::sponge_squeeze_jet(context, T(0, *absorbed));
    ASSERT_TRUE(squeezed.has_value()) << count;
    std::vector<uint64_t> outputs(tip5::RATE);
    for (size_t i = 0; i < outputs.size(); ++i) outputs[i] = tip5::mont_reduction(after[i]);
    tip5::State next = after;
    form::math::tip5_literal::permute(next);
    EXPECT_TRUE(equal(*squeezed, T(words(outputs), 0, words(next), 0))) << count;
  }
}

TEST_F(Tip5JetsTest, SpongeFromTheZeroStateIsTheVariableLengthHash) {
  // The door [battery [state context]]; absorb's subject is a gate on it.
  const Noun door = T(0, zeros(16), 0);
  // Absorbing ~ from the zero state pads to the same one block that hash_varlen of ~ uses, so the
  // first five squeezed words equal EMPTY_VARLEN.
  const auto absorbed = tip5_sponge::sponge_absorb_jet(context, T(0, D(0), door));
  ASSERT_TRUE(absorbed.has_value());
  const auto squeezed = tip5_sponge::sponge_squeeze_jet(context, T(0, *absorbed));
  ASSERT_TRUE(squeezed.has_value());
  const Noun outputs = squeezed->as_cell_unchecked().head();
  Noun rest = outputs;
  for (size_t i = 0; i < 5; ++i, rest = rest.as_cell_unchecked().tail()) {
    EXPECT_TRUE(equal(rest.as_cell_unchecked().head(), word(EMPTY_VARLEN[i]))) << i;
  }

  tip5::State zero{};
  tip5::permute(zero);
  // Squeezing the zero state without absorbing outputs ten zeros, since 0 leaves Montgomery form
  // as 0, and permutes the state once.
  const auto from_zero = tip5_sponge::sponge_squeeze_jet(context, T(0, door));
  ASSERT_TRUE(from_zero.has_value());
  EXPECT_TRUE(equal(*from_zero, T(zeros(10), 0, words(zero), 0)));
  // A fifteen-word state exits, and so does the input [1 2].
  EXPECT_TRUE(gives(tip5_sponge::sponge_squeeze_jet(context, T(0, T(0, zeros(15), 0))), EXIT));
  EXPECT_TRUE(gives(tip5_sponge::sponge_absorb_jet(context, T(0, T(1, 2), door)), EXIT));
}

}  // namespace
}  // namespace prover_jets::jets::tip5_jets

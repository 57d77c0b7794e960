/*
 * Checks frep, which packs a list of exactly three words into one Felt atom, and fp_ntt, which
 * evaluates an fpoly at the powers of a Felt root. Each case is a sample with an expected noun or
 * EXIT, run through the fixture's check.
 */
#include "prover_jets/jets/fpntt_jets.h"

#include <gtest/gtest.h>

#include "engine/prover_jets/jets/prover_jet_fixture.h"

namespace prover_jets::jets::fpntt_jets {
namespace {

using testing::P;
using vm::noun::D;
using vm::testing::EXIT;

// 7^((p-1)/8), the ordered root of 8, and of 4 (its square).
constexpr uint64_t ROOT_8 = 0xfffffffeff000001;
// 2^48 squared is P - 1, as the "x gives the powers" case shows, so its powers run 1, 2^48, P - 1,
// P - 2^48.
constexpr uint64_t ROOT_4 = uint64_t{1} << 48;

class FpnttJetsTest : public testing::ProverJetFixture {};

TEST_F(FpnttJetsTest, FrepPacksThreeWordsUnchanged) {
  // The words go in as given, P and 2^64 - 1 included, under a top word 1; a list of two or four,
  // an improper list, or a two-word element exits.
  const vm::testing::JetCase cases[] = {
      {"three Belts", frep_jet, T(1, 2, 3, 0), big({1, 2, 3, 1})},
      {"zeros", frep_jet, T(0, 0, 0, 0), big({0, 0, 0, 1})},
      {"raw words", frep_jet, T(word(P), word(~uint64_t{0}), 5, 0), felt(P, ~uint64_t{0}, 5)},
      {"a two-word atom", frep_jet, T(1, big({0, 1}), 3, 0), EXIT},
      {"an improper list", frep_jet, T(1, 2), EXIT},
      {"two Belts", frep_jet, T(1, 2, 0), EXIT},
      {"four Belts", frep_jet, T(1, 2, 3, 4, 0), EXIT},
  };
  check(cases);
}

TEST_F(FpnttJetsTest, FpNttEvaluatesAtPowersOfTheRoot) {
  // A length-1 transform returns its coefficient whatever the root. At length 2 the outputs are
  // the sum and difference of the two Felts, so the root (3, 1, 4) takes no part. The impulse
  // gives 1 at every point. The length must be a nonzero power of two, so three or zero
  // coefficients exit, as does a Belt root.
  const vm::testing::JetCase cases[] = {
      {"one coefficient, any root", fp_ntt_jet, T(fpoly({4, 5, 6}), felt(9, 9, 9)),
       fpoly({4, 5, 6})},
      {"two coefficients", fp_ntt_jet, T(fpoly({5, 6, 7, 1, 2, 3}), felt(3, 1, 4)),
       fpoly({6, 8, 10, 4, 4, 4})},
      {"impulse", fp_ntt_jet, T(fpoly({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), felt(ROOT_4, 0, 0)),
       fpoly({1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0})},
      {"x gives the powers", fp_ntt_jet,
       T(fpoly({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}), felt(ROOT_4, 0, 0)),
       fpoly({1, 0, 0, ROOT_4, 0, 0, P - 1, 0, 0, P - ROOT_4, 0, 0})},
      {"eight random Felts", fp_ntt_jet,
       T(fpoly({0xdda1494c73cf256d, 0xdb5b5fab8f4d3e27, 0xc7fde805ec99108d, 0x73ab48767734d7c1,
                0xdae445508201e2bd, 0x309d6b79965eda32, 0xcdcc69292f45e678, 0x79cb9e86830c71c2,
                0x9d2c67eda13ffe79, 0x2fa91425cb008853, 0x7253edc618187993, 0x244caf9c4dabb481,
                0x89e7d15f17362f25, 0xe3eff9c0cf44dd3f, 0xa26b7f62b1852f27, 0x986e86cb0ab8ab67,
                0x656abd72fb710734, 0x73f778aaf6fa5db8, 0xbd299753a7677796, 0xa66b0d389d95847e,
                0x9f8558a628518867, 0xd4ea65d003d71684, 0x102b938b8743feb6, 0x9208a650f3ebdd3}),
         felt(ROOT_8, 0, 0)),
       fpoly({0x32c6464b277d49a,  0xa25089449c0373dc, 0x791d462551f370cf, 0xbfb7773818bebf50,
              0xc386645fa305392a, 0x6f99293d4aa4f602, 0x162fcd445f0c3be8, 0x922e8bc3bc7d8940,
              0x9d70d7432a69113e, 0x41b3adca17b752e4, 0xad0afb137f1ba8a1, 0x462dc55a6e5ccc0,
              0xe1d1d1f110ed90a1, 0x1cb381176264af6b, 0xd51909d77d6c1c55, 0x692a885efcc7fc3e,
              0x28743262ba7016f8, 0xe63e99e50cf3dfa0, 0xa2f6671809a3b121, 0xabfacf96bf62c10c,
              0xbdfe76657eb0606b, 0xe45032534525caaf, 0x44a805d323908adf, 0x3c0f0313edd0e337})},
      // The Felt product with the twiddle one sums the raw words 2^64 - 1
      // first, which is not their sum mod p: only the Felt product gives this.
      {"raw coefficients with a base-field root", fp_ntt_jet,
       T(fpoly({0, 0, 0, ~uint64_t{0}, ~uint64_t{0}, 0}), felt(3, 0, 0)),
       fpoly({0xfffffffe, P - 1, 0, 0xfffffffe00000003, 1, 0})},
      {"a Belt root", fp_ntt_jet, T(fpoly({1, 0, 0, 2, 0, 0}), 3), EXIT},
      {"a bpoly-shaped cell", fp_ntt_jet, T(T(1, 2), felt(1, 0, 0)), EXIT},
      {"not a pair", fp_ntt_jet, D(3), EXIT},
      {"three coefficients", fp_ntt_jet, T(fpoly({1, 0, 0, 2, 0, 0, 3, 0, 0}), felt(1, 0, 0)),
       EXIT},
      {"no coefficients", fp_ntt_jet, T(fpoly({}), felt(1, 0, 0)), EXIT},
  };
  check(cases);
}

}  // namespace
}  // namespace prover_jets::jets::fpntt_jets

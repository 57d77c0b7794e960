/*
 * Checks that the tree-data jet maps [noun alf] to [alf^n dyck leaf noun], where n is the leaf
 * count and dyck and leaf are the Dyck word and the leaves folded by alf.
 */
#include "prover_jets/jets/trace_gen_jets.h"

#include <gtest/gtest.h>

#include "engine/prover_jets/jets/prover_jet_fixture.h"

namespace prover_jets::jets::trace_gen_jets {
namespace {

using vm::noun::D;
using vm::testing::EXIT;

class TraceGenJetsTest : public testing::ProverJetFixture {};

TEST_F(TraceGenJetsTest, TreeDataAsNounsInJetOrder) {
  const vm::noun::Noun pair = T(T(5, 7), 9);
  // For [[5 7] 9] with alf 3: three leaves give 3^3 = 27, the Dyck word 0 0 1 1 gives ((0*3 + 0)*3
  // + 1)*3 + 1 = 4, and the leaves give (5*3 + 7)*3 + 9 = 75. alf must be a Felt atom whose top
  // word is 1.
  const vm::testing::JetCase cases[] = {
      {"atom", build_tree_data_jet, T(42, felt(3, 0, 0)),
       T(felt(3, 0, 0), felt(0, 0, 0), felt(42, 0, 0), 42)},
      {"[[5 7] 9], dyck before leaf", build_tree_data_jet, T(pair, felt(3, 0, 0)),
       T(felt(27, 0, 0), felt(4, 0, 0), felt(75, 0, 0), pair)},
      {"alf a direct atom", build_tree_data_jet, T(42, 3), EXIT},
      {"alf without its top word", build_tree_data_jet, T(42, big({3, 0, 0, 2})), EXIT},
      {"two-word leaf", build_tree_data_jet, T(T(1, big({0, 1})), felt(3, 0, 0)), EXIT},
      {"atom sample", build_tree_data_jet, D(0), EXIT},
  };
  check(cases);
}

}  // namespace
}  // namespace prover_jets::jets::trace_gen_jets

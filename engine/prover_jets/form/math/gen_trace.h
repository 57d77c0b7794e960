#pragma once
// The tree data of a noun: three extension-field fingerprints of its shape and
// leaves under a challenge alf, with L leaves w1 .. wL (left to right) and the
// Dyck word b1 .. bM of its cells ([h t] gives 0, h's word, 1, t's word):
//
//   n    = alf^L
//   leaf = w1·alf^(L-1) + .. + wL
//   dyck = b1·alf^(M-1) + .. + bM
//
// Every leaf is an atom of one word, taken as it is (not reduced modulo p).

#include <expected>
#include <vector>

#include "prover_jets/form/poly.h"
#include "vm/jets.h"
#include "vm/noun.h"

namespace prover_jets::form::math::gen_trace {

// The three fingerprints, in record order.
struct TreeTriple {
  poly::Felt n = poly::Felt::one();
  poly::Felt leaf;
  poly::Felt dyck;
};

// The fingerprints with the noun they are of. The empty one (n = 1, leaf and
// dyck 0, the noun 0) is the tree data of no noun.
struct TreeData {
  poly::Felt n = poly::Felt::one();
  poly::Felt leaf;
  poly::Felt dyck;
  vm::noun::Noun noun = vm::noun::D(0);

  TreeTriple triple() const { return {n, leaf, dyck}; }
};

// Walks nouns head before tail on a heap stack that it keeps from one noun to
// the next, so a caller fingerprinting many nouns allocates it once.
class TreeWalker {
 public:
  // BAIL_EXIT when a leaf is an atom of two or more words.
  std::expected<TreeData, vm::jets::JetErr> walk(vm::noun::Noun noun, const poly::Felt& alf);

 private:
  // A pending step: a noun to visit, or the close of a cell whose head has
  // been walked.
  struct Step {
    vm::noun::Noun noun;
    bool close;
  };
  std::vector<Step> pending_;
};

// One noun's tree data, with a walker of its own.
std::expected<TreeData, vm::jets::JetErr> build_tree_data(vm::noun::Noun noun,
                                                          const poly::Felt& alf);

}  // namespace prover_jets::form::math::gen_trace

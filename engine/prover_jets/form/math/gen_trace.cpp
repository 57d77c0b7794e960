/*
 * Computes a noun's three fingerprints by walking it depth-first on an explicit stack of steps.
 * Each cell shifts a 0 into dyck, each cell's close step shifts in a 1, and each one-word atom
 * shifts its word into leaf. n is alf to the leaf count once the stack empties. build_tree_data
 * uses a fresh walker for a single noun.
 */
#include "prover_jets/form/math/gen_trace.h"

#include <vector>

#include "vm/jets/util.h"

namespace prover_jets::form::math::gen_trace {
namespace {

using poly::badd;
using poly::Belt;
using poly::Felt;
using poly::fmul;

// x·alf + w, the constant added to c0 only.
Felt shift_in(const Felt& x, const Felt& alf, uint64_t w) {
  Felt r = fmul(x, alf);
  r[0] = badd(r[0], Belt(w));
  return r;
}

}  // namespace

std::expected<TreeData, vm::jets::JetErr> TreeWalker::walk(vm::noun::Noun noun, const Felt& alf) {
  TreeData td;
  td.noun = noun;
  uint64_t leaves = 0;
  // assign also clears steps that an earlier walk left behind when it returned an error.
  pending_.assign(1, {noun, false});
  while (!pending_.empty()) {
    const Step step = pending_.back();
    pending_.pop_back();
    if (step.close) {
      td.dyck = shift_in(td.dyck, alf, 1);
    } else if (step.noun.is_cell()) {
      const vm::noun::Cell cell = step.noun.as_cell_unchecked();
      td.dyck = fmul(td.dyck, alf);
      pending_.push_back({cell.tail(), false});
      // Pushed as tail, close, head so they pop as head, close, tail, which yields the Dyck order
      // 0, head, 1, tail.
      pending_.push_back({vm::noun::D(0), true});
      pending_.push_back({cell.head(), false});
    } else {
      const auto word = vm::jets::util::as::Word::from(step.noun);
      if (!word) return std::unexpected(word.error());
      ++leaves;
      td.leaf = shift_in(td.leaf, alf, *word);
    }
  }
  td.n = poly::fpow(alf, leaves);
  return td;
}

std::expected<TreeData, vm::jets::JetErr> build_tree_data(vm::noun::Noun noun, const Felt& alf) {
  return TreeWalker().walk(noun, alf);
}

}  // namespace prover_jets::form::math::gen_trace

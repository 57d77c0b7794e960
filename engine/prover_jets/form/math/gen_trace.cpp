#include "prover_jets/form/math/gen_trace.h"

#include <vector>

#include "vm/jets/util.h"

namespace prover_jets::form::math::gen_trace {
namespace {

using poly::badd;
using poly::Belt;
using poly::Felt;
using poly::fmul;

// A pending step of the walk: a noun to visit, or (no noun) the close of a
// cell whose head has been walked.
struct Step {
  vm::noun::Noun noun;
  bool close;
};

// x·alf + w, the constant added to c0 only.
Felt shift_in(const Felt& x, const Felt& alf, uint64_t w) {
  Felt r = fmul(x, alf);
  r[0] = badd(r[0], Belt(w));
  return r;
}

}  // namespace

std::expected<TreeData, vm::jets::JetErr> build_tree_data(vm::noun::Noun noun, const Felt& alf) {
  TreeData td;
  td.noun = noun;
  std::vector<Step> stack{{noun, false}};
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    if (step.close) {
      td.dyck = shift_in(td.dyck, alf, 1);
    } else if (step.noun.is_cell()) {
      const vm::noun::Cell cell = step.noun.as_cell_unchecked();
      td.dyck = fmul(td.dyck, alf);
      stack.push_back({cell.tail(), false});
      stack.push_back({vm::noun::D(0), true});
      stack.push_back({cell.head(), false});
    } else {
      const auto word = vm::jets::util::as::Word::from(step.noun);
      if (!word) return std::unexpected(word.error());
      td.n = fmul(td.n, alf);
      td.leaf = shift_in(td.leaf, alf, *word);
    }
  }
  return td;
}

}  // namespace prover_jets::form::math::gen_trace

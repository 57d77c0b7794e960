/*
 * Runs the tree-data computation on a noun and a challenge, then packs its three field results,
 * followed by the input noun, into a Hoon tuple.
 */
#include "prover_jets/jets/trace_gen_jets.h"

#include <cstdio>

#include "prover_jets/form/math/gen_trace.h"
#include "prover_jets/jets/fpntt_jets.h"
#include "prover_jets/jets/kinds.h"
#include "vm/context.h"

namespace prover_jets::jets::trace_gen_jets {

using fpntt_jets::felt_as_noun;
using vm::jets::util::read;

JetResult build_tree_data_jet(Context& context, Noun subject) {
  // Axes 12 and 13 are the head and tail of the sample at axis 6.
  const auto sample = read<as::Noun, as::Noun>(subject, {12, 13});
  if (!sample) return std::unexpected(sample.error());
  const auto [noun, alf_noun] = *sample;
  const auto alf = as::Felt::from(alf_noun);
  if (!alf) {
    std::fputs("alf not a felt\n", stderr);
    return std::unexpected(alf.error());
  }
  const auto td = form::math::gen_trace::build_tree_data(noun, *alf);
  if (!td) return std::unexpected(td.error());
  vm::mem::NockStack& stack = context.stack;
  // The tuple is right-nested, so its last element is the input noun, untouched.
  return vm::noun::Cell::new_tuple(
      stack, {felt_as_noun(stack, td->n), felt_as_noun(stack, td->dyck),
              felt_as_noun(stack, td->leaf), noun});
}

}  // namespace prover_jets::jets::trace_gen_jets

/*
 * Jets that pack three base-field words into a Felt atom and run the NTT over an fpoly. Both write
 * their product through stack handles. felt_as_noun is the Felt writer that the fp jets also call.
 */
#include "prover_jets/jets/fpntt_jets.h"

#include <bit>

#include "prover_jets/form/math/bp_transform.h"
#include "prover_jets/hand/convert.h"
#include "prover_jets/hand/handle.h"
#include "prover_jets/hoon_list.h"
#include "prover_jets/jets/kinds.h"
#include "vm/context.h"

namespace prover_jets::jets::fpntt_jets {

using form::poly::Felt;
using vm::jets::BAIL_EXIT;
using vm::jets::util::read;

Noun felt_as_noun(vm::mem::NockStack& stack, const Felt& felt) {
  // A Felt handle is taken on the stack, the value is stored through it, and its dat atom is
  // returned.
  const hand::handle::FeltHandle out = hand::handle::new_handle_mut_felt(stack);
  *out.felt = felt;
  return out.dat;
}

JetResult frep_jet(Context& context, Noun subject) {
  const auto sample = read<as::Noun>(subject, {6});
  if (!sample) return std::unexpected(sample.error());
  // The list is converted to a vector of Belts; a conversion failure is passed on with its own
  // error.
  const auto belts = hoon_list::hoon_list_to_vecbelt(std::get<0>(*sample));
  if (!belts) return std::unexpected(belts.error());
  // The kernel packs exactly three; any other count is no Felt.
  if (belts->size() != 3) return std::unexpected(BAIL_EXIT);
  return felt_as_noun(context.stack, Felt((*belts)[0], (*belts)[1], (*belts)[2]));
}

JetResult fp_ntt_jet(Context& context, Noun subject) {
  // Typed read of the sample [fp root]: fp at axis 12 and root at 13. A failure of either kind
  // fails the read.
  const auto sample = read<as::FPoly, as::Felt>(subject, {12, 13});
  if (!sample) return std::unexpected(sample.error());
  const auto [fp, root] = *sample;
  // The network transforms power-of-two lengths only.
  if (!std::has_single_bit(fp.size())) return std::unexpected(BAIL_EXIT);
  const hand::handle::FPolyHandle out = hand::handle::new_handle_mut_fpoly(context.stack, fp.size());
  // The output has the same length as the input.
  form::math::bp_transform::ntt(fp, root, out.poly);
  return hand::handle::finalize_poly(context.stack, out.len, out.dat);
}

}  // namespace prover_jets::jets::fpntt_jets

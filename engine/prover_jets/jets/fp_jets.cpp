/*
 * Jets that build extension-field polynomials (fpolys) from lists, evaluate them, and build
 * integer ranges. Each jet reads its sample from fixed axes, checks the kinds, allocates its
 * product on the Nock stack through a handle, fills it, and finalizes it. init_fpoly and
 * lift_to_fpoly share fpoly_of_list: it counts the list's cells first so it can size the product,
 * then converts each head with a function the caller passes in. fp_coseword scales the
 * coefficients by powers of the offset and runs the NTT at the ordered root. fpeval writes its
 * single Felt through fpntt_jets::felt_as_noun.
 */
#include "prover_jets/jets/fp_jets.h"

#include <algorithm>
#include <string_view>

#include "prover_jets/form/math/bp_transform.h"
#include "prover_jets/form/math/fpoly.h"
#include "prover_jets/form/math/scratch.h"
#include "prover_jets/form/poly.h"
#include "prover_jets/hand/convert.h"
#include "prover_jets/hand/handle.h"
#include "prover_jets/jets/fpntt_jets.h"
#include "prover_jets/jets/kinds.h"
#include "vm/context.h"

namespace prover_jets::jets::fp_jets {
namespace {

using form::poly::Belt;
using form::poly::Felt;
using vm::jets::BAIL_EXIT;
using vm::jets::JetErr;
using vm::jets::util::exit_with;
using vm::jets::util::read;

constexpr std::string_view TARGET = "prover_jets::jets::fp_jets";

// Cells reached by following tails; the final atom is not looked at.
uint64_t cell_count(Noun list) {
  // For [1 2 ~] the loop steps twice and returns 2.
  uint64_t count = 0;
  for (; list.is_cell(); list = list.as_cell_unchecked().tail()) ++count;
  return count;
}

// The fpoly of the list's items, each turned into a Felt by `to_felt`; the
// first item it refuses ends the jet with its failure.
template <class ToFelt>
JetResult fpoly_of_list(Context& context, Noun subject, ToFelt to_felt) {
  const auto sample = read<as::Noun>(subject, {6});
  if (!sample) return std::unexpected(sample.error());
  auto [rest] = *sample;
  // The product is sized by cell_count, so the loop below runs once per counted cell, and each
  // as_cell_unchecked there is on a cell.
  const auto out = hand::handle::new_handle_mut_fpoly(context.stack, cell_count(rest));
  for (uint64_t i = 0; i < out.len; ++i) {
    const vm::noun::Cell cell = rest.as_cell_unchecked();
    const std::expected<Felt, JetErr> felt = to_felt(cell.head());
    // The first item that fails to convert returns before finalize_poly, so no fpoly is produced.
    if (!felt) return std::unexpected(felt.error());
    out.poly[i] = *felt;
    rest = cell.tail();
  }
  return hand::handle::finalize_poly(context.stack, out.len, out.dat);
}

}  // namespace

JetResult fp_coseword_jet(Context& context, Noun subject) {
  // The sample is [p [offset order]]: p at axis 12, offset at 26, order at 27.
  const auto sample = read<as::Noun, as::Noun, as::Noun>(subject, {12, 26, 27});
  if (!sample) return std::unexpected(sample.error());
  const auto [p_noun, offset_noun, order_noun] = *sample;
  const auto p = as::FPoly::from(p_noun);
  const auto offset = as::Felt::from(offset_noun);
  if (!p || !offset || !order_noun.is_atom()) {
    return exit_with(TARGET, "p not an fpoly, offset not a felt, or order not an atom");
  }
  // An order that is not direct, or is 2^32 or more, bails without a message.
  if (!order_noun.is_direct() || order_noun.raw() >> 32 != 0) return std::unexpected(BAIL_EXIT);
  const uint64_t order = order_noun.raw();
  // An order for which Belt::ordered_root gives no root bails.
  const auto root = Belt::ordered_root(order);
  if (!root) return std::unexpected(BAIL_EXIT);
  // The shifted coefficients must fit the evaluation domain.
  if (p->size() > order) return std::unexpected(BAIL_EXIT);
  // The product's atom comes first: the stack bounds the order before the
  // heap buffer of the same size is taken.
  const hand::handle::FPolyHandle out = hand::handle::new_handle_mut_fpoly(context.stack, order);
  const form::math::scratch::Buffer<Felt> shifted(order);
  std::ranges::fill(shifted.span(), Felt::zero());
  // s runs through offset^i, so coefficient i is multiplied by offset^i. For p = [a b c] and
  // offset g, shifted is [a, b·g, c·g², 0, …] up to length order. Evaluating that polynomial at
  // ω^k gives p(g·ω^k).
  Felt s = Felt::one();
  for (size_t i = 0; i < p->size(); ++i) {
    shifted.span()[i] = form::poly::fmul((*p)[i], s);
    s = form::poly::fmul(s, *offset);
  }
  // The base-field root is lifted to the Felt (root, 0, 0). The zero-padded buffer of length order
  // is transformed straight into the product.
  form::math::bp_transform::ntt(shifted.span(), Felt(*root, Belt(0), Belt(0)), out.poly);
  return hand::handle::finalize_poly(context.stack, out.len, out.dat);
}

JetResult fpeval_jet(Context& context, Noun subject) {
  const auto sample = read<as::Noun, as::Noun>(subject, {12, 13});
  if (!sample) return std::unexpected(sample.error());
  const auto fp = as::FPoly::from(std::get<0>(*sample));
  const auto x = as::Felt::from(std::get<1>(*sample));
  if (!fp || !x) return exit_with(TARGET, "fp or fq not an fpoly");
  // No coefficients sum to zero.
  const Felt value = fp->empty() ? Felt::zero() : form::math::fpoly::fpeval(*fp, *x);
  // The Felt goes out as the four-word atom that felt_as_noun writes.
  return fpntt_jets::felt_as_noun(context.stack, value);
}

JetResult init_fpoly_jet(Context& context, Noun subject) {
  return fpoly_of_list(context, subject, [](Noun item) -> std::expected<Felt, JetErr> {
    const auto felt = as::Felt::from(item);
    // An item that is not a Felt ends the jet with a message naming TARGET.
    if (!felt) return exit_with(TARGET, "list element not a felt");
    return *felt;
  });
}

JetResult lift_to_fpoly_jet(Context& context, Noun subject) {
  return fpoly_of_list(context, subject, [](Noun item) -> std::expected<Felt, JetErr> {
    const auto belt = as::Belt::from(item);
    // The failure of as::Belt is passed on unchanged, with no message.
    if (!belt) return std::unexpected(belt.error());
    return Felt(*belt, Belt(0), Belt(0));
  });
}

JetResult range_jet(Context& context, Noun subject) {
  const auto sample = read<as::Noun>(subject, {6});
  if (!sample) return std::unexpected(sample.error());
  const auto [bounds] = *sample;
  // A bare atom n is read as the bounds [0 n].
  Noun start = vm::noun::D(0);
  Noun end = bounds;
  if (bounds.is_cell()) {
    start = bounds.as_cell_unchecked().head();
    end = bounds.as_cell_unchecked().tail();
  }
  // Both bounds must be direct atoms.
  if (!start.is_direct() || !end.is_direct()) return std::unexpected(BAIL_EXIT);
  Noun list = vm::noun::D(0);
  // The loop counts down and conses i-1 onto the front, so the list comes out ascending. For [2 5]
  // it conses 4, then 3, then 2, giving [2 3 4 ~]. When end ≤ start the loop never runs and the
  // product is ~.
  for (uint64_t i = end.raw(); i > start.raw(); --i) {
    list = vm::noun::Cell::new_(context.stack, vm::noun::D(i - 1), list);
  }
  return list;
}

}  // namespace prover_jets::jets::fp_jets

/*
 * Gives two prover steps to native code. Each jet reads its sample into mary and fpoly views,
 * checks sizes and shapes, calls the matching form::math::prover routine, and copies the result
 * into a freshly allocated poly handle. A failure while reading, or a failed prover call, becomes
 * BAIL_EXIT; some read failures first emit a debug event under TARGET. read_items turns a Hoon
 * list into a bounded vector for both jets.
 */
#include "prover_jets/jets/proof_gen_jets.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "prover_jets/form/math/prover.h"
#include "prover_jets/hand/handle.h"
#include "prover_jets/jets/kinds.h"
#include "vm/bitslice.h"
#include "vm/context.h"

namespace prover_jets::jets::proof_gen_jets {
namespace {

namespace prover = form::math::prover;
using form::mary::MarySlice;
using form::poly::FPolySlice;
using vm::jets::BAIL_EXIT;
using vm::jets::util::exit_with;
using vm::jets::util::read;

constexpr std::string_view TARGET = "prover_jets::jets::proof_gen_jets";

// The first `limit` items of a list, each read as `Kind`; the list ends at its
// first atom tail. BAIL_EXIT for an item that does not read.
template <class Kind>
std::expected<std::vector<typename Kind::type>, vm::jets::JetErr> read_items(Noun list,
                                                                             uint64_t limit) {
  // Reading stops at the limit even when the list goes on, so [a b c ~] with limit 2 gives [a b].
  std::vector<typename Kind::type> items;
  for (; list.is_cell() && items.size() < limit; list = list.as_cell_unchecked().tail()) {
    const auto item = Kind::from(list.as_cell_unchecked().head());
    if (!item) return std::unexpected(item.error());
    items.push_back(*item);
  }
  return items;
}

using Mary = as::Converted<MarySlice, hand::convert::to_mary_slice>;

}  // namespace

JetResult precompute_ntts_jet(Context& context, Noun subject) {
  // Axis 12 is the sample's head, the mary, and axes 26 and 27 split its tail [a b].
  const auto sample = read<as::Word, as::Word, as::Noun>(subject, {26, 27, 12});
  if (!sample) return std::unexpected(sample.error());
  const auto [a, b, mary_noun] = *sample;
  const auto polys = Mary::from(mary_noun);
  if (!polys) return std::unexpected(polys.error());
  // The empty case returns before the domain is checked, so a and b are never looked at here.
  if (polys->len == 0) {
    const auto empty = hand::handle::new_handle_mut_bpoly(context.stack, 0);
    return hand::handle::finalize_poly(context.stack, 0, empty.dat);
  }
  // Every size is checked before anything is allocated: the domain has a
  // root, holds every row and, with the rows, makes a result that can exist.
  const auto domain = prover::ntt_domain(a, b);
  // No domain comes back for an a and b it cannot use, and a row with more coefficients than the
  // domain has points gives BAIL_EXIT.
  if (!domain || polys->step > domain->size) return std::unexpected(BAIL_EXIT);
  uint64_t total = 0;
  // The output holds one domain-sized block per row; for example, a domain of 2^20 with 2^12 rows
  // needs 2^32 Belts, and the product must stay below MAX_WORDS.
  if (__builtin_mul_overflow(domain->size, uint64_t{polys->len}, &total) ||
      total >= vm::bitslice::MAX_WORDS) {
    return std::unexpected(BAIL_EXIT);
  }
  const auto out = hand::handle::new_handle_mut_bpoly(context.stack, total);
  if (!prover::precompute_ntts(*polys, a, b, out.poly)) return std::unexpected(BAIL_EXIT);
  return hand::handle::finalize_poly(context.stack, out.len, out.dat);
}

JetResult compute_deep_jet(Context& context, Noun subject) {
  const auto sample =
      read<as::Noun, as::Noun, as::Noun, as::Noun, as::Noun, as::Noun, as::Noun, as::Noun>(
          subject, {12, 26, 54, 110, 222, 446, 894, 895});
  if (!sample) return std::unexpected(sample.error());
  const auto [trace_polys, openings_noun, pieces_noun, piece_openings_noun, weights_noun,
              omicrons_noun, z1_noun, z2_noun] = *sample;
  const auto trace_openings = as::FPoly::from(openings_noun);
  const auto piece_openings = as::FPoly::from(piece_openings_noun);
  const auto weights = as::FPoly::from(weights_noun);
  const auto omicrons = as::FPoly::from(omicrons_noun);
  if (!trace_openings || !piece_openings || !weights || !omicrons) {
    return exit_with(TARGET,
                     "one of trace_openings, composition_piece_openings, weights, or omicrons is "
                     "not a valid FPolySlice");
  }
  const auto z1 = as::Felt::from(z1_noun);
  if (!z1) return std::unexpected(z1.error());
  const auto z2 = as::Felt::from(z2_noun);
  if (!z2) return std::unexpected(z2.error());

  // Composition pieces are read to the end of their list, with no limit.
  const auto pieces = read_items<as::FPoly>(pieces_noun, UINT64_MAX);
  if (!pieces) return std::unexpected(pieces.error());
  // Only as many trace tables are read as there are omicrons; any further entries in trace_polys
  // are ignored.
  const auto tables = read_items<Mary>(trace_polys, omicrons->size());
  if (!tables) return exit_with(TARGET, "trace_poly in trace_polys is not a valid FPolySlice");

  const auto deep = prover::compute_deep(*tables, *trace_openings, *pieces, *piece_openings,
                                         *weights, *omicrons, *z1, *z2);
  // A failed DEEP computation gives BAIL_EXIT with no debug event.
  if (!deep) return std::unexpected(BAIL_EXIT);
  const auto out = hand::handle::new_handle_mut_fpoly(context.stack, deep->size());
  std::ranges::copy(*deep, out.poly.begin());
  return hand::handle::finalize_poly(context.stack, out.len, out.dat);
}

}  // namespace prover_jets::jets::proof_gen_jets

/*
 * Jets for bpoly arms. Each reads bpolys at axes 12 and 13 or at axis 6 through as::BPoly. It then
 * fills a fresh mutable bpoly from new_handle_mut_bpoly, and finalize_poly closes that bpoly into
 * a noun. build wraps that pattern for every single-result jet. zip_longest serves sum and
 * difference, transform serves ntt and fft, and shift_into serves shift and coseword. bpdvr
 * allocates the quotient and remainder handles before dividing and closes the remainder at its
 * true degree.
 */
#include "prover_jets/jets/bp_jets.h"

#include <algorithm>
#include <bit>
#include <string_view>

#include "prover_jets/form/math/bp_division.h"
#include "prover_jets/form/math/bp_transform.h"
#include "prover_jets/form/math/scratch.h"
#include "prover_jets/form/math/series.h"
#include "prover_jets/form/poly.h"
#include "prover_jets/hand/convert.h"
#include "prover_jets/hand/handle.h"
#include "prover_jets/hoon_list.h"
#include "prover_jets/jets/fpntt_jets.h"
#include "prover_jets/jets/kinds.h"
#include "vm/context.h"

namespace prover_jets::jets::bp_jets {
namespace {

using form::poly::Belt;
using form::poly::BPolySlice;
using form::poly::Felt;
using hand::handle::BPolyHandle;
using vm::jets::BAIL_EXIT;
using vm::jets::JetErr;
using vm::jets::util::exit_with;
using vm::jets::util::read;

constexpr std::string_view TARGET = "prover_jets::jets::bp_jets";

// A bpoly of `len` zero coefficients, filled by `fill` and then closed.
template <class Fill>
Noun build(Context& context, uint64_t len, Fill fill) {
  // The fill must stay within out.poly's len coefficients. The noun is built from the handle's own
  // len and dat, so the result length is always the len requested here.
  const BPolyHandle out = hand::handle::new_handle_mut_bpoly(context.stack, len);
  fill(out.poly);
  return hand::handle::finalize_poly(context.stack, out.len, out.dat);
}

// Coefficient-wise over the common length; the longer operand's rest goes
// through `rest_a` or `rest_b`.
template <class Both, class RestA, class RestB>
JetResult zip_longest(Context& context, Noun subject, Both both, RestA rest_a, RestB rest_b) {
  // The result has the longer length. With a of length 3 and b of length 1, out[0] is both(a0,
  // b0), and out[1] and out[2] are rest_a of a1 and a2. The third loop then does nothing.
  const auto sample = read<as::BPoly, as::BPoly>(subject, {12, 13});
  if (!sample) return std::unexpected(sample.error());
  const auto [a, b] = *sample;
  const size_t common = std::min(a.size(), b.size());
  return build(context, std::max(a.size(), b.size()), [&](std::span<Belt> out) {
    for (size_t i = 0; i < common; ++i) out[i] = both(a[i], b[i]);
    for (size_t i = common; i < a.size(); ++i) out[i] = rest_a(a[i]);
    for (size_t i = common; i < b.size(); ++i) out[i] = rest_b(b[i]);
  });
}

// Identity for the unmatched tail: both tails in bpadd, and a's tail in bpsub.
Belt keep(Belt c) { return c; }

// Coefficient i times c^i, into `out` (at least as long as p).
void shift_into(BPolySlice p, Belt c, std::span<Belt> out) {
  // s runs through c^0, c^1, c^2 and so on. For p = [a0 a1 a2] this gives [a0, c·a1, c²·a2].
  // Entries of out past p.size() are never written, so bp_coseword zero-fills its buffer first.
  Belt s(1);
  for (size_t i = 0; i < p.size(); ++i) {
    out[i] = form::poly::bmul(s, p[i]);
    s = form::poly::bmul(s, c);
  }
}

// The transform of p with `root` as a new bpoly of p's length.
Noun transform(Context& context, BPolySlice p, Belt root) {
  return build(context, p.size(),
               [&](std::span<Belt> out) { form::math::bp_transform::ntt(p, root, out); });
}

}  // namespace

JetResult bpoly_to_list(vm::mem::NockStack& stack, Noun bpoly) {
  const auto p = as::BPoly::from(bpoly);
  if (!p) return std::unexpected(p.error());
  return hoon_list::vec_to_hoon_list(stack, *p);
}

JetResult bpoly_to_list_jet(Context& context, Noun subject) {
  const auto sample = read<as::Noun>(subject, {6});
  if (!sample) return std::unexpected(sample.error());
  return bpoly_to_list(context.stack, std::get<0>(*sample));
}

JetResult bpadd_jet(Context& context, Noun subject) {
  return zip_longest(context, subject, form::poly::badd, keep, keep);
}

JetResult bpsub_jet(Context& context, Noun subject) {
  // Extra coefficients of b are negated, not kept. For a = [5] and b = [1 2] the result is [5−1,
  // −2].
  return zip_longest(context, subject, form::poly::bsub, keep, form::poly::bneg);
}

JetResult bpneg_jet(Context& context, Noun subject) {
  const auto sample = read<as::BPoly>(subject, {6});
  if (!sample) return std::unexpected(sample.error());
  const auto [p] = *sample;
  return build(context, p.size(), [&](std::span<Belt> out) {
    std::ranges::transform(p, out.begin(), form::poly::bneg);
  });
}

JetResult bpscal_jet(Context& context, Noun subject) {
  const auto sample = read<as::Belt, as::BPoly>(subject, {12, 13});
  if (!sample) return std::unexpected(sample.error());
  const auto [c, p] = *sample;
  return build(context, p.size(), [&](std::span<Belt> out) {
    for (size_t i = 0; i < p.size(); ++i) out[i] = form::poly::bmul(c, p[i]);
  });
}

JetResult bpmul_jet(Context& context, Noun subject) {
  const auto sample = read<as::BPoly, as::BPoly>(subject, {12, 13});
  if (!sample) return std::unexpected(sample.error());
  const auto [a, b] = *sample;
  using form::math::bp_division::is_zero;
  // A zero operand gives a one-coefficient bpoly from build's zero fill. Otherwise the length is
  // the sum minus one, so lengths 2 and 3 give 4.
  if (is_zero(a) || is_zero(b)) return build(context, 1, [](std::span<Belt>) {});
  return build(context, a.size() + b.size() - 1,
               [&](std::span<Belt> out) { form::math::series::product<Belt>(a, b, out); });
}

JetResult bp_hadamard_jet(Context& context, Noun subject) {
  const auto sample = read<as::BPoly, as::BPoly>(subject, {12, 13});
  if (!sample) return std::unexpected(sample.error());
  const auto [a, b] = *sample;
  // Only equal lengths are multiplied coefficient by coefficient; any mismatch exits.
  if (a.size() != b.size()) return std::unexpected(BAIL_EXIT);
  return build(context, a.size(), [&](std::span<Belt> out) {
    for (size_t i = 0; i < a.size(); ++i) out[i] = form::poly::bmul(a[i], b[i]);
  });
}

JetResult bp_is_zero_jet(Context&, Noun subject) {
  const auto sample = read<as::BPoly>(subject, {6});
  if (!sample) return std::unexpected(sample.error());
  const auto [p] = *sample;
  return vm::noun::loobean(form::math::bp_division::is_zero(p));
}

JetResult bpeval_lift_jet(Context& context, Noun subject) {
  const auto sample = read<as::BPoly, as::Felt>(subject, {12, 13});
  if (!sample) return std::unexpected(sample.error());
  const auto [p, x] = *sample;
  Felt acc = Felt::zero();
  // A zero p skips evaluation and returns the zero Felt.
  if (!form::math::bp_division::is_zero(p)) {
    // A lone nonzero coefficient is the Belt itself, not a Felt.
    if (p.size() == 1) return hoon_list::belt_to_atom(context.stack, p[0]);
    // Horner's rule from the top coefficient down: acc becomes acc·x, then p[i] is added into the
    // Felt's first component. For p = [a0 a1] this gives a1, then a1·x + a0.
    for (size_t i = p.size(); i-- > 0;) {
      acc = form::poly::fmul(acc, x);
      acc[0] = form::poly::badd(acc[0], p[i]);
    }
  }
  return fpntt_jets::felt_as_noun(context.stack, acc);
}

JetResult bp_ntt_jet(Context& context, Noun subject) {
  const auto sample = read<as::BPoly, as::Belt>(subject, {12, 13});
  if (!sample) return std::unexpected(sample.error());
  const auto [p, root] = *sample;
  // The network transforms power-of-two lengths only.
  if (!std::has_single_bit(p.size())) return std::unexpected(BAIL_EXIT);
  return transform(context, p, root);
}

JetResult bp_fft_jet(Context& context, Noun subject) {
  const auto sample = read<as::BPoly>(subject, {6});
  if (!sample) return std::unexpected(sample.error());
  const auto [p] = *sample;
  // The root's order is p's own length. A length that ordered_root rejects gives BAIL_EXIT.
  const auto root = Belt::ordered_root(p.size());
  if (!root) return std::unexpected(BAIL_EXIT);
  return transform(context, p, *root);
}

JetResult bp_shift_jet(Context& context, Noun subject) {
  const auto sample = read<as::BPoly, as::Belt>(subject, {12, 13});
  if (!sample) return std::unexpected(sample.error());
  const auto [p, c] = *sample;
  return build(context, p.size(), [&](std::span<Belt> out) { shift_into(p, c, out); });
}

JetResult bp_coseword_jet(Context& context, Noun subject) {
  // p is the head of the sample, and offset and order are the head and tail of its tail.
  const auto sample = read<as::BPoly, as::Belt, as::Direct>(subject, {12, 26, 27});
  if (!sample) return std::unexpected(sample.error());
  const auto [p, offset, order] = *sample;
  // An order needing more than 32 bits exits before any root or buffer is made.
  if (order >> 32 != 0) return std::unexpected(BAIL_EXIT);
  const auto root = Belt::ordered_root(order);
  if (!root) return std::unexpected(BAIL_EXIT);
  // The shifted coefficients must fit the evaluation domain.
  if (p.size() > order) return std::unexpected(BAIL_EXIT);
  // The product's atom comes first: the stack bounds the order before the
  // heap buffer of the same size is taken.
  return build(context, order, [&](std::span<Belt> out) {
    // Example: for p of length 3 and order 8, shifted is [p0, o·p1, o²·p2, 0, 0, 0, 0, 0] and out
    // gets 8 evaluations.
    const form::math::scratch::Buffer<Belt> shifted(order);
    std::ranges::fill(shifted.span(), Belt(0));
    shift_into(p, offset, shifted.span());
    form::math::bp_transform::ntt(shifted.span(), *root, out);
  });
}

JetResult bpdvr_jet(Context& context, Noun subject) {
  const auto sample = read<as::Noun, as::Noun>(subject, {12, 13});
  if (!sample) return std::unexpected(sample.error());
  // The operands are read as plain nouns and converted here, so that a non-bpoly exits with this
  // event message rather than the reader's error.
  const auto a = as::BPoly::from(std::get<0>(*sample));
  const auto b = as::BPoly::from(std::get<1>(*sample));
  if (!a || !b) return exit_with(TARGET, "ba or bb was not a bpoly");
  namespace division = form::math::bp_division;
  // The zero divisor is caught before any allocation.
  if (division::is_zero(*b)) return exit_with(TARGET, "divide by zero");
  const division::DivisionSizes sizes = division::division_sizes(*a, *b);
  const BPolyHandle q = hand::handle::new_handle_mut_bpoly(context.stack, sizes.quotient);
  const BPolyHandle r = hand::handle::new_handle_mut_bpoly(context.stack, sizes.remainder);
  division::bpdvr(*a, *b, q.poly, r.poly);
  // The remainder is closed at its degree plus one, not at the handle's full length.
  const size_t r_len = division::degree(r.poly) + 1;
  // Move r's top word down to just above its r_len coefficients, so the
  // closed remainder has the same data atom as any other bpoly of that length.
  Belt* r_words = r.poly.data();
  // The fill runs through index r.len, one word past the coefficients. For r.len 4 and degree 1,
  // r_len is 2, words 2 through 4 are zeroed and word 2 becomes 1.
  std::fill(r_words + r_len, r_words + r.len + 1, Belt(0));
  r_words[r_len] = Belt(1);
  // The quotient keeps the full length that division_sizes gave.
  const Noun quotient = hand::handle::finalize_poly(context.stack, q.len, q.dat);
  const Noun remainder = hand::handle::finalize_poly(context.stack, r_len, r.dat);
  return vm::noun::Cell::new_(context.stack, quotient, remainder);
}

}  // namespace prover_jets::jets::bp_jets

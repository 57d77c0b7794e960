/*
 * Jets for Felt arithmetic and for a pairwise fold over two lists. binary and unary read their
 * operands from the sample and convert them to Felts. If an operand is not a Felt they exit with a
 * per-arm message; otherwise they encode the result with felt_as_noun. fpow_jet takes a one-word
 * exponent. zip_roll_jet slams the gate once per pair through a single Site, threading the
 * accumulator through each call.
 */
#include "prover_jets/jets/fext_jets.h"

#include <string_view>

#include "prover_jets/form/poly.h"
#include "prover_jets/hand/convert.h"
#include "prover_jets/jets/fpntt_jets.h"
#include "prover_jets/jets/kinds.h"
#include "vm/context.h"
#include "vm/site.h"

namespace prover_jets::jets::fext_jets {
namespace {

using vm::jets::BAIL_EXIT;
using vm::jets::BAIL_FAIL;
using vm::jets::util::exit_with;
using vm::jets::util::read;

using form::poly::Felt;

constexpr std::string_view TARGET = "prover_jets::jets::fext_jets";

// Reads both operands as Felts before looking at either result.
template <class Op>
JetResult binary(Context& context, Noun subject, std::string_view event, Op op) {
  // Sample [a b]: a at axis 12 and b at axis 13.
  const auto sample = read<as::Noun, as::Noun>(subject, {12, 13});
  if (!sample) return std::unexpected(sample.error());
  const auto a = as::Felt::from(std::get<0>(*sample));
  const auto b = as::Felt::from(std::get<1>(*sample));
  // Both conversions happen first, so one message covers either operand failing.
  if (!a || !b) return exit_with(TARGET, event);
  return fpntt_jets::felt_as_noun(context.stack, op(*a, *b));
}

template <class Op>
JetResult unary(Context& context, Noun subject, std::string_view event, Op op) {
  const auto sample = read<as::Noun>(subject, {6});
  if (!sample) return std::unexpected(sample.error());
  const auto a = as::Felt::from(std::get<0>(*sample));
  if (!a) return exit_with(TARGET, event);
  return fpntt_jets::felt_as_noun(context.stack, op(*a));
}

}  // namespace

JetResult fadd_jet(Context& context, Noun subject) {
  return binary(context, subject, "a or b not a felt", form::poly::fadd);
}

JetResult fsub_jet(Context& context, Noun subject) {
  return binary(context, subject, "a or b not a felt", form::poly::fsub);
}

JetResult fmul_jet(Context& context, Noun subject) {
  return binary(context, subject, "a or b not a felt", form::poly::fmul);
}

JetResult fdiv_jet(Context& context, Noun subject) {
  return binary(context, subject, "a or b not felts", form::poly::fdiv);
}

JetResult fneg_jet(Context& context, Noun subject) {
  return unary(context, subject, "a not a felt", form::poly::fneg);
}

JetResult finv_jet(Context& context, Noun subject) {
  return unary(context, subject, "a is not a felt", form::poly::finv);
}

JetResult fpow_jet(Context& context, Noun subject) {
  const auto sample = read<as::Noun, as::Noun>(subject, {12, 13});
  if (!sample) return std::unexpected(sample.error());
  const auto [x_noun, n_noun] = *sample;
  const auto x = as::Felt::from(x_noun);
  // A cell exponent exits with a message; an atom wider than one word bails at the next check
  // without one.
  if (!x || n_noun.is_cell()) return exit_with(TARGET, "x not a felt or n not an atom");
  const auto n = as::Word::from(n_noun);
  if (!n) return std::unexpected(BAIL_EXIT);
  return fpntt_jets::felt_as_noun(context.stack, form::poly::fpow(*x, *n));
}

JetResult zip_roll_jet(Context& context, Noun subject) {
  const auto sample = read<as::Noun, as::Noun, as::Noun>(subject, {12, 26, 27});
  if (!sample) return std::unexpected(sample.error());
  auto [list_a, list_b, gate] = *sample;
  // The gate's sample is [pair accumulator]; its tail starts the fold.
  auto acc = vm::jets::util::slot(gate, 13);
  if (!acc) return acc;
  // The Site is built once and reused for every slam in the loop.
  const auto site = vm::site::Site::new_(context, gate);
  if (!site) return std::unexpected(site.error());
  while (list_a.is_cell()) {
    // A shorter list_b is caught here; a longer one survives the loop and is caught below.
    if (!list_b.is_cell()) return exit_with(TARGET, "list_a and list_b sizes unequal");
    const vm::noun::Cell a = list_a.as_cell_unchecked();
    const vm::noun::Cell b = list_b.as_cell_unchecked();
    list_a = a.tail();
    list_b = b.tail();
    const Noun pair = vm::noun::Cell::new_(context.stack, a.head(), b.head());
    // Each call gets a fresh [[a b] acc] cell, and its product becomes the next accumulator.
    acc = vm::site::site_slam(context, *site, vm::noun::Cell::new_(context.stack, pair, *acc));
    if (!acc) return acc;
  }
  // Both lists must end at the same step in an atom whose raw word is 0; anything else gives
  // BAIL_FAIL.
  if (list_a.raw() != 0 || list_b.raw() != 0) return std::unexpected(BAIL_FAIL);
  return acc;
}

}  // namespace prover_jets::jets::fext_jets

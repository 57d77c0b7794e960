/*
 * Jets for the prover's base-field arms. Each one reads its sample from the subject, either as a
 * pair at axes 12 and 13 or as a single noun at axis 6, does the field arithmetic through
 * form::poly, and allocates the result atom on context.stack. The helpers binary and unary share
 * one failure rule. A cell operand exits with an event message naming the operand, and an atom
 * wider than one word exits silently. The rip and based jets check their inputs differently and do
 * not use these helpers.
 */
#include "prover_jets/jets/base_jets.h"

#include <optional>
#include <string_view>
#include <vector>

#include "prover_jets/fatal.h"
#include "prover_jets/form/poly.h"
#include "prover_jets/jets/kinds.h"
#include "prover_jets/jets/shape_jets.h"
#include "vm/context.h"
#include "vm/jets/bits/util.h"

namespace prover_jets::jets::base_jets {
namespace {

using form::poly::Belt;
using vm::jets::BAIL_EXIT;
using vm::jets::BAIL_FAIL;
using vm::jets::util::exit_with;
using vm::jets::util::read;

// The name passed to exit_with with each event message in this file.
constexpr std::string_view TARGET = "prover_jets::jets::base_jets";
// The largest bloq accepted by bloq_of; a larger direct bloq is refused with BAIL_FAIL.
constexpr uint64_t MAX_BLOQ = 46;

// A Belt result: direct below 2^63, else one indirect word.
Noun belt_noun(Context& context, Belt belt) {
  return vm::noun::Atom::new_from_u64(context.stack, belt.value);
}

// The two Belt operands of a pair sample: a cell in either place gives the
// event, a wider atom gives a silent exit.
template <class Op>
JetResult binary(Context& context, Noun subject, std::string_view event, Op op) {
  // Axes 12 and 13 are the head and tail of the sample at axis 6. Cells are checked before width,
  // so a = [1 2] exits with the event even when b is a two-word atom.
  const auto sample = read<as::Noun, as::Noun>(subject, {12, 13});
  if (!sample) return std::unexpected(sample.error());
  const auto [a, b] = *sample;
  if (a.is_cell() || b.is_cell()) return exit_with(TARGET, event);
  const auto x = as::Word::from(a);
  const auto y = as::Word::from(b);
  if (!x || !y) return std::unexpected(BAIL_EXIT);
  return belt_noun(context, op(*x, *y));
}

// The single one-word operand of a unary jet, with the same failures.
std::expected<uint64_t, vm::jets::JetErr> unary(Noun subject, std::string_view event) {
  const auto sample = read<as::Noun>(subject, {6});
  if (!sample) return std::unexpected(sample.error());
  const auto [a] = *sample;
  if (a.is_cell()) return exit_with(TARGET, event);
  const auto x = as::Word::from(a);
  if (!x) return std::unexpected(BAIL_EXIT);
  return *x;
}

// A direct atom passes without comparison to P. An indirect atom passes only when it is exactly
// one word and that word is below P.
bool is_based(Noun noun) {
  if (noun.is_direct()) return true;
  if (!noun.is_indirect()) return false;
  const vm::noun::IndirectAtom atom = noun.as_indirect_unchecked();
  return atom.size() == 1 && atom.data()[0] < form::poly::P;
}

// A bloq that rip can take: a direct atom up to 46.
std::expected<uint64_t, vm::jets::JetErr> bloq_of(Noun noun) {
  // Two failures with different errors: a bloq that is not direct gives BAIL_EXIT, while a direct
  // bloq of 47 gives BAIL_FAIL.
  if (!noun.is_direct()) return std::unexpected(BAIL_EXIT);
  if (noun.raw() > MAX_BLOQ) return std::unexpected(BAIL_FAIL);
  return noun.raw();
}

}  // namespace

JetResult badd_jet(Context& context, Noun subject) {
  return binary(context, subject, "a or b was not an atom",
                [](uint64_t a, uint64_t b) { return form::poly::badd(Belt(a), Belt(b)); });
}

JetResult bsub_jet(Context& context, Noun subject) {
  return binary(context, subject, "a or b was not an atom",
                [](uint64_t a, uint64_t b) { return form::poly::bsub(Belt(a), Belt(b)); });
}

JetResult bmul_jet(Context& context, Noun subject) {
  return binary(context, subject, "a or b was not an atom",
                [](uint64_t a, uint64_t b) { return form::poly::bmul(Belt(a), Belt(b)); });
}

JetResult bpow_jet(Context& context, Noun subject) {
  return binary(context, subject, "x or n was not an atom",
                [](uint64_t x, uint64_t n) { return form::poly::bpow(Belt(x), n); });
}

JetResult bneg_jet(Context& context, Noun subject) {
  const auto a = unary(subject, "a was not an atom");
  if (!a) return std::unexpected(a.error());
  return belt_noun(context, form::poly::bneg(Belt(*a)));
}

JetResult ordered_root_jet(Context& context, Noun subject) {
  const auto n = unary(subject, "n was not an atom");
  if (!n) return std::unexpected(n.error());
  const auto root = Belt::ordered_root(*n);
  if (!root) return std::unexpected(BAIL_EXIT);
  return belt_noun(context, *root);
}

JetResult rip_correct_jet(Context& context, Noun subject) {
  const auto sample = read<as::Noun, as::Noun>(subject, {12, 13});
  if (!sample) return std::unexpected(sample.error());
  const auto [bite, b] = *sample;
  if (!b.is_atom()) return std::unexpected(BAIL_EXIT);
  // A bare bloq rips with step 1; only the [bloq step] form sets the step. In that form the bloq
  // is checked before the step, so an oversized bloq fails even when the step is malformed.
  uint64_t step = 1;
  std::expected<uint64_t, vm::jets::JetErr> bloq = 0;
  if (bite.is_cell()) {
    const vm::noun::Cell cell = bite.as_cell_unchecked();
    bloq = bloq_of(cell.head());
    if (!bloq) return std::unexpected(bloq.error());
    if (!cell.tail().is_direct()) return std::unexpected(BAIL_EXIT);
    step = cell.tail().raw();
  } else {
    bloq = bloq_of(bite);
    if (!bloq) return std::unexpected(bloq.error());
  }
  return rip_correct(context, *bloq, step, b.as_atom_unchecked());
}

JetResult rip_correct(Context& context, uint64_t bloq, uint64_t step, vm::noun::Atom atom) {
  // Only direct 0 takes the special case. Every other atom goes straight to the VM's rip.
  const bool zero = atom.is_direct() && atom.as_noun().raw() == 0;
  if (!zero) return vm::jets::bits::util::rip(context.stack, bloq, step, atom);
  return vm::noun::Cell::new_(context.stack, vm::noun::D(0), vm::noun::D(0));
}

JetResult based_jet(Context&, Noun subject) {
  const auto sample = read<as::Noun>(subject, {6});
  if (!sample) return std::unexpected(sample.error());
  const auto [n] = *sample;
  return vm::noun::loobean(is_based(n));
}

JetResult based_noun_jet(Context&, Noun subject) {
  const auto sample = read<as::Noun>(subject, {6});
  if (!sample) return std::unexpected(sample.error());
  // The sample is passed whole to shape_jets::for_each_leaf with is_based as the test, and the
  // answer is returned as a loobean.
  return vm::noun::loobean(shape_jets::for_each_leaf(std::get<0>(*sample), is_based));
}

bool levy_based(Noun list) {
  // The walk stops at the first head that is not based. A list such as [P 5] therefore returns
  // false before its improper tail is seen, while [1 5] reaches tail 5 and is fatal.
  while (list.is_cell()) {
    const vm::noun::Cell cell = list.as_cell_unchecked();
    if (!is_based(cell.head())) return false;
    list = cell.tail();
  }
  if (list.raw() != 0) fatal("cell not found");
  return true;
}

}  // namespace prover_jets::jets::base_jets

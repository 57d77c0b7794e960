#include "prover_jets/jets/fext_jets.h"

#include <string_view>

#include "prover_jets/form/poly.h"
#include "prover_jets/jets/sample.h"
#include "vm/interpreter.h"
#include "vm/jets/util.h"
#include "vm/site.h"

namespace prover_jets::jets::fext_jets {
namespace {

using vm::jets::BAIL_EXIT;
using vm::jets::BAIL_FAIL;

constexpr std::string_view TARGET = "prover_jets::jets::fext_jets";

}  // namespace

JetResult zip_roll_jet(Context& context, Noun subject) {
  const auto whole = sample::of(subject);
  if (!whole) return std::unexpected(whole.error());
  const auto list_a_start = vm::jets::util::slot(*whole, 2);
  const auto list_b_start = vm::jets::util::slot(*whole, 6);
  auto gate = vm::jets::util::slot(*whole, 7);
  if (!list_a_start || !list_b_start || !gate) return std::unexpected(BAIL_EXIT);
  auto acc = vm::jets::util::slot(*gate, 13);
  if (!acc) return acc;
  const auto site = vm::site::Site::new_(context, *gate);
  if (!site) return std::unexpected(site.error());
  Noun list_a = *list_a_start;
  Noun list_b = *list_b_start;
  while (list_a.is_cell()) {
    if (!list_b.is_cell()) return sample::exit_with(TARGET, "list_a and list_b sizes unequal");
    const vm::noun::Cell a = list_a.as_cell_unchecked();
    const vm::noun::Cell b = list_b.as_cell_unchecked();
    list_a = a.tail();
    list_b = b.tail();
    const Noun pair = vm::noun::Cell::new_(context.stack, a.head(), b.head());
    acc = vm::site::site_slam(context, *site, vm::noun::Cell::new_(context.stack, pair, *acc));
    if (!acc) return acc;
  }
  if (list_a.raw() != 0 || list_b.raw() != 0) return std::unexpected(BAIL_FAIL);
  return acc;
}

}  // namespace prover_jets::jets::fext_jets

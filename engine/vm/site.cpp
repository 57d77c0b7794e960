#include "vm/site.h"

#include "vm/interpreter.h"
#include "vm/unifying_equality.h"

namespace vm::site {
namespace {

using noun::D;
using noun::Noun;

// Whether a chain's first parent lies inside the gate's context (axis 7 or
// below it), so that a core with another sample still matches. An entry
// without a chain applies to every core.
bool ignores_sample(const jets::cold::Batteries* chain) {
  if (chain == nullptr) return true;
  const Noun axis = chain->parent_axis;
  if (!axis.is_direct()) return false;
  const uint64_t bits = axis.raw();
  if (bits < 7) return false;
  const int below_top = 63 - std::countl_zero(bits);
  return ((bits >> (below_top - 2)) & 0b111) == 0b111;
}

}  // namespace

std::expected<Site, jets::JetErr> Site::new_(interpreter::Context& context, Noun& gate) {
  const auto battery = gate.raw_slot(D(2));
  const auto gate_context = gate.raw_slot(D(7));
  if (!battery || !gate_context) return std::unexpected(jets::BAIL_EXIT);
  Site site{*battery, *gate_context, D(0), std::nullopt};
  Noun formula = *battery;
  const auto found = context.warm.find_jet(context.stack, gate, formula);
  if (found && ignores_sample(found->batteries)) {
    site.path = found->path;
    site.jet = SiteJet{found->jet, found->test};
  }
  return site;
}

jets::JetResult site_slam(interpreter::Context& context, const Site& site, Noun sample) {
  const Noun core = noun::Cell::new_tuple(context.stack, {site.battery, sample, site.context});
  if (!site.jet) {
    auto product = interpreter::interpret(context, core, site.battery);
    if (!product) return std::unexpected(jets::JetErr::fail(product.error()));
    return *product;
  }
  // A jet that slams a jetted gate calls that jet natively in turn.
  const interpreter::Nesting nesting(context);
  if (!nesting.entered()) {
    return std::unexpected(jets::JetErr::fail(interpreter::Error::non_deterministic(interpreter::Mote::Meme, D(0))));
  }
  auto product = site.jet->jet(context, core);
  if (!product || !site.jet->test) return product;
  auto expected = interpreter::interpret(context, core, site.battery);
  if (!expected) return std::unexpected(jets::JetErr::fail(expected.error()));
  if (!unifying_equality::unifying_equality(context.stack, &*product, &*expected)) {
    return std::unexpected(jets::JetErr::fail(
        interpreter::Error::non_deterministic(interpreter::Mote::Jest, D(0))));
  }
  return product;
}

}  // namespace vm::site

/*
 * Jets the list arms by reading each sample from the subject and then doing one of two things.
 * Most hand the sample's parts to a native function of list/util.h. Roll, turn and levy instead
 * drive a gate over the list through a site that gate_sample makes from it. Errors from reading
 * the sample, making the site or calling the gate are returned as they came. Results are built on
 * context.stack; lent and snag allocate nothing of their own.
 */
#include "vm/jets/list.h"

#include "vm/context.h"
#include "vm/jets/list/builder.h"
#include "vm/jets/util.h"
#include "vm/site.h"

namespace vm::jets::list {
namespace {

using jets::util::read;
using noun::Cell;
using noun::D;
using noun::Noun;
namespace as = jets::util::as;
namespace axis = jets::util::axis;

// [list gate]: the list and the gate's call site.
struct GateSample {
  Noun list;
  Noun gate;
  site::Site site;
};

// Reads the list at axis::HEAD and the gate at axis::TAIL, then makes the site from the gate; a
// failure of either step is the result.
std::expected<GateSample, JetErr> gate_sample(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Noun, as::Noun>(subject, {axis::HEAD, axis::TAIL});
  if (!sample) return std::unexpected(sample.error());
  auto [list, gate] = *sample;
  const auto site = site::Site::new_(context, gate);
  if (!site) return std::unexpected(site.error());
  return GateSample{list, gate, *site};
}

// The list jets without a gate are natives over the sample's parts, read as
// `Kinds` from `axes`.
template <auto Native, class... Kinds>
JetResult native(interpreter::Context& context, Noun subject,
                 const uint64_t (&axes)[sizeof...(Kinds)]) {
  // std::apply spreads the read tuple into Native's arguments after the stack, in axis order: flop
  // receives (stack, list) and scag (stack, count, list).
  const auto sample = read<Kinds...>(subject, axes);
  if (!sample) return std::unexpected(sample.error());
  return std::apply([&](auto... parts) { return Native(context.stack, parts...); }, *sample);
}

}  // namespace

JetResult jet_flop(interpreter::Context& context, Noun subject) {
  return native<util::flop, as::Noun>(context, subject, {axis::SAMPLE});
}

// Needs no stack: lent only counts cells and returns a direct atom.
JetResult jet_lent(interpreter::Context&, Noun subject) {
  const auto sample = read<as::Noun>(subject, {axis::SAMPLE});
  if (!sample) return std::unexpected(sample.error());
  const auto [list] = *sample;
  return util::lent(list);
}

JetResult jet_snip(interpreter::Context& context, Noun subject) {
  return native<util::snip, as::Noun>(context, subject, {axis::SAMPLE});
}

JetResult jet_zing(interpreter::Context& context, Noun subject) {
  return native<util::zing, as::Noun>(context, subject, {axis::SAMPLE});
}

JetResult jet_weld(interpreter::Context& context, Noun subject) {
  return native<util::weld, as::Noun, as::Noun>(context, subject, {axis::HEAD, axis::TAIL});
}

JetResult jet_find(interpreter::Context& context, Noun subject) {
  return native<util::find, as::Noun, as::Noun>(context, subject, {axis::HEAD, axis::TAIL});
}

JetResult jet_scag(interpreter::Context& context, Noun subject) {
  return native<util::scag, as::Word, as::Noun>(context, subject, {axis::HEAD, axis::TAIL});
}

JetResult jet_reap(interpreter::Context& context, Noun subject) {
  return native<util::reap, as::Word, as::Noun>(context, subject, {axis::HEAD, axis::TAIL});
}

JetResult jet_snag(interpreter::Context&, Noun subject) {
  const auto sample = read<as::Word, as::Noun>(subject, {axis::HEAD, axis::TAIL});
  if (!sample) return std::unexpected(sample.error());
  auto [index, node] = *sample;
  // Takes `index` tails, and meeting an atom on the way or at the end is BAIL_EXIT. For index 2
  // and [a b c 0], two tails reach [c 0] and the result is c. Index 3 reaches 0 and bails.
  for (uint64_t i = 0; i < index; ++i) {
    if (!node.is_cell()) return std::unexpected(BAIL_EXIT);
    node = node.as_cell_unchecked().tail();
  }
  if (!node.is_cell()) return std::unexpected(BAIL_EXIT);
  return node.as_cell_unchecked().head();
}

JetResult jet_roll(interpreter::Context& context, Noun subject) {
  const auto sample = gate_sample(context, subject);
  if (!sample) return std::unexpected(sample.error());
  // The gate's sample is [item accumulator]; its tail starts the fold.
  auto accumulator = jets::util::slot(sample->gate, axis::TAIL);
  if (!accumulator) return accumulator;
  // Each step slams the gate with [item accumulator], and the product becomes the next
  // accumulator. For [1 2 0] and a start s, the result is gate([2 gate([1 s])]).
  Noun node = sample->list;
  for (; node.is_cell(); node = node.as_cell_unchecked().tail()) {
    const Noun item = node.as_cell_unchecked().head();
    accumulator = site::site_slam(context, sample->site,
                                  Cell::new_(context.stack, item, *accumulator));
    if (!accumulator) return accumulator;
  }
  // The terminator is checked only after every item has been folded, so a list ending in a
  // non-zero atom still runs the gate on each item before failing.
  if (node.raw() != 0) return std::unexpected(BAIL_FAIL);
  return accumulator;
}

JetResult jet_turn(interpreter::Context& context, Noun subject) {
  const auto sample = gate_sample(context, subject);
  if (!sample) return std::unexpected(sample.error());
  builder::ListBuilder out;
  Noun node = sample->list;
  for (; node.is_cell(); node = node.as_cell_unchecked().tail()) {
    // The cell is linked before the gate runs, and the product is written into its head
    // afterwards. An error returns before that write, and the partial list is dropped.
    Noun* slot = out.append_slot(context.stack);
    const auto product = site::site_slam(context, sample->site, node.as_cell_unchecked().head());
    if (!product) return product;
    *slot = *product;
  }
  if (node.raw() != 0) return std::unexpected(BAIL_FAIL);
  return out.list();
}

JetResult jet_levy(interpreter::Context& context, Noun subject) {
  const auto sample = gate_sample(context, subject);
  if (!sample) return std::unexpected(sample.error());
  Noun node = sample->list;
  for (; node.is_cell(); node = node.as_cell_unchecked().tail()) {
    const auto product = site::site_slam(context, sample->site, node.as_cell_unchecked().head());
    if (!product) return product;
    // A product of 1 ends the walk at once with 1, and any other product lets it go on. Items
    // after that point and the terminator are then never looked at. An empty list gives 0.
    if (product->raw() == 1) return D(1);
  }
  if (node.raw() != 0) return std::unexpected(BAIL_EXIT);
  return D(0);
}

}  // namespace vm::jets::list

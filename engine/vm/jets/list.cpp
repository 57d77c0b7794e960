#include "vm/jets/list.h"

#include "vm/interpreter.h"
#include "vm/jets/list/builder.h"
#include "vm/jets/util.h"
#include "vm/site.h"

namespace vm::jets::list {
namespace {

using noun::Cell;
using noun::D;
using noun::Noun;

constexpr uint64_t SAMPLE = 6;
constexpr uint64_t HEAD = 12;
constexpr uint64_t TAIL = 13;
// A gate's sample is at its axis 6, so the tail of a pair sample at 13.
constexpr uint64_t GATE_SAMPLE_TAIL = 13;

struct Pair {
  Noun head;
  Noun tail;
};

std::expected<Pair, JetErr> pair_sample(Noun subject) {
  const auto head = jets::util::slot(subject, HEAD);
  if (!head) return std::unexpected(head.error());
  const auto tail = jets::util::slot(subject, TAIL);
  if (!tail) return std::unexpected(tail.error());
  return Pair{*head, *tail};
}

// A count or index below 2^64 at sample axis 2: BAIL_EXIT otherwise.
std::expected<uint64_t, JetErr> word_head(Noun subject) {
  const auto head = jets::util::slot(subject, HEAD);
  if (!head) return std::unexpected(head.error());
  if (!head->is_atom()) return std::unexpected(BAIL_EXIT);
  const auto value = head->as_atom_unchecked().as_u64();
  if (!value) return std::unexpected(BAIL_EXIT);
  return *value;
}

// [list gate]: the list and the gate's call site.
struct GateSample {
  Noun list;
  Noun gate;
  site::Site site;
};

std::expected<GateSample, JetErr> gate_sample(interpreter::Context& context, Noun subject) {
  const auto pair = pair_sample(subject);
  if (!pair) return std::unexpected(pair.error());
  Noun gate = pair->tail;
  const auto site = site::Site::new_(context, gate);
  if (!site) return std::unexpected(site.error());
  return GateSample{pair->head, gate, *site};
}

template <JetResult (*Native)(mem::NockStack&, Noun)>
JetResult on_sample(interpreter::Context& context, Noun subject) {
  const auto sample = jets::util::slot(subject, SAMPLE);
  if (!sample) return sample;
  return Native(context.stack, *sample);
}

template <JetResult (*Native)(mem::NockStack&, Noun, Noun)>
JetResult on_pair(interpreter::Context& context, Noun subject) {
  const auto pair = pair_sample(subject);
  if (!pair) return std::unexpected(pair.error());
  return Native(context.stack, pair->head, pair->tail);
}

template <JetResult (*Native)(mem::NockStack&, uint64_t, Noun)>
JetResult on_count(interpreter::Context& context, Noun subject) {
  const auto count = word_head(subject);
  if (!count) return std::unexpected(count.error());
  const auto rest = jets::util::slot(subject, TAIL);
  if (!rest) return rest;
  return Native(context.stack, *count, *rest);
}

}  // namespace

JetResult jet_flop(interpreter::Context& context, Noun subject) {
  return on_sample<util::flop>(context, subject);
}

JetResult jet_lent(interpreter::Context&, Noun subject) {
  const auto sample = jets::util::slot(subject, SAMPLE);
  if (!sample) return sample;
  return util::lent(*sample);
}

JetResult jet_snip(interpreter::Context& context, Noun subject) {
  return on_sample<util::snip>(context, subject);
}

JetResult jet_zing(interpreter::Context& context, Noun subject) {
  return on_sample<util::zing>(context, subject);
}

JetResult jet_weld(interpreter::Context& context, Noun subject) {
  return on_pair<util::weld>(context, subject);
}

JetResult jet_find(interpreter::Context& context, Noun subject) {
  return on_pair<util::find>(context, subject);
}

JetResult jet_scag(interpreter::Context& context, Noun subject) {
  return on_count<util::scag>(context, subject);
}

JetResult jet_reap(interpreter::Context& context, Noun subject) {
  return on_count<util::reap>(context, subject);
}

JetResult jet_snag(interpreter::Context&, Noun subject) {
  const auto index = word_head(subject);
  if (!index) return std::unexpected(index.error());
  auto node = jets::util::slot(subject, TAIL);
  if (!node) return node;
  for (uint64_t i = 0; i < *index; ++i) {
    if (!node->is_cell()) return std::unexpected(BAIL_EXIT);
    *node = node->as_cell_unchecked().tail();
  }
  if (!node->is_cell()) return std::unexpected(BAIL_EXIT);
  return node->as_cell_unchecked().head();
}

JetResult jet_roll(interpreter::Context& context, Noun subject) {
  const auto sample = gate_sample(context, subject);
  if (!sample) return std::unexpected(sample.error());
  auto accumulator = jets::util::slot(sample->gate, GATE_SAMPLE_TAIL);
  if (!accumulator) return accumulator;
  Noun node = sample->list;
  for (; node.is_cell(); node = node.as_cell_unchecked().tail()) {
    const Noun item = node.as_cell_unchecked().head();
    accumulator = site::site_slam(context, sample->site,
                                  Cell::new_(context.stack, item, *accumulator));
    if (!accumulator) return accumulator;
  }
  if (node.raw() != 0) return std::unexpected(BAIL_FAIL);
  return accumulator;
}

JetResult jet_turn(interpreter::Context& context, Noun subject) {
  const auto sample = gate_sample(context, subject);
  if (!sample) return std::unexpected(sample.error());
  builder::ListBuilder out;
  Noun node = sample->list;
  for (; node.is_cell(); node = node.as_cell_unchecked().tail()) {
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
    if (product->raw() == 1) return D(1);
  }
  if (node.raw() != 0) return std::unexpected(BAIL_EXIT);
  return D(0);
}

}  // namespace vm::jets::list

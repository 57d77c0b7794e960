/*
 * Sponge jets over a door whose sample is the Tip5 state list. Absorb reads Belts at slot 6 and
 * the door at slot 7, and returns the door with the absorbed state as its sample. Squeeze reads
 * the door at slot 3 and returns [outputs door], where the door's state has been permuted once.
 */
#include "prover_jets/jets/tip5_sponge.h"

#include <algorithm>
#include <array>
#include <vector>

#include "prover_jets/jets/tip5_jets.h"
#include "vm/interpreter.h"
#include "vm/jets/util.h"

namespace prover_jets::jets::tip5_sponge {
namespace {

namespace tip5 = form::math::tip5;

}  // namespace

Noun edit_sponge_sample(vm::mem::NockStack& stack, Noun sample, Noun door) {
  // The door is taken unchecked as [battery [sample context]]; the battery and context are kept,
  // and only the sample is replaced.
  const vm::noun::Cell outer = door.as_cell_unchecked();
  const Noun context = outer.tail().as_cell_unchecked().tail();
  return vm::noun::Cell::new_(stack, outer.head(), vm::noun::Cell::new_(stack, sample, context));
}

JetResult sponge_absorb_jet(Context& context, Noun subject) {
  const auto input = vm::jets::util::slot(subject, 6);
  const auto door = vm::jets::util::slot(subject, 7);
  // Slot 30 is the sample of the door at slot 7.
  const auto state_list = vm::jets::util::slot(subject, 30);
  if (!input || !door || !state_list) return std::unexpected(vm::jets::BAIL_EXIT);
  const auto words = tip5_jets::belt_words(*input);
  if (!words) return std::unexpected(words.error());
  auto state = tip5_jets::hoon_list_to_sponge(*state_list);
  if (!state) return std::unexpected(state.error());
  tip5_jets::absorb(*state, *words);
  return edit_sponge_sample(context.stack, tip5_jets::word_list(context.stack, *state), *door);
}

JetResult sponge_squeeze_jet(Context& context, Noun subject) {
  const auto door = vm::jets::util::slot(subject, 3);
  // Slot 14 is the sample of the door at slot 3.
  const auto state_list = vm::jets::util::slot(subject, 14);
  if (!door || !state_list) return std::unexpected(vm::jets::BAIL_EXIT);
  auto state = tip5_jets::hoon_list_to_sponge(*state_list);
  if (!state) return std::unexpected(state.error());
  std::array<uint64_t, tip5::RATE> outputs;
  // The outputs are read before the permutation, so they come from the state as it was passed in.
  for (size_t i = 0; i < outputs.size(); ++i) outputs[i] = tip5::mont_reduction((*state)[i]);
  tip5::permute(*state);
  const Noun door_after = edit_sponge_sample(context.stack, tip5_jets::word_list(context.stack, *state), *door);
  return vm::noun::Cell::new_(context.stack, tip5_jets::word_list(context.stack, outputs), door_after);
}

}  // namespace prover_jets::jets::tip5_sponge

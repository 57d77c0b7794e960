/*
 * Implements Hoon's parser combinators as jets: each reads its nail, edge, rule and outer
 * arguments at fixed subject axes, runs rules through jets::util::slam, and builds new edges on
 * the context's NockStack. The sequencing jets (bend, comp, glue, pfix, plug, sfix) share
 * `sequence` and `run_next`, which return a failed incoming edge as it is and otherwise merge
 * positions with util::last, so the result carries the farthest hair examined. cold, cook, here
 * and stag go through replace_value; just, mask and shim go through match_character. stir pushes
 * one record per success inside its own stack frame, then folds them while popping. A malformed
 * shape fails with BAIL_EXIT, and an atom too large to compare fails with BAIL_FAIL.
 */
#include "vm/jets/parse.h"

#include <array>
#include <optional>
#include <string_view>
#include <tuple>

#include "vm/jets/util.h"

namespace vm::jets::parse {
namespace {

using interpreter::Context;
using jets::util::read;
using mem::NockStack;
using noun::Atom;
using noun::Cell;
using noun::D;
using noun::Noun;
namespace as = jets::util::as;

template <class T>
using Expected = std::expected<T, JetErr>;

// Any atom, 0 included, is a malformed shape wherever this is used, so it fails with BAIL_EXIT.
Expected<Cell> cell_of(Noun noun) {
  if (!noun.is_cell()) return std::unexpected(BAIL_EXIT);
  return noun.as_cell_unchecked();
}

// An edge read apart: its hair and its unit.
struct Edge {
  Noun hair;
  Noun unit;
  // A failed edge's unit is 0 (~). A successful unit is a cell, so its raw value never matches
  // this test.
  bool failed() const { return unit.raw() == 0; }
};

// Only the outer cell is checked here; the unit's shape is checked later by success_of, and only
// when the edge succeeded.
Expected<Edge> edge_of(Noun noun) {
  if (!noun.is_cell()) return std::unexpected(BAIL_EXIT);
  return Edge{noun.as_cell_unchecked().head(), noun.as_cell_unchecked().tail()};
}

// The unit of a successful edge, [0 [value rest]], read apart.
struct Success {
  Noun value;
  Noun rest;
};

// Requires the shape [_ [value rest]]. The unit's head tag is not compared.
Expected<Success> success_of(Noun unit) {
  if (!unit.is_cell() || !unit.as_cell_unchecked().tail().is_cell()) {
    return std::unexpected(BAIL_EXIT);
  }
  const Cell parse = unit.as_cell_unchecked().tail().as_cell_unchecked();
  return Success{parse.head(), parse.tail()};
}

// [hair [0 [value rest]]]
Noun succeed(NockStack& stack, Noun hair, Noun value, Noun rest) {
  // The four-item tuple nests to the right, [hair [0 [value rest]]], which is the successful edge.
  return Cell::new_tuple(stack, {hair, D(0), value, rest});
}

// Runs `rule` on the input a success left, and takes the later of `hair` and
// the position it reached.
struct Next {
  Edge edge;
  Noun hair;
};

// Slam errors and malformed edges pass on unchanged. On a tie, last picks the rule's own hair.
// Example: a previous hair [3 1] against a new [2 9] keeps [3 1], because lines are compared
// first.
Expected<Next> run_next(Context& context, Noun hair, Noun rest, Noun rule) {
  const auto product = jets::util::slam(context, rule, rest);
  if (!product) return std::unexpected(product.error());
  const auto edge = edge_of(*product);
  if (!edge) return std::unexpected(edge.error());
  const auto later = util::last(hair, edge->hair);
  if (!later) return std::unexpected(later.error());
  return Next{*edge, *later};
}

// The start of every sequencing combinator: a failed edge is the result as it
// stands; otherwise its success, and the next rule run after it.
struct Sequence {
  Success first;
  Next second;
};

// The outer Expected carries errors, and the inner optional is empty when `edge_noun` failed.
// Callers then return that edge noun untouched, with no hair merged.
Expected<std::optional<Sequence>> sequence(Context& context, Noun edge_noun, Noun rule) {
  const auto edge = edge_of(edge_noun);
  if (!edge) return std::unexpected(edge.error());
  if (edge->failed()) return std::nullopt;
  const auto first = success_of(edge->unit);
  if (!first) return std::unexpected(first.error());
  const auto second = run_next(context, edge->hair, first->rest, rule);
  if (!second) return std::unexpected(second.error());
  return Sequence{*first, *second};
}

// How a sequence of [edge rule] ends once both have succeeded.
enum class Keep : uint8_t { Second, Both, First };

// The edge and rule are the head and tail of the [edge rule] sample at 6.
JetResult sequence_keeping(Context& context, Noun subject, Keep keep) {
  const auto args = read<as::Noun, as::Noun>(subject, {12, 13});
  if (!args) return std::unexpected(args.error());
  const auto [edge, rule] = *args;
  const auto steps = sequence(context, edge, rule);
  if (!steps) return std::unexpected(steps.error());
  if (!*steps) return edge;
  const auto& [first, second] = **steps;
  NockStack& stack = context.stack;
  // pfix needs no unpacking: the second rule's unit, whether success or failure, is paired with
  // the merged hair.
  if (keep == Keep::Second) return Cell::new_(stack, second.hair, second.edge.unit);
  // For plug and sfix, a failing second rule fails the whole edge at the merged hair, and the
  // first value is dropped.
  if (second.edge.failed()) return util::fail(stack, second.hair);
  const auto then = success_of(second.edge.unit);
  if (!then) return std::unexpected(then.error());
  const Noun value =
      keep == Keep::Both ? Cell::new_(stack, first.value, then->value) : first.value;
  return succeed(stack, second.hair, value, then->rest);
}

// bend and comp: join both values with the gate at 30.
JetResult sequence_joined(Context& context, Noun subject, bool may_decline) {
  // The edge and rule are at 12 and 13, and the join gate is at 30, the outer gate's sample.
  const auto args = read<as::Noun, as::Noun, as::Noun>(subject, {12, 13, 30});
  if (!args) return std::unexpected(args.error());
  const auto [edge, rule, join] = *args;
  const auto steps = sequence(context, edge, rule);
  if (!steps) return std::unexpected(steps.error());
  if (!*steps) return edge;
  const auto& [first, second] = **steps;
  NockStack& stack = context.stack;
  // bend keeps the first value and input when the second rule fails.
  const Noun kept_unit = edge.as_cell_unchecked().tail();
  if (second.edge.failed()) {
    return may_decline ? Cell::new_(stack, second.hair, kept_unit)
                       : util::fail(stack, second.hair);
  }
  const auto then = success_of(second.edge.unit);
  if (!then) return std::unexpected(then.error());
  const auto joined =
      jets::util::slam(context, join, Cell::new_(stack, first.value, then->value));
  // An error from the join gate passes on as it stands.
  if (!joined) return joined;
  if (!may_decline) return succeed(stack, second.hair, *joined, then->rest);
  // For bend, a join product of 0 declines the combination, and the first success is kept as if
  // the second rule had failed.
  if (joined->raw() == 0) return Cell::new_(stack, second.hair, kept_unit);
  // Otherwise the product must be a unit [0 value], and its tail is taken as the value. Example: a
  // join product of [0 42] gives value 42, with the second rule's leftover input.
  const auto unit = cell_of(*joined);
  if (!unit) return std::unexpected(unit.error());
  return succeed(stack, second.hair, unit->tail(), then->rest);
}

// cold, cook, here and stag: `rule` on the nail, its value replaced.
template <class Replace>
JetResult replace_value(Context& context, Noun nail, Noun rule, Replace replace) {
  // The rule runs on the nail itself. A failed edge is returned as the same noun. On success, the
  // rule's hair and leftover input are kept and only the value is swapped.
  const auto product = jets::util::slam(context, rule, nail);
  if (!product) return product;
  const auto edge = edge_of(*product);
  if (!edge) return std::unexpected(edge.error());
  if (edge->failed()) return *product;
  const auto success = success_of(edge->unit);
  if (!success) return std::unexpected(success.error());
  const JetResult value = replace(*success);
  if (!value) return value;
  return succeed(context.stack, edge->hair, *value, success->rest);
}

// The first character of a nail's tape, or none at the end of the text.
Expected<std::optional<Noun>> first_character(Cell nail) {
  // A tape of 0 is the end of the text. Any other atom there is malformed.
  const Noun tape = nail.tail();
  if (tape.raw() == 0) return std::nullopt;
  if (!tape.is_cell()) return std::unexpected(BAIL_EXIT);
  return tape.as_cell_unchecked().head();
}

// just, mask and shim: consume the nail's first character when `accepts` it,
// given the noun at 30 (which shim needs to be a cell before anything else).
// At the end of the text nothing is compared.
template <class Accepts>
JetResult match_character(Context& context, Noun subject, bool argument_is_cell,
                          Accepts accepts) {
  // The nail is at 6 and the argument is at 30, the outer gate's sample.
  const auto args = read<as::Noun, as::Noun>(subject, {6, 30});
  if (!args) return std::unexpected(args.error());
  const auto [nail, argument] = *args;
  // This shape check runs before the end-of-text check, so a malformed nail or a non-cell shim
  // range errors even when there is no input.
  if (!nail.is_cell() || (argument_is_cell && !argument.is_cell())) {
    return std::unexpected(BAIL_EXIT);
  }
  const Cell input = nail.as_cell_unchecked();
  const auto character = first_character(input);
  if (!character) return std::unexpected(character.error());
  if (!*character) return util::fail(context.stack, input.head());
  const auto accepted = accepts(**character, argument);
  if (!accepted) return std::unexpected(accepted.error());
  // util::next consumes the character and moves the hair past it.
  if (*accepted) return util::next(context.stack, nail);
  return util::fail(context.stack, input.head());
}

// A character or range bound that shim and stew compare: an atom of 2^63 or
// more is out of their range (BAIL_FAIL), a cell is malformed (BAIL_EXIT).
Expected<uint64_t> comparable(Noun noun) {
  if (noun.is_direct()) return noun.raw();
  return std::unexpected(noun.is_cell() ? BAIL_EXIT : BAIL_FAIL);
}

// One successful stir step: the hair its edge reported and the value it produced. It is pushed
// onto the NockStack as one raw record.
struct StirEntry {
  Noun hair;
  Noun value;
};
static_assert(sizeof(StirEntry) == 16);

// The stir loop inside the frame the jet pushed.
JetResult stir_in_frame(Context& context, Noun subject) {
  // Axis 7 is the outer core, and 12, 26 and 27 inside it are subject axes 60, 122 and 123.
  NockStack& stack = context.stack;
  const auto args = read<as::Noun, as::Noun>(subject, {6, 7});
  if (!args) return std::unexpected(args.error());
  const auto [nail, outer] = *args;
  const auto config = read<as::Noun, as::Noun, as::Noun>(outer, {12, 26, 27});
  if (!config) return std::unexpected(config.error());
  const auto [init, join, rule] = *config;

  auto edge = jets::util::slam(context, rule, nail);
  if (!edge) return edge;
  if (!edge->is_cell()) return std::unexpected(BAIL_EXIT);
  Noun rest = nail;
  // The rule keeps running on what it left for as long as its unit is non-zero, that is, as long
  // as it succeeds.
  while (edge->as_cell_unchecked().tail().raw() != 0) {
    const Cell found = edge->as_cell_unchecked();
    // Within the unit [0 [value rest]], axis 6 is the value and 7 is the leftover nail.
    const auto step = read<as::Noun, as::Noun>(found.tail(), {6, 7});
    if (!step) return std::unexpected(step.error());
    *stack.push<StirEntry>() = {found.head(), std::get<0>(*step)};
    rest = std::get<1>(*step);
    edge = jets::util::slam(context, rule, rest);
    if (!edge) return edge;
    if (!edge->is_cell()) return std::unexpected(BAIL_EXIT);
  }

  // The final edge is the one that failed. Its hair starts the merge, and `rest` is the input
  // after the last success.
  Noun hair = edge->as_cell_unchecked().head();
  Noun folded = init;
  // The records pop last-pushed first, so the fold runs from the right. Example: with values x1
  // and x2, join(x2, init) is computed first, then join(x1, that). The frame jet_stir pushed holds
  // only these records, so an empty stack means all of them have been consumed.
  while (!stack.stack_is_empty()) {
    const StirEntry entry = *stack.top<StirEntry>();
    const auto later = util::last(entry.hair, hair);
    if (!later) return later;
    hair = *later;
    const auto joined = jets::util::slam(context, join, Cell::new_(stack, entry.value, folded));
    if (!joined) return joined;
    folded = *joined;
    stack.pop<StirEntry>();
  }
  return succeed(stack, hair, folded, rest);
}

}  // namespace

// The sample at 6 must be an atom; a cell fails with BAIL_EXIT.
JetResult jet_trip(Context& context, Noun subject) {
  const auto sample = jets::util::slot(subject, 6);
  if (!sample) return sample;
  if (!sample->is_atom()) return std::unexpected(BAIL_EXIT);
  return util::trip(context.stack, sample->as_atom_unchecked());
}

// The two hairs are the head and tail of the sample at 6.
JetResult jet_last(Context&, Noun subject) {
  const auto args = read<as::Noun, as::Noun>(subject, {12, 13});
  if (!args) return std::unexpected(args.error());
  return util::last(std::get<0>(*args), std::get<1>(*args));
}

JetResult jet_bend(Context& context, Noun subject) {
  return sequence_joined(context, subject, true);
}

JetResult jet_comp(Context& context, Noun subject) {
  return sequence_joined(context, subject, false);
}

// The separator at 30 runs first, through `sequence`; the rule then runs from the separator's hair
// and leftover input. The separator's value is discarded, and a failure of either after the first
// success fails at the latest hair.
JetResult jet_glue(Context& context, Noun subject) {
  const auto args = read<as::Noun, as::Noun, as::Noun>(subject, {12, 13, 30});
  if (!args) return std::unexpected(args.error());
  const auto [edge, rule, separator] = *args;
  const auto steps = sequence(context, edge, separator);
  if (!steps) return std::unexpected(steps.error());
  if (!*steps) return edge;
  const auto& [first, gap] = **steps;
  NockStack& stack = context.stack;
  if (gap.edge.failed()) return util::fail(stack, gap.hair);
  const auto after_gap = success_of(gap.edge.unit);
  if (!after_gap) return std::unexpected(after_gap.error());
  const auto second = run_next(context, gap.hair, after_gap->rest, rule);
  if (!second) return std::unexpected(second.error());
  if (second->edge.failed()) return util::fail(stack, second->hair);
  const auto then = success_of(second->edge.unit);
  if (!then) return std::unexpected(then.error());
  return succeed(stack, second->hair, Cell::new_(stack, first.value, then->value), then->rest);
}

JetResult jet_pfix(Context& context, Noun subject) {
  return sequence_keeping(context, subject, Keep::Second);
}

JetResult jet_plug(Context& context, Noun subject) {
  return sequence_keeping(context, subject, Keep::Both);
}

JetResult jet_sfix(Context& context, Noun subject) {
  return sequence_keeping(context, subject, Keep::First);
}

JetResult jet_pose(Context& context, Noun subject) {
  const auto args = read<as::Noun, as::Noun>(subject, {12, 13});
  if (!args) return std::unexpected(args.error());
  const auto [edge_noun, rule] = *args;
  const auto edge = edge_of(edge_noun);
  if (!edge) return std::unexpected(edge.error());
  // A successful edge is returned as the same noun, and the alternative rule is never run.
  if (!edge->failed()) return edge_noun;
  NockStack& stack = context.stack;
  // The Nock formula [9 2 0 1] fires the gate's arm at axis 2 against the gate itself. The rule
  // therefore runs with whatever sample it already holds rather than being slammed with a nail.
  const Noun arm = Cell::new_tuple(stack, {D(9), D(2), D(0), D(1)});
  const auto product = interpreter::interpret(context, rule, arm);
  // An interpreter error is wrapped as a failure. The hairs of both edges are then merged, so the
  // result reports the farther one.
  if (!product) return std::unexpected(JetErr::fail(product.error()));
  const auto alternative = edge_of(*product);
  if (!alternative) return std::unexpected(alternative.error());
  const auto later = util::last(edge->hair, alternative->hair);
  if (!later) return later;
  return Cell::new_(stack, *later, alternative->unit);
}

JetResult jet_cold(Context& context, Noun subject) {
  // The nail is at 6, and the outer pair [x rule] is at 60 and 61.
  const auto args = read<as::Noun, as::Noun, as::Noun>(subject, {6, 60, 61});
  if (!args) return std::unexpected(args.error());
  const auto [nail, constant, rule] = *args;
  return replace_value(context, nail, rule, [&](Success) -> JetResult { return constant; });
}

JetResult jet_cook(Context& context, Noun subject) {
  const auto args = read<as::Noun, as::Noun, as::Noun>(subject, {6, 60, 61});
  if (!args) return std::unexpected(args.error());
  const auto [nail, gate, rule] = *args;
  return replace_value(context, nail, rule, [&](Success success) {
    return jets::util::slam(context, gate, success.value);
  });
}

JetResult jet_here(Context& context, Noun subject) {
  const auto args = read<as::Noun, as::Noun, as::Noun>(subject, {6, 60, 61});
  if (!args) return std::unexpected(args.error());
  const auto [nail, gate, rule] = *args;
  // The starting hair is read before the rule runs, so a malformed nail errors at once.
  const auto start = cell_of(nail);
  if (!start) return std::unexpected(start.error());
  return replace_value(context, nail, rule, [&](Success success) -> JetResult {
    const auto rest = cell_of(success.rest);
    if (!rest) return std::unexpected(rest.error());
    NockStack& stack = context.stack;
    // The span runs from the start hair to the hair at the head of the leftover nail, and the gate
    // receives [span value].
    const Noun span = Cell::new_(stack, start->head(), rest->head());
    return jets::util::slam(context, gate, Cell::new_(stack, span, success.value));
  });
}

JetResult jet_stag(Context& context, Noun subject) {
  const auto args = read<as::Noun, as::Noun, as::Noun>(subject, {6, 60, 61});
  if (!args) return std::unexpected(args.error());
  const auto [nail, label, rule] = *args;
  return replace_value(context, nail, rule, [&](Success success) -> JetResult {
    return Cell::new_(context.stack, label, success.value);
  });
}

JetResult jet_easy(Context& context, Noun subject) {
  const auto args = read<as::Noun, as::Noun>(subject, {6, 30});
  if (!args) return std::unexpected(args.error());
  const auto [nail, given] = *args;
  const auto input = cell_of(nail);
  if (!input) return std::unexpected(input.error());
  // The nail is passed back as the leftover input, so nothing is consumed and the position stays
  // where it was.
  return succeed(context.stack, input->head(), given, nail);
}

JetResult jet_just(Context& context, Noun subject) {
  return match_character(context, subject, false, [](Noun character, Noun expected) {
    return Expected<bool>(character.is_same(expected));
  });
}

JetResult jet_mask(Context& context, Noun subject) {
  return match_character(context, subject, false, [](Noun character, Noun list) -> Expected<bool> {
    // A match returns before the end of the list is reached. Only a miss reaches the terminator
    // check.
    for (; list.is_cell(); list = list.as_cell_unchecked().tail()) {
      if (list.as_cell_unchecked().head().is_same(character)) return true;
    }
    if (list.raw() != 0) return std::unexpected(BAIL_EXIT);
    return false;
  });
}

JetResult jet_shim(Context& context, Noun subject) {
  return match_character(context, subject, true, [](Noun character, Noun range) -> Expected<bool> {
    // match_character has already checked that the range is a cell.
    const Noun low = range.as_cell_unchecked().head();
    const Noun high = range.as_cell_unchecked().tail();
    // Anything but three direct atoms is past what shim compares.
    if (!low.is_direct() || !high.is_direct() || !character.is_direct()) {
      return std::unexpected(BAIL_FAIL);
    }
    // Both bounds are inclusive. Example: with the range ['a' 'z'], 'q' is accepted and '{' is
    // not.
    return low.raw() <= character.raw() && character.raw() <= high.raw();
  });
}

JetResult jet_stew(Context& context, Noun subject) {
  const auto args = read<as::Noun, as::Noun>(subject, {6, 14});
  if (!args) return std::unexpected(args.error());
  const auto [nail, tree] = *args;
  const auto input = cell_of(nail);
  if (!input) return std::unexpected(input.error());
  NockStack& stack = context.stack;
  const Noun tape = input->tail();
  // An empty tape fails at the nail's hair without walking the tree.
  if (tape.raw() == 0) return util::fail(stack, input->head());
  if (!tape.is_cell()) return std::unexpected(BAIL_EXIT);
  const auto character = comparable(tape.as_cell_unchecked().head());
  if (!character) return std::unexpected(character.error());

  Noun branch = tree;
  // Each node is [[key rule] left right], and 0 is an empty subtree. The sides are read at axes 6
  // and 7 of the node.
  while (branch.raw() != 0) {
    const auto node = cell_of(branch);
    if (!node) return std::unexpected(node.error());
    const auto entry = cell_of(node->head());
    if (!entry) return std::unexpected(entry.error());
    const auto sides = read<as::Noun, as::Noun>(branch, {6, 7});
    if (!sides) return std::unexpected(sides.error());
    const Noun key = entry->head();
    uint64_t low;
    uint64_t high;
    if (key.is_cell()) {
      const auto from = key.as_cell_unchecked().head();
      const auto to = key.as_cell_unchecked().tail();
      if (from.is_cell() || to.is_cell()) return std::unexpected(BAIL_EXIT);
      const auto low_bound = comparable(from);
      const auto high_bound = comparable(to);
      // A bound that is not a direct atom fails with BAIL_FAIL. A cell bound has already failed
      // with BAIL_EXIT just above.
      if (!low_bound || !high_bound) return std::unexpected(BAIL_FAIL);
      low = *low_bound;
      high = *high_bound;
    } else {
      const auto exact = comparable(key);
      if (!exact) return std::unexpected(exact.error());
      low = high = *exact;
    }
    if (low <= *character && *character <= high) {
      // The matching rule receives the whole nail, so stew itself consumes nothing.
      return jets::util::slam(context, entry->tail(), nail);
    }
    // The walk goes left below the key's low bound and right otherwise. Example: at key ['a' 'f'],
    // 'm' goes right.
    branch = *character < low ? std::get<0>(*sides) : std::get<1>(*sides);
  }
  // Reaching an empty subtree means no key holds the character.
  return util::fail(stack, input->head());
}

JetResult jet_stir(Context& context, Noun subject) {
  NockStack& stack = context.stack;
  // The fresh frame holds stir's step records and whatever the rules allocate. Both the result and
  // an error's trace noun are preserved out of it before it is popped, or they would be lost with
  // the frame.
  stack.frame_push(0);
  JetResult result = stir_in_frame(context, subject);
  if (result) {
    mem::preserve(*result, stack);
  } else {
    const interpreter::Error error = to_error(result.error());
    Noun trace = error.noun();
    mem::preserve(trace, stack);
    result = std::unexpected(JetErr::fail(error.with_noun(trace)));
  }
  // What the rules' evaluations registered or memoised in this frame lives on.
  interpreter::preserve(context);
  // This comes after every preserve, since popping discards what the frame holds.
  stack.frame_pop();
  return result;
}

}  // namespace vm::jets::parse

namespace vm::jets::parse::util {

JetResult trip(NockStack& stack, Atom atom) {
  const auto bytes = jets::util::significant_bytes(atom);
  // A cell of three words per byte: a long cord fails here rather than
  // exhausting the stack.
  if (!jets::util::has_room(stack, 3 * bytes.size())) return std::unexpected(BAIL_FAIL);
  // The bytes become one tape item each, interior zero bytes included.
  return noun::tape(stack,
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

JetResult last(Noun a, Noun b) {
  // Both hairs must be cells of two direct atoms before anything is compared.
  for (const Noun hair : {a, b}) {
    if (!hair.is_cell() || !hair.as_cell_unchecked().head().is_direct() ||
        !hair.as_cell_unchecked().tail().is_direct()) {
      return std::unexpected(BAIL_EXIT);
    }
  }
  const Cell x = a.as_cell_unchecked();
  const Cell y = b.as_cell_unchecked();
  // Lines are compared first, then columns, and b wins a tie. Example: [3 4] against [3 4] gives
  // b, and [3 9] against [4 1] gives b.
  if (x.head().raw() == y.head().raw()) return x.tail().raw() > y.tail().raw() ? a : b;
  return x.head().raw() > y.head().raw() ? a : b;
}

JetResult next(NockStack& stack, Noun nail) {
  const auto input = cell_of(nail);
  if (!input) return std::unexpected(input.error());
  const auto character = first_character(*input);
  if (!character) return std::unexpected(character.error());
  if (!*character) return fail(stack, input->head());
  const auto position = lust(stack, **character, input->head());
  if (!position) return position;
  // first_character has already shown that the tape is a cell.
  const Noun rest = input->tail().as_cell_unchecked().tail();
  // This nests to [hair [0 [character [hair rest]]]]: the value is the character, and the leftover
  // nail starts at the new hair.
  return Cell::new_tuple(stack, {*position, D(0), **character, *position, rest});
}

JetResult lust(NockStack& stack, Noun character, Noun hair) {
  if (!hair.is_cell()) return std::unexpected(BAIL_EXIT);
  const Noun line = hair.as_cell_unchecked().head();
  const Noun column = hair.as_cell_unchecked().tail();
  if (!line.is_atom() || !column.is_atom()) return std::unexpected(BAIL_EXIT);
  // Example: from hair [4 7], a newline gives [5 1] and any other character gives [4 8].
  if (character.raw() == '\n') {
    return Cell::new_(stack, interpreter::inc(stack, line.as_atom_unchecked()), D(1));
  }
  return Cell::new_(stack, line, interpreter::inc(stack, column.as_atom_unchecked()));
}

// [hair 0] is an edge whose unit is empty.
Noun fail(NockStack& stack, Noun hair) { return Cell::new_(stack, hair, D(0)); }

}  // namespace vm::jets::parse::util

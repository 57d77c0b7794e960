#pragma once
// Jets of the verifier's arithmetic: the DEEP composition's value at one
// query point, and the value of a mega polynomial (see form/mega.h) at a
// point of the base field or of its extension.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "prover_jets/form/poly.h"
#include "vm/jets.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace prover_jets::jets::verifier_jets {

using vm::interpreter::Context;
using vm::jets::JetResult;
using vm::noun::Noun;

// The words of a list of one-word atoms, in order; the list ends at its first
// atom tail, whatever atom that is, and an atom is the empty list. BAIL_EXIT
// for an item that is a cell or wider than one word.
std::expected<std::vector<uint64_t>, vm::jets::JetErr> atom_list_to_vec(Noun list);

// A + Σ weights[j]·((items[t], 0, 0) − evaluations[j]) / denominator for
// t below count and j = start + t, with start + count; none when items,
// evaluations or weights hold too few entries. A zero denominator makes every
// term zero.
std::optional<std::pair<form::poly::Felt, uint64_t>> deep_sum(
    std::span<const uint64_t> items, std::span<const form::poly::Felt> evaluations,
    std::span<const form::poly::Felt> weights, uint64_t count, uint64_t start,
    const form::poly::Felt& denominator, const form::poly::Felt& accumulator);

// [trace-evaluations comp-evaluations trace-elems comp-elems num-comp-pieces
//  weights heights widths omega index deep-point second-deep-point]: the
// DEEP composition's value at x = 7·omega^index, a Felt.
JetResult evaluate_deep_jet(Context& context, Noun subject);

// [field poly variables chal-map extras com-map]: the mega polynomial's
// value, a Belt under the field tag %base and a Felt under %ext.
JetResult mpeval_jet(Context& context, Noun subject);

}  // namespace prover_jets::jets::verifier_jets

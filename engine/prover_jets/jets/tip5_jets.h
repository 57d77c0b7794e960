#pragma once
// The Tip5 hashes of the prover library: the Montgomery conversions, the bare
// permutation, the variable-length hash of Belt lists (sponge padding from the
// zero state), the fixed-length hash of ten Belts (capacity started at one),
// pair hashing, digests folded into one atom, and the hashes of whole nouns
// and of tagged hashable structures.
//
// Inputs enter a state through montify and digests leave it through
// mont_reduction; a digest is five canonical Belts, as the noun [a b c d e] or
// the list [a b c d e ~].

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "prover_jets/form/math/tip5.h"
#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace prover_jets::jets::tip5_jets {

using form::math::tip5::State;
using vm::interpreter::Context;
using vm::jets::JetResult;
using vm::noun::Noun;

using Digest = std::array<uint64_t, form::math::tip5::DIGEST_LENGTH>;

JetResult montify_jet(Context& context, Noun subject);
JetResult montiply_jet(Context& context, Noun subject);
JetResult mont_reduction_jet(Context& context, Noun subject);
JetResult permutation_jet(Context& context, Noun subject);
JetResult hash_varlen_jet(Context& context, Noun subject);
JetResult hash_belts_list_jet(Context& context, Noun subject);
JetResult hash_10_jet(Context& context, Noun subject);
JetResult hash_pairs_jet(Context& context, Noun subject);
JetResult digest_to_atom_jet(Context& context, Noun subject);
JetResult hash_ten_cell_jet(Context& context, Noun subject);
JetResult hash_noun_varlen_jet(Context& context, Noun subject);
JetResult hash_hashable_jet(Context& context, Noun subject);

// A list of exactly 16 one-word atoms, taken as stored words; BAIL_EXIT
// otherwise.
std::expected<State, vm::jets::JetErr> hoon_list_to_sponge(Noun list);

// The words as a Hoon list of one-word atoms, in order.
Noun word_list(vm::mem::NockStack& stack, std::span<const uint64_t> words);

// The words of a Belt list; the list reader's failure unchanged.
std::expected<std::vector<uint64_t>, vm::jets::JetErr> belt_words(Noun list);

// Pads `words` (a 1, then 0s to a multiple of 10), converts them with
// montify and absorbs them block by block into the rate of `state`,
// permuting after each block.
void absorb(State& state, std::span<const uint64_t> words);

// The variable-length hash: `absorb` from the zero state.
Digest absorb_varlen(std::span<const uint64_t> words);

// The fixed-length hash of exactly ten words, capacity started at one.
Digest hash_fixed(std::span<const uint64_t, form::math::tip5::RATE> words);

// The digest noun [a b c d e].
Noun digest_to_noundigest(vm::mem::NockStack& stack, const Digest& digest);

// The digest noun of the variable-length hash of a Belt list.
JetResult hash_belts_list(vm::mem::NockStack& stack, Noun list);

// The list of the fixed-length hashes of items 2k and 2k + 1 of a list of
// Belt lists, as digest lists. Punt for an odd count, BAIL_EXIT for ~ or a
// pair that is not ten Belts.
JetResult hash_pairs(vm::mem::NockStack& stack, Noun list);

// The fixed-length hash of a noun with exactly ten one-word leaves.
JetResult hash_ten_cell(vm::mem::NockStack& stack, Noun noun);

// The variable-length hash of the noun's sequence: its leaf count, its
// leaves, then its Dyck word.
JetResult hash_noun_varlen(vm::mem::NockStack& stack, Noun noun);

// The hash of a hashable: [%leaf noun], [%hash digest], [%list hashables],
// [%mary mary] or a pair of hashables.
JetResult hash_hashable(vm::mem::NockStack& stack, Noun hashable);

}  // namespace prover_jets::jets::tip5_jets

#pragma once
// Substituting vectors of base-field values for the variables of a mega
// polynomial (see form/mega.h): every monomial becomes a vector of 4n Belts,
// the position-by-position product of its factors times its coefficient, and
// the polynomial the position-by-position sum of its monomials.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "prover_jets/form/poly.h"
#include "prover_jets/hand/structs.h"
#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::interpreter {
struct Context;
}

namespace prover_jets::jets::mega_jets {

using vm::interpreter::Context;
using vm::jets::JetResult;
using vm::noun::Noun;

// One entry [key coefficient] of a mega polynomial: the key's terms and the
// coefficient, a one-word atom taken as it is.
struct MegaEntry {
  form::poly::BPolySlice terms;
  form::poly::Belt coefficient;
};

// The entry, or BAIL_EXIT when it is not [[len dat] coefficient] with a
// bpoly key and a one-word coefficient.
std::expected<MegaEntry, vm::jets::JetErr> read_mega_entry(Noun entry);

// What the terms of a substitution draw on.
struct MegaInputs {
  uint64_t vector_length;                         // 4n: every monomial's length
  std::span<const form::poly::Belt> variables;    // variable i: [i·4n, (i+1)·4n)
  std::span<const form::poly::Belt> challenges;   // challenge terms' scalars
  std::span<const form::poly::Belt> extras;       // extra terms' scalars
  std::optional<hand::structs::HoonMap> com_map;  // index → bpoly of 4n Belts
  vm::mem::NockStack* stack;                      // for look-ups in com_map
};

// Folds every entry of `entries` whose coefficient is not 0 into `sum`:
// the sum takes the longer length of the two, positions of both are added.
// BAIL_EXIT at the first entry that is malformed or draws on something
// missing; the entries folded before it stay in `sum`. BAIL_FAIL when the
// monomial could never be a result on `inputs.stack`.
std::expected<void, vm::jets::JetErr> substitute_mega_terms(hand::structs::HoonMapIter& entries,
                                                            const MegaInputs& inputs,
                                                            std::vector<form::poly::Belt>& sum);

// [poly variables n challenges extras com-map]: the bpoly of the substitution,
// one Belt 0 when no monomial counts.
JetResult mp_substitute_mega_jet(Context& context, Noun subject);

}  // namespace prover_jets::jets::mega_jets

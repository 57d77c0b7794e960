#pragma once
// Reading field data nouns in place. Multi-word forms keep their data least
// significant word first with a top word 1 above it:
//
//   Belt   one atom
//   Felt   an indirect atom of exactly four words c0, c1, c2, 1
//   bpoly  [len dat]          dat: len Belts, then 1
//   fpoly  [len dat]          dat: 3·len words (len Felts), then 1
//   mary   [step [len dat]]   dat: len rows of step words, then 1
//
// len and step are direct atoms below 2^32; the empty data is the atom 1. The
// views borrow the noun's words and live as long as its frame.

#include <array>

#include "prover_jets/form/mary.h"
#include "prover_jets/form/poly.h"
#include "prover_jets/hand/structs.h"
#include "vm/noun.h"

namespace prover_jets::hand::convert {

// The len Belts of a bpoly. NotCell, NotDirectAtom (an atom length that is
// no direct atom below 2^32), NotAtom (a cell as length or data) or
// NotRepresentable (data shorter than its length).
vm::noun::Result<form::poly::BPolySlice> to_bpoly_slice(vm::noun::Noun noun);

// The len Felts of an fpoly; fails as to_bpoly_slice does.
vm::noun::Result<form::poly::FPolySlice> to_fpoly_slice(vm::noun::Noun noun);

// The step·len words of a mary; fails as to_bpoly_slice does.
vm::noun::Result<form::mary::MarySlice> to_mary_slice(vm::noun::Noun noun);

// The Felt of a four-word atom whose top word is 1; NotRepresentable for any
// other noun.
vm::noun::Result<form::poly::Felt> as_felt(vm::noun::Noun noun);

// [a b c d e f] split into its six parts, f being whatever follows the fifth
// cell; NotCell when there are fewer than five nested cells.
vm::noun::Result<std::array<vm::noun::Noun, 6>> noun_to_tuple6(vm::noun::Noun noun);

// The node view of a map [n [l r]]; NotCell for any other noun, ~ included.
vm::noun::Result<structs::HoonMap> to_hoon_map(vm::noun::Noun noun);

// A walk over every entry of a map; never fails.
structs::HoonMapIter to_hoon_map_iter(vm::noun::Noun noun);

}  // namespace prover_jets::hand::convert

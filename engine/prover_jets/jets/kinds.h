#pragma once
// The sample kinds of the prover jets, for vm::jets::util::read: the engine's
// own kinds and the field values and polynomials the prover works on. Each
// reads one noun or fails with BAIL_EXIT.
//
//   const auto sample = read<as::BPoly, as::Felt>(subject, {12, 13});

#include <expected>

#include "prover_jets/form/poly.h"
#include "prover_jets/hand/convert.h"
#include "vm/jets/util.h"

namespace prover_jets::jets::as {

using vm::jets::util::as::Atom;
using vm::jets::util::as::Cell;
using vm::jets::util::as::Direct;
using vm::jets::util::as::Noun;
using vm::jets::util::as::Word;

// A one-word Belt, taken as it is (no reduction modulo p).
struct Belt {
  using type = form::poly::Belt;
  static std::expected<type, vm::jets::JetErr> from(vm::noun::Noun noun) {
    const auto word = Word::from(noun);
    if (!word) return std::unexpected(word.error());
    return type(*word);
  }
};

// A value `convert` reads from a noun; BAIL_EXIT where it reads none.
template <class Type, auto convert>
struct Converted {
  using type = Type;
  static std::expected<type, vm::jets::JetErr> from(vm::noun::Noun noun) {
    const auto value = convert(noun);
    if (!value) return std::unexpected(vm::jets::BAIL_EXIT);
    return *value;
  }
};

using Felt = Converted<form::poly::Felt, hand::convert::as_felt>;
using BPoly = Converted<form::poly::BPolySlice, hand::convert::to_bpoly_slice>;
using FPoly = Converted<form::poly::FPolySlice, hand::convert::to_fpoly_slice>;

}  // namespace prover_jets::jets::as

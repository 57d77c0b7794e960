#pragma once
// Hoon's scow: an atom rendered as a tape in an aura. Only %ud (unsigned
// decimal, "1.234.567") is rendered natively; every other aura declines, so
// the arm's own formula renders it.

#include <cstdint>

#include "vm/jets.h"
#include "vm/mem.h"
#include "vm/noun.h"

namespace vm::jets::form {

// Sample: [aura atom], the aura a direct atom.
JetResult jet_scow(interpreter::Context& context, noun::Noun subject);

}  // namespace vm::jets::form

namespace vm::jets::form::util {

// The cord %ud.
inline constexpr uint64_t AURA_UD = 0x6475;

// The tape of `atom` in `aura`; Punt for any aura but %ud.
JetResult scow(mem::NockStack& stack, uint64_t aura, noun::Atom atom);

}  // namespace vm::jets::form::util
